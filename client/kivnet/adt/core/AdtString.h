// The library's narrow text: reference-counted, shared by copying a pointer, changed only by its
// sole holder. The bytes are compact text (Windows-1251, or 07 0B and UTF-8) or plain 1251; this
// class treats them as bytes. A string of length n takes n + 25 bytes from the host (heap header,
// count, length, bytes, zero); empty strings never allocate.
#pragma once

#include <string_view>

#include "kivnet/adt/memory/SharedText.h"

namespace adt {

class StringBuilder;

class String : public detail::SharedText<char> {
public:
    String() noexcept = default;
    // A copy of a zero-terminated text; null or empty gives the shared empty text.
    String(const char* text) { AssignText(text); }

    String& operator=(const char* text) {
        AssignText(text);
        return *this;
    }
    void AssignBuilder(const StringBuilder& builder);

    // The bytes lower-cased in place the way the system's 1251 code page does it.
    void ToLower();

    std::string_view View() const noexcept { return {c_str(), Length()}; }

    // The same text pointer, or equal lengths and equal bytes up to the first zero byte.
    friend bool operator==(const String& a, const String& b) noexcept;
};

}  // namespace adt
