/*
 * Holds the process-wide set of data source kinds, created on first use, and reports what is not
 * built yet to log and caller.
 */
#include "kivnet/datasources/DataSourceKinds.h"

#include <string>

#include "kivnet/adt/LogHook.h"
#include "kivnet/requests/Error.h"

namespace kivnet {

DataSourceKinds& TheDataSourceKinds() noexcept {
    static DataSourceKinds kinds;
    return kinds;
}

void SetNotBuiltError(kiv::IError** error, const char* what) {
    const std::string text = std::string(what) + " is not built yet";
    adt::LogWrite(adt::kLogError, text);
    SetErrorOut(error, text.c_str(), nullptr, nullptr);
}

}  // namespace kivnet
