// The session's password services: the check against the password the connection logs in with,
// salts and the salted hash of the login.
#pragma once

#include "kivnet/connection/ServerConnection.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

// 16 upper-case hexadecimal characters of 8 bytes from the system's cryptographic source.
std::string MakeSaltText();

// Part of the session object, whose count and identities it shares.
class SessionSecurity : public kiv::IUserSecurity {
public:
    explicit SessionSecurity(ServerConnection& connection) noexcept : connection_(connection) {}

    bool CheckPassword(const char* password) noexcept override;
    // Servers above 5.2.2042 take hashed passwords.
    bool IsPasswordHashSupported() noexcept override;
    int32_t GetPasswordHashSize() noexcept override { return 32; }
    int32_t GetSaltSize() noexcept override { return 16; }
    // On a failure of the random source the salt is left empty (and the failure logged).
    void MakeSalt(std::vector<uint8_t>& salt) noexcept override;
    void MakePasswordHash(std::vector<uint8_t>& hash, const char* userName, const char* password,
                          const std::vector<uint8_t>& salt) noexcept override;

protected:
    ~SessionSecurity() = default;

private:
    ServerConnection& connection_;
};

}  // namespace kivnet
