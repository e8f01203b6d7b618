/*
 * Builds the tree by recursive descent over one shared position. Each node constructor reads one
 * node: it hands the text before "<" to its parent, reads the name and attributes, then constructs
 * children until one comes back with an empty name. That empty name is the one signal for an end
 * tag, a malformed tag, too great a depth or the end of the text, so a node gets its name only
 * once its start tag has been read.
 */
#include "rtl/tools/text/xml_parse.h"

namespace kiv {
namespace {

bool IsSpace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool IsNameChar(char c) {
    return (c >= '0' && c <= '9') || c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z');
}

}  // namespace

TXMLNode::TXMLNode(TXMLNode* Prnt, std::string_view F, size_t& Pos) : TXMLNode(Prnt, F, Pos, 0) {}

TXMLNode::TXMLNode(TXMLNode* Prnt, std::string_view F, size_t& Pos, int depth) : FParent(Prnt) { Read(F, Pos, depth); }

void TXMLNode::SkipSpaces(std::string_view F, size_t& Pos) {
    while (Pos < F.size() && IsSpace(F[Pos])) ++Pos;
}

void TXMLNode::Read(std::string_view F, size_t& Pos, int depth) {
    if (depth > kMaxDepth) {  // as a text cut off here
        Pos = F.size();
        return;
    }
    const size_t remembered = Pos;
    SkipSpaces(F, Pos);
    if (Pos >= F.size()) return;
    // In "<a> <b/> x</a>" the blank before "<b/>" is dropped, while " x" reaches the text of a
    // with its blank.
    if (F[Pos] != '<') Pos = remembered;  // white space before text stays text

    const size_t lt = F.find('<', Pos);
    const size_t textEnd = lt == std::string_view::npos ? F.size() : lt;
    if (FParent) FParent->FText.append(F.substr(Pos, textEnd - Pos));
    Pos = textEnd;
    if (Pos >= F.size()) return;

    ++Pos;  // "<"
    if (Pos < F.size() && (F[Pos] == '/' || F[Pos] == '?')) {
        const size_t gt = F.find('>', Pos);
        Pos = gt == std::string_view::npos ? F.size() : gt + 1;
        return;
    }

    std::string name;
    while (Pos < F.size() && IsNameChar(F[Pos])) name += F[Pos++];
    SkipSpaces(F, Pos);

    while (Pos < F.size() && F[Pos] != '/' && F[Pos] != '>') {
        const size_t eq = F.find('=', Pos);
        if (eq == std::string_view::npos) {
            Pos = F.size();
            return;
        }
        std::string attrName(F.substr(Pos, eq - Pos));
        Pos = eq + 1;
        if (Pos >= F.size() || F[Pos] != '"') return;  // malformed: reading goes on after the "="
        ++Pos;
        const size_t quote = F.find('"', Pos);
        if (quote == std::string_view::npos) {
            Pos = F.size();
            return;
        }
        SetAttr(std::move(attrName), std::string(F.substr(Pos, quote - Pos)));
        Pos = quote + 1;
        SkipSpaces(F, Pos);
    }
    if (Pos >= F.size()) return;  // cut off inside the start tag

    FName = std::move(name);
    if (F[Pos] == '/') {
        // Passes "/>"; the minimum keeps Pos within F when the text ends at the "/".
        Pos = std::min(Pos + 2, F.size());
        return;
    }
    ++Pos;  // ">"
    while (true) {
        // Plain new, since make_unique cannot reach the private constructor. For "<a>hi<b/></a>"
        // the first child adds "hi" to a and is kept as b; the second reads "</a>", stays nameless
        // and is freed.
        auto child = std::unique_ptr<TXMLNode>(new TXMLNode(this, F, Pos, depth + 1));
        if (child->FName.empty()) break;
        FChilds.push_back(std::move(child));
    }
}

void TXMLNode::SetAttr(std::string name, std::string value) {
    for (auto& [n, v] : FAttrs) {
        if (n == name) {
            v = std::move(value);
            return;
        }
    }
    FAttrs.emplace_back(std::move(name), std::move(value));
}

std::string TXMLNode::Attr(std::string_view name) const {
    for (const auto& [n, v] : FAttrs)
        if (n == name) return v;
    return {};
}

std::string TXMLNode::CollectText() const {
    std::string out;
    AppendCollected(out);
    return out;
}

// The tree is at most kMaxDepth deep, so the recursion is bounded.
void TXMLNode::AppendCollected(std::string& out) const {
    out += FText;
    for (const auto& child : FChilds) child->AppendCollected(out);
}

std::unique_ptr<TXMLNode> ParseXML(std::string_view S) {
    size_t pos = 0;
    while (pos < S.size()) {
        // Each try consumes at least one character, so the loop ends. Nameless nodes are dropped,
        // and with no parent the text before them is dropped too.
        auto node = std::make_unique<TXMLNode>(nullptr, S, pos);
        if (!node->Name().empty()) return node;
    }
    return nullptr;
}

}  // namespace kiv
