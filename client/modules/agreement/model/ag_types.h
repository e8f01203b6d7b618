// The types every unit of the agreement module shares.
#pragma once

#include <cstdint>

#include "rtl/tools/errors/Bugs.h"

namespace agreement {

// The agreement of a subject computed from its history; the numbers are the stored ones.
enum TAgreementStatus : int32_t { asNone = 0, asAgreed = 1, asDisagreed = 2 };

// What a subject history entry records; the numbers are the stored ones.
enum TSubjectOperation : int32_t { soNone = 0, soAgreed = 1, soDisagreed = 2, soCommentsConsidered = 3 };

// An expected failure of the agreement engine, such as a document kind without a route: callers
// may take it as a normal outcome and tell it apart from every other exception.
class TAgreementNonFatalException : public kiv::Exception {
public:
    using kiv::Exception::Exception;
    // Out of line, so that the class's type information has one home in the module.
    const char* ClassName() const noexcept override;
};

}  // namespace agreement
