/*
 * Fills a String from a builder, lower-cases it and compares two of them.
 */
#include "kivnet/adt/core/AdtString.h"

#include <cstring>

#include "kivnet/adt/core/CodePages.h"
#include "kivnet/adt/core/StringBuilder.h"

namespace adt {

void String::AssignBuilder(const StringBuilder& builder) { Assign(builder.c_str(), builder.Length()); }

void String::ToLower() {
    if (IsEmpty()) return;
    // Copies may share these bytes, so this holder needs its own before writing; empty text has
    // already returned.
    MakeUnique();
    char* text = MutableText();
    for (uint32_t i = 0, n = Length(); i < n; ++i)
        text[i] = static_cast<char>(LowerCp1251(static_cast<uint8_t>(text[i])));
}

bool operator==(const String& a, const String& b) noexcept {
    if (a.c_str() == b.c_str()) return true;
    if (a.Length() != b.Length()) return false;
    return std::strcmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace adt
