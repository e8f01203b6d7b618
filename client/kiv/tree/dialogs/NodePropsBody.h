// The attributes of one node of the metadata tree as the properties frame edits and saves them:
// the save request's body, the identifier's clean-up, the record count's text and the colour list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/kernel/core_types.h"

namespace kiv {

// The first server version (4.12.135, packed as major << 24 | minor << 16 | release) that takes
// a node's audit-registration flag (tag 56) in the frame's save request.
extern const uint32_t MinPropsTag56Version;
// The first versions that take the allowed child types (5.0.240) and the children's access list
// (5.1.130).
extern const uint32_t MinPropsChildrenTypesVersion;
extern const uint32_t MinPropsChildrenAclVersion;

// The access editor's flags: on reading, bit 0 inherit, bit 1 propagate to all children, bit 2
// audit events.
inline constexpr uint32_t kAclInherit = 1, kAclPropagate = 2, kAclAudit = 4;

// What the frame saves; each *Enabled says the control that edits the value is enabled.
struct TNodePropsSave {
    bool descriptionEnabled = false;  // also the style
    bool identifierEnabled = false;
    bool nameEnabled = false;
    bool childrenTypesEnabled = false;
    bool imageEnabled = false;
    bool defaultActionEnabled = false;
    bool linkTargetEnabled = false;
    uint32_t style = 0;
    std::string description, identifier, name;  // UTF-8
    std::vector<int32_t> childrenTypes;         // empty: all types
    int32_t image = 0;
    bool typeKnown = false;
    int32_t typeImage = 0;
    int32_t defaultAction = 0;
    bool isSymLink = false;
    double symLinkID = 0;
    bool strictSymLink = false;
    bool hasAclEditor = false;
    uint32_t aclFlags = 0;
    TAclEntryDynArray acl;
    TAclEntryDynArray childrenAcl;
    bool childrenAclInherited = true;
};

// The body of the node's change request for a server of that packed version. A text 1251
// cannot hold raises before anything is written.
std::vector<uint8_t> NodePropsBody(const TNodePropsSave& save, uint32_t serverVersion);

// An access list as the request's raw item: 16-byte entries; a first entry {-1, 0, 0} is left out.
std::vector<uint8_t> AclEntriesBytes(const TAclEntryDynArray& entries);

// The identifier as the frame keeps it: trimmed, leading characters dropped up to the first
// letter (Latin, or Cyrillic of Windows-1251 with Ё and ё) or "_", then only such letters,
// digits and "_".
std::string CleanIdentifier(const std::string& text);

// The decimal digits with a blank before every group of three from the right: 1 234 567.
std::string GroupedDigits(int64_t value);

// The fixed entries of the colour list: caption and Windows colour value (red in the low byte).
struct TNodeColor {
    const char* caption;
    uint32_t value;
};
extern const std::array<TNodeColor, 16> kNodeColors;
inline constexpr int kCustomColorEntry = 16, kDefaultColorEntry = 17;
// The list entry for a style (bit 28 says its colour applies): the first fixed colour equal to its colour bits, else
// the custom entry; the default entry when the colour bit is clear.
int ColorEntryOfStyle(uint32_t style);

}  // namespace kiv
