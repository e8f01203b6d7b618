// The exceptions of the data model, of formats and of the kernel.
#pragma once

#include "rtl/tools/Bugs.h"

namespace kiv {

class EDataModelError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EDataModelError"; }
};

class EFormatException : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EFormatException"; }
};

class EKernelError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EKernelError"; }
};

}  // namespace kiv
