// The server's password rules: ServerProps reads those its connection announced and then the items
// of the server settings node 2, which override the length and may only add options, and
// TPasswordValidator enforces them before a new password is accepted. Every rejection is an
// Exception with the rule's Russian message; the checks run in the order characters, length,
// classes, difference (the last asks the session whether the password is the one it logged in
// with).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/intf/ComBase.h"
#include "rtl/intf/core_intf.h"
#include "rtl/intf/kivnet_intf.h"

namespace kiv {

enum TPasswordOption : uint8_t { poDiffer = 0, poComplex = 1 };
// A set of TPasswordOption in one byte: bit 0 poDiffer, bit 1 poComplex.
struct TPasswordOptions {
    uint8_t bits = 0;
    bool Has(TPasswordOption o) const { return bits & (1u << o); }
    void Add(TPasswordOption o) { bits = static_cast<uint8_t>(bits | (1u << o)); }
};

// The server settings node.
inline constexpr double kServerSettingsNode = 2;

struct TServerProps {
    TPasswordOptions options;
    int32_t limit = 0;  // minimum password length; 0 or below: none
    std::string realm;  // fixed salt of the password hashes (8-bit text); empty: none
};

// The content of node 2; raises the node storage's error (CheckError) when it cannot be read.
std::vector<uint8_t> ServerSettingsContent(IKivoraSession* session);

// Raises the node storage's error (CheckError) when node 2 cannot be read. A session without a
// connection gets the node's rules alone.
void ServerProps(IKivoraSession* session, TServerProps& props);

class TPasswordValidator {
public:
    // Keeps the kernel's session.
    explicit TPasswordValidator(IKivoraKernel* kernel);
    virtual ~TPasswordValidator() = default;
    TPasswordValidator(const TPasswordValidator&) = delete;
    TPasswordValidator& operator=(const TPasswordValidator&) = delete;

    // Reads the login and the rules once.
    void Init();
    // A text password (UTF-8): it must survive the conversion to code page 1251 unchanged, then
    // the 1251 form is checked.
    virtual void Validate(const std::string& newPassword);
    // A password in code page 1251.
    void ValidateAnsi(std::string_view newPassword);
    // Raises when the password is the one the session logged in with. Needs Init and a session
    // that answers IUserSecurity (assertions).
    void ValidateDifferPassword(std::string_view newPassword);

    double UserId() const { return userId_; }
    const std::string& Login() const { return login_; }
    int32_t LengthLimit() const { return lengthLimit_; }
    TPasswordOptions Options() const { return options_; }

private:
    double userId_ = 0;
    std::string login_;
    int32_t lengthLimit_ = 0;
    TPasswordOptions options_;
    ComPtr<IKivoraSession> session_;
    bool initialized_ = false;
};

}  // namespace kiv
