// The local copies that designers keep of the node they edit, so that work survives a crash or a
// lost connection: one file per node under the user's private cache folder, in a folder per server
// host and per agent, the question whether to continue from a copy, and the deletion of a copy.
// The kernel answers IAutosaveAssistant through this. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/TaskDialog.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kiv {

// A server host or an agent name as one folder name. A plain name stays as it is; a path
// separator ("/" or "\"), "%" and a control character become "%" and two hex digits, and so does
// every character of "." and ".."; an empty name is "%". No name can leave its parent folder or
// stand for another's.
std::string SafeFolderName(std::string_view name);
// The agent key of a folder: the CRC-32 (the zlib polynomial, start value 0) of the name's bytes
// as an unsigned decimal number.
std::string AgentKey(std::string_view agentName);

// What the question about a designer's local copy shows.
struct TLocalCopyFacts {
    std::string typeName;   // the node type's name in the genitive case
    double localTime = 0;   // the copy's time; 0 leaves out the "от" line
    double baseTime = 0;    // the server's content time the copy was made from
    double serverTime = 0;  // the server's content time now
    std::string author;     // the user who changed the content last; empty: unknown
};

// The answers of the two buttons.
inline constexpr int kLoadLocalCopy = 100, kLoadServerCopy = 101;

// The designer's question: the instruction names the copy, the content whether the server's
// content changed since (with the info icon) or not (the warning icon, the time, the author and
// "Возможны конфликты!").
platform::TaskDialogSpec LocalCopyConfirmSpec(const TLocalCopyFacts& facts);
// The question for a form being run: both times, "Не модифицировался" for a server time of 0, and
// the conflict warning when the two times differ. The stored format writes its line breaks as the
// two characters "\" and "n"; they are shown as line breaks.
platform::TaskDialogSpec LocalCopyConfirmFormSpec(double serverTime, double localTime);

class TAutosaveAssistant {
public:
    // The current connection's facts (server host and agent name).
    using TConnectionSource = std::function<TConnectionInfo()>;
    // The metabase's node record; false when the node is not there.
    using TNodeSource = std::function<bool(double id, TKivNodeInfo& info, tmOptions options)>;
    // Shows a task dialog; the answer of the pressed button, or kTaskDialogCancelled.
    using TDialogRunner = std::function<int(const platform::TaskDialogSpec& spec)>;

    // cacheFolder ends with a path separator. Without a runner the dialogs are shown modally over
    // the dialog parent form.
    TAutosaveAssistant(TConnectionSource connection, TNodeSource nodes, std::string cacheFolder,
                       TDialogRunner dialogs = {});

    // Makes the missing folders (0700; a new agent folder gets "readme.txt" with the agent name)
    // and gives the folder, without a trailing separator, and the file name "<id>.node". A
    // folder that cannot be made raises "Папка '…' не может быть создана.".
    void CreateAutosaveFilePath(std::string& folder, std::string& name, double nodeId);
    // The same place without making anything: false, name untouched, when a folder is missing;
    // else whether the file is there.
    bool LocalCopyExists(std::string& folder, std::string& name, double nodeId);
    // The node's content time read past the node-info cache; false when the node is not there.
    bool GetNodeModificationTime(double& time, double nodeId);
    // Deletes the node's copy when there is one; a failed delete is not reported.
    void DeleteLocalCopy(double nodeId);
    // True when the user chose the local copy; closing the dialog loads the server's content.
    bool ShowLocalCopyConfirmForm(double serverTime, double localTime);
    bool ShowLocalCopyConfirm(double nodeId, double baseTime, double localTime);

private:
    // The three folders of the place: AUTOSAVE, the server host's and the agent key's.
    struct TPlace {
        std::string root, host, agent, agentName;
    };
    TPlace Place() const;

    TConnectionSource connection_;
    TNodeSource nodes_;
    std::string cacheFolder_;
    TDialogRunner dialogs_;
};

}  // namespace kiv
