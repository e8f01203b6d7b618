/*
 * Builds the prefixes that place a checked text in a design and parses complete references back
 * into a target. ParseRef splits at the first colon, lets the prefix decide how many numbers
 * TakeNumber strips from the front, and has PathOf turn the remainder into the path.
 */
#include "rtl/intf/design/designer_spell_check.h"

#include <charconv>

namespace kiv::designer_spell_check {

std::string ComponentPrefix(int32_t index) { return "components:" + std::to_string(index) + "."; }

std::string DatamodelPrefix(int32_t a, int32_t b) {
    return std::string(kDatamodelPrefix) + std::to_string(a) + "." + std::to_string(b) + ".";
}

namespace {

// Reads the number at the start of rest and drops it with the full stop after it.
bool TakeNumber(std::string& rest, int32_t& n) {
    const char* begin = rest.data();
    const char* end = begin + rest.size();
    // An empty rest or a number too big for int32_t comes back as an error, so "dm:3." fails on
    // its second number.
    auto [stop, ec] = std::from_chars(begin, end, n);
    if (ec != std::errc() || stop == begin) return false;
    if (stop != end && *stop != '.') return false;
    // The last number may lack a stop: "12" empties rest, "12.5" leaves "5".
    rest.erase(0, static_cast<size_t>(stop - begin) + (stop != end ? 1 : 0));
    return true;
}

std::string PathOf(std::string rest) {
    for (char& c : rest)
        if (c == '.') c = ';';
    return rest;
}

}  // namespace

bool ParseRef(const std::string& ref, TRefTarget& target, std::string& error) {
    const size_t colon = ref.find(':');
    if (colon == std::string::npos) {
        error = "no prefix in ref: " + ref;
        return false;
    }
    const std::string prefix = ref.substr(0, colon);
    std::string rest = ref.substr(colon + 1);
    // Clears a reused target, so fields the part does not set hold their defaults.
    target = {};
    bool numbers = true;
    if (prefix == "root") {
        target.part = TRefPart::root;
    } else if (prefix == "components") {
        target.part = TRefPart::component;
        numbers = TakeNumber(rest, target.a);
    } else if (prefix == "dm") {
        target.part = TRefPart::datamodel;
        numbers = TakeNumber(rest, target.a) && TakeNumber(rest, target.b);
    } else if (prefix == "script") {
        target.part = TRefPart::script;
        numbers = TakeNumber(rest, target.line) && TakeNumber(rest, target.column) && rest.empty();
    } else {
        error = "unknown pfx: " + prefix;
        return false;
    }
    if (!numbers) {
        error = "malformed ref: " + ref;
        return false;
    }
    target.path = PathOf(rest);
    return true;
}

}  // namespace kiv::designer_spell_check
