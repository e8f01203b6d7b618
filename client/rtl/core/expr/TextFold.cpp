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

std::string FoldCase(std::string_view text) {
    if (IsAscii(text)) {
        std::string folded(text);
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return folded;
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    const int32_t size = static_cast<int32_t>(text.size());
    std::vector<UChar> utf16(text.size() + 1);
    u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length, text.data(), size, 0xFFFD,
                         nullptr, &status);
    if (U_FAILURE(status)) return std::string(text);
    // Full folding may lengthen a text (ß becomes ss): three units per unit is the Unicode bound.
    std::vector<UChar> folded(static_cast<size_t>(length) * 3 + 1);
    status = U_ZERO_ERROR;
    const int32_t foldedLength = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), utf16.data(),
                                               length, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out(static_cast<size_t>(foldedLength) * 3 + 1, '\0');
    int32_t outLength = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &outLength, folded.data(), foldedLength, &status);
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<size_t>(outLength));
    return out;
}

int CompareFolded(std::string_view a, std::string_view b) { return FoldCase(a).compare(FoldCase(b)); }

}  // namespace kiv
