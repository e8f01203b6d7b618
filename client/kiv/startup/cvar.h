// The configuration variables of the main program: one record per variable, each with a built-in
// default, an optional command-line option and, for most, a key in one of the ini sections
// "application", "server" and "database". LoadClientSettings fills them once at start-up from the
// command line and then from the client's ini file or from the settings store; from then on the
// program reads the records directly. Here too: the command-line helpers, the choice of the ini
// file, the two usage texts and the callback through which the network library asks for the
// folder of local databases.
//
// Everything runs on the GUI thread during start-up, except GetHostParamValue (any thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/core/CommonExceptions.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

// Where a variable's value came from.
enum TVarState : uint8_t { vsDefault = 0, vsIni = 1, vsConsole = 2, vsRegistry = 3 };

struct cvar_t {
    std::string name;  // the key in its ini section and in the settings store
    int32_t int_val = 0;
    std::string strVal;
    std::string cmd_option;  // empty when no option sets it
    TVarState state = vsDefault;
    std::string paramDesrciption;  // the value hint of the usage texts
    std::string description;
};
using cvar_ptr = cvar_t*;

struct TIniSectionDesc {
    std::string name;
    const cvar_ptr* params;
    int32_t highBound;  // index of the last element of params
};

struct TApplicationVars {
    cvar_t name, login_caption, auto_update, confirm_update, ui_style, title, start_node, start_action, show_user,
        start_action_param, launch_node_by_id, log, logtail, profile, bugreport;
    cvar_t nologonscript;  // loaded after the list, shown in no usage text
};
struct TServerVars {
    cvar_t name, trusted, low_speed, win_user, active_directory, use_proxy, packtraffic, default_port;
    cvar_t default_name;  // in no list: filled by the login code
};
struct TDatabaseVars {
    cvar_t name, user, default_name, default_user, password, login, dir;
};

extern TApplicationVars application;
extern TServerVars server;
extern TDatabaseVars database;
// In no section list: filled by the login code.
extern cvar_t http_proxy, http_proxy_login, http_proxy_passwd, password;

// "application" (highBound 14), "server" (7), "database" (6), in the order of loading and of the
// usage texts.
extern const TIniSectionDesc IniSections[3];

// Takes the process arguments (argv[1] to argv[argc - 1]) for the helpers below. The value that
// follows "--password" is kept here and wiped at once from argv's own memory, so that other local
// users no longer see it in the process's command line. Forgets the cached answer of
// IsNonInteractiveMode.
void TakeCommandLine(int argc, char** argv);

bool HasCommandLineOption(const std::string& option);
// The process arguments as taken (argv[1] on).
const std::vector<std::string>& TakenArguments();
// The argument after the first one equal to option (empty when option is the last); deflt when
// no argument equals option.
void GetCommandLineValue(const std::string& option, const std::string& deflt, std::string& value);
// For an option that may stand alone: the following argument, or bareValue when that is missing,
// empty or begins with "--"; absentValue when no argument equals option.
void GetCommandLineSwitchValue(const std::string& option, const std::string& absentValue, const std::string& bareValue,
                               std::string& value);
// The first argument that begins with "quorvel://".
bool FindUrlArgument(std::string& url);
// "--batch", "--checkupdate" or "--backup" is an argument; cached from the first call.
bool IsNonInteractiveMode();

// A decimal integer (or "$"/"0x" hexadecimal) as the run-time library converts it, and a
// floating-point number; text that is none raises EConvertError naming it.
int32_t ConvertInteger(const std::string& text);
double ConvertFloat(const std::string& text);

// The ini file named on the command line ("--ini", or the first argument that looks like one),
// else "kiv.ini".
void FindIniFileName(std::string& name);
// That name behind the current folder unless absolute; when no file is there, the program's
// folder and the name's file part; when that is missing too, the program's folder and "kiv.ini".
void GetIniFilePath(std::string& path);

// Loads one section's variables from the command line and then the ini file; an empty iniPath
// means the command line and the defaults only.
void LoadSectionFromIni(const std::string& section, const std::vector<cvar_ptr>& variables, const std::string& iniPath);
// Puts every variable back to its built-in default, then fills them all. Raises the conversion
// error when "--win_user" or "--active-directory" carries no number.
void LoadClientSettings();

void CommandLineUsageText(std::string& text);
void IniUsageText(std::string& text);

// The network library's parameter lookup: for "database.dir" the folder of local databases in
// code page 1251, at most size - 1 bytes and a zero byte; the count before the zero. 0 for any
// other name, leaving buffer alone. Reads the value that LoadClientSettings fixed.
uint32_t GetHostParamValue(const char* name, char* buffer, uint32_t size);

}  // namespace kiv
