#include "agent/FolderRenewal.h"

#include <cctype>
#include <charconv>

#include "agent/Connection.h"
#include "agent/RequestBody.h"
#include "agent/ServedFolder.h"
#include "kivnet/wire/WireItems.h"

namespace kva {
namespace {
constexpr size_t kMaxVersionNumbers = 64;
constexpr size_t kMaxName = 255;
}  // namespace

std::vector<int32_t> ParseFolderVersion(const std::string& text) {
    std::vector<int32_t> out;
    size_t at = 0;
    while (at < text.size() && !std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    size_t end = text.size();
    while (end > at && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    while (at < end && out.size() < kMaxVersionNumbers) {
        size_t stop = text.find('.', at);
        if (stop == std::string::npos || stop > end) stop = end;
        int32_t n = 0;
        const auto [ptr, ec] = std::from_chars(text.data() + at, text.data() + stop, n);
        if (ec != std::errc() || ptr != text.data() + stop) break;
        out.push_back(n);
        at = stop + 1;
    }
    return out;
}

bool NewerVersion(const std::vector<int32_t>& ours, const std::vector<int32_t>& theirs) {
    for (size_t i = 0; i < std::max(ours.size(), theirs.size()); ++i) {
        const int32_t a = i < ours.size() ? ours[i] : 0;
        const int32_t b = i < theirs.size() ? theirs[i] : 0;
        if (a != b) return a > b;
    }
    return false;
}

bool RenewableName(const std::string& name) {
    if (name.empty() || name.size() > kMaxName || name == "." || name.find("..") != std::string::npos) return false;
    for (const char c : name) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

void RenewFolder(RequestContext& request) {
    const RequestBody body(request.Body());
    const std::string* folder = body.Find(1);
    if (!folder) throw MalformedBody();
    std::vector<int32_t> theirs;
    for (const auto& [tag, data] : body.Items()) {
        if (tag != 2) continue;
        if (theirs.size() == kMaxVersionNumbers) throw MalformedBody();
        theirs.push_back(RequestBody::Fixed<int32_t>(data));
    }
    if (!RenewableName(*folder)) throw TreeError("Недопустимое имя папки для обновления");
    const ServedFolder renewals(request.Server().config.renewals);
    const std::string name = kivnet::Utf8FromCompactText(*folder);
    std::string version, why;
    // Without a renewals folder, or without this folder in it, there is nothing to renew.
    if (!renewals.Configured() || !renewals.Read(name + "/version.no", version, why) ||
        !NewerVersion(ParseFolderVersion(version), theirs)) {
        request.End();
        return;
    }
    std::string archive;
    if (!renewals.Read(name + ".zip", archive, why)) throw TreeError("Обновление папки " + name + ": " + why);
    SendInParts(request, archive);
}

}  // namespace kva
