// The error object that the network library and the modules return beside a failed result.
// Header-only: kivnet includes it without linking kivrtl.
#pragma once

#include "rtl/intf/ComBase.h"

namespace kiv {

// Every text is a zero-terminated UTF-8 string owned by the error object, valid while the
// caller holds its reference; an error without such a text answers "".
class IError : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{75D6BFF5-8515-44EC-8E0B-BB8669A4388B}");
    // The full text of the error, for the log.
    virtual const char* GetText() noexcept = 0;
    // The message for the user.
    virtual const char* GetMessage() noexcept = 0;
    virtual const char* GetExtraText() noexcept = 0;
    virtual const char* GetDetailing() noexcept = 0;

protected:
    ~IError() = default;
};

}  // namespace kiv
