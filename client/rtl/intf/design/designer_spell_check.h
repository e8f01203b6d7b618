// The findings of a designer's spell check and the references that say where each text stands:
// a prefix ending in a colon for the part of the design, then the place within it. The check
// itself and its results panel are the window part (rtl/gui/designer/DesignerSpellCheck).
#pragma once

#include <cstdint>
#include <string>

namespace kiv::designer_spell_check {

// One finding.
struct TResult {
    std::string err;    // the misspelt word (UTF-8)
    int32_t img = 0;    // image index of the place, 0 for none
    std::string ref;    // where the text is
    std::string title;  // caption of the place
    int32_t offs = 0;   // position of the word in the checked text, in characters from 0
};

// The reference prefixes of the parts of a design.
inline constexpr char kRootPrefix[] = "root:";
inline constexpr char kScriptPrefix[] = "script:";
inline constexpr char kDatamodelPrefix[] = "dm:";
// "components:%d." with the component's index among the root's components.
std::string ComponentPrefix(int32_t index);
// "dm:%d.%d." with the two numbers of the datamodel object.
std::string DatamodelPrefix(int32_t a, int32_t b);

enum class TRefPart { root, component, script, datamodel };

// Where a reference leads.
struct TRefTarget {
    TRefPart part = TRefPart::root;
    int32_t a = 0, b = 0;  // the component index; the datamodel object's numbers
    std::string path;      // the property path, ";" between the levels
    int32_t line = 0;      // script: from 0
    int32_t column = 0;    // script: from 0
};

// The target of a reference; false with the reason in error when the reference is malformed (no
// ":", a part that is none of the prefixes: "unknown pfx: " and the prefix, numbers missing).
bool ParseRef(const std::string& ref, TRefTarget& target, std::string& error);

}  // namespace kiv::designer_spell_check
