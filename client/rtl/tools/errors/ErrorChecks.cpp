#include "rtl/tools/errors/ErrorChecks.h"

#include <string>

#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {
std::string Text(const char* s) { return s ? s : ""; }
}  // namespace

bool CheckError(IError* error, std::string_view logText, std::string_view extraText) {
    if (!error) return false;
    if (!logText.empty()) Put(TLogLevel::INFO, logText);
    std::string detailing = Text(error->GetDetailing());
    if (!extraText.empty()) detailing += "\n" + std::string(extraText);
    throw EInterfaceError(Text(error->GetMessage()), Text(error->GetExtraText()), std::move(detailing));
}

bool IsError(IError* error) {
    if (!error) return false;
    Put(TLogLevel::INFO, Text(error->GetText()));
    return true;
}

}  // namespace kiv
