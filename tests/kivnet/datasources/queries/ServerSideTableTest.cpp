/*
 * Drives a server-side table from its description bytes to the request it writes. Links are read
 * first; GetResolvedParams, WriteResolvedRequest or CollectParams then collects the linked values
 * from the datamodel and its sources. A read is answered by the host's override, then by the
 * collected value, then by the declared one. Written requests are compared with streams built by
 * hand, so the order of items counts as much as their values. Further tests cover tables whose
 * parameters come from a source's metadata, the query filter check and copying.
 */
#include "kivnet/datasources/queries/ServerSideTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../support/HostManagers.h"
#include "../ParamTestStreams.h"
#include "../ResolveTestSources.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/datasources/datamodel/BaseRootDataSource.h"
#include "kivnet/datasources/queries/VOCParamConsumer.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivnet {
namespace {

using kivtest::Reader;
using kivtest::Stream;
using kivtest::TakeError;

// Parameters 1 (integer) and 2 (text) in a nested declaration block.
std::vector<uint8_t> Description(uint8_t markerTag = 9) {
    Stream descriptors;
    // Parameter 1 declares the integer 5, the value a read returns until a link or the host
    // supplies another.
    descriptors.Pair(1, 1, 1).Text(16, "one").Int(10, 5);
    descriptors.Pair(1, 2, 3).Text(16, "two").Text(12, "declared");
    Stream block;
    block.Nested(153, descriptors);
    Stream description;
    const int32_t fields[] = {4, 5};
    // Tag 12 holds raw 32-bit integers, here two in 8 bytes, which become FieldIds 4 and 5. Tag 15
    // is the 7 that QueryValue returns for kind 49.
    description.Tag(markerTag).Tag(12, fields, 8).Int(13, 501).Int(15, 7).Tag(152).Nested(202, block);
    return description.Bytes();
}

// Owns the one reference made by new and gives it back on scope exit. The description bytes are a
// local of the constructor, so the tests use the table after those bytes are gone.
struct HeldTable {
    ServerSideTable* t;
    explicit HeldTable(int32_t kind, int32_t ownerUid = 0) {
        const std::vector<uint8_t> d = Description();
        t = new ServerSideTable(nullptr, 40, ownerUid, kind, d.data(), static_cast<uint32_t>(d.size()));
    }
    ~HeldTable() { t->Release(); }
    ServerSideTable* operator->() const { return t; }
};

class ServerSideTableTest : public kivtest::DatamodelTest {
protected:
    static void SetUpTestSuite() { kivtest::InstallHostManagers(); }
};

TEST_F(ServerSideTableTest, DescriptionByKind) {
    // The three tables parse the same bytes, so the differences below come from the kind alone.
    // Kind 48 answers -1 for the query value although the description holds 7.
    HeldTable calculated(48);
    EXPECT_EQ(calculated->GetCommandCode(), 504);
    EXPECT_FALSE(calculated->CanReload());
    EXPECT_EQ(calculated->CalcMarker(), 1);
    EXPECT_TRUE(calculated->RequestFlag());
    EXPECT_EQ(calculated->QueryValue(), -1);
    EXPECT_EQ(calculated->FieldIds(), (std::vector<int32_t>{4, 5}));
    HeldTable query(49);
    EXPECT_EQ(query->GetCommandCode(), 506);
    EXPECT_TRUE(query->CanReload());
    EXPECT_EQ(query->CalcMarker(), 0);
    EXPECT_FALSE(query->RequestFlag());
    EXPECT_EQ(query->QueryValue(), 7);
    // A kind other than 48 and 49 has no command: the code is -1 and it cannot be reloaded.
    HeldTable other(13);
    EXPECT_EQ(other->GetCommandCode(), -1);
    EXPECT_FALSE(other->CanReload());

    std::vector<uint8_t> block;
    // The block comes back as the nested tag 153 item alone, without tag 202 that wrapped it in
    // the description.
    query->GetParamBlock(block);
    Stream descriptors;
    descriptors.Pair(1, 1, 1).Text(16, "one").Int(10, 5);
    descriptors.Pair(1, 2, 3).Text(16, "two").Text(12, "declared");
    EXPECT_EQ(block, Stream().Nested(153, descriptors).Bytes());
    EXPECT_EQ(query->GetCount(), 0);  // declared when the parameters are first asked for
    kiv::IParamList* params = nullptr;
    // GetParams hands out a counted reference, which is why params is released below in addition
    // to the table itself.
    query->GetParams(&params);
    EXPECT_EQ(params->GetCount(), 2);
    EXPECT_EQ(params->FindParam("two"), 2);
    params->Release();
}

TEST_F(ServerSideTableTest, FieldIdsOfAWrongLengthFail) {
    // Three bytes cannot be split into 4-byte ids. The constructor throws, so no table exists that
    // would need a Release.
    const std::vector<uint8_t> d = Stream().Tag(12, "\1\2\3", 3).Bytes();
    EXPECT_THROW(new ServerSideTable(nullptr, 1, 0, 48, d.data(), static_cast<uint32_t>(d.size())),
                 adt::TaggedReaderException);
}

TEST_F(ServerSideTableTest, ReadsGoToTheOverrideThenTheCollectedThenTheDeclared) {
    HeldTable table(49);
    kiv::TParamValue value;
    kiv::IError* error = nullptr;
    table->GetParamValueById(1, 0, value, &error);
    EXPECT_EQ(TakeError(error), "");
    EXPECT_EQ(value.as_integer, 5);  // declared
    // One link item: tag 2 names parameter 1 and tag 10 gives it the constant 8, which will cover
    // the declared 5.
    Reader links(Stream().Nested(202, Stream().Int(1, 0).Int(2, 1).Int(10, 8)));
    table->ReadLinks(*links);
    kiv::IParamList* params = nullptr;
    table->GetResolvedParams(nullptr, &params);
    // The resolved list is the table itself seen through another interface, so the value set
    // through params below is an override of the table.
    ASSERT_EQ(params, static_cast<kiv::IParamList*>(table.t));
    params->GetParamValueById(1, 0, value, nullptr);
    EXPECT_EQ(value.as_integer, 8);  // collected
    ASSERT_TRUE(params->SetInteger(1, 9, false, nullptr));
    params->GetParamValueById(1, 0, value, nullptr);
    EXPECT_EQ(value.as_integer, 9);  // the host's
    EXPECT_TRUE(table->HasOverrides());
    params->Release();

    kiv::TParamInfo info;
    // GetParamInfo takes a position counted from 0, so 2 is out of range for two parameters.
    // GetParamInfoById takes the parameter's id, where 2 would be valid and 3 is not.
    table->GetParamInfo(2, info, &error);
    EXPECT_EQ(TakeError(error), "Неверный индекс параметра");
    table->GetParamInfoById(3, info, &error);
    EXPECT_EQ(TakeError(error), "Параметр (id: 3) не найден");
    // Setting a value does not declare a parameter: an unknown id is refused with false and an
    // error.
    EXPECT_FALSE(table->SetInteger(3, 1, false, &error));
    EXPECT_EQ(TakeError(error), "Параметр (id: 3) не найден");
    // The value index also counts from 0, and the parameter has one value, so index 1 is past the
    // end.
    table->GetParamValue(1, 1, value, &error);
    EXPECT_EQ(TakeError(error), "Неверный индекс значения параметра");
    table->AddParamLink(3, 1, 1, &error);
    EXPECT_EQ(TakeError(error), "Параметр поиска, участвующий в связи параметров не найден");
}

TEST_F(ServerSideTableTest, AnIgnoredValueIsNotTurnedIntoNull) {
    HeldTable table(49);
    // SetNull leaves parameter 1 ignored and without values, so even value index 0 is an error for
    // it.
    ASSERT_TRUE(table->SetNull(1, nullptr));
    ASSERT_TRUE(table->SetEmptyValue(2, false, nullptr));
    // The third argument true appends instead of replacing: the empty value set before keeps index
    // 0 and "x" lands at index 1, where it is read below.
    ASSERT_TRUE(table->SetString(2, "x", true, nullptr));
    kiv::TParamInfo info;
    table->GetParamInfoById(1, info, nullptr);
    EXPECT_TRUE(info.ignored);
    EXPECT_EQ(info.value_count, 0);
    kiv::TParamValue value;
    kiv::IError* error = nullptr;
    table->GetParamValueById(1, 0, value, &error);  // no values and ignored: an index error here
    EXPECT_EQ(TakeError(error), "Неверный индекс значения параметра");
    table->GetParamValueById(2, 1, value, nullptr);
    EXPECT_STREQ(value.as_string, "x");
}

// Offers links two places to take a value from: the datamodel's own parameter 70, holding "own",
// and field 2 of a row source, holding "field". Different texts show in the written bytes which
// place was used.
class ServerSideLinksTest : public ServerSideTableTest {
protected:
    void SetUp() override {
        ServerSideTableTest::SetUp();
        datamodel = &Top();
        ParamEntry& own = datamodel->EnsureRootDataSource().Params().AddParam();
        own.id = 70;
        own.data_type = 3;
        own.values.Add().SetString("own");
        // The datamodel takes ownership through the unique_ptr; source is a borrowed pointer that
        // must not be deleted here.
        source = static_cast<kivtest::RowSource*>(
            datamodel->AddDataSource(std::make_unique<kivtest::RowSource>(*datamodel)));
        kivtest::FieldValue text;
        text.s = "field";
        source->rows->fields = {{0, text}};  // field 2 is the metadata's column 0
        RowsetMetadata* metadata = new RowsetMetadata;
        Reader fields(Stream().Int(10, 2).Int(12, 3).Text(11, "F"));
        metadata->ReadStream(*fields);
        source->UseMetadata(metadata);
        // Gives up the reference made by new once the source has been handed the metadata; the
        // same pattern follows in the later tests.
        metadata->Release();
    }

    Datamodel* datamodel = nullptr;
    kivtest::RowSource* source = nullptr;
};

TEST_F(ServerSideLinksTest, TheHostsValueWinsAndIsWrittenFirst) {
    HeldTable table(49, 999);
    // Tag 1 opens each link item and tag 2 names the parameter to fill. Tag 21 says where the
    // value comes from, -1 being the datamodel itself and another number a source's uid; tag 22 is
    // the parameter or field there.
    Reader links(Stream().Nested(
        202,
        Stream().Int(1, 2).Int(2, 1).Int(21, -1).Int(22, 70).Int(1, 2).Int(2, 2).Int(21, source->Uid()).Int(22, 2)));
    table->ReadLinks(*links);
    ASSERT_TRUE(table->SetString(2, "host", false, nullptr));
    adt::MemoryBuffer out;
    bool complete = false;
    table->WriteResolvedRequest(datamodel, out, 0, &complete);
    // The links list parameter 1 first, but the host's parameter 2 is written ahead of it. Its
    // linked value "field" does not appear at all.
    EXPECT_EQ(kivtest::BufferBytes(out), Stream().Int(1, 2).Text(6, "host").Int(1, 1).Text(6, "own").Bytes());
    EXPECT_FALSE(complete);
    ASSERT_NE(table->Resolved().FindEntry(1), nullptr);
    EXPECT_EQ(table->Resolved().FindEntry(2), nullptr);  // the host's value is written apart
}

// A request can be written in one call or in two steps, by collecting into a list and writing the
// body from it later. Both ways must give the same bytes.
TEST_F(ServerSideLinksTest, TheBlockWrittenFromACollectedListIsTheBlockCollectedAtOnce) {
    HeldTable table(49, 999);
    // Parameter 1 from the datamodel's own parameter, 2 from the source's field (overridden by the
    // host), 3 from a source that does not exist, 4 an item of kind -1.
    Stream items;
    items.Int(1, 2).Int(2, 1).Int(21, -1).Int(22, 70);
    items.Int(1, 2).Int(2, 2).Int(21, source->Uid()).Int(22, 2);
    items.Int(1, 2).Int(2, 3).Int(21, 4242).Int(22, 2);
    items.Int(1, -1).Int(2, 4);
    Reader links(Stream().Nested(202, items));
    table->ReadLinks(*links);
    ASSERT_TRUE(table->SetString(2, "host", false, nullptr));
    adt::MemoryBuffer atOnce;
    table->WriteResolvedRequest(datamodel, atOnce, 0, nullptr);
    VOCParamConsumer list;
    table->CollectParams(datamodel, list, nullptr);
    // Of four items one remains: parameter 2 is overridden by the host, the source of 3 is not
    // found and 4 has kind -1.
    ASSERT_EQ(list.Entries().GetCount(), 1) << "only the parameter that received a value is kept";
    EXPECT_EQ(list.Entries()[0].id, 1);
    adt::MemoryBuffer fromList;
    // The list holds parameter 1 alone, so "host" in the result is added by WriteRequestBody from
    // the table's own overrides.
    table->WriteRequestBody(datamodel, list.Entries(), fromList, 0);
    EXPECT_EQ(kivtest::BufferBytes(fromList), Stream().Int(1, 2).Text(6, "host").Int(1, 1).Text(6, "own").Bytes());
    EXPECT_EQ(kivtest::BufferBytes(fromList), kivtest::BufferBytes(atOnce));
}

TEST_F(ServerSideLinksTest, AFieldOfAnotherSourceIsReadFromItsCurrentRow) {
    HeldTable table(48, 999);
    Reader links(Stream().Nested(202, Stream().Int(1, 2).Int(2, 2).Int(21, source->Uid()).Int(22, 2)));
    table->ReadLinks(*links);
    // The sizes are kept in a static list shared by all rows, so entries from earlier reads are
    // cleared before the one to be checked.
    kivtest::FieldRow::sizes.clear();
    adt::MemoryBuffer out;
    table->WriteResolvedRequest(datamodel, out, 0, nullptr);
    EXPECT_EQ(kivtest::BufferBytes(out), Stream().Int(1, 2).Text(6, "field").Bytes());
    EXPECT_EQ(kivtest::FieldRow::sizes, std::vector<int32_t>{16384});
}

TEST_F(ServerSideLinksTest, ALinkToTheOwnerDisablesItAndItsDependants) {
    auto* dependant =
        static_cast<kivtest::RowSource*>(datamodel->AddDataSource(std::make_unique<kivtest::RowSource>(*datamodel)));
    source->AttachDependant(*dependant);
    // The table is owned by the very source its link reads from, so loading that source would need
    // its own current row first.
    HeldTable table(49, source->Uid());
    Reader links(Stream().Nested(202, Stream().Int(1, 2).Int(2, 2).Int(21, source->Uid()).Int(22, 2)));
    table->ReadLinks(*links);
    // The check returns nothing: its result is the disabled flag on the source, passed on to its
    // dependant, and a line in the datamodel's load errors. The line names the source by OrgUid,
    // not by the Uid used in the link.
    table->CheckParamLinks(*datamodel);
    EXPECT_TRUE(source->Disabled());
    EXPECT_TRUE(dependant->Disabled());
    EXPECT_EQ(std::string(datamodel->LoadErrors().c_str()), "Параметр источника [" + std::to_string(source->OrgUid()) +
                                                                "] сопоставлен с полем из того же источника\r\n");
}

TEST_F(ServerSideLinksTest, ARowIdItemWithOneNullValueMakesTheRequestComplete) {
    HeldTable table(49, 999);
    // Parameter id -1 marks the row id item, and tag 14 without data is its single null value. It
    // is written back as an empty tag 2 under id -1.
    Reader links(Stream().Nested(202, Stream().Int(1, 0).Int(2, -1).Tag(14)));
    table->ReadLinks(*links);
    adt::MemoryBuffer out;
    bool complete = false;
    table->WriteResolvedRequest(datamodel, out, 0, &complete);
    // The other links tests that ask for this flag get false; a lone null row id is what turns it
    // on here.
    EXPECT_TRUE(complete);
    EXPECT_EQ(kivtest::BufferBytes(out), Stream().Int(1, -1).Tag(2).Bytes());
}

TEST_F(ServerSideLinksTest, AParameterizedTableMadeBeforeItsSourcesMetadataDeclaresItsFieldsLater) {
    // As a description makes it: the source has no metadata yet.
    auto* owner =
        static_cast<kivtest::RowSource*>(datamodel->AddDataSource(std::make_unique<kivtest::RowSource>(*datamodel)));
    auto* table = new ParameterizedTable(nullptr, 12, *owner);
    // Without metadata there are no fields to declare, so the table is empty and setting parameter
    // 1 fails. That failure must not stick, since the same call succeeds further down.
    EXPECT_EQ(table->GetCount(), 0);
    kiv::IError* error = nullptr;
    EXPECT_FALSE(table->SetInteger(1, 5, false, &error));
    EXPECT_EQ(TakeError(error), "Параметр (id: 1) не найден");
    RowsetMetadata* metadata = new RowsetMetadata;
    Reader fields(Stream().Int(10, 1).Int(12, 1).Text(11, "N"));
    metadata->ReadStream(*fields);
    owner->UseMetadata(metadata);
    metadata->Release();
    // Nothing tells the table that the metadata has arrived, and this call comes before GetCount,
    // so looking up the id must itself declare the fields.
    EXPECT_TRUE(table->SetInteger(1, 5, false, &error)) << TakeError(error);
    EXPECT_EQ(table->GetCount(), 1) << "the field is declared once the source has its metadata";
    adt::MemoryBuffer out;
    table->WriteResolvedRequest(datamodel, out, 0, nullptr);
    // An integer value is written under tag 3, where the texts in the tests above use tag 6.
    EXPECT_EQ(kivtest::BufferBytes(out), Stream().Int(1, 1).Int(3, 5).Bytes()) << "the host's value is sent";
    table->Release();
}

TEST_F(ServerSideLinksTest, ParameterizedTableDeclaresTheStoredSimpleFields) {
    RowsetMetadata* metadata = new RowsetMetadata;
    // Tag 10 opens each of the five fields. Fields 2, 3 and 4 are left out as a blob, a server
    // calculation and a multi-lookup, so parameters 1 and 5 remain and keep their field ids.
    Reader fields(Stream()
                      .Int(10, 1)
                      .Int(12, 1)
                      .Text(11, "N")
                      .Text(19, "num")
                      .Int(21, 402)
                      .Int(10, 2)
                      .Int(12, 8)
                      .Text(11, "B")  // a blob
                      .Int(10, 3)
                      .Int(12, 3)
                      .Int(40, 2)  // calculated by the server
                      .Int(10, 4)
                      .Int(12, 3)
                      .Int(40, 1)  // a multi-lookup
                      .Int(10, 5)
                      .Int(12, 7)
                      .Text(11, "F")
                      .Text(19, "flag"));
    metadata->ReadStream(*fields);
    source->UseMetadata(metadata);
    metadata->Release();
    auto* table = new ParameterizedTable(nullptr, 12, *source);
    EXPECT_EQ(table->GetCommandCode(), 506);
    EXPECT_TRUE(table->CanReload());
    ASSERT_EQ(table->GetCount(), 2);
    const ParamEntry& first = table->Declared()[0];
    EXPECT_EQ(first.id, 1);
    EXPECT_STREQ(first.caption.c_str(), "N");
    EXPECT_STREQ(first.name.c_str(), "num");
    // A declared field starts as ignored, so it does not restrict the request until the host sets
    // a value.
    EXPECT_TRUE(first.ignored);
    EXPECT_EQ(first.period_kind, 2);
    EXPECT_EQ(table->Declared()[1].id, 5);
    // The block is built from the metadata: the pair joins field id and type, tag 2 is the
    // caption, tag 16 the name and tag 3 the number from field tag 21. Field 5 has no tag 21 and
    // gets 0.
    EXPECT_EQ(kivtest::BufferBytes(table->ParamBlock()), Stream()
                                                             .Pair(1, 1, 1)
                                                             .Text(2, "N")
                                                             .Text(16, "num")
                                                             .Int(3, 402)
                                                             .Tag(7)
                                                             .Pair(1, 5, 7)
                                                             .Text(2, "F")
                                                             .Text(16, "flag")
                                                             .Int(3, 0)
                                                             .Tag(7)
                                                             .Bytes());
    table->Release();
}

TEST_F(ServerSideTableTest, QueryFilterIsSeenInsideTheConditionBlocks) {
    // Both inputs contain tag 3 inside the nested block; they differ in whether it carries text.
    // Text gives state 2 and an empty tag gives state 1, so the presence of the tag is not enough.
    const std::vector<uint8_t> with = Stream().Nested(2, Stream().Tag(17).Text(3, "x")).Bytes();
    const std::vector<uint8_t> without = Stream().Nested(2, Stream().Tag(17).Tag(3)).Bytes();
    for (const auto& [bytes, state] : {std::pair{with, 2}, std::pair{without, 1}}) {
        auto* table = new ServerSideTable(nullptr, 1, 0, 49, bytes.data(), static_cast<uint32_t>(bytes.size()));
        table->CheckQueryFilter();
        EXPECT_EQ(table->QueryFilterState(), state);
        table->Release();
    }
}

TEST_F(ServerSideTableTest, TheCopyTakesLinksAndKindOnly) {
    HeldTable table(48);
    Reader links(Stream().Nested(202, Stream().Int(1, 0).Int(2, 1).Int(10, 8)));
    table->ReadLinks(*links);
    // Gives the original an override so that the check on the copy means something: the copy must
    // have the link but not the 3 set here.
    ASSERT_TRUE(table->SetInteger(1, 3, false, nullptr));
    auto* copy = new ServerSideTable(5, *table.t);
    EXPECT_EQ(copy->Kind(), 48);
    // The node id 40 comes from the original; the 5 passed to the copy constructor does not
    // replace it.
    EXPECT_EQ(copy->NodeId(), 40);
    EXPECT_TRUE(copy->RequestFlag());
    EXPECT_EQ(copy->CalcMarker(), 1);
    EXPECT_EQ(copy->Links().Count(), 1u);
    EXPECT_FALSE(copy->HasOverrides());
    EXPECT_EQ(copy->ParamBlock().Size(), 0u);
    EXPECT_TRUE(copy->FieldIds().empty());
    copy->Release();
}

}  // namespace
}  // namespace kivnet
