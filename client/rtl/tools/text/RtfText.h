// Text as RTF writes it, for every RTF writer of the program: 7-bit, the group and escape
// characters escaped, a tab as its control word, and each character beyond ASCII as its Unicode
// escape followed by one '?' for readers that know no Unicode (\uc1), written that one way only.
#pragma once

#include <string>
#include <string_view>

namespace kiv {

// Appends the UTF-16 text; control characters other than the tab are left out.
void AppendRtfText(std::string& out, std::u16string_view text);

}  // namespace kiv
