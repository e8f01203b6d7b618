#include "kiv/LoginProcedure.h"

namespace kiv {

namespace {

std::shared_ptr<ILoginProcedure>& Installed() {
    static std::shared_ptr<ILoginProcedure> procedure;
    return procedure;
}

}  // namespace

void SetLoginProcedure(std::shared_ptr<ILoginProcedure> procedure) { Installed() = std::move(procedure); }

std::shared_ptr<ILoginProcedure> GetLoginProcedure() { return Installed(); }

}  // namespace kiv
