/*
 * Lays SQL text out again with the main clauses on lines of their own, and serves script editors
 * built on a code edit widget, with an SQL highlighter for the SQL script types. The formatter is
 * a single pass from left to right: quoted text and comments are taken out first, then words are
 * tested for a clause, and what is left is copied byte by byte. Tokens keep their spelling and
 * case; only the blanks and line breaks between them change. The script manager at the end ties
 * both halves together, and CreateStandInScriptManager hands it out.
 */
#include "rtl/standins/ScriptManager.h"

#include <QPointer>
#include <array>
#include <cctype>
#include <memory>
#include <string_view>

#include "platform/codeedit/CodeEditor.h"
#include "platform/codeedit/SqlHighlighter.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

namespace {

constexpr size_t kIndentStep = 4;

// Bytes from 0x80 up count as word characters, so a UTF-8 letter of several bytes is never split
// between tokens.
bool IsWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c == '@' || c >= 0x80; }
bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Only word is folded to upper case; upper must already be in capitals, or nothing matches.
bool SameWord(std::string_view word, std::string_view upper) {
    if (word.size() != upper.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(word[i])) != upper[i]) return false;
    return true;
}

// The main clauses: a first word, and the second word a two-word clause needs.
struct TClause {
    std::string_view first;
    std::string_view second;
};
// Words that are not listed, such as AND or ON, stay on the current line. The second word keeps
// the function call LEFT(name, 2) from being taken for a join.
constexpr std::array<TClause, 11> kClauses{{{"SELECT", {}},
                                            {"FROM", {}},
                                            {"WHERE", {}},
                                            {"GROUP", "BY"},
                                            {"HAVING", {}},
                                            {"ORDER", "BY"},
                                            {"UNION", {}},
                                            {"LEFT", "JOIN"},
                                            {"INNER", "JOIN"},
                                            {"VALUES", {}},
                                            {"SET", {}}}};

// The word that starts at pos (empty when none does).
std::string_view WordAt(std::string_view text, size_t pos) {
    size_t end = pos;
    while (end < text.size() && IsWordChar(static_cast<unsigned char>(text[end]))) ++end;
    return text.substr(pos, end - pos);
}

// Whether a main clause starts at pos, a word's start; its length without the blanks after it.
size_t ClauseAt(std::string_view text, size_t pos) {
    const std::string_view word = WordAt(text, pos);
    for (const TClause& clause : kClauses) {
        if (!SameWord(word, clause.first)) continue;
        if (clause.second.empty()) return word.size();
        size_t next = pos + word.size();
        while (next < text.size() && IsBlank(static_cast<unsigned char>(text[next]))) ++next;
        // The length spans the blanks between the two words: "ORDER  BY" with two blanks gives 5 +
        // 2 + 2 = 9.
        if (next > pos + word.size() && SameWord(WordAt(text, next), clause.second))
            return next + clause.second.size() - pos;
    }
    return 0;
}

// The end of the string, quoted name or comment that starts at pos (pos itself when none does).
size_t SkipQuoted(std::string_view text, size_t pos) {
    // The caller must pass a pos inside the text; it is read here without a test.
    const char c = text[pos];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
        const char close = c == '[' ? ']' : c;
        size_t at = pos + 1;
        while (at < text.size()) {
            // In 'it''s' the quote at 3 is followed by another, so the scan goes on at 5 and ends
            // at the quote at 6, returning 7.
            if (text[at] == close) {
                // A doubled quote stands for one inside the string.
                if (close != ']' && at + 1 < text.size() && text[at + 1] == close) {
                    at += 2;
                    continue;
                }
                return at + 1;
            }
            ++at;
        }
        // An unclosed string or name runs to the end of the text, so nothing in it is laid out
        // again.
        return text.size();
    }
    if (c == '-' && pos + 1 < text.size() && text[pos + 1] == '-') {
        // The line break itself is left out of the comment; the formatter then reads it as a
        // blank.
        const size_t end = text.find('\n', pos);
        return end == std::string_view::npos ? text.size() : end;
    }
    if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '*') {
        const size_t end = text.find("*/", pos + 2);
        return end == std::string_view::npos ? text.size() : end + 2;
    }
    return pos;
}

}  // namespace

// For example, "select a from t where b in (select c from d)" becomes five lines: "select a",
// "from t", "where b in (", then "select c" and "from d)", each indented by four blanks.
std::string FormatSqlStructured(const std::string& source) {
    const std::string_view text(source);
    std::string out;
    size_t depth = 0;
    // A blank is owed before the next token; a line break after a line comment, likewise.
    bool blankOwed = false;
    bool breakOwed = false;
    auto lineIndent = [&](size_t extra) { return std::string(depth * kIndentStep + extra, ' '); };
    // The order of the cases matters: a clause's own line break also settles the one owed after a
    // comment. Blanks just inside parentheses are dropped, so "( a )" becomes "(a)".
    auto put = [&](std::string_view token, bool clause) {
        if (clause && !out.empty()) {
            out += '\n';
            out += lineIndent(0);
        } else if (breakOwed) {
            // A line that continues a clause after a comment is indented one step deeper.
            out += '\n';
            out += lineIndent(kIndentStep);
        } else if (blankOwed && !out.empty() && out.back() != '(' && token != ")") {
            out += ' ';
        }
        blankOwed = breakOwed = false;
        out += token;
    };
    size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (IsBlank(c)) {
            blankOwed = true;
            ++pos;
            continue;
        }
        // This comes before the word test, so a FROM inside a string or comment never starts a
        // line.
        if (const size_t end = SkipQuoted(text, pos); end != pos) {
            const bool lineComment = text[pos] == '-';
            put(text.substr(pos, end - pos), false);
            // Set after put, which clears it. Without the break, the next token would become part
            // of the line comment.
            breakOwed = lineComment && end < text.size();
            pos = end;
            continue;
        }
        if (IsWordChar(c)) {
            // A word after a dot is a qualified name's part, never a clause.
            const bool qualified = pos > 0 && text[pos - 1] == '.';
            if (const size_t clause = qualified ? 0 : ClauseAt(text, pos)) {
                const std::string_view word = WordAt(text, pos);
                put(word, true);
                // The words of a two-word clause are joined by one blank.
                if (clause > word.size()) {
                    // The loop below needs no bounds test, because ClauseAt has already found the
                    // second word.
                    size_t second = pos + word.size();
                    while (IsBlank(static_cast<unsigned char>(text[second]))) ++second;
                    out += ' ';
                    out += WordAt(text, second);
                }
                pos += clause;
                continue;
            }
            const std::string_view word = WordAt(text, pos);
            put(word, false);
            pos += word.size();
            continue;
        }
        if (c == '(') {
            // Written before depth grows, so the parenthesis belongs to the outer level and
            // clauses inside it are indented one step more.
            put("(", false);
            ++depth;
        } else if (c == ')') {
            // An unmatched ")" must not take the unsigned depth below zero, where it would wrap to
            // a huge indent.
            if (depth > 0) --depth;
            put(")", false);
        } else {
            // Operators and commas get no blanks of their own: "a=b" stays as it is, and "a  =  b"
            // becomes "a = b".
            put(text.substr(pos, 1), false);
        }
        ++pos;
    }
    // A blank still owed here is dropped, so blanks at the end of the source are not copied.
    return out;
}

namespace {

class TStandInScriptEditor final : public TImplements<TInterfacedObject, IScriptEditor> {
public:
    TStandInScriptEditor(TScriptType type, QWidget* parent) : editor_(new TCustomSynEdit(parent)) {
        editor_->setObjectName(QStringLiteral("ScriptEditor"));
        // Relies on the order of TScriptType: stSqlAnsi and the values after it are treated as
        // SQL.
        if (type >= stSqlAnsi) {
            highlighter_ = std::make_unique<TSynSQLSyn>();
            if (type == stSqlOracle) highlighter_->SetSQLDialect(sqlOracle);
            editor_->SetHighlighter(highlighter_.get());
        }
    }
    // The widget can outlive this object, while highlighter_ is destroyed right after this body;
    // the widget must let go of it first.
    ~TStandInScriptEditor() override {
        if (editor_) editor_->SetHighlighter(nullptr);
    }

    QWidget* GetControl() override { return editor_; }
    void SetText(const std::string& text) override {
        if (editor_) editor_->SetText(QString::fromStdString(text));
    }
    std::string GetText() override { return editor_ ? editor_->Text().toStdString() : std::string(); }
    void SetReadOnly(bool readOnly) override {
        if (!editor_) return;
        editor_->SetReadOnly(readOnly);
        editor_->setReadOnly(readOnly);
    }

private:
    // Becomes null when the widget is destroyed elsewhere, which is why the methods test it;
    // GetText then returns an empty string.
    QPointer<TCustomSynEdit> editor_;
    // Stays null for scripts that are not SQL; the widget only borrows it.
    std::unique_ptr<TSynSQLSyn> highlighter_;
};

class TStandInScriptManager final : public TImplements<TInterfacedObject, IScriptManager> {
public:
    void CreateScriptEditor(TScriptType type, QWidget* parent, ComPtr<IScriptEditor>& editor) override {
        editor = ComPtr<IScriptEditor>(static_cast<IScriptEditor*>(new TStandInScriptEditor(type, parent)));
    }
    // Any other method, or a script that is not SQL, gets its text back unchanged.
    std::string FormatText(const std::string& text, TScriptType type, TFormatMethod method) override {
        return method == fmStructured && type >= stSqlAnsi ? FormatSqlStructured(text) : text;
    }
};

}  // namespace

ComPtr<IScriptManager> CreateStandInScriptManager() {
    return ComPtr<IScriptManager>(static_cast<IScriptManager*>(new TStandInScriptManager));
}

}  // namespace kiv
