/*
 * Lets the non-fatal agreement exception report its own class name.
 */
#include "modules/agreement/model/ag_types.h"

namespace agreement {

const char* TAgreementNonFatalException::ClassName() const noexcept { return "TAgreementNonFatalException"; }

}  // namespace agreement
