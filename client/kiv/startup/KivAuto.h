// The program's automation object and its registration as the automation server of a class id.
//
// TKivAutoObject answers "about" and "activate" (a node of the metadata tree, optionally with a
// script function of the activated object and one argument) over the automation server's socket
// and the session bus. The registration, made from an ".apreg" file given as the first argument,
// records the class under the user's classes in the registry store and writes the session bus's
// service file, so that the bus starts the program for a client of the class. No elevation is
// needed for either: both are the user's own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kiv/startup/AutoServer.h"
#include "kiv/startup/cvar.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

class TKivAutoObject : public TAutomationObject {
    Q_OBJECT
    Q_CLASSINFO("AutomationInterface", "{00020400-0000-0000-C000-000000000046}")

public:
    // params: the address of the start-up's variable that holds the kernel (a
    // const ComPtr<IKivoraKernel>*), read at each call.
    Q_INVOKABLE explicit TKivAutoObject(intptr_t params);

    // () -> "QUORVEL Platform".
    Q_INVOKABLE void a_about(kiv::TArguments* args);
    // (node id[, function name[, argument: text, integer or real number]]). Raises "Node with
    // ID:%.0f not found", "Node with type:%d not supports activation", or, for an argument of
    // another type, its type's name; a folder (type 0) is left alone.
    Q_INVOKABLE void a_activate(kiv::TArguments* args);

private:
    const ComPtr<IKivoraKernel>* _kernel;
};

// The registration variables of section "automation" (no command-line options, empty by default).
extern cvar_t progid, classid;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with hexadecimal digits of either case; raises
// EConvertError naming the text for anything else (also one without its braces).
GUID StringToGUID(const std::string& text);

// Stage 100: serves TKivAutoObject under the class id text on the automation socket and the
// session bus; kernel as for the object. Raises "Не задан CLSID!" for an empty text and the
// conversion error for one that is no class id.
void RegisterKivAutoClass(const std::string& clsid, const ComPtr<IKivoraKernel>* kernel);

// The command line recorded as the class's local server: the quoted program path, " --login",
// " --server ", " --db ", " --user " with their values when set, " --clsid " and the class id.
// Never a password.
std::string LocalServerCommandLine();
// The same as the argument list the bus starts the program with, the automation switch
// ("-Embedding") last. Raises Exception naming the value for one that holds a control character
// or begins with "-", which could otherwise pass for an option.
std::vector<std::string> LocalServerArguments();
// An argument list as the Exec line of a service file: each argument quoted for the bus's
// shell-like splitting, so that blanks and quotes stay inside their argument.
std::string ServiceExecLine(const std::vector<std::string>& argv);
// $XDG_DATA_HOME/dbus-1/services (else ~/.local/share/dbus-1/services) and the bus name of the
// class id with ".service".
std::string AutomationServiceFile(const GUID& clsid);

// Sets the default value of a key under the user's classes; 0 on success, -1 on failure.
int WriteClassesRootDefault(const std::string& key, const std::string& text);
// Writes the three class entries (the ProgID's CLSID, the CLSID's ProgID and LocalServer32) in that
// order and then the service file; false at the first failure (what was written stays).
bool RegisterAutomationServer();

// Where the outcome of a registration goes: the information box on success, the warning box on
// failure; a test sets a hook. Nil restores the boxes.
using TRegistrationNotice = std::function<void(bool registered, const std::string& text)>;
void SetRegistrationNoticeHook(TRegistrationNotice hook);

// Stage 90: loads progid and classid from section "automation" of the file and registers the
// server. Raises "Не задан параметр: progid" or "Не задан параметр: classid" when one is empty.
// There is nothing to elevate (the registration is the user's own): mayElevate is only logged.
void RegisterFromApregFile(const std::string& file, bool mayElevate);

}  // namespace kiv
