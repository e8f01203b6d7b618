// The types every unit of the agreement module shares.
#pragma once

#include "rtl/tools/errors/Bugs.h"

namespace agreement {

// An expected failure of the agreement engine, such as a document kind without a route: callers
// may take it as a normal outcome and tell it apart from every other exception.
class TAgreementNonFatalException : public kiv::Exception {
public:
    using kiv::Exception::Exception;
    // Out of line, so that the class's type information has one home in the module.
    const char* ClassName() const noexcept override;
};

}  // namespace agreement
