// What the client of a failed request is told. A refusal (TreeError) says its own reason; any
// other exception is kva's own failure, whose message may quote SQL, tables or columns: the
// client gets a Russian text with the kind of failure and the message goes to kva's log.
#pragma once

#include <exception>
#include <string>

namespace kva {

// Whether e is a refusal with a text for the client.
bool IsRefusal(const std::exception& e);

// The error text (UTF-8) of a failed request.
std::string FailureText(const std::exception& e);

}  // namespace kva
