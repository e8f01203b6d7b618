// The order of UTF-16 texts in a local sort: ICU's collator for the user's collation locale, with
// ICU's default strength (case and accents count, lower case first), the Linux counterpart of the
// user default locale's string comparison. One is made per sort.
#pragma once

#include <string>

struct UCollator;

namespace kivnet {

// The locale whose collation the user asked for: the first of LC_ALL, LC_COLLATE and LANG that is
// set and not empty, without its code set (".UTF-8") and modifier ("@euro"); "C" and "POSIX" give
// the empty name of ICU's root order. Nil arguments count as unset.
std::string CollationLocaleName(const char* lcAll, const char* lcCollate, const char* lang);

class SortCollator {
public:
    // The locale of the process environment.
    SortCollator();
    // An ICU locale name ("ru_RU"); one ICU does not know falls back to its nearest, then to root.
    explicit SortCollator(const std::string& locale);
    ~SortCollator();
    SortCollator(const SortCollator&) = delete;
    SortCollator& operator=(const SortCollator&) = delete;

    // Negative, 0 or positive, for zero-terminated texts.
    int Compare(const char16_t* a, const char16_t* b) const noexcept;
    // The locale whose rules ICU applies ("root" for the root order).
    std::string ValidLocale() const;

private:
    UCollator* collator_ = nullptr;
};

}  // namespace kivnet
