// A reader of small XML texts in a simple, known shape into a tree of element names, attributes
// and texts. It is no general XML parser: entities, comments and CDATA are not understood, end
// tags are not compared with their elements, and attribute values stand in double quotes only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiv {

class TXMLNode {
public:
    // Deeper elements end the level as the end of the text does, so that no input can exhaust
    // the stack of the reader.
    static constexpr int kMaxDepth = 1000;

    // Reads one node of F from Pos (0-based), which it advances past what it consumed; text met
    // before the node's "<" is appended to Prnt's text.
    TXMLNode(TXMLNode* Prnt, std::string_view F, size_t& Pos);
    TXMLNode(const TXMLNode&) = delete;
    TXMLNode& operator=(const TXMLNode&) = delete;

    // Empty for a node that ends a level (an end tag, a declaration, the end of the text) or
    // that is malformed.
    const std::string& Name() const { return FName; }
    // The text standing directly inside the element, the pieces between its children joined.
    const std::string& Text() const { return FText; }
    // Name and value of each attribute in order of first appearance; a repeated name keeps its
    // last value.
    const std::vector<std::pair<std::string, std::string>>& Attrs() const { return FAttrs; }
    // The value of the attribute, empty when there is none.
    std::string Attr(std::string_view name) const;
    const std::vector<std::unique_ptr<TXMLNode>>& Childs() const { return FChilds; }
    TXMLNode* Parent() const { return FParent; }
    // The own text followed by the collected text of each child in order, depth first.
    std::string CollectText() const;

    // Advances Pos over TAB, LF, CR and blanks, not past the end of F.
    static void SkipSpaces(std::string_view F, size_t& Pos);

private:
    TXMLNode(TXMLNode* Prnt, std::string_view F, size_t& Pos, int depth);
    void Read(std::string_view F, size_t& Pos, int depth);
    void SetAttr(std::string name, std::string value);
    void AppendCollected(std::string& out) const;

    std::string FName;
    std::string FText;
    std::vector<std::pair<std::string, std::string>> FAttrs;
    std::vector<std::unique_ptr<TXMLNode>> FChilds;
    TXMLNode* FParent;
};

// The first element of S that has a name, as the root of a new tree, or nil when there is none.
std::unique_ptr<TXMLNode> ParseXML(std::string_view S);

}  // namespace kiv
