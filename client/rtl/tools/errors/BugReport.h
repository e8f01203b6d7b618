// Reports of errors the user saw: a private folder holding the error text, the tail of the main
// log, the ids of the nodes whose windows were active and a picture of every screen, and the
// start of a separate client, the reporter, that hands the folder to whoever handles errors.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kiv {

// Where reports go: [user[:password]@]server/agent/node id. Set once at start by the program.
extern std::string BugReportAddress;

struct TParsedBugReportAddress {
    std::string server, agent, user, password;
    double node = 0;
};

// Parses an address ("server/agent" alone names no node); a node id that cannot be read gives 0 and the warning "cannot
// parse node-id: " with the address less its user and password part.
TParsedBugReportAddress ParseBugReportAddress(const std::string& address);
// The address less its "user[:password]@" part.
std::string BugReportAddressWithoutUser(const std::string& address);
// Where the password of "user:password@..." stands in address: its first character and its
// length; length 0 when the address carries none.
std::pair<size_t, size_t> BugReportAddressPassword(const std::string& address);

// Folder names and pictures a report is made with; tests replace them.
struct TBugReportEnvironment {
    std::string tempFolder;                  // empty: the user's private temporary folder
    std::function<std::string()> timeStamp;  // empty: the local time as yyyy-mm-dd-hhnnss
    std::function<std::string()> mainLog;    // empty: the client log's current file
};
void SetBugReportEnvironment(TBugReportEnvironment environment);

// The text error.txt notes when the screens cannot be captured.
inline constexpr char kNoScreenshotsText[] = "снимки экрана недоступны";

// Writes a report folder (mode 0700, its files 0600) and returns its path ending with "/".
// Raises LastError("mkdir") when the folder cannot be made.
std::string CreateBugReport(const std::string& errorText, const std::vector<double>& nodeIds);

// Starts another client with an argument list; the second text, when not empty, goes over its
// standard input and the client is told so by "--password-stdin". The program sets it.
using TLaunchNewClient = std::function<void(const std::vector<std::string>& args, std::string& password)>;
extern TLaunchNewClient LaunchNewClient;

// The reporter's arguments: "--sendbug" and the folder, then "--server", "--db" and "--user" for
// the address's non-empty parts; never the password.
std::vector<std::string> ReporterArguments(const std::string& folder, const TParsedBugReportAddress& address);
// Starts the reporter through LaunchNewClient, the address's password over its standard input.
// Raises when it cannot be started (or no launcher is set).
void ExecuteSeparateReporter(const std::string& folder);

}  // namespace kiv
