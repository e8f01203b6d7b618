/*
 * Converts password rules between the struct, the tagged items stored in the database and the
 * command line's text. The encoder and decoder share the item numbers and option bits below, and
 * the parser takes its SET number in the same bits. The realm is held in the stored encoding, so
 * only the parser converts it.
 */
#include "agent/PasswordRules.h"

#include <cstdlib>
#include <cstring>

#include "agent/TreeStore.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/auth/PasswordHash.h"
#include "kivnet/wire/WireItems.h"

namespace kva {

namespace {
constexpr uint8_t kLimitItem = 2, kOptionsItem = 4, kRealmItem = 9;
constexpr uint32_t kDiffer = 1, kComplex = 2;

// Copies only when the size matches exactly; otherwise out keeps its value, so a limit item of the
// wrong length leaves the default 0.
template <class T>
bool Fixed(const std::string& data, T& out) {
    if (data.size() != sizeof out) return false;
    std::memcpy(&out, data.data(), sizeof out);
    return true;
}
}  // namespace

std::string EncodePasswordRules(const PasswordRules& r) {
    const uint32_t set = (r.differ ? kDiffer : 0) | (r.complex ? kComplex : 0);
    const std::string limit(reinterpret_cast<const char*>(&r.limit), sizeof r.limit);
    const std::string options(reinterpret_cast<const char*>(&set), sizeof set);
    // An empty realm is left out altogether; decoding then leaves the field empty, so the round
    // trip holds.
    if (r.realm.empty()) return kivnet::EncodeItems({{kLimitItem, limit}, {kOptionsItem, options}});
    return kivnet::EncodeItems({{kLimitItem, limit}, {kOptionsItem, options}, {kRealmItem, r.realm}});
}

PasswordRules DecodePasswordRules(std::string_view content) {
    PasswordRules rules;
    adt::MemoryBuffer buffer;
    buffer.Assign(content.data(), static_cast<uint32_t>(content.size()));
    adt::TaggedBufferReader reader(buffer);
    try {
        // NextTag has to run before Ready is asked, as its result decides whether t is a real tag.
        for (uint8_t t = reader.NextTag(); reader.Ready(); t = reader.NextTag()) {
            const std::string data = kivnet::ReadItemData(reader, static_cast<uint32_t>(content.size()));
            uint32_t set = 0;
            if (t == kLimitItem) {
                Fixed(data, rules.limit);
            } else if (t == kOptionsItem && Fixed(data, set)) {
                rules.differ = set & kDiffer;
                rules.complex = set & kComplex;
            } else if (t == kRealmItem) {
                rules.realm = data;
            }
        }
    } catch (const adt::Exception&) {
        // Drops the items already read too, so a broken stream never yields half of its rules.
        return {};
    }
    return rules;
}

std::string RealmSalt(const std::string& realm) {
    std::string salt = realm.substr(0, kivnet::kSha256SaltSize);
    // Cuts or pads to one fixed size: the realm "ab" becomes "ab" and 14 blanks.
    salt.resize(kivnet::kSha256SaltSize, ' ');
    return salt;
}

bool ParsePasswordRules(const std::string& spec, PasswordRules& rules, std::string& error) {
    rules = {};
    const size_t first = spec.find(',');
    // For "8,3,Main" the commas are at 1 and 3, giving limit "8", set "3" and realm "Main". Later
    // commas belong to the realm. Without a second comma the length computed for set is huge, and
    // substr cuts it at the end of the text.
    const size_t second = first == std::string::npos ? first : spec.find(',', first + 1);
    const std::string limit = spec.substr(0, first);
    const std::string set = first == std::string::npos ? std::string() : spec.substr(first + 1, second - first - 1);
    char* end = nullptr;
    const long l = std::strtol(limit.c_str(), &end, 10);
    // Must be evaluated before the next conversion, which reuses end. The test for empty text is
    // needed because strtol leaves end at the terminator there, as after a full number.
    const bool limitOk = !limit.empty() && *end == '\0' && l >= 0 && l <= 1024;
    const unsigned long s = std::strtoul(set.c_str(), &end, 10);
    if (!limitOk || set.empty() || *end != '\0' || s > 3) {
        error = "password rules are LIMIT,SET[,REALM] with LIMIT 0 to 1024 and SET 0 to 3: " + spec;
        return false;
    }
    rules.limit = static_cast<int32_t>(l);
    rules.differ = s & kDiffer;
    rules.complex = s & kComplex;
    if (second != std::string::npos) rules.realm = Ansi(spec.substr(second + 1));
    return true;
}

}  // namespace kva
