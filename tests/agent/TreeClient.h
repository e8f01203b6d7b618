// A raw client of kva's tree requests for the tests: it logs in as a demo user and runs one
// request at a time, gathering the reply's parts, its result info, or its error, and keeping the
// change notifications that arrive meanwhile.
#pragma once

#include <sys/ioctl.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../support/TaggedItems.h"
#include "KvaProcess.h"
#include "RawClient.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"

namespace kva::test {

struct Outcome {
    enum Kind { Data, Empty, Refused };
    Kind kind = Empty;
    std::string data;   // the parts joined
    std::string info;   // the last result info
    std::string error;  // UTF-8
    int parts = 0;
    uint32_t number = 0;  // the request number the reply's end (or error) named
};

using kivtest::As;
using kivtest::ItemsOf;

// How many items a tagged stream holds, read in place.
inline size_t ItemCount(const std::string& bytes) {
    adt::MemoryBuffer buffer;
    buffer.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
    adt::TaggedBufferReader reader(buffer);
    size_t n = 0;
    for (reader.NextTag(); reader.Ready(); reader.NextTag()) ++n;
    return n;
}

// The ids of the records (every tag 1) of a reply, read in place: the other items are skipped,
// not copied out, so a reply of many records costs little more than kva took to write it.
inline std::vector<double> RecordIds(const std::string& data) {
    adt::MemoryBuffer buffer;
    buffer.Assign(data.data(), static_cast<uint32_t>(data.size()));
    adt::TaggedBufferReader reader(buffer);
    std::vector<double> ids;
    for (uint8_t t = reader.NextTag(); reader.Ready(); t = reader.NextTag()) {
        if (t != 1) continue;
        double id = 0;
        if (reader.Size() == sizeof id) reader.ReadFixed(&id, sizeof id);
        ids.push_back(id);
    }
    return ids;
}

// The first item of tag t of a stream (nullopt when there is none).
inline std::optional<std::string> Item(const std::string& data, uint8_t t) { return kivtest::ItemOf(data, t); }

// The first item of tag t after the record of id (nullopt when the record or the item is missing).
inline std::optional<std::string> RecordItem(const std::string& data, double id, uint8_t t) {
    bool in = false;
    for (const auto& [tag, d] : ItemsOf(data)) {
        if (tag == 1)
            in = As<double>(d) == id;
        else if (in && tag == t)
            return d;
    }
    return std::nullopt;
}

class TreeClient {
public:
    TreeClient(const KvaProcess& kva, const std::string& user, const std::string& password = {})
        : TreeClient(kva, Options(user, password)) {}
    // Logs in with the options as they are (a session to resume among them).
    TreeClient(const KvaProcess& kva, const LoginOptions& o) : client_(kva.Port()) {
        login_ = client_.Login(o);
        if (login_.outcome != LoginResult::Accepted) throw std::runtime_error("login refused: " + login_.text);
        userId_ = login_.userId;
    }
    static LoginOptions Options(const std::string& user, const std::string& password = {}) {
        LoginOptions o;
        o.user = user;
        o.password = !password.empty() ? password : DemoPassword(user);
        return o;
    }

    Outcome Call(uint32_t code, double node, const std::string& body = {}, const std::string& extra = {},
                 uint32_t session = 0) {
        return CallNumbered(++number_, code, node, body, extra, session);
    }
    // A request under a number of the caller's, as a client that resends picks them.
    Outcome CallNumbered(uint32_t number, uint32_t code, double node, const std::string& body = {},
                         const std::string& extra = {}, uint32_t session = 0) {
        kivnet::WriteRequest(client_.Writer(), {number, code, node, session}, body, false, extra);
        client_.Writer().Flush();
        return Await();
    }
    // A request followed by its parameter chunks (88) and, when end is set, their end (89); then
    // its reply when end is set, else nothing is read (the request number comes back).
    uint32_t SendWithChunks(uint32_t code, double node, const std::string& body, const std::vector<std::string>& chunks,
                            bool end) {
        const uint32_t number = ++number_;
        kivnet::WriteRequest(client_.Writer(), {number, code, node, 0}, body, false, {});
        for (const std::string& chunk : chunks) kivnet::WriteChunk(client_.Writer(), number, chunk);
        if (end) kivnet::WriteChunk(client_.Writer(), number, {});
        client_.Writer().Flush();
        return number;
    }
    Outcome CallWithChunks(uint32_t code, double node, const std::string& body,
                           const std::vector<std::string>& chunks) {
        SendWithChunks(code, node, body, chunks, true);
        return Await();
    }
    // Bytes kva wrote that wait unread.
    int Unread() const {
        int n = 0;
        ioctl(client_.Fd(), FIONREAD, &n);
        return n;
    }
    // The reply of the request sent last.
    Outcome Await() {
        Outcome o;
        for (;;) {
            kivnet::ServerUnit u = client_.Next();
            switch (u.kind) {
                case kivnet::ServerUnit::Notification: notifications.push_back(u.data); continue;
                case kivnet::ServerUnit::Part:
                    o.data += u.data;
                    if (u.hasResultInfo) o.info = u.resultInfo;
                    ++o.parts;
                    continue;
                case kivnet::ServerUnit::Finished:
                    o.kind = o.parts ? Outcome::Data : Outcome::Empty;
                    o.number = u.block.number;
                    return o;
                case kivnet::ServerUnit::Error:
                    o.kind = Outcome::Refused;
                    o.number = u.block.number;
                    o.error = kivnet::Utf8FromCompactText(u.texts.message);
                    return o;
                case kivnet::ServerUnit::Message: messages.push_back(u.data); continue;
                case kivnet::ServerUnit::Progress: progress.push_back(u.data); continue;
                case kivnet::ServerUnit::Pong: continue;
                default: throw std::runtime_error("the connection ended");
            }
        }
    }
    // The next pushed instant message (63), kept or still to come; the notifications that come
    // before it are kept.
    std::string NextMessage() {
        while (messages.empty()) {
            kivnet::ServerUnit u = client_.Next();
            if (u.kind == kivnet::ServerUnit::Message)
                messages.push_back(u.data);
            else if (u.kind == kivnet::ServerUnit::Notification)
                notifications.push_back(u.data);
            else if (u.kind != kivnet::ServerUnit::Pong)
                throw std::runtime_error("an item of no message came: " + std::to_string(u.kind));
        }
        std::string first = std::move(messages.front());
        messages.erase(messages.begin());
        return first;
    }
    // A short request whose reply is skipped: it lets pushed items that came before it arrive.
    void Sync() { Call(118, 0); }

    double UserId() const { return userId_; }
    const LoginResult& Login() const { return login_; }
    RawClient& Raw() { return client_; }
    std::vector<std::string> notifications;
    std::vector<std::string> messages;
    std::vector<std::string> progress;  // the progress states of the replies awaited

private:
    RawClient client_;
    LoginResult login_;
    double userId_ = 0;
    uint32_t number_ = 0;
};

inline std::string D(double v) { return std::string(reinterpret_cast<const char*>(&v), 8); }
inline std::string U(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
inline std::string I64(int64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); }
// Bytes as lower-case hex digits, for golden replies.
inline std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
    return out;
}
// A Windows-1251 name from UTF-8.
inline std::string Ansi(std::string_view utf8) {
    const std::string compact = kivnet::CompactTextFromUtf8(utf8);
    return compact;
}

}  // namespace kva::test
