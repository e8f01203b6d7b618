// Endpoints between processes of one user: Unix-domain stream sockets in a private folder, one
// message and its reply at a time. Each message is a 32-bit little-endian length and the body.
// Whichever side accepts or connects checks the peer's user with SO_PEERCRED; a peer of another
// user is closed before anything it sent is read, and nothing is sent to it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/posix/UniqueFd.h"

namespace kiv::platform {

// The longest body either side takes; a longer length closes the connection.
inline constexpr std::size_t kMaxLocalMessage = 1u << 20;

// A non-blocking listening socket at path; a socket file left there by a process that is gone is
// replaced. Invalid with errno when it cannot be made (ENAMETOOLONG for a path the socket address
// cannot hold).
UniqueFd ListenLocal(const std::string& path);

struct TLocalPeer {
    UniqueFd fd;
    pid_t pid = 0;
    uid_t uid = 0;
};
enum class TAcceptResult { None, Accepted, Refused };
// Takes one waiting connection. A peer whose user is not owner is closed unanswered (Refused, with
// its pid and uid left in peer for the log); None when no connection waits.
TAcceptResult AcceptLocal(int listener, uid_t owner, TLocalPeer& peer);

// Connects to the endpoint at path within timeoutMs and checks that the listening process runs as
// owner. Invalid with errno when it cannot: ECONNREFUSED when no process listens there any more,
// ETIMEDOUT, EACCES for a listener of another user.
UniqueFd ConnectLocal(const std::string& path, uid_t owner, int timeoutMs);

// One message, within timeoutMs; false with errno when the peer is gone (EPIPE), does not take it
// in time (ETIMEDOUT), or the body is longer than kMaxLocalMessage (EMSGSIZE).
bool SendLocalMessage(int fd, const std::string& body, int timeoutMs);
// One message, within timeoutMs; false with errno when the peer closed (ECONNRESET), sent nothing
// in time (ETIMEDOUT) or announced more than kMaxLocalMessage bytes (EMSGSIZE).
bool ReceiveLocalMessage(int fd, std::string& body, int timeoutMs);

// The names of the sockets in folder whose names begin with prefix, in name order.
std::vector<std::string> ListLocalEndpoints(const std::string& folder, const std::string& prefix);

}  // namespace kiv::platform
