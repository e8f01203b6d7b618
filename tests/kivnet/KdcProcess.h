// A throw-away Kerberos realm for a test: its own krb5.conf and kdc.conf in a temporary folder
// (named through KRB5_CONFIG and KRB5_KDC_PROFILE, so the system's configuration is never read),
// a database made by kdb5_util, principals and a service keytab made by kadmin.local, and an MIT
// KDC on a free loopback port, stopped and removed when the object goes. The process's
// credentials cache (KRB5CCNAME) lies in the folder too and starts empty.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../agent/KvaProcess.h"
#include "../support/LoopbackPorts.h"

namespace kivtest {

class KdcProcess {
public:
    static constexpr char kRealm[] = "KIV.TEST";
    static constexpr char kService[] = "kva/localhost";

    KdcProcess() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kdc-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        folder_ = pattern;
        port_ = FreePort();
        const std::string port = std::to_string(port_);
        Write("krb5.conf", "[libdefaults]\n  default_realm = " + std::string(kRealm) +
                               "\n  dns_lookup_kdc = false\n  dns_lookup_realm = false\n  rdns = false\n"
                               "  dns_canonicalize_hostname = false\n  udp_preference_limit = 1\n"
                               "[realms]\n  " +
                               kRealm + " = {\n    kdc = 127.0.0.1:" + port + "\n  }\n");
        Write("kdc.conf", "[kdcdefaults]\n  kdc_ports = " + port + "\n  kdc_tcp_ports = " + port + "\n[realms]\n  " +
                              kRealm + " = {\n    database_name = " + folder_ +
                              "/principal\n    key_stash_file = " + folder_ + "/stash\n    acl_file = " + folder_ +
                              "/kadm5.acl\n  }\n[logging]\n  kdc = FILE:" + folder_ + "/kdc.log\n");
        setenv("KRB5_CONFIG", (folder_ + "/krb5.conf").c_str(), 1);
        setenv("KRB5_KDC_PROFILE", (folder_ + "/kdc.conf").c_str(), 1);
        setenv("KRB5CCNAME", ("FILE:" + folder_ + "/ccache").c_str(), 1);
        Run({"/usr/sbin/kdb5_util", "create", "-s", "-r", kRealm, "-P", "master-of-the-test"});
        Run({"/usr/sbin/kadmin.local", "-q", std::string("addprinc -randkey ") + kService});
        Run({"/usr/sbin/kadmin.local", "-q", std::string("ktadd -k ") + Keytab() + " " + kService});
        Start();
    }
    KdcProcess(const KdcProcess&) = delete;
    KdcProcess& operator=(const KdcProcess&) = delete;
    ~KdcProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        for (const char* name : {"KRB5_CONFIG", "KRB5_KDC_PROFILE", "KRB5CCNAME"}) unsetenv(name);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string Keytab() const { return folder_ + "/kva.keytab"; }
    const std::string& Folder() const { return folder_; }

    void AddUser(const std::string& name, const std::string& password) {
        Run({"/usr/sbin/kadmin.local", "-q", "addprinc -pw " + password + " " + name});
    }
    // A ticket for the user in the process's credentials cache; false when kinit refused.
    bool Kinit(const std::string& name, const std::string& password) {
        return kva::test::RunWithInput({"/usr/bin/kinit", name}, password + "\n") == 0;
    }
    void Kdestroy() { kva::test::RunWithInput({"/usr/bin/kdestroy", "-q"}, ""); }

private:
    static uint16_t FreePort() {
        uint16_t port = 0;
        close(BoundLoopbackSocket(port));
        return port;
    }

    void Write(const std::string& name, const std::string& text) const { std::ofstream(folder_ + "/" + name) << text; }

    static void Run(const std::vector<std::string>& args) {
        if (kva::test::RunWithInput(args, "") != 0) throw std::runtime_error(args[0] + " failed");
    }

    // krb5kdc in the foreground; ready once its TCP port answers (at most 10 s).
    void Start() {
        std::vector<std::string> args = {"/usr/sbin/krb5kdc", "-n", "-P", folder_ + "/kdc.pid"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            throw std::runtime_error("krb5kdc could not be started");
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            if (LoopbackPortAnswers(port_)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        throw std::runtime_error("the KDC did not come up");
    }

    std::string folder_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace kivtest
