// Test certificates, keys and CMS messages made by the openssl command in a temporary folder of
// the test's own, which also serves as the user's data folder while the folder object lives.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace kivtest {

// A private-key-usage-period extension ending 2030-01-01 12:00:00 UTC, for "-addext" (openssl
// has no text form of it): SEQUENCE { [1] GeneralizedTime "20300101120000Z" }.
inline const std::string kKeyUsageUntil2030 = "2.5.29.16=DER:3011810F32303330303130313132303030305A";

class OpenSslFolder {
public:
    OpenSslFolder() {
        char pattern[] = "/tmp/kiv-crypto-XXXXXX";
        dir_ = mkdtemp(pattern);
        if (const char* v = std::getenv("XDG_DATA_HOME")) saved_ = v, hadSaved_ = true;
        setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    }
    ~OpenSslFolder() {
        if (hadSaved_)
            setenv("XDG_DATA_HOME", saved_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    OpenSslFolder(const OpenSslFolder&) = delete;
    OpenSslFolder& operator=(const OpenSslFolder&) = delete;

    const std::string& Dir() const { return dir_; }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // The crypto folder of the user's data folder.
    std::string CryptoDir() const { return dir_ + "/data/kiv/crypto"; }

    // Runs openssl with the arguments in the folder; true when it ended with 0.
    bool Run(std::vector<std::string> args) const { return RunProgram("openssl", std::move(args)); }
    // Runs another program found on the search path, the same way.
    bool RunProgram(const std::string& program, std::vector<std::string> args) const {
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 01, 0);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ + "/openssl.err").c_str(), 01 | 0100 | 02000, 0600);
        pid_t pid = 0;
        const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return false;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return false;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::vector<uint8_t> Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
    }

    // A self-signed RSA certificate "<name>.der" (and "<name>.pem", key "<name>.key") with the
    // subject given in openssl's "/A=b/C=d" form, and extra "-addext" values.
    // The request's configuration names the OID "innle" (1.2.643.100.4), which openssl 3.0 does
    // not know.
    bool SelfSigned(const std::string& name, const std::string& subject, const std::string& keyAlgorithm = "rsa:2048",
                    const std::vector<std::string>& extensions = {}) const {
        Write("req.cnf",
              "oid_section = new_oids\n[new_oids]\ninnle = 1.2.643.100.4\n[req]\ndistinguished_name = dn\n"
              "x509_extensions = v3\n[dn]\n[v3]\nbasicConstraints = critical,CA:true\n"
              "subjectKeyIdentifier = hash\n");
        std::vector<std::string> args{"req",    "-config", "req.cnf",     "-x509", "-newkey",     keyAlgorithm,
                                      "-nodes", "-keyout", name + ".key", "-out",  name + ".pem", "-days",
                                      "30",     "-subj",   subject,       "-utf8"};
        for (const std::string& e : extensions) args.insert(args.end(), {"-addext", e});
        return Run(args) && Run({"x509", "-in", name + ".pem", "-outform", "DER", "-out", name + ".der"});
    }
    // A certificate "<name>" signed by the certificate and key of issuer.
    bool Issued(const std::string& name, const std::string& subject, const std::string& issuer, bool ca) const {
        if (!Run({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out", name + ".csr",
                  "-subj", subject}))
            return false;
        Write(name + ".ext",
              ca ? "basicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign,cRLSign\n" : "basicConstraints=CA:FALSE\n");
        return Run({"x509", "-req", "-in", name + ".csr", "-CA", issuer + ".pem", "-CAkey", issuer + ".key",
                    "-CAcreateserial", "-days", "30", "-extfile", name + ".ext", "-out", name + ".pem"}) &&
               Run({"x509", "-in", name + ".pem", "-outform", "DER", "-out", name + ".der"});
    }

private:
    std::string dir_;
    std::string saved_;
    bool hadSaved_ = false;
};

}  // namespace kivtest
