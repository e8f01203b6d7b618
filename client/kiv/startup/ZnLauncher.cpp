/*
 * Finds the programs that can show a node, keeps one of them as the current target and starts it
 * with the node's id. SystemDiscovery gathers the raw findings, DiscoverTargets turns them into
 * descriptors, and the constructor matches these with the stored choice. From then on the
 * descriptors stay fixed, so the indexes kept in menu actions remain valid. UpdateMenu leaves the
 * node id in _nodeId, which the menu handlers read when clicked, so it has to run before a menu is
 * used. A click on a target moves _descriptorIndex and stores the choice, and Launch builds the
 * arguments for whichever target is current.
 */
#include "kiv/startup/ZnLauncher.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QMenu>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "kiv/startup/ClientLauncher.h"
#include "kiv/startup/cvar.h"
#include "platform/posix/ChildProcess.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/system/RegUtils.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

constexpr int32_t kLauncherSetting = 90;
constexpr uint32_t kReadSettingRequest = 137, kWriteSettingRequest = 138;
constexpr char kOtherEditionKey[] = "Software\\Norvane\\Quorvel\\zn";
constexpr char kOtherEditionTitle[] = "quorvel-zn-windows";
constexpr char kHttpHandler[] = "x-scheme-handler/http";
// The action items of a menu filled for both methods.
constexpr int kGotoItem = -1, kRunItem = -2;
// A dynamic property of this name marks a menu as filled; the mark lives in the menu, so the
// launcher keeps no list of menus.
constexpr char kFilledProperty[] = "kivZnLauncherFilled";

// ---------------------------------------------------------------------------------------------
// .desktop files

struct TDesktopEntry {
    // mimeTypes is still the ";" separated list here, and exec keeps its backslashes.
    std::string name, exec, icon, mimeTypes, type;
    bool hidden = false;
};

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    // A text of blanks alone has no first character to cut from and gives an empty string.
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The keys of the group "Desktop Entry", unlocalised; a value's "\s", "\n", "\t", "\\" read.
TDesktopEntry ReadDesktopEntry(const std::string& path) {
    TDesktopEntry entry;
    std::ifstream in(path);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        // Files with "\r\n" line ends would otherwise keep the "\r" at the end of each value, and
        // "[Desktop Entry]\r" would not match its group.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Any other group, such as "[Desktop Action new-window]", switches reading off, so its
            // own Name and Exec do not replace those of the application.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const size_t eq = line.find('=');
        if (!inGroup || eq == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, eq));
        // The line is split at its first "=", so "Exec=app --mode=1" keeps "app --mode=1" whole.
        std::string raw = Trim(line.substr(eq + 1)), value;
        for (size_t i = 0; i < raw.size(); ++i) {
            // A backslash that ends the value has nothing to escape and is kept as a character.
            if (raw[i] != '\\' || i + 1 == raw.size()) {
                value += raw[i];
                continue;
            }
            const char c = raw[++i];
            value += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        }
        // Keys are compared whole: "Name[ru]" equals none of them and is passed over. If a key is
        // repeated, its last value stays.
        if (key == "Name") entry.name = value;
        if (key == "Exec") entry.exec = raw;  // its own quoting is read by DesktopExecArguments
        if (key == "Icon") entry.icon = value;
        if (key == "MimeType") entry.mimeTypes = value;
        if (key == "Type") entry.type = value;
        // Either key hides the entry, and a later "false" cannot show it again.
        if (key == "Hidden" || key == "NoDisplay") entry.hidden = entry.hidden || value == "true";
    }
    return entry;
}

// Items are compared whole, so a program that lists just "x-scheme-handler/https" does not count
// as a browser here.
bool HandlesHttp(const std::string& mimeTypes) {
    std::stringstream list(mimeTypes);
    std::string item;
    while (std::getline(list, item, ';'))
        if (Trim(item) == kHttpHandler) return true;
    return false;
}

QIcon IconOf(const std::string& icon) {
    if (icon.empty()) return {};
    // An absolute path names an image file; anything else is looked up by name in the icon theme.
    if (icon[0] == '/') return QIcon(QString::fromStdString(icon));
    return QIcon::fromTheme(QString::fromStdString(icon));
}

// The file names "*.desktop" of a folder, sorted.
std::vector<std::string> DesktopFiles(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        // Asking for more than 8 characters leaves out a file called just ".desktop" and keeps
        // size() - 8 from wrapping below zero.
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0) names.push_back(name);
    }
    closedir(dir);
    // readdir gives the names in no particular order.
    std::sort(names.begin(), names.end());
    return names;
}

// A variable that is unset or empty gives way to the fallback. Items that are empty or relative
// are dropped: "/usr/bin::bin:/bin" gives "/usr/bin" and "/bin".
std::vector<std::string> SplitPaths(const char* value, const char* fallback) {
    std::vector<std::string> parts;
    std::stringstream list(value && *value ? value : fallback);
    std::string item;
    while (std::getline(list, item, ':'))
        if (!item.empty() && item[0] == '/') parts.push_back(item);
    return parts;
}

// The first line the program writes to its standard output, waited for at most timeoutMs.
std::string FirstOutputLine(const std::string& program, const std::vector<std::string>& args, int timeoutMs) {
    int channel[2];
    // Close-on-exec keeps other programs started meanwhile from inheriting the ends of the pipe; a
    // write end held elsewhere would keep the reading below from reaching its end.
    if (pipe2(channel, O_CLOEXEC) != 0) return {};
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    platform::ChildProcess child;
    const bool started = input >= 0 && child.Start(program, args, {}, input, channel[1]);
    if (input >= 0) close(input);
    // The parent's copy of the write end has to go before the read loop, since read reports the
    // end only once every write end is closed.
    close(channel[1]);
    std::string text;
    // The output waits in the pipe until the program has ended. That suits a one-line answer; a
    // program that fills the pipe would block until the time is up and yield an empty text.
    if (started && child.WaitEnd(timeoutMs)) {
        char buffer[512];
        ssize_t n;
        while ((n = read(channel[0], buffer, sizeof buffer)) > 0 && text.size() < 4096)
            text.append(buffer, static_cast<size_t>(n));
    }
    close(channel[0]);
    // A child still running is killed and reaped by its holder.
    return Trim(text.substr(0, text.find('\n')));
}

// The program's path: a name with a "/" as it stands, else the first executable file of that
// name on PATH; empty when there is none.
std::string ProgramOnPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    for (const std::string& folder : SplitPaths(std::getenv("PATH"), "/usr/local/bin:/usr/bin:/bin")) {
        const std::string path = folder + "/" + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// The starter used when the constructor is given none. The name is resolved first, so a missing
// program is reported by name instead of as a failed start.
void StartProgram(const std::string& program, const std::vector<std::string>& args) {
    const std::string path = ProgramOnPath(program);
    if (path.empty()) throw Exception("Программа не найдена: " + program);
    StartClientProcess(path, args, nullptr);
}

bool IsIPv4(const std::string& host) {
    int parts = 0;
    size_t at = 0;
    while (at <= host.size()) {
        // std::min turns "no further dot" into the end of the text, after which at passes
        // host.size() and the loop ends. A trailing dot leaves at equal to host.size(), so one
        // more pass meets an empty part and refuses the host.
        const size_t dot = std::min(host.find('.', at), host.size());
        const std::string part = host.substr(at, dot - at);
        // The length and digit tests come before std::stoi, which therefore gets at most "999" and
        // cannot throw.
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit) ||
            std::stoi(part) > 255)
            return false;
        ++parts;
        at = dot + 1;
    }
    return parts == 4;
}

// A test of characters and length, not of the grouping: ":::" passes as well as "::1". What passes
// holds no "/", "@" or space that would change the meaning of the address built around it.
bool IsIPv6(const std::string& host) {
    return host.find(':') != std::string::npos && host.size() <= 45 &&
           std::all_of(host.begin(), host.end(), [](char c) { return std::isxdigit(c) || c == ':' || c == '.'; });
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::vector<std::string> DesktopExecArguments(const std::string& exec) {
    // kAddressArgument is a single zero character, so a line that contains one could pass its own
    // text off as the place of the address.
    if (exec.find('\0') != std::string::npos) return {};
    std::vector<std::string> args;
    std::string current;
    // Whether the word has begun (a character or quotes): a dropped code alone makes none.
    bool begun = false, quoted = false, address = false;
    // Traced for: app "a b"c --new %u. The quotes and the "c" join into one word, and the lone
    // code becomes the marker, giving "app", "a bc", "--new", kAddressArgument.
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size() &&
                       std::string("\"`$\\").find(exec[i + 1]) != std::string::npos) {
                // Inside quotes a backslash escapes just the quote, the backtick, the dollar and
                // itself; before any other character it is kept.
                current += exec[++i];
            } else {
                current += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t') {
            if (begun) args.push_back(current);
            current.clear();
            begun = false;
            continue;
        }
        if (c == '"') {
            // Marking the word as begun lets a pair of empty quotes produce an empty argument.
            quoted = begun = true;
        } else if (c == '%' && i + 1 < exec.size()) {
            const char code = exec[++i];
            // The code must be a whole word: in "--url=%u" a word has already begun, so the code
            // is dropped, "--url=" remains, and the address is appended at the end.
            const bool alone = !begun && (i + 1 == exec.size() || exec[i + 1] == ' ' || exec[i + 1] == '\t');
            if (code == '%') {
                current += '%';
                begun = true;
            } else if (std::string("uUfF").find(code) != std::string::npos && !address && alone) {
                // Set once, so a second address code on the line is dropped and the address is
                // passed a single time.
                address = true;
                args.push_back(kAddressArgument);
            }
        } else {
            current += c;
            begun = true;
        }
    }
    if (quoted) return {};
    if (begun) args.push_back(current);
    // The first word must be a real program; a line that begins with "%u" would otherwise put the
    // address in its place.
    if (args.empty() || args[0].empty() || args[0] == kAddressArgument) return {};
    if (!address) args.push_back(kAddressArgument);
    return args;
}

bool IsHostName(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    // Addresses are tried before the label rules, because the ":" of an IPv6 address would fail
    // them.
    if (IsIPv4(host) || IsIPv6(host)) return true;
    // Digits and dots alone are an address or nothing.
    if (host.find_first_not_of("0123456789.") == std::string::npos) return false;
    size_t at = 0;
    while (at <= host.size()) {
        const size_t dot = std::min(host.find('.', at), host.size());
        const std::string label = host.substr(at, dot - at);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        if (!std::all_of(label.begin(), label.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }))
            return false;
        at = dot + 1;
    }
    return true;
}

// "%.0f" avoids both the exponent and the decimals that other conversions of a double may give:
// 42.0 becomes "42" and 1e15 becomes "1000000000000000".
std::string LaunchNodeText(double nodeId) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", nodeId);
    return text;
}

std::string WebClientAddress(const std::string& host, uint16_t port, bool tls, double nodeId, bool run) {
    if (!IsHostName(host)) throw DetailedException("Имя сервера не годится для web-адреса: " + host);
    std::string address = tls ? "https://" : "http://";
    address += IsIPv6(host) ? "[" + host + "]" : host;
    if (port != (tls ? 443 : 80)) address += ":" + std::to_string(port);
    return address + (run ? "/runnode/" : "/gotonode/") + LaunchNodeText(nodeId);
}

TZnDiscovery SystemDiscovery() {
    TZnDiscovery where;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // An empty XDG_DATA_HOME counts as unset; with no HOME either, the user's own folder is left
    // out of the search.
    std::string ownData = dataHome && *dataHome ? dataHome : home ? std::string(home) + "/.local/share" : "";
    if (!ownData.empty()) where.applicationFolders.push_back(ownData + "/applications");
    for (const std::string& folder : SplitPaths(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share"))
        where.applicationFolders.push_back(folder + "/applications");
    if (const std::string settings = ProgramOnPath("xdg-settings"); !settings.empty())
        where.defaultBrowser = FirstOutputLine(settings, {"xdg-settings", "get", "default-web-browser"}, 2000);
    where.otherEdition = RegKeyExists(HKEY_CURRENT_USER, kOtherEditionKey);
    if (where.otherEdition) where.otherEditionPath = StringFromRegistry(kOtherEditionKey, "default-path");
    return where;
}

std::vector<TQuorvelZNLauncherDesc> DiscoverTargets(const TZnDiscovery& where) {
    // The first folder that holds a desktop id decides for it, also when it hides it.
    std::map<std::string, TDesktopEntry> entries;
    for (const std::string& folder : where.applicationFolders)
        for (const std::string& id : DesktopFiles(folder))
            if (!entries.count(id)) entries.emplace(id, ReadDesktopEntry(folder + "/" + id));
    std::vector<std::string> ids;
    // std::map walks its keys in order, which sorts the targets by desktop id.
    for (const auto& [id, entry] : entries)
        if (!entry.hidden && entry.type == "Application" && !entry.name.empty() && HandlesHttp(entry.mimeTypes))
            ids.push_back(id);
    // Moves the default browser to the front and leaves the order of the others alone. The front
    // matters because ChooseCurrent falls back to index 0.
    std::stable_partition(ids.begin(), ids.end(), [&](const std::string& id) { return id == where.defaultBrowser; });
    std::vector<TQuorvelZNLauncherDesc> targets;
    for (const std::string& id : ids) {
        const TDesktopEntry& entry = entries[id];
        TQuorvelZNLauncherDesc desc;
        desc.title = entry.name;
        desc.command = entry.exec;
        // An Exec line that cannot be read leaves argv empty. The target is still listed, and
        // Launch raises when it is used.
        desc.argv = DesktopExecArguments(entry.exec);
        desc.icon = IconOf(entry.icon);
        targets.push_back(std::move(desc));
    }
    if (where.otherEdition) {
        TQuorvelZNLauncherDesc desc;
        desc.title = kOtherEditionTitle;
        desc.command = where.otherEditionPath;
        if (!desc.command.empty()) desc.argv = {desc.command};
        desc.native = true;
        targets.push_back(std::move(desc));
    }
    return targets;
}

// ---------------------------------------------------------------------------------------------

TQuorvelZNLauncher::TQuorvelZNLauncher(ComPtr<IKivoraSession> session, const TZnDiscovery& where, TStarter starter)
    : _session(std::move(session)), _starter(std::move(starter)) {
    if (!_starter) _starter = StartProgram;
    // ChooseCurrent compares the stored choice with the targets, so the choice, _descriptors and
    // _available must all be set before it runs.
    LoadConfiguration();
    _descriptors = DiscoverTargets(where);
    for (const TQuorvelZNLauncherDesc& d : _descriptors)
        _available |= 1u << (d.native ? qzntWindows_x32 : qzntWasm_x32);
    ChooseCurrent();
}

// The fields are reset first, so each early return leaves "nothing chosen".
void TQuorvelZNLauncher::LoadConfiguration() {
    _confBrowser.clear();
    _confType = qzntDefault;
    ComPtr<ISyncExecutor> executor;
    if (_session) _session->CreateSyncExecutor(executor.Put());
    if (!executor) return;
    TMemoryTaggedWriter params;
    params.PutInt(1, kLauncherSetting);
    TRequestHeader header;
    header.RequestID = kReadSettingRequest;
    std::vector<uint8_t> reply;
    ComPtr<IError> error;
    // A setting that cannot be read leaves the discovered default.
    if (!executor->ExecuteBytes(header, params.ToByteArray(), reply, error.Put()) || error) return;
    try {
        TMemoryTaggedReader reader(reply);
        // Tag 0 ends the loop; tags not known here are skipped, so a reply may carry more fields.
        while (TBinTag tag = reader.NextTag()) {
            if (tag == 1) {
                _confBrowser = reader.GetString();
            } else if (tag == 2) {
                const int32_t type = reader.GetInt();
                // A number outside the enum is not taken over, which also keeps the shift by
                // _confType in ChooseCurrent within range.
                if (type >= qzntDefault && type <= qzntWindows_x32) _confType = static_cast<TQuorvelZNType>(type);
            } else {
                reader.Skip();
            }
        }
    } catch (const std::exception& e) {
        Put(TLogLevel::WARN, std::string("TQuorvelZNLauncher: the stored choice is unreadable: ") + e.what());
        // The first field may have been read before the failure; both are cleared so that half a
        // choice is not used.
        _confBrowser.clear();
        _confType = qzntDefault;
    }
}

// The other edition is matched by kind alone, a browser by its title, so of two browsers with the
// same title the first is taken. A stored browser that is no longer installed matches nothing.
void TQuorvelZNLauncher::ChooseCurrent() {
    _descriptorIndex = -1;
    if (_confType != qzntDefault && (_available & (1u << _confType)))
        for (size_t i = 0; i < _descriptors.size() && _descriptorIndex < 0; ++i) {
            const TQuorvelZNLauncherDesc& d = _descriptors[i];
            if (_confType == qzntWindows_x32 ? d.native : !d.native && d.title == _confBrowser)
                _descriptorIndex = static_cast<int32_t>(i);
        }
    // Index 0 is the default browser when it was found. With no targets the index is 0 as well,
    // and Valid() is false because 0 is not below the size.
    if (_descriptorIndex < 0) _descriptorIndex = 0;
}

void TQuorvelZNLauncher::StoreConfiguration() {
    ComPtr<ISyncExecutor> executor;
    if (!Valid() || !_session) return;
    _session->CreateSyncExecutor(executor.Put());
    if (!executor) return;
    const TQuorvelZNLauncherDesc& d = _descriptors[static_cast<size_t>(_descriptorIndex)];
    TMemoryTaggedWriter value;
    // Tags 1 and 2 must agree with LoadConfiguration. The other edition is stored without a title,
    // as its kind is enough to find it again.
    if (d.native) {
        value.PutInt(2, qzntWindows_x32);
    } else {
        value.PutInt(2, qzntWasm_x32);
        value.PutString(1, d.title);
    }
    TMemoryTaggedWriter extra;
    extra.PutInt(1, kLauncherSetting);
    TRequestHeader header;
    header.RequestID = kWriteSettingRequest;
    std::vector<uint8_t> reply;
    ComPtr<IError> error;
    // The choice holds for this run all the same; the next one starts from the default.
    executor->ExecuteBytesEx(header, value.ToByteArray(), extra.ToByteArray(), reply, error.Put());
}

// Callers check Valid() first, since the index is used here unchecked.
void TQuorvelZNLauncher::Launch(double nodeId, bool run) {
    const TQuorvelZNLauncherDesc& d = _descriptors[static_cast<size_t>(_descriptorIndex)];
    if (d.argv.empty()) throw Exception("Команда запуска не задана");
    std::vector<std::string> args(d.argv.begin() + 1, d.argv.end());
    if (d.native) {
        // The other edition connects on its own, so it gets the server, database and user of the
        // client settings; the browser branch takes its host and port from the session's current
        // connection.
        args.push_back("-s" + server.name.strVal);
        args.push_back("-n" + database.name.strVal);
        args.push_back("-u" + database.user.strVal);
        args.push_back((run ? "--runnodeid=" : "--goto-node=") + LaunchNodeText(nodeId));
        args.push_back("--openexisting");
    } else {
        TConnectionInfo info;
        ComPtr<IConnection> connection;
        if (_session) _session->GetConnection(connection.Put());
        if (connection) connection->GetConnectionInfo(info);
        // Without an HTTP port there is no web address to build, so this raises before
        // WebClientAddress is called.
        if (info.serverHttpPort == 0)
            throw DetailedException("Текущее подключение не является web-сервером",
                                    "Настройте запуск на другой сервер");
        const std::string address = WebClientAddress(info.FQDN, info.serverHttpPort, info.isHttpsProtocol, nodeId, run);
        // The marker is replaced as a whole argument, so the address needs no quoting.
        std::replace(args.begin(), args.end(), kAddressArgument, address);
    }
    _starter(d.argv[0], args);
}

// With no target this does nothing. A failure is raised again with the target's title and its
// command as found; GotoNode lets the same failure pass unchanged.
void TQuorvelZNLauncher::RunNode(double NodeId) {
    if (!Valid()) return;
    const TQuorvelZNLauncherDesc& d = _descriptors[static_cast<size_t>(_descriptorIndex)];
    try {
        Launch(NodeId, true);
    } catch (const std::exception& e) {
        throw DetailedException("Ошибка запуска " + d.title, "", "Файл: " + d.command + "\r" + e.what());
    }
}

void TQuorvelZNLauncher::GotoNode(double NodeId) {
    if (Valid()) Launch(NodeId, false);
}

void TQuorvelZNLauncher::ShowCurrent(QMenu* menu) const {
    if (!Valid() || !menu) return;
    const TQuorvelZNLauncherDesc& d = _descriptors[static_cast<size_t>(_descriptorIndex)];
    menu->menuAction()->setIcon(d.icon);
    menu->menuAction()->setToolTip(QString::fromStdString(d.title));
}

namespace {

// A menu's handler runs in the event loop: what it raises goes to the application's handling.
template <class F>
void Guarded(F&& f) {
    try {
        f();
    } catch (...) {
        AppUi::HandleApplicationException(std::current_exception());
    }
}

}  // namespace

// A menu for both methods gets a goto item and a run item above its targets, and a click on a
// target just selects it. A menu for qznltExecute alone runs the node on that click.
void TQuorvelZNLauncher::FillMenu(QMenu* Item, TQuorvelZNLaunchMethods Methods) {
    // A menu filled for both methods would get its targets twice: each menu is filled once.
    if (!Item || Item->property(kFilledProperty).toBool()) return;
    Item->setProperty(kFilledProperty, true);
    // The handlers hold this reference, so the launcher lives as long as their connections. Item
    // is the context of those connections: when the menu is destroyed they go, and the references
    // with them.
    const ComPtr<TQuorvelZNLauncher> self(this);
    const bool both = (Methods & SetOf({qznltExecute, qznltGoto})) == SetOf({qznltExecute, qznltGoto});
    if (both) {
        for (const int tag : {kGotoItem, kRunItem}) {
            // The text stays empty until UpdateMenu writes it with the title of the current
            // target.
            QAction* action = Item->addAction(QString());
            action->setData(tag);
            QObject::connect(action, &QAction::triggered, Item, [self, tag] {
                Guarded([&] { tag == kRunItem ? self->RunNode(self->_nodeId) : self->GotoNode(self->_nodeId); });
            });
        }
        Item->addSeparator();
    }
    const bool runOnly = Methods == SetOf({qznltExecute});
    for (size_t i = 0; i < _descriptors.size(); ++i) {
        const auto index = static_cast<int32_t>(i);
        QAction* action = Item->addAction(_descriptors[i].icon, QString::fromStdString(_descriptors[i].title));
        // Indexes start at 0 and the action items use negative tags, so UpdateMenu can tell them
        // apart by the data alone.
        action->setData(index);
        QObject::connect(action, &QAction::triggered, Item, [self, Item, index, runOnly] {
            Guarded([&] { runOnly ? self->TargetItemRunClick(Item, index) : self->TargetItemClick(Item, index); });
        });
    }
    ShowCurrent(Item);
}

void TQuorvelZNLauncher::UpdateMenu(QMenu* Item, double NodeId) {
    // One id serves all menus of this launcher, and it is taken over even when no menu is given.
    _nodeId = NodeId;
    if (!Item) return;
    if (!Valid()) {
        Item->menuAction()->setVisible(false);
        return;
    }
    ShowCurrent(Item);
    Item->menuAction()->setVisible(true);
    const QString title = QString::fromStdString(_descriptors[static_cast<size_t>(_descriptorIndex)].title);
    for (QAction* action : Item->actions()) {
        // The separator carries no data and is passed over.
        if (!action->data().isValid()) continue;
        const int tag = action->data().toInt();
        if (tag == kGotoItem) action->setText("Перейти к " + title);
        if (tag == kRunItem) action->setText("Запустить в " + title);
    }
}

void TQuorvelZNLauncher::TargetItemClick(QMenu* menu, int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(_descriptors.size())) return;
    // The choice takes effect before it is sent to the server, so a failed store does not undo it.
    _descriptorIndex = index;
    ShowCurrent(menu);
    StoreConfiguration();
}

void TQuorvelZNLauncher::TargetItemRunClick(QMenu* menu, int32_t index) {
    // The range is tested here too: TargetItemClick returns silently on a bad index, and RunNode
    // would then start the previous target.
    if (index < 0 || index >= static_cast<int32_t>(_descriptors.size())) return;
    TargetItemClick(menu, index);
    RunNode(_nodeId);
}

}  // namespace kiv
