/*
 * Collects the server's password rules and checks new passwords against them. Init loads the login
 * and the rules through ServerProps and keeps them, so a validator does not notice settings
 * changed later. ValidateAnsi calls Init itself; only a direct call of ValidateDifferPassword
 * needs it done beforehand. A text password is converted to code page 1251 for the length and
 * class checks and back to text for the comparison with the session's own.
 */
#include "rtl/core/Users.h"

#include <vector>

#include "rtl/core/core_utils.h"
#include "rtl/core/sec_utils.h"
#include "rtl/tools/Bugs.h"
#include "rtl/tools/ErrorChecks.h"
#include "rtl/tools/StringConversions.h"
#include "rtl/tools/TaggedIO.h"

namespace kiv {

namespace {

// Items of the server settings node.
constexpr TBinTag kLimitItem = 2;
constexpr TBinTag kOptionsItem = 4;
constexpr TBinTag kRealmItem = 9;

constexpr int kLoginBufferSize = 1025;

}  // namespace

std::vector<uint8_t> ServerSettingsContent(IKivoraSession* session) {
    return ReadNodeContent(session, kServerSettingsNode);
}

void ServerProps(IKivoraSession* session, TServerProps& props) {
    // Options can only be added below, so whatever the caller's structure held before must be
    // cleared first.
    props = {};
    const std::vector<uint8_t> content = ServerSettingsContent(session);
    ComPtr<IConnection> connection;
    session->GetConnection(connection.Put());
    if (connection) {
        TConnectionInfo info;
        connection->GetConnectionInfo(info);
        // The connection's values go in before the node is read, so that a length item in the node
        // replaces this one.
        props.limit = info.serverAuthPasswordMinLength;
        if (info.serverAuthPasswordComplex) props.options.Add(poComplex);
        if (info.serverAuthPasswordDifferent) props.options.Add(poDiffer);
    }
    TMemoryTaggedReader reader(content.data(), content.size());
    while (TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case kLimitItem: props.limit = reader.GetInt(); break;
            case kOptionsItem: {
                const uint32_t set = reader.GetSet();
                // A set of 3 adds both options. A set of 0 adds none, and an option the connection
                // announced stays in force.
                if (set & 1) props.options.Add(poDiffer);
                if (set & 2) props.options.Add(poComplex);
                break;
            }
            case kRealmItem: props.realm = reader.GetAnsi(); break;
            default: break;  // NextTag skips what is left of it
        }
    }
}

// The kernel must not be null, since it is used at once. A null session is noticed only by the
// assertion in Init.
TPasswordValidator::TPasswordValidator(IKivoraKernel* kernel) : session_(kernel->GetKivoraSession()) {}

// Until this has run, the getters return zero, an empty login and no options.
void TPasswordValidator::Init() {
    if (initialized_) return;
    KIV_ASSERT(session_);
    char name[kLoginBufferSize] = {};
    session_->GetLoginInfo(&userId_, name, kLoginBufferSize, nullptr);
    login_ = name;
    TServerProps props;
    ServerProps(session_.Get(), props);
    lengthLimit_ = props.limit;
    options_ = props.options;
    // Set last, so that an exception while the rules are read leaves the validator uninitialised
    // and the next call tries again.
    initialized_ = true;
}

void TPasswordValidator::Validate(const std::string& newPassword) {
    const std::string ansi = PasswordToAnsi(newPassword);
    ValidateAnsi(ansi);
}

void TPasswordValidator::ValidateAnsi(std::string_view newPassword) {
    Init();
    // A character of code page 1251 is one byte, so the size counts characters: with a limit of 8,
    // seven are refused and eight pass. The limit is tested for being positive first, because a
    // negative one would turn into a huge size_t.
    if (lengthLimit_ > 0 && newPassword.size() < static_cast<size_t>(lengthLimit_))
        throw Exception("Длина пароля должна быть не менее " + std::to_string(lengthLimit_) + " символов");
    if (options_.Has(poComplex)) {
        // The letter and digit classes are ASCII only, so a Cyrillic letter or a space counts as
        // other. "Abc123" is refused for want of a fourth class, while "Abc123!" passes.
        bool upper = false, lower = false, digit = false, other = false;
        for (char c : newPassword) {
            if (c >= 'A' && c <= 'Z')
                upper = true;
            else if (c >= 'a' && c <= 'z')
                lower = true;
            else if (c >= '0' && c <= '9')
                digit = true;
            else
                other = true;
        }
        if (!(upper && lower && digit && other))
            throw Exception("Пароль должен состоять из набора букв разных регистров, цифр, специальных символов");
    }
    if (options_.Has(poDiffer)) ValidateDifferPassword(newPassword);
}

void TPasswordValidator::ValidateDifferPassword(std::string_view newPassword) {
    KIV_ASSERT(initialized_);
    const ComPtr<IUserSecurity> security = session_.As<IUserSecurity>();
    KIV_ASSERT(security);
    // The connection keeps the password it logs in with as the host gave it, in UTF-8.
    const std::string text = AnsiToString(newPassword);
    if (security->CheckPassword(text.c_str())) throw Exception("Новый пароль должен отличаться от старого");
}

}  // namespace kiv
