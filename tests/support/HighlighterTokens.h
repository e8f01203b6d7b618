// The tokens a highlighter yields for lines, as comparable rows, for the highlighter suites.
#pragma once

#include <QString>
#include <ostream>
#include <string>
#include <vector>

#include "platform/codeedit/CodeHighlighter.h"

namespace kiv::testing {

struct TokenRow {
    int pos = 0;
    int len = 0;
    int kind = 0;
    std::string attr;  // the attribute's name, "-" for none
    friend bool operator==(const TokenRow&, const TokenRow&) = default;
    friend std::ostream& operator<<(std::ostream& os, const TokenRow& t) {
        return os << "{" << t.pos << "," << t.len << "," << t.kind << "," << t.attr << "}";
    }
};

// The tokens of one line up to, not including, the terminator: the highlighter goes on from the
// range and memory it has (ResetRange first for a text's start).
inline std::vector<TokenRow> LineTokens(TSynCustomHighlighter& hl, const QString& line, int lineNumber = 1) {
    std::vector<TokenRow> rows;
    hl.SetLine(line, lineNumber);
    while (!hl.GetEol()) {
        TSynHighlighterAttributes* attr = hl.GetTokenAttribute();
        rows.push_back({hl.GetTokenPos(), hl.GetTokenLen(), hl.GetTokenKind(),
                        attr ? attr->Name().toStdString() : std::string("-")});
        hl.Next();
    }
    return rows;
}

// The token texts of one line, without attributes asked for.
inline std::vector<std::string> LineTexts(TSynCustomHighlighter& hl, const QString& line) {
    std::vector<std::string> texts;
    hl.SetLine(line, 1);
    while (!hl.GetEol()) {
        texts.push_back(hl.GetToken().toStdString());
        hl.Next();
    }
    return texts;
}

}  // namespace kiv::testing
