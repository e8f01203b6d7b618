// The command lines of a new instance of the program on the current connection: the restart after
// a self-update and the launch of a node in a new client. Both keep the running program's own
// arguments minus the connection options, and add the current server, database and user; the
// password never is on the line, it goes through the pipe the new instance reads as its standard
// input (StartClientWithPasswordPipe).
#pragma once

#include <string>
#include <vector>

#include "rtl/intf/net/kivnet_intf.h"

namespace kiv {

// The options dropped from the retained arguments, each with the argument after it unless that
// begins with "-"; matched whole and case-sensitive.
extern const std::vector<std::string> RestartExcludedOptions;

// A line as it is started: the argument vector handed to the system (no shell, no quoting), and
// the line as the log shows it, the program and each argument with a blank in double quotes.
struct TClientCommandLine {
    std::string program;
    std::vector<std::string> arguments;  // after the program
    std::string text;

    // Appends an argument; quoted says whether the text shows it in double quotes whatever it holds.
    void Add(const std::string& argument, bool quoted = false);
};

// The installation folder's program (named as the running one) and each own argument that is not
// excluded. own defaults to the arguments the process was started with.
TClientCommandLine BuildRetainedCommandLine(const std::string& installFolder, const std::vector<std::string>& excluded);
TClientCommandLine BuildRetainedCommandLine(const std::string& installFolder, const std::vector<std::string>& excluded,
                                            const std::vector<std::string>& own, const std::string& programName);

// After an update: the retained line, "--login", "--already-updated", the server and the database;
// then "--win_user" alone when it is on, else "--active-directory" when on and the user, who gets
// "/" + the connection's explicit authorised key when the name holds no "/" and the key is set.
TClientCommandLine BuildUpdateRestartCommandLine(IConnection* connection);
// A launched client: the retained line without "--launch_node_by_id" too, the extra arguments,
// "--login" and the server, database and user.
TClientCommandLine BuildClientCommandLine(const std::vector<std::string>& extra);

}  // namespace kiv
