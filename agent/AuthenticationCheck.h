// The authentication request (command 139): on a logged-in connection the client has kva check a
// name and secret. The body names the user (20) and the client's domain (41). When kva has a
// Kerberos service key and the domain is its realm, the check is a Kerberos exchange (the client
// gets a ticket with the name and secret and presents it); otherwise it is the salted
// challenge-response of the password login. Each client answer comes as one parameter chunk; a
// passed check ends with the user's id in the result info (38), a failed one with the refusal.
#pragma once

namespace kva {

class RequestContext;

void AuthenticationCheck(RequestContext& request);

}  // namespace kva
