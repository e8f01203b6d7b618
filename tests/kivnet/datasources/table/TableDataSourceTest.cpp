// The table data source without a server: its stored settings element by element, the source type,
// searches attached and refused, and its cursor keys against the appends written out here byte by
// byte (zlib's Adler-32 and the rotate hash computed over them), so that the order of every append
// is checked, not only that two keys differ.
#include "kivnet/datasources/table/TableDataSource.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../DatasourceTestKinds.h"
#include "../ParamTestStreams.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/datasources/keys/KeyValueList.h"
#include "kivnet/datasources/datamodel/SearchConditions.h"
#include "kivnet/datasources/queries/ServerSideTable.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/cursors/CachedCursorManager.h"
#include "kivnet/rowsets/cursors/CursorKey.h"
#include "kivnet/rowsets/cursors/PrivateCachedCursorManager.h"

namespace kivtest {
namespace {

using kivnet::CursorKey;
using kivnet::Datamodel;
using kivnet::TableDataSource;
using Bytes = std::vector<uint8_t>;

// A table source whose rowset only remembers rows, with the settings a test sets by hand.
class HandTable : public TableDataSource {
public:
    // Unscripted unless a test asks otherwise. The pointer to the rowset is taken before the move
    // and is not an owner.
    HandTable(Datamodel& datamodel, bool scripted = false) : TableDataSource(datamodel, scripted) {
        auto rowset = std::make_unique<FakeRowset>(datamodel);
        rows = rowset.get();
        SetRowset(std::move(rowset));
    }
    // Sets the protected flag alone. Reading stored tag 32 would also switch on the flag sent as
    // tag 24, and key tests do not want that side effect.
    void MakeVirtual() { isVirtual_ = true; }
    // The rows member is not updated here, so a test that replaces the rowset keeps a pointer to
    // the new one itself.
    void Replace(std::unique_ptr<kivnet::SourceRowset> rowset) { SetRowset(std::move(rowset)); }
    void Base(double tableId) { SetBasedTableId(tableId); }
    // The uid names the source whose field is sorted by; it may be another source's, which is what
    // the sharing and sorting tests turn on.
    void SortBy(int32_t uid, int32_t field) { sortFields_.push_back({uid, field, true}); }
    void Filter(const Bytes& bytes) { localFilter_.Assign(bytes.data(), static_cast<uint32_t>(bytes.size())); }
    FakeRowset* rows;
};

// The characters without a closing zero: "full" is four bytes. A terminator would change the sums
// and lengths expected of the keys.
Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// The settings stream of one source, element after element, read by its Load.
void Feed(TableDataSource& source, const Bytes& stream) {
    // Drives Load the way a stored description would, until NextTag answers 0. Load may itself
    // read the element that belongs to a setting, such as the 202 after 38, so the loop sees only
    // the tags that open a setting.
    adt::MemoryBuffer buffer;
    buffer.Assign(stream.data(), static_cast<uint32_t>(stream.size()));
    adt::TaggedBufferReader reader(buffer);
    for (uint8_t tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) source.Load(tag, reader);
}
// Order and repeats are kept as given; a test can repeat a tag inside an element to start a second
// entry.
Bytes Stream(const std::vector<std::pair<uint8_t, Bytes>>& elements) {
    Bytes out;
    for (const auto& [tag, data] : elements) Element(out, tag, data);
    return out;
}

// The four words of the appends given, computed here: each append is one count.
struct Words {
    // Adler-32 starts at 1 and the rotate hash at 0; these are the values of a key to which
    // nothing was appended.
    uint32_t adler = 1, hash = 0;
    int32_t length = 0, count = 0;
    // One call stands for one append. The sums run on over all bytes, so they alone cannot show
    // where one append ends, while the count can: Int(0).Int(-1) gives length 8 and count 2, the
    // same eight bytes at once give count 1.
    Words& Add(const Bytes& b) {
        // zlib answers its initial value for a null buffer: an empty append leaves the sum.
        if (!b.empty()) adler = static_cast<uint32_t>(adler32(adler, b.data(), static_cast<uInt>(b.size())));
        // Rotates left by three bits, then mixes in the byte, so the order matters: bytes 1, 2
        // give 1 and then 8 ^ 2 = 10, while 2, 1 give 2 and then 16 ^ 1 = 17.
        for (uint8_t c : b) hash = ((hash << 3) | (hash >> 29)) ^ c;
        length += static_cast<int32_t>(b.size());
        ++count;
        return *this;
    }
    Words& Int(int32_t v) { return Add(Int32(v)); }
    Words& Dbl(double v) { return Add(Double(v)); }
};
// Compares the four running words. Fields kept beside them, such as the table id or the parent's
// row, are checked separately by the tests that need them.
void ExpectWords(const CursorKey& key, const Words& w, const std::string& what) {
    EXPECT_EQ(key.adler, w.adler) << what;
    EXPECT_EQ(key.hash, w.hash) << what;
    EXPECT_EQ(key.length, w.length) << what;
    EXPECT_EQ(key.count, w.count) << what;
}

// Each test starts with a datamodel that has a root and no other source. Unlike the loading tests,
// sources are added uninitialised and without a table, and a test sets what its case is about.
class TableDataSourceTest : public DatamodelTest {
protected:
    void SetUp() override {
        adt::StartStaticObjects();
        DatamodelTest::SetUp();
        dm = &Top();
        root =
            static_cast<kivnet::BaseRootDataSource*>(dm->AppendLoadedSource(std::make_unique<TestRoot>(*dm), nullptr));
        dm->SetRoot(root);
        // The number under which stamps refer to the parameters of the root.
        root->SetUid(-1);
    }
    // The datamodel owns the source. InitDataSource is not called here: tests that need a unique
    // number call it themselves, after the settings that lead to one.
    HandTable& Add(kivnet::DataSource* master, int32_t uid, bool scripted = false) {
        auto* source =
            static_cast<HandTable*>(dm->AppendLoadedSource(std::make_unique<HandTable>(*dm, scripted), master));
        source->SetUid(uid);
        return *source;
    }
    // The key takes a single bit of the root's access mask, as an integer. It is read from the
    // root instead of being written as a constant, so the expected words follow whatever access
    // the fixture gives.
    int32_t Read() { return root->GetAccessMask() & 0x4000000; }

    Datamodel* dm = nullptr;
    kivnet::BaseRootDataSource* root = nullptr;
};

// One stream with elements that belong together placed next to each other: 38 takes its key fields
// from the 202 after it, 41 its stamp from the next 202, and 42 its filter from the element after
// it, whose tag 77 does not matter.
TEST_F(TableDataSourceTest, EveryStoredTagSetsItsSetting) {
    HandTable& t = Add(root, 5);
    Feed(t, Stream({{21, Int32(1)},
                    {31, Int32(25)},
                    {33, Int32(1)},
                    {36, Int32(1)},
                    {38, {}},
                    {202, Stream({{1, Int32(7)}, {2, Int32(-2)}, {3, Int32(9)}, {9, {1}}, {1, Int32(-1)}})},
                    {41, {}},
                    {202, Stream({{1,
                                   [] {
                                       // A stamp taken from a parameter is a pair of integers in
                                       // one element: source uid -1, then field 12.
                                       Bytes b = Int32(-1);
                                       Bytes f = Int32(12);
                                       b.insert(b.end(), f.begin(), f.end());
                                       return b;
                                   }()}})},
                    {42, {}},
                    {77, Text("abc")},
                    {43, Int32(49)},
                    {50, Text("ss")},
                    {51, {}},
                    {53, Stream({{1, Int32(11)}, {2, Int32(12)}, {3, Int32(13)}, {6, Int32(99)}, {4, Int32(3)}})},
                    {151, Double(1234)},
                    {5, Text("Dept")}}));
    EXPECT_EQ(t.LinkKind(), 1);
    EXPECT_EQ(t.FetchLimit(), 25);
    EXPECT_EQ(t.RelationMode(), 1);
    EXPECT_EQ(t.RecordMode(), 1);
    // Inner tag 1 opens a new entry, so the two of them give two relations. The inner tag 9
    // between them is passed over and spoils neither.
    ASSERT_EQ(t.KeyRelations().Entries().size(), 2u);
    EXPECT_EQ(t.KeyRelations().Entries()[0].own_field, 7);
    EXPECT_EQ(t.KeyRelations().Entries()[0].master_uid, -2);
    EXPECT_EQ(t.KeyRelations().Entries()[0].master_field, 9);
    EXPECT_EQ(t.KeyRelations().Entries()[1].own_field, -1);
    // Inner tag 1 of the stamp gives kind 1, a value looked up by uid and field; inner tag 2 would
    // give kind 2, a fixed value.
    EXPECT_EQ(t.Stamp().kind, 1);
    EXPECT_EQ(t.Stamp().uid, -1);
    EXPECT_EQ(t.Stamp().field, 12);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.TableFilterData().Data()), t.TableFilterData().Size()),
              "abc");
    EXPECT_EQ(t.SearchKind(), 49);
    // The data of tag 50 is kept as raw bytes; only its size is checked.
    EXPECT_EQ(t.ServerSideParams().Size(), 2u);
    EXPECT_TRUE(t.ServerFlag48());
    EXPECT_FALSE(t.ServerFlag24());
    EXPECT_EQ(t.PrefetchKeyField(), 11);
    EXPECT_EQ(t.PrefetchParam(), 12);
    EXPECT_EQ(t.PrefetchSource(), 13);
    // Read from inner tag 4, which comes after the unknown inner tag 6 in the stream: an unknown
    // tag does not end the reading of the element.
    EXPECT_EQ(t.PrefetchWindow(), 3);
    EXPECT_EQ(t.TableId(), 1234);
    EXPECT_EQ(t.Identificator().View(), "Dept") << "the base reads the tags the table leaves";
}

// Each case loads a short stream into a fresh source and checks what came of it, so settings
// cannot leak from one case into the next.
TEST_F(TableDataSourceTest, DefaultsAndTheSmallerTags) {
    struct Case {
        const char* what;
        Bytes stream;
        std::function<void(HandTable&)> check;
    };
    const std::vector<Case> cases = {
        {"defaults",
         {},
         [](HandTable& t) {
             // -1 stands for no limit set, which differs from a limit of 0: with 0 the source
             // loads nothing.
             EXPECT_EQ(t.FetchLimit(), -1);
             EXPECT_EQ(t.PrefetchWindow(), 200);
             EXPECT_EQ(t.SearchKind(), 19);
             EXPECT_EQ(t.TableKind(), -1);
             EXPECT_EQ(t.UniqueNumber(), 0u);
             EXPECT_EQ(t.GetSourceType(), 2);
             EXPECT_FALSE(t.IsPersistent());
             EXPECT_TRUE(t.IsPlainTable());
         }},
        {"30 sets the flag sent as tag 24", Stream({{30, {}}}), [](HandTable& t) { EXPECT_TRUE(t.ServerFlag24()); }},
        {"32 makes the source virtual", Stream({{32, {}}}),
         [](HandTable& t) {
             // One element sets two things: the source is virtual and also sends the flag of tag
             // 24.
             EXPECT_TRUE(t.VirtualSource());
             EXPECT_TRUE(t.ServerFlag24());
         }},
        {"43 = 7 is stored as 19", Stream({{43, Int32(7)}}), [](HandTable& t) { EXPECT_EQ(t.SearchKind(), 19); }},
        {"43 = 48", Stream({{43, Int32(48)}}), [](HandTable& t) { EXPECT_EQ(t.SearchKind(), 48); }},
        {"53 without inner 4 keeps the window", Stream({{53, Stream({{1, Int32(4)}})}}),
         [](HandTable& t) {
             // The element was read, yet the window keeps its default of 200 because inner tag 4
             // is missing; a missing part does not reset a setting to 0.
             EXPECT_EQ(t.PrefetchKeyField(), 4);
             EXPECT_EQ(t.PrefetchWindow(), 200);
         }},
        {"41 with a fixed value", Stream({{41, {}}, {202, Stream({{2, Double(5)}})}}),
         [](HandTable& t) {
             EXPECT_EQ(t.Stamp().kind, 2);
             double v = 0;
             // The stamp keeps eight raw bytes, so the double is copied out and not cast.
             std::memcpy(&v, t.Stamp().value, 8);
             EXPECT_EQ(v, 5);
         }},
        {"41 with another inner tag", Stream({{41, {}}, {202, Stream({{3, Double(5)}})}}),
         [](HandTable& t) { EXPECT_EQ(t.Stamp().kind, 0); }},
        {"42 takes any element", Stream({{42, {9}}, {3, Text("xy")}}),
         [](HandTable& t) { EXPECT_EQ(t.TableFilterData().Size(), 2u); }},
        {"25 with node 0 attaches nothing", Stream({{25, {}}, {151, Double(0)}}),
         [](HandTable& t) { EXPECT_EQ(t.GetSearch(), nullptr); }},
        {"48 with its stored values in the element after it",
         Stream(
             {{48, {}}, {202, kivtest::Stream().Int(1, 2).Int(2, 4).Int(21, 2).Int(22, -1).Bytes()}, {31, Int32(3)}}),
         [](HandTable& t) {
             // The 202 after tag 48 belongs to the parameter table: inner 2 is the parameter, 21
             // the source and 22 the field. Reading must stop exactly at its end, or the limit in
             // tag 31 would be lost.
             ASSERT_NE(t.ParamTable(), nullptr);
             ASSERT_EQ(t.ParamTable()->Links().Count(), 1u);
             EXPECT_EQ(t.ParamTable()->Links()[0].param_id, 4);
             EXPECT_EQ(t.ParamTable()->Links()[0].source_uid, 2);
             EXPECT_EQ(t.FetchLimit(), 3) << "the elements after the values are read as settings";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The number of sources so far plus 10 gives a new uid for each case: 11 with the root
        // alone, then 12 and so on.
        HandTable& t = Add(root, static_cast<int32_t>(dm->DataSources().size()) + 10);
        Feed(t, c.stream);
        c.check(t);
    }
    // A scripted source reports type 8 instead of 2 and is persistent without being told so.
    EXPECT_EQ(Add(root, 40, true).GetSourceType(), 8);
    EXPECT_TRUE(Add(root, 41, true).IsPersistent());
}

// Two kinds of fault are covered: data of the wrong size, also inside a nested element, and a
// setting whose companion element is missing or has another tag. Each must raise the reader's
// exception and not leave a default in place.
TEST_F(TableDataSourceTest, MalformedElementsRaiseTheReadersError) {
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"a 4-byte setting of 2 bytes", Stream({{31, {1, 2}}})},
        {"25 not followed by 151", Stream({{25, {}}, {150, Double(1)}})},
        {"25 at the end", Stream({{25, {}}})},
        {"38 not followed by 202", Stream({{38, {}}, {201, {}}})},
        {"an inner key field of 3 bytes", Stream({{38, {}}, {202, Stream({{1, {1, 2, 3}}})}})},
        {"151 of 4 bytes", Stream({{151, Int32(1)}})},
    };
    for (const auto& [what, stream] : cases) {
        HandTable& t = Add(root, 60);
        EXPECT_THROW(Feed(t, stream), adt::TaggedReaderException) << what;
    }
}

TEST_F(TableDataSourceTest, TheDescriptionsReaderErrorEndsTheLoad) {
    // The table source is registered before the description is loaded, since the datamodel makes
    // its sources from their stored kinds.
    kivnet::RegisterTableDataSource();
    std::vector<uint8_t> bytes;
    Kind(bytes, 1, 0);
    Kind(bytes, 2, -1);
    Element(bytes, 1, Int32(2));
    // The same fault as in the test above, 25 followed by 150 instead of 151, now inside a whole
    // description.
    Element(bytes, 25, {});
    Element(bytes, 150, Double(3));
    Datamodel& other = Top();
    kiv::IError* error = nullptr;
    // At this level the reader's exception does not come out: the load ends and the caller finds a
    // message in the error.
    other.Load(bytes.data(), static_cast<int32_t>(bytes.size()), &error);
    EXPECT_NE(MessageOf(error), "");
}

// A search of the table given, optionally with a search mode.
kivnet::SearchConditions* Search(double tableId, int32_t mode) {
    auto* search = new kivnet::SearchConditions(nullptr);
    Bytes content;
    Element(content, 1, {});
    Element(content, 151, Double(tableId));
    // Mode 0 writes no element at all, so it means a search without a mode and not one with mode 0
    // stored.
    if (mode != 0) Element(content, 15, Int32(mode));
    search->LoadFromBuffer(content.data(), static_cast<int32_t>(content.size()), nullptr);
    return search;
}

TEST_F(TableDataSourceTest, ASearchForAnotherTableDisablesTheSourceAndItsDependants) {
    HandTable& master = Add(root, 5);
    master.SetTableId(100);
    // Hung below the master and attached as its dependant, so that the disabling has somewhere to
    // spread.
    HandTable& detail = Add(&master, 6);
    master.AttachDependant(detail);
    kivnet::SearchConditions* other = Search(200, 0);
    // The search is for table 200 and the source shows 100. The source does not take it, records
    // the message in the datamodel's load errors and disables itself together with the detail.
    master.SetSearchConditions(other);
    other->Release();
    EXPECT_EQ(master.GetSearch(), nullptr);
    EXPECT_TRUE(master.Disabled());
    EXPECT_TRUE(detail.Disabled());
    EXPECT_EQ(std::string(dm->LoadErrors().c_str()),
              "Для источника данных [uid=5] нельзя использовать назначенный фильтр, так как он построен для другой "
              "таблицы.\r\n");
}

TEST_F(TableDataSourceTest, ASearchBesideAServerSideTableIsRefusedWithoutDisabling) {
    HandTable& t = Add(root, 7);
    // The same table as the search has, so the refusal can only come from the server-side table
    // attached first.
    t.SetTableId(100);
    auto* table = new kivnet::ServerSideTable(nullptr, 900, 7, 49);
    t.SetServerSideTable(table);
    table->Release();
    kivnet::SearchConditions* search = Search(100, 0);
    t.SetSearchConditions(search);
    search->Release();
    // The server-side table still defines the source's rows, so a refused search costs the source
    // nothing but the search. A search for another table, by contrast, disables it.
    EXPECT_FALSE(t.Disabled());
    EXPECT_EQ(t.GetSearch(), nullptr);
    EXPECT_FALSE(t.IsPlainTable());
    EXPECT_EQ(std::string(dm->LoadErrors().c_str()),
              "Для источника данных [uid=7] нельзя использовать назначенный фильтр, так как он построен для расчетной "
              "таблицы.\r\n");
}

TEST_F(TableDataSourceTest, ASearchOfTheTableGivesItsChecksumAndMode) {
    HandTable& t = Add(root, 8);
    t.SetTableId(100);
    kivnet::SearchConditions* search = Search(100, 2);
    t.SetSearchConditions(search);
    const adt::MemoryBuffer& content = search->Content();
    // The checksum is Adler-32 over the stored content, started at 1, so it can be recomputed from
    // the content alone.
    EXPECT_EQ(t.FilterChecksum(), adler32(1, static_cast<const Bytef*>(content.Data()), content.Size()));
    search->Release();
    // The creator's reference is already given back; the pointer is good because the source holds
    // its own until DropSearch.
    EXPECT_EQ(t.GetSearch(), search);
    EXPECT_TRUE(t.SearchHasMode());
    EXPECT_TRUE(t.HasSearchParams());
    t.DropSearch();
    // Dropping the search must clear what was derived from it as well, since the checksum goes
    // into cursor keys.
    EXPECT_EQ(t.FilterChecksum(), 0u);
    EXPECT_FALSE(t.SearchHasMode());
}

TEST_F(TableDataSourceTest, TheListKeyCarriesTableLinkChecksumAndUniqueNumber) {
    HandTable& t = Add(root, 9);
    Feed(t, Stream({{151, Double(100)}, {21, Int32(1)}}));
    CursorKey key;
    t.AddToCursorKey(key);
    // Two appends: the table as a double and the link kind, 12 bytes in all. There is no checksum,
    // as there is no search.
    ExpectWords(key, Words().Dbl(100).Int(1), "linked");
    EXPECT_EQ(key.table_id, 100);
    EXPECT_FALSE(key.scripted);
    HandTable& s = Add(root, 10, true);
    // Initialised before it gets its table id; this gives the scripted source the unique number
    // checked below.
    s.InitDataSource();
    s.SetTableId(100);
    CursorKey scripted;
    s.AddToCursorKey(scripted);
    ASSERT_NE(s.UniqueNumber(), 0u) << "a scripted source keeps its cursors private";
    // The link kind 0 is not appended, unlike in the cursor key, where a 0 stands first. Only the
    // table and the unique number go in.
    ExpectWords(scripted, Words().Dbl(100).Int(static_cast<int32_t>(s.UniqueNumber())), "scripted");
    EXPECT_TRUE(scripted.scripted);
    EXPECT_EQ(scripted.unique_number, static_cast<int32_t>(s.UniqueNumber()));
}

// Each case changes one or a few settings and writes out the appends expected. Link kind, fetch
// limit and execution type come first in every key; the access bit comes near the end, with only
// the stamp's number and the host source after it.
TEST_F(TableDataSourceTest, CursorKeysAppendInTheirOrder) {
    struct Case {
        const char* what;
        std::function<void(HandTable& master, HandTable& t)> set;
        // Called after the key is made and given the sources, because unique numbers and checksums
        // are known only then.
        std::function<Words(HandTable& master, HandTable& t, int32_t read)> words;
    };
    const std::vector<Case> cases = {
        {"plain under the root", [](HandTable&, HandTable&) {},
         [](HandTable&, HandTable&, int32_t read) { return Words().Int(0).Int(-1).Int(0).Int(read); }},
        {"fetch limit", [](HandTable&, HandTable& t) { t.SetFetchLimit(30); },
         [](HandTable&, HandTable&, int32_t read) { return Words().Int(0).Int(30).Int(0).Int(read); }},
        {"execution type", [](HandTable&, HandTable& t) { t.SetDefaultExecutionType(3); },
         [](HandTable&, HandTable&, int32_t read) { return Words().Int(0).Int(-1).Int(3).Int(read); }},
        {"linked to the master's row",
         [](HandTable& m, HandTable& t) {
             // The row id joins as a double between the execution type and the access bit: 1, -1,
             // 0, 77, access. The row need not be in the row list.
             m.rows->current = 77;
             t.SetLinkKind(1);
         },
         [](HandTable&, HandTable&, int32_t read) { return Words().Int(1).Int(-1).Int(0).Dbl(77).Int(read); }},
        {"virtual under the root",
         [](HandTable&, HandTable& t) {
             // The flag comes before InitDataSource, so that the initialisation gives the source
             // its number. The number behind the word "virtual" keeps two virtual sources apart.
             t.MakeVirtual();
             t.InitDataSource();
         },
         [](HandTable&, HandTable& t, int32_t read) {
             const auto n = static_cast<int32_t>(t.UniqueNumber());
             return Words().Int(0).Int(-1).Int(0).Add(Text("virtual")).Int(n).Int(read);
         }},
        {"isolated",
         [](HandTable&, HandTable& t) {
             // The same pattern as for a virtual source with another word, so an isolated source
             // and a virtual one cannot agree by their numbers alone.
             t.SetIsolationMode(2);
             t.InitDataSource();
         },
         [](HandTable&, HandTable& t, int32_t read) {
             const auto n = static_cast<int32_t>(t.UniqueNumber());
             return Words().Int(0).Int(-1).Int(0).Add(Text("isolatedCache")).Int(n).Int(read);
         }},
        {"filter bytes",
         [](HandTable&, HandTable& t) {
             // The filter joins as one append of its raw bytes, with no length or tag around it.
             t.Filter({1, 2, 3});
         },
         [](HandTable&, HandTable&, int32_t read) {
             return Words().Int(0).Int(-1).Int(0).Add({1, 2, 3}).Int(read);
         }},
        {"filter switched off by the host",
         [](HandTable&, HandTable& t) {
             t.Filter({1, 2, 3});
             // The bytes are still there but add nothing, so the key equals the plain one and the
             // source can share the unfiltered cursor.
             t.SetFilterDisabled(true);
         },
         [](HandTable&, HandTable&, int32_t read) { return Words().Int(0).Int(-1).Int(0).Int(read); }},
        {"content stamp",
         [](HandTable&, HandTable& t) {
             // Only the flag is set and no stamp is given, so what joins the key is the unique
             // number, after the access bit.
             t.SetUsesContentStamp(true);
             t.InitDataSource();
         },
         [](HandTable&, HandTable& t, int32_t read) {
             return Words().Int(0).Int(-1).Int(0).Int(read).Int(static_cast<int32_t>(t.UniqueNumber()));
         }},
        {"host source", [](HandTable& m, HandTable& t) { t.SetHostSource(&m); },
         [](HandTable& m, HandTable&, int32_t read) { return Words().Int(0).Int(-1).Int(0).Int(read).Int(m.Uid()); }},
        {"filter bytes, stamp and host source in that order",
         [](HandTable& m, HandTable& t) {
             // Three settings that each add a word, to pin down their order: the filter goes
             // before the access bit, then the stamp's number, then the host's uid.
             t.Filter({4});
             t.SetUsesContentStamp(true);
             t.InitDataSource();
             t.SetHostSource(&m);
         },
         [](HandTable& m, HandTable& t, int32_t read) {
             return Words()
                 .Int(0)
                 .Int(-1)
                 .Int(0)
                 .Add({4})
                 .Int(read)
                 .Int(static_cast<int32_t>(t.UniqueNumber()))
                 .Int(m.Uid());
         }},
        {"key relation with a constant",
         [](HandTable&, HandTable& t) {
             // A relation to a constant instead of a master's field: own field 4 must equal 5,
             // kept as the raw bytes of a double. No master is needed, so the source can stand
             // under the root.
             kivnet::KeyRelation entry;
             entry.own_field = 4;
             entry.master_field = 0;
             entry.fixed_type = 1;
             const double five = 5;
             std::memcpy(entry.value, &five, 8);
             t.KeyRelations().Entries().push_back(entry);
         },
         [](HandTable&, HandTable& t, int32_t read) {
             // The value part is built with the same list class the keys use, so this case fixes
             // where it stands and not how a value is serialised.
             kivnet::KeyValueList list;
             list.AppendConstant(t.KeyRelations().Entries()[0]);
             Bytes bytes;
             list.Serialize(bytes);
             return Words().Int(0).Int(-1).Int(0).Int(1).Int(0).Int(4).Add(bytes).Int(read);
         }},
        {"search without a mode",
         [](HandTable&, HandTable& t) {
             // The table id comes before the search here; a source with another table id would
             // refuse the search and disable itself.
             t.SetTableId(100);
             kivnet::SearchConditions* s = Search(100, 0);
             t.SetSearchConditions(s);
             s->Release();
         },
         [](HandTable&, HandTable& t, int32_t read) {
             Words w = Words().Int(0).Int(-1).Int(0).Int(static_cast<int32_t>(t.FilterChecksum()));
             // The parameters are resolved against this source's own uid, and the resolved block
             // then follows the checksum.
             t.Search()->Resolve(&t.GetDatamodel(), t.OrgUid());
             const adt::MemoryBuffer& block = t.Search()->ResolvedParams();
             // An empty block is no append. Adding it anyway would leave the sums alone but raise
             // the count by one.
             if (block.Size() > 0) w.Add(Bytes(block.Data(), block.Data() + block.Size()));
             return w.Int(read);
         }},
        {"server-side query",
         [](HandTable&, HandTable& t) {
             // The table's kind and node follow the word "serverside" in the key, here 49 as an
             // integer and 900 as a double, and then the request block.
             auto* table = new kivnet::ServerSideTable(nullptr, 900, t.Uid(), 49);
             t.SetServerSideTable(table);
             table->Release();
         },
         [](HandTable&, HandTable& t, int32_t read) {
             // Written by the table itself for the same datamodel and source, so the parameters in
             // the key are the ones a request would send.
             adt::MemoryBuffer block;
             t.ServerTable()->WriteResolvedRequest(&t.GetDatamodel(), block, t.OrgUid(), nullptr);
             return Words()
                 .Int(0)
                 .Int(-1)
                 .Int(0)
                 .Add(Text("serverside"))
                 .Int(49)
                 .Dbl(900)
                 .Int(0)
                 .Add(Bytes(block.Data(), block.Data() + block.Size()))
                 .Int(read);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandTable& master = Add(root, 100);
        master.SetTableId(50);
        HandTable& t =
            Add(c.what == std::string("linked to the master's row") ? static_cast<kivnet::DataSource*>(&master) : root,
                101);
        // The settings come before the table id, so the cases that call InitDataSource do it while
        // the source has no table.
        c.set(master, t);
        t.SetTableId(100);
        CursorKey key;
        ASSERT_TRUE(t.MakeCursorKey(key));
        ExpectWords(key, c.words(master, t, Read()), c.what);
    }
}

TEST_F(TableDataSourceTest, ADetailOfAMasterWithoutARowHasNoKeyUntilTheMasterIsLoaded) {
    HandTable& master = Add(root, 5);
    master.SetTableId(50);
    HandTable& detail = Add(&master, 6);
    detail.SetTableId(60);
    detail.SetLinkKind(1);
    // The load state can be changed from outside, and the row stays unset: the test needs a master
    // that is first loading and then loaded without rows.
    struct LoadingRowset final : FakeRowset {
        using FakeRowset::FakeRowset;
        int32_t LoadState() override { return state; }
        int32_t state = 1;
    };
    auto rowset = std::make_unique<LoadingRowset>(*dm);
    // Taken before the rowset is moved into the master, since the source's own rows member keeps
    // pointing elsewhere.
    LoadingRowset* rows = rowset.get();
    master.Replace(std::move(rowset));
    CursorKey key;
    EXPECT_FALSE(detail.MakeCursorKey(key)) << "the master row is not known yet";
    // Nothing but the state changes. A loaded master without a row is a final answer, so the key
    // is made with row id 0; a loading one may still get a row, so no key is made.
    rows->state = 2;
    CursorKey loaded;
    ASSERT_TRUE(detail.MakeCursorKey(loaded));
    // Five appends of 24 bytes. The parent's table is not among them: it is kept in a field of the
    // key beside the link kind and the row.
    ExpectWords(loaded, Words().Int(1).Int(-1).Int(0).Dbl(0).Int(Read()), "empty master");
    EXPECT_EQ(loaded.parent_table, 50);
    EXPECT_EQ(loaded.parent_row_id, 0);
    EXPECT_EQ(loaded.parent_data_link, 1);
}

TEST_F(TableDataSourceTest, EqualSettingsShareAKeyAndAnIsolatedOneDoesNot) {
    HandTable& a = Add(root, 5);
    HandTable& b = Add(root, 6);
    for (HandTable* t : {&a, &b}) {
        // The same table and limit under different uids: the uid stays out of the key, so the two
        // sources share a cursor.
        t->SetTableId(100);
        t->SetFetchLimit(10);
    }
    CursorKey ka, kb;
    ASSERT_TRUE(a.MakeCursorKey(ka));
    ASSERT_TRUE(b.MakeCursorKey(kb));
    EXPECT_TRUE(ka.Equals(kb));
    // The table is taken away while the source is initialised again with its new isolation mode,
    // and given back afterwards.
    b.SetTableId(0);
    b.SetIsolationMode(2);
    b.InitDataSource();
    b.SetTableId(100);
    CursorKey isolated;
    ASSERT_TRUE(b.MakeCursorKey(isolated));
    EXPECT_FALSE(ka.Equals(isolated));
    HandTable& c = Add(root, 7);
    c.SetIsolationMode(2);
    c.InitDataSource();
    c.SetTableId(100);
    CursorKey other;
    ASSERT_TRUE(c.MakeCursorKey(other));
    EXPECT_FALSE(other.Equals(isolated)) << "each isolated source takes its own number";
}

TEST_F(TableDataSourceTest, TheFullCursorKeyEndsWithFullAndTheShape) {
    HandTable& master = Add(root, 5);
    master.SetTableId(50);
    master.Base(50);
    HandTable& t = Add(&master, 6);
    t.SetTableId(100);
    t.SetLinkKind(1);
    // The relation names its master by pointer, already resolved; the full key appends own field
    // 4, own type 1 and master field 9 from it.
    kivnet::KeyRelation entry;
    entry.own_field = 4;
    entry.own_type = 1;
    entry.master_field = 9;
    entry.master = &master;
    t.KeyRelations().Entries().push_back(entry);
    CursorKey key;
    t.GetCursorKey(key);
    // After the word "full" come the shape of the relation and the master's table 50, where the
    // ordinary key has a row. It describes the details of all master rows together.
    ExpectWords(key, Words().Int(1).Int(-1).Int(0).Add(Text("full")).Int(4).Int(1).Int(9).Dbl(50).Int(Read()), "full");
    EXPECT_EQ(key.parent_table, 50);
    // No single master row belongs to this key, so the field stays 0.
    EXPECT_EQ(key.parent_row_id, 0);
}

TEST_F(TableDataSourceTest, TheLinkAndMasterRecords) {
    HandTable& master = Add(root, 5);
    master.SetTableId(50);
    master.rows->current = 8;
    HandTable& t = Add(&master, 6);
    t.SetTableId(100);
    t.SetLinkKind(3);
    kivnet::DataSourceLinkInfo info;
    // Asked of the master itself, the record gives its own table and current row.
    master.GetLinkInfo(info);
    EXPECT_EQ(info.tableId, 50);
    EXPECT_EQ(info.rowId, 8);
    EXPECT_TRUE(info.hasCurrentRow);
    // Asked of the detail, the record holds the master's table and row together with the detail's
    // own link kind, 3.
    t.GetMasterInfo(info);
    EXPECT_EQ(info.tableId, 50);
    EXPECT_EQ(info.rowId, 8);
    EXPECT_EQ(info.link, 3);
    // The master hangs under the root, which has no row to offer; the row id is then 1.0 and not
    // 0, the value of an empty master.
    master.GetMasterInfo(info);
    EXPECT_EQ(info.rowId, 1.0) << "a parent without a parent";
    // A fixed master takes precedence over the real one, which still shows table 50 and row 8.
    t.SetFixedMaster(70, 71);
    t.GetMasterInfo(info);
    EXPECT_EQ(info.tableId, 70);
    EXPECT_EQ(info.rowId, 71);
}

TEST_F(TableDataSourceTest, ExecutionTypesComeFromTheNearestAncestorThatHasOne) {
    HandTable& master = Add(root, 5);
    HandTable& t = Add(&master, 6);
    // 0 is the answer when no source up the tree has a type.
    EXPECT_EQ(t.GetExecutionType(), 0);
    // The default is looked up through the parents, so the detail reports 2 without holding
    // anything itself.
    master.SetDefaultExecutionType(2);
    EXPECT_EQ(t.GetDefaultExecutionType(), 2);
    // The call on the detail changes the master, and with it every source that takes its type from
    // there.
    t.SetExecutionType(4);
    EXPECT_EQ(master.GetExecutionType(), 4) << "set on the ancestor that has the default";
    EXPECT_EQ(t.GetExecutionType(), 4);
}

TEST_F(TableDataSourceTest, ClosingTheDatamodelTakesThePrivateListsOutOfTheTree) {
    HandTable& own = Add(root, 5);
    HandTable& shared = Add(root, 6);
    // Tag 54 with value 1 is the one stored setting in which the two sources differ; the closing
    // then treats their lists differently.
    Feed(own, Stream({{54, Int32(1)}}));
    kivnet::DatamodelSharedData& tree = dm->GetRootSharedData();
    // The shared manager is made first, because the private one is given a pointer to it.
    tree.cursors = std::make_unique<kivnet::CachedCursorManager>(&tree.notifications);
    tree.privateCursors = std::make_unique<kivnet::PrivateCachedCursorManager>(&tree.notifications, tree.cursors.get());
    kivnet::CachedCursorList* list = tree.privateCursors->CreateList(100, false, 5);
    // Gives the private list one cursor, so that the count after the closing can show that the
    // contents survived.
    list->GetCursor(1, kivnet::CursorKey{}, 0);
    own.SetCursorList(list);
    kivnet::CachedCursorList* sharedList = tree.cursors->GetCursorList(kivnet::CursorKey{});
    shared.SetCursorList(sharedList);
    // Closing takes the private list out of the tree's manager, but the source still shows it, so
    // the list and its cursor must outlive their place in the manager.
    dm->Close();
    EXPECT_TRUE(tree.privateCursors->items.IsEmpty()) << "the private list left the tree's manager";
    EXPECT_EQ(own.CursorList(), list) << "the source keeps showing it";
    EXPECT_EQ(list->CursorCount(), 1u);
    EXPECT_EQ(shared.CursorList(), sharedList) << "a shared list stays the tree's";
    EXPECT_FALSE(tree.cursors->items.IsEmpty());
}

TEST_F(TableDataSourceTest, TheDescriptionAndTheProfileNameTheSearchNode) {
    HandTable& t = Add(root, 5);
    t.SetTableId(100);
    adt::StringBuilder text;
    t.AppendDescription(text);
    // Without a server-side table the search node is the table's own id, 100; with one attached it
    // is that table's node, 900, in both the description and the profile.
    EXPECT_NE(std::string(text.c_str()).find(", поиск: 100"), std::string::npos) << text.c_str();
    auto* table = new kivnet::ServerSideTable(nullptr, 900, 5, 49);
    t.SetServerSideTable(table);
    table->Release();
    kiv::TDMProfDatasource profile;
    t.GetProfile(profile);
    EXPECT_EQ(profile.node, 900);
    EXPECT_EQ(profile.uid, 5);
    adt::StringBuilder withTable;
    t.AppendDescription(withTable);
    EXPECT_NE(std::string(withTable.c_str()).find(", поиск: 900"), std::string::npos) << withTable.c_str();
}

// Each case puts one obstacle in the way of sharing, either in the source or in the cursor, and
// the first two show what is no obstacle.
TEST_F(TableDataSourceTest, ACursorIsSharedForASortOnlyWhenNothingMakesItPrivate) {
    struct Case {
        const char* what;
        std::function<void(HandTable&, kivnet::CachedCursor&)> set;
        bool answer;
    };
    const std::vector<Case> cases = {
        {"no sort fields", [](HandTable&, kivnet::CachedCursor&) {}, true},
        {"its own sort field", [](HandTable& t, kivnet::CachedCursor&) { t.SortBy(5, 3); }, true},
        {"virtual", [](HandTable& t, kivnet::CachedCursor&) { t.MakeVirtual(); }, false},
        {"a cursor the server left unsorted",
         [](HandTable&, kivnet::CachedCursor& c) { c.server_unsorted.store(true); }, false},
        {"a modified cursor", [](HandTable&, kivnet::CachedCursor& c) { c.modified = true; }, false},
        {"a search with a mode and another source's field",
         [](HandTable& t, kivnet::CachedCursor&) {
             // The mode alone is not enough and neither is the foreign field: it is a search with
             // a mode together with a sort field of source 77 that makes the cursor private.
             kivnet::SearchConditions* search = Search(100, 1);
             t.SetSearchConditions(search);
             search->Release();
             t.SortBy(77, 3);
         },
         false},
    };
    for (const Case& c : cases) {
        HandTable& t = Add(root, 5);
        t.SetTableId(100);
        // A cursor outside any list, made new for each case so that a flag set on it does not
        // reach the next.
        kivnet::CachedCursor cursor(0, nullptr, 0, 0);
        c.set(t, cursor);
        EXPECT_EQ(t.CanShareCursor(&cursor), c.answer) << c.what;
    }
    // A null cursor is passed, so the refusal has to come from the source being scripted, before
    // any look at the cursor.
    EXPECT_FALSE(Add(root, 6, true).CanShareCursor(nullptr)) << "scripted";
}

TEST_F(TableDataSourceTest, ASearchWithAModeKeepsTheOrderOnTheClientOnlyForItsOwnFields) {
    struct Case {
        const char* what;
        int32_t mode;
        int32_t sortUid;
        bool answer;
    };
    // Of the four combinations of mode and owner the three that matter are here; only a mode
    // together with another source's field says no.
    const std::vector<Case> cases = {
        {"no search mode, another source's field", 0, 77, true},
        {"a search mode, its own field", 2, 5, true},
        {"a search mode, another source's field", 2, 77, false},
    };
    for (const Case& c : cases) {
        HandTable& t = Add(root, 5);
        t.SetTableId(100);
        kivnet::SearchConditions* search = Search(100, c.mode);
        t.SetSearchConditions(search);
        search->Release();
        t.SortBy(c.sortUid, 3);
        // Called through the sorting interface the source implements, as a rowset's user would.
        kiv::IDbRowsetSorting& sorting = t;
        EXPECT_EQ(sorting.SupportsValueGetterSort(), c.answer) << c.what;
    }
}

// Copies and replacement.

TEST_F(TableDataSourceTest, AScriptedSourceIsNeverReplaced) {
    HandTable& scripted = Add(root, 5, true);
    HandTable& other = Add(root, 6);
    for (HandTable* t : {&scripted, &other}) t->SetTableId(100);
    // The other source has a search to give, so an empty search on the scripted one afterwards
    // proves that the refusal came before anything was copied.
    kivnet::SearchConditions* search = Search(100, 0);
    other.SetSearchConditions(search);
    search->Release();
    kiv::IError* error = nullptr;
    EXPECT_FALSE(scripted.ReplaceWith(other, true, &error));
    EXPECT_EQ(TakeError(error), "Невозможно заместить скриптовый источник другим источником");
    EXPECT_EQ(scripted.Replacement(), nullptr);
    EXPECT_EQ(scripted.Search(), nullptr) << "nothing taken over";
}

TEST_F(TableDataSourceTest, AReplacedSourceSharesTheOthersSearch) {
    HandTable& target = Add(root, 5);
    HandTable& other = Add(root, 6);
    for (HandTable* t : {&target, &other}) t->SetTableId(100);
    kivnet::SearchConditions* search = Search(100, 0);
    other.SetSearchConditions(search);
    search->Release();
    other.SetFetchLimit(3);
    kiv::IError* error = nullptr;
    // The message is read only if the check fails, as googletest evaluates the streamed part for a
    // failure alone.
    ASSERT_TRUE(target.ReplaceWith(other, true, &error)) << MessageOf(error);
    // Replacing shares the search by reference, so its parameters are common to both sources. A
    // linked copy, tested below, gets a search of its own.
    EXPECT_EQ(target.Search(), other.Search()) << "the same object, not a copy";
    EXPECT_EQ(target.FetchLimit(), 3);
    EXPECT_EQ(target.FilterChecksum(), other.FilterChecksum());
}

TEST_F(TableDataSourceTest, ALinkedCopyTakesTheGivenLinkKindOrThisOnes) {
    kivnet::RegisterTableDataSource();
    HandTable& source = Add(root, 5);
    source.SetTableId(100);
    source.SetLinkKind(7);
    source.SetFetchLimit(9);
    kivnet::SearchConditions* search = Search(100, 0);
    source.SetSearchConditions(search);
    search->Release();
    // The pairs are the kind asked for and the kind expected: 0 means "as the source has it" and
    // gives 7, while 3 overrides it.
    for (const auto& [given, expected] : {std::pair{0, 7}, std::pair{3, 3}}) {
        SCOPED_TRACE(given);
        kiv::IError* error = nullptr;
        // The copy belongs to the caller and is not in the datamodel. It goes at the end of the
        // iteration.
        std::unique_ptr<kivnet::DataSource> made = source.CreateLinkedSource(given, &error);
        auto* linked = dynamic_cast<TableDataSource*>(made.get());
        ASSERT_NE(linked, nullptr) << MessageOf(error);
        EXPECT_EQ(linked->LinkKind(), expected);
        // The copy remembers the source it came from by this number, which the resolving of search
        // parameters uses.
        EXPECT_EQ(linked->OrgUid(), source.Uid());
        EXPECT_EQ(linked->TableId(), 100);
        EXPECT_EQ(linked->FetchLimit(), 9);
        ASSERT_NE(linked->Search(), nullptr);
        EXPECT_NE(linked->Search(), source.Search()) << "a search of its own";
        // Equal content in a different object: the copy selects the same rows, but its parameters
        // can be set without touching the original.
        EXPECT_EQ(linked->FilterChecksum(), source.FilterChecksum());
    }
}

TEST_F(TableDataSourceTest, ResettingTheSearchStateAnswersWhetherAnythingWasReset) {
    HandTable& t = Add(root, 5);
    t.SetTableId(100);
    EXPECT_FALSE(t.ResetSearchState()) << "no search, no table, no filter";
    // A local filter alone counts as search state. The first reset empties it and answers true;
    // the next finds nothing left and answers false.
    t.Filter({1, 2});
    EXPECT_TRUE(t.ResetSearchState());
    EXPECT_EQ(t.LocalFilterBytes().Size(), 0u);
    EXPECT_FALSE(t.ResetSearchState());
}

TEST_F(TableDataSourceTest, TheSourcesNamedByLinksFollowARenumbering) {
    HandTable& t = Add(root, 5);
    t.SetTableId(100);
    // Inner tag 3 names the source of the prefetched values, so source 4 is now named in two
    // places: here and in the key relation below.
    Feed(t, Stream({{53, kivtest::Stream().Int(3, 4).Bytes()}}));
    kivnet::KeyRelation entry;
    entry.own_field = 1;
    entry.master_uid = 4;
    t.KeyRelations().Entries().push_back(entry);
    t.ReplaceLinkSource(4, 4);
    // The relations may be shared with the source they came from, so they are copied only when
    // something is really changed.
    EXPECT_FALSE(t.KeyRelations().Copied()) << "the same uid changes nothing";
    // Both mentions of source 4 must follow, or the prefetch and the link would point at different
    // sources.
    t.ReplaceLinkSource(4, 8);
    EXPECT_EQ(t.PrefetchSource(), 8);
    EXPECT_EQ(t.KeyRelations().Entries()[0].master_uid, 8);
    EXPECT_TRUE(t.KeyRelations().Copied());
    HandTable& from = Add(root, 8);
    HandTable& to = Add(root, 9);
    // Source 8 is exactly the uid in the entry, yet nothing changes: this remapping goes by the
    // resolved master, and the entry holds just a uid.
    t.RemapSourceUids({{&from, &to}});
    EXPECT_EQ(t.KeyRelations().Entries()[0].master_uid, 8) << "a list never resolved has no owner to remap";
}

// The stamp's sources: a fixed value, a date-time parameter of the root, nothing else.
TEST_F(TableDataSourceTest, TheContentStampResolvesOnlyFromAFixedValueOrADateTimeParameter) {
    // Two parameters with usable numbers that differ in type: id 9 is a date-time (data type 4)
    // and id 10 a floating number (data type 2).
    kivnet::ParamEntry& date = root->Params().AddParam();
    date.id = 9;
    date.data_type = 4;
    date.values.Add().SetTypedValue(45000.25);
    kivnet::ParamEntry& number = root->Params().AddParam();
    number.id = 10;
    number.data_type = 2;
    number.values.Add().SetDouble(3.5);
    HandTable& t = Add(root, 5);
    struct Case {
        const char* name;
        TableDataSource::StampSource stamp;
        bool resolves;
        // Expected in the buffer in any case: 0 where the stamp does not resolve.
        double value;
    };
    TableDataSource::StampSource fixed{2, 0, 0, {}};
    const double fixedValue = 7.5;
    std::memcpy(fixed.value, &fixedValue, 8);
    const Case cases[] = {
        {"none", {0, 0, 0, {}}, false, 0},
        {"fixed", fixed, true, 7.5},
        {"date-time parameter", {1, -1, 9, {}}, true, 45000.25},
        {"floating parameter", {1, -1, 10, {}}, false, 0},
        {"unknown parameter", {1, -1, 11, {}}, false, 0},
        {"source uid 0", {1, 0, 3, {}}, false, 0},
        {"a source without the field", {1, 5, -1, {}}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.SetStamp(c.stamp);
        // Left unset on purpose of the check that follows: a failed resolve must write zeros
        // itself, or the comparison with 0 would read whatever was there.
        uint8_t value[8];
        EXPECT_EQ(t.ResolveStampSource(value), c.resolves);
        double read = 0;
        std::memcpy(&read, value, 8);
        EXPECT_EQ(read, c.value);
        // Switched off and on again around the two checks, since a stamp counts only if the table
        // uses stamps and the source resolves. The resolving itself does not depend on this flag.
        t.SetUsesContentStamp(false);
        EXPECT_FALSE(t.HasContentStamp()) << "only a table that uses content stamps";
        t.SetUsesContentStamp(true);
        EXPECT_EQ(t.HasContentStamp(), c.resolves);
    }
}

}  // namespace
}  // namespace kivtest
