/*
 * Lists connected sessions and relays messages between them. Each command takes a snapshot of the
 * live connections from SessionPushes, leaves out the caller's own session, and either describes
 * the others in its reply or pushes an encoded item to their connection keys. Recipients are
 * chosen per connection but counted per session, since one session may have several connections.
 */
#include "agent/Messaging.h"

#include <set>
#include <vector>

#include "agent/Connection.h"
#include "agent/RequestBody.h"
#include "agent/SessionPushes.h"
#include "agent/TreeStore.h"

namespace kva {
namespace {

constexpr size_t kMaxRecipients = 1000;
constexpr char kLongText[] = "Слишком длинный текст в параметрах запроса";

// Views the value's own bytes in host order without copying, so the value must outlive the view
// and its type sets the width on the wire. That is why converted numbers are put in locals before
// they are encoded.
template <class T>
std::string_view Raw(const T& value) {
    return {reinterpret_cast<const char*>(&value), sizeof value};
}

void Fail(RequestContext& r, const char* utf8) { r.Fail({kivnet::CompactTextFromUtf8(utf8), "", ""}); }

// The caller's own connection among the live ones: who the sender is, as kva knows it.
PushPeer Sender(RequestContext& r, const std::vector<SessionPushes::Member>& live) {
    for (const SessionPushes::Member& m : live) {
        if (m.peer.session == r.SessionId()) return m.peer;
    }
    // Reached when the caller's connection is not in the snapshot; the request's own session and
    // user data then describe the sender.
    return {r.SessionId(), 0, r.UserId(), static_cast<int64_t>(r.LoginId()), r.UserName()};
}

// The connections of the sessions chosen, the caller's own session left out; the number of
// sessions among them.
template <class Chosen>
std::vector<uint64_t> OtherConnections(RequestContext& r, const std::vector<SessionPushes::Member>& live,
                                       Chosen&& chosen, size_t* sessions = nullptr) {
    std::vector<uint64_t> keys;
    // A set, because a session with two connections gives two keys but counts as one.
    std::set<double> reached;
    for (const SessionPushes::Member& m : live) {
        if (m.peer.session == r.SessionId() || !chosen(m.peer)) continue;
        keys.push_back(m.key);
        reached.insert(m.peer.session);
    }
    if (sessions) *sessions = reached.size();
    return keys;
}

// 73: per other live session one group {1, 5 login, 3 user node, 4 client number, 14 session, 2}.
void ConnectedClients(RequestContext& r) {
    std::string out;
    double last = 0;
    // The duplicate test looks at the previously listed session alone, so it relies on Members()
    // giving the connections of a session next to each other.
    for (const SessionPushes::Member& m : r.Server().pushes.Members()) {
        // A session with two connections (one about to go) is one client.
        if (m.peer.session == r.SessionId() || m.peer.session == last) continue;
        last = m.peer.session;
        const int32_t number = static_cast<int32_t>(m.peer.clientNumber);
        // The empty items 1 and 2 open and close the group of one client.
        out += kivnet::EncodeItems({{1, ""},
                                    {5, Ansi(m.peer.loginName)},
                                    {3, Raw(m.peer.userNode)},
                                    {4, Raw(number)},
                                    {14, Raw(m.peer.session)},
                                    {2, ""}});
    }
    // With no other session the reply has no part, just its end.
    if (!out.empty()) r.Part(out);
    r.End();
}

// 72: the body is the text itself, to every other session.
void MessageToAll(RequestContext& r) {
    // The limit is in bytes of the text as sent, and is checked before anything is pushed.
    if (r.Body().size() > kMaxText) return Fail(r, kLongText);
    // One snapshot serves both the sender's description and the choice of recipients, so the two
    // agree.
    const std::vector<SessionPushes::Member> live = r.Server().pushes.Members();
    const std::string item = MessengerItem(Sender(r, live), r.Body());
    r.Server().pushes.PushTo(OtherConnections(r, live, [](const PushPeer&) { return true; }),
                             kivnet::tag::kInstantMessage, item);
    r.End();
}

// 75: 10 the text, then the recipients' session ids (14) and client numbers (4) in parallel order;
// a pair names a session when either matches. The reply counts the sessions reached.
void MessageToChosen(RequestContext& r) {
    std::string text;
    std::vector<double> sessions;
    std::vector<int32_t> numbers;
    const RequestBody body(r.Body());
    // Items may come in any order: the first 14 pairs with the first 4, and so on. Of several
    // texts the last one counts.
    for (const auto& [t, data] : body.Items()) {
        if (t == 10) text = data;
        if (t == 14) sessions.push_back(RequestBody::Fixed<double>(data));
        if (t == 4) numbers.push_back(RequestBody::Fixed<int32_t>(data));
    }
    // named uses one index for both lists, so their lengths must match. This breaks the request
    // off as malformed, whereas a long text gets a readable refusal.
    if (sessions.size() != numbers.size() || sessions.size() > kMaxRecipients) throw MalformedBody();
    if (text.size() > kMaxText) return Fail(r, kLongText);
    const std::vector<SessionPushes::Member> live = r.Server().pushes.Members();
    const auto named = [&](const PushPeer& peer) {
        for (size_t i = 0; i < sessions.size(); ++i) {
            // With the pairs (7, 3) and (9, 5), a peer of session 8 with client number 3 is named
            // through its number. The outer walk is over peers, so one that matches several pairs
            // still gets the message once per connection.
            if (peer.session == sessions[i] || static_cast<int32_t>(peer.clientNumber) == numbers[i]) return true;
        }
        return false;
    };
    size_t reached = 0;
    const std::vector<uint64_t> keys = OtherConnections(r, live, named, &reached);
    r.Server().pushes.PushTo(keys, kivnet::tag::kInstantMessage, MessengerItem(Sender(r, live), text));
    // Narrowed to 32 bits because Raw sends the variable's full width and the reply carries 4
    // bytes. The count comes from the snapshot, not from PushTo.
    const auto delivered = static_cast<uint32_t>(reached);
    r.Part(kivnet::EncodeItems({{1, Raw(delivered)}}));
    r.End();
}

// 104: 1 channel, 4 id, 3 wide text, relayed to every other session as {11: {1, 4, 3}}.
void GlobalMessage(RequestContext& r) {
    const RequestBody body(r.Body());
    const auto channel = body.Required<double>(1);
    const auto id = body.Required<double>(4);
    // Channel and id are required, while a missing text is relayed as an empty one.
    const std::string text = body.Has(3) ? *body.Find(3) : std::string();
    if (text.size() > kMaxText) return Fail(r, kLongText);
    // The inner items are encoded first and become the data of item 11. Unlike MessengerItem, this
    // adds nothing about the sender.
    const std::string item =
        kivnet::EncodeItems({{11, kivnet::EncodeItems({{1, Raw(channel)}, {4, Raw(id)}, {3, text}})}});
    const std::vector<SessionPushes::Member> live = r.Server().pushes.Members();
    r.Server().pushes.PushTo(OtherConnections(r, live, [](const PushPeer&) { return true; }),
                             kivnet::tag::kInstantMessage, item);
    r.End();
}

constexpr Command kCommands[] = {
    {73, "connected clients", false, false, ConnectedClients},
    {72, "message to all", false, false, MessageToAll},
    {75, "message to chosen clients", false, false, MessageToChosen},
    {104, "global kernel message", false, false, GlobalMessage},
};

}  // namespace

// Describes the sender from kva's own records, not from the request. The text goes through
// unconverted, while the login name passes through Ansi.
std::string MessengerItem(const PushPeer& sender, const std::string& text) {
    const int32_t number = static_cast<int32_t>(sender.clientNumber);
    return kivnet::EncodeItems({{7, Raw(number)},
                                {8, Raw(sender.userNode)},
                                {9, Ansi(sender.loginName)},
                                {10, text},
                                {15, Raw(sender.session)}});
}

// The pointer refers to the constant table above, so it stays valid and the caller does not free
// it; an unknown code gives null.
const Command* FindMessagingCommand(uint32_t code) noexcept {
    for (const Command& c : kCommands) {
        if (c.code == code) return &c;
    }
    return nullptr;
}

}  // namespace kva
