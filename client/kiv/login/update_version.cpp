#include "kiv/login/update_version.h"

#include "rtl/gui/AppUi.h"
#include "rtl/tools/TaggedIO.h"

namespace kiv {

bool ReadNewVersionInfo(const std::vector<uint8_t>& block, TVersionInfo& info, std::string* description) {
    info = {};
    if (description) description->clear();
    bool offered = false;
    TMemoryTaggedReader reader(block.data(), block.size());
    while (TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case 1:
                info.major = reader.GetInt();
                offered = true;
                break;
            case 2: info.minor = reader.GetInt(); break;
            case 3: info.release = reader.GetInt(); break;
            case 6: return true;
            case 9:
                if (description) *description = reader.GetString();
                break;
            default: break;  // NextTag skips what is left of it
        }
    }
    return offered;
}

void ShowUpdateError(const std::string& message) {
    AppUi::AlertError("Обновление клиента было прервано в результате ошибки:\r\"" + message + "\".");
}

}  // namespace kiv
