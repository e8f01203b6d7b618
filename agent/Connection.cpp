#include "agent/Connection.h"

#include <openssl/rand.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "agent/AgentLog.h"
#include "agent/ClientPrelude.h"
#include "agent/ClientUpdates.h"
#include "agent/Commands.h"
#include "agent/CommitCommand.h"
#include "agent/FailureText.h"
#include "agent/FdStreams.h"
#include "agent/LoginAnswerSwitches.h"
#include "agent/LoginMethods.h"
#include "agent/Notifications.h"
#include "agent/PasswordCheck.h"
#include "agent/PasswordRules.h"
#include "agent/RequestBody.h"
#include "agent/StatementLog.h"
#include "agent/TreeStore.h"
#include "agent/UserAccounts.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/auth/PasswordHash.h"

namespace kva {
namespace {

constexpr uint32_t kProtocolVersion = 10;
constexpr uint32_t kCapabilityCompression = 1;
constexpr uint32_t kDeflateAbove = 255;
// Replies are deflated at the level that about keeps up with a gigabit link on one core: level 6
// takes four to five times as long for some 6 % fewer bytes (bench/agent/KvaReplyDeflateBench).
constexpr int kReplyDeflateLevel = 1;
constexpr char kRefusal[] = "Неверное имя пользователя или неправильный пароль";
constexpr char kTestAgentPrefix[] = "kva-test:";

// The stream header every stream kva writes opens with.
void WriteSignature(adt::TaggedWriter& w) {
    static constexpr uint8_t kSignature[6] = {'t', 'i', 'o', 0, 1, 0};
    w.WriteTag(201, kSignature, sizeof kSignature);
}
// Random, so that no two connections share one, whichever kva process served them.
uint64_t RandomConnectionKey() {
    uint64_t key = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&key), sizeof key) != 1) {
        throw std::runtime_error("no random bytes for a connection");
    }
    return key & 0x7FFFFFFFFFFFFFFFull;  // an SQLite integer
}

constexpr size_t kMaxLongRequests = 64;
// The pushed items that wait for a connection's writer; beyond them its client is cut off.
constexpr size_t kMaxQueuedPushBytes = 4u << 20;

uint32_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

template <class T>
void WriteValue(adt::TaggedWriter& w, uint8_t t, const T& value) {
    w.WriteTag(t, &value, sizeof value);
}

void WriteText(adt::TaggedWriter& w, uint8_t t, std::string_view bytes) {
    w.WriteTag(t, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

std::string Nested(const std::function<void(adt::TaggedWriter&)>& write) {
    adt::MemoryTaggedWriter w;
    write(w);
    w.Flush();
    return std::string(reinterpret_cast<const char*>(w.Data()), w.Size());
}

// A recorded reply under another request number: every result block (parts, end, error, server
// state) names the request it answers first.
std::string Renumbered(const std::string& reply, uint32_t number) {
    adt::MemoryBuffer buffer;
    buffer.Assign(reply.data(), static_cast<uint32_t>(reply.size()));
    adt::TaggedBufferReader reader(buffer);
    adt::MemoryTaggedWriter out;
    for (uint8_t t = reader.NextTag(); reader.Ready(); t = reader.NextTag()) {
        std::string data = kivnet::ReadItemData(reader, reader.Size());
        const bool block = t == kivnet::tag::kResultPart || t == kivnet::tag::kResultEnd ||
                           t == kivnet::tag::kResultError || t == kivnet::tag::kProgress;
        if (block && data.size() == kivnet::kResultBlockSize) std::memcpy(data.data(), &number, sizeof number);
        WriteText(out, t, data);
    }
    out.Flush();
    return std::string(reinterpret_cast<const char*>(out.Data()), out.Size());
}

struct CancelFlag {
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    void Set() {
        std::lock_guard lock(mutex);
        cancelled = true;
        changed.notify_all();
    }
};

// The parameter chunks of a conversation command, handed over as they arrive.
struct ChunkInbox {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> chunks;
    uint64_t bytes = 0;  // waiting to be taken
    bool closed = false;
    bool ended = false;  // the client's 89 came
    // Waits while the command has more than limit bytes to take (the client's sending then waits
    // on the connection); a chunk for a command that ended is dropped.
    void Push(std::string chunk, uint64_t limit) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return closed || chunks.empty() || bytes + chunk.size() <= limit; });
        if (closed) return;
        bytes += chunk.size();
        chunks.push_back(std::move(chunk));
        changed.notify_all();
    }
    void End() {
        std::lock_guard lock(mutex);
        ended = closed = true;
        changed.notify_all();
    }
    void Close() {
        std::lock_guard lock(mutex);
        closed = true;
        changed.notify_all();
    }
};

class Connection;

class Request final : public RequestContext {
public:
    Request(Connection& c, kivnet::ClientUnit unit, uint32_t taken, std::shared_ptr<CancelFlag> cancel,
            std::shared_ptr<ChunkInbox> inbox = nullptr)
        : connection_(c),
          unit_(std::move(unit)),
          taken_(taken),
          started_(NowMs()),
          cancel_(std::move(cancel)),
          inbox_(std::move(inbox)) {}

    const kivnet::RequestHeader& Header() const override { return unit_.header; }
    const std::string& Body() const override { return unit_.body; }
    const std::string& Extra() const override { return unit_.extra; }
    const std::vector<std::string>& Chunks() const override { return chunks_; }
    void SetChunks(std::vector<std::string> chunks) { chunks_ = std::move(chunks); }
    double UserId() const override;
    double LoginId() const override;
    const std::string& UserName() const override;
    double SessionId() const override;
    ServerContext& Server() override;
    void Part(std::string_view data, uint32_t flags, std::string_view resultInfo) override;
    void RawDeflatedPart(std::string_view data) override;
    void End() override;
    void Fail(const kivnet::ErrorTexts& texts) override;
    void Progress(std::string_view state) override;
    void Push(uint8_t t, std::string_view data) override;
    void PushToOtherSessions(uint8_t t, std::string_view data) override;
    bool WaitCancelled(uint32_t ms) override;
    bool NextChunk(std::string& chunk, uint32_t ms) override;
    bool ChunksEnded() override;
    void Close(uint8_t t) override;
    // Parts are written without a flush of their own (see Connection::RunInline).
    void StageParts() noexcept { stageParts_ = true; }
    // The reply that run writes, kept instead of sent.
    template <class F>
    std::string Captured(F&& run) {
        adt::MemoryTaggedWriter w;
        capture_ = &w;
        try {
            run();
        } catch (...) {
            capture_ = nullptr;
            throw;
        }
        capture_ = nullptr;
        w.Flush();
        return std::string(reinterpret_cast<const char*>(w.Data()), w.Size());
    }

private:
    kivnet::ResultBlock Block(uint32_t flags) const {
        kivnet::ResultBlock b;
        b.number = unit_.header.number;
        b.command = unit_.header.command;
        b.flags = flags;
        b.mark1 = taken_;
        b.mark2 = started_;
        b.mark3 = b.mark4 = NowMs();
        return b;
    }

    Connection& connection_;
    kivnet::ClientUnit unit_;
    uint32_t taken_;
    uint32_t started_;
    std::shared_ptr<CancelFlag> cancel_;
    std::shared_ptr<ChunkInbox> inbox_;
    // Writes a reply's items: into the capture while one is on, else on the connection (staged
    // items wait for the next flush).
    template <class F>
    void Write(F&& write, bool staged = false);

    std::vector<std::string> chunks_;
    bool stageParts_ = false;
    adt::MemoryTaggedWriter* capture_ = nullptr;
};

// A chunked command's request while its parameter chunks arrive.
struct PendingChunks {
    const Command* command;
    kivnet::ClientUnit unit;
    uint32_t taken;
    std::vector<std::string> chunks;
    uint64_t bytes = 0;
};

class Connection final : private LoginChannel {
public:
    Connection(kiv::platform::UniqueFd fd, std::string peer, ServerContext& context, PreludeBudget::Place place)
        : fd_(std::move(fd)),
          peer_(std::move(peer)),
          context_(context),
          place_(std::move(place)),
          in_(fd_.Get()),
          out_(fd_.Get()),
          reader_(in_),
          writer_(out_) {}

    void Run() {
        try {
            if (Login()) Loop();
        } catch (const std::exception& e) {
            if (!closed_) Log(AgentLog::kInfo, std::string("connection ends: ") + e.what());
        }
        Shutdown();
        for (auto& [number, flag] : running_) flag->Set();
        for (auto& [number, inbox] : inboxes_) inbox->Close();
        for (Worker& worker : workers_) worker.thread.join();
        if (pushKey_) context_.pushes.Leave(pushKey_);
        StopPushes();
        if (loggedIn_ && !sessionEnded_) context_.sessions.Leave(session_.id);
        Log(AgentLog::kInfo, "closed");
    }

    template <class F>
    void Send(F&& write) {
        std::lock_guard lock(writeMutex_);
        if (closed_) return;
        Guarded([&] {
            write(static_cast<adt::TaggedWriter&>(writer_));
            writer_.Flush();
        });
    }

    // Writes without flushing: the items leave with the next Send, a full staging block or Flush.
    template <class F>
    void Stage(F&& write) {
        std::lock_guard lock(writeMutex_);
        if (closed_) return;
        Guarded([&] { write(static_cast<adt::TaggedWriter&>(writer_)); });
    }

    void Flush() {
        std::lock_guard lock(writeMutex_);
        if (!closed_) Guarded([&] { writer_.Flush(); });
    }

    // An item for this connection from another session: queued for the connection's own writer,
    // never written here, so a client that stops reading holds up nobody else. Never waits. A
    // full queue gives up its oldest instant messages first (a message is worth less than a
    // change notification, without which the client's caches would go stale); a queue full of
    // other items closes the connection.
    void Offer(uint8_t t, std::string_view data) {
        bool overflow = false;
        size_t dropped = 0;
        {
            std::lock_guard lock(pushMutex_);
            if (pushStopped_ || endQueued_) return;
            for (auto it = pushes_.begin(); pushBytes_ + data.size() > kMaxQueuedPushBytes && it != pushes_.end();) {
                if (it->first != kivnet::tag::kInstantMessage) {
                    ++it;
                    continue;
                }
                pushBytes_ -= it->second.size();
                it = pushes_.erase(it);
                ++dropped;
            }
            if (pushBytes_ + data.size() > kMaxQueuedPushBytes) {
                overflow = pushStopped_ = true;
            } else {
                pushes_.emplace_back(t, std::string(data));
                pushBytes_ += data.size();
            }
            if (dropped == 0 || dropping_) dropped = 0;
            dropping_ = dropping_ || dropped > 0;
        }
        pushReady_.notify_one();
        // One line per stretch of dropping: the queue empties again when the client reads.
        if (dropped > 0) {
            Log(AgentLog::kWarn, "session " + std::to_string(static_cast<uint64_t>(session_.id)) +
                                     ": its client reads too slowly, the oldest instant messages of its queue (" +
                                     std::to_string(kMaxQueuedPushBytes) + " bytes) are dropped");
        }
        if (overflow) {
            Log(AgentLog::kWarn, "closed: its client reads nothing, and its pushed items exceed " +
                                     std::to_string(kMaxQueuedPushBytes) + " bytes");
            Shutdown();
        }
    }

    // The session was ended by the server: 72 goes out after what is queued, then the connection
    // closes. Never waits.
    void EndFromServer() {
        {
            std::lock_guard lock(pushMutex_);
            if (pushStopped_ || endQueued_) return;
            endQueued_ = true;
            pushes_.emplace_back(kivnet::tag::kSessionEnded, std::string());
        }
        pushReady_.notify_one();
    }

    void Close(uint8_t t) {
        // The session (and its locks) is gone before the client reads that it ended.
        if (t == kivnet::tag::kSessionEnded && loggedIn_) {
            sessionEnded_ = true;
            context_.sessions.End(session_.id);
        }
        Send([&](adt::TaggedWriter& w) { kivnet::WriteEmpty(w, t); });
        Shutdown();
    }

    bool Deflates(size_t size) const { return compression_ && size > kDeflateAbove; }
    ServerContext& Context() { return context_; }
    double UserId() const { return userId_; }
    double LoginId() const { return session_.userId; }
    const std::string& UserName() const { return userName_; }
    double SessionId() const { return session_.id; }
    uint64_t PushKey() const { return pushKey_; }

private:
    void Log(AgentLog::Level level, const std::string& text) override {
        context_.log.Write(level, peer_ + ": " + text);
    }

    // Ends the socket's both ways; any thread may, without the write lock, since a write that
    // blocks on a client that reads nothing holds that lock.
    void Shutdown() {
        if (closed_.exchange(true)) return;
        ::shutdown(fd_.Get(), SHUT_RDWR);
    }

    // A write that fails leaves a broken stream: the connection ends (its session stays to resume).
    template <class F>
    void Guarded(F&& write) {
        try {
            write();
        } catch (const adt::IOException& e) {
            // A write times out when the client has read nothing for the whole stall limit.
            if (!closed_ && std::string_view(e.what()).find("timed out") != std::string_view::npos) {
                Log(AgentLog::kWarn,
                    "closed: its client read nothing for " + std::to_string(context_.config.writeStallMs) + " ms");
            }
            Shutdown();
            throw;
        }
    }

    // The connection's writer of pushed items, from the login to the end. It also watches that
    // the client takes what kva wrote: the kernel's send buffer grows to megabytes and takes a
    // stream of small pushes without a write ever blocking, so a client that reads nothing is
    // told by bytes that wait in that buffer and none of which the client took for the limit.
    void DeliverPushes() {
        const auto step = std::chrono::milliseconds(std::clamp(context_.config.writeStallMs / 4, 10, 1000));
        std::unique_lock lock(pushMutex_);
        for (;;) {
            pushReady_.wait_for(lock, step, [&] { return pushStopped_ || !pushes_.empty(); });
            if (pushStopped_) return;
            if (ReadsNothing()) {
                pushStopped_ = true;
                lock.unlock();
                Log(AgentLog::kWarn,
                    "closed: its client took nothing of what waits for it for " +
                        std::to_string(context_.config.writeStallMs) + " ms");
                Shutdown();
                return;
            }
            if (pushes_.empty()) continue;
            std::deque<std::pair<uint8_t, std::string>> items;
            items.swap(pushes_);
            pushBytes_ = 0;
            dropping_ = false;
            const bool ending = endQueued_;
            lock.unlock();
            try {
                Send([&](adt::TaggedWriter& w) {
                    for (const auto& [t, data] : items) WriteText(w, t, data);
                });
            } catch (const adt::IOException&) {
                // the connection ends; its reader sees it
            }
            if (ending) {
                sessionEnded_ = true;
                Log(AgentLog::kInfo,
                    "session " + std::to_string(static_cast<uint64_t>(session_.id)) + " ended by an administrator");
                Shutdown();
                return;
            }
            lock.lock();
        }
    }

    // Whether bytes kva wrote have waited in the socket's send buffer for the stall limit with
    // none of them taken by the client. A write under way (perhaps blocked, which its own time-out
    // ends) leaves the check for the next round.
    bool ReadsNothing() {
        std::unique_lock write(writeMutex_, std::try_to_lock);
        if (!write.owns_lock() || closed_) return false;
        int waiting = 0;
        if (::ioctl(fd_.Get(), SIOCOUTQ, &waiting) != 0) return false;
        const uint64_t taken = out_.Written() - static_cast<uint64_t>(waiting);
        const auto now = std::chrono::steady_clock::now();
        if (waiting == 0 || taken != taken_) {
            taken_ = taken;
            lastTaken_ = now;
            return false;
        }
        return now - lastTaken_ >= std::chrono::milliseconds(context_.config.writeStallMs);
    }

    void StopPushes() {
        {
            std::lock_guard lock(pushMutex_);
            pushStopped_ = true;
        }
        pushReady_.notify_one();
        if (pusher_.joinable()) pusher_.join();
    }

    // Compression is offered only to a client that asked for it: one that did not (on loopback, or
    // told not to) then sends its bodies plain too.
    void WritePrelude(adt::TaggedWriter& w, uint32_t protocol, const std::array<int32_t, 4>& version,
                      uint32_t rebalance, bool compression) {
        WriteSignature(w);
        WriteValue(w, 7, protocol);
        w.WriteTag(71, version.data(), sizeof version);
        WriteValue(w, 31, compression ? kCapabilityCompression : uint32_t{0});
        WriteValue(w, 126, context_.config.applicationId);
        WriteText(w, 50, context_.db.ServerId());
        if (rebalance != 0) WriteValue(w, 120, rebalance);
        const double noTemplate = 0;
        const uint32_t block = context_.config.idBlockSize;
        WriteText(w, 87, Nested([&](adt::TaggedWriter& n) {
                      WriteValue(n, 1, noTemplate);
                      WriteValue(n, 2, block);
                  }));
        const int32_t pid = static_cast<int32_t>(::getpid());
        const PasswordRules rules =
            context_.tree ? DecodePasswordRules(context_.tree->ServerContent(node::kUsers)) : PasswordRules{};
        WriteText(w, 92, Nested([&](adt::TaggedWriter& n) {
                      WriteValue(n, 32, pid);
                      WriteText(n, 37, context_.fqdn);
                      if (rules.limit > 0) WriteValue(n, 38, rules.limit);
                      if (rules.complex) n.WriteTag(39, nullptr, 0);
                      if (rules.differ) n.WriteTag(40, nullptr, 0);
                  }));
        w.WriteTag(104, nullptr, 0);
        if (context_.config.updates) WriteText(w, 62, context_.config.updates->VersionBlock());
        if (!context_.config.agentIcon.empty()) WriteText(w, 117, context_.config.agentIcon);
        if (context_.kerberos) AnnounceServicePrincipal(w, *context_.kerberos);
    }

    // The answer of an enumeration connection: the one database kva serves when the client's
    // application filter is absent or empty or names the database's application, then 9.
    void ListAgents(const ClientPrelude& prelude) {
        const std::string& filter = prelude.agentFilter.value_or(std::string());
        const bool listed = filter.empty() || filter == context_.config.application;
        Log(AgentLog::kInfo, "agent enumeration for the host '" + prelude.enumerationHost + "', " +
                                 (prelude.agentFilter ? "application '" + filter + "'" : "every application") +
                                 (listed ? ": 1 database" : ": no database"));
        Send([&](adt::TaggedWriter& w) {
            WriteSignature(w);
            if (listed) {
                w.WriteTag(52, nullptr, 0);
                WriteText(w, 54, kivnet::CompactTextFromUtf8(context_.config.databaseName));
                WriteText(w, 55, kivnet::CompactTextFromUtf8(context_.fqdn));
                w.WriteTag(53, nullptr, 0);
            }
            w.WriteTag(9, nullptr, 0);
        });
    }

    // A login switch with a number ("kva-test:NAME" followed by digits, or 1 for a bare NAME);
    // otherwise fallback.
    uint32_t TestValue(const std::string& agent, const std::string& name, uint32_t fallback) const {
        if (!context_.config.testCommands || agent.rfind(kTestAgentPrefix + name, 0) != 0) return fallback;
        const std::string rest = agent.substr(sizeof kTestAgentPrefix - 1 + name.size());
        return rest.empty() ? 1 : static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 10));
    }

    // The login switches of the tests, chosen by the agent name; true when the pass ends here.
    bool TestSwitch(const std::string& agent) {
        if (!context_.config.testCommands || agent.rfind(kTestAgentPrefix, 0) != 0) return false;
        const std::string what = agent.substr(sizeof kTestAgentPrefix - 1);
        if (what == "close") {
            Log(AgentLog::kInfo, "test switch: closing before the login answer");
        } else if (what.rfind("redirect-port=", 0) == 0) {
            const auto port = static_cast<uint32_t>(std::strtoul(what.c_str() + 14, nullptr, 10));
            Send([&](adt::TaggedWriter& w) { WriteValue(w, 14, port); });
        } else if (what.rfind("redirect=", 0) == 0) {
            Send([&](adt::TaggedWriter& w) { WriteText(w, 107, kivnet::CompactTextFromUtf8(what.substr(9))); });
        } else if (what == "error") {
            Send([&](adt::TaggedWriter& w) {
                WriteValue(w, 101, uint32_t{0x1000});
                WriteText(w, 13, kivnet::CompactTextFromUtf8("Тестовая ошибка входа"));
            });
        } else {
            return false;
        }
        return true;
    }

    // The login the client gets: integrated when it asks for it and kva has a service key, by
    // certificate when its key name (the second user name, else the user name) has a stored
    // public key of that user, else the password challenge. The user it proves, or none.
    std::optional<UserRecord> Authenticate(const ClientPrelude& prelude, const std::string& name) {
        if (prelude.integrated && context_.kerberos) return IntegratedLogin(*this, *context_.kerberos, context_.db);
        const std::string keyName = prelude.secondUser.empty() ? name : kivnet::Utf8FromCompactText(prelude.secondUser);
        if (std::optional<UserKey> key = context_.db.FindUserKey(keyName)) {
            if (key->user.name != name) {
                Log(AgentLog::kWarn, "the key '" + keyName + "' is not a key of '" + name + "'");
                return std::nullopt;
            }
            return CertificateLogin(*this, *key);
        }
        if (!prelude.secondUser.empty()) Log(AgentLog::kInfo, "second user name '" + keyName + "' (not used)");
        return PasswordLogin(name);
    }

    std::optional<UserRecord> PasswordLogin(const std::string& name) {
        std::optional<UserRecord> user = context_.db.FindUser(name);
        const kivnet::PasswordChallenge challenge = MakePasswordChallenge(user, name);
        Send([&](adt::TaggedWriter& w) {
            WriteText(w, 22, challenge.salt);
            WriteText(w, 24, challenge.challenge);
        });
        if (PasswordResponseMatches(user, challenge, ReadLoginResponse(reader_))) return user;
        return std::nullopt;
    }

    adt::TaggedReader& Reader() override { return reader_; }
    void SendItems(const std::function<void(adt::TaggedWriter&)>& write) override { Send(write); }

    // Embedded mode: the server checked that the connecting process is of its own OS user, so the
    // connection is that user's, whatever name the client gave; no challenge is sent.
    // The refusal names the reason: the peer is the OS user itself, who can read the database file
    // anyway, so it learns nothing it could not, and no password was asked that could be wrong.
    std::optional<UserRecord> PeerLogin(const std::string& name, std::string& refusal) {
        std::optional<UserRecord> user = context_.db.FindUser(context_.config.peerUser);
        if (!user) {
            Log(AgentLog::kError, "the OS user '" + context_.config.peerUser + "' has no user in the database");
            refusal = "В базе данных нет пользователя \"" + context_.config.peerUser + "\" (пользователя ОС)";
        } else if (name != user->name) {
            Log(AgentLog::kInfo, "the client named user '" + name + "': logged in as the OS user");
        }
        return user;
    }

    // Failed logins of the name or from the address hold the answer back, longer after each one,
    // the right password's too: guessing becomes slow, and nobody is locked out for good.
    void HoldAfterFailures(const std::string& name, bool passed) {
        const std::string address = peer_.substr(0, peer_.rfind(':'));
        const LoginThrottle::Hold hold = context_.loginThrottle.Before(name, address);
        if (hold.delay.count() > 0) {
            Log(AgentLog::kWarn, "login of user '" + name + "' held back " + std::to_string(hold.delay.count()) +
                                     " ms after " + std::to_string(hold.failures) +
                                     " failed logins of the name or the address");
            std::this_thread::sleep_for(hold.delay);
        }
        if (passed)
            context_.loginThrottle.Passed(name);
        else
            context_.loginThrottle.Failed(name, address);
    }

    bool Login() {
        StatementRoot loginRoot;
        loginRoot.contextType = 3;
        StatementLog::Scope statements(context_.statements, loginRoot);
        const timeval stall{context_.config.writeStallMs / 1000, (context_.config.writeStallMs % 1000) * 1000};
        setsockopt(fd_.Get(), SOL_SOCKET, SO_SNDTIMEO, &stall, sizeof stall);
        // One deadline for the whole prelude and login: a client that trickles bytes gets no more.
        // The prelude itself has a shorter one: a connection that says nothing goes soon.
        const auto started = std::chrono::steady_clock::now();
        in_.SetDeadline(started + std::chrono::milliseconds(
                                      std::min(context_.config.preludeTimeoutMs, context_.config.loginTimeoutMs)));
        const ClientPrelude prelude = ReadClientPrelude(reader_);
        in_.SetDeadline(started + std::chrono::milliseconds(context_.config.loginTimeoutMs));
        if (prelude.enumeration) {
            ListAgents(prelude);
            return false;
        }
        const std::string agent = kivnet::Utf8FromCompactText(prelude.agent);
        // Test switch: announce another protocol version and end the connection.
        const uint32_t announced = TestValue(agent, "protocol=", kProtocolVersion);
        const LoginAnswerSwitches answer =
            ReadLoginAnswerSwitches(agent, context_.config.testCommands, context_.config.serverVersion);
        Send([&](adt::TaggedWriter& w) {
            WritePrelude(w, announced, answer.version, TestValue(agent, "rebalance=", 0), prelude.compression);
            if (prelude.protocol != kProtocolVersion) {
                WriteValue(w, 101, uint32_t{0x2001});
                WriteText(w, 13,
                          kivnet::CompactTextFromUtf8("Неподдерживаемая версия протокола " +
                                                      std::to_string(prelude.protocol)));
            }
        });
        if (prelude.protocol != kProtocolVersion || announced != kProtocolVersion) return false;
        compression_ = prelude.compression;
        if (TestSwitch(agent)) return false;

        const std::string name = kivnet::Utf8FromCompactText(prelude.user);
        std::string refusal = kRefusal;
        std::optional<UserRecord> user =
            context_.config.peerUser.empty() ? Authenticate(prelude, name) : PeerLogin(name, refusal);
        if (answer.refuse) {
            user.reset();
            refusal = answer.refusalText;
        }
        if (answer.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
        if (context_.config.peerUser.empty()) HoldAfterFailures(name, user.has_value());
        if (!user) {
            Log(AgentLog::kWarn, "login refused for user '" + name + "'");
            Send([&](adt::TaggedWriter& w) { WriteText(w, 11, kivnet::CompactTextFromUtf8(refusal)); });
            return false;
        }
        // A session an administrator ended stays ended: its client may not come back into it.
        if (prelude.sessionId != 0 && context_.sessions.EndedByAdministrator(prelude.sessionId)) {
            Log(AgentLog::kWarn, "user '" + name + "' refused: the session " +
                                     std::to_string(static_cast<uint64_t>(prelude.sessionId)) +
                                     " was ended by an administrator");
            Send([&](adt::TaggedWriter& w) {
                WriteText(w, 11, kivnet::CompactTextFromUtf8("Сеанс завершён администратором сервера"));
            });
            return false;
        }
        session_ = context_.sessions.Login(prelude.sessionId, prelude.loginValue, user->id);
        loggedIn_ = true;
        userName_ = user->name;
        // The client takes the login answer's user id for the user's node: its settings, rights
        // and audit go there.
        userId_ = context_.tree ? context_.tree->ClientUserId(static_cast<int64_t>(user->id)) : user->id;
        statements.SetIdentity(session_.id, userId_);
        // The session is among the live ones before its client reads the login answer: a message
        // sent to it from then on waits in its queue, which its writer starts on after the answer.
        pushKey_ = context_.pushes.Join(
            {session_.id, session_.loginValue, userId_, static_cast<int64_t>(user->id), user->name},
            [this](uint8_t t, std::string_view data) { Offer(t, data); }, [this] { EndFromServer(); });
        // Notifications posted for the user that this session has not had yet.
        if (context_.notifications) {
            for (const std::string& item : context_.notifications->TakeUndelivered(session_.id, userId_))
                Offer(kivnet::tag::kInstantMessage, item);
        }
        // An account that must change its password is told so just before the login answer; the
        // embedded login has no password to change.
        const int64_t node = context_.tree ? context_.tree->Who(static_cast<int64_t>(user->id)).node : -1;
        const bool newPassword = context_.config.peerUser.empty() && context_.accounts && node >= 0 &&
                                 context_.accounts->PasswordChangeDemanded(node);
        Send([&](adt::TaggedWriter& w) {
            WriteValue(w, 97, session_.id);
            if (newPassword) w.WriteTag(81, nullptr, 0);
            w.WriteTag(10, nullptr, 0);
            WriteValue(w, 30, session_.loginValue);
            WriteText(w, 20, kivnet::CompactTextFromUtf8(user->name));
            WriteValue(w, 29, userId_);
            // Test switch: a ping in the same write as the login answer.
            if (TestValue(agent, "after-login-ping", 0) == 1) kivnet::WriteEmpty(w, kivnet::tag::kPing);
        });
        Log(AgentLog::kInfo, "user '" + user->name + "' logged in, session " +
                                 std::to_string(static_cast<uint64_t>(session_.id)) +
                                 (session_.resumed ? " (resumed)" : ""));
        // After the login the client has no time-out either: it pings when it waits.
        in_.SetDeadline(std::nullopt);
        place_.Leave();
        pusher_ = std::thread([this] { DeliverPushes(); });
        return true;
    }

    void Loop() {
        kivnet::ClientItemReader items(reader_, kivnet::WireLimits{context_.config.maxItem});
        for (;;) {
            kivnet::ClientUnit unit = items.Next();
            const uint32_t taken = NowMs();
            switch (unit.kind) {
                case kivnet::ClientUnit::End: FlushStaged(); return;
                case kivnet::ClientUnit::Ping:
                    Send([](adt::TaggedWriter& w) { kivnet::WriteEmpty(w, kivnet::tag::kPing); });
                    break;
                case kivnet::ClientUnit::Cancel: {
                    if (context_.config.logRequests) Log(AgentLog::kInfo, "cancel " + std::to_string(unit.number));
                    auto found = running_.find(unit.number);
                    if (found != running_.end()) found->second->Set();
                    if (auto inbox = inboxes_.find(unit.number); inbox != inboxes_.end()) inbox->second->Close();
                    pending_.erase(unit.number);
                    break;
                }
                case kivnet::ClientUnit::Chunk: TakeChunk(std::move(unit)); break;
                case kivnet::ClientUnit::ChunkEnd: EndChunks(unit.number); break;
                case kivnet::ClientUnit::Request: Dispatch(std::move(unit), taken); break;
            }
            if (closed_) return;
            // Staged replies wait while more of the client's items are read already, so the replies
            // of several requests in flight leave in one write. A clipped item in the window only
            // waits for its rest, which a client sends at once: it writes its items whole.
            if (reader_.Buffered() == 0) FlushStaged();
        }
    }

    // A chunk of a request that is not waiting for chunks (unknown, failed or cancelled) is
    // dropped.
    void TakeChunk(kivnet::ClientUnit unit) {
        if (auto inbox = inboxes_.find(unit.number); inbox != inboxes_.end()) {
            inbox->second->Push(std::move(unit.body), context_.config.maxChunkedBytes);
            return;
        }
        auto found = pending_.find(unit.number);
        if (found == pending_.end()) return;
        PendingChunks& pending = found->second;
        pending.bytes += unit.body.size();
        if (pending.bytes > context_.config.maxChunkedBytes) {
            Request(*this, std::move(pending.unit), pending.taken, nullptr)
                .Fail({kivnet::CompactTextFromUtf8("Слишком большие параметры запроса"), "", ""});
            pending_.erase(found);
            return;
        }
        pending.chunks.push_back(std::move(unit.body));
    }

    void EndChunks(uint32_t number) {
        if (auto inbox = inboxes_.find(number); inbox != inboxes_.end()) {
            inbox->second->End();
            return;
        }
        auto found = pending_.find(number);
        if (found == pending_.end()) return;
        PendingChunks pending = std::move(found->second);
        pending_.erase(found);
        Request request(*this, std::move(pending.unit), pending.taken, nullptr);
        request.SetChunks(std::move(pending.chunks));
        RunInline(*pending.command, std::move(request));
    }

    void Dispatch(kivnet::ClientUnit unit, uint32_t taken) {
        ForgetFinished();
        const uint32_t code = unit.header.command;
        if (context_.config.logRequests) {
            char node[32];
            std::snprintf(node, sizeof node, "%.17g", unit.header.nodeId);
            Log(AgentLog::kInfo, "request " + std::to_string(code) + " node " + node);
        }
        const Command* command = FindCommand(code, context_.config.testCommands);
        if (!command) {
            Request(*this, std::move(unit), taken, nullptr)
                .Fail({kivnet::CompactTextFromUtf8("Неизвестная команда " + std::to_string(code)), "", ""});
            return;
        }
        // A personal agent session is its login session's own: another login's number (or one
        // that is gone) is refused before the command sees it. 0 and -1 name none.
        const uint32_t word = unit.header.sessionId;
        if (word != 0 && word != 0xFFFFFFFF && !command->otherSessionWord &&
            !context_.agentSessions.Holds(static_cast<int32_t>(word), session_.id)) {
            Request(*this, std::move(unit), taken, nullptr)
                .Fail({kivnet::CompactTextFromUtf8(UnknownAgentSession(static_cast<int32_t>(word))), "", ""});
            return;
        }
        if (command->chunked) {
            const uint32_t number = unit.header.number;
            pending_[number] = PendingChunks{command, std::move(unit), taken, {}};
            return;
        }
        if (!command->longRunning) {
            RunInline(*command, Request(*this, std::move(unit), taken, nullptr));
            return;
        }
        if (workers_.size() >= kMaxLongRequests) {
            Request(*this, std::move(unit), taken, nullptr)
                .Fail({kivnet::CompactTextFromUtf8("Слишком много одновременных запросов"), "", ""});
            return;
        }
        auto flag = std::make_shared<CancelFlag>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        running_[unit.header.number] = flag;
        std::shared_ptr<ChunkInbox> inbox;
        if (command->conversation) inboxes_[unit.header.number] = inbox = std::make_shared<ChunkInbox>();
        auto request = std::make_shared<Request>(*this, std::move(unit), taken, flag, inbox);
        const int64_t before = lastRecord_;
        workers_.push_back({std::thread([this, command, request, inbox, done, before] {
                                Run(*command, *request);
                                Answered(before);
                                // No one takes the conversation's chunks any more.
                                if (inbox) inbox->Close();
                                *done = true;
                            }),
                            done});
    }

    // A command run here holds the connection's reading until it returns; its reply is staged
    // (written when a staging block is full) and leaves with the next flush of the loop.
    void RunInline(const Command& command, Request&& request) {
        if (AppliesOnce(command.code)) return RunOnce(command, request);
        const int64_t before = lastRecord_;
        request.StageParts();
        Run(command, request);
        Answered(before);
    }

    void FlushStaged() {
        try {
            Flush();
        } catch (const adt::IOException&) {
            // the socket went away: the connection ends at its next read
        }
    }
    // A change request: its change and its reply are recorded in one transaction, and the reply
    // leaves only after the commit, so a reply the client saw stands for a change that is kept.
    // The client's resend is the same request under a new number on its next connection, before
    // anything new; nothing else marks it. So a resend is a request equal to a change of an
    // earlier connection whose reply may not have arrived (no later request of that connection
    // was answered); it gets the recorded reply under the number the client now waits on, and is
    // not applied again. Any other change is applied, equal to an earlier one or not.
    void RunOnce(const Command& command, Request& request) {
        const StatementLog::Scope statements = Statements(command, request);
        const kivnet::RequestHeader& header = request.Header();
        Database::AppliedKey key;
        key.session = session_.id;
        key.number = header.number;
        key.connection = connectionKey_;
        uint8_t fixed[sizeof header.command + sizeof header.nodeId];
        std::memcpy(fixed, &header.command, sizeof header.command);
        std::memcpy(fixed + sizeof header.command, &header.nodeId, sizeof header.nodeId);
        const kivnet::Sha256Digest digest = kivnet::Sha256Of(
            {std::string_view(reinterpret_cast<const char*>(fixed), sizeof fixed), request.Body(), request.Extra()});
        key.digest.assign(reinterpret_cast<const char*>(digest.data()), digest.size());
        const int64_t before = lastRecord_;
        std::string reply;
        bool resent = false;
        try {
            if (std::optional<Database::Resent> recorded = context_.db.ResentReply(key)) {
                Log(AgentLog::kInfo, "request " + std::to_string(key.number) + " (" + std::to_string(command.code) +
                                         ") is a resend: answered as recorded");
                reply = Renumbered(recorded->reply, key.number);
                lastRecord_ = std::max(lastRecord_.load(), recorded->record);
                resent = true;
            } else {
                int64_t record = 0;
                context_.db.Transacted([&] {
                    reply = request.Captured([&] { Run(command, request); });
                    record = context_.db.RecordApplied(key, reply, before);
                });
                lastRecord_ = record;
            }
        } catch (const std::exception& e) {
            // The transaction is rolled back: nothing of the change stays, and the client learns so.
            Log(AgentLog::kError, std::string("a change could not be kept: ") + e.what());
            try {
                request.Fail({kivnet::CompactTextFromUtf8(FailureText(e)), "", ""});
            } catch (const adt::IOException&) {
            }
            return;
        }
        try {
            Send([&](adt::TaggedWriter& w) { w.WriteData(reply.data(), static_cast<uint32_t>(reply.size())); });
        } catch (const adt::IOException&) {
            // the socket went away: the client resends, and gets the record
        }
        if (resent) Answered(before);
    }

    // A request that came after this connection's records up to before was answered: the client
    // had their replies when it sent it, so they are resent no more.
    void Answered(int64_t before) {
        if (before == 0) return;
        try {
            context_.db.Answered(session_.id, connectionKey_, before);
        } catch (const std::exception& e) {
            Log(AgentLog::kError, std::string("the records of answered changes stay: ") + e.what());
        }
        int64_t expected = before;
        lastRecord_.compare_exchange_strong(expected, 0);
    }

    // The statements the request runs are logged as its own. The owner is body item 29 when the
    // body has one of a double's size.
    StatementLog::Scope Statements(const Command& command, const Request& request) {
        const kivnet::RequestHeader& header = request.Header();
        StatementRoot root;
        root.requestNo = static_cast<int32_t>(header.number);
        root.requestType = static_cast<int32_t>(command.code);
        root.sessionId = session_.id;
        root.userId = userId_;
        root.nodeId = header.nodeId;
        try {
            for (const auto& [tag, data] : ItemViews(request.Body())) {
                if (tag == 29 && data.size() == sizeof(double)) std::memcpy(&root.ownerId, data.data(), sizeof(double));
            }
        } catch (const MalformedBody&) {
            // the command refuses the body itself
        }
        return StatementLog::Scope(context_.statements, root);
    }

    void Run(const Command& command, Request& request) {
        const StatementLog::Scope statements = Statements(command, request);
        // Reads inside a personal session see the changes of its open transaction.
        const std::shared_ptr<PersonalTransaction> personal =
            ReadingTransaction(context_, command.code, request.Header().sessionId, session_.id);
        Database::Through through(personal ? personal->side.get() : nullptr);
        try {
            command.run(request);
        } catch (const adt::IOException&) {
            // the socket went away while the reply was written
        } catch (const std::exception& e) {
            if (!IsRefusal(e)) Log(AgentLog::kError, "request " + std::to_string(command.code) + ": " + e.what());
            try {
                request.Fail({kivnet::CompactTextFromUtf8(FailureText(e)), "", ""});
            } catch (const std::exception&) {
            }
        }
    }

    // Threads and cancel flags of long commands that are over.
    void ForgetFinished() {
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (*it->done) {
                it->thread.join();
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = running_.begin(); it != running_.end();) {
            if (it->second.use_count() == 1)
                it = running_.erase(it);
            else
                ++it;
        }
        std::erase_if(inboxes_, [](const auto& entry) { return entry.second.use_count() == 1; });
    }

    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    kiv::platform::UniqueFd fd_;
    std::string peer_;
    ServerContext& context_;
    PreludeBudget::Place place_;
    FdInputStream in_;
    FdOutputStream out_;
    adt::StreamTaggedReader reader_;
    adt::StreamTaggedWriter writer_;
    std::mutex writeMutex_;
    std::atomic<bool> closed_{false};
    bool compression_ = false;
    bool loggedIn_ = false;
    std::atomic<bool> sessionEnded_{false};
    SessionInfo session_;
    // Tells this connection's recorded changes from those of the session's other connections.
    const uint64_t connectionKey_ = RandomConnectionKey();
    // This connection's newest record of a change whose reply may not have arrived (0: none).
    std::atomic<int64_t> lastRecord_{0};
    std::string userName_;
    double userId_ = 0;
    uint64_t pushKey_ = 0;
    std::mutex pushMutex_;
    std::condition_variable pushReady_;
    std::deque<std::pair<uint8_t, std::string>> pushes_;
    size_t pushBytes_ = 0;
    bool pushStopped_ = false;
    bool endQueued_ = false;  // 72 waits in the queue: nothing more is queued
    bool dropping_ = false;   // instant messages were dropped since the queue last emptied
    // The bytes the client had taken (acknowledged) when the pusher last saw it take some, and when.
    uint64_t taken_ = 0;
    std::chrono::steady_clock::time_point lastTaken_ = std::chrono::steady_clock::now();
    std::thread pusher_;
    std::map<uint32_t, std::shared_ptr<CancelFlag>> running_;
    std::vector<Worker> workers_;
    std::map<uint32_t, PendingChunks> pending_;
    std::map<uint32_t, std::shared_ptr<ChunkInbox>> inboxes_;
};

template <class F>
void Request::Write(F&& write, bool staged) {
    if (capture_)
        write(static_cast<adt::TaggedWriter&>(*capture_));
    else if (staged)
        connection_.Stage(write);
    else
        connection_.Send(write);
}

ServerContext& Request::Server() { return connection_.Context(); }
double Request::UserId() const { return connection_.UserId(); }
double Request::LoginId() const { return connection_.LoginId(); }
const std::string& Request::UserName() const { return connection_.UserName(); }
double Request::SessionId() const { return connection_.SessionId(); }

void Request::Part(std::string_view data, uint32_t flags, std::string_view resultInfo) {
    const bool deflate = connection_.Deflates(data.size());
    if (!resultInfo.empty()) flags |= kivnet::kResultInfoFollows;
    const auto write = [&](adt::TaggedWriter& w) {
        kivnet::WriteResultPart(w, Block(flags), data, deflate, resultInfo, kReplyDeflateLevel);
    };
    Write(write, stageParts_);
}

void Request::RawDeflatedPart(std::string_view data) {
    Write([&](adt::TaggedWriter& w) {
        const auto block = kivnet::EncodeResultBlock(Block(kivnet::kResultDelivering));
        w.WriteTag(kivnet::tag::kResultPart, block.data(), kivnet::kResultBlockSize);
        w.WriteTag(kivnet::tag::kDeflated, data.data(), static_cast<uint32_t>(data.size()));
    });
}

void Request::End() {
    Write([&](adt::TaggedWriter& w) { kivnet::WriteResultEnd(w, Block(0)); }, stageParts_);
}

void Request::Fail(const kivnet::ErrorTexts& texts) {
    Write([&](adt::TaggedWriter& w) { kivnet::WriteError(w, Block(0), texts); }, stageParts_);
}

void Request::Progress(std::string_view state) {
    Write([&](adt::TaggedWriter& w) { kivnet::WriteProgress(w, Block(0), state); });
}

void Request::Push(uint8_t t, std::string_view data) {
    Write([&](adt::TaggedWriter& w) { WriteText(w, t, data); });
}

void Request::PushToOtherSessions(uint8_t t, std::string_view data) {
    connection_.Context().pushes.PushToOtherSessions(connection_.PushKey(), t, data);
}

bool Request::WaitCancelled(uint32_t ms) {
    if (!cancel_) return false;
    std::unique_lock lock(cancel_->mutex);
    return cancel_->changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return cancel_->cancelled; });
}

bool Request::NextChunk(std::string& chunk, uint32_t ms) {
    if (!inbox_) return false;
    std::unique_lock lock(inbox_->mutex);
    if (!inbox_->changed.wait_for(lock, std::chrono::milliseconds(ms),
                                  [&] { return inbox_->closed || !inbox_->chunks.empty(); }) ||
        inbox_->chunks.empty()) {
        return false;
    }
    chunk = std::move(inbox_->chunks.front());
    inbox_->chunks.pop_front();
    inbox_->bytes -= chunk.size();
    inbox_->changed.notify_all();
    return true;
}

bool Request::ChunksEnded() {
    if (!inbox_) return false;
    std::lock_guard lock(inbox_->mutex);
    return inbox_->ended && inbox_->chunks.empty();
}

void Request::Close(uint8_t t) { connection_.Close(t); }

}  // namespace

void ServeConnection(kiv::platform::UniqueFd fd, const std::string& peer, ServerContext& context,
                     PreludeBudget::Place place) {
    try {
        Connection(std::move(fd), peer, context, std::move(place)).Run();
    } catch (const std::exception& e) {
        context.log.Write(AgentLog::kError, peer + ": " + e.what());
    }
}

}  // namespace kva
