#include "kivnet/datasources/datamodel/DataSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "../DatasourceTestKinds.h"
#include "kivnet/datasources/datamodel/DataSourceReplace.h"
#include "kivnet/diagnostics/RequestInspector.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivtest {
namespace {

using kivnet::Datamodel;
using kivnet::DataSource;
using kivnet::DataSourceSettings;
using kivnet::SortFields;

// Feeds the elements to the source's reader as the description reader does; the reader's error text,
// empty when none.
std::string Feed(DataSource& source, const std::vector<uint8_t>& bytes) {
    adt::MemoryBuffer buffer;
    buffer.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
    adt::TaggedBufferReader reader(buffer);
    try {
        // NextTag gives 0 when there are no more elements, which is why 0 cannot serve as the tag
        // of a setting here.
        for (uint8_t tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) source.Load(tag, reader);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// One stream of elements, fed to a new source, and the condition the source has to meet
// afterwards.
struct TagCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::function<bool(const DataSource&)> holds;
};

TEST_F(DatamodelTest, EachSettingsTagReachesItsField) {
    auto el = [](uint8_t tag, std::vector<uint8_t> data) {
        std::vector<uint8_t> out;
        Element(out, tag, std::move(data));
        return out;
    };
    // An element is a tag byte, a length byte and the data, so this block takes 6 + 2 + 2 = 10
    // bytes, the size checked below. Tags inside the block have their own meaning: 47 here turns
    // on a flag, while 47 outside the block carries the second text.
    std::vector<uint8_t> block;
    Element(block, 16, Int32(2));
    Element(block, 47, {});
    Element(block, 51, {});
    // Each 22 starts a new sort entry, and 23 and 27 change the last one. Entry 7 therefore keeps
    // its initial 0 and true, and entry 8 gets 3 and false.
    std::vector<uint8_t> sorts = el(22, Int32(7));
    Element(sorts, 22, Int32(8));
    Element(sorts, 23, Int32(3));
    Element(sorts, 27, Int32(1));
    // The value is copied byte for byte, so the element holds the double just as this platform
    // lays it out in memory.
    const double unique = 12345.0;
    std::vector<uint8_t> uniqueBytes(8);
    std::memcpy(uniqueBytes.data(), &unique, 8);
    // Besides the plain values, the table covers input that must leave the initial state alone: a
    // 23 with no entry to change, mode 3 for tag 44, the value 2 for tag 54, and a tag nobody
    // knows.
    const TagCase cases[] = {
        {"1 uid and org_uid", el(1, Int32(9)), [](auto& s) { return s.Uid() == 9 && s.OrgUid() == 9; }},
        {"5 identificator", el(5, {'d', 's'}), [](auto& s) { return s.Identificator().View() == "ds"; }},
        {"5 empty", el(5, {}), [](auto& s) { return s.Identificator().IsEmpty(); }},
        {"6 settings block", el(6, block),
         [](auto& s) {
             const DataSourceSettings& t = s.Settings();
             return t.block.Size() == 10 && t.nullSortType == 2 && t.reloadAllCursors && t.clearBlobValues;
         }},
        {"7 caption", el(7, {'c'}), [](auto& s) { return s.Settings().caption.View() == "c"; }},
        {"8 unique", el(8, uniqueBytes), [](auto& s) { return s.Settings().unique == 12345.0; }},
        {"22 22 23 27", sorts,
         [](auto& s) {
             return s.Settings().defaultSort == SortFields{{0, 7, true}, {3, 8, false}};
         }},
        {"23 before any 22", el(23, Int32(3)), [](auto& s) { return s.Settings().defaultSort.empty(); }},
        {"28 manual order", el(28, {1}),
         [](auto& s) { return s.Settings().defaultOrderManual && s.Settings().manualOrderActive; }},
        {"40 cache mode 2", el(40, {}), [](auto& s) { return s.Settings().cacheMode == 2; }},
        {"44 cache mode 1", el(44, Int32(1)), [](auto& s) { return s.Settings().cacheMode == 1; }},
        {"44 = 3 unchanged", el(44, Int32(3)), [](auto& s) { return s.Settings().cacheMode == 0; }},
        {"45 blobReceiving", el(45, Int32(2)), [](auto& s) { return s.Settings().blobReceiving == 2; }},
        {"46 geoFormat", el(46, Int32(1)), [](auto& s) { return s.Settings().geoFormat == 1; }},
        {"47 second text", el(47, {'x'}), [](auto& s) { return s.Settings().secondText.View() == "x"; }},
        {"54 private list", el(54, Int32(1)), [](auto& s) { return s.Settings().privateCursorList == 1; }},
        {"54 = 2 ignored", el(54, Int32(2)), [](auto& s) { return s.Settings().privateCursorList == 0; }},
        {"55 custom move", el(55, {}), [](auto& s) { return s.Settings().customMove; }},
        {"156 access mask", el(156, Int32(0x10)),
         [](auto& s) { return s.Settings().accessMask == 0x10 && !s.Settings().inheritAccessMask; }},
        {"unknown tag ignored", el(99, {1, 2, 3}), [](auto& s) { return s.Uid() == 0; }},
    };
    Datamodel& dm = Top();
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new source for each case, so that no setting carries over from the case before.
        TestSource source(dm, 10);
        EXPECT_EQ(Feed(source, c.bytes), "");
        EXPECT_TRUE(c.holds(source));
    }
}

TEST_F(DatamodelTest, FixedSizeTagsRefuseOtherLengthsAndShortStreams) {
    Datamodel& dm = Top();
    // Pairs of a tag and a length it must refuse. Both directions occur: 3 bytes where tag 1 takes
    // 4, 8 bytes where tag 44 takes 4, nothing for tag 28, and one byte for tag 40, which takes
    // none.
    const std::pair<uint8_t, size_t> wrong[] = {{1, 3}, {8, 4}, {22, 2}, {28, 0}, {40, 1}, {44, 8}, {156, 5}};
    for (auto [tag, size] : wrong) {
        SCOPED_TRACE(int(tag));
        TestSource source(dm, 10);
        std::vector<uint8_t> bytes;
        Element(bytes, tag, std::vector<uint8_t>(size, 0));
        // Just the start of the message is compared, as the rest of it can vary with the tag and
        // the sizes.
        EXPECT_NE(Feed(source, bytes).find("Invalid tag size"), std::string::npos);
    }
    TestSource source(dm, 10);
    // Tag 45 announces 4 bytes and 2 follow. The length itself is right, so the error is the end
    // of the stream and not the size.
    EXPECT_EQ(Feed(source, {45, 4, 1, 0}), "Tag stream unexpected eof");
}

TEST_F(DatamodelTest, RequiredValueMessagesPairTheLastFieldWithEachText) {
    // Tag 30 names a field and each 48 after it brings a text for that field. The text before the
    // first 30 is kept under field 0, and the empty one is left out, so four texts make three
    // entries.
    std::vector<uint8_t> bytes;
    Element(bytes, 48, {'n', 'o'});
    Element(bytes, 30, Int32(5));
    Element(bytes, 48, {'a'});
    Element(bytes, 48, {});
    Element(bytes, 30, Int32(6));
    Element(bytes, 48, {'b'});
    adt::MemoryBuffer block;
    block.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
    const auto list = kivnet::ReadRequiredValueMessages(block);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].fieldId, 0);
    EXPECT_EQ(list[1].fieldId, 5);
    EXPECT_EQ(list[1].text.View(), "a");
    EXPECT_EQ(list[2].fieldId, 6);
    EXPECT_EQ(list[2].text.View(), "b");
}

TEST_F(DatamodelTest, AccessMasksComeFromTheFirstSourceThatDoesNotInherit) {
    Datamodel& dm = Top();
    // The mask of the datamodel is what a source gets when neither it nor a master above it has
    // one of its own.
    dm.SetAccessMask(0x4000000);
    TestSource& a = Table(dm, 10);
    TestSource& b = Table(dm, 10, a.Uid());
    TestSource& c = Table(dm, 10, b.Uid());
    EXPECT_EQ(c.GetAccessMask(), 0x4000000) << "all masters inherit";
    std::vector<uint8_t> own;
    Element(own, 156, Int32(0x7));
    Feed(b, own);
    EXPECT_EQ(c.GetAccessMask(), 0x7);
    EXPECT_EQ(b.GetAccessMask(), 0x7);
    EXPECT_EQ(a.GetAccessMask(), 0x4000000);
    // Appended to the same bytes, so c reads 0x7 first and then 0x1, and the later element wins.
    Element(own, 156, Int32(0x1));
    Feed(c, own);
    EXPECT_EQ(c.GetAccessMask(), 0x1) << "its own mask though its master's differs";
}

TEST_F(DatamodelTest, AClonePutsItsNewUidInPlaceOfTheOriginal) {
    Datamodel& dm = Top();
    TestSource& a = Table(dm, 10);
    a.SetUid(7);
    // The first value of a sort entry is the uid of a source. The entries with 7 mean the source
    // itself and have to follow the clone to its new uid; the entry with 3 means another source
    // and stays.
    a.SetSortFields({{7, 1, true}, {3, 2, false}, {7, 4, false}});
    // With the counter at 20 the first clone gets uid 21 and the second one 22.
    dm.Root()->RaiseUidCounter(20);
    std::unique_ptr<DataSource> clone = a.Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->Uid(), 21);
    EXPECT_EQ(clone->OrgUid(), 7);
    EXPECT_EQ(clone->SortFieldList(), (SortFields{{21, 1, true}, {3, 2, false}, {21, 4, false}}));

    TestSource fresh(dm, 10);
    std::unique_ptr<DataSource> ofFresh = fresh.Clone();
    EXPECT_EQ(ofFresh->Uid(), 22);
    EXPECT_EQ(ofFresh->OrgUid(), 22) << "a source without uid gives the clone its own";
}

TEST_F(DatamodelTest, DisablingAMasterDisablesItsSubtree) {
    Datamodel& dm = Top();
    TestSource& a = Table(dm, 10);
    TestSource& b = Table(dm, 11, a.Uid());
    TestSource& c = Table(dm, 12, b.Uid());
    // A sibling of a outside the chain a, b, c, to show that disabling b goes down the tree and
    // not sideways.
    TestSource& d = Table(dm, 13);
    b.Disable();
    EXPECT_FALSE(a.Disabled());
    EXPECT_TRUE(b.Disabled());
    EXPECT_TRUE(c.Disabled());
    EXPECT_FALSE(d.Disabled());
    c.Open();
    EXPECT_EQ(c.State(), 2) << "a disabled source shows no data";
    EXPECT_TRUE(a.HasDescendant(c.Uid()));
    EXPECT_FALSE(d.HasDescendant(c.Uid()));
}

struct ReplaceCase {
    const char* name;
    // Gets the target's datamodel, a second datamodel and the target, and returns the source to
    // replace it with. It may also change the target, as the case with the disabled one does.
    std::function<DataSource&(Datamodel&, Datamodel&, DataSource&)> other;
    const char* message;
};

TEST_F(DatamodelTest, ReplaceWithChecksInOrderAndChangesNothingOnFailure) {
    const char* same = "Ошибка замещения источника данных: замещаемый и замещающий источники данных совпадают";
    const char* masters =
        "Ошибка замещения источника данных: не совпадают вышестоящие источники у замещаемого и замещающего "
        "источников данных";
    const char* thisOff = "Ошибка замещения источника данных: замещаемый источник данных не активен";
    const char* otherOff = "Ошибка замещения источника данных: замещающий источник данных не активен";
    const char* tables =
        "Ошибка замещения источника данных: не совпадают таблицы у замещаемого и замещающего источников данных";
    // The last case takes a source of another datamodel, which stands under another root. It must
    // still get as far as the table check and fail there, so two different roots do not count as
    // different masters.
    const ReplaceCase cases[] = {
        {"itself", [](Datamodel&, Datamodel&, DataSource& t) -> DataSource& { return t; }, same},
        {"another master",
         [this](Datamodel& dm, Datamodel&, DataSource& t) -> DataSource& { return Table(dm, 10, t.Uid()); }, masters},
        {"the replaced one disabled",
         [this](Datamodel& dm, Datamodel&, DataSource& t) -> DataSource& {
             t.Disable();
             return Table(dm, 10);
         },
         thisOff},
        {"the other disabled",
         [this](Datamodel& dm, Datamodel&, DataSource&) -> DataSource& {
             DataSource& o = Table(dm, 10);
             o.Disable();
             return o;
         },
         otherOff},
        {"across datamodels and tables",
         [this](Datamodel&, Datamodel& second, DataSource&) -> DataSource& { return Table(second, 20); }, tables},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both datamodels are new for each case, because a case may disable the target or add
        // sources.
        Datamodel& dm = Top();
        Datamodel& second = Top();
        TestSource& target = Table(dm, 10);
        DataSource& other = c.other(dm, second, target);
        kiv::IError* error = nullptr;
        EXPECT_FALSE(target.ReplaceWith(other, true, &error));
        EXPECT_EQ(MessageOf(error), c.message);
        // A refused replacement must leave no trace: no mapping, no held source and no stamp on
        // the rowset.
        EXPECT_EQ(target.MappingKind(), 0);
        EXPECT_EQ(target.Replacement(), nullptr);
        EXPECT_EQ(target.rowset_view->stamps, 0);
    }
}

TEST_F(DatamodelTest, ReplaceWithTakesOverTheOtherSource) {
    Datamodel& dm = Top();
    dm.SetAccessMask(0x30);
    TestSource& target = Table(dm, 10);
    TestSource& other = Table(dm, 10);
    TestSource& detail = Table(dm, 11, target.Uid());
    other.SetMapping(1);
    // One entry names the source itself and one names detail, so the checks can tell a uid that is
    // rewritten from one that is kept. The default sort fed below names the source itself in the
    // same way.
    other.SetSortFields({{other.Uid(), 5, true}, {detail.Uid(), 6, false}});
    std::vector<uint8_t> bytes;
    Element(bytes, 45, Int32(2));
    Element(bytes, 22, Int32(5));
    Element(bytes, 23, Int32(other.Uid()));
    Feed(other, bytes);

    kiv::IError* error = nullptr;
    // With true the target goes on holding the other source as its replacement; with false, as in
    // the later call, it holds none afterwards.
    ASSERT_TRUE(target.ReplaceWith(other, true, &error)) << MessageOf(error);
    EXPECT_EQ(target.Replacement(), &other);
    EXPECT_EQ(target.MappingKind(), 12);
    EXPECT_EQ(target.Settings().blobReceiving, 2);
    // The other source inherits its mask, so the target takes the resulting value 0x30 as its own
    // and stops inheriting.
    EXPECT_EQ(target.GetAccessMask(), 0x30);
    EXPECT_FALSE(target.Settings().inheritAccessMask);
    EXPECT_EQ(target.SortFieldList(), (SortFields{{target.Uid(), 5, true}, {detail.Uid(), 6, false}}));
    EXPECT_EQ(target.Settings().defaultSort, (SortFields{{target.Uid(), 5, true}}));
    EXPECT_TRUE(target.NotRestorable());
    EXPECT_EQ(target.rowset_view->stamps, 1);

    // The held replacement gets this source's sort under its own uid when the next one comes.
    TestSource& third = Table(dm, 10);
    ASSERT_TRUE(target.ReplaceWith(third, false, &error));
    EXPECT_EQ(other.SortFieldList(), (SortFields{{other.Uid(), 5, true}, {detail.Uid(), 6, false}}));
    EXPECT_EQ(target.Replacement(), nullptr);
    dm.ClearSourceReplacements();
}

TEST_F(DatamodelTest, DescriptionsAndTheStateDump) {
    Datamodel& dm = Top();
    TestSource& a = Table(dm, 1001);
    TestSource& b = Table(dm, 1002.5, a.Uid());
    b.SetOrgUid(9);
    std::vector<uint8_t> bytes;
    Element(bytes, 5, {'O', 'r', 'd', 'e', 'r', 's'});
    Feed(a, bytes);
    b.rowset_view->rows = {1, 2};

    // The original uid is added in brackets when it differs from the uid, as in 2(9). The name is
    // written when there is one, and a table id shows decimals when it has some.
    const std::pair<DataSource*, const char*> cases[] = {
        {&a, ", uid: 1, tableID: 1001, dsName: Orders"},
        {&b, ", uid: 2(9), tableID: 1002.5"},
    };
    for (auto [source, expected] : cases) {
        adt::StringBuilder text;
        source->AppendDescription(text);
        EXPECT_EQ(std::string(text.c_str()), expected);
    }

    b.Disable();
    adt::StringBuilder dump;
    a.AppendDebugText(dump, 0);
    // Each level of the tree adds one tab. The rowset line comes before the dependants and is
    // indented like them, and an empty identificator is still written.
    EXPECT_EQ(std::string(dump.c_str()),
              "Datasource(uid:1,identificator:Orders,state:0,based_table_id:1001,persist:0,is_virtual:0,"
              "isVirtualResult:0,blobReceiving:0,geoFormat:0,all_cursor_refresh:0,org_uid:1,unique:0,disabled:0)\r\n"
              "\tRowset(rows:0)\r\n"
              "\tDatasource(uid:2,identificator:,state:0,based_table_id:1002.5,persist:0,is_virtual:0,"
              "isVirtualResult:0,blobReceiving:0,geoFormat:0,all_cursor_refresh:0,org_uid:9,unique:0,disabled:1)\r\n"
              "\t\tRowset(rows:2)\r\n");
}

TEST_F(DatamodelTest, CurrentRowsAreRememberedAndRestoredDownTheTree) {
    Datamodel& dm = Top();
    TestSource& a = Table(dm, 10);
    TestSource& b = Table(dm, 11, a.Uid());
    a.rowset_view->rows = {1, 2, 3};
    b.rowset_view->rows = {7, 8};
    a.rowset_view->current = 2;
    b.rowset_view->current = 8;
    // This call does more than read: the current rows are changed by hand after it, and
    // RestoreCurrentRow can bring back row 2 because it was remembered here.
    EXPECT_EQ(a.GetCurrentRowId(), 2);
    a.rowset_view->current = 3;
    b.rowset_view->current = 7;
    // Row 8 was current and is now missing from the rows, so the restore has to leave b on row 7.
    b.rowset_view->rows = {7};
    a.RestoreCurrentRow();
    EXPECT_EQ(a.rowset_view->current, 2);
    EXPECT_EQ(b.rowset_view->current, 7) << "a row no longer there is not made current";

    // The master of b is a, so the row reported is the current row 2 of a. The second call fills
    // the same structure again, this time for the root.
    kivnet::DataSourceLinkInfo info;
    b.GetMasterInfo(info);
    EXPECT_EQ(info.rowId, 2);
    EXPECT_TRUE(info.hasCurrentRow);
    a.GetMasterInfo(info);
    EXPECT_EQ(info.rowId, 1.0) << "the root as master";
}

TEST_F(DatamodelTest, TheProfileSumsTheInspectedRequestsOfTheSource) {
    Datamodel& dm = Top();
    TestSource& a = Table(dm, 10);
    TestSource& b = Table(dm, 11);
    kivnet::RequestInspector& inspector = kivnet::TheRequestInspector();
    // Enters one finished request; its duration is the end of receiving minus the start.
    auto record = [&](int32_t number, int32_t datamodel, int32_t uid, uint32_t start, uint32_t end, uint32_t rows) {
        kiv::TRequestInspecting r;
        r.requestNo = number;
        r.datamodel = datamodel;
        r.uid = uid;
        r.startTime = start;
        r.endReceive = end;
        r.recordCount = rows;
        inspector.RequestCreated(r);
    };
    // The first two requests match in both datamodel and uid, and give (150 - 100) + (230 - 200) =
    // 80 for the time and 7 + 3 = 10 rows. The third has another uid and the fourth another
    // datamodel, and their large figures would show at once if they were counted.
    record(1, dm.GetId(), a.Uid(), 100, 150, 7);
    record(2, dm.GetId(), a.Uid(), 200, 230, 3);
    record(3, dm.GetId(), b.Uid(), 0, 1000, 9);
    record(4, dm.GetId() + 1, a.Uid(), 0, 1000, 9);
    kiv::TDMProfDatasource profile;
    a.GetProfile(profile);
    EXPECT_EQ(profile.uid, a.Uid());
    EXPECT_EQ(profile.org_uid, a.OrgUid());
    EXPECT_EQ(profile.node, 10);
    EXPECT_EQ(profile.rq_count, 2u);
    EXPECT_EQ(profile.rq_time, 80u);
    EXPECT_EQ(profile.loaded_rows, 10u);
}

}  // namespace
}  // namespace kivtest
