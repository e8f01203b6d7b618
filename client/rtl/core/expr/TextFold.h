// Case folding of UTF-8 texts for comparisons that ignore case: the full default folding of
// Unicode (ICU's u_strFoldCase with U_FOLD_CASE_DEFAULT), so Cyrillic letters fold like Latin
// ones and ё/Ё, ß and other special cases fold as Unicode says. The network-side filter
// evaluation folds with the same call, so both sides agree.
#pragma once

#include <string>
#include <string_view>

namespace kiv {

// The folded text, UTF-8; malformed input bytes become U+FFFD first.
std::string FoldCase(std::string_view text);
// The folded text of UTF-16 code units, UTF-8.
std::string FoldCase(std::u16string_view text);
// Ordering of the folded texts: <0, 0, >0.
int CompareFolded(std::string_view a, std::string_view b);

}  // namespace kiv
