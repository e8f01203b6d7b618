/*
 * Computes the access bits that a list of raw entries gives one principal, and answers request 82
 * with them. The handler takes the list from the body, resolves the asking user and passes both to
 * the mask function, whose result goes out as one part. Nothing is kept between calls.
 */
#include "agent/AccessMask.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "agent/Connection.h"
#include "agent/RequestAsker.h"
#include "agent/RequestBody.h"

namespace kva {
namespace {
constexpr size_t kEntrySize = 16;
}

uint32_t MaskOfEntries(const Principal& who, std::string_view entries) {
    // Both size checks come before the administrator shortcut, so a malformed list fails for
    // administrators too.
    if (entries.size() % kEntrySize != 0)
        throw TreeError("Неверный размер списка прав доступа: " + std::to_string(entries.size()) +
                        " байт не делятся на записи по 16 байт");
    if (entries.size() / kEntrySize > kMaxMaskEntries)
        throw TreeError("Слишком много записей прав доступа (больше " + std::to_string(kMaxMaskEntries) + ")");
    if (who.admin) return right::kAll;
    if (who.node < 0) return 0;  // a login user without a user node holds no rights
    uint32_t allowed = 0, denied = 0;
    for (size_t at = 0; at < entries.size(); at += kEntrySize) {
        double user;
        uint32_t allow, deny;
        std::memcpy(&user, entries.data() + at, 8);
        std::memcpy(&allow, entries.data() + at + 8, 4);
        std::memcpy(&deny, entries.data() + at + 12, 4);
        const auto mine = [&](int64_t principal) { return static_cast<double>(principal) == user; };
        if (!mine(who.node) && std::none_of(who.groups.begin(), who.groups.end(), mine)) continue;
        allowed |= allow;
        denied |= deny;
    }
    // Denial wins whatever the entry order: allowed 7 from the user's entry and denied 2 from a
    // group's give 5.
    return allowed & ~denied;
}

void AccessMaskRequest(RequestContext& request) {
    const RequestBody body(request.Body());
    const std::string* entries = body.Find(1);
    if (!entries) throw MalformedBody();
    const uint32_t mask = MaskOfEntries(RequestPrincipal(request), *entries);
    request.Part(kivnet::EncodeItems({{2, RawBytes(mask)}}));
    request.End();
}

}  // namespace kva
