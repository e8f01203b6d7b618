// The blob operations of a rows cache's list, row by row of its table: a changed value, a virtual
// rows cache, a column without a value, and a value the server holds (a scripted server).
#include "kivnet/caches/BlobValueList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../support/ScratchFolders.h"
#include "../ScriptedServer.h"
#include "kivnet/caches/BlobValues.h"

namespace kivnet {
namespace {

using kivtest::ScriptedServer;

// Both trailing indexes start at -1. SetModified fills in modifiedIndex on the ref it is given, so
// a ref built afresh here names the same field but does not lead to the changed value.
BlobRef Ref(int32_t mode, double row, int32_t field = 8) { return BlobRef{{mode, 101, row, field}, -1, -1}; }

// The result of GetData is ignored, so a missing value and an empty one both read as "". Tests
// that must tell them apart compare reader pointers or return values instead. The bytes are
// copied, so the string outlives the reader's Release.
std::string Data(kiv::IBlobReader& reader) {
    const void* data = nullptr;
    int32_t size = 0;
    reader.GetData(data, size, nullptr);
    return data ? std::string(static_cast<const char*>(data), size_t(size)) : std::string();
}

// Each test gets its own cache folder and a scripted server whose answer depends on the row: row 1
// has a value, other rows asked for by command 100 have none. The value storage is one instance
// for the process, so whatever is set on it here has to be undone in TearDown.
class BlobList : public kivtest::RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        setenv("XDG_CACHE_HOME", scratch.Dir().c_str(), 1);
        // The announced version decides the commands: at 5.1.200 whole values go by 100 and header
        // reads by 528, the two commands scripted below.
        OriginBlobValueStorage::Instance().SetServer(BlobServer{{5, 1, 200, 0}});
        server.Run(100, [](const kivtest::SentRequest& sent) {
            // The body is a tag stream. The first two bytes are the tag and length of the identity
            // element, so the identity starts at offset 2.
            const double row = BlobIdentity::Read(reinterpret_cast<const uint8_t*>(sent.body.data()) + 2).rowId;
            // The leading zero byte is the status "value follows" and is not part of the value.
            if (row == 1) return ScriptedServer::Parts{std::string(1, '\0') + "value"};
            return ScriptedServer::Parts{"\xFF"};
        });
        // Status 2 marks a cut value. The reply comes in two parts, which the reader has to join
        // into "head".
        server.Answer(528, {"\x02" + std::string("hea"), "d"});
        server.Start();
    }
    void TearDown() override {
        // The server stops before the storage is cleared, so no late reply meets a storage that is
        // being emptied.
        server.Stop();
        OriginBlobValueStorage::Instance().Clear();
        OriginBlobValueStorage::Instance().SetServer(BlobServer{});
        unsetenv("XDG_CACHE_HOME");
        RequestTest::TearDown();
    }
    kiv::test::ScratchFolder scratch;
    ScriptedServer server;
    // The second argument false makes this an ordinary rows cache. Table 101 matches the table in
    // Ref.
    BlobValueList list{101, false, 400, 2};
};

TEST_F(BlobList, ChangedValuesAnswerFromTheList) {
    BlobRef a = Ref(1, 1), b = Ref(1, 2), empty = Ref(1, 3);
    // Changed values are numbered in the order they are set: a gets 0, b gets 1 and empty gets 2.
    list.SetModified(a, "first", 5);
    list.SetModified(b, "second", 6);
    list.SetModified(empty, "", 0);
    EXPECT_EQ(b.modifiedIndex, 1);
    EXPECT_FALSE(list.IsNull(a));
    EXPECT_TRUE(list.IsNull(empty));
    kiv::IBlobReader* reader = nullptr;
    ASSERT_TRUE(list.GetBlob(b, &reader));
    EXPECT_EQ(Data(*reader), "second");
    reader->Release();
    // The stray 9 shows that a header read replaces the contents of the vector instead of
    // appending to them.
    std::vector<uint8_t> bytes{9};
    EXPECT_TRUE(list.GetBlobHeader(a, 10, bytes, nullptr));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "first");
    EXPECT_TRUE(list.GetBlobHeader(b, 3, bytes, nullptr));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "sec") << "cut to the limit";
    EXPECT_EQ(list.ColumnState(b), 2);
    // A changed value of zero length counts as null: state 1 here, against 2 for a value with
    // bytes.
    EXPECT_EQ(list.ColumnState(empty), 1);
    EXPECT_FALSE(list.GetBlobHeader(empty, 10, bytes, nullptr));
    EXPECT_TRUE(bytes.empty()) << "cleared first";
    list.RemoveModified(a);
    EXPECT_EQ(list.ModifiedCount(), 2u);
    // This ref names b's row and field but has mode 0 and no modified index, so "second" is not
    // found and the shared empty value answers.
    reader = list.GetBlobReader(Ref(0, 2));
    EXPECT_EQ(reader, &EmptyBlobValue::Instance()) << "an unchanged ref answers from elsewhere";
    reader->Release();
    // Stopping first makes the list of sent requests final before it is checked.
    server.Stop();
    EXPECT_TRUE(server.Sent().empty());
}

TEST_F(BlobList, AVirtualRowsCacheAndAModeZeroColumnNeverAskTheServer) {
    // The second argument true makes a virtual rows cache. Row 1 has a value on the scripted
    // server, so a request by mistake would show up as "value".
    BlobValueList pasted{101, true, 400, 2};
    kiv::IBlobReader* reader = nullptr;
    EXPECT_TRUE(pasted.IsNull(Ref(1, 1)));
    ASSERT_TRUE(pasted.GetBlobLimited(Ref(1, 1), 10, &reader));
    EXPECT_EQ(Data(*reader), "");
    // The call succeeds with an empty reader of its own, not the shared instance that mode 0
    // columns return.
    EXPECT_NE(reader, &EmptyBlobValue::Instance());
    reader->Release();
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(pasted.GetBlobHeader(Ref(1, 1), 10, bytes, nullptr));
    EXPECT_TRUE(list.IsNull(Ref(0, 1)));
    ASSERT_TRUE(list.GetBlob(Ref(0, 1), &reader));
    EXPECT_EQ(reader, &EmptyBlobValue::Instance());
    reader->Release();
    EXPECT_FALSE(list.GetBlob(Ref(1, 1), &reader)) << "nothing at hand, and GetBlob fetches nothing";
    server.Stop();
    EXPECT_TRUE(server.Sent().empty());
}

TEST_F(BlobList, ServerValuesAreFetchedAndKept) {
    // The null test has to fetch the value to answer, and the fetched value stays in the storage.
    // That is why GetBlob, which does not fetch, succeeds below.
    EXPECT_FALSE(list.IsNull(Ref(1, 1)));
    EXPECT_TRUE(list.IsNull(Ref(1, 2))) << "0xFF: no value";
    kiv::IBlobReader* reader = nullptr;
    ASSERT_TRUE(list.GetBlob(Ref(1, 1), &reader)) << "kept by the null test";
    EXPECT_EQ(Data(*reader), "value");
    reader->Release();
    // A header read of a cut value reads it but keeps nothing.
    std::vector<uint8_t> bytes;
    // The value counts as cut because of status 2, not because of its length: 4 bytes are well
    // under the limit of 100.
    EXPECT_TRUE(list.GetBlobHeader(Ref(1, 5), 100, bytes, nullptr));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "head");
    EXPECT_EQ(OriginBlobValueStorage::Instance().Find(Ref(1, 5).identity), nullptr);
    EXPECT_FALSE(list.GetBlobLimited(Ref(1, 3), 100, &reader)) << "0xFF";
    // The pointer still held the reader released above, so this also proves that a failed call
    // resets it to null.
    EXPECT_EQ(reader, nullptr);
    EXPECT_EQ(OriginBlobValueStorage::Instance().Find(Ref(1, 3).identity), nullptr);
    // Row 1 is answered from the storage, which is why the count below stays at 3.
    ASSERT_TRUE(list.GetBlobLimited(Ref(1, 1), 100, &reader));
    EXPECT_EQ(Data(*reader), "value");
    reader->Release();
    // The header read of row 5 went by 528 and is not in this count.
    EXPECT_EQ(server.SentCount(100), 3u) << "rows 1, 2 and 3 once each";

    BlobRef changed = Ref(1, 7);
    list.SetModified(changed, "x", 1);
    // With true only the values fetched from the server go and the user's changes stay. With false
    // the changes go too.
    list.Clear(true);
    EXPECT_EQ(OriginBlobValueStorage::Instance().Count(), 0u);
    EXPECT_EQ(list.ModifiedCount(), 1u) << "kept";
    list.Clear(false);
    EXPECT_EQ(list.ModifiedCount(), 0u);
}

}  // namespace
}  // namespace kivnet
