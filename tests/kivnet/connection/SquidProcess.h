// Starts Debian's squid for a test as an HTTP proxy on a free loopback port, with its own
// configuration, logs and pid file in a temporary folder, asking for Basic (basic_ncsa_auth) or
// Digest (digest_file_auth) proxy authorisation of one user. Stopped (and the folder removed)
// when the object goes; a squid that does not stop in time is killed.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../ConnectionTestSupport.h"

// Runs one squid child process for as long as a SquidProcess object lives. The constructor does
// the work in a fixed order: folder, password file, configuration, change of owner when root,
// start, then a wait until the port answers. The files' paths derive from folder_, and pid_ tells
// the waiting and stopping code whether there is a child to signal and reap. The destructor stops
// the child first and then deletes the folder it was using.
extern char** environ;

namespace kivtest {

inline constexpr char kSquidHelpers[] = "/usr/lib/squid";

inline bool SquidInstalled() {
    return std::filesystem::exists("/usr/sbin/squid") &&
           std::filesystem::exists(std::string(kSquidHelpers) + "/basic_ncsa_auth") &&
           std::filesystem::exists("/usr/bin/htpasswd");
}

// Binding a socket yields a port number, and closing it at once frees that number for squid to
// bind later.
inline uint16_t FreeLoopbackPort() {
    uint16_t port = 0;
    close(BoundLoopbackSocket(port));
    return port;
}

// Returns 0 or an error number, as posix_spawn does; errno is not the result. There is no PATH
// search, so args[0] must be a path, and args must not be empty. The caller has to reap the child
// with waitpid.
inline int Spawn(const std::vector<std::string>& args, pid_t& pid) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
}

class SquidProcess {
public:
    enum class Scheme { kBasic, kDigest };

    SquidProcess(Scheme scheme, const std::string& user, const std::string& password) {
        std::string pattern = (std::filesystem::temp_directory_path() / "squid-test-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
        // afterwards.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        folder_ = pattern;
        const std::string passwords = PasswordFile();
        // The proxy's passwords are a secret like any other: the file is made for its owner only
        // before anything is written to it, and htpasswd rewrites a file it finds in place.
        {
            const int fd = open(passwords.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) throw std::runtime_error("no password file");
            const std::string line = user + ":" + password + "\n";
            // For Basic nothing is written here: the file stays empty for htpasswd to fill. For
            // Digest the line goes in as plain text, so user "u" with password "p" gives the 4
            // bytes "u:p\n", and a short write counts as failure.
            const bool written =
                scheme == Scheme::kBasic || write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
            close(fd);
            if (!written) throw std::runtime_error("the password file could not be written");
        }
        if (scheme == Scheme::kBasic) {
            pid_t pid = -1;
            // Without -c htpasswd expects the file to exist, which is why it was created above. -b
            // takes the password from the arguments and -B stores it as a bcrypt hash.
            if (Spawn({"/usr/bin/htpasswd", "-bB", passwords, user, password}, pid) != 0)
                throw std::runtime_error("htpasswd");
            int status = 0;
            waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("htpasswd failed");
        }
        port_ = FreeLoopbackPort();
        std::ofstream conf(folder_ + "/squid.conf");
        conf << "http_port 127.0.0.1:" << port_ << "\n"
             << "pid_filename " << folder_ << "/squid.pid\n"
             << "cache_log " << folder_ << "/cache.log\n"
             << "access_log " << folder_ << "/access.log\n"
             << "coredump_dir " << folder_ << "\n"
             << "cache deny all\n"
             << "cache_dir null " << folder_ << "\n"
             << "netdb_filename none\n"
             << "pinger_enable off\n"
             << "shutdown_lifetime 0 seconds\n";
        if (scheme == Scheme::kBasic) {
            conf << "auth_param basic program " << kSquidHelpers << "/basic_ncsa_auth " << passwords << "\n"
                 << "auth_param basic realm kiv-test\n";
        } else {
            conf << "auth_param digest program " << kSquidHelpers << "/digest_file_auth " << passwords << "\n"
                 << "auth_param digest realm kiv-test\n";
        }
        // Squid applies the first http_access rule that matches, so the allow for logged-in users
        // must stand before the deny.
        conf << "acl known proxy_auth REQUIRED\n"
             << "http_access allow known\n"
             << "http_access deny all\n";
        // Closing flushes the text to disk; squid reads the file by name, and the root branch
        // reopens it to append.
        conf.close();
        // Started as root, squid works as the proxy user: its folder must belong to that user.
        if (geteuid() == 0) {
            if (passwd* proxy = getpwnam("proxy")) {
                conf.open(folder_ + "/squid.conf", std::ios::app);
                conf << "cache_effective_user proxy\n";
                conf.close();
                for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
                    [[maybe_unused]] int r = chown(entry.path().c_str(), proxy->pw_uid, proxy->pw_gid);
                }
                // The iterator yields only what is inside the folder, so the folder itself needs
                // its own chown.
                [[maybe_unused]] int r = chown(folder_.c_str(), proxy->pw_uid, proxy->pw_gid);
            }
        }
        // -N keeps squid from going into the background, so pid_ is the process that serves and
        // the one Stop must signal.
        if (Spawn({"/usr/sbin/squid", "-N", "-f", folder_ + "/squid.conf"}, pid_) != 0) {
            Remove();
            throw std::runtime_error("squid could not be started");
        }
        if (!WaitListening()) {
            // The log is read before Remove deletes it. Both clean-up calls are needed here
            // because a destructor does not run for an object whose constructor throws.
            const std::string log = CacheLog();
            Stop();
            Remove();
            throw std::runtime_error("squid did not listen: " + log);
        }
    }
    // A copy would hold the same pid_ and folder_, and both objects would stop and delete them.
    SquidProcess(const SquidProcess&) = delete;
    SquidProcess& operator=(const SquidProcess&) = delete;
    ~SquidProcess() {
        Stop();
        Remove();
    }

    uint16_t Port() const { return port_; }
    std::string PasswordFile() const { return folder_ + "/passwords"; }
    // The permission bits of the password file.
    mode_t PasswordFileMode() const {
        // Masking with 07777 drops the file type bits, so a regular file of mode 0600 gives 0600;
        // 0 means stat failed.
        struct stat st {};
        return stat(PasswordFile().c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    std::string CacheLog() const {
        std::ifstream in(folder_ + "/cache.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    // Polls every 20 ms for up to 20 s. A squid that exits early, for example over a bad
    // configuration, ends the wait at once; waitpid has then reaped it, so pid_ is reset to keep
    // Stop from signalling a number that may be reused.
    bool WaitListening() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            if (LoopbackPortAnswers(port_)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void Stop() {
        // Besides making a second call harmless, this keeps kill from getting 0 or -1, which
        // address a process group or every process that may be signalled.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // With WNOHANG, 0 means still running; the child's pid or an error ends the loop. After 10
        // s SIGKILL follows, and the blocking waitpid leaves no zombie.
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }
    void Remove() {
        // The error_code overload reports failure without throwing a filesystem error, which
        // matters because the destructor calls this.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string folder_;
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

}  // namespace kivtest
