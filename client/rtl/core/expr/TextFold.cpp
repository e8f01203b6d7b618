#include "rtl/core/expr/TextFold.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <vector>

namespace kiv {

namespace {

bool IsAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

namespace {

// Folds the UTF-16 units into out as UTF-8; the buffers are the thread's own, so a scan over many
// rows allocates only its results.
bool FoldUtf16(const UChar* units, int32_t length, std::string& out) {
    thread_local std::vector<UChar> folded;
    // Full folding may lengthen a text (ß becomes ss): three units per unit is the Unicode bound.
    folded.resize(static_cast<size_t>(length) * 3 + 1);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t foldedLength =
        u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), units, length, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) return false;
    out.resize(static_cast<size_t>(foldedLength) * 3 + 1);
    int32_t outLength = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &outLength, folded.data(), foldedLength, 0xFFFD,
                       nullptr, &status);
    if (U_FAILURE(status)) return false;
    out.resize(static_cast<size_t>(outLength));
    return true;
}

}  // namespace

std::string FoldCase(std::string_view text) {
    if (IsAscii(text)) {
        std::string folded(text);
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return folded;
    }
    thread_local std::vector<UChar> utf16;
    utf16.resize(text.size() + 1);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    std::string out;
    if (U_FAILURE(status) || !FoldUtf16(utf16.data(), length, out)) return std::string(text);
    return out;
}

std::string FoldCase(std::u16string_view text) {
    std::string out;
    bool ascii = true;
    for (char16_t c : text) ascii = ascii && c < 0x80;
    if (ascii) {
        out.resize(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = static_cast<char>(text[i]);
            out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        return out;
    }
    static_assert(sizeof(UChar) == sizeof(char16_t));
    if (!FoldUtf16(reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), out)) {
        // Only a failure of the library itself: the text unfolded.
        out.clear();
        for (char16_t c : text) out += static_cast<char>(c < 0x80 ? c : '?');
    }
    return out;
}

int CompareFolded(std::string_view a, std::string_view b) { return FoldCase(a).compare(FoldCase(b)); }

}  // namespace kiv
