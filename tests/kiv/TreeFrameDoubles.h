// Stand-ins for the tree frame's tests: the metabase module's node service over a request
// executor, a module's node commands that record each call, and a kernel with settings.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../rtl/KernelDouble.h"
#include "kiv/mainwindow/window/Configuration.h"
#include "kiv/tree/nodes/RqExecutor.h"
#include "kiv/tree/frame/TreeFrame.h"
#include "kiv/tree/nodes/TreeTypes.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv::test {

// The metabase module's node service as far as the frame uses it: node records through the
// module's request executor.
class TManipulator : public TImplements<TInterfacedObject, ITreeManipulator> {
public:
    TManipulator(TRequestExecutor* executor, const TIntfRec* rec) : executor_(executor), rec_(rec) {}
    bool GetNodeInfo(double NodeID, TKivNodeInfo& NodeInfo, tmOptions Options) override {
        std::vector<uint8_t> bytes;
        executor_->_GetNodeInfo(NodeID, bytes, NodeInfoFlags(Options));
        if (bytes.empty()) return false;
        TMemoryTaggedReader reader(bytes.data(), bytes.size());
        if (reader.NextTag() != 1) return false;
        NodeInfo = {};
        NodeInfo.NodeID = reader.GetDouble();
        ReadNodeInfo(rec_, reader, NodeInfo);
        return true;
    }
    ComPtr<ITreeFolder> CreateFolder(double, const std::string&) override { return nullptr; }
    // Request 2 as the metabase module sends it.
    double CreateNode(double parent, int32_t type, const std::string& name, const TCreateNodeParams*) override {
        TMemoryTaggedWriter body;
        body.PutInt(2, type);
        body.PutDouble(3, parent);
        PutAnsiName(body, 4, name);
        return executor_->_AddNode(body.Memory(), static_cast<int32_t>(body.MemorySize()));
    }
    void OpenNode(double, int64_t&, std::vector<uint8_t>&) override {}
    ComPtr<ITreeFolder> OpenFolder(double) override { return nullptr; }
    double CreateSymLink(double parent, double target, const std::string& name) override {
        TMemoryTaggedWriter body;
        body.PutInt(2, 2);
        body.PutDouble(3, parent);
        body.PutDouble(7, target);
        PutAnsiName(body, 4, name);
        return executor_->_AddNode(body.Memory(), static_cast<int32_t>(body.MemorySize()));
    }
    void CreateIdentifiedNode(double, double, int32_t, const std::string&, const TCreateNodeParams*) override {}
    ComPtr<IAssyncNodeInfo> GetNodeInfoAssync(double, tmOptions) override { return nullptr; }
    ComPtr<IError> ModifyNode(double, const TModifyNodeParams&) override { return nullptr; }
    void LockNode(double) override {}
    TLockNodeResult TryLockNode(double) override { return nlSucceed; }
    void UnlockNode(double) override {}
    void LockRecord(double, double) override {}
    TLockNodeResult TryLockRecord(double, double, const std::string&) override { return nlSucceed; }
    void UnlockRecord(double, double) override {}
    void UnlockAsync(double, double) override {}
    void RunNode(double) override {}
    TKivNodeActionArray GetNodeActions(double) override { return {}; }
    TKivNodeDrawInfo GetNodeDrawInfo(double) override { return {}; }
    TAuditEvent RegistrateAuditEvent(double, int32_t, int32_t, const std::string&, double) override { return {}; }
    void UpdateCompleteAuditEvent(const TAuditEvent&) override {}
    void FindNodesByType(const TNodeVisitor&, int32_t, double) override {}
    ComPtr<INodeInfoCache> GetNodeInfoCache() override { return nullptr; }
    void TrackExternalFile(IExFileModifier*) override {}
    ComPtr<IFindInTree> GetFindInTree() override { return nullptr; }

private:
    TRequestExecutor* executor_;
    const TIntfRec* rec_;
};

// A module's node commands: each call recorded.
class TNodeActionRecorder : public TImplements<TInterfacedObject, INodeAction> {
public:
    struct TCall {
        int32_t command;
        TNodeDescriptor descriptor;
    };
    std::vector<TCall> calls;
    ComPtr<IError> Invoke(int32_t CommandID, const TNodeDescriptor& Descriptor, const std::string&,
                          int32_t) noexcept override {
        calls.push_back({CommandID, Descriptor});
        return nullptr;
    }
};

class TKernel : public TKernelDouble {
public:
    TUserUiSettings settings;
    ComPtr<IKivoraSession> session;
    // The image list of each size asked for, in the order asked.
    std::vector<TImageSize> imageListSizes;
    QObject* imageList = nullptr;
    TUserUiSettings GetUserUiSettings() override { return settings; }
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
    // A real configuration over the session, as the program's kernel makes.
    ComPtr<IConfiguration> CreateConfiguration() override {
        return ComPtr<IConfiguration>(TConfiguration::NewConf(this).Get());
    }
    void GetImageList(QObject*& list, TImageSize size) override {
        imageListSizes.push_back(size);
        list = imageList;
    }
};

// A tree frame over a session as the metabase module makes one: the module's executor, its
// interface record with the node types and commands a test fills, and the node service the
// kernel hands out as "metabase". Fixtures derive from it beside their test base.
class TreeFrameRig {
protected:
    // Makes the executor, the record and the frame (initialised, not shown) over the session.
    void MakeFrame(IKivoraSession* session, ComPtr<IImageManager> painter) {
        executor = std::make_unique<TRequestExecutor>(session, nullptr);
        rec.ImagePainter = std::move(painter);
        rec.TreeManipulator = executor.get();
        rec.NodeTypes = &types;
        rec.Commands = &commands;
        manipulator = ComPtr<TManipulator>(new TManipulator(executor.get(), &rec));
        kernel->modules["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(manipulator.Get()));
        frame = std::make_unique<TMetaTreeFrame>();
    }

    TNodeTypeList types;
    TCommandList commands;
    TIntfRec rec;
    std::unique_ptr<TRequestExecutor> executor;
    ComPtr<TManipulator> manipulator;
    ComPtr<TKernel> kernel{new TKernel};
    std::unique_ptr<TMetaTreeFrame> frame;
};

}  // namespace kiv::test
