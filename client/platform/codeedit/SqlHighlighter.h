// The base SQL highlighter: the standard, MySQL and Oracle dialects with their key words,
// functions and data types, a list of table names, comments, strings, numbers and variables.
// Descendants change the handling of the slash character and the attribute of a token.
#pragma once

#include <QHash>
#include <QSet>
#include <QStringList>

#include "platform/codeedit/CodeHighlighter.h"

namespace kiv {

enum TSQLDialect { sqlStandard, sqlMySQL, sqlOracle };

enum TSqlTokenKind : int {
    tkNull,
    tkComment,
    tkConditionalComment,
    tkDatatype,
    tkFunction,
    tkIdentifier,
    tkKey,
    tkNumber,
    tkSpace,
    tkString,
    tkSymbol,
    tkTableName,
    tkVariable,
    tkUnknown,
};

enum TSqlRangeState : int { rsUnknown = 0, rsComment, rsConditionalComment, rsString };

class TSynSQLSyn : public TSynCustomHighlighter {
public:
    TSynSQLSyn();

    TSQLDialect SQLDialect() const { return FDialect; }
    void SetSQLDialect(TSQLDialect dialect);
    // The dialect's key words for the key-word token kind, upper case, comma-separated.
    static QString KeyWords(TSQLDialect dialect);

    // Identifiers in this list (any case) are table names.
    const QStringList& TableNames() const { return FTableNames; }
    void SetTableNames(const QStringList& names);

    void ResetRange() override { FRange = rsUnknown; }
    int GetRange() const override { return FRange; }
    void SetRange(int range) override { FRange = static_cast<TSqlRangeState>(range); }
    void Next() override;
    int GetTokenKind() const override { return FTokenID; }
    TSynHighlighterAttributes* GetTokenAttribute() override;
    // Copies attributes and the dialect from another SQL highlighter.
    void Assign(const TSynCustomHighlighter& source) override;
    QString GetLanguageName() const override { return QStringLiteral("SQL"); }
    QString GetSampleSource() const override;
    QString GetDefaultFilterDefault() const override { return QStringLiteral("SQL Files (*.sql)"); }

    TSynHighlighterAttributes* CommentAttri() const { return fCommentAttri; }
    TSynHighlighterAttributes* ConditionalCommentAttri() const { return fConditionalCommentAttri; }
    TSynHighlighterAttributes* DataTypeAttri() const { return fDataTypeAttri; }
    TSynHighlighterAttributes* FunctionAttri() const { return fFunctionAttri; }
    TSynHighlighterAttributes* IdentifierAttri() const { return fIdentifierAttri; }
    TSynHighlighterAttributes* KeyAttri() const { return fKeyAttri; }
    TSynHighlighterAttributes* NumberAttri() const { return fNumberAttri; }
    TSynHighlighterAttributes* SpaceAttri() const { return fSpaceAttri; }
    TSynHighlighterAttributes* StringAttri() const { return fStringAttri; }
    TSynHighlighterAttributes* SymbolAttri() const { return fSymbolAttri; }
    TSynHighlighterAttributes* TableNameAttri() const { return fTableNameAttri; }
    TSynHighlighterAttributes* VariableAttri() const { return fVariableAttri; }

protected:
    // The slash character, with FRun on it: a block comment, else the slash alone as a symbol.
    virtual void SlashProc();
    // With FRun on the star after a slash: opens a block comment ("/*!" in MySQL a conditional
    // comment) and scans it.
    void OpenBlockComment();
    // Scans a block comment from FRun to its closing "*/" or the line's end.
    void AnsiCProc();
    void LineCommentProc();

    TSqlRangeState FRange = rsUnknown;
    TSqlTokenKind FTokenID = tkNull;

private:
    void IdentProc();
    void StringProc(QChar quote);
    void NumberProc();
    void SpaceProc();
    void SymbolProc();
    void RebuildWords();

    TSQLDialect FDialect = sqlStandard;
    QStringList FTableNames;
    QSet<QString> FTableSet;
    QHash<QString, TSqlTokenKind> FWords;
    QString FUpper;  // reused buffer of an identifier in upper case

    TSynHighlighterAttributes* fCommentAttri;
    TSynHighlighterAttributes* fConditionalCommentAttri;
    TSynHighlighterAttributes* fDataTypeAttri;
    TSynHighlighterAttributes* fFunctionAttri;
    TSynHighlighterAttributes* fIdentifierAttri;
    TSynHighlighterAttributes* fKeyAttri;
    TSynHighlighterAttributes* fNumberAttri;
    TSynHighlighterAttributes* fSpaceAttri;
    TSynHighlighterAttributes* fStringAttri;
    TSynHighlighterAttributes* fSymbolAttri;
    TSynHighlighterAttributes* fTableNameAttri;
    TSynHighlighterAttributes* fVariableAttri;
};

}  // namespace kiv
