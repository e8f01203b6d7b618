/*
 * Makes salts and login hashes and checks the password. The salt is handled as its 16 characters
 * of hexadecimal text, not as the 8 raw bytes, both when it is made and when it is hashed.
 * Failures are reported and show up as false or as an empty vector.
 */
#include "kivnet/session/SessionSecurity.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <exception>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/host/HostValues.h"
#include "kivnet/auth/PasswordHash.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/SyncExecutor.h"
#include "platform/posix/PosixCalls.h"

namespace kivnet {

namespace {
constexpr uint32_t kFirstHashingServer = 0x050207FA;
constexpr size_t kSaltBytes = 8;
}  // namespace

std::string MakeSaltText() {
    uint8_t bytes[kSaltBytes];
    size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may deliver fewer bytes than asked for, so each turn requests only the rest.
        const ssize_t n = kiv::platform::RetryOnEintr([&] { return getrandom(bytes + got, sizeof bytes - got, 0); });
        if (n < 0) throw adt::Exception("Нет источника случайных чисел");
        got += static_cast<size_t>(n);
    }
    char text[2 * kSaltBytes + 1];
    // Each call writes two digits and a zero that the next call overwrites; the last zero lands at
    // index 16, hence the extra char.
    for (size_t i = 0; i < kSaltBytes; ++i) std::snprintf(text + 2 * i, 3, "%02X", bytes[i]);
    return std::string(text, 2 * kSaltBytes);
}

bool SessionSecurity::CheckPassword(const char* password) noexcept {
    try {
        return connection_.PasswordEquals(password);
    } catch (const std::exception& e) {
        ReportAsyncException(e);
        return false;
    }
}

bool SessionSecurity::IsPasswordHashSupported() noexcept {
    return connection_.PackedServerVersion() > kFirstHashingServer;
}

void SessionSecurity::MakeSalt(std::vector<uint8_t>& salt) noexcept {
    try {
        const std::string text = MakeSaltText();
        AssignHostBytes(salt, text.data(), text.size());
    } catch (const std::exception& e) {
        AssignHostBytes(salt, nullptr, 0);
        ReportAsyncException(e);
    }
}

void SessionSecurity::MakePasswordHash(std::vector<uint8_t>& hash, const char* userName, const char* password,
                                       const std::vector<uint8_t>& salt) noexcept {
    try {
        // A salt of another length gives an empty hash without a report.
        if (HostLength(salt) != 16) {
            AssignHostBytes(hash, nullptr, 0);
            return;
        }
        const std::string_view saltText(reinterpret_cast<const char*>(HostBytes(salt)), 16);
        const Sha256Digest digest =
            MakePasswordHashSHA256(userName ? userName : "", saltText, password ? password : "");
        AssignHostBytes(hash, digest.data(), digest.size());
    } catch (const std::exception& e) {
        AssignHostBytes(hash, nullptr, 0);
        ReportAsyncException(e);
    }
}

}  // namespace kivnet
