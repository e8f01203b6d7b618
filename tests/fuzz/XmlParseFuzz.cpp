// Arbitrary bytes read as a small XML text: no crash, no sanitizer report, however deep or broken
// the text; the tree read is walked whole.
#include <cstdint>
#include <string_view>

#include "rtl/tools/text/xml_parse.h"

namespace {

size_t Walk(const kiv::TXMLNode& n, int depth) {
    if (depth > kiv::TXMLNode::kMaxDepth) __builtin_trap();
    size_t count = 1 + n.Attrs().size();
    for (const auto& c : n.Childs()) {
        if (c->Parent() != &n || c->Name().empty()) __builtin_trap();
        count += Walk(*c, depth + 1);
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto root = kiv::ParseXML(std::string_view(reinterpret_cast<const char*>(data), size));
    if (root) {
        Walk(*root, 0);
        root->CollectText();
    }
    return 0;
}
