/*
 * Turns a link of the product scheme into a server connection held in configuration variables and
 * a descriptor of the node to open. ParseActivationURL splits the link, ResolveActivationRedirect
 * matches its host against the launch file's rules, and ApplyActivationURL writes the outcome.
 * Opening the node is a separate, later step that needs a kernel. The activation id and the
 * start's descriptor are process-wide state, which ResetActivation empties.
 */
#include "kiv/startup/UrlActivation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <exception>

#include "kiv/startup/cvar.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/tools/settings/IniLoader.h"
#include "rtl/tools/files/PathUtils.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

constexpr char kScheme[] = "quorvel://";
constexpr int kExistsTimeoutMs = 3000;
// What the launch tool reads back to find this process.
constexpr char kActivationIdPrefix[] = "Norvel.Quorvel.Client.WithCmdlineHash.";

// Set by ApplyActivationURL when the command line gives a non-zero number; a call without one
// leaves the earlier id in place.
std::string gActivationId;
TActivationDesc gStartDesc;

// Works byte by byte without the C locale, so the bytes of Cyrillic letters pass unchanged.
char LatinLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameLatin(std::string_view a, std::string_view b) {
    // The sizes must be equal before the loop, which indexes b with a's length.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LatinLower(a[i]) != LatinLower(b[i])) return false;
    return true;
}

// The whole text as a number of T; fallback when it is not one.
template <typename T>
T NumberOr(std::string_view text, T fallback) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text: as int32_t, "12a" stops before the letter and
    // "3000000000" overflows, and both give the fallback.
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() ? value : fallback;
}

// The first parameter of that name (Latin case ignored).
bool ReadIniString(ISection* section, const char* key, std::string& value) {
    // When the key is absent, value stays untouched; the readers below rely on this to keep the
    // defaults of their structures.
    for (int32_t i = 0; i < section->ParamCount(); ++i)
        if (SameLatin(section->ParamName(i), key)) {
            value = section->ParamByIndex(i);
            return true;
        }
    return false;
}

void ReadIniBool(ISection* section, const char* key, bool& value) {
    std::string text;
    if (ReadIniString(section, key, text)) value = IsActivationTrue(text);
}

// An absent key leaves abNone, which ResolveActivationRedirect later replaces with the common
// setting; a key with any text that is not a true word gives abFalse and overrides it.
void ReadIniTriState(ISection* section, const char* key, TActivationBool& value) {
    std::string text;
    if (ReadIniString(section, key, text)) value = IsActivationTrue(text) ? abTrue : abFalse;
}

void ReadCommon(ISection* s, TActivationSettings& settings) {
    ReadIniBool(s, "https", settings.https);
    ReadIniBool(s, "sso", settings.sso);
    ReadIniString(s, "user", settings.user);
    // Presence is recorded apart from the text, so that an empty password that was given differs
    // from none.
    settings.hasPassword = ReadIniString(s, "password", settings.password);
    ReadIniBool(s, "autoUpdate", settings.autoUpdate);
    ReadIniBool(s, "confirmUpdate", settings.confirmUpdate);
}

TActivationRedirect ReadRedirect(ISection* s) {
    TActivationRedirect r;
    ReadIniString(s, "alias", r.alias);
    ReadIniString(s, "host", r.host);
    ReadIniString(s, "agent", r.agent);
    ReadIniString(s, "client", r.clientName);
    ReadIniTriState(s, "https", r.https);
    ReadIniTriState(s, "sso", r.sso);
    ReadIniString(s, "user", r.user);
    r.hasPassword = ReadIniString(s, "password", r.password);
    return r;
}

// Listed clients other than this one are all kept as "self"; a rule takes the first client of its
// name, and "kiv" falls back to the first listed "kiv" client.
void BindClients(TActivationSettings& settings) {
    int32_t firstKiv = -1;
    for (std::size_t i = 0; i < settings.clients.size(); ++i) {
        TActivationClient& c = settings.clients[i];
        if (SameLatin(c.name, "kiv")) {
            c.app = aaKiv;
            if (firstKiv < 0) firstKiv = static_cast<int32_t>(i);
        } else {
            c.app = aaSelf;
            // The rename happens before the rules are bound: with the clients "abc" and "KIV", a
            // rule for "self" gets index 0, one for "kiv" gets index 1, and one for "abc" finds
            // nothing and keeps -1.
            c.name = "self";
        }
    }
    for (TActivationRedirect& r : settings.rules) {
        r.app = aaSelf;
        r.client = -1;
        if (r.clientName.empty()) continue;
        for (std::size_t i = 0; i < settings.clients.size(); ++i)
            if (SameLatin(settings.clients[i].name, r.clientName)) {
                r.client = static_cast<int32_t>(i);
                r.app = settings.clients[i].app;
                break;
            }
        if (r.client < 0 && r.clientName == "kiv") {
            r.app = aaKiv;
            r.client = firstKiv;
        }
    }
}

// The file's bytes when it may be trusted: the user's own and writable by nobody else. A copy that
// others may read still works, with a warning, as it may hold passwords.
bool ReadOwnFile(const std::string& path, std::string& text) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // The checks use the open descriptor rather than the path, so the file examined is the file
    // read even if the path is replaced meanwhile.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // For the user's own file, mode 0600 passes silently, 0644 passes with the warning below, and
    // 0620 or 0602 is refused.
    if (ok && (st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
        PutFmt(TLogLevel::WARN, "activation.ini refused: %s belongs to another user or others may write it",
               path.c_str());
        ok = false;
    } else if (ok && (st.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        PutFmt(TLogLevel::WARN, "activation.ini: others may read %s, which may hold passwords", path.c_str());
    }
    char buffer[4096];
    // A read of 0 bytes is the end of the file. An error midway returns false with some bytes
    // already in text, so the caller must test the result before using it.
    for (ssize_t n = 0; ok && (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            ok = false;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return ok;
}

// Keeps the text and its numeric form in step: "1" gives int_val 1, while a host name is not a
// number and gives 0.
void SetFromLink(cvar_t& v, const std::string& value) {
    v.strVal = value;
    v.int_val = NumberOr<int32_t>(value, 0);
    v.state = vsConsole;
}

void SetFlag(cvar_t& v, bool on) {
    v.int_val = on ? 1 : 0;
    v.strVal = on ? "1" : "0";
}

}  // namespace

bool IsActivationTrue(const std::string& text) {
    // The Cyrillic word is compared byte for byte, so "да" is not true although "true" is.
    return text == "ДА" || SameLatin(text, "TRUE") || SameLatin(text, "T") || text == "1";
}

std::string ActivationSettingsPath() {
    std::string base;
    // Only absolute folders are accepted: an empty or relative XDG_CONFIG_HOME falls through to
    // HOME, and with neither usable the empty result tells LoadActivationSettings that there is no
    // file.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        base = std::string(home) + "/.config";
    } else {
        return {};
    }
    return base + "/quorvel/activation.ini";
}

void LoadActivationSettingsText(const std::string& text, TActivationSettings& settings) {
    settings = {};
    ComPtr<TIniLoader> loader(new TIniLoader());
    loader->LoadIniBuffer(text);
    ComPtr<ISectionList> sections = loader->GetAllSections();
    for (int32_t i = 0; i < sections->Count(); ++i) {
        ComPtr<ISection> s = sections->ByIndex(i);
        const std::string type = s->SectionType();
        if (SameLatin(type, "common")) {
            ReadCommon(s.Get(), settings);
        } else if (SameLatin(type, "client")) {
            TActivationClient c;
            ReadIniString(s.Get(), "name", c.name);
            ReadIniString(s.Get(), "cmd", c.command);
            settings.clients.push_back(std::move(c));
        } else if (SameLatin(type, "redirect")) {
            settings.rules.push_back(ReadRedirect(s.Get()));
        }
    }
    // Binding waits until every section is read, so a redirect may stand in the file before the
    // client it names.
    BindClients(settings);
}

void LoadActivationSettings(TActivationSettings& settings) {
    settings = {};
    const std::string path = ActivationSettingsPath();
    bool timedOut = false;
    if (path.empty() || !FileExistsTimeout(path, kExistsTimeoutMs, timedOut)) return;
    std::string text;
    if (ReadOwnFile(path, text)) LoadActivationSettingsText(text, settings);
}

bool ParseActivationURL(const std::string& text, TActivationURL& url) {
    url = {};
    // sizeof counts the closing zero too; the prefix itself is 10 characters.
    const std::size_t prefix = sizeof kScheme - 1;
    if (text.size() < prefix || !SameLatin(std::string_view(text).substr(0, prefix), kScheme)) return false;
    std::string rest = text.substr(prefix);
    std::string query, path, port;
    if (const auto q = rest.find('?'); q != std::string::npos) {
        query = rest.substr(q + 1);
        rest.resize(q);
    }
    if (const auto p = rest.find('/'); p != std::string::npos) {
        path = rest.substr(p + 1);
        rest.resize(p);
    }
    if (const auto c = rest.find(':'); c != std::string::npos) {
        port = rest.substr(c + 1);
        rest.resize(c);
    }
    url.host = rest;
    if (!port.empty()) {
        // Read as 64 bits so that 70000 is seen to be out of range instead of being cut to 4464;
        // such a port, or one that is not a number, becomes 0, which means no port.
        const int64_t n = NumberOr<int64_t>(port, 0);
        url.port = n >= 0 && n <= 65535 ? static_cast<uint16_t>(n) : 0;
    }
    std::vector<std::string> pieces;
    StrToStrings(path, "/", pieces, false);
    // Empty pieces are dropped so that a doubled slash does not move the node id away from index
    // 1.
    for (auto& piece : pieces)
        if (!piece.empty()) url.path.push_back(std::move(piece));
    pieces.clear();
    StrToStrings(query, "&", pieces, false);
    for (const std::string& item : pieces) {
        const auto eq = item.find('=');
        // Only the first "=" separates: "a=b=c" gives the value "b=c", and a name without "=" gets
        // an empty value.
        TActivationParam p{item.substr(0, eq), eq == std::string::npos ? std::string() : item.substr(eq + 1)};
        if (SameLatin(p.name, "no_ad") || p.name.empty()) continue;
        if (p.name == "windowkey") {
            url.windowKey = p.value;
            continue;
        }
        url.params.push_back(std::move(p));
    }
    return true;
}

// The first usable rule wins; one without a client is passed over even when its alias matches. The
// pointer refers into settings.rules, so it holds only while the settings live and their rules
// stay unchanged.
const TActivationRedirect* FindRedirect(const TActivationSettings& settings, const std::string& key) {
    for (const TActivationRedirect& r : settings.rules)
        if (r.client >= 0 && SameLatin(r.alias, key)) return &r;
    return nullptr;
}

void ResolveActivationRedirect(const TActivationURL& url, const TActivationSettings& settings,
                               TActivationRedirect& redirect) {
    redirect = {};
    redirect.app = aaKiv;
    // The port is part of the key: a link to "srv:8080" needs a rule with the alias "srv:8080",
    // and one for "srv" does not match.
    const std::string key = url.port != 0 ? url.host + ":" + std::to_string(url.port) : url.host;
    if (const TActivationRedirect* rule = FindRedirect(settings, key)) {
        redirect = *rule;
        // User and password are replaced together, so the common password is never paired with a
        // user that a rule names.
        if (redirect.user.empty()) {
            redirect.user = settings.user;
            redirect.password = settings.password;
            redirect.hasPassword = settings.hasPassword;
        }
        if (redirect.sso == abNone) redirect.sso = settings.sso ? abTrue : abFalse;
    } else {
        // A host that no rule names is the link's own choice: the file's credentials and single
        // sign-on stay with the servers the file names, and the user logs in by hand.
        redirect.sso = abFalse;
    }
    if (redirect.https == abNone) redirect.https = settings.https ? abTrue : abFalse;
    // A rule without a host lets the alias serve as the address, port included.
    if (redirect.host.empty() && !url.host.empty()) redirect.host = key;
}

void MakeActivationDesc(const TActivationURL& url, TActivationDesc& desc) {
    desc = {};
    // The node id is the second piece of the path; a shorter path leaves the descriptor at its
    // defaults, without window key or parameters.
    if (url.path.size() < 2) return;
    desc.nodeId = NumberOr<double>(url.path[1], 0);
    desc.windowKey = url.windowKey;
    desc.params = url.params;
}

bool ApplyActivationURL(const std::string& link, TActivationDesc& desc) {
    TActivationURL url;
    // Parsed here as well as in the overload, so that the launch file is not read for text that is
    // not a link.
    if (!ParseActivationURL(link, url)) return false;
    TActivationSettings settings;
    LoadActivationSettings(settings);
    return ApplyActivationURL(link, settings, desc);
}

bool ApplyActivationURL(const std::string& link, const TActivationSettings& settings, TActivationDesc& desc) {
    TActivationURL url;
    if (!ParseActivationURL(link, url)) return false;
    TActivationRedirect redirect;
    ResolveActivationRedirect(url, settings, redirect);
    // The variables, the activation id and desc are written only after this test, so a refused
    // link changes none of them.
    if (redirect.host.empty()) return false;

    std::string crc;
    GetCommandLineValue("--activation-crc", "", crc);
    // The number is printed anew, not copied: "0042" ends the id with 42.
    if (const uint64_t n = NumberOr<uint64_t>(crc, 0); n != 0) gActivationId = kActivationIdPrefix + std::to_string(n);

    SetFromLink(server.name, redirect.host);
    SetFromLink(database.name, redirect.agent);
    // Single sign-on takes precedence: a user or password in the redirect is then not written.
    // Otherwise an absent user or password leaves its variable as it was.
    if (redirect.sso == abTrue) {
        SetFromLink(server.win_user, "1");
        SetFromLink(database.login, "1");
    } else {
        if (!redirect.user.empty()) SetFromLink(database.user, redirect.user);
        if (redirect.hasPassword) {
            SetFromLink(database.password, redirect.password);
            SetFromLink(database.login, "1");
        }
    }
    SetFlag(application.auto_update, settings.autoUpdate);
    SetFlag(application.confirm_update, settings.confirmUpdate);
    MakeActivationDesc(url, desc);
    // The log line carries the server and the node but not the user or password.
    PutFmt(TLogLevel::INFO, "Product-scheme link applied: server %s, node %.0f", redirect.host.c_str(), desc.nodeId);
    return true;
}

const std::string& ActivationId() { return gActivationId; }

// An empty own id matches nothing; without that test, a sender with an empty id would be accepted
// by a process that has none.
bool IsOwnActivationId(const std::string& id) { return !gActivationId.empty() && id == gActivationId; }

void ResetActivation() {
    gActivationId.clear();
    gStartDesc = {};
}

bool ActivateThroughModule(IKivoraKernel* kernel, TActivationDesc& desc, tmOptions options) {
    ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(kernel, "metabase");
    TKivNodeInfo info;
    // The order matters: the tree is tested before it is called, and info is used only after
    // GetNodeInfo has succeeded.
    if (!tree || !tree->GetNodeInfo(desc.nodeId, info, options) || info.NodeTypeID == 0) return false;
    ComPtr<IObjectActivator> activator;
    GetModuleInterfaceForNodeType(kernel, info.NodeTypeID, IObjectActivator::IID,
                                  reinterpret_cast<void**>(activator.Put()));
    if (!activator) return false;
    activator->Activate(desc);
    return true;
}

bool ActivateNode(IKivoraKernel* kernel, TActivationDesc& desc, tmOptions options) {
    try {
        return ActivateThroughModule(kernel, desc, options);
    } catch (const std::exception& e) {
        PutFmt(TLogLevel::WARN, "The node %.0f of the link is not activated: %s", desc.nodeId, e.what());
        return false;
    }
}

bool ActivateURLInRunningClient(IKivoraKernel* kernel, const std::string& id, const std::string& link) {
    if (!IsOwnActivationId(id)) return false;
    TActivationURL url;
    if (!ParseActivationURL(link, url)) return false;
    TActivationDesc desc;
    MakeActivationDesc(url, desc);
    // A node id that is not a number was read as 0 and stops here, before the kernel is asked.
    return desc.nodeId != 0 && ActivateNode(kernel, desc, 0);
}

bool TryActivateFromLink() {
    std::string link;
    // ApplyActivationURL fills the descriptor only once the link is accepted, so gStartDesc keeps
    // its content when there is no link or it is refused.
    return FindUrlArgument(link) && ApplyActivationURL(link, gStartDesc);
}

// Gives the shared object itself, so a caller's changes persist and ResetActivation empties what
// an earlier caller still refers to.
TActivationDesc& StartActivationDesc() { return gStartDesc; }

}  // namespace kiv
