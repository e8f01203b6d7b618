/*
 * Logs an exception first, so its text is recorded even when making the error fails.
 */
#include "rtl/core/modules/TextError.h"

#include "rtl/tools/errors/SysLog.h"

namespace kiv {

ComPtr<IError> ErrorOfException(const std::exception& e) noexcept {
    PutException(e);
    try {
        return ComPtr<IError>(new TTextError(e.what()));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace kiv
