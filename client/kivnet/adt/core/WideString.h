// The library's UTF-16 text: reference-counted like adt::String, with its own shared empty text.
// A wide string of length n takes 2n + 10 bytes behind the heap header.
#pragma once

#include <string_view>

#include "kivnet/adt/memory/SharedText.h"

namespace adt {

class String;

class WideString : public detail::SharedText<char16_t> {
public:
    WideString() noexcept = default;
    // A copy of a zero-terminated text; null or empty gives the shared empty text.
    WideString(const char16_t* text) { AssignText(text); }

    // The stored units in Windows-1251 (characters it lacks become "?"), and in UTF-8.
    void ToAnsi(String& result) const;
    void ToUtf8(String& result) const;

    std::u16string_view View() const noexcept { return {c_str(), Length()}; }
};

}  // namespace adt
