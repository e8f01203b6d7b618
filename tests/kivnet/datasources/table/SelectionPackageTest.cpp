/*
 * Checks, byte for byte, the package that Datamodel::PackSelection builds for one source of a
 * datamodel. The fixture makes a datamodel with a root at uid -1, and each test hangs table
 * sources under it, packs one by its uid and compares the result with a stream written out by
 * hand. Constants come from the fixture's resolver, parameter maps are read from hand-made
 * streams, and row values come from a rowset whose current row the test sets. The last test needs
 * no datamodel and checks the writing of single values directly.
 */
#include "kivnet/datasources/table/SelectionPackage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../rowsets/RowTestSupport.h"
#include "../DatasourceTestKinds.h"
#include "../ParamTestStreams.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/datasources/queries/ServerSideTable.h"
#include "kivnet/datasources/table/DirectoryDataSource.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/rowsets/rows/Row.h"
#include "rtl/intf/net/Streams_intf.h"

namespace kivtest {
namespace {

using kivnet::Datamodel;
using kivnet::TableDataSource;
using Bytes = std::vector<uint8_t>;

// A rowset whose current row is the one given (none: no current row).
class CurrentRowset final : public FakeRowset {
public:
    using FakeRowset::FakeRowset;
    // The rowset owns one reference to its row. A test that releases the row sooner must also set
    // the pointer to null, or it would be released twice.
    ~CurrentRowset() override {
        if (row) row->Release();
    }
    // The caller gets a reference of its own and must release it. Without a row it gets null and
    // false, and the row info is left unfilled in both cases.
    bool GetCurrentRow(kiv::IDbRow** out, kiv::TRowInfo*) noexcept override {
        *out = row;
        if (row) row->AddRef();
        return row != nullptr;
    }
    kivnet::Row* row = nullptr;
};

// A table source with a CurrentRowset inside, so a test can choose the row that parameter bindings
// read. The using lines make the base's setters callable from the tests.
class PackedTable final : public TableDataSource {
public:
    explicit PackedTable(Datamodel& datamodel) : TableDataSource(datamodel, false) {
        auto rowset = std::make_unique<CurrentRowset>(datamodel);
        // Taken before the move, since the unique_ptr is null afterwards.
        current = rowset.get();
        SetRowset(std::move(rowset));
    }
    using DataSource::SetBasedTableId;
    using DataSource::SetRowsetMetadata;
    // Not owned: the source holds the rowset, and the pointer is good as long as it does.
    CurrentRowset* current;
};

class Resolver final : public kiv::IGlobalConstantsResolver {
public:
    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    // The counts are fixed because the resolver is a plain member of the fixture: a Release by the
    // datamodel must not delete it.
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    void WriteConstants(kiv::IOutputStream* stream) noexcept override {
        // Empty text writes nothing at all, and the package then starts with tag 2 instead of an
        // empty tag 1.
        if (!text.empty()) stream->Write(text.data(), static_cast<int32_t>(text.size()));
    }
    std::string text;
};

class SelectionPackageTest : public DatamodelTest {
protected:
    void SetUp() override {
        adt::StartStaticObjects();
        InstallHostManagers();
        DatamodelTest::SetUp();
        kivnet::RegisterSelectionPackage();
        dm = new Datamodel(0, &resolver, "pack", nullptr, 0, nullptr, nullptr);
        made_.push_back(dm);
        root =
            static_cast<kivnet::BaseRootDataSource*>(dm->AppendLoadedSource(std::make_unique<TestRoot>(*dm), nullptr));
        dm->SetRoot(root);
        // Parameter maps name the root by this uid in tag 21, and Pack(-1) reaches it.
        root->SetUid(-1);
    }
    // The master sets the place in the tree, which decides how a binding to another source is
    // packed. Table and based table get the same id, so an expected description needs one number
    // for both.
    PackedTable& Add(kivnet::DataSource* master, int32_t uid, double tableId) {
        auto* source = static_cast<PackedTable*>(dm->AppendLoadedSource(std::make_unique<PackedTable>(*dm), master));
        source->SetUid(uid);
        source->SetTableId(tableId);
        source->SetBasedTableId(tableId);
        return *source;
    }
    // The table's parameters from the stored map given.
    static void Parameterize(PackedTable& source, const Stream& map) {
        auto* table = new kivnet::ParameterizedTable(nullptr, 900, source);
        adt::MemoryBuffer buffer;
        const Bytes bytes = map.Bytes();
        buffer.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
        table->ReadParamMap(buffer);
        source.SetServerSideTable(table);
        // Drops the creating reference; from here the table lives by the source's hold on it.
        table->Release();
    }
    // The buffer starts empty, so an empty result means that nothing was packed for the uid.
    Bytes Pack(int32_t uid, const std::vector<double>& rows = {},
               const std::vector<kiv::TSearchTendril>& tendrils = {}) {
        Bytes bytes;
        dm->PackSelection(uid, rows.data(), static_cast<int32_t>(rows.size()), tendrils.data(),
                          static_cast<int32_t>(tendrils.size()), bytes);
        return bytes;
    }
    // The plain description: uid and table.
    static void Describe(Stream& s, int32_t uid, double table) { s.Int(1, uid).Double(2, table); }
    // Tag 4 is written even without rows, then with length 0. Rows are raw doubles back to back:
    // {3, 4.5} gives one tag of 16 bytes, not two tags.
    static Bytes Package(const Stream& description, const Bytes& rows = {}) {
        Stream s;
        s.Nested(2, description).Tag(4, rows.data(), static_cast<uint32_t>(rows.size()));
        return s.Bytes();
    }

    Resolver resolver;
    Datamodel* dm = nullptr;
    kivnet::BaseRootDataSource* root = nullptr;
};

TEST_F(SelectionPackageTest, ThePackagesFrame) {
    Add(root, 5, 100);
    Stream plain;
    Describe(plain, 5, 100);
    EXPECT_EQ(Pack(5), Package(plain)) << "no constants: tag 2 first; no rows: an empty 4";
    EXPECT_EQ(Pack(5, {3, 4.5}), Package(plain, [] {
                  Bytes b = Double(3);
                  const Bytes c = Double(4.5);
                  b.insert(b.end(), c.begin(), c.end());
                  return b;
              }()));
    resolver.text = "consts";
    Stream withConstants;
    withConstants.Text(1, "consts").Nested(2, plain).Tag(4);
    EXPECT_EQ(Pack(5), withConstants.Bytes());
    EXPECT_TRUE(Pack(77).empty()) << "an unknown packed source";
    EXPECT_TRUE(Pack(-1).empty()) << "the root is no table source";
}

// A tendril naming a child brings that child's description into the packed source's under tag 5.
// Here 6 and 7 are named and 8 is not, so 8 is left out although it is a child too.
TEST_F(SelectionPackageTest, TendrilsAndTheSelectionSet) {
    PackedTable& a = Add(root, 5, 100);
    Add(&a, 6, 101);
    Add(&a, 7, 102);
    Add(&a, 8, 103);
    const std::vector<kiv::TSearchTendril> tendrils = {
        {6, 11, 1, "иск"}, {7, 12, 2, nullptr}, {-2, 13, 3, "x"}, {99, 14, 4, "?"}};
    Stream description, six, seven;
    Describe(description, 5, 100);
    Describe(six, 6, 101);
    Describe(seven, 7, 102);
    description.Nested(5, six).Nested(5, seven);
    Stream expected;
    expected.Nested(2, description).Tag(4);
    // Every tendril is written in the order given, even that of the unknown source 99. Uid -2
    // comes out as 5, the packed source, and a null text as an empty one.
    for (const auto& [uid, field, operation, text] : std::vector<std::tuple<int32_t, int32_t, int32_t, const char*>>{
             {6, 11, 1, "иск"}, {7, 12, 2, ""}, {5, 13, 3, "x"}, {99, 14, 4, "?"}}) {
        Stream item;
        item.Int(1, uid).Int(2, field).Int(3, operation).Text(4, text);
        expected.Nested(3, item);
    }
    EXPECT_EQ(Pack(5, {}, tendrils), expected.Bytes())
        << "the children in the set, once each; 8 outside it gets no 5; -2 as the real uid; an unknown one as given";
}

// Packs source 6 under parent 5, with source 9 beside the parent. What a binding reads decides its
// form: constants, datamodel parameters and the row of source 9 are packed as values, while the
// parent's field is packed as a reference in tags 32 and 33.
TEST_F(SelectionPackageTest, TheParameterBindings) {
    kivnet::ParamEntry& rootParam = root->Params().AddParam();
    rootParam.id = 3;
    rootParam.data_type = 2;
    rootParam.values.Add().SetDouble(2.5);
    PackedTable& parent = Add(root, 5, 100);
    PackedTable& outside = Add(root, 9, 200);
    PackedTable& packed = Add(&parent, 6, 101);
    kivnet::RowsetMetadata* parentFields = MakeMetadata({{{20, 1}}});
    parent.SetRowsetMetadata(parentFields);
    parentFields->Release();
    kivnet::RowsetMetadata* outsideFields = MakeMetadata({{{21, 1}, {22, 3}}});
    outside.SetRowsetMetadata(outsideFields);
    // 40000 characters exceed 32767, the most a signed 16-bit length can hold, so a length cut to
    // that size would show in the comparison.
    const std::string longText(40000, 'x');
    kivnet::Row* row = MakeRow(*outsideFields, 44);
    ASSERT_TRUE(row->SetInt(0, 42));
    ASSERT_TRUE(row->SetString(1, longText.c_str()));
    // The rowset takes over the row's creating reference, so there is no AddRef here and no
    // Release beside it.
    outside.current->row = row;
    outsideFields->Release();
    Stream map;
    // Each item of the map starts at its tag 1, with the parameter's id in tag 2.
    map.Int(1, 0).Int(2, 1).Int(10, 7).Int(10, 8).Int(10, 9);  // a constant of three values
    map.Int(1, 0).Int(2, 2).Int(10, 5);                        // a constant of one
    map.Int(1, 0).Int(2, 4).Int(10, 1).Tag(26);                // an ignored constant
    map.Int(1, 2).Int(2, 10).Int(21, 5).Int(22, 20);           // the parent's field
    map.Int(1, 2).Int(2, 11).Int(21, 9).Int(22, 21);           // an integer of a source outside the set
    map.Int(1, 2).Int(2, 12).Int(21, 9).Int(22, 22);           // a long text of it
    map.Int(1, 2).Int(2, 13).Int(21, -1).Int(22, 3);           // the datamodel's parameter
    map.Int(1, 2).Int(2, 14).Int(21, 9).Int(22, 99);           // a field the source has not
    map.Int(1, 2).Int(2, 15).Int(21, 77).Int(22, 1);           // a source the datamodel has not
    map.Int(1, 1).Int(2, 16).Int(21, -1).Int(22, 3);           // kind 1, a datamodel parameter: no value
    map.Int(1, 3).Int(2, 17).Int(10, 4);                       // kind 3, a control: no value
    Parameterize(packed, map);
    // Six of the eleven items are expected. Those with ids 4, 14, 15, 16 and 17 leave no trace,
    // not even an empty binding.
    Stream bindings;
    // Tag 15 gives the number of values when there are several: 3, then 7, 8 and 9. The next
    // binding has a single value and no tag 15.
    bindings.Pair(1, 1, 1).Int(15, 3).Int(10, 7).Int(10, 8).Int(10, 9);
    bindings.Pair(1, 2, 1).Int(10, 5);
    bindings.Pair(1, 10, 1).Int(32, 6).Int(33, 20);
    bindings.Pair(1, 11, 1).Int(10, 42);
    // The type 3 comes from field 22 in the metadata of source 9, as the type 1 of the binding
    // before comes from field 21.
    bindings.Pair(1, 12, 3).Text(12, longText.c_str());
    bindings.Pair(1, 13, 0).Double(11, 2.5);  // the item's own type, the value by the parameter's
    Stream description;
    description.Int(1, 6).Double(2, 101).Nested(4, bindings);
    EXPECT_EQ(Pack(6), Package(description));

    outside.current->row->Release();
    // Null makes GetCurrentRow answer false and keeps the rowset's destructor from releasing the
    // row again.
    outside.current->row = nullptr;
    // Bindings 11 and 12 go, as they read the row of source 9. Binding 10 stays because it carries
    // a reference and no value, and 13 because it reads the root's parameter.
    Stream rowless;
    rowless.Pair(1, 1, 1).Int(15, 3).Int(10, 7).Int(10, 8).Int(10, 9);
    rowless.Pair(1, 2, 1).Int(10, 5);
    rowless.Pair(1, 10, 1).Int(32, 6).Int(33, 20);
    rowless.Pair(1, 13, 0).Double(11, 2.5);
    Stream withoutRow;
    withoutRow.Int(1, 6).Double(2, 101).Nested(4, rowless);
    EXPECT_EQ(Pack(6), Package(withoutRow)) << "no current row: nothing for the bindings that read it";
}

TEST_F(SelectionPackageTest, ADirectoryWithoutParametersNamesItsParentAndValue) {
    Add(root, 5, 100);
    auto* directory = static_cast<kivnet::DirectoryDataSource*>(
        dm->AppendLoadedSource(std::make_unique<kivnet::DirectoryDataSource>(*dm, 300, 17), dm->FindLoadedSource(5)));
    directory->SetUid(6);
    Stream bindings;
    // One binding stands in for the missing map, with -1 for both its id and its type. Tag 32
    // holds the parent's uid and tag 33 the 17 given to the constructor.
    bindings.Pair(1, -1, -1).Int(32, 5).Int(33, 17);
    Stream description;
    // The based table id is asked of the source because the test, unlike Add, does not set it.
    description.Int(1, 6).Double(2, directory->BasedTableId()).Nested(4, bindings);
    EXPECT_EQ(Pack(6), Package(description));
}

// The type passed in picks the tag, not the way the value was stored: types 5 and 4 are both set
// as doubles but go to tags 11 and 13. A null value gives an empty tag 14, and type 9 writes
// nothing. The wide string goes to tag 12 as its raw UTF-16 bytes, two for one letter, without a
// terminator.
TEST(SelectionPackageValues, EachTypeHasItsItem) {
    struct Case {
        int32_t type;
        std::function<void(kivnet::ParamValue&)> set;
        Bytes expected;
    };
    const Case cases[] = {
        {1, [](kivnet::ParamValue& v) { v.is_null = true; }, Stream().Tag(14).Bytes()},
        {7, [](kivnet::ParamValue& v) { v.SetInteger(-3); }, Stream().Int(10, -3).Bytes()},
        {5, [](kivnet::ParamValue& v) { v.SetDouble(1.25); }, Stream().Double(11, 1.25).Bytes()},
        {4, [](kivnet::ParamValue& v) { v.SetDouble(45000); }, Stream().Double(13, 45000).Bytes()},
        {12, [](kivnet::ParamValue& v) { v.SetString("ab"); }, Stream().Text(12, "ab").Bytes()},
        {13, [](kivnet::ParamValue& v) { v.SetWideString(u"я"); }, Stream().Tag(12, u"я", 2).Bytes()},
        {9, [](kivnet::ParamValue& v) { v.SetInteger(1); }, Bytes{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        kivnet::ParamValue value;
        c.set(value);
        // A new writer for each case, so the bytes compared are those of one value.
        adt::MemoryTaggedWriter writer;
        kivnet::SelectionPackage::WriteParamValue(c.type, value, writer);
        EXPECT_EQ(Bytes(writer.Data(), writer.Data() + writer.Size()), c.expected);
    }
    // A list without values is packed like a single null, so the reader still finds an item.
    kivnet::ParamValueList empty;
    adt::MemoryTaggedWriter writer;
    kivnet::SelectionPackage::WriteParamValueList(1, empty, writer);
    EXPECT_EQ(Bytes(writer.Data(), writer.Data() + writer.Size()), Stream().Tag(14).Bytes()) << "an empty list";
}

}  // namespace
}  // namespace kivtest
