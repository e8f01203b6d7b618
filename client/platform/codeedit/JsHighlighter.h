// The base JavaScript highlighter: reserved words, the language's global objects and functions
// as non-reserved key words, identifiers, numbers, strings in ', " and `, line and block
// comments (a block comment carries its range over lines) and symbols.
#pragma once

#include <QSet>

#include "platform/codeedit/CodeHighlighter.h"

namespace kiv {

// Next sets one of these for each token. A new kind also needs a case in GetTokenAttribute, or its
// tokens get no attribute.
enum TJsTokenKind : int {
    jtkNull,
    jtkComment,
    jtkIdentifier,
    jtkKey,
    jtkNonReservedKey,
    jtkNumber,
    jtkSpace,
    jtkString,
    jtkSymbol,
    jtkUnknown,
};

// What can stay open at a line's end. jrsUnknown has to remain 0, the range a text starts in.
enum TJsRangeState : int { jrsUnknown = 0, jrsComment, jrsTemplate };

// Strings in single or double quotes end with their line; block comments and template strings go
// on through FRange.
class TSynJScriptSyn : public TSynCustomHighlighter {
public:
    TSynJScriptSyn();

    void ResetRange() override { FRange = jrsUnknown; }
    int GetRange() const override { return FRange; }
    // The cast checks nothing: pass only a value that GetRange gave.
    void SetRange(int range) override { FRange = static_cast<TJsRangeState>(range); }
    void Next() override;
    int GetTokenKind() const override { return FTokenID; }
    TSynHighlighterAttributes* GetTokenAttribute() override;
    QString GetLanguageName() const override { return QStringLiteral("JavaScript"); }
    QString GetSampleSource() const override;
    QString GetDefaultFilterDefault() const override { return QStringLiteral("JavaScript Files (*.js)"); }

    TSynHighlighterAttributes* CommentAttri() const { return fCommentAttri; }
    TSynHighlighterAttributes* IdentifierAttri() const { return fIdentifierAttri; }
    TSynHighlighterAttributes* KeyAttri() const { return fKeyAttri; }
    TSynHighlighterAttributes* NonReservedKeyAttri() const { return fNonReservedKeyAttri; }
    TSynHighlighterAttributes* NumberAttri() const { return fNumberAttri; }
    TSynHighlighterAttributes* SpaceAttri() const { return fSpaceAttri; }
    TSynHighlighterAttributes* StringAttri() const { return fStringAttri; }
    TSynHighlighterAttributes* SymbolAttri() const { return fSymbolAttri; }

protected:
    // Changes while a line is read, so it is the next line's start range only once GetEol is true.
    TJsRangeState FRange = jrsUnknown;
    // Describes the token from FTokenPos to FRun and is overwritten by the next call of Next.
    TJsTokenKind FTokenID = jtkNull;

private:
    void BlockCommentProc();
    void TemplateProc();

    // These point into the list of attributes the base class owns: valid as long as the
    // highlighter, and not to be deleted here.
    TSynHighlighterAttributes* fCommentAttri;
    TSynHighlighterAttributes* fIdentifierAttri;
    TSynHighlighterAttributes* fKeyAttri;
    TSynHighlighterAttributes* fNonReservedKeyAttri;
    TSynHighlighterAttributes* fNumberAttri;
    TSynHighlighterAttributes* fSpaceAttri;
    TSynHighlighterAttributes* fStringAttri;
    TSynHighlighterAttributes* fSymbolAttri;
};

}  // namespace kiv
