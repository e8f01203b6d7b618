/*
 * Splits a log line into tokens: a call of Next takes the token at FRun and records its kind in
 * fTokenID, which GetTokenAttribute turns into a colour. What a character may start depends on
 * fLastToken, the kind that came before. A date is tried only at the line's first column, a time
 * only after a date, a bracket group only after a time or another group. Text that does not fit
 * becomes a message token, which as a rule ends the search for header fields until a line end
 * clears fLastToken.
 */
#include "rtl/SynEdit/SynHighlighterKvaLog.h"

#include <algorithm>

namespace kiv {

namespace {

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiAlnum(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

}  // namespace

TSynKvaLogSyn::TSynKvaLogSyn() {
    // Style and colour are set before SaveDefaults, so that they are already in place when the
    // defaults are saved.
    auto make = [this](const char* name, TFontStyles style, QColor color) {
        TSynHighlighterAttributes* attr = AddAttribute(QString::fromLatin1(name), QString::fromLatin1(name));
        attr->SetStyle(style);
        attr->SetForeground(color);
        attr->SaveDefaults();
        return attr;
    };
    fDateAttri = make("Date", fsBold, QColor(0x00, 0x00, 0x80));
    fTimeAttri = make("Time", 0, QColor(0x00, 0x00, 0x80));
    fThreadAttri = make("Thread", fsBold, QColor(0x80, 0x00, 0x00));
    fInfoAttri = make("Info", fsBold, QColor(0x80, 0x80, 0x80));
    fMessageAttri = make("Message", 0, QColor(0x00, 0x00, 0x00));
    fLoginAttri = make("Login", 0, QColor(128, 128, 32));
    fLogoutAttri = make("Logout", 0, QColor(32, 128, 128));
    FDefaultFilter = GetDefaultFilterDefault();
}

QString TSynKvaLogSyn::GetSampleSource() const {
    return QStringLiteral(
        "2009/12/08 11:42:17:0802 [992,2832]  [f:23694467125035, u:30502979172304 d:11] select * from dual}");
}

void TSynKvaLogSyn::Next() {
    FTokenPos = FRun;
    const QChar c = FChars[FRun];
    const char16_t u = c.unicode();
    if (u == 0) {
        fTokenID = tkNull;
        ++FRun;
        // fLastToken outlives the line, so it must be cleared here: after a line holding only
        // "2009/12/08 ", digits at the start of the next one would otherwise be tried as a time.
        fLastToken = tkNull;
    } else if (u == u'\n' || u == u'\r') {
        fTokenID = tkSpace;
        ++FRun;
        // A carriage return and the line feed after it make one token, not two line ends.
        if (u == u'\r' && FChars[FRun] == u'\n') ++FRun;
        fLastToken = tkNull;
    } else if (u <= 32) {
        // Blanks leave fLastToken alone. The time after "2009/12/08 " is recognised only because
        // the space between them does not hide the date.
        fTokenID = tkSpace;
        do {
            ++FRun;
        } while (FChars[FRun].unicode() != 0 && FChars[FRun].unicode() <= 32);
    } else if (IsDigit(c)) {
        if (fLastToken == tkDate)
            TimeProc();
        else if (FRun == 0)
            DateProc();
        else
            MessageProc(FRun);
    } else if (u == u'[') {
        if (fLastToken == tkTime)
            GroupProc(tkThread);
        else if (fLastToken == tkThread)
            GroupProc(tkInfo);
        else
            MessageProc(FRun);
    } else if (fLastToken == tkThread) {
        // Login words count only while the thread group is the last thing remembered; after an
        // info group the same word is a plain message.
        LoginProc();
    } else {
        MessageProc(FRun);
    }
}

// On failure FRun stays wherever the mismatch was found, so a caller has to set it again.
// Digits(2) refuses "123" because a third digit follows.
bool TSynKvaLogSyn::Digits(int count) {
    // At most count + 1 characters are looked at: the run must end right after count digits.
    for (int i = 0; i < count; ++i, ++FRun)
        if (!IsDigit(FChars[FRun])) return false;
    return !IsDigit(FChars[FRun]);
}

void TSynKvaLogSyn::DateProc() {
    // The chain stops at the first mismatch, so nothing after the terminator is read. For
    // "2009/12/08 " FRun ends at 10, on the space, which is checked but left for the next token.
    const bool ok =
        Digits(4) && FChars[FRun++] == u'/' && Digits(2) && FChars[FRun++] == u'/' && Digits(2) && FChars[FRun] == u' ';
    // MessageProc sets FRun anew from its argument, which drops the partial match. The token then
    // holds the first two characters, whatever the second is, and the letters and digits after
    // them: "1-a b" gives "1-a".
    if (!ok) return MessageProc(FTokenPos + 1);
    fTokenID = tkDate;
    fLastToken = tkDate;
}

void TSynKvaLogSyn::TimeProc() {
    const bool ok = Digits(2) && FChars[FRun++] == u':' && Digits(2) && FChars[FRun++] == u':' && Digits(2) &&
                    FChars[FRun++] == u':' && Digits(3) && FChars[FRun] == u' ';
    if (!ok) return MessageProc(FTokenPos + 1);
    fTokenID = tkTime;
    fLastToken = tkTime;
}

void TSynKvaLogSyn::GroupProc(TtkTokenKind kind) {
    ++FRun;
    while (FRun < FLineLen && FChars[FRun] != u']') ++FRun;
    // Takes the closing bracket too. A group that is never closed runs to the end of the line and
    // still gets its kind.
    if (FRun < FLineLen) ++FRun;
    fTokenID = kind;
    fLastToken = kind;
}

void TSynKvaLogSyn::LoginProc() {
    int end = FRun;
    while (end < FLineLen && FChars[end] != u' ') ++end;
    // The word ends only at a space or the line's end, so "login:" does not match.
    const QStringView word = QStringView(FLine).mid(FRun, end - FRun);
    if (word.compare(u"login", Qt::CaseInsensitive) == 0 || word.compare(u"logout", Qt::CaseInsensitive) == 0) {
        // Only two words get here, so the length tells them apart: five letters are "login",
        // otherwise it is "logout". The token then takes in the rest of the line.
        fTokenID = word.size() == 5 ? tkLogin : tkLogout;
        FRun = FLineLen;
        return;
    }
    MessageProc(FRun);
}

void TSynKvaLogSyn::MessageProc(int from) {
    // The character at from is taken whatever it is, but never the line's terminator: that token
    // is the one that starts the next line afresh.
    FRun = std::min(from + 1, FLineLen);
    while (IsAsciiAlnum(FChars[FRun])) ++FRun;
    fTokenID = tkMessage;
    const QStringView token = GetTokenView();
    // These three words leave fLastToken as it was. After a thread group, "prepare" may therefore
    // still be followed by an info group or a login word, while another word would turn both into
    // messages.
    if (token.compare(u"prepare", Qt::CaseInsensitive) != 0 && token.compare(u"prepared", Qt::CaseInsensitive) != 0 &&
        token.compare(u"batch", Qt::CaseInsensitive) != 0)
        fLastToken = tkMessage;
}

TSynHighlighterAttributes* TSynKvaLogSyn::GetTokenAttribute() {
    switch (fTokenID) {
        case tkDate: return fDateAttri;
        case tkTime: return fTimeAttri;
        case tkThread: return fThreadAttri;
        case tkInfo: return fInfoAttri;
        case tkMessage: return fMessageAttri;
        case tkLogin: return fLoginAttri;
        case tkLogout: return fLogoutAttri;
        case tkNull:
        case tkSpace: break;
    }
    // Blanks and line ends have no attribute of their own.
    return nullptr;
}

namespace {
// The initialiser exists for its side effect: it registers the factory during static
// initialisation, and the comma operator supplies the value of the constant. The factory makes a
// new highlighter on each call.
[[maybe_unused]] const bool registered =
    (RegisterPlaceableHighlighter(
         {QStringLiteral("KvaL"), [] { return std::unique_ptr<TSynCustomHighlighter>(new TSynKvaLogSyn); }}),
     true);
}  // namespace

}  // namespace kiv
