// A client of kva written with nothing but the wire codec: it writes the client prelude, answers
// the password challenge, and then writes requests and reads reply units. Every read has a
// time-out, so a server that stops answering fails the test instead of hanging it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent/FdStreams.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/auth/PasswordHash.h"
#include "kivnet/wire/WireItems.h"
#include "platform/posix/PosixCalls.h"

namespace kva::test {

struct LoginOptions {
    std::string user = "admin";
    std::string password;  // UTF-8
    std::string agent = "demo";
    bool compression = false;
    uint32_t loginValue = 0;
    double sessionId = 0;
    // Written before the response to the password challenge (items a client must not send yet).
    std::string beforeResponse = {};
};

struct LoginResult {
    enum Outcome { Accepted, Refused, Error, Redirect, Closed };
    Outcome outcome = Closed;
    std::vector<uint8_t> tags;  // server prelude items after 7, in order
    std::string text;           // refusal or error text (UTF-8), redirect text
    uint32_t errorCode = 0;     // 101
    uint32_t redirectPort = 0;  // 14
    int32_t version[4] = {};
    uint32_t capabilities = 0;
    double idTemplate = -1;
    uint32_t idBlock = 0;
    double sessionId = 0;
    uint32_t loginValue = 0;
    std::string loginName;
    double userId = 0;
    size_t saltSize = 0;
    std::string clientVersion;  // 62, the client-version block
    std::string serverId;       // 50
};

class RawClient {
public:
    explicit RawClient(uint16_t port, int timeoutMs = 30000) {
        signal(SIGPIPE, SIG_IGN);
        fd_ = kiv::platform::OpenSocket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (!fd_ || connect(fd_.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            throw std::runtime_error("cannot connect to kva");
        }
        const int on = 1;
        setsockopt(fd_.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        setsockopt(fd_.Get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        in_ = std::make_unique<FdInputStream>(fd_.Get());
        out_ = std::make_unique<FdOutputStream>(fd_.Get());
        reader_ = std::make_unique<adt::StreamTaggedReader>(*in_);
        writer_ = std::make_unique<adt::StreamTaggedWriter>(*out_);
        units_ = std::make_unique<kivnet::ServerItemReader>(*reader_, kivnet::WireLimits{64u << 20});
    }

    int Fd() const { return fd_.Get(); }
    adt::TaggedWriter& Writer() { return *writer_; }
    adt::TaggedReader& Reader() { return *reader_; }

    template <class T>
    void Value(uint8_t tag, const T& v) {
        writer_->WriteTag(tag, &v, sizeof v);
    }
    void Text(uint8_t tag, std::string_view utf8) {
        const std::string bytes = kivnet::CompactTextFromUtf8(utf8);
        writer_->WriteTag(tag, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }

    void WritePrelude(const LoginOptions& o) {
        static constexpr uint8_t kSignature[6] = {'t', 'i', 'o', 0, 1, 0};
        writer_->WriteTag(201, kSignature, 6);
        Value(7, int32_t{10});
        Value(30, o.loginValue);
        Value(78, int32_t{4});
        Value(97, o.sessionId);
        Text(44, "127.0.0.1");
        Text(20, o.user);
        Text(26, "tester");
        Text(27, "test-host");
        Text(41, "");
        if (o.compression) Value(31, int32_t{1});
        Value(134, int32_t{2});
        const int32_t version[4] = {5, 2, 156, 0};
        writer_->WriteTag(71, version, sizeof version);
        Value(138, int32_t{10800});
        writer_->Flush();
        Text(14, o.agent);
        writer_->WriteTag(9, nullptr, 0);
        writer_->Flush();
    }

    LoginResult Login(const LoginOptions& o) {
        WritePrelude(o);
        LoginResult r;
        adt::TaggedReader& rd = *reader_;
        rd.ReadStreamHeader();
        if (rd.ReadInt(7) != 10) throw std::runtime_error("protocol version");
        for (;;) {
            const uint8_t t = rd.NextTag();
            if (t == 0 && !rd.Ready()) return r;  // closed
            r.tags.push_back(t);
            switch (t) {
                case 71: rd.ReadFixed(r.version, 16); break;
                case 31: r.capabilities = static_cast<uint32_t>(rd.ReadInt(31)); break;
                case 97: rd.ReadFixed(&r.sessionId, 8); break;
                case 87: ReadTemplate(kivnet::ReadItemData(rd, 1024), r); break;
                case 62: r.clientVersion = kivnet::ReadItemData(rd, 65536); break;
                case 50: r.serverId = kivnet::ReadItemData(rd, 1024); break;
                case 101: r.errorCode = static_cast<uint32_t>(rd.ReadInt(101)); break;
                case 13:
                case 11:
                    r.text = kivnet::Utf8FromCompactText(kivnet::ReadItemData(rd, 4096));
                    r.outcome = t == 11 ? LoginResult::Refused : LoginResult::Error;
                    return r;
                case 14:
                    r.redirectPort = static_cast<uint32_t>(rd.ReadInt(14));
                    r.outcome = LoginResult::Redirect;
                    return r;
                case 107:
                    r.text = kivnet::Utf8FromCompactText(kivnet::ReadItemData(rd, 4096));
                    r.outcome = LoginResult::Redirect;
                    return r;
                case 22: {
                    const kivnet::PasswordChallenge c = kivnet::ReadPasswordChallenge(rd);
                    r.tags.push_back(24);
                    r.saltSize = c.salt.size();
                    const std::string response = kivnet::MakeLoginResponse(kivnet::CompactTextFromUtf8(o.user), c,
                                                                           kivnet::CompactTextFromUtf8(o.password));
                    if (!o.beforeResponse.empty()) {
                        writer_->WriteData(o.beforeResponse.data(), static_cast<uint32_t>(o.beforeResponse.size()));
                    }
                    writer_->WriteTag(21, response.data(), static_cast<uint32_t>(response.size()));
                    writer_->WriteTag(9, nullptr, 0);
                    writer_->Flush();
                    break;
                }
                case 10:
                    // The answer is exactly 30, 20, 29: a reader that expects them fails otherwise.
                    rd.NextTag();
                    r.loginValue = static_cast<uint32_t>(rd.ReadInt(30));
                    if (rd.NextTag() != 20) throw std::runtime_error("item 20 expected after 30");
                    r.loginName = kivnet::Utf8FromCompactText(kivnet::ReadItemData(rd, 4096));
                    rd.ReadExpected(29, &r.userId, 8);
                    r.outcome = LoginResult::Accepted;
                    return r;
                default: break;
            }
        }
    }

    void Request(uint32_t number, uint32_t command, std::string_view body, bool deflate = false, double node = 0) {
        kivnet::WriteRequest(*writer_, {number, command, node, 0}, body, deflate);
        writer_->Flush();
    }
    void Send(const std::function<void(adt::TaggedWriter&)>& write) {
        write(*writer_);
        writer_->Flush();
    }
    kivnet::ServerUnit Next() { return units_->Next(); }
    // Whether the server closed the stream (no further item comes).
    bool AtEnd() {
        try {
            return units_->Next().kind == kivnet::ServerUnit::End;
        } catch (const adt::IOException&) {
            return true;  // reset by the server
        }
    }

private:
    static void ReadTemplate(const std::string& data, LoginResult& r) {
        adt::MemoryBuffer b;
        b.Assign(data.data(), static_cast<uint32_t>(data.size()));
        adt::TaggedBufferReader nested(b);
        for (uint8_t t = nested.NextTag(); nested.Ready(); t = nested.NextTag()) {
            if (t == 1) nested.ReadFixed(&r.idTemplate, 8);
            if (t == 2) r.idBlock = static_cast<uint32_t>(nested.ReadInt(2));
        }
    }

    kiv::platform::UniqueFd fd_;
    std::unique_ptr<FdInputStream> in_;
    std::unique_ptr<FdOutputStream> out_;
    std::unique_ptr<adt::StreamTaggedReader> reader_;
    std::unique_ptr<adt::StreamTaggedWriter> writer_;
    std::unique_ptr<kivnet::ServerItemReader> units_;
};

// Tagged body items.
inline std::string Body(std::initializer_list<std::pair<uint8_t, std::string_view>> items) {
    return kivnet::EncodeItems(items);
}
template <class T>
std::string_view RawOf(const T& v) {
    return {reinterpret_cast<const char*>(&v), sizeof v};
}

}  // namespace kva::test
