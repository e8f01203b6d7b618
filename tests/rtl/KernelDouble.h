// The smallest kernel for tests of the code that runs against one: it hands out the components,
// modules and ini environment a test gives it, answers the batch flag it is set to, and otherwise
// has nothing (nil results, empty texts, default records). Calls that do something in the real
// kernel are counted so a test can see them.
#pragma once

#include <map>
#include <string>

#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv::test {

class TKernelDouble : public TImplements<TInterfacedObject, IKivoraKernel> {
public:
    // What the kernel hands out by name.
    std::map<std::string, ComPtr<IUnknown>> components;
    std::map<std::string, ComPtr<IUnknown>> modules;
    ComPtr<IIniEnvironment> iniEnvironment;
    ComPtr<IImageSelector> imageSelector;  // the picker handed out, none by default
    ComPtr<IKivoraSession> session;         // the session handed out, none by default
    bool batchMode = true;
    int savepoints = 0;

    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
    ComPtr<IIniEnvironment> GetIniEnvironment() override { return iniEnvironment; }
    ComPtr<IImageManager> GetImageManager() override { return nullptr; }
    void RegisterReguestCompletion(IAsyncExecutor*, TReguestCompletionEvent) override {}
    void UnregisterReguestCompletion(IAsyncExecutor*, TReguestCompletionEvent) override {}
    void GetComponent(const std::string& name, const GUID& iid, void** component) override {
        Lookup(components, name, iid, component);
    }
    void GetModule(const std::string& name, const GUID& iid, void** module) override {
        Lookup(modules, name, iid, module);
    }
    ComPtr<IImageSelector> CreateImageSelector() override { return imageSelector; }
    ComPtr<IConfiguration> CreateConfiguration() override { return nullptr; }
    void GetImageList(QObject*& imageList, TImageSize) override { imageList = nullptr; }
    ComPtr<IGlobalConsts> GetGlobalConsts() override { return nullptr; }
    TUserUiSettings GetUserUiSettings() override { return {}; }
    void SetServerWaitCallback(TServerWaitEvent) override {}
    void ShowAbout() override {}
    bool IsBatchMode() override { return batchMode; }
    ComPtr<ISecurityManager> GetSecurityManager() override { return nullptr; }
    void SpawnDebuggerProcess(int32_t, double) override {}
    void ShowDebuggerConnectionParameters(int32_t, double) override {}
    std::string GetDatabaseName() override { return {}; }
    ComPtr<IGlobalConstantsResolver> GetGlobalConstantsResolver() override { return nullptr; }
    ComPtr<IAutosaveAssistant> GetAutosaveAssistant() override { return nullptr; }
    void SetAutosaveOptions(TAutoSaveOptions options) override { autosave_ = options; }
    TAutoSaveOptions GetAutosaveOptions() override { return autosave_; }
    void TaskListener(ITaskListener** listener) override { *listener = nullptr; }
    ComPtr<IGlobalConsts> CreateGlobalConsts(double) override { return nullptr; }
    ComPtr<ISpecSymsFormShower> GetSpecSymsFormShower() override { return nullptr; }
    std::string PullServerLog() override { return {}; }
    TKernelStage Stage() override { return ksRun; }
    std::string GetCaptionPrefix() override { return {}; }
    ComPtr<IConfiguration> AppConfig() override { return nullptr; }
    std::string GetLoadRegPath() override { return {}; }
    std::string GetStoreRegPath() override { return {}; }
    void RegisterFinalizeKernelListener(IFinalizeKernelListener*) override {}
    void RemoveFinalizeKernelListener(IFinalizeKernelListener*) override {}
    ComPtr<IImageSelector> CreateWebImageSelector() override { return nullptr; }
    std::string GetServerVersion() override { return {}; }
    void MakeSavepoint() override { ++savepoints; }
    void RegisterSavepointListener(TSavepointListener) override {}
    void UnregisterSavepointListener(TSavepointListener) override {}
    bool IsExperimentalFeaturesUnlocked() override { return experimental_; }
    void SetExperimentalFeaturesUnlocked(bool value) override { experimental_ = value; }
    void GetMainIcon(int32_t, QIcon&) override {}
    ComPtr<IQuorvelZNLauncher> GetQuorvelZNLauncher() override { return nullptr; }
    bool CanPerfomDebugActions() override { return false; }
    bool DebugActionsEnabled() override { return false; }
    bool VerboseDiagnostic() override { return false; }
    void CollectImageStatistics(TImageStatisticMode) override {}

private:
    static void Lookup(const std::map<std::string, ComPtr<IUnknown>>& table, const std::string& name, const GUID& iid,
                       void** out) {
        *out = nullptr;
        auto it = table.find(name);
        if (it != table.end() && it->second) it->second->QueryInterface(iid, out);
    }

    TAutoSaveOptions autosave_;
    bool experimental_ = false;
};

// A new kernel double, held by one reference.
inline ComPtr<TKernelDouble> MakeKernelDouble() { return ComPtr<TKernelDouble>(new TKernelDouble); }

}  // namespace kiv::test
