// Blob values fetched from kva over a logged-in connection: a large value goes over the wire
// once, and a later fetch (as another client process of the user would make it, with the same
// disk copies and an empty store) is answered "current"; the command follows the version kva
// announces; a header read brings only its limit.
#include <gtest/gtest.h>

#include <string>

#include "../../support/ScratchFolders.h"
#include "../LiveConnection.h"
#include "kivnet/caches/BlobDiskCache.h"
#include "kivnet/caches/BlobValues.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivtest {
namespace {

using kivnet::BlobIdentity;
using kivnet::BlobServer;
using kivnet::OriginBlobValue;
using KvaProcess = kva::test::KvaProcess;

// Row 50's scan of the demo orders: 20,000 bytes.
const BlobIdentity kLargeScan{1, 101, 50, 8};
// The length is above the 16,384 bytes from which a value gets a disk copy, so a second fetch has
// something to offer.
const std::string kLargeBytes(20000, 'y');

// What a value reported about itself, copied out before its release so that two fetches can be
// compared afterwards.
struct Fetch {
    std::string bytes;
    uint32_t command = 0;
    int64_t received = 0;
    bool fromDisk = false;
    int32_t status = -1;
};

// Values are built directly and not taken through the storage, so a second fetch cannot be
// answered from memory. Only the disk copy in this test's cache folder links the two.
class BlobValuesAtKva : public LiveConnectionTest {
protected:
    void SetUp() override {
        LiveConnectionTest::SetUp();
        setenv("XDG_CACHE_HOME", cache_.Dir().c_str(), 1);
    }
    void TearDown() override {
        kivnet::OriginBlobValueStorage::Instance().Clear();
        unsetenv("XDG_CACHE_HOME");
        LiveConnectionTest::TearDown();
    }
    // Logged in, with the server's version known: after a first exchange.
    kivnet::ServerConnection& Ready(uint16_t port) {
        // The probe must finish before ServerVersion is read: the version picks the command, and
        // it is known only after an exchange.
        kivnet::ServerConnection& connection = Connect(port);
        PlainRequest probe(118);
        kiv::IError* error = nullptr;
        EXPECT_TRUE(probe.Execute(&error, true)) << (error ? error->GetMessage() : "");
        if (error) error->Release();
        return connection;
    }
    // One complete life of a value: create, fetch, wait, read, release. Wait has to come before
    // GetData, and the bytes and counters are copied before Release because they belong to the
    // value.
    Fetch Get(kivnet::ServerConnection& connection, const BlobIdentity& id, uint32_t limit = 0, bool header = false) {
        auto* value = new OriginBlobValue(id, -1, limit, header, 400, BlobServer{connection.ServerVersion()});
        value->Fetch();
        value->Wait();
        Fetch f;
        const void* data = nullptr;
        int32_t size = 0;
        kiv::IError* error = nullptr;
        EXPECT_TRUE(value->GetData(data, size, &error)) << (error ? error->GetMessage() : "") << log->All();
        if (error) error->Release();
        if (data) f.bytes.assign(static_cast<const char*>(data), size_t(size));
        f.command = value->Command();
        f.received = value->ReceivedBytes();
        f.fromDisk = value->FromDisk();
        f.status = value->Status();
        value->Release();
        return f;
    }
    // Settings that make kva announce another version, which is enough for the client to choose
    // the older commands.
    static KvaProcess::Settings Announcing(const char* version) {
        KvaProcess::Settings s;
        s.arguments = {"--announce-version", version};
        return s;
    }
    kiv::test::ScratchFolder cache_;
};

TEST_F(BlobValuesAtKva, ALargeValueCrossesTheWireOnce) {
    KvaProcess kva;
    kivnet::ServerConnection& connection = Ready(kva.Port());
    const Fetch first = Get(connection, kLargeScan);
    EXPECT_EQ(first.bytes, kLargeBytes);
    EXPECT_EQ(first.command, 100u);
    // 20,000 bytes of value plus the status byte in front of them.
    EXPECT_EQ(first.received, 20001);
    const Fetch second = Get(connection, kLargeScan);
    EXPECT_EQ(second.bytes, kLargeBytes);
    EXPECT_TRUE(second.fromDisk);
    // Status 1 means the offered copy is current, so the bytes come from disk.
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.received, 1) << "the status byte alone";
}

// For 5.1.128 the first fetch has no copy and goes by 33. The second has one to offer, so it goes
// by 100 and gets a single status byte back. For 1.10.14 both go by 33, whose reply has no status
// byte, so exactly 20,000 bytes arrive again.
TEST_F(BlobValuesAtKva, OlderServersAnswerByThirtyThreeAndOneHundred) {
    struct Case {
        const char* version;
        uint32_t first, second;
        int64_t secondReceived;
    };
    for (const Case& c : {Case{"5.1.128", 33, 100, 1}, Case{"1.10.14", 33, 33, 20000}}) {
        SCOPED_TRACE(c.version);
        // Without this the copy left by the first case would still be there, and the first fetch
        // of the next case would not start from nothing.
        std::filesystem::remove_all(cache_.Path("kiv"));
        KvaProcess kva(Announcing(c.version));
        kivnet::ServerConnection& connection = Ready(kva.Port());
        const Fetch first = Get(connection, kLargeScan);
        EXPECT_EQ(first.command, c.first);
        EXPECT_EQ(first.bytes, kLargeBytes);
        const Fetch second = Get(connection, kLargeScan);
        EXPECT_EQ(second.command, c.second);
        EXPECT_EQ(second.bytes, kLargeBytes);
        EXPECT_EQ(second.received, c.secondReceived);
        // The connection has to end before kva does: kva is local to this pass of the loop and
        // goes at its closing brace, and the next pass connects to another port.
        connection_->StopIoThreads();
        connection_.reset();
    }
}

TEST_F(BlobValuesAtKva, AHeaderReadBringsOnlyItsLimit) {
    KvaProcess kva;
    kivnet::ServerConnection& connection = Ready(kva.Port());
    // The limit of 17,000 is above the 16,384 bytes from which values are saved, so the size alone
    // would allow a copy. Only the cut keeps it off the disk.
    const Fetch head = Get(connection, kLargeScan, 17000, true);
    EXPECT_EQ(head.command, 528u);
    EXPECT_EQ(head.status, 2);
    EXPECT_EQ(head.bytes, kLargeBytes.substr(0, 17000));
    EXPECT_FALSE(std::filesystem::exists(kivnet::BlobDiskCache::MakeFilePath(kLargeScan)))
        << "a cut value is no copy of the value";
}

TEST_F(BlobValuesAtKva, AUserRefusedOnATableGetsTheError) {
    KvaProcess kva;
    kivnet::ServerConnection& connection = Ready(kva.Port());
    // The user may not read table 201. The server's text says that node 201 was not found, so a
    // refusal reads like a missing table.
    auto* value =
        new OriginBlobValue(BlobIdentity{1, 201, 1, 1}, -1, 0, false, 400, BlobServer{connection.ServerVersion()});
    value->Fetch();
    value->Wait();
    const void* data;
    int32_t size;
    kiv::IError* error = nullptr;
    EXPECT_FALSE(value->GetData(data, size, &error));
    // An assertion that ends the test, because the next line reads the message through this
    // pointer.
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetMessage(), "Узел 201 не найден");
    error->Release();
    value->Release();
}

}  // namespace
}  // namespace kivtest
