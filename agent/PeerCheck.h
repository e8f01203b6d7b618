// Who is on the other end of a loopback TCP connection: the kernel's socket table lists the
// connecting socket with the uid of the process that made it, the way an ident service answers.
// An embedded kva serves only its own OS user, so that another user of the machine cannot reach
// the local agent (and its data) through the loopback port.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace kva {

// The uid of the socket whose own end is peer and whose far end is local (the connecting side of
// an accepted connection), from the text of /proc/net/tcp; none when it is not listed.
std::optional<uid_t> FindSocketUid(std::string_view table, const sockaddr_in& peer, const sockaddr_in& local);

// The same looked up in the system's table now.
std::optional<uid_t> LoopbackPeerUid(const sockaddr_in& peer, const sockaddr_in& local);

}  // namespace kva
