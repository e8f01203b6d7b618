// The logins kva offers besides the password challenge, each one exchange in the server prelude
// that ends with the kva user it proves, or none (the caller then refuses the login):
// - the certificate login: an 8-byte random challenge (item 136) that the client signs with the
//   private key of one of the user's stored public keys; the SSH signature blob comes back in 136,
//   or 47 when the client gives up;
// - the integrated login: 46 to start, then GSSAPI tokens in item 45 {1 method, 202 token} both ways until the context
// is complete;
//   the client's principal must be a user of the service's realm.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "agent/AgentLog.h"
#include "agent/Database.h"
#include "kivnet/adt/streams/TaggedStreams.h"

namespace kva {

class KerberosAcceptor;

// What a login method needs of its connection.
class LoginChannel {
public:
    virtual adt::TaggedReader& Reader() = 0;
    // Writes under the connection's write lock and flushes.
    virtual void SendItems(const std::function<void(adt::TaggedWriter&)>& write) = 0;
    virtual void Log(AgentLog::Level level, const std::string& text) = 0;

protected:
    ~LoginChannel() = default;
};

// The service principal in the server prelude (131 = 2, then the name, UTF-8): the integrated
// login and the Kerberos check of the authentication request target it.
void AnnounceServicePrincipal(adt::TaggedWriter& writer, const KerberosAcceptor& acceptor);

std::optional<UserRecord> CertificateLogin(LoginChannel& channel, const UserKey& key);
std::optional<UserRecord> IntegratedLogin(LoginChannel& channel, const KerberosAcceptor& acceptor, Database& db);

// Whether signatureBlob is an SSH signature of data by the key of publicBlob, in the key's own
// algorithm.
bool VerifySshSignature(std::string_view publicBlob, std::string_view data, std::string_view signatureBlob);

// The key blob of an OpenSSH public key line ("type base64 comment"); empty when it is none.
std::string OpenSshPublicKeyBlob(std::string_view line);

// The token of an item 45 block {1: 4 bytes, 202: token}; false when the block is malformed.
bool ReadTokenItem(std::string_view block, std::string& token);
// The item 45 block for a token (method id 0).
std::string TokenItem(std::string_view token);

}  // namespace kva
