/*
 * Checks the profiles that DatamodelProfiles reports for live and destroyed datamodels, the
 * request figures in them, and the debug texts. A test makes datamodels through the fixture, which
 * stay live, or through Destroyed, which puts them into the history, and then reads both back with
 * EnumProfiles: live ones first, history slots after them. Request figures come from the request
 * inspector, which Inspect feeds with made-up records. History and inspector are shared by the
 * tests, so the fixture empties both around each one.
 */
#include "kivnet/datasources/datamodel/DatamodelProfiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../DatasourceTestKinds.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/diagnostics/RequestInspector.h"

namespace kivtest {
namespace {

using kivnet::Datamodel;
using kivnet::DatamodelProfiles;

class DatamodelProfilesTest : public DatamodelTest {
protected:
    void SetUp() override {
        DatamodelTest::SetUp();
        DatamodelProfiles::ClearProfileHistory();
        kivnet::TheRequestInspector().Clear();
    }
    // The history is cleared after the base teardown, because a datamodel destroyed during that
    // teardown would enter it as well.
    void TearDown() override {
        kivnet::TheRequestInspector().Clear();
        DatamodelTest::TearDown();
        DatamodelProfiles::ClearProfileHistory();
    }

    // A datamodel with a table source, destroyed at once; answers its id.
    int32_t Destroyed(const std::string& description, double tableId) {
        // The datamodel ends only when its last reference goes. The rowset holds one through its
        // source, so it is released first, and the id is read before the final Release, after
        // which the object is gone.
        auto* datamodel = new Datamodel(7, nullptr, description.c_str(), nullptr, 0, nullptr, nullptr);
        kiv::IDbRowset* rowset = nullptr;
        kiv::IError* error = nullptr;
        datamodel->CreateTableDataSource(tableId, 0, -1, 0, &rowset, &error);
        if (rowset) rowset->Release();
        const int32_t id = datamodel->GetId();
        datamodel->Release();
        return id;
    }

    // The start is set one unit after the creation, so a time counted from the start would come
    // out one lower per request than the sums expected below.
    static void Inspect(int32_t number, int32_t datamodel, int32_t source, uint32_t created, uint32_t ended,
                        uint32_t rows) {
        kiv::TRequestInspecting r;
        r.requestNo = number;
        r.datamodel = datamodel;
        r.datasource = source;
        r.createTime = created;
        r.startTime = created + 1;
        r.endReceive = ended;
        r.recordCount = rows;
        kivnet::TheRequestInspector().RequestCreated(r);
    }
};

TEST_F(DatamodelProfilesTest, TheHistoryKeepsTheLastHundredInSlotOrder) {
    std::vector<int32_t> destroyed;
    for (int i = 1; i <= 105; ++i) destroyed.push_back(Destroyed("dm" + std::to_string(i), 1000 + i));
    Datamodel& live = Top();
    std::vector<kiv::TDMProfDatamodel> items(200);
    // The answer is the number of entries filled, not the room given: one live datamodel and the
    // hundred history slots, although there is place for 200.
    ASSERT_EQ(DatamodelProfiles::EnumProfiles(items.data(), 200), 101);
    EXPECT_EQ(items[0].id, static_cast<uint32_t>(live.GetId()));
    EXPECT_FALSE(items[0].closed);
    EXPECT_EQ(items[0].creation_time, live.CreationTime());
    EXPECT_EQ(items[0].shutdown_time, 0);
    // Slots 0-4 were overwritten by the 101st to 105th; slots 5-99 still hold the 6th to 100th.
    for (int slot = 0; slot < 100; ++slot) {
        // Turns a slot into the order of destruction. Slot 2 gives the 103rd datamodel,
        // destroyed[102], and slot 5 gives the 6th, destroyed[5].
        const int nth = slot < 5 ? 101 + slot : 1 + slot;
        const kiv::TDMProfDatamodel& p = items[1 + slot];
        SCOPED_TRACE(slot);
        EXPECT_EQ(p.id, static_cast<uint32_t>(destroyed[nth - 1]));
        EXPECT_EQ(p.description, "dm" + std::to_string(nth));
        EXPECT_TRUE(p.closed);
        EXPECT_EQ(p.node, 7);
        EXPECT_GT(p.shutdown_time, 0);
        EXPECT_LE(p.creation_time, p.shutdown_time);
    }
    std::vector<kiv::TDMProfDatasource> sources(4);
    // The sources of a destroyed datamodel can still be listed while its slot lasts. Index 104 is
    // the 105th, held in slot 4.
    ASSERT_EQ(DatamodelProfiles::EnumDatasourceProfiles(destroyed[104], sources.data(), 4), 2) << "root and table";
    EXPECT_EQ(sources[0].uid, -1);
    EXPECT_GT(sources[1].uid, 0);
    EXPECT_EQ(DatamodelProfiles::EnumDatasourceProfiles(destroyed[0], sources.data(), 4), 0) << "overwritten";
}

TEST_F(DatamodelProfilesTest, TheCountBoundsWhatIsFilled) {
    Destroyed("gone", 5);
    Datamodel& a = Top();
    Top();
    std::vector<kiv::TDMProfDatamodel> items(3);
    // A count of zero leaves the buffer alone even though it has three places.
    EXPECT_EQ(DatamodelProfiles::EnumProfiles(items.data(), 0), 0);
    EXPECT_EQ(items[0].id, 0u) << "nothing written";
    ASSERT_EQ(DatamodelProfiles::EnumProfiles(items.data(), 1), 1);
    EXPECT_EQ(items[0].id, static_cast<uint32_t>(a.GetId()));
    EXPECT_FALSE(items[0].closed) << "no history entry";
    // Two live datamodels take indexes 0 and 1, so the closed one comes at index 2.
    EXPECT_EQ(DatamodelProfiles::EnumProfiles(items.data(), 3), 3);
    EXPECT_TRUE(items[2].closed);
    std::vector<kiv::TDMProfDatasource> sources(1);
    Table(a, 10);
    Table(a, 11);
    // The datamodel has three sources by now, the root and two tables, and the count cuts the
    // answer to one.
    EXPECT_EQ(DatamodelProfiles::EnumDatasourceProfiles(a.GetId(), sources.data(), 1), 1);
    EXPECT_EQ(DatamodelProfiles::EnumDatasourceProfiles(a.GetId(), sources.data(), 0), 0);
}

TEST_F(DatamodelProfilesTest, AfterClearingOnlyTheLiveAreListed) {
    const int32_t gone = Destroyed("gone", 5);
    Datamodel& live = Top();
    DatamodelProfiles::ClearProfileHistory();
    std::vector<kiv::TDMProfDatamodel> items(4);
    ASSERT_EQ(DatamodelProfiles::EnumProfiles(items.data(), 4), 1);
    EXPECT_EQ(items[0].id, static_cast<uint32_t>(live.GetId()));
    std::vector<kiv::TDMProfDatasource> sources(4);
    EXPECT_EQ(DatamodelProfiles::EnumDatasourceProfiles(gone, sources.data(), 4), 0);
    // The ring starts again at its first slot.
    const int32_t next = Destroyed("next", 6);
    ASSERT_EQ(DatamodelProfiles::EnumProfiles(items.data(), 4), 2);
    EXPECT_EQ(items[1].id, static_cast<uint32_t>(next));
}

TEST_F(DatamodelProfilesTest, RequestsCountForTheirDatamodelAndSource) {
    Datamodel& dm = Top();
    Datamodel& other = Top();
    TestSource& a = Table(dm, 10);
    TestSource& b = Table(dm, 11);
    // Uids far apart are indexed by hash rather than by place.
    b.SetUid(1000000);
    // The times from creation to end are 50, 30 and 5, which make 85 for the datamodel. The first
    // two belong to source a and make its 80.
    Inspect(1, dm.GetId(), a.Uid(), 100, 150, 10);
    Inspect(2, dm.GetId(), a.Uid(), 200, 230, 20);
    Inspect(3, dm.GetId(), b.Uid(), 0, 5, 3);
    // This id lies above every id given so far, so no datamodel owns it. If the request were
    // counted by its source uid alone, a would show three requests and a time of 1080.
    Inspect(4, other.GetId() + 100, a.Uid(), 0, 1000, 99);
    std::vector<kiv::TDMProfDatamodel> items(4);
    ASSERT_EQ(DatamodelProfiles::EnumProfiles(items.data(), 4), 2);
    EXPECT_EQ(items[0].rq_count, 3u);
    EXPECT_EQ(items[0].rq_time, 85u) << "from creation to the end of receipt";
    // Rows are replaced, not summed: 10, 20 and 3 leave 3 here, while source a keeps the 20 of its
    // own second request.
    EXPECT_EQ(items[0].loaded_rows, 3u) << "the last counted request's";
    EXPECT_EQ(items[1].rq_count, 0u) << "a request of a datamodel without a record counts nowhere";
    std::vector<kiv::TDMProfDatasource> sources(4);
    ASSERT_EQ(DatamodelProfiles::EnumDatasourceProfiles(dm.GetId(), sources.data(), 4), 3);
    EXPECT_EQ(sources[0].rq_count, 0u) << "the root made none";
    EXPECT_EQ(sources[1].uid, a.Uid());
    EXPECT_EQ(sources[1].rq_count, 2u);
    EXPECT_EQ(sources[1].rq_time, 80u);
    EXPECT_EQ(sources[1].loaded_rows, 20u);
    EXPECT_EQ(sources[2].rq_count, 1u);
    kiv::TDMProfDatamodel profile;
    // The 42 is a marker: GetProfile fills in the counts but must not touch the times, which the
    // caller owns here.
    profile.creation_time = 42;
    dm.GetProfile(&profile);
    EXPECT_EQ(profile.rq_count, 3u);
    EXPECT_EQ(profile.creation_time, 42) << "the times are left as they were";
}

TEST_F(DatamodelProfilesTest, GetProfileOfANewDatamodel) {
    auto* dm = new Datamodel(12.5, nullptr, "форма", nullptr, 0, nullptr, nullptr);
    made_.push_back(dm);
    dm->GetProfile(nullptr);
    kiv::TDMProfDatamodel profile;
    // These values differ from the expected ones, so the checks show that GetProfile overwrites
    // both fields instead of leaving them.
    profile.closed = true;
    profile.rq_count = 9;
    dm->GetProfile(&profile);
    EXPECT_EQ(profile.id, static_cast<uint32_t>(dm->GetId()));
    EXPECT_EQ(profile.node, 12.5);
    EXPECT_EQ(profile.description, "форма");
    EXPECT_FALSE(profile.closed);
    EXPECT_EQ(profile.rq_count, 0u);
    EXPECT_EQ(profile.rq_time, 0u);
    EXPECT_EQ(profile.loaded_rows, 0u);
}

TEST_F(DatamodelProfilesTest, TheDebugAndIdentityTexts) {
    auto* named = new Datamodel(1.5, nullptr, "Заказы", nullptr, 0, nullptr, nullptr);
    made_.push_back(named);
    Datamodel& unnamed = *new Datamodel(3, nullptr, "", nullptr, 0, nullptr, nullptr);
    made_.push_back(&unnamed);
    const std::string id = std::to_string(unnamed.GetId());
    adt::StringBuilder identity;
    DatamodelProfiles::AppendIdentity(unnamed, identity);
    EXPECT_EQ(std::string(identity.c_str()), " id " + id + " форма 3");
    adt::StringBuilder text;
    DatamodelProfiles::AppendDebugText(unnamed, text);
    EXPECT_EQ(std::string(text.c_str()), "Datamodel(id:" + id + ",owner_node_id:3,description:)\r\n")
        << "no root, no static sources";
    // Making a table source also gives the datamodel its root, so the dump now has a line for the
    // root with one tab and its dependants below with two.
    Table(*named, 10);
    adt::StringBuilder withSources;
    DatamodelProfiles::AppendDebugText(*named, withSources);
    const std::string dump = withSources.c_str();
    const std::string head =
        "Datamodel(id:" + std::to_string(named->GetId()) + ",owner_node_id:1.5,description:Заказы)\r\n";
    // A search backwards from position 0 can match only at the start, so this checks that the dump
    // begins with the header.
    EXPECT_EQ(dump.rfind(head, 0), 0u) << dump;
    EXPECT_NE(dump.find("\tDatasource(uid:-1,"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\t\tDatasource(uid:"), std::string::npos) << "the root's dependants: " << dump;
    adt::StringBuilder all;
    DatamodelProfiles::AppendAllDebugText(all);
    EXPECT_EQ(std::string(all.c_str()), dump + text.c_str()) << "in creation order";
}

}  // namespace
}  // namespace kivtest
