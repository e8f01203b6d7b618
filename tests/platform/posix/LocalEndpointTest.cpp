// Endpoints between processes of one user: framed messages both ways, the peer's user checked on
// either side, stale sockets told from busy ones, and only sockets listed.
#include "platform/posix/LocalEndpoint.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "../../support/ScratchFolders.h"

namespace kiv::platform {
namespace {

// The members depend on their order: the path is made from the scratch folder and the listener
// from the path. They are destroyed in reverse, so the listener closes before the folder goes.
class LocalEndpoints : public ::testing::Test {
protected:
    kiv::test::ScratchFolder scratch;
    std::string path = scratch.Path("ep-1");
    UniqueFd listener = ListenLocal(path);

    // A connection from this process and its accepted end.
    void Pair(UniqueFd& client, TLocalPeer& server, uid_t owner, TAcceptResult expected) {
        // A local connection completes once it is queued at the listener, so one thread can
        // connect first and accept afterwards. The client always expects this user, so the owner
        // argument tests the accepting side alone.
        client = ConnectLocal(path, getuid(), 1000);
        ASSERT_TRUE(client) << std::strerror(errno);
        ASSERT_EQ(AcceptLocal(listener.Get(), owner, server), expected);
    }
};

TEST_F(LocalEndpoints, MessagesBothWaysWithThePeersProcess) {
    ASSERT_TRUE(listener) << std::strerror(errno);
    UniqueFd client;
    TLocalPeer server;
    Pair(client, server, getuid(), TAcceptResult::Accepted);
    EXPECT_EQ(server.pid, getpid());
    EXPECT_EQ(server.uid, getuid());
    // The length is given because the text has a zero inside: 3 + 1 + 9 bytes make 13, and without
    // it the string would end after `ask`.
    const std::string request("ask\0with zero", 13);
    ASSERT_TRUE(SendLocalMessage(client.Get(), request, 1000));
    std::string got;
    ASSERT_TRUE(ReceiveLocalMessage(server.fd.Get(), got, 1000));
    EXPECT_EQ(got, request);
    // An empty message is a message and not an error. The buffer still holds the earlier request,
    // so the check also shows that it is replaced.
    ASSERT_TRUE(SendLocalMessage(server.fd.Get(), "", 1000));
    ASSERT_TRUE(ReceiveLocalMessage(client.Get(), got, 1000));
    EXPECT_EQ(got, "");
    TLocalPeer none;
    // With no connection waiting the call returns at once with None instead of blocking.
    EXPECT_EQ(AcceptLocal(listener.Get(), getuid(), none), TAcceptResult::None);
}

// Expecting the next user id stands in for a foreign peer, so no second account is needed. The
// refused peer's id is still filled in, but its descriptor is already closed, which the client
// sees as a reset.
TEST_F(LocalEndpoints, APeerOfAnotherUserIsClosedUnanswered) {
    UniqueFd client;
    TLocalPeer server;
    Pair(client, server, getuid() + 1, TAcceptResult::Refused);
    EXPECT_FALSE(server.fd);
    EXPECT_EQ(server.uid, getuid());
    std::string got;
    EXPECT_FALSE(ReceiveLocalMessage(client.Get(), got, 1000));
    EXPECT_EQ(errno, ECONNRESET);
    // The connecting side refuses a listener of another user the same way.
    EXPECT_FALSE(ConnectLocal(path, getuid() + 1, 1000));
    EXPECT_EQ(errno, EACCES);
}

TEST_F(LocalEndpoints, BadFramesAndSilentPeers) {
    UniqueFd client;
    TLocalPeer server;
    Pair(client, server, getuid(), TAcceptResult::Accepted);
    std::string got;
    // Nothing has been sent yet, so the short limit runs out.
    EXPECT_FALSE(ReceiveLocalMessage(server.fd.Get(), got, 20));
    EXPECT_EQ(errno, ETIMEDOUT);
    // The length comes first, in four bytes with the lowest first: 0x01 + 0x10 * 65536 = 1048577.
    // It is refused on the header alone, before any content arrives.
    const unsigned char tooLong[4] = {0x01, 0x00, 0x10, 0x00};  // 1 MiB + 1
    ASSERT_EQ(write(client.Get(), tooLong, sizeof tooLong), 4);
    EXPECT_FALSE(ReceiveLocalMessage(server.fd.Get(), got, 1000));
    EXPECT_EQ(errno, EMSGSIZE);
    EXPECT_FALSE(SendLocalMessage(client.Get(), std::string(kMaxLocalMessage + 1, 'x'), 1000));
    EXPECT_EQ(errno, EMSGSIZE);
    // A frame cut short by the peer's close.
    const unsigned char cut[6] = {0x05, 0x00, 0x00, 0x00, 'a', 'b'};
    ASSERT_EQ(write(server.fd.Get(), cut, sizeof cut), 6);
    server.fd.Reset();
    EXPECT_FALSE(ReceiveLocalMessage(client.Get(), got, 1000));
    EXPECT_EQ(errno, ECONNRESET);
    // Writing to a closed peer has to come back as an error and not end the process with SIGPIPE.
    EXPECT_FALSE(SendLocalMessage(client.Get(), "after close", 1000));
    EXPECT_EQ(errno, EPIPE);
}

// A socket file outlives its listener. Connecting then gives ECONNREFUSED, which marks it as
// stale, and listening again on the same path takes its place.
TEST_F(LocalEndpoints, StaleSocketsAreToldAndReplaced) {
    listener.Reset();  // gone without removing its socket, as a crashed process leaves it
    EXPECT_FALSE(ConnectLocal(path, getuid(), 1000));
    EXPECT_EQ(errno, ECONNREFUSED);
    listener = ListenLocal(path);
    ASSERT_TRUE(listener) << std::strerror(errno);
    EXPECT_TRUE(ConnectLocal(path, getuid(), 1000));
    // Any other file of that name stays.
    scratch.Write("plain", {1});
    EXPECT_FALSE(ListenLocal(scratch.Path("plain")));
    EXPECT_EQ(errno, EADDRINUSE);
    // A socket address has a fixed room for its path, 108 bytes on Linux, so a name of 120 letters
    // cannot fit.
    EXPECT_FALSE(ListenLocal(scratch.Path(std::string(120, 'n'))));
    EXPECT_EQ(errno, ENAMETOOLONG);
}

// `ep-1` is the fixture's own listener. Left out are a plain file with the right prefix, a link
// although it leads to a socket, and a socket with the prefix in the middle of its name. A missing
// folder gives an empty list.
TEST_F(LocalEndpoints, ListingByPrefixTakesSocketsOnly) {
    UniqueFd other = ListenLocal(scratch.Path("ep-0"));
    UniqueFd foreign = ListenLocal(scratch.Path("zz-ep-2"));
    scratch.Write("ep-file", {1});
    ASSERT_EQ(symlink(path.c_str(), scratch.Path("ep-link").c_str()), 0);
    EXPECT_EQ(ListLocalEndpoints(scratch.Dir(), "ep-"), (std::vector<std::string>{"ep-0", "ep-1"}));
    EXPECT_TRUE(ListLocalEndpoints(scratch.Path("missing"), "ep-").empty());
}

}  // namespace
}  // namespace kiv::platform
