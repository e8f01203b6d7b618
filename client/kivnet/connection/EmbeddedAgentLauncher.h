// The embedded local agent: the kva executable started as a child of this process on a local
// database, for a client that works without a remote server. One agent serves every session of
// the process; each session that opened the connection "<embedded>" holds one use of it, and the
// last use's Stop ends it: the line "q" on its command pipe, and a kill when it has not ended
// within the stop limit.
//
// The agent is started with an argument vector from the program's folder; its standard input is
// the command pipe and its standard output (and error) the pipe read here until its line
// "client-port:N". A child that ends first gives its printed lines as the error's detailing; one
// that stays silent is killed after the port-line limit. Values from the program's command line
// ("--db.folder", "--agent.args", "--agent.db") become separate arguments; a database name that
// could leave its folder or break the argument is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kivnet/adt/core/NamedMutex.h"
#include "platform/posix/ChildProcess.h"
#include "platform/posix/UniqueFd.h"

namespace kivnet {

struct EmbeddedAgentSettings {
    // The folder of the program's file when empty.
    std::string programFolder;
    // The program's arguments (without the program); this process's own command line when
    // commandLineGiven is false.
    std::vector<std::string> commandLine;
    bool commandLineGiven = false;
    // The folder of the databases when the host gives no "database.dir": the user's data folder
    // when empty.
    std::string databaseFolder;
    uint32_t portLineMs = 30000;
    uint32_t stopMs = 20000;
};

class EmbeddedAgentLauncher {
public:
    explicit EmbeddedAgentLauncher(EmbeddedAgentSettings settings = {}) : settings_(std::move(settings)) {}
    EmbeddedAgentLauncher(const EmbeddedAgentLauncher&) = delete;
    EmbeddedAgentLauncher& operator=(const EmbeddedAgentLauncher&) = delete;

    // The agent's port, with one more use of it: a running agent's, or that of one started now for
    // the database name. Raises the library's exception with the texts of the failure.
    uint16_t Start(const std::string& database);
    // Gives one use back; the last one stops the agent. Never fails.
    void Stop() noexcept;

    // Whether an agent runs, its process id (0 when none) and the count of its uses.
    bool Running();
    int32_t Pid() const noexcept { return process_.Pid() > 0 ? process_.Pid() : 0; }
    uint32_t Uses() const noexcept { return uses_; }
    void SetSettings(const EmbeddedAgentSettings& settings) { settings_ = settings; }

    // One line of the agent's output from buffered bytes of the pipe: false when no line ends in
    // them yet. A carriage return is dropped.
    static bool ReadLine(std::string& pending, std::string& line);
    // The agent's argument vector (program first) for the database name; raises on a refused
    // name or a missing database file.
    std::vector<std::string> Arguments(const std::string& database);

private:
    std::string ProgramFolder() const;
    std::string Executable(const std::string& programFolder) const;
    uint16_t ReadPort(const std::string& commandText);
    void Drop() noexcept;

    EmbeddedAgentSettings settings_;
    adt::NamedMutex mutex_{"EmbeddedAgentLauncher"};
    kiv::platform::ChildProcess process_;
    kiv::platform::UniqueFd commands_;  // write end of the agent's standard input
    kiv::platform::UniqueFd output_;    // read end of its standard output
    uint16_t port_ = 0;
    uint32_t uses_ = 0;
};

// The process's agent, which the connections of all sessions share.
EmbeddedAgentLauncher& EmbeddedAgent();

}  // namespace kivnet
