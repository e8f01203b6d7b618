#include "kivnet/connection/AgentEnumeration.h"

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/net/Socket.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/wire/WireItems.h"

namespace kivnet {
namespace {

constexpr int32_t kProtocol = 10;
constexpr uint8_t kSignature[6] = {'t', 'i', 'o', 0, 1, 0};

bool AddressCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

size_t RunEnd(std::string_view text, size_t at) {
    while (at < text.size() && AddressCharacter(text[at])) ++at;
    return at;
}

void WriteCompactText(adt::TaggedWriter& w, uint8_t tag, std::string_view utf8) {
    const std::string text = CompactTextFromUtf8(utf8);
    w.WriteTag(tag, text.data(), static_cast<uint32_t>(text.size()));
}

}  // namespace

AgentServerAddress SplitAgentServerAddress(const char* serverAddress) {
    const std::string_view text = serverAddress ? std::string_view(serverAddress) : std::string_view();
    AgentServerAddress out;
    size_t at = 0;
    while (at < text.size() && !AddressCharacter(text[at])) ++at;
    size_t end = RunEnd(text, at);
    out.host.assign(text.substr(at, end - at));
    if (out.host.empty()) return out;
    at = end;
    if (at < text.size() && text[at] == ':') {
        end = RunEnd(text, at + 1);
        out.port.assign(text.substr(at + 1, end - at - 1));
        at = end;
    }
    if (at < text.size() && text[at] == '/') {
        out.hasFilter = true;
        out.filter.assign(text.substr(at + 1));
    }
    return out;
}

void EnumerateServerAgents(const char* serverAddress, const char* filter, kiv::IAgentEnumerator& enumerator,
                           uint16_t defaultPort, const AgentEnumerationTimings& timings) {
    const AgentServerAddress address = SplitAgentServerAddress(serverAddress);
    if (address.host.empty()) return;
    adt::String host;
    uint16_t port = 0;
    adt::ParseHostAndPort((address.host + ":" + address.port).c_str(), host, port);
    adt::SocketAddress target;
    target.address = adt::ResolveHost(host.c_str());
    target.port = port != 0 ? port : defaultPort;

    // The dialog may list agents before any session connected.
    adt::StartWinSock();
    adt::SocketStream stream;
    adt::Socket& socket = stream.GetSocket();
    socket.Connect(target, timings.connectMs);
    socket.SetReadTimeout(timings.readMs);
    {
        adt::StreamTaggedWriter writer(stream);
        writer.WriteTag(201, kSignature, sizeof kSignature);
        writer.WriteInt(7, kProtocol);
        adt::MemoryTaggedWriter nested;
        if (filter) WriteCompactText(nested, 61, address.hasFilter ? std::string_view(address.filter) : filter);
        WriteCompactText(nested, 44, address.host);
        writer.WriteNested(32, nested);
        writer.WriteTag(9, nullptr, 0);
        writer.Flush();
    }
    adt::StreamTaggedReader reader(stream);
    reader.ReadStreamHeader();
    adt::String name, description;
    for (uint8_t tag = reader.NextTag(); tag != 0 && tag != 9; tag = reader.NextTag()) {
        switch (tag) {
            case 52:
                name = "";
                description = "";
                break;
            case 54: reader.ReadUtf8String(name); break;
            case 55: reader.ReadUtf8String(description); break;
            case 53: enumerator.AddAgent(name.c_str(), description.c_str()); break;
            default: break;  // skipped by the next NextTag
        }
    }
    socket.Close();
}

}  // namespace kivnet
