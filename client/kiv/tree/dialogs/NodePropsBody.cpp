/*
 * Serialises a filled TNodePropsSave into the tagged items of a save request and does the frame's
 * conversions that need no widget. NodePropsBody writes its items in one fixed sequence, skipping
 * those whose control is disabled or that the server version does not take, and passes both access
 * lists through AclEntriesBytes. Identifier clean-up, digit grouping and colour lookup work from
 * their arguments and constant tables, so the functions share no changing state and can be called
 * in any order.
 */
#include "kiv/tree/dialogs/NodePropsBody.h"

#include <cstring>

#include "kiv/tree/nodes/KivNode.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/tools/collections/Arrays.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {

const uint32_t MinPropsTag56Version = VersionToNumber(4, 12, 135);
const uint32_t MinPropsChildrenTypesVersion = VersionToNumber(5, 0, 240);
const uint32_t MinPropsChildrenAclVersion = VersionToNumber(5, 1, 130);

// ColorEntryOfStyle returns positions in this table, and the custom and default entries follow it
// as 16 and 17, so a colour added or moved here shifts the meaning of those numbers.
const std::array<TNodeColor, 16> kNodeColors = {{
    {"Черный", 0x000000},
    {"Малиновый", 0x000080},
    {"Зеленый", 0x008000},
    {"Оливковый", 0x008080},
    {"Темно-синий", 0x800000},
    {"Сиреневый", 0x800080},
    {"Бирюзовый", 0x808000},
    {"Темно-серый", 0x808080},
    {"Светло-серый", 0xC0C0C0},
    {"Красный", 0x0000FF},
    {"Салатовый", 0x00FF00},
    {"Желтый", 0x00FFFF},
    {"Синий", 0xFF0000},
    {"Розовый", 0xFF00FF},
    {"Голубой", 0xFFFF00},
    {"Белый", 0xFFFFFF},
}};

// The placeholder is dropped only in first place. {-1, 0, 0} followed by one real entry gives 16
// bytes; the placeholder alone gives none, just like an empty list.
std::vector<uint8_t> AclEntriesBytes(const TAclEntryDynArray& entries) {
    size_t first = 0;
    if (!entries.empty() && entries[0].user_id == -1 && entries[0].allowed == 0 && entries[0].denied == 0) first = 1;
    std::vector<uint8_t> bytes((entries.size() - first) * 16);
    for (size_t i = first; i < entries.size(); ++i) {
        uint8_t* at = bytes.data() + (i - first) * 16;
        // Fields are copied one at a time to offsets 0, 8 and 12, so padding inside the struct
        // cannot change the 16-byte layout.
        std::memcpy(at, &entries[i].user_id, 8);
        std::memcpy(at + 8, &entries[i].allowed, 4);
        std::memcpy(at + 12, &entries[i].denied, 4);
    }
    return bytes;
}

std::vector<uint8_t> NodePropsBody(const TNodePropsSave& s, uint32_t serverVersion) {
    TMemoryTaggedWriter w;
    if (s.descriptionEnabled) {
        w.PutUint(8, s.style);
        PutAnsiName(w, 12, s.description);
    }
    if (s.identifierEnabled) PutAnsiName(w, 13, s.identifier);
    if (s.nameEnabled) PutAnsiName(w, 4, s.name);
    if (serverVersion >= MinPropsChildrenTypesVersion && s.childrenTypesEnabled) {
        const std::vector<uint8_t> bits = ArrayToBits(s.childrenTypes);
        w.PutRaw(63, bits.data(), bits.size());
    }
    // Zero stands for the type's own image: with typeImage 12, image 12 is sent as 0 and image 15
    // as 15. For an unknown type 0 is sent whatever the image is.
    if (s.imageEnabled) w.PutInt(9, !s.typeKnown || s.image == s.typeImage ? 0 : s.image);
    if (s.defaultActionEnabled) w.PutInt(16, s.defaultAction);
    if (s.isSymLink && s.linkTargetEnabled) w.PutDouble(7, s.symLinkID);
    if (s.isSymLink) w.PutBool(19, s.strictSymLink);
    if (s.hasAclEditor) {
        // The node's own list goes out only when it is not inherited, while the flag in tag 20
        // goes out either way. An empty own list still writes tag 5, with no bytes.
        if (!(s.aclFlags & kAclInherit)) {
            const std::vector<uint8_t> acl = AclEntriesBytes(s.acl);
            w.PutRaw(5, acl.data(), acl.size());
        }
        w.PutBool(20, s.aclFlags & kAclInherit);
        if (serverVersion >= MinPropsChildrenAclVersion) {
            if (!s.childrenAclInherited) {
                const std::vector<uint8_t> acl = AclEntriesBytes(s.childrenAcl);
                w.PutRaw(64, acl.data(), acl.size());
            }
            w.PutBool(65, s.childrenAclInherited);
        }
        if (serverVersion >= MinPropsTag56Version) w.PutBool(56, s.aclFlags & kAclAudit);
        // Here the presence of the tag is the message: a clear flag leaves it out instead of
        // writing false.
        if (s.aclFlags & kAclPropagate) w.PutEmpty(24);
    }
    return w.ToByteArray();
}

namespace {

// Works on Windows-1251 bytes: 0xC0 and above are the Cyrillic letters, 0xA8 and 0xB8 are Ё and ё.
bool IsLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0 || c == 0xA8 || c == 0xB8 || c == '_';
}

// Without the blanks and control characters at either end.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

std::string CleanIdentifier(const std::string& text) {
    // Characters 1251 cannot hold become "?", which the clean-up drops.
    const std::string ansi = StringTo8bitCP(Trimmed(text), kAnsiCodePage);
    std::string out;
    for (const char ch : ansi) {
        const auto c = static_cast<unsigned char>(ch);
        // While out is empty no letter has been found yet, so digits are dropped too: "1st Имя-2"
        // becomes "stИмя2".
        if (out.empty() ? IsLetter(c) : IsLetter(c) || (c >= '0' && c <= '9')) out += ch;
    }
    return AnsiToString(out);
}

std::string GroupedDigits(int64_t value) {
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out = value < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come, without the sign: for -1234567 blanks fall before i = 1
        // (6 left) and i = 4 (3 left), giving "-1 234 567".
        if (i && (digits.size() - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return out;
}

// With the colour bit set, colour bits 0x000080 give entry 1 and 0x123456, which is not in the
// table, gives 16. With the bit clear the colour bits are ignored and the result is 17.
int ColorEntryOfStyle(uint32_t style) {
    if (!(style & kStyleColored)) return kDefaultColorEntry;
    const uint32_t color = style & 0xFFFFFF;
    for (size_t i = 0; i < kNodeColors.size(); ++i)
        if (kNodeColors[i].value == color) return static_cast<int>(i);
    return kCustomColorEntry;
}

}  // namespace kiv
