/*
 * Compares UTF-16 texts through an ICU collator that the constructor opens and the destructor
 * closes. The locale comes from the environment or the caller, and each failure to open it leads
 * to a plainer order, so Compare gives an answer in any case.
 */
#include "kivnet/rowsets/sort/SortCollator.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <cstdlib>

namespace kivnet {

std::string CollationLocaleName(const char* lcAll, const char* lcCollate, const char* lang) {
    const char* chosen = nullptr;
    for (const char* value : {lcAll, lcCollate, lang}) {
        if (value && *value) {
            chosen = value;
            break;
        }
    }
    if (!chosen) return {};
    std::string name(chosen);
    // Cut before the test below, so that "C.UTF-8" becomes "C" and counts as such.
    name = name.substr(0, name.find_first_of(".@"));
    if (name == "C" || name == "POSIX") return {};
    return name;
}

SortCollator::SortCollator()
    : SortCollator(CollationLocaleName(std::getenv("LC_ALL"), std::getenv("LC_COLLATE"), std::getenv("LANG"))) {}

SortCollator::SortCollator(const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open(locale.c_str(), &status);
    if (U_FAILURE(status)) {
        // Without the locale's data the root order still sorts every script.
        status = U_ZERO_ERROR;
        collator_ = ucol_open("", &status);
        if (U_FAILURE(status)) collator_ = nullptr;
    }
}

SortCollator::~SortCollator() {
    if (collator_) ucol_close(collator_);
}

int SortCollator::Compare(const char16_t* a, const char16_t* b) const noexcept {
    // Without any ICU data left, code units keep the order consistent.
    if (!collator_) return u_strcmp(a, b);
    // A length of -1 tells ICU that the text is zero-terminated.
    return static_cast<int>(ucol_strcoll(collator_, a, -1, b, -1));
}

std::string SortCollator::ValidLocale() const {
    if (!collator_) return {};
    UErrorCode status = U_ZERO_ERROR;
    const char* name = ucol_getLocaleByType(collator_, ULOC_VALID_LOCALE, &status);
    return U_SUCCESS(status) && name ? std::string(name) : std::string();
}

}  // namespace kivnet
