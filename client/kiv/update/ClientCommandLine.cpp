#include "kiv/update/ClientCommandLine.h"

#include <algorithm>

#include "kiv/startup/cvar.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

const std::vector<std::string> RestartExcludedOptions = {"--update", "--rootpath", "--login",    "--server",
                                                         "--db",     "--user",     "--password", "--checkupdate"};

namespace {

std::string FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

bool NeedsQuotes(const std::string& argument) {
    return argument.find(' ') != std::string::npos && (argument.empty() || argument[0] != '"');
}

// An option and its value, which the text quotes.
void AddValue(TClientCommandLine& line, const cvar_t& variable, const std::string& value) {
    line.Add(variable.cmd_option);
    line.Add(value, true);
}

void AddServerAndDatabase(TClientCommandLine& line) {
    AddValue(line, server.name, server.name.strVal);
    AddValue(line, database.name, database.name.strVal);
}

}  // namespace

void TClientCommandLine::Add(const std::string& argument, bool quoted) {
    arguments.push_back(argument);
    text += ' ';
    text += quoted || NeedsQuotes(argument) ? "\"" + argument + "\"" : argument;
}

TClientCommandLine BuildRetainedCommandLine(const std::string& installFolder,
                                            const std::vector<std::string>& excluded) {
    return BuildRetainedCommandLine(installFolder, excluded, TakenArguments(), FileName(GetModuleFileName()));
}

TClientCommandLine BuildRetainedCommandLine(const std::string& installFolder, const std::vector<std::string>& excluded,
                                            const std::vector<std::string>& own, const std::string& programName) {
    TClientCommandLine line;
    line.program = WithSlash(installFolder) + programName;
    line.text = "\"" + line.program + "\"";
    for (size_t i = 0; i < own.size(); ++i) {
        if (std::find(excluded.begin(), excluded.end(), own[i]) == excluded.end()) {
            line.Add(own[i]);
            continue;
        }
        if (i + 1 < own.size() && own[i + 1].rfind('-', 0) != 0) ++i;
    }
    return line;
}

TClientCommandLine BuildUpdateRestartCommandLine(IConnection* connection) {
    TClientCommandLine line = BuildRetainedCommandLine(GetModulePath(), RestartExcludedOptions);
    line.Add("--login");
    line.Add("--already-updated");
    AddServerAndDatabase(line);
    if (server.win_user.int_val != 0) {
        line.Add(server.win_user.cmd_option);
        return line;
    }
    if (server.active_directory.int_val != 0) line.Add(server.active_directory.cmd_option);
    std::string user = database.user.strVal;
    if (user.find('/') == std::string::npos && connection) {
        TConnectionInfo info;
        connection->GetConnectionInfo(info);
        if (!info.explicitAuthorizedKey.empty()) user += "/" + cp1251ToString(info.explicitAuthorizedKey);
    }
    AddValue(line, database.user, user);
    return line;
}

TClientCommandLine BuildClientCommandLine(const std::vector<std::string>& extra) {
    std::vector<std::string> excluded = RestartExcludedOptions;
    excluded.push_back(application.launch_node_by_id.cmd_option);
    TClientCommandLine line = BuildRetainedCommandLine(GetModulePath(), excluded);
    for (const std::string& argument : extra) line.Add(argument);
    line.Add("--login");
    AddServerAndDatabase(line);
    AddValue(line, database.user, database.user.strVal);
    return line;
}

}  // namespace kiv
