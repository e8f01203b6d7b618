/*
 * Runs the same XOR in both directions, so UnscrambleString simply forwards to ScrambleString.
 */
#include "kiv/login/Obfuscator.h"

namespace kiv {

void ScrambleString(std::string_view source, std::string_view key, std::string& result) {
    result.assign(source.data(), source.size());
    // Also keeps the modulo below from dividing by zero.
    if (key.empty()) return;
    for (size_t i = 0; i < result.size(); ++i) result[i] = static_cast<char>(result[i] ^ key[i % key.size()]);
}

void UnscrambleString(std::string_view source, std::string_view key, std::string& result) {
    ScrambleString(source, key, result);
}

}  // namespace kiv
