/*
 * Runs one command on one node and reports through the log. Batch wraps RunBatch and turns its
 * exceptions into log lines. RunBatch arms the watchdog first, then asks the server for the node's
 * id, reads the node's type and path from the tree, looks up the command and the module that
 * handles it for that type in the ini environment, and invokes the module's action. The watchdog
 * is stopped only when that chain ends without a failure.
 */
#include "kiv/startup/KivBatch.h"

#include <memory>
#include <vector>

#include "kiv/startup/Killer.h"
#include "kiv/startup/cvar.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/core/nodes/NodeTypeLists.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/intf/kernel/ini_intf.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

constexpr uint32_t kFindByIdentifierRequest = 18;
constexpr TBinTag kIdentifierTag = 13;
constexpr TBinTag kNodeIdTag = 1;
// The node's full path, for the descriptor.
constexpr tmOptions kNodeInfoOptions = 1u << tmFullPathNeeded;

void LogBatchError(const std::string& text) {
    std::string message;
    BatchErrorText(text, message);
    Put(TLogLevel::INFO, message);
}

// The first item 1 of the reply: the node's id, 0 when nothing was found.
double ReadNodeId(const std::vector<uint8_t>& reply) {
    TMemoryTaggedReader reader(reply.data(), reply.size());
    // NextTag gives 0 at the end of the data, which ends the loop; items with other tags are
    // passed over.
    while (const TBinTag tag = reader.NextTag())
        if (tag == kNodeIdTag) return reader.GetDouble();
    return 0;
}

double FindNodeByIdentifier(IKivoraSession& session, const std::string& identifier, bool& executorMade) {
    ComPtr<ISyncExecutor> executor;
    session.CreateSyncExecutor(executor.Put());
    // Tells the caller which of two causes a result of 0 has: no executor could be made, or the
    // server found no node.
    executorMade = static_cast<bool>(executor);
    if (!executor) return 0;
    executor->SetNote(stringToCP1251(identifier));
    TMemoryTaggedWriter params;
    PutAnsiName(params, kIdentifierTag, identifier);
    TRequestHeader header;
    header.RequestID = kFindByIdentifierRequest;
    std::vector<uint8_t> reply;
    ComPtr<IError> error;
    executor->ExecuteBytes(header, params.ToByteArray(), reply, error.Put());
    // Checked before the reply is read, so a failed request raises its own error and is not taken
    // for a node that was not found.
    CheckError(error);
    return ReadNodeId(reply);
}

// The section of that type and name when there is one (the ini environment's own lookup raises
// for none); more than one is the environment's error.
ComPtr<ISection> FindSection(IIniEnvironment& ini, const std::string& type, const std::string& name) {
    ComPtr<ISectionList> sections = ini.GetTypedSections(type);
    const int32_t count = sections ? sections->Count() : 0;
    ComPtr<ISection> found;
    for (int32_t i = 0; i < count; ++i) {
        ComPtr<ISection> section = sections->ByIndex(i);
        if (!section || CompareIgnoringCase(section->Name(), name) != 0) continue;
        // The scan goes on after a match to notice a second one. The environment's own lookup is
        // then called for the error it raises about the ambiguity.
        if (found) return ini.GetSection(type, name);
        found = section;
    }
    return found;
}

// The module of the first [node_action] that names the node's type and exactly this command.
std::string FindActionModule(IIniEnvironment& ini, int32_t nodeType, const std::string& command) {
    ComPtr<ISectionList> actions = ini.GetTypedSections("node_action");
    const int32_t count = actions ? actions->Count() : 0;
    for (int32_t i = 0; i < count; ++i) {
        ComPtr<ISection> action = actions->ByIndex(i);
        if (!action) continue;
        ComPtr<ISection> type = FindSection(ini, "node_type", action->ParamByName("node"));
        // The command must match to the letter here, whereas FindSection ignores case for the node
        // type's name. An action whose node type has no section is skipped.
        if (type && type->ID() == nodeType && action->ParamByName("command") == command) return action->ModuleName();
    }
    return {};
}

}  // namespace

void BatchErrorText(const std::string& text, std::string& message) { message = "Batch failed whith error: " + text; }

int32_t KillTimeoutMinutes(const std::string& value) {
    // An empty value gets the unit '\0' and so fails the unit check, which keeps value.size() - 1
    // below from wrapping around.
    const char unit = value.empty() ? '\0' : value.back();
    if (unit != 'h' && unit != 'm')
        throw Exception(
            "Не указаны единицы измерения для времени самоубийства (Пример: --killtimeout 13h или --killtimeout "
            "13m).");
    const int32_t n = ConvertInteger(value.substr(0, value.size() - 1));
    // "13h" gives 13 * 60 = 780 and "45m" gives 45. The product is made in 64 bits because
    // 40000000h would be 2400000000 minutes, too large for int32_t; the range check then rejects
    // it before the value is narrowed.
    const int64_t minutes = unit == 'h' ? static_cast<int64_t>(n) * 60 : n;
    if (minutes < 0 || minutes > kMaxKillTimeoutMinutes)
        throw Exception("Время самоубийства должно быть от 0 до " + std::to_string(kMaxKillTimeoutMinutes) +
                        " минут (" + std::to_string(kMaxKillTimeoutMinutes / 60) + " часов): " + value);
    return static_cast<int32_t>(minutes);
}

void Batch(IKivoraKernel* kernel) {
    Put(TLogLevel::INFO, "batch start");
    try {
        RunBatch(kernel);
    } catch (const std::exception& e) {
        LogBatchError(e.what());
    } catch (...) {
        // Catches what is not a std::exception too, so "batch end" is logged whatever the run
        // raises.
        LogBatchError("unknown");
    }
    Put(TLogLevel::INFO, "batch end");
}

void RunBatch(IKivoraKernel* kernel) {
    if (!kernel) return;
    std::string killTimeout;
    GetCommandLineValue("--killtimeout", "", killTimeout);
    // Left running by every early end and every exception: it ends a run that hangs later on.
    static std::unique_ptr<TKillerThread> watchdog;
    if (!killTimeout.empty()) {
        // The value is parsed before the thread object exists, so a bad --killtimeout raises with
        // no watchdog running and the flag unset. Arming comes before the first request to the
        // server, so that a hang there is covered as well.
        watchdog = std::make_unique<TKillerThread>(KillTimeoutMinutes(killTimeout));
        SetKillTimeoutFlag();
    }
    std::string identifier, command;
    GetCommandLineValue("--launchnode", "", identifier);
    GetCommandLineValue("--launchaction", "", command);

    // False at the early ends, which leave the watchdog running.
    const auto run = [&]() -> bool {
        const auto fail = [](const std::string& text) {
            LogBatchError(text);
            return false;
        };
        ComPtr<IKivoraSession> session = kernel->GetKivoraSession();
        if (!session) return fail("Could not get Session");
        bool executorMade = false;
        const double nodeId = FindNodeByIdentifier(*session, identifier, executorMade);
        // Tested before the id, because without an executor the id is 0 too and the log would
        // blame the identifier.
        if (!executorMade) return fail("Could not create SyncExecutor");
        if (nodeId == 0) return fail("Node with identifier \"" + identifier + "\" not found");
        ComPtr<ITreeManipulator> tree = GetKernelModule<ITreeManipulator>(kernel, "metabase");
        if (!tree) return fail("Culdnot create TreeManipulator");
        TKivNodeInfo info;
        if (!tree->GetNodeInfo(nodeId, info, kNodeInfoOptions))
            return fail("Culdnot get node info for node identifier \"" + identifier + "\"");
        ComPtr<IIniEnvironment> ini = kernel->GetIniEnvironment();
        ComPtr<ISection> commandSection = ini ? FindSection(*ini, "command", command) : ComPtr<ISection>();
        // An unknown command, or no ini environment, is not treated as a failure: nothing is
        // invoked or logged and the watchdog is stopped as after a completed run.
        if (!commandSection) return true;
        const std::string enclosed = "\"" + identifier + "." + command + "\"";
        const std::string module = FindActionModule(*ini, info.NodeTypeID, command);
        if (module.empty()) return fail("Culdnot find module for " + enclosed);
        ComPtr<INodeAction> action = GetKernelModule<INodeAction>(kernel, module);
        if (!action) return fail("Culdnot create node action for " + enclosed);
        TNodeDescriptor descriptor;
        descriptor.NodeID = nodeId;
        descriptor.NodeType = info.NodeTypeID;
        descriptor.Name = info.Text;
        descriptor.Path = info.NodePath;
        descriptor.AccessMask = info.accessMask;
        // A failed command answers its error, which the run raises like any other.
        CheckError(action->Invoke(commandSection->ID(), descriptor, application.start_action_param.strVal, 0));
        return true;
    };
    // run() has to stand first, as it does the work whether or not there is a watchdog. WaitFor
    // lets the thread finish before the function returns.
    if (run() && watchdog) {
        watchdog->Terminate();
        watchdog->WaitFor();
    }
}

}  // namespace kiv
