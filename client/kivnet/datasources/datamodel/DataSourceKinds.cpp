#include "kivnet/datasources/datamodel/DataSourceKinds.h"

#include <algorithm>
#include <string>
#include <vector>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/requests/Error.h"

namespace kivnet {

DataSourceKinds& TheDataSourceKinds() noexcept {
    static DataSourceKinds kinds;
    return kinds;
}

void SetNotBuiltError(kiv::IError** error, const char* what) {
    const std::string text = std::string(what) + " is not built yet";
    // Once per text: a form asks some of these at every repaint.
    static std::vector<std::string> logged;
    if (std::find(logged.begin(), logged.end(), text) == logged.end()) {
        logged.push_back(text);
        adt::LogWrite(adt::kLogError, text);
    }
    SetErrorOut(error, text.c_str(), nullptr, nullptr);
}

}  // namespace kivnet
