// The base SQL highlighter: the standard, MySQL and Oracle dialects with their key words,
// functions and data types, a list of table names, comments, strings, numbers and variables.
// Descendants change the handling of the slash character and the attribute of a token.
#pragma once

#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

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

    // The attribute of the present token's kind (nil for the terminator): a table read, since
    // the kinds of neighbouring tokens follow no pattern a branch could guess.
    TSynHighlighterAttributes* KindAttribute() const { return FKindAttributes[FTokenID]; }

    TSqlRangeState FRange = rsUnknown;
    TSqlTokenKind FTokenID = tkNull;

private:
    void IdentProc();
    void StringProc(QChar quote);
    // A delimited identifier, to its closing quote or the line's end.
    void DelimitedProc(QChar quote);
    // ":name", or in MySQL "@name" and "@@name".
    void VariableProc();
    void NumberProc();
    void SpaceProc();
    void SymbolProc();
    void RebuildWords();

    // Words in upper case with their kinds, open-addressed, looked up by a view of the
    // identifier without a copy.
    class TWordTable {
    public:
        void Clear();
        void Add(std::u16string_view word, TSqlTokenKind kind);
        // tkNull when the word is not in the table. In the header, so that the tokenizer's call
        // is inlined: it runs for nearly every identifier.
        TSqlTokenKind Find(std::u16string_view word) const {
            if (FCount == 0) return tkNull;
            const size_t hash = Hash(word);
            const size_t mask = FEntries.size() - 1;
            for (size_t i = hash & mask; !FEntries[i].word.empty(); i = (i + 1) & mask)
                if (FEntries[i].hash == hash && FEntries[i].word == word) return FEntries[i].kind;
            return tkNull;
        }
        bool Empty() const { return FCount == 0; }

    private:
        struct Entry {
            size_t hash = 0;  // compared first: most probes of another word end there
            std::u16string word;
            TSqlTokenKind kind = tkNull;
        };
        // Of a word that is not empty: the length and three characters, a fixed cost rather than
        // a chain through every character of every identifier; the words of the lists still
        // spread well in a table at most half full.
        static size_t Hash(std::u16string_view s) {
            const size_t n = s.size();
            size_t h = n;
            h = h * 31 + s[0];
            h = h * 31 + s[n / 2];
            h = h * 31 + s[n - 1];
            h *= 0x9E3779B97F4A7C15ull;
            return h ^ (h >> 29);
        }
        std::vector<Entry> FEntries;
        size_t FCount = 0;
    };

    TSQLDialect FDialect = sqlStandard;
    QStringList FTableNames;
    TWordTable FTableSet;
    TWordTable FWords;
    size_t FLongestWord = 0;
    // Per word length, a bit per first letter (A..Z, bit 26 for any other) among the words: most
    // identifiers are known not to be words without a lookup.
    uint32_t FWordShapes[64] = {};
    static int ShapeBit(char16_t first) { return first >= u'A' && first <= u'Z' ? first - u'A' : 26; }
    std::u16string FUpper;  // reused buffer of an identifier in upper case; it only grows

    TSynHighlighterAttributes* FKindAttributes[tkUnknown + 1] = {};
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
