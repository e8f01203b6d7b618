// A PostgreSQL 15 server that a benchmark starts itself for its twin: initdb in a temporary folder,
// its own port on 127.0.0.1 and its own socket folder, fsync off; stopped and removed at the end.
// As root the server runs as the postgres account (it refuses root). Programs that use it link pq.
#pragma once

#include <pwd.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <libpq-fe.h>

#include "../../tests/support/LoopbackPorts.h"

extern char** environ;

namespace kivbench {

struct PgServer {
    static constexpr const char* kBin = "/usr/lib/postgresql/15/bin/";

    std::string folder;
    uint16_t port = 0;
    bool running = false;
    PGconn* conn = nullptr;

    PgServer() {
        char pattern[] = "/tmp/kiv-bench-pg-XXXXXX";
        if (!mkdtemp(pattern)) return;
        folder = pattern;
        // The server runs as the postgres account when this is root: the folder becomes its.
        if (geteuid() == 0) {
            if (const passwd* pg = getpwnam("postgres")) {
                if (chown(folder.c_str(), pg->pw_uid, pg->pw_gid) != 0) return;
            }
        }
        const std::string data = folder + "/data";
        if (Run({std::string(kBin) + "initdb", "-D", data, "-U", "bench", "--auth=trust", "-E", "UTF8", "--no-sync",
                 "--locale=C"}) != 0)
            return;
        port = FreePort();
        const std::string options = "-p " + std::to_string(port) + " -k " + folder +
                                    " -c listen_addresses=127.0.0.1 -c fsync=off -c shared_buffers=256MB";
        if (Run({std::string(kBin) + "pg_ctl", "-D", data, "-o", options, "-l", folder + "/log", "-w", "start"}) != 0)
            return;
        running = true;
        const std::string info = "host=127.0.0.1 port=" + std::to_string(port) + " user=bench dbname=postgres";
        conn = PQconnectdb(info.c_str());
    }
    ~PgServer() {
        if (conn) PQfinish(conn);
        if (running) Run({std::string(kBin) + "pg_ctl", "-D", folder + "/data", "-m", "fast", "-w", "stop"});
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    bool Connected() const { return conn && PQstatus(conn) == CONNECTION_OK; }
    // Whether the statement succeeded.
    bool Exec(const char* sql) {
        PGresult* r = PQexec(conn, sql);
        const ExecStatusType status = PQresultStatus(r);
        PQclear(r);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }

private:
    // Runs a program (as the postgres account when this is root) and waits; its exit code.
    static int Run(std::vector<std::string> args) {
        if (geteuid() == 0) args.insert(args.begin(), {"runuser", "-u", "postgres", "--"});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static uint16_t FreePort() {
        uint16_t port = 0;
        close(kivtest::BoundLoopbackSocket(port));
        return port;
    }
};

}  // namespace kivbench
