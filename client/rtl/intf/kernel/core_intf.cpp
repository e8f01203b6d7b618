/*
 * Builds the short texts the client shows for its connection, node history and tree nodes, and
 * decides whether a module's version fits the host's. Besides the kernel pointer, the only state
 * kept between calls is one cached connection text. A node lookup goes through the kernel to the
 * metabase tree, and its two captions then pass through the caption function that callers can also
 * use directly.
 */
#include "rtl/intf/kernel/core_intf.h"

#include <cstdio>
#include <iterator>

namespace kiv {

ComPtr<IKivoraKernel> QuorvelKernel;

bool CheckVersion(uint32_t required, uint32_t available) noexcept {
    if (required == available) return true;
    // 0x0203 is met by 0x0205 but not the reverse, since 5 > 3. Bits above 15 count only in the
    // equality test above.
    return ((required >> 8) & 0xFF) == ((available >> 8) & 0xFF) && (required & 0xFF) <= (available & 0xFF);
}

bool CheckVersion(const TVersionInformation& module, const TVersionInformation& host) noexcept {
    return CheckVersion(module.rtl_ver, host.rtl_ver) && module.rtl_cooke == host.rtl_cooke;
}

namespace {
// The last connection text made; released with the library.
std::string connectionInfoText;

std::string Format(const char* format, const std::string& text, uint32_t number) {
    // The first call only measures; the second writes, its terminator landing in the string's own
    // closing null.
    int n = std::snprintf(nullptr, 0, format, text.c_str(), number);
    std::string out(static_cast<size_t>(n), '\0');
    std::snprintf(out.data(), out.size() + 1, format, text.c_str(), number);
    return out;
}
}  // namespace

std::string GetConnectionInfoText(const std::function<TConnectionFacts()>& facts, bool shortForm, bool refresh) {
    // An empty text can mark "none kept" because a built one starts with a blank.
    if (refresh || connectionInfoText.empty()) {
        const TConnectionFacts f = facts();
        std::string text = " " + f.login + "  v " + Format("%s[%u]", f.info.clientVersion, f.clientProcessID);
        if (!shortForm) {
            text += "/" + f.info.serverVersion + "  бд: \"" + f.info.agentName + "\"";
            text += Format(" %s[%u]", f.info.serverHost, f.info.serverAgentProcessID);
        }
        // Stored only when complete, so an exception from facts() leaves the former text in place.
        connectionInfoText = std::move(text);
    }
    return connectionInfoText;
}

std::string ClientAndServerVersions(const TConnectionInfo& info) {
    return "v" + info.clientVersion + "/" + info.serverVersion;
}

std::string OperationToString(int32_t op) {
    // The position is the operation's number, so the order must not change.
    static const char* const kNames[] = {
        "Текущая версия",         "Создание",           "Изменение атрибутов", "Удаление",
        "Изменение содержимого",  "Удаление в корзину", "Перемещение",         "Переименование",
        "Изменение прав доступа",
    };
    if (op < 0 || op >= static_cast<int32_t>(std::size(kNames))) return {};
    return kNames[op];
}

std::string DrawInfoCaption(const std::string& caption, const std::string& altCaption, int32_t mode) {
    if (altCaption.empty()) return caption;
    if (mode == kDrawInfoAltCaption) return altCaption;
    if (mode != kDrawInfoInitials) return caption;
    // Dots separate like blanks: "Abc Def.Gh" becomes "Abc D. G.".
    std::string spaced = altCaption;
    for (char& c : spaced)
        if (c == '.') c = ' ';
    // Split at every blank, keeping empty parts, as the name's own spacing gives them.
    std::vector<std::string> parts;
    std::string part;
    for (char c : spaced) {
        if (c == ' ') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    if (parts.size() <= 1) return altCaption;
    std::string result = parts[0];
    for (size_t i = 1; i < parts.size(); ++i) {
        // Adjacent separators, as in "D. G.", leave empty parts that would otherwise add a lone
        // dot.
        if (parts[i].empty()) continue;
        // The initial is the first character, which in UTF-8 may take several bytes.
        size_t len = 1;
        while (len < parts[i].size() && (static_cast<unsigned char>(parts[i][len]) & 0xC0) == 0x80) ++len;
        result += ' ';
        result += parts[i].substr(0, len);
        result += '.';
    }
    return result;
}

bool GetMetatreeNodeDrawInfo(double nodeId, TKivNodeDrawInfo& info, int32_t mode) {
    ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(QuorvelKernel.Get(), "metabase");
    if (!tree) return false;
    // Cleared first, so a lookup that raises leaves no stale record.
    info = TKivNodeDrawInfo{};
    info = tree->GetNodeDrawInfo(nodeId);
    info.caption = DrawInfoCaption(info.caption, info.altCaption, mode);
    return true;
}

}  // namespace kiv
