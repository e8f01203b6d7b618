// One client connection of kva, on a thread of its own: the prelude and the password login, then
// the request loop. Requests are read by items and dispatched by command code; short commands run
// on the connection's thread, long ones (which wait) on a thread each so that cancels, pings and
// other requests are still read meanwhile. One lock orders all writes on the socket, so the items
// of one reply never interleave with another's. Items pushed by other sessions wait in the
// connection's own bounded queue for its own writer thread; a client that reads nothing for the
// stall limit is disconnected (its session stays to be resumed).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "agent/AgentSessions.h"
#include "agent/Database.h"
#include "agent/LoginThrottle.h"
#include "agent/MetadataLocks.h"
#include "agent/PreludeBudget.h"
#include "agent/SessionFacts.h"
#include "agent/SessionPushes.h"
#include "agent/Sessions.h"
#include "kivnet/wire/WireItems.h"
#include "platform/posix/UniqueFd.h"

namespace kva {

class AgentLog;
class BlobFiles;
class ClientUpdates;
class DataTables;
class KerberosAcceptor;
class Notifications;
class StatementLog;
class TreeStore;
class UserAccounts;

struct ServerConfig {
    bool testCommands = false;
    bool logRequests = false;
    uint32_t idBlockSize = 1000;
    // The server version announced at login: major, minor, release, build.
    std::array<int32_t, 4> serverVersion = {5, 2, 2100, 1};
    uint32_t maxItem = 64u << 20;
    // The most parameter-chunk bytes kept for one request: a chunked request beyond it fails; a
    // conversation's reading waits until its command has taken some.
    uint64_t maxChunkedBytes = 128u << 20;
    // The prelude and the login together, from the connection's start.
    int loginTimeoutMs = 90000;
    // Connections served at once; beyond it a new one is closed as it comes.
    size_t maxConnections = 1000;
    // Of them, those that have not logged in yet, in all and from one address (a crowd of real
    // logins from one address, as behind a NAT or in a load test, logs in two hundred at once);
    // and the time a new connection has for its prelude (the login then has the rest of the
    // login time-out).
    size_t maxPreludes = 512;
    size_t maxPreludesPerAddress = 256;
    int preludeTimeoutMs = 10000;
    // A connection whose outgoing queue stays full (its client reads nothing) this long is closed.
    int writeStallMs = 30000;
    double applicationId = 1;
    // The database kva serves, as an enumeration connection lists it, and the application it
    // belongs to (empty: none named).
    std::string databaseName;
    std::string application;
    // Embedded mode: when set, only connections made by a process of kva's own OS user are
    // served, and each is logged in as this user (kva's OS user) without a password challenge.
    std::string peerUser;
    // The folder of the folder renewals (request 110; empty: none), as configured.
    std::string renewals;
    // The client update offered at login and by request 69 (nil: none).
    std::shared_ptr<const ClientUpdates> updates;
    // The picture every login announces as the server's icon (item 117; empty: none).
    std::string agentIcon;
};

// What every connection shares.
struct ServerContext {
    Database& db;
    SessionRegistry& sessions;
    AgentLog& log;
    ServerConfig config;
    std::string fqdn;
    TreeStore* tree = nullptr;  // the metadata tree; nil serves no tree requests
    SessionPushes pushes;
    MetadataLocks locks;
    const KerberosAcceptor* kerberos = nullptr;  // nil: no integrated login
    SessionFacts facts;
    AgentSessions agentSessions;
    UserAccounts* accounts = nullptr;        // the users' settings; nil serves no user requests
    DataTables* tables = nullptr;            // table data; nil serves no table-data requests
    BlobFiles* blobFiles = nullptr;          // uploaded files; nil serves no blob-file transfers
    Notifications* notifications = nullptr;  // nil keeps and pushes no notifications
    LoginThrottle loginThrottle{};           // failed logins slow the next ones
    StatementLog* statements = nullptr;      // nil keeps no statements
};

// The side of a connection that a command sees while it runs.
class RequestContext {
public:
    virtual const kivnet::RequestHeader& Header() const = 0;
    virtual const std::string& Body() const = 0;
    // The extra block the client sent before the header (123/122), empty when none.
    virtual const std::string& Extra() const = 0;
    // The parameter chunks of a chunked command, in order of arrival.
    virtual const std::vector<std::string>& Chunks() const = 0;
    // The user of the connection as the client knows it (the id item 29 gave it): the user's node,
    // or the login number of a login without one.
    virtual double UserId() const = 0;
    // The login number of that user (the users table's), for kva's own records.
    virtual double LoginId() const = 0;
    // Its name (UTF-8) and the session (item 97) the connection belongs to.
    virtual const std::string& UserName() const = 0;
    virtual double SessionId() const = 0;
    virtual ServerContext& Server() = 0;
    // Result items for this request; Deflated parts when the client allows it and the data is big.
    // A result-info block (79) follows the data when resultInfo is not empty.
    virtual void Part(std::string_view data, uint32_t flags = 0, std::string_view resultInfo = {}) = 0;
    // A part whose item 86 holds data as it stands (for tests of data that does not inflate).
    virtual void RawDeflatedPart(std::string_view data) = 0;
    virtual void End() = 0;
    virtual void Fail(const kivnet::ErrorTexts& texts) = 0;
    virtual void Progress(std::string_view state) = 0;
    // An item of no request (58, 63).
    virtual void Push(uint8_t tag, std::string_view data) = 0;
    // The same item on every other logged-in connection (change notifications).
    virtual void PushToOtherSessions(uint8_t tag, std::string_view data) = 0;
    // Waits up to ms; true when the client cancelled the request (or the connection ends).
    virtual bool WaitCancelled(uint32_t ms) = 0;
    // A conversation command's next parameter chunk, waiting up to ms; false when none came, the
    // client cancelled the request or the connection ends.
    virtual bool NextChunk(std::string& chunk, uint32_t ms) = 0;
    // The client ended a conversation's chunks (89) and every one of them was taken.
    virtual bool ChunksEnded() = 0;
    // Sends tag (16 or 72) and closes the connection; 72 also ends the session for good.
    virtual void Close(uint8_t tag) = 0;

protected:
    ~RequestContext() = default;
};

// Serves the connection until it ends; never throws. The place of the budget of connections that
// have not logged in is given back once the connection has.
void ServeConnection(kiv::platform::UniqueFd fd, const std::string& peer, ServerContext& context,
                     PreludeBudget::Place place);

}  // namespace kva
