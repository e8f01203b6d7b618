#include "kivnet/connection/EmbeddedAgentLauncher.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/core/ErrorTexts.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/logs/LogWriter.h"
#include "kivnet/wire/DecimalText.h"
#include "platform/paths/UserFolders.h"
#include "platform/posix/PosixCalls.h"
#include "rtl/intf/net/AgentDatabase.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {
namespace {

namespace fs = std::filesystem;

constexpr char kExecutable[] = "kva";
constexpr char kPortMark[] = "client-port:";
constexpr uint32_t kHostParamSize = 259;

void Log(int level, const std::string& text) noexcept { adt::LogWrite(level, text); }

// Dot segments resolved, without touching the file system.
std::string Absolute(const std::string& path) { return fs::absolute(path).lexically_normal().string(); }

std::string Join(const std::string& left, const std::string& right) {
    if (left.empty() || left.back() == '/') return left + right;
    return left + "/" + right;
}

// The agent's own words for why it ended: the last line it printed, without kva's "kva: " mark;
// empty when it printed nothing.
std::string AgentReason(const std::string& printed) {
    size_t end = printed.size();
    while (end > 0) {
        const size_t begin = printed.rfind('\n', end - 1);
        const size_t from = begin == std::string::npos ? 0 : begin + 1;
        std::string line = printed.substr(from, end - from);
        if (line.rfind("kva: ", 0) == 0) line.erase(0, 5);
        if (line.find_first_not_of(" \t") != std::string::npos) return line;
        if (from == 0) break;
        end = from - 1;
    }
    return {};
}

std::string Slashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// This process's arguments, without the program.
std::vector<std::string> OwnCommandLine() {
    std::vector<std::string> args;
    kiv::platform::UniqueFd fd =
        kiv::platform::OpenFile("/proc/self/cmdline", O_RDONLY, 0, kiv::platform::Links::Follow);
    if (!fd) return args;
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = kiv::platform::ReadSome(fd.Get(), buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\0', start);
        args.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (!args.empty()) args.erase(args.begin());
    return args;
}

// The words of "--agent.args": each becomes an argument of its own, none is read by a shell.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    for (size_t at = text.find_first_not_of(" \t"); at != std::string::npos; at = text.find_first_not_of(" \t", at)) {
        const size_t end = text.find_first_of(" \t", at);
        words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return words;
}

// The host's "database.dir", empty when it has none.
std::string HostDatabaseFolder() {
    kiv::IHostInfo* host = adt::HostInfo();
    if (!host) return {};
    char buffer[kHostParamSize + 1] = {};
    const uint32_t length = host->GetParamValue("database.dir", buffer, kHostParamSize);
    return std::string(buffer, std::min(length, kHostParamSize));
}

// The folder of the library's log files.
std::string LogFolder() {
    adt::StringBuilder base;
    adt::LibraryLogWriter().SideFileName("", base);
    return fs::path(Absolute(std::string(base.c_str(), base.Length()))).parent_path().string();
}

std::string JoinedArguments(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
    return text;
}

[[noreturn]] void Fail(const std::string& text) { throw adt::Exception(text.c_str()); }

}  // namespace

bool EmbeddedAgentLauncher::ReadLine(std::string& pending, std::string& line) {
    const size_t end = pending.find('\n');
    if (end == std::string::npos) return false;
    line.clear();
    for (size_t i = 0; i < end; ++i)
        if (pending[i] != '\r') line += pending[i];
    pending.erase(0, end + 1);
    return true;
}

std::string EmbeddedAgentLauncher::ProgramFolder() const {
    if (!settings_.programFolder.empty()) return Absolute(settings_.programFolder);
    char file[4096];
    adt::GetProgramFileName(file, sizeof file);
    return fs::path(Absolute(file)).parent_path().string();
}

// The agent beside the program in "agent", beside it (the build tree), or in "../server".
std::string EmbeddedAgentLauncher::Executable(const std::string& programFolder) const {
    std::string candidate;
    for (const char* folder : {"agent", ".", "../server"}) {
        candidate = Absolute(Join(Join(programFolder, folder), kExecutable));
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    Fail("не найден исполняемый файл агента: " + candidate);
}

std::vector<std::string> EmbeddedAgentLauncher::Arguments(const std::string& database) {
    const std::string programFolder = ProgramFolder();
    const std::string executable = Executable(programFolder);
    const std::string hostFolder = HostDatabaseFolder();
    std::string folder = hostFolder;
    std::string extra, complete;
    bool completeGiven = false;
    const std::vector<std::string> line = settings_.commandLineGiven ? settings_.commandLine : OwnCommandLine();
    for (size_t i = 0; i < line.size(); ++i) {
        if (i + 1 >= line.size()) break;
        if (line[i] == "--db.folder") {
            folder = line[++i];
        } else if (line[i] == "--agent.args") {
            extra = line[++i];
        } else if (line[i] == "--agent.db") {
            complete = line[++i];
            completeGiven = true;
        }
    }
    std::vector<std::string> args = {executable, "--embedded", "--login"};
    if (completeGiven) {
        args.push_back(complete);
    } else {
        if (database.empty()) Fail("Не задано имя файла БД");
        // The name is a file name inside the folder, and one argument: nothing that climbs out of
        // the folder, names another one or could be taken for quoting.
        if (database.find("..") != std::string::npos || database.find_first_of("/\\\"'") != std::string::npos) {
            Fail("Недопустимое имя файла БД (\"..\", разделители папок и кавычки не допускаются): " + database);
        }
        if (folder.empty()) {
            folder = settings_.databaseFolder.empty() ? kiv::platform::UserDataFolder() : settings_.databaseFolder;
            if (folder.empty()) Fail("Нет папки для файла БД встроенного агента");
        }
        folder = Slashes(folder);
        if (folder.front() != '/') folder = Absolute(Join(programFolder, folder));
        const std::string file = Join(folder, database) + std::string(kiv::kAgentDatabaseSuffix);
        if (!hostFolder.empty() && access(file.c_str(), F_OK) != 0) Fail("Не найден файл БД: " + database);
        args.push_back(file);
    }
    args.insert(args.end(), {"--log", Join(LogFolder(), "kva.log")});
    for (std::string& word : Words(extra)) args.push_back(std::move(word));
    args.insert(args.end(), {"--am-proc", DecimalText(static_cast<uint32_t>(::getpid()))});
    return args;
}

bool EmbeddedAgentLauncher::Running() {
    adt::MutexLock lock(mutex_, "EmbeddedAgentLauncher::Running");
    return process_.Running();
}

uint16_t EmbeddedAgentLauncher::Start(const std::string& database) {
    adt::MutexLock lock(mutex_, "EmbeddedAgentLauncher::Start");
    if (process_.Running() && port_ != 0) {
        Log(adt::kLogInfo, "встроенный агент уже запущен");
        ++uses_;
        return port_;
    }
    // An agent that ended on its own is forgotten, so that this start makes a new one; the
    // sessions that used it still count.
    Drop();
    const std::vector<std::string> args = Arguments(database);
    const std::string programFolder = ProgramFolder();
    kiv::platform::UniqueFd input[2], output[2];
    if (!kiv::platform::OpenPipe(input) || !kiv::platform::OpenPipe(output))
        throw adt::LastError("ошибка создания каналов встроенного агента");
    Log(adt::kLogInfo, "запуск встроенного агента (" + JoinedArguments(args) + "," + programFolder + ")...");
    if (!process_.Start(args[0], args, programFolder, input[0].Get(), output[1].Get()))
        throw adt::LastError("ошибка запуска встроенного агента");
    commands_ = std::move(input[1]);
    output_ = std::move(output[0]);
    input[0].Reset();
    output[1].Reset();  // the pipe ends when the child's copies close
    Log(adt::kLogInfo,
        "...встроенный агент (PID:" + DecimalText(static_cast<uint32_t>(process_.Pid())) + ") запускается...");
    port_ = ReadPort(JoinedArguments(args));
    ++uses_;
    Log(adt::kLogInfo, "...встроенный агент запущен (port: " + DecimalText(port_) + ")");
    return port_;
}

// The port of the agent's "client-port:" line; the lines before it are the error's detailing when
// the agent ends, or stays silent past the limit, first.
uint16_t EmbeddedAgentLauncher::ReadPort(const std::string& commandText) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.portLineMs);
    std::string pending, line, printed;
    for (;;) {
        while (ReadLine(pending, line)) {
            printed += line + "\n";
            const size_t at = line.find(kPortMark);
            if (at == std::string::npos) continue;
            const char* digits = line.c_str() + at + sizeof kPortMark - 1;
            char* end = nullptr;
            const unsigned long port = std::strtoul(digits, &end, 10);
            if (end == digits || port == 0 || port > 65535) continue;
            // Nothing else is read from the agent; what it writes later fails there, not here.
            output_.Reset();
            return static_cast<uint16_t>(port);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd p{output_.Get(), POLLIN, 0};
        if (left <= 0 || kiv::platform::Poll(&p, 1, static_cast<int>(left)) == 0) {
            process_.Kill();
            Drop();
            const std::string text =
                "встроенный агент не сообщил порт за " + DecimalText(settings_.portLineMs) + " мс и остановлен";
            throw adt::DetailedException(text.c_str(), commandText.c_str(), printed.c_str());
        }
        char buffer[4096];
        const ssize_t n = kiv::platform::ReadSome(output_.Get(), buffer, sizeof buffer);
        if (n > 0) {
            pending.append(buffer, static_cast<size_t>(n));
            continue;
        }
        // The output ended: the agent has gone (or is going) without a port.
        if (!pending.empty()) printed += pending + "\n";
        if (!process_.WaitEnd(static_cast<int>(settings_.stopMs))) process_.Kill();
        const int status = process_.Status();
        Drop();
        const std::string how = WIFEXITED(status) ? "код завершения " + DecimalText(WEXITSTATUS(status))
                                : WIFSIGNALED(status) ? "сигнал " + DecimalText(WTERMSIG(status))
                                                      : std::string();
        // The agent's reason leads, so that the user reads it first; its whole output and the
        // command line that started it are the details.
        const std::string reason = AgentReason(printed);
        const std::string text =
            "встроенный агент неожиданно завершился" + (reason.empty() ? std::string() : ": " + reason);
        printed += how;
        throw adt::DetailedException(text.c_str(), printed.c_str(), commandText.c_str());
    }
}

void EmbeddedAgentLauncher::Stop() noexcept {
    try {
        adt::MutexLock lock(mutex_, "EmbeddedAgentLauncher::Stop");
        if (uses_ == 0 || --uses_ > 0) return;
        if (!process_.Running()) {
            Drop();
            return;
        }
        Log(adt::kLogInfo, "встроенный агент останавливается");
        const auto start = std::chrono::steady_clock::now();
        static constexpr char kStop[] = "q\n";
        kiv::platform::WriteAllToPipe(commands_.Get(), kStop, sizeof kStop - 1);
        if (process_.WaitEnd(static_cast<int>(settings_.stopMs))) {
            Log(adt::kLogInfo, "...встроенный агент остановлен");
        } else {
            process_.Kill();
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            Log(adt::kLogWarn, "встроенный агент убит, т.к. не успел завершиться за " +
                                   DecimalText(static_cast<uint64_t>(elapsed)) + "мс");
        }
        Drop();
    } catch (...) {
        // stopping never fails: the agent ends with this process's pipe at the latest
    }
}

void EmbeddedAgentLauncher::Drop() noexcept {
    if (process_.Running()) process_.Kill();
    commands_.Reset();
    output_.Reset();
    port_ = 0;
}

EmbeddedAgentLauncher& EmbeddedAgent() {
    // Like the library's other process-wide objects it lives until the process ends.
    static EmbeddedAgentLauncher& launcher = *new EmbeddedAgentLauncher;
    return launcher;
}

}  // namespace kivnet
