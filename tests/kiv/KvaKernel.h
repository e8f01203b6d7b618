// The program's kernel over a logged-in kva session, as the start makes it: the metabase module
// registered, the login data of the demo agent and the given user.
#pragma once

#include "kiv/kernel/KivoraKernel.h"
#include "kiv/tree/TreeModule.h"

namespace kiv::test {

inline ComPtr<TKivoraKernel> KernelOver(ComPtr<IKivoraSession> session, const char* user, const char* password) {
    RegisterMetatreeModule();
    ComPtr<TKivoraKernel> kernel(new TKivoraKernel);
    TLoginData login;
    login.ServerName = "127.0.0.1";
    login.AgentName = "demo";
    login.UserName = user;
    login.Password = std::string_view(password);
    kernel->InitializeKernel(std::move(session), login, SessionType_Net);
    return kernel;
}

}  // namespace kiv::test
