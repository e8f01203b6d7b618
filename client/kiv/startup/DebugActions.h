// Whether the current user may perform the debug actions (debug menus, request inspection, script
// debugging): an administrator may; anyone else after an administrator's name and password were
// checked by the server, once per run. And the second client that connects to a script debugger
// on this computer, with the password handed over on its standard input. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/secret/SecretString.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kiv {

// The oldest server that checks an administrator's login for another user's debug actions.
uint32_t DebugLoginServerVersion();

class TDebugActions {
public:
    // Asks for an administrator's name (given the last one) and password under the caption;
    // false when the user cancelled.
    using TAskLogin =
        std::function<bool(const std::string& caption, std::string& name, platform::SecretString& password)>;
    // Called while the server checks the login, so that the window stays alive.
    using TWaitStep = std::function<void()>;

    // Without an asker the administrator login window is shown; without a wait step the pending
    // events are processed.
    explicit TDebugActions(TAskLogin ask = {}, TWaitStep wait = {});

    // True once an administrator was confirmed, or for a user of role 1; never asks.
    bool Enabled(int32_t role) const;
    // As Enabled, but a user of another role on a server that can check it is asked for an
    // administrator's login until the server confirms one (id 1) or the user gives up. A login the
    // server refuses is shown, and so is a user who is no administrator, and the window comes again.
    bool CanPerform(IKivoraSession* session, int32_t role, const std::string& caption);
    const std::string& LastAdminLogin() const { return lastAdminLogin_; }

private:
    bool canPerform_ = false;
    std::string lastAdminLogin_;
    TAskLogin ask_;
    TWaitStep wait_;
};

// The debugger client's arguments: "--debugger" "127.0.0.1:<port>", "--debugnode" with the id in
// fixed notation with two decimals, "--login", "--server", "--db" and "--user" with their values.
// Never a password.
std::vector<std::string> DebuggerArguments(int32_t port, double nodeId, const std::string& server,
                                           const std::string& agent, const std::string& user);
// Starts program (this program's own file) with those arguments; its standard input is a pipe
// that gets the password in UTF-16 without terminator and is closed; no handle is kept. A failed
// start raises "Не удалось запустить отладчик: %d. Сделайте это вручную." with the error number.
void SpawnDebugger(const std::string& program, const std::vector<std::string>& args, platform::SecretString password);
// "Client hostname %s:%d, database hostname %s, agent %s, node %f"; raises "Не удалось получить
// имя локального хоста: %d" when the host name cannot be had.
std::string DebuggerConnectionText(int32_t port, double nodeId, const std::string& server, const std::string& agent);

}  // namespace kiv
