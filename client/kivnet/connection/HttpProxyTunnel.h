// The HTTP CONNECT tunnel through a proxy: one request and answer on a socket already connected
// to the proxy. The proxy may ask for authorisation (407); the answer chooses Basic or Digest
// (MD5, qop "auth") for the next request, which the caller sends on a new connection. Once the
// proxy answers 200 the socket carries the server's stream unchanged: the answer is read byte by
// byte, so nothing of that stream is consumed.
//
// A proxy's answer is outside input: its header and its body are read only up to fixed bounds, and
// an answer beyond them is the same proxy error as one cut short.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kivnet/adt/streams/Streams.h"

namespace kivnet {

// The text of every proxy failure.
inline constexpr char kProxyErrorText[] = "Ошибка при подключении к прокси-серверу.";

// The authorisation chosen for the proxy; lives as long as the connection.
struct ProxyAuthorization {
    enum Scheme : int32_t { kNone = 0, kBasic = 1, kDigest = 2 };
    int32_t scheme = kNone;
    std::string realm;
    std::string nonce;
    std::string opaque;
    std::string algorithm;
    std::string qop;
};

// Where the tunnel leads and who asks for it.
struct ProxyTarget {
    std::string_view host;
    uint16_t port = 0;
    std::string_view login;     // the proxy login, its bytes as given
    std::string_view password;  // the proxy password
};

struct ProxyLimits {
    uint32_t maxHeader = 65536;   // bytes up to and including the empty line
    uint32_t maxBody = 1u << 20;  // the largest Content-Length read
};

// Appends the MD5 digest of the bytes as 32 lower-case hexadecimal digits.
void Md5Hex(std::string_view text, std::string& out);
// RFC 4648 Base64 with '=' padding, no line breaks.
std::string Base64Encode(std::string_view bytes);
// Fills realm, nonce, opaque, qop and algorithm from a Digest challenge (quoted values only); an
// algorithm other than exactly "MD5" sets the scheme back to none.
void ParseDigestChallenge(std::string_view challenge, ProxyAuthorization& auth);

// The CONNECT request with the authorisation line of the chosen scheme. clientNonce: the five
// letters a Digest line carries.
std::string MakeProxyRequest(const ProxyTarget& target, const ProxyAuthorization& auth, std::string_view clientNonce);
// Five random letters, new for every call.
std::string NewClientNonce();

// Reads the answer: the header up to CR LF CR LF, then the Content-Length body. A stream that
// ends first, or an answer beyond the limits, raises adt::Exception with kProxyErrorText.
std::string ReadProxyResponse(adt::InputStream& in, const ProxyLimits& limits = {});

struct ProxyOutcome {
    enum Kind : uint8_t { kOpen, kRetry, kRefused };
    Kind kind = kRefused;
    std::string errorText;  // kRefused: kProxyErrorText, CR LF and the answer's first line
};

// One request and answer: kOpen on 200; kRetry on a 407 that asks again (a scheme may have been
// chosen: the next request on a new connection carries it); kRefused otherwise.
ProxyOutcome ProxyConnect(adt::InputStream& in, adt::OutputStream& out, const ProxyTarget& target,
                          ProxyAuthorization& auth, const ProxyLimits& limits = {});

}  // namespace kivnet
