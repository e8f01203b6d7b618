/*
 * Splits the text of an ini file into items, one per ParseString call, each call starting where
 * the last one stopped. The constructor measures the lines, decodes the bytes and reads the first
 * item, so both it and ParseString can throw EParseError. Line numbers advance only in NewLine,
 * when SkipBlanks passes an LF, and an overlong line is reported when reading reaches it, after
 * the items before it.
 */
#include "rtl/tools/settings/Parser.h"

#include "platform/text/CodePages.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

bool IsBlank(unsigned char c) { return c >= 1 && c <= 32; }  // LF among them
bool IsIdentStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-'; }
bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

// The number of the first line whose bytes with their LF reach the limit; 0 when none does.
int FirstLongLine(std::string_view bytes) {
    // Measured on the raw bytes, before decoding can change their number. 4095 bytes plus the LF
    // make 4096 and are refused; 4095 bytes at the end without an LF pass.
    int line = 1;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t lf = bytes.find('\n', start);
        size_t end = lf == std::string_view::npos ? bytes.size() : lf + 1;
        if (end - start >= kIniLineLimit) return line;
        start = end;
        ++line;
    }
    return 0;
}

}  // namespace

TIniParser::TIniParser(std::string_view bytes, std::string fileName)
    : fileName_(std::move(fileName)), longLine_(FirstLongLine(bytes)) {
    if (platform::MultiByteToWide(65001, bytes, nullptr, 0) >= 0)
        text_ = bytes;
    else
        text_ = cp1251ToString(bytes);
    if (longLine_ == 1) Error("Line too long");
    ParseString();
}

void TIniParser::Error(const std::string& message) const { throw EParseError(message); }

void TIniParser::ErrorFmt(const char* format, const std::string& argument) const {
    std::string message;
    std::string_view f(format);
    size_t at = f.find("%s");
    message = at == std::string_view::npos ? std::string(f)
                                           : std::string(f.substr(0, at)) + argument + std::string(f.substr(at + 2));
    throw EParseError(message);
}

void TIniParser::NewLine() {
    ++line_;
    if (line_ == longLine_) Error("Line too long");
}

void TIniParser::SkipBlanks() {
    while (!AtEnd() && IsBlank(Peek())) {
        if (Peek() == '\n') NewLine();
        ++pos_;
    }
}

void TIniParser::SkipLineBlanks() {
    while (!AtEnd() && IsBlank(Peek()) && Peek() != '\n') ++pos_;
}

void TIniParser::ReadHeader() {
    const char* bad = "Ошибка в файле %s:\r\nНеправильный заголовок секции";
    ++pos_;  // "["
    SkipLineBlanks();
    if (AtEnd() || !IsIdentStart(Peek())) ErrorFmt(bad, fileName_);
    size_t start = pos_;
    while (!AtEnd() && IsIdentChar(Peek())) ++pos_;
    token_ = text_.substr(start, pos_ - start);
    SkipLineBlanks();
    if (AtEnd() || Peek() != ']') ErrorFmt(bad, fileName_);
    // The rest of the line stays unread: "[a] b=1" gives the section a, then the text "b=1".
    ++pos_;
    item_ = ikSection;
}

void TIniParser::ParseString() {
    SkipBlanks();
    tokenStart_ = pos_;
    token_.clear();
    if (AtEnd()) {
        item_ = ikEnd;
        return;
    }
    if (Peek() == '[') {
        ReadHeader();
        return;
    }
    size_t lf = text_.find('\n', pos_);
    size_t end = lf == std::string::npos ? text_.size() : lf;
    size_t last = end;
    while (last > pos_ && static_cast<unsigned char>(text_[last - 1]) <= 32) --last;
    token_ = text_.substr(pos_, last - pos_);
    // Stops on the LF, not after it, so that the next SkipBlanks counts the line.
    pos_ = end;
    item_ = ikText;
}

}  // namespace kiv
