/*
 * Gathers the evidence for one error into a new private folder and starts a second client to hand
 * it on. CreateBugReport makes the folder first, since the other steps write into it, then adds
 * the log tail, the node ids, the screen pictures and last the error text, which also notes
 * missing pictures. ExecuteSeparateReporter takes the folder's path, splits the global address and
 * passes both to the launcher, with the password apart from the arguments. Folder, time and log
 * name come from one shared environment that can be replaced, and a replacement must be in place
 * before a report begins.
 */
#include "rtl/tools/errors/BugReport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/paths/UserFolders.h"
#include "platform/posix/PosixCalls.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

std::string BugReportAddress;
TLaunchNewClient LaunchNewClient;

namespace {

// The tail of the main log a report carries.
constexpr off_t kLogTail = 262144;
// How long the copy waits for a writer that holds the log.
constexpr int kLogLockWaitMs = 1000;
// Pictures are stored at 96 dots per inch.
constexpr int kDotsPerMetre = 3779;

// Built at the first call, so it can be used from other static initialisers. Nothing locks its
// contents, so replacing it must not overlap with a report being made.
TBugReportEnvironment& Environment() {
    static TBugReportEnvironment environment;
    return environment;
}

std::string TempFolder() {
    // MakeFolder adds its own slash, so trailing slashes and blanks go: "/tmp/x/ " gives "/tmp/x".
    // A bare "/" becomes empty, and the report then lies directly under the root.
    std::string folder = Environment().tempFolder.empty() ? platform::UserTempFolder() : Environment().tempFolder;
    while (!folder.empty() && (folder.back() == ' ' || folder.back() == '/')) folder.pop_back();
    return folder;
}

std::string TimeStamp() {
    if (Environment().timeStamp) return Environment().timeStamp();
    return QDateTime::currentDateTime().toString("yyyy-MM-dd-HHmmss").toStdString();
}

// A number below 2147483647 from the cryptographic source, as 8 upper-case hexadecimal digits.
std::string RandomSuffix() {
    uint32_t value = 0;
    if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) throw LastError("getrandom");
    char text[16];
    // The remainder keeps the number at 7FFFFFFE or lower; a value of 4294967295, for instance,
    // leaves 1 and gives "-00000001".
    std::snprintf(text, sizeof text, "-%08X", value % 2147483647u);
    return text;
}

// Makes the folder; a name that exists already, whatever it is, gets a random suffix instead.
std::string MakeFolder() {
    const std::string base = TempFolder() + "/bug-report-" + TimeStamp();
    std::string name = base;
    // mkdir tests and claims the name in one step, so two reports made within the same second
    // cannot end up sharing a folder.
    while (mkdir(name.c_str(), 0700) != 0) {
        // Only a taken name is worth another try; retrying after, say, a missing parent folder
        // would loop for ever.
        if (errno != EEXIST) throw LastError("mkdir");
        // The suffix goes on the base, not on the last name tried, so repeated collisions do not
        // lengthen the name.
        name = base + RandomSuffix();
    }
    return name + "/";
}

// Writes a new private file; a failure is left unreported, as the report goes on without it.
bool WriteFile(const std::string& path, const void* data, size_t size) {
    // O_EXCL makes the call fail when the name exists, even as a symbolic link, so nothing already
    // there is overwritten.
    platform::UniqueFd fd = platform::OpenFile(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    return fd && platform::WriteAll(fd.Get(), data, size);
}

// The last bytes of the main log, read under the writers' lock so that a line being written is
// not cut. A log that cannot be read gives an empty copy and a warning.
void CopyLogTail(const std::string& folder) {
    const std::string log = Environment().mainLog ? Environment().mainLog() : GetRealLogFileName();
    std::string tail;
    platform::UniqueFd in = platform::OpenFile(log.c_str(), O_RDONLY, 0600, platform::Links::Follow);
    if (!in) {
        // A missing log is an ordinary state and leaves no log.txt. The other failures below go on
        // to write an empty one, which shows that a log was there but could not be copied.
        if (errno == ENOENT) return;  // no log, no copy
        Put(TLogLevel::WARN, "bug report: the log cannot be read: " + std::string(std::strerror(errno)));
    } else if (platform::LockWithin(in.Get(), LOCK_SH, kLogLockWaitMs) != 0) {
        Put(TLogLevel::WARN, "bug report: the log is held by its writer");
    } else {
        struct stat st {};
        if (fstat(in.Get(), &st) == 0) {
            // A log of 300000 bytes is read from offset 37856, giving the last 262144; a shorter
            // one is read whole from 0.
            const off_t from = st.st_size > kLogTail ? st.st_size - kLogTail : 0;
            tail.resize(static_cast<size_t>(st.st_size - from));
            const ssize_t n = platform::ReadFullAt(in.Get(), tail.data(), tail.size(), from);
            // Cuts the buffer to what was really read, so that no zero bytes pad the copy; a
            // failed read leaves it empty.
            tail.resize(n > 0 ? static_cast<size_t>(n) : 0);
        }
    }
    WriteFile(folder + "log.txt", tail.data(), tail.size());
}

std::string NodeList(const std::vector<double>& ids) {
    std::string text;
    for (double id : ids) {
        char number[32];
        // Prints the id without exponent or fraction, so ids 12 and 1000000 give "12,1000000".
        std::snprintf(number, sizeof number, "%.0f", id);
        if (!text.empty()) text += ',';
        text += number;
    }
    return text;
}

// One picture per screen in the system's order; false when the platform gives none.
bool SaveScreens(const std::string& folder) {
    // Screens exist only under a GUI application. In a console program, or with no application
    // object at all, the cast gives null and the caller notes the missing pictures.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const QList<QScreen*> screens = QGuiApplication::screens();
    bool all = !screens.isEmpty();
    for (int i = 0; i < screens.size(); ++i) {
        QImage image = screens[i]->grabWindow(0).toImage();
        // One screen that cannot be captured does not stop the rest. File numbers follow the
        // screen's index, so a gap in them shows which one failed.
        if (image.isNull()) {
            all = false;
            continue;
        }
        image.setDotsPerMeterX(kDotsPerMetre);
        image.setDotsPerMeterY(kDotsPerMetre);
        const std::string path = folder + "monitor-" + std::to_string(i) + ".png";
        platform::UniqueFd fd = platform::OpenFile(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (!fd) throw LastError("open " + path);
        QFile file;
        // A QFile opened on a descriptor does not close it; fd does. As file is declared after fd
        // it is destroyed first, and so flushes its buffer while the descriptor is still open.
        if (!file.open(fd.Get(), QIODevice::WriteOnly) || !image.save(&file, "PNG")) throw LastError("png " + path);
    }
    return all;
}

}  // namespace

// Replaces the whole environment, so a field left empty goes back to its default.
void SetBugReportEnvironment(TBugReportEnvironment environment) { Environment() = std::move(environment); }

std::string BugReportAddressWithoutUser(const std::string& address) {
    const size_t at = address.find('@');
    return at == std::string::npos ? address : address.substr(at + 1);
}

std::pair<size_t, size_t> BugReportAddressPassword(const std::string& address) {
    const size_t at = address.find('@');
    const size_t colon = address.find(':');
    // A colon after the '@' belongs to the server part, as in "u@host:80/db", and is no password
    // mark.
    if (at == std::string::npos || colon == std::string::npos || colon > at) return {0, 0};
    // In "u:pw@host" the colon is at 1 and the '@' at 4, which gives start 2 and length 2.
    return {colon + 1, at - colon - 1};
}

// Cuts the address from the left: "u:p@srv/ag/42" gives user u, password p, server srv, agent ag
// and node 42. Text without any slash is read as a node id alone.
TParsedBugReportAddress ParseBugReportAddress(const std::string& address) {
    TParsedBugReportAddress parsed;
    std::string rest = address;
    if (const size_t at = rest.find('@'); at != std::string::npos) {
        const std::string user = rest.substr(0, at);
        // The first colon divides, so a password may itself contain colons. Without one the whole
        // part is the user.
        const size_t colon = user.find(':');
        parsed.user = user.substr(0, colon);
        if (colon != std::string::npos) parsed.password = user.substr(colon + 1);
        rest.erase(0, at + 1);
    }
    if (const size_t slash = rest.find('/'); slash != std::string::npos) {
        parsed.server = rest.substr(0, slash);
        rest.erase(0, slash + 1);
        // "server/agent" names no node: the reporter asks the server for it.
        const size_t next = rest.find('/');
        parsed.agent = rest.substr(0, next);
        rest = next == std::string::npos ? std::string() : rest.substr(next + 1);
    }
    if (rest.empty()) return parsed;
    double node = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), node);
    // Both tests are needed: for "12x" from_chars succeeds with 12 but stops at the x, and such an
    // id is refused as a whole.
    if (error != std::errc() || end != rest.data() + rest.size())
        Put(TLogLevel::WARN, "cannot parse node-id: " + BugReportAddressWithoutUser(address));
    else
        parsed.node = node;
    return parsed;
}

std::string CreateBugReport(const std::string& errorText, const std::vector<double>& nodeIds) {
    const std::string folder = MakeFolder();
    CopyLogTail(folder);
    if (!nodeIds.empty()) {
        const std::string meta = "nodes: " + NodeList(nodeIds);
        WriteFile(folder + "meta.txt", meta.data(), meta.size());
    }
    std::string error = errorText;
    // The screens come before error.txt because their outcome becomes part of its text, set off by
    // an empty line when there is an error text. With no error text and every picture taken,
    // error.txt is not written.
    if (!SaveScreens(folder)) error += std::string(error.empty() ? "" : "\r\n\r\n") + kNoScreenshotsText;
    if (!error.empty()) WriteFile(folder + "error.txt", error.data(), error.size());
    return folder;
}

// The password is left out because other processes can read a command line. An empty part drops
// its option too, so the reporter never gets an option without a value.
std::vector<std::string> ReporterArguments(const std::string& folder, const TParsedBugReportAddress& address) {
    std::vector<std::string> args = {"--sendbug", folder};
    const std::pair<const char*, const std::string*> options[] = {
        {"--server", &address.server}, {"--db", &address.agent}, {"--user", &address.user}};
    for (const auto& [option, value] : options)
        if (!value->empty()) args.insert(args.end(), {option, *value});
    return args;
}

void ExecuteSeparateReporter(const std::string& folder) {
    if (!LaunchNewClient) throw Exception("Запуск отдельного клиента недоступен");
    // A local copy, because the launcher takes the password by non-const reference and may change
    // it; the global address stays as it was.
    TParsedBugReportAddress address = ParseBugReportAddress(BugReportAddress);
    LaunchNewClient(ReporterArguments(folder, address), address.password);
}

}  // namespace kiv
