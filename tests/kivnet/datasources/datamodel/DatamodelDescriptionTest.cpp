/*
 * Loads whole datamodel descriptions from bytes and checks the tree of sources that results,
 * together with the error text. In the stream a kind element opens a source, its parent element
 * has to follow directly, and the elements after that belong to this source until the next kind.
 * LoadInto runs the load and Shape flattens the tree into pairs of uids that can be compared.
 * Errors come in two sorts: a malformed stream ends the load, while a source that fails or cannot
 * be built is reported and the load carries on.
 */
#include "kivnet/datasources/datamodel/DatamodelDescription.h"

#include <gtest/gtest.h>

#include <string>

#include "../DatasourceTestKinds.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivtest {
namespace {

using kivnet::Datamodel;
using kivnet::DataSource;

// An empty text means that the load reported nothing. The datamodel stays usable after an error,
// so the tests can look at what was kept.
std::string LoadInto(Datamodel& dm, const std::vector<uint8_t>& bytes) {
    kiv::IError* error = nullptr;
    dm.Load(bytes.data(), static_cast<int32_t>(bytes.size()), &error);
    return MessageOf(error);
}

// {uid, master's uid or 0 for none}, in list order.
std::vector<std::pair<int32_t, int32_t>> Shape(const Datamodel& dm) {
    // The root has uid -1 and no master and so appears as {-1, 0}; a source directly under it has
    // -1 as its second value.
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& s : dm.DataSources()) out.emplace_back(s->Uid(), s->Master() ? s->Master()->Uid() : 0);
    return out;
}

// The root (kind 1, no parent), a table 5 under it with identificator "A" and table id 100, a table
// 8 under 5, and a tag 9 of no one's before the first kind.
const std::vector<uint8_t> kThreeSources = {
    0x09, 0x01, 0xEE,                                            // skipped: no source yet
    0x03, 0x04, 0x01, 0x00, 0x00, 0x00,                          // kind 1
    0x02, 0x04, 0x00, 0x00, 0x00, 0x00,                          // parent 0
    0x03, 0x04, 0x02, 0x00, 0x00, 0x00,                          // kind 2
    0x02, 0x04, 0xFF, 0xFF, 0xFF, 0xFF,                          // parent -1
    0x01, 0x04, 0x05, 0x00, 0x00, 0x00,                          // uid 5
    0x05, 0x01, 'A',                                             // identificator
    0x64, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x59, 0x40,  // table id 100
    0x03, 0x04, 0x07, 0x00, 0x00, 0x00,                          // kind 7
    0x02, 0x04, 0x05, 0x00, 0x00, 0x00,                          // parent 5
    0x01, 0x04, 0x08, 0x00, 0x00, 0x00,                          // uid 8
    0x00, 0x00,                                                  // end
};

TEST_F(DatamodelTest, ADescriptionPlacesEachSourceUnderItsParent) {
    Datamodel& dm = Top();
    EXPECT_EQ(LoadInto(dm, kThreeSources), "");
    EXPECT_EQ(Shape(dm), (std::vector<std::pair<int32_t, int32_t>>{{-1, 0}, {5, -1}, {8, 5}}));
    EXPECT_EQ(dm.Root(), dm.DataSources()[0].get());
    auto& five = static_cast<TestSource&>(*dm.DataSources()[1]);
    EXPECT_EQ(five.Identificator().View(), "A");
    EXPECT_EQ(five.BasedTableId(), 100);
    EXPECT_EQ(five.OrgUid(), 5);
    // Initialised exactly once, though its elements arrive one by one.
    EXPECT_EQ(five.inits, 1);
    // Loading also enters the source in the notification list that the tree shares, under its
    // table id.
    EXPECT_TRUE(dm.GetRootSharedData().notifications.Contains(100, &five));
    EXPECT_EQ(dm.NextUid(), 9) << "the counter stands above the highest uid loaded";
}

TEST_F(DatamodelTest, AnUnknownParentDropsTheSourceWithItsTags) {
    std::vector<uint8_t> bytes;
    Kind(bytes, 1, 0);
    // No source has uid 44. The uid 50 that follows has to be skipped as well; otherwise it would
    // end up on the source read before, the root.
    Kind(bytes, 2, 44);
    Element(bytes, 1, Int32(50));
    Kind(bytes, 3, -1);  // "none": its tags are skipped too
    Element(bytes, 1, Int32(60));
    Kind(bytes, 2, -1);
    Element(bytes, 1, Int32(6));
    Datamodel& dm = Top();
    EXPECT_EQ(LoadInto(dm, bytes), "");
    EXPECT_EQ(Shape(dm), (std::vector<std::pair<int32_t, int32_t>>{{-1, 0}, {6, -1}}));
    // One above uid 6. The skipped uids 50 and 60 must not raise the counter, or it would stand at
    // 61.
    EXPECT_EQ(dm.NextUid(), 7);
}

TEST_F(DatamodelTest, AFailingSourceIsDisabledWithItsSubtreeAndReportedOnce) {
    // Sources 2 and 4 stand under the root, 3 under 2, and 5 under the failing 4. This way one
    // load shows a healthy branch beside a disabled one.
    std::vector<uint8_t> bytes;
    Kind(bytes, 1, 0);
    Kind(bytes, 2, -1);
    Element(bytes, 1, Int32(2));
    Kind(bytes, 2, 2);
    Element(bytes, 1, Int32(3));
    Kind(bytes, 2, -1);
    Element(bytes, 1, Int32(4));
    Element(bytes, 200, {});   // source 4 fails
    Element(bytes, 5, {'d'});  // and goes on reading
    Kind(bytes, 2, 4);
    Element(bytes, 1, Int32(5));
    Datamodel& dm = Top();
    // Makes each table source a TestSource for table 10, which is where the table id in the
    // expected message comes from, as the description itself gives none.
    kivnet::TheDataSourceKinds().table = [](Datamodel& d, const kivnet::TableSourceArgs&) {
        return std::unique_ptr<DataSource>(std::make_unique<TestSource>(d, 10));
    };
    // The child (uid 5) comes after the failure: placed under the disabled source, it is disabled too.
    EXPECT_EQ(LoadInto(dm, bytes), "broken setting, uid: 4, tableID: 10\r\n");
    const auto& sources = dm.DataSources();
    ASSERT_EQ(sources.size(), 5u);
    // The failed source and its child are initialised too, and no source twice. Index 0 is the
    // root and is left out.
    for (size_t i = 1; i < sources.size(); ++i) EXPECT_EQ(static_cast<TestSource&>(*sources[i]).inits, 1) << i;
    EXPECT_FALSE(sources[1]->Disabled());
    EXPECT_FALSE(sources[2]->Disabled());
    EXPECT_TRUE(sources[3]->Disabled());
    EXPECT_TRUE(sources[4]->Disabled());
    EXPECT_EQ(sources[3]->Identificator().View(), "d");
}

TEST_F(DatamodelTest, MalformedStreamsFailWithTheReadersErrorAndKeepWhatWasRead) {
    struct Case {
        const char* name;
        std::vector<uint8_t> tail;
        const char* message;
        size_t kept;
    };
    // Tails put after a good beginning. The first has tag 5 where the parent must come, the second
    // a parent of 2 bytes in place of 4, and the third announces 9 bytes but has 2.
    std::vector<uint8_t> noParent;
    Element(noParent, 3, Int32(2));
    Element(noParent, 5, {'x'});
    std::vector<uint8_t> shortParent;
    Element(shortParent, 3, Int32(2));
    Element(shortParent, 2, {1, 0});
    const Case cases[] = {
        {"tag 2 missing", noParent, "Invalid tag [need:2, but:5]", 2},
        {"tag 2 of two bytes", shortParent, "Invalid tag size(2) [need:4, but:2]", 2},
        {"cut inside an element", {0x05, 0x09, 'a', 'b'}, "Tag stream unexpected eof", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first 46 bytes end with the table id of source 5: 3 for the skipped element, 5 * 6
        // for the two kinds, two parents and the uid, 3 for the identificator and 10 for the table
        // id. The tail must start at the border of an element, so this number has to change with
        // the bytes above.
        std::vector<uint8_t> bytes(kThreeSources.begin(), kThreeSources.begin() + 46);  // root and 5
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        Datamodel& dm = Top();
        EXPECT_EQ(LoadInto(dm, bytes), c.message);
        // The root and source 5 stay; the source whose reading broke off is not added.
        EXPECT_EQ(dm.DataSources().size(), c.kept);
    }
}

TEST_F(DatamodelTest, KindsThatAreNotThereAreNamedInTheLoadError) {
    std::vector<uint8_t> bytes;
    Kind(bytes, 1, 0);
    Kind(bytes, 6, -1);
    Element(bytes, 1, Int32(3));
    Datamodel& dm = Top();
    // Unlike a malformed stream, this does not end the load: the message is a line of its own, the
    // source is left out with its uid, and the root remains.
    EXPECT_EQ(LoadInto(dm, bytes), "The tree data source is not built yet\r\n");
    EXPECT_EQ(dm.DataSources().size(), 1u);
}

TEST_F(DatamodelTest, ARootWithoutItsKindIsTheBaseRoot) {
    // Has to be cleared before the load, which then makes a plain root by itself.
    kivnet::TheDataSourceKinds().root = nullptr;
    std::vector<uint8_t> bytes;
    Kind(bytes, 1, 0);
    Datamodel& dm = Top();
    EXPECT_EQ(LoadInto(dm, bytes), "");
    ASSERT_NE(dm.Root(), nullptr);
    EXPECT_EQ(dm.Root()->Uid(), -1);
    EXPECT_EQ(dm.Root()->GetSourceType(), 1);
    // The root's uid of -1 does not move the counter, so the first source added later would get 1.
    EXPECT_EQ(dm.NextUid(), 1);
}

}  // namespace
}  // namespace kivtest
