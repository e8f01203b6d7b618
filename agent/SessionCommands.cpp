#include "agent/SessionCommands.h"

#include <openssl/crypto.h>

#include <cstring>
#include <string>
#include <vector>

#include "agent/Connection.h"
#include "agent/CursorQuery.h"
#include "agent/PasswordRules.h"
#include "agent/SqlStatement.h"
#include "agent/TreeStore.h"
#include "agent/UserAccounts.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/auth/PasswordHash.h"

namespace kva {
namespace {

constexpr double kAdministratorRole = 1;
constexpr size_t kLogTextLimit = 1048576;
constexpr int kLogsKeptPerUser = 16;
constexpr char kBadParameters[] = "Неверный формат параметров запроса";
constexpr char kAdministratorsOnly[] = "Операция доступна только администраторам";

// Every item of the body, in order.
std::vector<std::pair<uint8_t, std::string>> Items(const std::string& body) {
    adt::MemoryBuffer buffer;
    buffer.Assign(body.data(), static_cast<uint32_t>(body.size()));
    adt::TaggedBufferReader reader(buffer);
    std::vector<std::pair<uint8_t, std::string>> out;
    for (uint8_t t = reader.NextTag(); reader.Ready(); t = reader.NextTag())
        out.emplace_back(t, kivnet::ReadItemData(reader, reader.Size()));
    return out;
}

void Fail(RequestContext& r, const std::string& utf8) { r.Fail({kivnet::CompactTextFromUtf8(utf8), "", ""}); }

// The roles a login user holds: its role, when it has one.
bool HoldsRole(RequestContext& r, double role) {
    TreeStore* tree = r.Server().tree;
    if (!tree || r.Server().facts.Revoked(r.SessionId(), role)) return false;
    const Principal who = tree->Who(static_cast<int64_t>(r.LoginId()));
    if (who.node < 0) return false;
    const std::optional<UserFacts> user = tree->User(who.node);
    return user && user->role != 0 && static_cast<double>(user->role) == role;
}

void ServerProperties(RequestContext& r) {
    r.Part(ServerPropertiesBytes());
    r.End();
}

// 532: each text is kept under the login user; only the newest uploads of a user are kept.
void SendLogs(RequestContext& r) {
    std::vector<std::pair<int64_t, std::string>> texts;
    for (auto& [tag, data] : Items(r.Body())) {
        if (tag != 1 && tag != 2) continue;
        if (data.size() > kLogTextLimit) return Fail(r, "Журнал клиента слишком велик");
        texts.emplace_back(tag, std::move(data));
    }
    const auto login = static_cast<int64_t>(r.LoginId());
    r.Server().db.Locked([&](sqlite3* h) {
        Statement(h,
                  "CREATE TABLE IF NOT EXISTS client_logs (id INTEGER PRIMARY KEY, login INTEGER NOT NULL, "
                  "at REAL NOT NULL, kind INTEGER NOT NULL, text BLOB NOT NULL)")
            .Step();
        for (const auto& [kind, text] : texts) {
            Statement insert(h, "INSERT INTO client_logs (login, at, kind, text) VALUES (?1, ?2, ?3, ?4)");
            insert.Int(1, login);
            insert.Real(2, NowDays());
            insert.Int(3, kind);
            insert.Blob(4, text);
            insert.Step();
        }
        Statement trim(h,
                       "DELETE FROM client_logs WHERE login = ?1 AND id NOT IN "
                       "(SELECT id FROM client_logs WHERE login = ?1 ORDER BY id DESC LIMIT ?2)");
        trim.Int(1, login);
        trim.Int(2, kLogsKeptPerUser);
        trim.Step();
    });
    r.End();
}

// 559: a session acts for another user only when its login user is an administrator; any user
// may give the effective user back (0 or its own id).
void SetEffectiveUser(RequestContext& r) {
    const double target = r.Header().nodeId;
    if (!IsWholeId(target)) return Fail(r, kBadParameters);
    if (target != 0 && target != r.UserId()) {
        if (!HoldsRole(r, kAdministratorRole)) return Fail(r, kAdministratorsOnly);
        if (!r.Server().tree->AsUser(static_cast<int64_t>(target)))
            return Fail(r, "Пользователь " + IdText(target) + " не найден");
    }
    r.Server().facts.SetEffectiveUser(r.SessionId(), target == r.UserId() ? 0 : target);
    r.End();
}

// 130: the session gives up roles of its own login user; a role the user does not hold, or
// another user's session, is refused and nothing is revoked.
void RevokeRoles(RequestContext& r) {
    if (r.Header().nodeId != r.UserId()) return Fail(r, "Роли отзываются только у пользователя своего сеанса");
    std::vector<double> roles;
    for (const auto& [tag, data] : Items(r.Body())) {
        if (tag != 1) continue;
        if (data.size() != sizeof(double)) return Fail(r, kBadParameters);
        double role;
        std::memcpy(&role, data.data(), sizeof role);
        if (!HoldsRole(r, role)) return Fail(r, "Роль " + IdText(role) + " не назначена пользователю");
        roles.push_back(role);
    }
    for (const double role : roles) r.Server().facts.Revoke(r.SessionId(), role);
    UserAccounts* accounts = r.Server().accounts;
    const int64_t user = r.Server().tree ? r.Server().tree->Who(static_cast<int64_t>(r.LoginId())).node : -1;
    if (accounts && user >= 0) {
        for (const double role : roles)
            accounts->History().Record(user, user, nodetype::kUser, useroperation::kRoleRemoved, role,
                                       Ansi("Роль отозвана в сеансе"));
    }
    r.End();
}

// 106: a user sets his own password, as the salted key the login checks. kva never sees the
// password, so of the database's rules it holds those a key shows: under a realm the salt must be
// the realm's, and a password that must differ is refused when it makes the stored key again
// under the stored salt.
void ChangePassword(RequestContext& r) {
    constexpr char kOwnOnly[] = "Пароль меняется только у пользователя своего сеанса";
    if (r.Header().nodeId != r.UserId()) return Fail(r, kOwnOnly);
    const std::string* name = nullptr;
    const std::string* key = nullptr;
    const std::string* salt = nullptr;
    const auto items = Items(r.Body());
    for (const auto& [tag, data] : items) {
        if (tag == 33) name = &data;
        if (tag == 115) key = &data;
        if (tag == 116) salt = &data;
    }
    if (!name || !key || !salt || key->size() != sizeof(kivnet::Sha256Digest) ||
        salt->size() != kivnet::kSha256SaltSize)
        return Fail(r, kBadParameters);
    if (*name != Ansi(r.UserName())) return Fail(r, kOwnOnly);
    TreeStore* tree = r.Server().tree;
    const PasswordRules rules = tree ? DecodePasswordRules(tree->ServerContent(node::kUsers)) : PasswordRules{};
    if (!rules.realm.empty() && *salt != RealmSalt(rules.realm))
        return Fail(r, "Соль пароля не соответствует области сервера");
    const std::optional<UserRecord> user = r.Server().db.FindUser(r.UserName());
    if (!user) return Fail(r, "Пользователь " + r.UserName() + " не найден");
    if (rules.differ && user->salt == *salt && user->key.size() == key->size() &&
        CRYPTO_memcmp(user->key.data(), key->data(), key->size()) == 0)
        return Fail(r, "Новый пароль должен отличаться от старого");
    // The new key, the demand for it met and its record in the users' history are kept together
    // or not at all.
    r.Server().db.Transacted([&] {
        r.Server().db.SetUserKey(user->id, *salt, *key);
        const int64_t node = tree ? tree->Who(static_cast<int64_t>(r.LoginId())).node : -1;
        if (r.Server().accounts && node >= 0) {
            r.Server().accounts->ClearPasswordChangeDemand(node);
            r.Server().accounts->History().Record(node, node, nodetype::kUser, useroperation::kPassword);
        }
    });
    r.End();
}

// A body whose items run past its end is a malformed request: refused as such, not left to the
// connection as a server fault (each handler reads its items before it answers anything).
template <void (*Handler)(RequestContext&)>
void Guarded(RequestContext& r) {
    try {
        Handler(r);
    } catch (const adt::TaggedReaderException&) {
        Fail(r, kBadParameters);
    }
}

constexpr Command kSessionCommands[] = {
    {106, "change password", false, false, Guarded<ChangePassword>},
    {130, "revoke roles", false, false, Guarded<RevokeRoles>},
    {519, "server properties", false, false, ServerProperties},
    {532, "send logs", false, false, Guarded<SendLogs>},
    {559, "set effective user", false, false, SetEffectiveUser},
};

}  // namespace

std::string ServerPropertiesBytes() {
    const uint32_t version = 1;
    return kivnet::EncodeItems(
        {{1, "kva"}, {2, std::string_view(reinterpret_cast<const char*>(&version), sizeof version)}});
}

const Command* FindSessionCommand(uint32_t code) noexcept {
    for (const Command& c : kSessionCommands) {
        if (c.code == code) return &c;
    }
    return nullptr;
}

}  // namespace kva
