// A PCRE2 pattern from a client, run with bounds: a match limit, a depth limit and a time bound
// over all the matches of one search, so a catastrophic pattern ends with an error.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace kva {

// Single-byte case folding for names and identifiers: ASCII and the Cyrillic letters of code page
// 1251, so that searches compare them case-insensitively.
std::string FoldedName(std::string_view text);

class NamePattern {
public:
    // Throws TreeError for a pattern that does not compile or is longer than 1,024 bytes.
    // Pattern and texts are Windows-1251, matched case-insensitively in ASCII and Cyrillic.
    NamePattern(std::string_view pattern, std::chrono::milliseconds bound);
    ~NamePattern();
    NamePattern(const NamePattern&) = delete;
    NamePattern& operator=(const NamePattern&) = delete;

    // Throws TreeError when a limit or the time bound is reached.
    bool Matches(std::string_view text);

private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
    std::chrono::steady_clock::time_point until_;
};

// Single-byte case folding for names: ASCII and the Cyrillic letters of code page 1251.
std::string FoldedName(std::string_view text);

}  // namespace kva
