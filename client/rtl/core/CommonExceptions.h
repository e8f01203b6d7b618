// The exceptions of the data model, of formats and of the kernel.
#pragma once

#include "rtl/tools/errors/Bugs.h"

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

// A value that should be a number, or a text that a code page cannot hold, and is not.
class EConvertError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EConvertError"; }
};

}  // namespace kiv
