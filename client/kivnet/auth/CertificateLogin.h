// The client side of the certificate login: the key file of the user in the client keys folder,
// and the signature of the server's 8-byte challenge made with it.
//
// The key name is the second user name (or the explicit authorised key), else the user name. With
// a connect host the server's own file "<keys>/<name>@<host>.ppk" is taken when it exists, else the
// general "<keys>/<name>.ppk". Its private key is kept unencrypted, so the file's mode is its only
// protection: a file that others may read or write, or that another user owns, is refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kivnet {

// The largest signature the login sends.
constexpr int32_t kLoginSignatureSize = 1032;

// The key file a login would read (it need not exist).
std::string LoginKeyFilePath(const std::string& keysFolder, const std::string& keyName, const std::string& host);

// True with the signature blob; false after the reason was logged at ERR. A read that fails
// after the open raises the library's file error.
bool SignLoginChallenge(const std::string& keysFolder, const std::string& keyName, const std::string& host,
                        std::string_view challenge, std::string& signature);

}  // namespace kivnet
