/*
 * Turns script text into the object path typed at its end, and resolves such paths against
 * reflection providers. Text2Code strips comments and yields one entry per source line;
 * TokenizeScript, MatchSynonyms and MatchPrefix work on lines of that shape, while GetToken and
 * SplitToken cut a path out of running text. The second half walks a dotted path by handing each
 * provider a TReflectionWalker, which remembers the member whose name matches and is read once the
 * provider has announced its fields. The text functions share one set of compiled patterns, and a
 * pattern that finds nothing shows up as an empty string.
 */
#include "rtl/SynEdit/SynAutoCompleteHelpers.h"

#include <QObject>

#include "platform/regex/RegExpr.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

using platform::TRegExpr;

// A pattern that reached a limit is logged by its name: the subject may hold a password.
void ReportLimit(const std::string& name) {
    Put(TLogLevel::WARN, "[автодолнение]: pattern " + name + " reached its match limit; taken as no match");
}

// The patterns, compiled once on first use.
struct TPatterns {
    // The bars inside the brackets are literal, so | separates words along with blanks, +, = and
    // ;.
    TRegExpr wordSeparator{"script word separator", R"([\s+|=|;|])", ReportLimit};
    TRegExpr word{"script word", R"([a-z|A-Z][\w|_]*)", ReportLimit};
    TRegExpr tokenSeparator{"token separator", R"([\s|=|;|(|&|!|\|])", ReportLimit};
    // The lazy prefix lets group 1 start as early as a path can still reach the end of the text:
    // "f,a.b" gives "a.b", because the comma cannot belong to a path.
    TRegExpr pathToken{"path token", R"(^.*?(([\w\-]+(\(.*?\))?\.?)+)$)", ReportLimit};
    // Nothing after the opening parenthesis may be a closing one, so closed groups among the
    // arguments have to be removed before this pattern is applied.
    TRegExpr callToken{"call token", R"(^.*?(([\w\-]+(\(.*?\))?\.)*[\w\-]+)\([^\)]*$)", ReportLimit};
    TRegExpr assignment{"assignment", R"(^\s*=\s*(([\w\-]+(\(.*?\))?\.?)+);.*?$)", ReportLimit};
    TRegExpr construction{"construction", R"(^\s*=\snew\s*(([\w\-]+(\(.*?\))?\.?)+);.*?$)", ReportLimit};
    TRegExpr typeComment{"type comment", R"(^;\s*//\s*(([\w\-]+(\(.*?\))?\.?)+).*?$)", ReportLimit};
};

const TPatterns& Patterns() {
    static const TPatterns patterns;
    return patterns;
}

// Without the unsigned cast, bytes of 128 and above would be negative where char is signed and
// would count as blanks, cutting UTF-8 text.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimLeft(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return s.substr(i);
}

// One line reduced with the block-comment flag carried in and out; a line comment stays when
// asked for.
std::string ReduceLine(std::string_view line, bool& inBlock, bool keepLineComment) {
    std::string out;
    for (;;) {
        if (inBlock) {
            const size_t close = line.find("*/");
            if (close == std::string_view::npos) return out;
            inBlock = false;
            line.remove_prefix(close + 2);
            continue;
        }
        const size_t open = line.find("/*");
        const size_t rest = line.find("//");
        if (open == std::string_view::npos && rest == std::string_view::npos) {
            out.append(line);
            return out;
        }
        if (open == std::string_view::npos || (rest != std::string_view::npos && rest < open)) {
            out.append(keepLineComment ? line : line.substr(0, rest));
            return out;
        }
        out.append(line.substr(0, open));
        inBlock = true;
        line.remove_prefix(open + 2);
    }
}

// The text with every balanced parenthesised group removed (parentheses too).
std::string WithoutClosedGroups(std::string_view text) {
    std::string out;
    size_t depth = 0;
    size_t groupStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(') {
            if (depth++ == 0) groupStart = out.size();
            out.push_back(c);
        } else if (c == ')' && depth > 0) {
            if (--depth == 0)
                out.resize(groupStart);
            else
                out.push_back(c);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The piece the call pattern reads: the last separated piece before the innermost parenthesis
// still open, that parenthesis, and the arguments typed after it without their closed groups.
// Empty when no parenthesis is open.
std::string CallPiece(std::string_view text) {
    std::vector<size_t> open;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(')
            open.push_back(i);
        else if (text[i] == ')' && !open.empty())
            open.pop_back();
    }
    if (open.empty()) return {};
    const size_t at = open.back();
    const std::vector<std::string> pieces = Patterns().tokenSeparator.Split(text.substr(0, at));
    return pieces.back() + "(" + WithoutClosedGroups(text.substr(at + 1));
}

}  // namespace

// The block-comment flag lives across lines, so a comment spanning several lines leaves its inner
// lines empty but still present, and indexes keep matching the source lines. KeepLineComments must
// be true if the result goes to MatchSynonyms and type comments are to count there.
std::vector<std::string> Text2Code(std::string_view Text, bool KeepLineComments) {
    std::vector<std::string> lines;
    bool inBlock = false;
    size_t from = 0;
    while (from < Text.size()) {
        size_t end = Text.find_first_of("\r\n", from);
        if (end == std::string_view::npos) end = Text.size();
        lines.push_back(ReduceLine(Text.substr(from, end - from), inBlock, KeepLineComments));
        from = end;
        if (from < Text.size() && Text[from] == '\r') ++from;
        // Takes a lone \n, or the \n of a \r\n pair whose \r was just skipped, so "a\r\n\r\nb"
        // gives "a", an empty line and "b". A line break at the very end adds no further line.
        if (from < Text.size() && Text[from] == '\n' && (from == end || Text[from - 1] == '\r')) ++from;
    }
    return lines;
}

// Each separated piece gives at most one word, its first match: "var x=foo.bar(1);" yields var, x
// and foo. Repeated words are kept.
std::vector<std::string> TokenizeScript(const std::vector<std::string>& Lines) {
    std::vector<std::string> words;
    const TPatterns& p = Patterns();
    std::vector<TRegExpr::TSpan> groups;
    for (const std::string& line : Lines) {
        if (line.empty()) continue;
        for (const std::string& piece : p.wordSeparator.Split(line))
            if (p.word.Exec(piece, 0, groups))
                words.push_back(piece.substr(groups[0].begin, groups[0].end - groups[0].begin));
    }
    return words;
}

// Without CallMode the last separated piece is matched, so "if (a.b" gives "a.b" and a text ending
// in a separator gives an empty token. With CallMode the result is the path of the method whose
// argument list is still open.
std::string GetToken(std::string_view Text, bool CallMode) {
    if (Text.empty()) return {};
    const TPatterns& p = Patterns();
    if (CallMode) {
        const std::string piece = CallPiece(Text);
        return piece.empty() ? std::string() : p.callToken.FirstGroup(piece, 1);
    }
    const std::vector<std::string> pieces = p.tokenSeparator.Split(Text);
    return p.pathToken.FirstGroup(pieces.back(), 1);
}

// Path is both input and output: "a.b.c" becomes "a.b" with Last "c", "a.b." becomes "a.b" with
// Last empty, and "a" becomes an empty path with Last "a".
void SplitToken(std::string& Path, std::string& Last) {
    Last.clear();
    if (Path.empty()) return;
    if (Path.back() == '.') {
        Path.pop_back();
        return;
    }
    const size_t dot = Path.rfind('.');
    if (dot == std::string::npos) {
        Last = std::move(Path);
        // A moved-from string has an unspecified value, so it is emptied explicitly.
        Path.clear();
        return;
    }
    Last = Path.substr(dot + 1);
    Path.resize(dot);
}

// Reads the lines from last to first and goes on with each replacement, so chains resolve: with "a
// = app.doc;" followed by "b = a;", b becomes a and then app.doc. Each line is visited once and
// replaces the name at most once, so circular assignments still end. A name with no match comes
// back unchanged.
std::string MatchSynonyms(const std::string& Name, const std::vector<std::string>& Lines) {
    const TPatterns& p = Patterns();
    const TRegExpr* const forms[] = {&p.assignment, &p.construction, &p.typeComment};
    std::string name = Name;
    for (auto it = Lines.rbegin(); it != Lines.rend(); ++it) {
        if (it->empty() || name.empty()) continue;
        std::string_view line = TrimLeft(*it);
        if (line.size() >= 4 && (line[0] | 0x20) == 'v' && (line[1] | 0x20) == 'a' && (line[2] | 0x20) == 'r' &&
            line[3] == ' ')
            line = TrimLeft(line.substr(4));
        // A plain prefix test is enough: for the name "a" the line "ab = c;" leaves "b = c;",
        // which no form accepts, as each must start at the = or ; after the name.
        if (line.substr(0, name.size()) != name) continue;
        const std::string_view rest = line.substr(name.size());
        // "x = new Foo();" fails the assignment form at the blank after new and is caught by the
        // construction form, giving "Foo()". "var x; // Foo" is read by the type comment form.
        for (const TRegExpr* form : forms) {
            std::string found = form->FirstGroup(rest, 1);
            if (!found.empty()) {
                name = std::move(found);
                break;
            }
        }
    }
    return name;
}

// Replaces leading segments from left to right and stops at the first one without a synonym,
// keeping the remainder as typed. If b stands for app.doc, "b.c" becomes "app.doc.c"; the part
// after the last dot is never looked up.
std::string MatchPrefix(const std::string& Path, const std::vector<std::string>& Lines) {
    if (Path.find('.') == std::string::npos) return Path;
    std::string result;
    std::string_view rest = Path;
    for (size_t dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
        const std::string segment(rest.substr(0, dot));
        const std::string synonym = MatchSynonyms(segment, Lines);
        if (synonym == segment) break;
        result += synonym + ".";
        rest.remove_prefix(dot + 1);
    }
    result.append(rest);
    return result;
}

// Keeps the outer parentheses and drops what they enclose: "a.f(x, g(1)).b" becomes "a.f().b".
// Dots inside arguments would otherwise be taken as path separators by Walk.
std::string StripFunctionArguments(std::string_view Path) {
    std::string out;
    size_t depth = 0;
    for (const char c : Path) {
        if (c == '(') {
            if (depth++ == 0) out.push_back(c);
        } else if (c == ')' && depth > 0) {
            if (--depth == 0) out.push_back(c);
        } else if (depth == 0) {
            out.push_back(c);
        }
    }
    return out;
}

// Entries is appended to, not cleared, and is touched only when validation fails. Line and column
// count from 1, the column in bytes; tab, line feed and carriage return are not reported.
bool ScriptLinesValid(const std::vector<std::string>& Lines, std::string& Entries) {
    std::string report;
    if (IsValidScript(Lines, report)) return true;
    for (size_t i = 0; i < Lines.size(); ++i)
        for (size_t c = 0; c < Lines[i].size(); ++c) {
            const auto u = static_cast<unsigned char>(Lines[i][c]);
            if (u < 32 && u != 9 && u != 10 && u != 13)
                Entries += "[pos: " + std::to_string(i + 1) + "]: column " + std::to_string(c + 1) + ", character " +
                           std::to_string(u) + "\r\n";
        }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The walk

namespace {

// The member `segment` of `current`, or the walk's root for an empty segment.
ComPtr<IReflectionProvider> ResolveSegment(const std::string& segment, IReflectionProvider* current,
                                           IReflectionProvider* root) {
    // An empty path therefore names the root itself, and a path with a trailing dot ends at the
    // root too, so SplitToken's form without the dot is the one to pass.
    if (segment.empty()) return ComPtr<IReflectionProvider>(root);
    if (!current) return nullptr;
    ComPtr<TReflectionWalker> walker(new TReflectionWalker(segment));
    current->GetFields(walker.Get());
    // A member announced without a provider, such as a property given by type name, leaves this
    // nil and ends the walk.
    return ComPtr<IReflectionProvider>(walker->Reflection());
}

// Walks Path from Root, keeping every provider met in `held`; the last one, or nil.
IReflectionProvider* Walk(const std::string& Path, IReflectionProvider* Root,
                          std::vector<ComPtr<IReflectionProvider>>& held) {
    IReflectionProvider* current = Root;
    size_t from = 0;
    for (;;) {
        const size_t dot = Path.find('.', from);
        const std::string segment = Path.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        ComPtr<IReflectionProvider> next = ResolveSegment(segment, current, Root);
        if (!next) return nullptr;
        current = next.Get();
        held.push_back(std::move(next));
        if (dot == std::string::npos) return current;
        from = dot + 1;
    }
}

}  // namespace

ComPtr<IReflectionProvider> WalkObjectsPath(const std::string& Path, IReflectionProvider* Root) {
    std::vector<ComPtr<IReflectionProvider>> held;
    // The result takes its own reference before held is destroyed.
    return ComPtr<IReflectionProvider>(Walk(Path, Root, held));
}

void FillFieldsObjectsPath(const std::string& Path, IReflectionProvider* Root, IReflectionConsumer* Consumer) {
    std::vector<ComPtr<IReflectionProvider>> held;
    if (IReflectionProvider* last = Walk(Path, Root, held)) last->GetFields(Consumer);
}

std::string GetCallParams(const std::string& Name, const TReflectionFill& Fill) {
    ComPtr<TReflectionWalker> walker(new TReflectionWalker(Name + "("));
    Fill(walker.Get());
    return walker->Arguments();
}

// For a member announced with a provider the type name is the provider's own name; when Fill
// announces no match the result is empty.
std::string GetReturnType(const std::string& Name, const TReflectionFill& Fill) {
    ComPtr<TReflectionWalker> walker(new TReflectionWalker(Name + "("));
    Fill(walker.Get());
    return walker->ReturnType();
}

// ---------------------------------------------------------------------------------------------
// TReflectionWalker

namespace {
std::string NameOf(IReflectionProvider* provider) {
    std::string name;
    if (provider) provider->GetName(name);
    return name;
}
}  // namespace

// Cuts at the first parenthesis, so "f", "f(" and "f()" all look for the member f; the comparison
// is case-sensitive.
TReflectionWalker::TReflectionWalker(const std::string& Name) : fName(Name.substr(0, Name.find('('))) {}

// All three results are overwritten together, so the last matching announcement wins and no
// provider or argument list of an earlier one survives.
void TReflectionWalker::Announce(IReflectionProvider* Provider, std::string Arguments, std::string ReturnType) {
    fReflection = ComPtr<IReflectionProvider>(Provider);
    fArguments = std::move(Arguments);
    fReturnType = std::move(ReturnType);
}

void TReflectionWalker::AddProperty(const std::string& Name, const std::string& TypeName) {
    if (Name == fName) Announce(nullptr, {}, TypeName);
}

void TReflectionWalker::AddProperty(const std::string& Name, IReflectionProvider* Provider) {
    if (Name == fName) Announce(Provider, {}, NameOf(Provider));
}

void TReflectionWalker::AddProperty(const std::string& Name, QObject* Obj) {
    if (Name == fName) Announce(nullptr, {}, Obj ? Obj->metaObject()->className() : std::string());
}

void TReflectionWalker::AddMethod(const std::string& Name, const std::string& Arguments,
                                  const std::string& ResultType) {
    if (Name == fName) Announce(nullptr, Arguments, ResultType);
}

void TReflectionWalker::AddMethod(const std::string& Name, const std::string& Arguments,
                                  IReflectionProvider* Provider) {
    if (Name == fName) Announce(Provider, Arguments, NameOf(Provider));
}

void TReflectionWalker::AddBulkFields(const TFieldInfo* Fields, int32_t lastIndex) {
    // lastIndex is inclusive: 0 means one field and -1 none.
    for (int32_t i = 0; i <= lastIndex; ++i) {
        const TFieldInfo& f = Fields[i];
        if (f.Name != fName) continue;
        if (f.Kind == fkPropertyField)
            Announce(nullptr, {}, f.FieldType);
        else if (f.Kind == fkMethodField)
            Announce(nullptr, f.Arguments, f.FieldType);
    }
}

}  // namespace kiv
