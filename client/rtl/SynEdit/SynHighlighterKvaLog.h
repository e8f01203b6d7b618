// The log highlighter: the date and time at a line's start, the process and thread ids group, an
// optional request-details group, login and logout records and the message words. Editors may
// offer it among their highlighters.
#pragma once

#include "platform/codeedit/CodeHighlighter.h"

namespace kiv {

class TSynKvaLogSyn : public TSynCustomHighlighter {
public:
    // Kinds of its own, apart from those of the other highlighters in this namespace.
    enum TtkTokenKind : int { tkNull, tkSpace, tkDate, tkTime, tkThread, tkInfo, tkMessage, tkLogin, tkLogout };

    TSynKvaLogSyn();

    void Next() override;
    TtkTokenKind GetTokenID() const { return fTokenID; }
    int GetTokenKind() const override { return fTokenID; }
    TSynHighlighterAttributes* GetTokenAttribute() override;
    QString GetLanguageName() const override { return QStringLiteral("KvaL"); }
    QString GetFriendlyLanguageName() const override { return QStringLiteral("KVA log"); }
    QString GetSampleSource() const override;
    QString GetDefaultFilterDefault() const override { return QStringLiteral("Log Files (*.log)"); }

    TSynHighlighterAttributes* DateAttri() const { return fDateAttri; }
    TSynHighlighterAttributes* TimeAttri() const { return fTimeAttri; }
    TSynHighlighterAttributes* ThreadAttri() const { return fThreadAttri; }
    TSynHighlighterAttributes* MessageAttri() const { return fMessageAttri; }

private:
    // A run of exactly count digits from FRun, which then stands after it.
    bool Digits(int count);
    void DateProc();
    void TimeProc();
    void GroupProc(TtkTokenKind kind);
    void LoginProc();
    // From the token's start: its first character and the ASCII letters and digits after the
    // character at from.
    void MessageProc(int from);

    TtkTokenKind fTokenID = tkNull;
    TtkTokenKind fLastToken = tkNull;
    TSynHighlighterAttributes* fDateAttri;
    TSynHighlighterAttributes* fTimeAttri;
    TSynHighlighterAttributes* fThreadAttri;
    TSynHighlighterAttributes* fInfoAttri;
    TSynHighlighterAttributes* fMessageAttri;
    TSynHighlighterAttributes* fLoginAttri;
    TSynHighlighterAttributes* fLogoutAttri;
};

}  // namespace kiv
