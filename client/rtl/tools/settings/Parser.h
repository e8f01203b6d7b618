// The tokenizer of ini texts: section headers "[type]" and text lines, with the line counting and
// the line-length limit of the loader. Its input is the bytes of one ini file: read as UTF-8 when
// they are valid UTF-8, else as Windows-1251; no byte-order mark is recognised.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "rtl/tools/errors/Bugs.h"

namespace kiv {

// Errors of syntax and of opening an ini file.
class EParseError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EParseError"; }
};

// A line that begins with a character no parameter line may begin with.
class EParserError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EParserError"; }
};

// A line, with its LF, of this many bytes or more cannot be read.
inline constexpr size_t kIniLineLimit = 4096;

class TIniParser {
public:
    enum TItemKind { ikEnd = 0, ikSection = 1, ikText = 2 };

    // Reads the first item at once. fileName only names the file in error messages.
    TIniParser(std::string_view bytes, std::string fileName);

    // The next item.
    void ParseString();
    TItemKind Item() const { return item_; }
    // The section type of a header, or the text line without its trailing blanks.
    std::string TokenString() const { return token_; }
    // Offset of the current item in the (decoded) text, and its line number (from 1).
    size_t SourcePos() const { return tokenStart_; }
    int Line() const { return line_; }

    [[noreturn]] void Error(const std::string& message) const;
    [[noreturn]] void ErrorFmt(const char* format, const std::string& argument) const;

private:
    bool AtEnd() const { return pos_ >= text_.size(); }
    unsigned char Peek() const { return static_cast<unsigned char>(text_[pos_]); }
    // Past blanks and line ends.
    void SkipBlanks();
    // Past blanks on the current line only.
    void SkipLineBlanks();
    void NewLine();
    void ReadHeader();

    std::string text_;
    std::string fileName_;
    size_t pos_ = 0;
    size_t tokenStart_ = 0;
    int line_ = 1;
    int longLine_ = 0;  // the first line over the limit, 0 when none
    TItemKind item_ = ikEnd;
    std::string token_;
};

}  // namespace kiv
