/*
 * Checks a user name and secret for a session that is already open. AuthenticationCheck decodes
 * the request, applies the limit on failed checks and the rule on whose name may be checked, then
 * hands over to a Kerberos exchange or a password challenge. Both read the client's replies
 * through Answer and finish in Pass or Refuse. Refuse also reports the failure to the session
 * facts, which the entry point consults before it starts another check.
 */
#include "agent/AuthenticationCheck.h"

#include <cstring>
#include <map>

#include "agent/Connection.h"
#include "agent/KerberosAcceptor.h"
#include "agent/LoginMethods.h"
#include "agent/PasswordCheck.h"
#include "agent/TreeStore.h"
#include "kivnet/adt/streams/MemoryBuffer.h"

namespace kva {

namespace {

constexpr char kRefusal[] = "Неверное имя пользователя или неправильный пароль";
constexpr uint32_t kAnswerWaitMs = 30000;
// Round trips of one Kerberos check before kva gives up.
constexpr int kMaxRounds = 8;
constexpr uint32_t kMaxItem = 64u << 10;

// The items of a tagged block by tag (the last of a tag wins); false when it is malformed.
bool Items(const std::string& block, std::map<uint8_t, std::string>& out) {
    adt::MemoryBuffer buffer;
    buffer.Assign(block.data(), static_cast<uint32_t>(block.size()));
    adt::TaggedBufferReader reader(buffer);
    try {
        // Ready is tested after NextTag, so the end of the block shows up as a failed tag read and
        // not as a special tag value.
        for (uint8_t t = reader.NextTag(); reader.Ready(); t = reader.NextTag()) {
            out[t] = kivnet::ReadItemData(reader, kMaxItem);
        }
        return true;
    } catch (const std::exception&) {
        // Items read before the bad one stay in out, so callers must not use the map after false.
        return false;
    }
}

// The client gets one fixed text whatever went wrong; the reason goes only to the log. This fails
// the request, so a caller has to return right after it.
void Refuse(RequestContext& r, const std::string& why) {
    r.Server().facts.CheckFailed(r.SessionId());
    r.Server().log.Write(AgentLog::kWarn, "authentication check of '" + r.UserName() + "' refused: " + why);
    r.Fail({kivnet::CompactTextFromUtf8(kRefusal), "", ""});
}

// A check is no oracle for other users' passwords: a session checks its own login user, an
// administrator's any user.
bool MayCheck(RequestContext& r, const std::string& name) {
    // Decided before the tree is needed: without a tree a session can still check its own name,
    // but no other.
    if (name == r.UserName()) return true;
    TreeStore* tree = r.Server().tree;
    if (!tree || r.Server().facts.Revoked(r.SessionId(), 1)) return false;
    return tree->Who(static_cast<int64_t>(r.LoginId())).admin;
}

void Pass(RequestContext& r, const UserRecord& user) {
    // The id the login answer would give this user.
    TreeStore* tree = r.Server().tree;
    // Without a tree the database's own user id is sent.
    const auto id = static_cast<uint32_t>(tree ? tree->ClientUserId(static_cast<int64_t>(user.id)) : user.id);
    // The item is a view of the four bytes of id in memory, so id has to live until EncodeItems
    // returns.
    const std::string info = kivnet::EncodeItems({{38, std::string_view(reinterpret_cast<const char*>(&id), 4)}});
    r.Part({}, kivnet::kResultNoData, info);
    r.End();
}

// The client's next answer as items; false (the request failed) when none came.
bool Answer(RequestContext& r, std::map<uint8_t, std::string>& items) {
    std::string chunk;
    if (!r.NextChunk(chunk, kAnswerWaitMs)) {
        Refuse(r, "no answer from the client");
        return false;
    }
    if (!Items(chunk, items)) {
        Refuse(r, "a malformed answer");
        return false;
    }
    return true;
}

// An unknown name still gets a challenge and is refused only after the client's answer, with the
// same text as a wrong password.
void PasswordCheck(RequestContext& r, const std::string& name) {
    const std::optional<UserRecord> user = r.Server().db.FindUser(name);
    const kivnet::PasswordChallenge challenge = MakePasswordChallenge(user, name);
    r.Part(kivnet::EncodeItems({{22, challenge.salt}, {24, challenge.challenge}}));
    std::map<uint8_t, std::string> answer;
    if (!Answer(r, answer)) return;
    // A missing item 21 is read as an empty response. The dereference below relies on this test
    // failing for an empty user.
    if (!PasswordResponseMatches(user, challenge, answer[21])) return Refuse(r, "wrong name or password");
    Pass(r, *user);
}

void KerberosCheck(RequestContext& r, const KerberosAcceptor& acceptor, const std::string& name) {
    r.Part(kivnet::EncodeItems({{46, {}}}));
    // Lives outside the loop because one exchange can span several rounds.
    KerberosAcceptor::Conversation conversation(acceptor);
    for (int round = 0; round < kMaxRounds; ++round) {
        // A fresh map each round: Items only adds or overwrites, so a token from the previous
        // round would otherwise pass for a new one.
        std::map<uint8_t, std::string> answer;
        if (!Answer(r, answer)) return;
        std::string token;
        // Item 47 wins even when a token comes with it.
        if (answer.count(47) || !answer.count(45)) return Refuse(r, "the client gave the Kerberos check up");
        if (!ReadTokenItem(answer[45], token)) return Refuse(r, "a malformed token item");
        std::string reply, error;
        switch (conversation.Accept(token, reply, error)) {
            case KerberosAcceptor::Conversation::Step::kFailed: return Refuse(r, error);
            case KerberosAcceptor::Conversation::Step::kContinue:
                // 46 after the token makes the client answer it in the same part.
                r.Part(kivnet::EncodeItems({{45, TokenItem(reply)}, {46, {}}}));
                break;
            case KerberosAcceptor::Conversation::Step::kComplete: {
                const std::string principal = conversation.UserName();
                const std::optional<UserRecord> user =
                    principal.empty() ? std::nullopt : r.Server().db.FindUser(principal);
                // A valid ticket is not enough: its user must exist here and be the very name the
                // request asked about, so a ticket for another account is refused.
                if (!user || principal != name) return Refuse(r, "the ticket of '" + conversation.Principal() + "'");
                return Pass(r, *user);
            }
        }
    }
    Refuse(r, "too many round trips");
}

}  // namespace

void AuthenticationCheck(RequestContext& r) {
    std::map<uint8_t, std::string> body;
    if (!Items(r.Body(), body)) return Refuse(r, "a malformed request");
    const std::string name = kivnet::Utf8FromCompactText(body[20]);
    const std::string domain = kivnet::Utf8FromCompactText(body[41]);
    // Comes before any user lookup or exchange. A request turned away here goes through Refuse as
    // well, so it is reported as one more failure.
    if (!r.Server().facts.MayTryCheck(r.SessionId())) return Refuse(r, "too many failed checks");
    if (!MayCheck(r, name)) return Refuse(r, "the name of another user");
    const KerberosAcceptor* kerberos = r.Server().kerberos;
    // An empty or different domain is no error; it falls through to the password check.
    if (kerberos && !domain.empty() && domain == kerberos->Realm()) return KerberosCheck(r, *kerberos, name);
    PasswordCheck(r, name);
}

}  // namespace kva
