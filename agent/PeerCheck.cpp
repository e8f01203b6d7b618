/*
 * Finds the owner of a loopback connection by searching the kernel's TCP table for the client's
 * socket. LoopbackPeerUid reads the whole table into memory, and FindSocketUid goes through it
 * line by line, comparing both endpoints. When the table cannot be opened or no row matches, the
 * result is empty, which callers must keep apart from uid 0.
 */
#include "agent/PeerCheck.h"

#include <arpa/inet.h>
#include <fcntl.h>

#include <cstdint>
#include <cstdlib>

#include "platform/posix/PosixCalls.h"

namespace kva {
namespace {

// "0100007F:1F90": the address as the kernel prints its 32 bits, then the port in host order.
bool ParseEndpoint(std::string_view text, uint32_t& address, uint16_t& port) {
    // Eight hex digits, a colon and four more make 13 characters; an address of another length is
    // refused.
    const size_t colon = text.find(':');
    if (colon != 8 || text.size() != 13) return false;
    const std::string a(text.substr(0, 8)), p(text.substr(9));
    char* end = nullptr;
    // The kernel prints the address as a native integer, so it compares directly with s_addr. The
    // port is printed in host order, 1F90 being 8080, which is why the caller applies ntohs to its
    // side.
    address = static_cast<uint32_t>(std::strtoul(a.c_str(), &end, 16));
    if (*end != '\0') return false;
    port = static_cast<uint16_t>(std::strtoul(p.c_str(), &end, 16));
    return *end == '\0';
}

// The blank-separated fields of one line.
size_t Fields(std::string_view line, std::string_view* out, size_t most) {
    size_t count = 0;
    for (size_t at = 0; count < most;) {
        // Skips a whole run of blanks, since the table pads its columns. The fields are views into
        // line and live no longer than its text.
        at = line.find_first_not_of(' ', at);
        if (at == std::string_view::npos) break;
        const size_t stop = std::min(line.find(' ', at), line.size());
        out[count++] = line.substr(at, stop - at);
        at = stop;
    }
    return count;
}

}  // namespace

std::optional<uid_t> FindSocketUid(std::string_view table, const sockaddr_in& peer, const sockaddr_in& local) {
    // Fields: sl, local address, remote address, state, queues, timer, retransmits, uid, ...
    constexpr size_t kLocal = 1, kRemote = 2, kUid = 7, kCount = 8;
    size_t start = table.find('\n');  // the heading
    // Ends at a missing newline as well as at one that closes the text, with no line after it.
    while (start != std::string_view::npos && start + 1 < table.size()) {
        const size_t stop = table.find('\n', start + 1);
        const std::string_view line =
            table.substr(start + 1, (stop == std::string_view::npos ? table.size() : stop) - start - 1);
        start = stop;
        std::string_view f[kCount];
        if (Fields(line, f, kCount) != kCount) continue;
        uint32_t la = 0, ra = 0;
        uint16_t lp = 0, rp = 0;
        if (!ParseEndpoint(f[kLocal], la, lp) || !ParseEndpoint(f[kRemote], ra, rp)) continue;
        // The wanted row is the client's own, so its local end is peer. Both ends of a loopback
        // connection are in the table; the accepted socket's row has them the other way round and
        // carries the uid of the serving side.
        if (la != peer.sin_addr.s_addr || lp != ntohs(peer.sin_port) || ra != local.sin_addr.s_addr ||
            rp != ntohs(local.sin_port)) {
            continue;
        }
        const std::string uid(f[kUid]);
        char* end = nullptr;
        const unsigned long value = std::strtoul(uid.c_str(), &end, 10);
        // A matching row with an unreadable uid ends the search without an answer.
        if (uid.empty() || *end != '\0') return std::nullopt;
        return static_cast<uid_t>(value);
    }
    return std::nullopt;
}

std::optional<uid_t> LoopbackPeerUid(const sockaddr_in& peer, const sockaddr_in& local) {
    kiv::platform::UniqueFd fd = kiv::platform::OpenFile("/proc/net/tcp", O_RDONLY, 0, kiv::platform::Links::Follow);
    if (!fd) return std::nullopt;
    std::string table;
    char buffer[65536];
    // One read may return just part of the table and stop inside a line, so the pieces are joined
    // before any parsing.
    for (;;) {
        const ssize_t n = kiv::platform::ReadSome(fd.Get(), buffer, sizeof buffer);
        if (n <= 0) break;
        table.append(buffer, static_cast<size_t>(n));
    }
    return FindSocketUid(table, peer, local);
}

}  // namespace kva
