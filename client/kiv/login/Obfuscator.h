// The program's own scrambling of byte strings with a repeating key, an older form of the saved
// proxy passwords that the login settings still read (new values are protected instead). The
// operation is its own inverse; the result has the source's length and may hold zero bytes.
#pragma once

#include <string>
#include <string_view>

namespace kiv {

// Each source byte XOR the key byte at a position that steps on and wraps after the key's last
// byte. An empty key leaves the bytes as they are.
void ScrambleString(std::string_view source, std::string_view key, std::string& result);
void UnscrambleString(std::string_view source, std::string_view key, std::string& result);

}  // namespace kiv
