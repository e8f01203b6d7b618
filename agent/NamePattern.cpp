// Compiles a pattern once and matches it against many texts under limits on size, effort and time.
// Pattern and texts pass through the same conversion to UTF-8, and the deadline runs from
// construction, not from the first match. FoldedName stands apart and works on the bytes without
// PCRE2. The macro must come before pcre2.h, which picks its 8-bit functions by it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "agent/NamePattern.h"

#include <pcre2.h>

#include "agent/TreeStore.h"
#include "platform/text/CodePages.h"

namespace kva {
namespace {

constexpr size_t kMaxPattern = 1024;
constexpr uint32_t kMatchLimit = 100000;
constexpr uint32_t kDepthLimit = 1000;

// Names and patterns are Windows-1251; PCRE2 folds the case of Cyrillic letters only in UTF mode,
// so both are matched as UTF-8 copies.
std::string Utf8Of(std::string_view ansi) {
    // One byte of code page 1251 gives one UTF-16 unit, so a buffer of the input's size is enough.
    std::u16string wide(ansi.size(), u'\0');
    const int n = kiv::platform::MultiByteToWide(1251, ansi, wide.data(), static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return kiv::platform::Utf16ToUtf8(wide);
}

}  // namespace

std::string FoldedName(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        const auto u = static_cast<unsigned char>(ch);
        // Upper and lower case lie 32 apart in ASCII and in the range from 0xC0, so 0xC0 becomes
        // 0xE0; only 0xA8 pairs with 0xB8. The length never changes, which NodeByIdentifier relies
        // on.
        if (u >= 'A' && u <= 'Z')
            ch = static_cast<char>(u + 32);
        else if (u >= 0xC0 && u <= 0xDF)
            ch = static_cast<char>(u + 32);
        else if (u == 0xA8)
            ch = static_cast<char>(0xB8);
    }
    return out;
}

struct NamePattern::Compiled {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_match_data* data = nullptr;
    // Also runs when the NamePattern constructor throws halfway; the PCRE2 free functions accept
    // the null pointers left then.
    ~Compiled() {
        pcre2_match_data_free(data);
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

NamePattern::NamePattern(std::string_view pattern, std::chrono::milliseconds bound)
    : compiled_(std::make_unique<Compiled>()), until_(std::chrono::steady_clock::now() + bound) {
    if (pattern.size() > kMaxPattern) throw TreeError("Слишком длинное регулярное выражение");
    int error = 0;
    PCRE2_SIZE offset = 0;
    const std::string utf8 = Utf8Of(pattern);
    compiled_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(), PCRE2_UTF | PCRE2_CASELESS,
                                    &error, &offset, nullptr);
    if (!compiled_->code) throw TreeError("Неверное регулярное выражение");
    compiled_->context = pcre2_match_context_create(nullptr);
    compiled_->data = pcre2_match_data_create_from_pattern(compiled_->code, nullptr);
    if (!compiled_->context || !compiled_->data) throw std::bad_alloc();
    pcre2_set_match_limit(compiled_->context, kMatchLimit);
    pcre2_set_depth_limit(compiled_->context, kDepthLimit);
}

NamePattern::~NamePattern() = default;

bool NamePattern::Matches(std::string_view text) {
    // The clock is read between matches only; inside one match the match and depth limits bound
    // the work.
    if (std::chrono::steady_clock::now() > until_)
        throw TreeError("Поиск по регулярному выражению занял слишком много времени");
    const std::string utf8 = Utf8Of(text);
    const int rc = pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(), 0, 0,
                               compiled_->data, compiled_->context);
    if (rc >= 0) return true;
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    // Reaching a limit is an error, not a mismatch, so a search never passes over a name it could
    // not decide on.
    throw TreeError("Регулярное выражение слишком сложное");
}

}  // namespace kva
