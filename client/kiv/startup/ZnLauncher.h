// The launcher of nodes outside the running client: in the other client edition installed for
// this user (its path in the settings store) or in the connected server's web client through a web
// browser (the desktop's browsers: the .desktop files that handle http addresses, the default
// first). The user's choice of target is kept on the server as setting 90 (requests 137, 138).
// Every program is started from an argument vector, never through a shell. GUI thread only.
#pragma once

#include <QIcon>
#include <functional>
#include <string>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

class QAction;

namespace kiv {

// The kinds of target: nothing chosen, the web client in a browser, the other client edition.
enum TQuorvelZNType : int32_t { qzntDefault = 0, qzntWasm_x32 = 1, qzntWindows_x32 = 2 };
using TQuorvelZNTypes = uint32_t;  // SetOf<TQuorvelZNType>

struct TQuorvelZNLauncherDesc {
    std::string title;
    // As it was found (the browser's Exec line, the other edition's path); shown in errors.
    std::string command;
    // The program and its arguments, kAddressArgument where the address goes; empty when the
    // target cannot launch.
    std::vector<std::string> argv;
    QIcon icon;  // null: none
    bool native = false;
};

// Where the targets are looked for.
struct TZnDiscovery {
    // The folders of .desktop files, the one that wins first ($XDG_DATA_HOME/applications, then
    // each of $XDG_DATA_DIRS).
    std::vector<std::string> applicationFolders;
    // The desktop's default browser ("firefox.desktop"); empty when unknown.
    std::string defaultBrowser;
    // Whether the other edition's settings key is there, and its "default-path".
    bool otherEdition = false;
    std::string otherEditionPath;
};

// The folders from the environment, the default browser from "xdg-settings get
// default-web-browser" (found on PATH; none when it fails or takes longer than two seconds) and
// the other edition from the settings key "Software\Norvane\Quorvel\zn".
TZnDiscovery SystemDiscovery();
// The browsers (the default one first, then by desktop id; an entry hidden, without a name or
// not an application is left out) and, last, the other edition.
std::vector<TQuorvelZNLauncherDesc> DiscoverTargets(const TZnDiscovery& where);

// Where the address goes in a browser's arguments: a text no desktop file can give.
inline const std::string kAddressArgument(1, '\0');
// An Exec line of a .desktop file as its argument vector: the first of "%u", "%U", "%f", "%F"
// standing alone becomes kAddressArgument (appended when the line has none), "%%" a "%", the
// other codes are dropped. Empty when the quoting is broken or there is no program.
std::vector<std::string> DesktopExecArguments(const std::string& exec);
// A host name (letters, digits and "-" in labels of 1 to 63, at most 253 in all), an IPv4 address,
// or an IPv6 address (given in square brackets in an address).
bool IsHostName(const std::string& host);
// "http://" (or "https://" on a TLS connection) + host, ":" + port unless it is the scheme's own
// (80, 443), then "/gotonode/" or "/runnode/" and the id. Raises for a host that is not a host name.
std::string WebClientAddress(const std::string& host, uint16_t port, bool tls, double nodeId, bool run);
// The node id as the launch lines give it: fixed notation without decimals.
std::string LaunchNodeText(double nodeId);

class TQuorvelZNLauncher final : public TImplements<TInterfacedObject, IQuorvelZNLauncher> {
public:
    // Starts a program with its arguments and lets it live on its own; raises when it cannot.
    using TStarter = std::function<void(const std::string& program, const std::vector<std::string>& args)>;

    // Reads the stored choice through session (nil: none), finds the targets and takes the
    // current one. Without a starter the programs are started for real.
    TQuorvelZNLauncher(ComPtr<IKivoraSession> session, const TZnDiscovery& where, TStarter starter = {});

    void RunNode(double NodeId) override;
    void GotoNode(double NodeId) override;
    void FillMenu(QMenu* Item, TQuorvelZNLaunchMethods Methods) override;
    void UpdateMenu(QMenu* Item, double NodeId) override;

    const std::vector<TQuorvelZNLauncherDesc>& Targets() const { return _descriptors; }
    // -1 when there is no target.
    int32_t CurrentIndex() const { return Valid() ? _descriptorIndex : -1; }
    TQuorvelZNTypes Available() const { return _available; }
    // What a target item of a menu does (its index).
    void TargetItemClick(QMenu* menu, int32_t index);
    void TargetItemRunClick(QMenu* menu, int32_t index);

private:
    bool Valid() const { return _descriptorIndex >= 0 && _descriptorIndex < static_cast<int32_t>(_descriptors.size()); }
    void LoadConfiguration();
    void StoreConfiguration();
    void ChooseCurrent();
    void Launch(double nodeId, bool run);
    void ShowCurrent(QMenu* menu) const;

    ComPtr<IKivoraSession> _session;
    TStarter _starter;
    std::string _confBrowser;
    TQuorvelZNType _confType = qzntDefault;
    std::vector<TQuorvelZNLauncherDesc> _descriptors;
    int32_t _descriptorIndex = -1;
    TQuorvelZNTypes _available = 0;
    double _nodeId = 0;
};

}  // namespace kiv
