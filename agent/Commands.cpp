#include "agent/Commands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "agent/AgentLog.h"
#include "agent/AuthenticationCheck.h"
#include "agent/BlobCommands.h"
#include "agent/BlobFileCommands.h"
#include "agent/AgreementDemo.h"
#include "agent/BuildupDemo.h"
#include "agent/CommitCommand.h"
#include "agent/Connection.h"
#include "agent/ControlSums.h"
#include "agent/CursorCommands.h"
#include "agent/DistinctValuesCommand.h"
#include "agent/LinkCommands.h"
#include "agent/Messaging.h"
#include "agent/MultiLinksCommand.h"
#include "agent/ProcessCommands.h"
#include "agent/RecordCommands.h"
#include "agent/SavedFilters.h"
#include "agent/InspectorCommands.h"
#include "agent/ServiceCommands.h"
#include "agent/SessionCommands.h"
#include "agent/TreeCommands.h"
#include "agent/TreeStore.h"
#include "agent/UserCommands.h"
#include "agent/UserHistory.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"

namespace kva {
namespace {

constexpr uint32_t kMaxSlowMs = 600000;
constexpr uint32_t kMaxProgressSteps = 10000;

// The items of a tagged request body by tag (the last of a tag wins).
std::map<uint8_t, std::string> BodyItems(const std::string& body) {
    adt::MemoryBuffer buffer;
    buffer.Assign(body.data(), static_cast<uint32_t>(body.size()));
    adt::TaggedBufferReader reader(buffer);
    std::map<uint8_t, std::string> out;
    for (uint8_t t = reader.NextTag(); reader.Ready(); t = reader.NextTag()) {
        out[t] = kivnet::ReadItemData(reader, reader.Size());
    }
    return out;
}

uint32_t NumberItem(const std::map<uint8_t, std::string>& items, uint8_t t) {
    auto found = items.find(t);
    if (found == items.end() || found->second.size() != 4) return 0;
    uint32_t v;
    std::memcpy(&v, found->second.data(), 4);
    return v;
}

std::string TextItem(const std::map<uint8_t, std::string>& items, uint8_t t) {
    auto found = items.find(t);
    return found == items.end() ? std::string() : found->second;
}

std::string Items(std::initializer_list<std::pair<uint8_t, std::string_view>> items) {
    return kivnet::EncodeItems(items);
}

template <class T>
std::string_view Raw(const T& value) {
    return {reinterpret_cast<const char*>(&value), sizeof value};
}

void IdBase(RequestContext& r) {
    const uint32_t size = r.Server().config.idBlockSize;
    const double base = r.Server().db.NextIdBlock(size, r.SessionId());
    r.Part(Items({{1, Raw(base)}, {2, Raw(size)}}));
    r.End();
}

// The item id of a lock body (item 2, 0 for the whole node); false when an item has a wrong size.
bool LockItem(const std::map<uint8_t, std::string>& items, double& item) {
    item = 0;
    auto found = items.find(2);
    if (found == items.end()) return true;
    if (found->second.size() != sizeof item) return false;
    std::memcpy(&item, found->second.data(), sizeof item);
    return true;
}

constexpr char kBadParameters[] = "Неверный формат параметров запроса";

// A session id is half of what resumes a session: a refusal names the holder's user only.
std::string HeldText(const LockHolder& holder) { return "Узел заблокирован пользователем " + holder.userName; }

// A lock is for changing the node: its user must see it and may change its content or its
// properties. The reason of a refusal, or empty.
std::string LockRefusal(RequestContext& r) {
    TreeStore* tree = r.Server().tree;
    if (!tree) return {};
    const double node = r.Header().nodeId;
    const std::string name = std::to_string(static_cast<int64_t>(node));
    if (!std::isfinite(node) || node < 0 || node > 9007199254740992.0 || std::floor(node) != node) {
        return "Узел не найден";
    }
    const std::optional<NodeRecord> record =
        tree->Info(tree->Who(static_cast<int64_t>(r.LoginId())), static_cast<int64_t>(node));
    if (!record) return "Узел " + name + " не найден";
    // On a table node 0x4000000 reads rows and changing its rows takes 0x2000000; any other node's
    // content, like its properties, is changed with the right to change the node.
    const uint32_t change = record->type == nodetype::kTable ? right::kModify | right::kReadData : right::kModify;
    if ((record->mask & change) == 0) return "Недостаточно прав для операции над узлом " + name;
    return {};
}

// 70 takes a lock, or takes it again after a reconnect (an empty item 3). With an 8-byte item 3
// the caller asks for the holder report: a lock held by another session is answered with the
// holder's user, name and session instead of an error.
void Lock(RequestContext& r) {
    const auto items = BodyItems(r.Body());
    double item = 0;
    auto report = items.find(3);
    if (!LockItem(items, item) || (report != items.end() && !report->second.empty() && report->second.size() != 8)) {
        r.Fail({kivnet::CompactTextFromUtf8(kBadParameters), "", ""});
        return;
    }
    const bool wantsReport = report != items.end() && report->second.size() == 8;
    if (const std::string refused = LockRefusal(r); !refused.empty()) {
        r.Fail({kivnet::CompactTextFromUtf8(refused), "", ""});
        return;
    }
    const std::optional<LockHolder> holder =
        r.Server().locks.Take(r.Header().nodeId, item, {r.SessionId(), r.UserId(), r.UserName()});
    if (!holder) {
        // A retake follows a reconnect: worth a line when a client says its locks were lost.
        if (report != items.end() && report->second.empty()) {
            r.Server().log.Write(AgentLog::kInfo,
                                 "lock of node " + std::to_string(static_cast<int64_t>(r.Header().nodeId)) +
                                     " taken again by session " + std::to_string(static_cast<uint64_t>(r.SessionId())));
        }
        r.End();
        return;
    }
    if (!wantsReport) {
        r.Fail({kivnet::CompactTextFromUtf8(HeldText(*holder)), "", ""});
        return;
    }
    const std::string name = kivnet::CompactTextFromUtf8(holder->userName);
    r.Part(Items({{4, ""}, {5, Raw(holder->userId)}, {7, name}, {8, Raw(holder->sessionId)}}));
    r.End();
}

// 71 releases the session's lock; a lock of another session stays and is answered with an error.
void Unlock(RequestContext& r) {
    double item = 0;
    if (!LockItem(BodyItems(r.Body()), item)) {
        r.Fail({kivnet::CompactTextFromUtf8(kBadParameters), "", ""});
        return;
    }
    const std::optional<LockHolder> holder = r.Server().locks.Release(r.Header().nodeId, item, r.SessionId());
    if (holder) {
        r.Fail({kivnet::CompactTextFromUtf8(HeldText(*holder)), "", ""});
        return;
    }
    r.End();
}

// How the database sorts NULL values and compares texts (items 3 and 4 of 21 and 24): kva's SQLite
// puts NULLs first (0) and compares plainly (0).
constexpr int32_t kNullsFirst = 0;
constexpr int32_t kPlainCollation = 0;

std::string DatabaseProps(int32_t session) {
    return Items({{1, Raw(session)}, {3, Raw(kNullsFirst)}, {4, Raw(kPlainCollation)}});
}

// 21: the database's sort settings for a shared agent session (item 1 says -1).
void DatabaseProperties(RequestContext& r) {
    r.Part(DatabaseProps(-1));
    r.End();
}

// 24: a personal agent session of the caller's login session on the database of the header.
void CreatePersonalSession(RequestContext& r) {
    const int32_t number = r.Server().agentSessions.Open(r.SessionId(), r.Header().nodeId);
    r.Part(DatabaseProps(number));
    r.End();
}

// 25: closes the personal session named by the header's session word (the connection has
// checked that the caller's login session holds it).
void ClosePersonalSession(RequestContext& r) {
    const auto number = static_cast<int32_t>(r.Header().sessionId);
    if (!r.Server().agentSessions.Close(number, r.SessionId())) {
        r.Fail({kivnet::CompactTextFromUtf8(UnknownAgentSession(number)), "", ""});
        return;
    }
    r.End();
}

// 51 and 52 end the caller's server transaction, and with it its personal agent sessions: 51
// keeps their changes, 52 drops them.
void CommitTransaction(RequestContext& r) { EndPersonalTransactions(r, true); }
void RollbackTransaction(RequestContext& r) { EndPersonalTransactions(r, false); }

void Echo(RequestContext& r) {
    r.Part(r.Body());
    r.End();
}

void EchoInParts(RequestContext& r) {
    const auto items = BodyItems(r.Body());
    const uint32_t size = NumberItem(items, 1);
    const std::string data = TextItem(items, 2);
    if (size == 0) {
        r.Fail({"Размер части не задан", "", ""});
        return;
    }
    uint32_t flags = kivnet::kResultDelivering;
    for (size_t at = 0; at < data.size(); at += size) {
        r.Part(std::string_view(data).substr(at, size), flags);
        flags = 0;
    }
    r.End();
}

void FailCommand(RequestContext& r) {
    const auto items = BodyItems(r.Body());
    r.Fail({TextItem(items, 1), TextItem(items, 2), TextItem(items, 3)});
}

void ProgressSteps(RequestContext& r) {
    const uint32_t steps = std::min(NumberItem(BodyItems(r.Body()), 1), kMaxProgressSteps);
    const uint32_t maximum = steps;
    r.Progress(Items({{1, "Тестовые шаги"}, {5, Raw(maximum)}}));
    for (uint32_t i = 1; i <= steps; ++i) r.Progress(Items({{6, Raw(i)}}));
    r.End();
}

void Slow(RequestContext& r) {
    const uint32_t ms = std::min(NumberItem(BodyItems(r.Body()), 1), kMaxSlowMs);
    if (r.WaitCancelled(ms)) return;  // the client dropped it: nothing more for this number
    r.End();
}

void Push(RequestContext& r) {
    const double node = r.Header().nodeId;
    r.Push(kivnet::tag::kNotification, Items({{3, Raw(node)}}));
    r.Push(kivnet::tag::kInstantMessage, TextItem(BodyItems(r.Body()), 1));
    r.End();
}

void CloseCommand(RequestContext& r) {
    r.End();
    r.Close(kivnet::tag::kClose);
}

void EndSession(RequestContext& r) { r.Close(kivnet::tag::kSessionEnded); }

// A changing command: the token of its body keys it, so that a resend after a lost reply is
// answered from the database instead of being applied again. Amount 0 only reads the counter.
void Count(RequestContext& r) {
    const auto items = BodyItems(r.Body());
    const std::string token = TextItem(items, 1);
    const uint32_t amount = NumberItem(items, 2);
    const uint32_t ms = std::min(NumberItem(items, 3), kMaxSlowMs);
    if (token.empty()) {
        r.Fail({"Ключ изменения не задан", "", ""});
        return;
    }
    bool duplicate = false;
    const uint32_t total =
        amount == 0 ? r.Server().db.TestCounter() : r.Server().db.ApplyTestCount(r.UserId(), token, amount, duplicate);
    // The reply may be held back, so that a test can lose it after the change is applied.
    if (!duplicate && r.WaitCancelled(ms)) return;
    r.Part(Raw(total));
    r.End();
}

// FNV-1a, 64 bits: order-sensitive, so a lost, doubled or swapped chunk changes it.
uint64_t Fnv1a(uint64_t hash, std::string_view bytes) {
    for (const char c : bytes) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

void ChunkDigest(RequestContext& r) {
    uint64_t total = 0;
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const std::string& chunk : r.Chunks()) {
        total += chunk.size();
        hash = Fnv1a(hash, chunk);
    }
    const auto count = static_cast<uint32_t>(r.Chunks().size());
    r.Part(Items({{1, Raw(count)}, {2, Raw(total)}, {3, Raw(hash)}}));
    r.End();
}

void BrokenPart(RequestContext& r) {
    r.RawDeflatedPart("these bytes are no zlib stream");
    r.End();
}

// Test switches of the caller's login session for its server transactions.
void FailNextCommit(RequestContext& r) {
    r.Server().agentSessions.FailNextCommit(r.SessionId());
    r.End();
}

void HoldCommitReply(RequestContext& r) {
    const auto items = BodyItems(r.Body());
    r.Server().agentSessions.HoldNextCommitReply(r.SessionId(), {NumberItem(items, 1), NumberItem(items, 2) != 0});
    r.End();
}

constexpr Command kCommands[] = {
    {command::kDatabaseProperties, "database properties", false, false, DatabaseProperties},
    {command::kCreatePersonalSession, "create personal session", false, false, CreatePersonalSession},
    {command::kClosePersonalSession, "close personal session", false, false, ClosePersonalSession},
    {command::kCommitTransaction, "commit transaction", false, false, CommitTransaction, false, false, true},
    {command::kRollbackTransaction, "rollback transaction", false, false, RollbackTransaction, false, false, true},
    {command::kLock, "lock", false, false, Lock},
    {command::kUnlock, "unlock", false, false, Unlock},
    {command::kIdBase, "id base", false, false, IdBase},
    {command::kAuthenticationCheck, "authentication check", false, true, AuthenticationCheck, false, true},
    {command::kEcho, "echo", true, false, Echo},
    {command::kEchoInParts, "echo in parts", true, false, EchoInParts},
    {command::kFail, "error", true, false, FailCommand},
    {command::kProgress, "progress steps", true, false, ProgressSteps},
    {command::kSlow, "slow reply", true, true, Slow},
    {command::kPush, "push", true, false, Push},
    {command::kClose, "close", true, false, CloseCommand},
    {command::kEndSession, "end session", true, false, EndSession},
    {command::kCount, "count", true, true, Count},
    {command::kChunkDigest, "chunk digest", true, false, ChunkDigest, true},
    {command::kBrokenPart, "broken part", true, false, BrokenPart},
    {command::kFailNextCommit, "fail the next 51", true, false, FailNextCommit},
    {command::kHoldCommitReply, "hold a commit's reply", true, false, HoldCommitReply},
};

}  // namespace

std::string UnknownAgentSession(int32_t number) { return "Сеанс агента " + std::to_string(number) + " не найден"; }

bool AppliesOnce(uint32_t code) noexcept {
    // The tree's changes, content writes and audit events; the password change, the roles given
    // up, the uploaded logs and the posted notifications.
    static constexpr uint32_t kChanges[] = {2, 3, 4, 6, 7, 8, 11, 19, 67, 112, 134, 106, 130, 138, 532, 534, 61001};
    return std::find(std::begin(kChanges), std::end(kChanges), code) != std::end(kChanges);
}

const Command* FindCommand(uint32_t code, bool testCommands) noexcept {
    for (const Command& c : kCommands) {
        if (c.code == code && (!c.test || testCommands)) return &c;
    }
    if (const Command* session = FindSessionCommand(code)) return session;
    if (const Command* records = FindRecordCommand(code, testCommands)) return records;
    if (const Command* commit = FindCommitCommand(code)) return commit;
    if (const Command* blobs = FindBlobCommand(code)) return blobs;
    if (const Command* files = FindBlobFileCommand(code)) return files;
    if (const Command* cursor = FindCursorCommand(code)) return cursor;
    if (const Command* links = FindLinkCommand(code)) return links;
    if (const Command* multi = FindMultiLinksCommand(code)) return multi;
    if (const Command* direct = FindDistinctValuesCommand(code)) return direct;
    if (const Command* user = FindUserCommand(code)) return user;
    if (const Command* process = FindProcessCommand(code)) return process;
    if (const Command* sums = FindControlSumsCommand(code)) return sums;
    if (const Command* history = FindUserHistoryCommand(code)) return history;
    if (const Command* messaging = FindMessagingCommand(code)) return messaging;
    if (const Command* service = FindServiceCommand(code)) return service;
    if (const Command* filters = FindSavedFiltersCommand(code)) return filters;
    if (const Command* inspector = FindInspectorCommand(code)) return inspector;
    if (const Command* buildup = FindBuildupCommand(code, testCommands)) return buildup;
    if (const Command* agreement = FindAgreementCommand(code, testCommands)) return agreement;
    return FindTreeCommand(code, testCommands);
}

}  // namespace kva
