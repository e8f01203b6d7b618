// Starting another instance of the program on the current connection: its argument vector built
// from this process's own arguments, and the start itself without a shell, the password handed
// over on an inherited pipe.
#pragma once

#include <string>
#include <vector>

namespace kiv {

struct TClientConnection {
    std::string server, database, user;
    bool hasPassword = false;
};

// The extra arguments that have the new instance run a node: its id in fixed notation, no decimals.
std::vector<std::string> RunNodeArguments(double runNodeID);
// The running program's file.
std::string OwnProgramPath();

// The arguments of the new instance (without the program): own minus the connection options
// ("--update", "--rootpath", "--login", "--server", "--db", "--user", "--password", "--checkupdate"
// and "--launch_node_by_id", each with the argument after it unless that begins with "-"), then
// extra, then "--login" and the connection's server, database and user; "--password-stdin" last
// when there is a password to hand over.
std::vector<std::string> ClientArguments(const std::vector<std::string>& own, const std::vector<std::string>& extra,
                                         const TClientConnection& connection);

// Starts program with args through posix_spawn: the current folder and environment, standard
// output and error inherited, no other descriptor. With a password, standard input is a pipe into
// which the password goes in UTF-8 with a line feed, and the caller's text is wiped; without one,
// /dev/null. The child is reaped when it ends. A failed start raises with the system's reason.
void StartClientProcess(const std::string& program, const std::vector<std::string>& args, std::string* password);

}  // namespace kiv
