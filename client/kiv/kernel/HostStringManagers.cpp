/*
 * Implements the string operations through which the library works on the host's std::string and
 * std::u16string variables. Operations that may need memory run inside Guarded, which turns any
 * exception into an empty string, and both SetLength methods share Resize. No state is kept
 * between calls.
 */
#include "kiv/kernel/HostStringManagers.h"

#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

// A variable that cannot get the memory it is to hold is left empty: nothing may throw into the
// library.
template <class String, class Change>
void Guarded(String& s, Change change) noexcept {
    try {
        change();
    } catch (...) {
        // Swapping with a new string needs no memory and also frees the old buffer, which clear()
        // would keep.
        String().swap(s);
    }
}

template <class String>
typename String::value_type* Resize(String& s, int32_t length) noexcept {
    // Caught before the cast, where -1 would become a huge size.
    if (length <= 0) {
        String().swap(s);
        return nullptr;
    }
    Guarded(s, [&] { s.resize(static_cast<size_t>(length)); });
    // Nil here means that the memory could not be had, so callers must test the result even for a
    // positive length.
    return s.empty() ? nullptr : s.data();
}

}  // namespace

const char* THostStringManager::ToPChar(const std::string& s) noexcept { return s.c_str(); }

void THostStringManager::FromPChar(std::string& s, const char* text) noexcept {
    Guarded(s, [&] { s = text ? text : ""; });
}

void THostStringManager::FromPCharLen(std::string& s, const char* text, int32_t length) noexcept {
    // The length decides, not a terminator: zero bytes inside the text are kept.
    Guarded(s, [&] {
        if (text && length > 0)
            s.assign(text, static_cast<size_t>(length));
        else
            std::string().swap(s);
    });
}

void THostStringManager::Assign(std::string& dst, const std::string& src) noexcept {
    // If the copy fails, dst ends up empty and does not keep its old text.
    if (&dst != &src) Guarded(dst, [&] { dst = src; });
}

void THostStringManager::Clear(std::string& s) noexcept { std::string().swap(s); }

char* THostStringManager::SetLength(std::string& s, int32_t length) noexcept { return Resize(s, length); }

int32_t THostStringManager::GetLength(const std::string& s) noexcept { return static_cast<int32_t>(s.size()); }

void THostStringManager::FloatToString(std::string& s, double value) noexcept {
    Guarded(s, [&] { s = FloatToDecimalString(value); });
}

const char16_t* THostWideStringManager::ToPWideChar(const std::u16string& s) noexcept { return s.c_str(); }

void THostWideStringManager::FromPWideChar(std::u16string& s, const char16_t* text) noexcept {
    Guarded(s, [&] { s = text ? text : u""; });
}

void THostWideStringManager::Assign(std::u16string& dst, const std::u16string& src) noexcept {
    if (&dst != &src) Guarded(dst, [&] { dst = src; });
}

void THostWideStringManager::Clear(std::u16string& s) noexcept { std::u16string().swap(s); }

char16_t* THostWideStringManager::SetLength(std::u16string& s, int32_t length) noexcept { return Resize(s, length); }

// Counts UTF-16 units: a character outside the basic plane counts as 2.
int32_t THostWideStringManager::GetLength(const std::u16string& s) noexcept { return static_cast<int32_t>(s.size()); }

}  // namespace kiv
