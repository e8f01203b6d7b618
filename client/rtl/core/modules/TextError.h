// A failure handed back through an interface rather than raised (a node command of the program or
// of a module library): an IError holding one text.
#pragma once

#include <exception>
#include <string>

#include "rtl/intf/net/Errors_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

class TTextError final : public TImplements<TInterfacedObject, IError> {
public:
    explicit TTextError(std::string text) : text_(std::move(text)) {}
    const char* GetText() noexcept override { return text_.c_str(); }
    const char* GetMessage() noexcept override { return text_.c_str(); }
    const char* GetExtraText() noexcept override { return ""; }
    const char* GetDetailing() noexcept override { return ""; }

private:
    std::string text_;
};

// The exception logged and made an error; nil when even that fails.
ComPtr<IError> ErrorOfException(const std::exception& e) noexcept;

}  // namespace kiv
