/*
 * Runs or edits an external-application node. A run reads the node's content through the kernel's
 * session, loads it into a temporary component on the stack and starts that; editing is left to a
 * modal form.
 */
#include "kiv/tree/components/ExternalAppNode.h"

#include "kiv/tree/components/EditExternalAppNodeForm.h"
#include "kiv/tree/components/ExternApplication.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

constexpr int32_t kRunAuditCode = 3;

}  // namespace

std::vector<uint8_t> ReadExternalAppContent(IKivoraKernel* kernel, double nodeId, int64_t& stamp) {
    KIV_ASSERT_MSG(kernel, "no kernel");
    ComPtr<IKivoraSession> session = kernel->GetKivoraSession();
    if (!session) throw Exception("Нет подключения к серверу");
    ComPtr<INodesStorage> storage;
    session->GetNodesStorage(storage.Put());
    if (!storage) throw Exception("Нет подключения к серверу");
    std::vector<uint8_t> bytes;
    uint32_t checksum = 0;
    ComPtr<IError> error;
    if (!storage->GetContent(nodeId, stamp, bytes, error.Put(), checksum)) CheckError(error);
    return bytes;
}

void RunExternalAppNode(IKivoraKernel* kernel, const TNodeDescriptor& params) {
    int64_t stamp = 0;
    const std::vector<uint8_t> content = ReadExternalAppContent(kernel, params.NodeID, stamp);
    TFcExternApplication app;
    // The component's own default is eatKivora, and Load leaves fields without a tag untouched, so
    // content lacking the type tag would otherwise start a second client.
    app.app_type = eatExternal;
    app.kiv_show_login = true;
    app.kiv_user_from_con = true;
    TMemoryTaggedReader reader(content);
    app.Load(reader);
    // Recorded after Load, so malformed content leaves no audit event, but before the start, so a
    // declined or failed one does.
    if (ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(kernel, "metabase"))
        tree->RegistrateAuditEvent(params.NodeID, kRunAuditCode, 0, {}, 0);
    // Null args means no script call: failures raise to the caller.
    StartApplication(app, nullptr, params.NodeID);
}

void EditExternalAppNode(IKivoraKernel* kernel, const TNodeDescriptor& params) {
    TEditExternalAppNodeForm form;
    form.Init(kernel, params);
    form.exec();
}

}  // namespace kiv
