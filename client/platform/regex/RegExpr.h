// Regular expressions over PCRE2 for texts the user typed: a pattern is compiled once and kept;
// subjects are UTF-8 and "\w" keeps the library's ASCII meaning; a match of length zero never
// counts; every match runs under a match limit and a depth limit, and a limit reached counts as
// no match, reported once per pattern by its name (never the subject).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::platform {

class TRegExpr {
public:
    // Told once, with the pattern's name, when a match of this pattern reached a limit.
    using TLimitReport = std::function<void(const std::string& patternName)>;

    // The limits every match runs under: enough for the lines of a script, far below a hang.
    static constexpr uint32_t kMatchLimit = 200000;
    static constexpr uint32_t kDepthLimit = 2000;

    // Raises std::invalid_argument naming the pattern and the offset when it does not compile.
    TRegExpr(std::string name, std::string_view pattern, TLimitReport onLimit = {});
    ~TRegExpr();
    TRegExpr(const TRegExpr&) = delete;
    TRegExpr& operator=(const TRegExpr&) = delete;

    // A span of the subject; begin == npos for a group that took no part.
    struct TSpan {
        size_t begin = std::string_view::npos;
        size_t end = std::string_view::npos;
        bool Matched() const { return begin != std::string_view::npos; }
    };

    // The first match starting at or after start; groups[0] is the whole match. False when there
    // is none (or a limit was reached).
    bool Exec(std::string_view subject, size_t start, std::vector<TSpan>& groups) const;
    // Capture group `group` of the first match, empty when there is no match.
    std::string FirstGroup(std::string_view subject, int group) const;
    // The pieces between the matches, in order; the piece after the last match is always there,
    // even when empty.
    std::vector<std::string> Split(std::string_view subject) const;

    const std::string& Name() const { return FName; }
    // How many matches reached a limit so far.
    int LimitHits() const { return FLimitHits.load(std::memory_order_relaxed); }

private:
    std::string FName;
    TLimitReport FOnLimit;
    void* FCode = nullptr;     // pcre2_code
    void* FContext = nullptr;  // pcre2_match_context
    mutable std::atomic<int> FLimitHits{0};
};

}  // namespace kiv::platform
