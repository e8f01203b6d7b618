// What the user starts with after the login: the start node and command stored on the server for
// the user (or named on the command line), the node of the start's product-scheme link, the node a
// crossover start names, else the metadata tree; before that the user's start script, and, when
// the server demanded it at login, a new password. The commands come from the "node_action"
// sections of the modules and run through the module that declares them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kiv {

// Node commands of the start.
inline constexpr int32_t kRunNodeCommand = 119;

class TUserContent {
public:
    double user_id = 0;
    bool inherit_content = false;
    double root_node = 0;
    double start_node = 0;
    int32_t start_action = -1;  // -1 none, 0 the default command of the node's type
    std::string sap;
    double start_script = 0;
    bool raise_exception = false;  // the start node came from the command line
    int32_t nodeActionOptions = 0;

    // Resets the fields and reads the user's stored start content (request 116 on servers whose
    // user storage is of version 2 and above, else the user node's content); a failed read leaves
    // the reset values.
    void Init(IKivoraSession* session, double userId);
    void InitWithCurrentUser(IKivoraSession* session);
    // "--launch_node_by_id" or "--start_node" (by number or by identifier) override the stored node.
    // Raises the start's errors.
    void InitFromCommandLine(IKivoraSession* session);
    // Fills the fields from the stored content's items.
    void ReadContent(const std::vector<uint8_t>& content);

    // Runs the start command on the start node; true when a node action ran.
    bool Execute(IKivoraKernel* kernel);
    // Runs command 119 on the start-script node.
    void ExecuteStartScript(IKivoraKernel* kernel);
    // The start node's type as Execute found it (0 when not found).
    int32_t StartNodeType() const { return startNodeType_; }

private:
    int32_t startNodeType_ = 0;
};

// The start content of the interactive run.
void RunInteractiveStart(IKivoraKernel* kernel);
// The user's start script between the kernel's stages 1 and 2; a failure is logged.
void RunStartScript(IKivoraKernel* kernel);
// When the server demanded a new password at login, asks for it and changes it; false when the
// user declined (the start then closes).
bool CheckPasswordChangeDemand(IKivoraKernel* kernel);
// Changes the login user's password on the server (request 106) and everywhere the client keeps
// it; newPassword is 8-bit (1251) text. Raises the server's error.
void ChangeUserPassword(IKivoraKernel* kernel, const std::string& newPassword);

}  // namespace kiv
