#include "kivnet/connection/HttpProxyTunnel.h"

#include <openssl/rand.h>

#include <cctype>
#include <cstdlib>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/auth/PasswordHash.h"
#include "kivnet/wire/DecimalText.h"

namespace kivnet {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr char kClientNonceCount[] = "00000001";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// Calls visit(line) for each line after a CR LF pair, up to the next CR LF pair.
template <class Visit>
void ForEachHeaderLine(std::string_view answer, Visit&& visit) {
    size_t at = answer.find(kCrLf);
    while (at != std::string_view::npos) {
        const size_t start = at + kCrLf.size();
        const size_t end = answer.find(kCrLf, start);
        if (end == std::string_view::npos) return;
        visit(answer.substr(start, end - start));
        at = end;
    }
}

uint8_t ReadByte(adt::InputStream& in) {
    uint8_t byte = 0;
    if (in.Read(&byte, 1) != 1) throw adt::Exception(kProxyErrorText);
    return byte;
}

std::string Quoted(std::string_view name, std::string_view value) {
    std::string text(name);
    text.append("=\"").append(value).append("\"");
    return text;
}

std::string DigestLine(const ProxyTarget& target, const ProxyAuthorization& auth, std::string_view clientNonce) {
    const std::string uri = std::string(target.host) + ":" + DecimalText(target.port);
    std::string ha1;
    Md5Hex(std::string(target.login) + ":" + auth.realm + ":" + std::string(target.password), ha1);
    std::string ha2;
    Md5Hex("CONNECT:" + uri, ha2);
    std::string source = ha1 + ":" + auth.nonce + ":";
    if (!auth.qop.empty()) source += std::string(kClientNonceCount) + ":" + std::string(clientNonce) + ":auth:";
    source += ha2;
    std::string response;
    Md5Hex(source, response);

    std::string line = "Proxy-authorization: Digest " + Quoted("username", target.login);
    if (!auth.realm.empty()) line += "," + Quoted("realm", auth.realm);
    line += "," + Quoted("nonce", auth.nonce);
    if (!auth.opaque.empty()) line += "," + Quoted("opaque", auth.opaque);
    if (!auth.qop.empty()) {
        line += ",qop=auth," + Quoted("cnonce", clientNonce) + ",nc=" + kClientNonceCount;
    }
    line += "," + Quoted("uri", uri) + "," + Quoted("algorithm", "MD5") + "," + Quoted("response", response);
    line += kCrLf;
    return line;
}

}  // namespace

void Md5Hex(std::string_view text, std::string& out) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (uint8_t byte : Md5Of({text})) {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 15]);
    }
}

std::string Base64Encode(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(4 * ((bytes.size() + 2) / 3));
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
        if (n > 1) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
        if (n > 2) v |= static_cast<uint8_t>(bytes[i + 2]);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(n > 1 ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back(n > 2 ? kAlphabet[v & 63] : '=');
    }
    return out;
}

void ParseDigestChallenge(std::string_view challenge, ProxyAuthorization& auth) {
    struct Field {
        std::string_view name;
        std::string* value;
    };
    const Field fields[] = {{"realm", &auth.realm},
                            {"nonce", &auth.nonce},
                            {"opaque", &auth.opaque},
                            {"qop", &auth.qop},
                            {"algorithm", &auth.algorithm}};
    for (const auto& [name, field] : fields) {
        field->clear();
        const size_t at = challenge.find(name);
        if (at == std::string_view::npos) continue;
        const size_t start = at + name.size() + 2;
        if (start > challenge.size()) continue;
        const size_t end = challenge.find('"', start);
        if (end == std::string_view::npos) continue;
        field->assign(challenge.substr(start, end - start));
    }
    if (!auth.algorithm.empty() && auth.algorithm != "MD5") auth.scheme = ProxyAuthorization::kNone;
}

std::string NewClientNonce() {
    uint8_t random[5];
    if (RAND_bytes(random, sizeof random) != 1) throw adt::Exception("RAND_bytes failed");
    std::string nonce;
    for (uint8_t r : random) nonce.push_back(static_cast<char>('a' + r % 26));
    return nonce;
}

std::string MakeProxyRequest(const ProxyTarget& target, const ProxyAuthorization& auth, std::string_view clientNonce) {
    std::string text = "CONNECT " + std::string(target.host) + ":" + DecimalText(target.port) + " HTTP/1.1\r\n";
    text += "User-agent: Vantor\r\n";
    if (auth.scheme == ProxyAuthorization::kBasic) {
        text += "Proxy-authorization: basic " +
                Base64Encode(std::string(target.login) + ":" + std::string(target.password)) + "\r\n";
    } else if (auth.scheme == ProxyAuthorization::kDigest) {
        text += DigestLine(target, auth, clientNonce);
    }
    text += kCrLf;
    return text;
}

std::string ReadProxyResponse(adt::InputStream& in, const ProxyLimits& limits) {
    std::string answer;
    while (answer.size() <= 4 || answer.compare(answer.size() - 4, 4, "\r\n\r\n") != 0) {
        if (answer.size() >= limits.maxHeader) throw adt::Exception(kProxyErrorText);
        answer.push_back(static_cast<char>(ReadByte(in)));
    }
    uint64_t length = 0;
    ForEachHeaderLine(answer, [&](std::string_view line) {
        constexpr std::string_view kName = "Content-Length: ";
        if (length == 0 && StartsWithNoCase(line, kName)) {
            length = std::strtoull(std::string(line.substr(kName.size())).c_str(), nullptr, 10);
        }
    });
    if (length > limits.maxBody) throw adt::Exception(kProxyErrorText);
    for (uint64_t i = 0; i < length; ++i) answer.push_back(static_cast<char>(ReadByte(in)));
    return answer;
}

ProxyOutcome ProxyConnect(adt::InputStream& in, adt::OutputStream& out, const ProxyTarget& target,
                          ProxyAuthorization& auth, const ProxyLimits& limits) {
    const std::string request = MakeProxyRequest(target, auth, NewClientNonce());
    out.Write(request.data(), static_cast<uint32_t>(request.size()));
    out.Flush();
    const std::string answer = ReadProxyResponse(in, limits);

    int status = -1;
    const size_t blank = answer.find(' ');
    if (blank != std::string::npos) status = std::atoi(answer.substr(blank + 1, 3).c_str());
    if (status == 200) return {ProxyOutcome::kOpen, {}};
    if (status == 407 && !target.login.empty() && auth.scheme == ProxyAuthorization::kNone) {
        ForEachHeaderLine(answer, [&](std::string_view line) {
            constexpr std::string_view kDigest = "Proxy-authenticate: Digest";
            if (StartsWithNoCase(line, kDigest)) {
                std::string_view challenge = line.substr(kDigest.size());
                while (!challenge.empty() && challenge.front() == ' ') challenge.remove_prefix(1);
                auth.scheme = ProxyAuthorization::kDigest;
                ParseDigestChallenge(challenge, auth);
            } else if (StartsWithNoCase(line, "Proxy-authenticate: Basic") &&
                       auth.scheme == ProxyAuthorization::kNone) {
                auth.scheme = ProxyAuthorization::kBasic;
            }
        });
        return {ProxyOutcome::kRetry, {}};
    }
    const size_t lineEnd = answer.find(kCrLf);
    return {ProxyOutcome::kRefused, std::string(kProxyErrorText) + "\r\n" +
                                        (lineEnd == std::string::npos ? std::string() : answer.substr(0, lineEnd))};
}

}  // namespace kivnet
