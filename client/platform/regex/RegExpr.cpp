#include "platform/regex/RegExpr.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <stdexcept>

namespace kiv::platform {

namespace {
pcre2_code* Code(void* p) { return static_cast<pcre2_code*>(p); }
pcre2_match_context* Context(void* p) { return static_cast<pcre2_match_context*>(p); }

struct MatchDataFree {
    void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataFree>;

// One match block per thread serves every pattern with few groups: it keeps the library's
// backtracking frames between matches instead of allocating them for each.
constexpr uint32_t kSharedPairs = 32;
pcre2_match_data* SharedMatchData() {
    thread_local MatchData data(pcre2_match_data_create(kSharedPairs, nullptr));
    return data.get();
}
}  // namespace

TRegExpr::TRegExpr(std::string name, std::string_view pattern, TLimitReport onLimit)
    : FName(std::move(name)), FOnLimit(std::move(onLimit)) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // UTF-8 subjects; PCRE2_UCP is left off so that \w, \d and \s stay ASCII.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF, &error,
                                     &offset, nullptr);
    if (!code) {
        PCRE2_UCHAR text[256];
        pcre2_get_error_message(error, text, sizeof text);
        throw std::invalid_argument("pattern " + FName + " at " + std::to_string(offset) + ": " +
                                    reinterpret_cast<const char*>(text));
    }
    FCode = code;
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context, kMatchLimit);
    pcre2_set_depth_limit(context, kDepthLimit);
    FContext = context;
}

TRegExpr::~TRegExpr() {
    pcre2_match_context_free(Context(FContext));
    pcre2_code_free(Code(FCode));
}

bool TRegExpr::Exec(std::string_view subject, size_t start, std::vector<TSpan>& groups) const {
    groups.clear();
    if (start > subject.size()) return false;
    uint32_t captures = 0;
    pcre2_pattern_info(Code(FCode), PCRE2_INFO_CAPTURECOUNT, &captures);
    MatchData own;
    pcre2_match_data* data = SharedMatchData();
    if (captures + 1 > kSharedPairs) {
        own.reset(pcre2_match_data_create_from_pattern(Code(FCode), nullptr));
        data = own.get();
    }
    // A subject that is not valid UTF-8 is refused by the library: no match.
    const int rc = pcre2_match(Code(FCode), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                               PCRE2_NOTEMPTY, data, Context(FContext));
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT) {
        if (FLimitHits.fetch_add(1, std::memory_order_relaxed) == 0 && FOnLimit) FOnLimit(FName);
        return false;
    }
    if (rc <= 0) return false;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    const uint32_t pairs = captures + 1;
    groups.resize(pairs);
    for (uint32_t i = 0; i < pairs && i < static_cast<uint32_t>(rc); ++i)
        if (ovector[2 * i] != PCRE2_UNSET) groups[i] = {ovector[2 * i], ovector[2 * i + 1]};
    return true;
}

std::string TRegExpr::FirstGroup(std::string_view subject, int group) const {
    std::vector<TSpan> groups;
    if (!Exec(subject, 0, groups) || group < 0 || static_cast<size_t>(group) >= groups.size() ||
        !groups[group].Matched())
        return {};
    return std::string(subject.substr(groups[group].begin, groups[group].end - groups[group].begin));
}

std::vector<std::string> TRegExpr::Split(std::string_view subject) const {
    std::vector<std::string> pieces;
    std::vector<TSpan> groups;
    size_t from = 0;
    size_t at = 0;
    while (at <= subject.size() && Exec(subject, at, groups)) {
        pieces.emplace_back(subject.substr(from, groups[0].begin - from));
        from = groups[0].end;
        at = from;
    }
    pieces.emplace_back(subject.substr(from));
    return pieces;
}

}  // namespace kiv::platform
