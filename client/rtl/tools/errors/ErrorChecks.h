// The IError objects of the network library and the modules become exceptions here.
#pragma once

#include <string_view>

#include "rtl/intf/net/Errors_intf.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

class EInterfaceError : public DetailedException {
public:
    using DetailedException::DetailedException;
    const char* ClassName() const noexcept override { return "EInterfaceError"; }
};

// False for nil. Otherwise logs logText (when not empty) at INFO and raises EInterfaceError with
// the error's message, extra text and details, extraText appended to the details after "\n".
bool CheckError(IError* error, std::string_view logText = {}, std::string_view extraText = {});
inline bool CheckError(const ComPtr<IError>& error, std::string_view logText = {}, std::string_view extraText = {}) {
    return CheckError(error.Get(), logText, extraText);
}

// False for nil; otherwise logs the error's full text at INFO and answers true.
bool IsError(IError* error);
inline bool IsError(const ComPtr<IError>& error) { return IsError(error.Get()); }

}  // namespace kiv
