// A rich-text document as an RTF file: the character styles a result box uses (colour, bold,
// italic, underline), one paragraph per block, every non-ASCII character as its Unicode escape.
// Qt reads and writes no RTF, and the result files are opened by office programs that expect it.
#pragma once

#include <string>

class QTextDocument;

namespace kiv {

std::string DocumentToRtf(const QTextDocument& document, const std::string& fontName);

}  // namespace kiv
