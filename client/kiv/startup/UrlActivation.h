// Links of the product scheme "quorvel://": a link names a server by an alias, a node of the
// metadata tree and parameters for that node. The user's launch file "activation.ini" (written by
// the tool that hands out the links) maps the alias to the server, agent and login; applying a link
// puts them into the configuration variables and keeps the node for the interactive start.
//
// A link is outside input. Its host picks the server only through the file: the file's common
// credentials and single sign-on go only to a server that a redirect rule names; a link whose host
// no rule names gets that host and the login dialog, never a stored password. Nothing in a link is
// run or opened as a path: the node it names is opened through the node's own module, which checks
// the user's rights as for any other node.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/script/runtime_intf.h"

namespace kiv {

// The kinds of client programs a launch file lists; this client is aaKiv, every other listed
// program is kept as aaSelf ("self"). The values 1, 2, 4 and 5 belong to other kinds of clients.
enum TActivationApp : uint8_t { aaSelf = 0, aaKiv = 3 };
enum TActivationBool : uint8_t { abNone = 0, abTrue = 1, abFalse = 2 };

struct TActivationURL {
    std::string host;
    uint16_t port = 0;
    std::vector<std::string> path;
    std::vector<TActivationParam> params;
    std::string windowKey;
};

struct TActivationClient {
    std::string name;
    std::string command;
    TActivationApp app = aaSelf;
};

struct TActivationRedirect {
    std::string alias, host, agent, user, password;
    bool hasPassword = false;
    TActivationBool sso = abNone;
    std::string clientName;
    TActivationBool https = abNone;
    TActivationApp app = aaSelf;
    // Index into the settings' clients; -1 for none. A rule without a client is never used.
    int32_t client = -1;
};

struct TActivationSettings {
    std::string user, password;
    bool hasPassword = false;
    bool sso = false, autoUpdate = false, confirmUpdate = false, https = false;
    double startNode = 0;
    std::vector<TActivationClient> clients;
    std::vector<TActivationRedirect> rules;
};

// "quorvel/activation.ini" in $XDG_CONFIG_HOME, else in ~/.config.
std::string ActivationSettingsPath();
// Reads ActivationSettingsPath(). Never fails: a missing file, or one that the group or others may
// write (refused with a WARN line), leaves the settings empty; one that others may read is read with
// a WARN line, since it may hold passwords.
void LoadActivationSettings(TActivationSettings& settings);
// The same from the text of a launch file; an ini syntax error raises the loader's error.
void LoadActivationSettingsText(const std::string& text, TActivationSettings& settings);

// "ДА", and "TRUE", "T", "1" in any case of their Latin letters.
bool IsActivationTrue(const std::string& text);

bool ParseActivationURL(const std::string& text, TActivationURL& url);
const TActivationRedirect* FindRedirect(const TActivationSettings& settings, const std::string& key);
void ResolveActivationRedirect(const TActivationURL& url, const TActivationSettings& settings,
                               TActivationRedirect& redirect);
void MakeActivationDesc(const TActivationURL& url, TActivationDesc& desc);

// Puts the link's connection into the configuration variables (the launch file read from its
// place) and makes the descriptor of its node; false when the link is not one of the scheme or
// names no server.
bool ApplyActivationURL(const std::string& link, TActivationDesc& desc);
// The same against settings already read.
bool ApplyActivationURL(const std::string& link, const TActivationSettings& settings, TActivationDesc& desc);

// The id of this process for the senders of later links: "Norvel.Quorvel.Client.WithCmdlineHash."
// and the decimal value of "--activation-crc"; empty when that is missing, 0 or not a number. The
// id is no secret (any local user may read the command line): the hand-over between processes
// checks the peer's user before it looks at the id.
const std::string& ActivationId();
bool IsOwnActivationId(const std::string& id);
// Empties the id and the start's descriptor.
void ResetActivation();

// A link handed over to this running client: activates its node in this session; false when the id
// is not this process's, the link names no node, the node is not found or its module cannot
// activate it. The launch file and the configuration are left alone.
bool ActivateURLInRunningClient(IKivoraKernel* kernel, const std::string& id, const std::string& link);
// Opens the node of a descriptor through the module that serves its type; false when the node is
// not found, has no type or its module has no activator. Raises what the lookup or the activation
// raised.
bool ActivateThroughModule(IKivoraKernel* kernel, TActivationDesc& desc, tmOptions options);
// The same, raising nothing: a failure is logged and gives false.
bool ActivateNode(IKivoraKernel* kernel, TActivationDesc& desc, tmOptions options);

// The start's link: the first "quorvel://" argument applied into the start's descriptor.
bool TryActivateFromLink();
TActivationDesc& StartActivationDesc();

}  // namespace kiv
