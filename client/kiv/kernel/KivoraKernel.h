// The kernel: the one object through which the program, the runtime library and the modules reach
// the session, the ini environment, the image manager, the global constants, the modules and the
// kernel's services. InitializeKivoraKernel makes the network session, has the user logged in and
// builds the kernel; FinalizeKivoraKernel shuts it down in order. GUI thread only.
#pragma once

#include <QPointer>
#include <QTimer>
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "kiv/kernel/KernelMessages.h"
#include "kiv/kernel/KernelModules.h"
#include "kiv/login/LoginProcedure.h"
#include "kiv/startup/DebugActions.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/gui/forms/SafeNotifications.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

class TTaskListener;

class TImageManager;
class TVirtualImageList;
class TNotifyWindow;
class TNotifyView;
class TGlobalConsts;
class TConfiguration;
class TKernelEventFilter;
class TSpecSymsFormShower;
class TSystemLogForm;
class TAutosaveAssistant;
class TQuorvelZNLauncher;

// The kernel's own changes that the start-up and the password change make.
class IKernelMutant : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{080EEA7D-20FE-4837-864D-79ACDD1A35CA}");
    // 8-bit text in code page 1251.
    virtual void UserPasswordChanged(const std::string& password) = 0;
    virtual void SetStage(TKernelStage stage) = 0;

protected:
    ~IKernelMutant() = default;
};
// Kernel messages between the parts of the client (local) and over the server to every other
// client (global); senders and registrators are any object's address.
class IMessageExchange : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{19D757E9-D65B-451C-BF41-53658B272A00}");
    // Queued; delivered on the next poll tick.
    virtual void SendLocalMessage(const void* sender, const std::string& text, double channel, double id) = 0;
    // Queued as a local message, then sent to the server (request 104), whose answer is not read.
    virtual void SendGlobalMessage(const void* sender, const std::string& text, double channel, double id) = 0;
    virtual void RegisterReceiver(const void* registrator, IMessageExchangeReceiver* receiver, double channel) = 0;
    // Every receiver that registrator registered.
    virtual void UnregisterReceiver(const void* registrator) = 0;

protected:
    ~IMessageExchange() = default;
};

// What the kernel decides about an exception that reached the application.
enum class TExceptionShow { None, Alert, ScriptAlert };

class TKivoraKernel final
    : public TImplements<TInterfacedObject, IKivoraKernel, IKernelMutant, IMessageExchange, IAutosaveAssistant> {
public:
    TKivoraKernel();

    // Builds the kernel over a logged-in session. Raises when a built-in module cannot be made.
    void InitializeKernel(ComPtr<IKivoraSession> session, const TLoginData& loginData, TSessionType sessionType);
    // Shuts the kernel down; the session is closed and released. Raises what a step raised.
    void FinalizeKernel();

    // The program's Modules folder: the program's folder and "Modules".
    static std::string ModulesFolder();
    // Decides, and logs, what becomes of an exception that reached the application: nothing for a
    // "silent" text; otherwise it is logged, and shown unless the marker "[$!|@#2]" is in its texts,
    // it is a silent exception or the run is non-interactive.
    static TExceptionShow ApplicationException(const std::exception_ptr& e);
    // The application's exception handling: ApplicationException, then the alert it asks for.
    static void HandleException(const std::exception_ptr& e);
    // The key shortcuts: Ctrl+Alt+Shift+I shows the system log, Ctrl+Shift+M the messenger. True when
    // handled. key is a Qt key code, modifiers Qt's modifier bits.
    bool ApplicationShortCut(int key, uint32_t modifiers);
    // The internal-events window, made on the first call, filled anew and shown.
    void ShowSystemLog();
    // The power events: 18 resumed (the connection is checked), 4 suspending (a savepoint is made).
    void ApplicationSuspendResume(int32_t event, intptr_t data);
    // The server poll's tick (every 1.5 s from InitializeKernel to FinalizeKernel): once the run
    // has begun, the local messages are delivered, one pushed server message is taken, and the end
    // of the session by the server ends the process. A failure is logged and shown.
    void ServerPollTimerProc();
    // The idle handler: every registered request completion whose executor has finished is told
    // once.
    void ApplicationIdle();
    bool ServerPollTimerRunning() const { return pollTimer_ != nullptr; }
    const TKernelMessages& Messages() const { return messages_; }

    // IKivoraKernel, in slot order.
    ComPtr<IKivoraSession> GetKivoraSession() override;
    ComPtr<IIniEnvironment> GetIniEnvironment() override;
    ComPtr<IImageManager> GetImageManager() override;
    void RegisterReguestCompletion(IAsyncExecutor* executor, TReguestCompletionEvent handler) override;
    void UnregisterReguestCompletion(IAsyncExecutor* executor, TReguestCompletionEvent handler) override;
    void GetComponent(const std::string& name, const GUID& iid, void** component) override;
    void GetModule(const std::string& name, const GUID& iid, void** module) override;
    ComPtr<IImageSelector> CreateImageSelector() override;
    ComPtr<IConfiguration> CreateConfiguration() override;
    void GetImageList(QObject*& imageList, TImageSize size) override;
    ComPtr<IGlobalConsts> GetGlobalConsts() override;
    TUserUiSettings GetUserUiSettings() override;
    void SetServerWaitCallback(TServerWaitEvent callback) override;
    void ShowAbout() override;
    bool IsBatchMode() override;
    ComPtr<ISecurityManager> GetSecurityManager() override;
    void SpawnDebuggerProcess(int32_t port, double nodeId) override;
    void ShowDebuggerConnectionParameters(int32_t port, double nodeId) override;
    std::string GetDatabaseName() override;
    ComPtr<IGlobalConstantsResolver> GetGlobalConstantsResolver() override;
    ComPtr<IAutosaveAssistant> GetAutosaveAssistant() override;
    void SetAutosaveOptions(TAutoSaveOptions options) override;
    TAutoSaveOptions GetAutosaveOptions() override;
    void TaskListener(ITaskListener** listener) override;
    ComPtr<IGlobalConsts> CreateGlobalConsts(double nodeId) override;
    ComPtr<ISpecSymsFormShower> GetSpecSymsFormShower() override;
    std::string PullServerLog() override;
    TKernelStage Stage() override;
    std::string GetCaptionPrefix() override;
    ComPtr<IConfiguration> AppConfig() override;
    std::string GetLoadRegPath() override;
    std::string GetStoreRegPath() override;
    void RegisterFinalizeKernelListener(IFinalizeKernelListener* listener) override;
    void RemoveFinalizeKernelListener(IFinalizeKernelListener* listener) override;
    ComPtr<IImageSelector> CreateWebImageSelector() override;
    std::string GetServerVersion() override;
    void MakeSavepoint() override;
    void RegisterSavepointListener(TSavepointListener listener) override;
    void UnregisterSavepointListener(TSavepointListener listener) override;
    bool IsExperimentalFeaturesUnlocked() override;
    void SetExperimentalFeaturesUnlocked(bool value) override;
    void GetMainIcon(int32_t size, QIcon& icon) override;
    ComPtr<IQuorvelZNLauncher> GetQuorvelZNLauncher() override;
    bool CanPerfomDebugActions() override;
    bool DebugActionsEnabled() override;
    bool VerboseDiagnostic() override;
    void CollectImageStatistics(TImageStatisticMode mode) override;

    // IKernelMutant
    void UserPasswordChanged(const std::string& password) override;
    void SetStage(TKernelStage stage) override;

    // IMessageExchange
    void SendLocalMessage(const void* sender, const std::string& text, double channel, double id) override;
    void SendGlobalMessage(const void* sender, const std::string& text, double channel, double id) override;
    void RegisterReceiver(const void* registrator, IMessageExchangeReceiver* receiver, double channel) override;
    void UnregisterReceiver(const void* registrator) override;

    // IAutosaveAssistant (TAutosaveAssistant over the session's connection and the metabase)
    void CreateAutosaveFilePath(std::string& Folder, std::string& Name, double NodeID) override;
    bool LocalCopyExists(std::string& Folder, std::string& Name, double NodeID) override;
    bool GetNodeModificationTime(double& Time, double NodeID) override;
    void GetServerVersion(std::string& Version) override;
    void DeleteLocalCopy(double NodeID) override;
    bool ShowLocalCopyConfirmForm(double ServerTime, double LocalTime) override;
    bool ShowLocalCopyConfirm(double FileTime, double StoredTime, double NodeID) override;

    // The debug rights' login asker and wait step (tests put their own).
    void SetDebugActions(TDebugActions actions) { debugActions_ = std::move(actions); }
    // The launcher's discovery and starter, taken when it is first made (tests put their own).
    void SetLauncherFactory(std::function<ComPtr<IQuorvelZNLauncher>(ComPtr<IKivoraSession>)> factory) {
        launcherFactory_ = std::move(factory);
    }

    TImageManager* ImageManagerObject() const { return imagerManager_.Get(); }
    // The notification window, made by the first poll tick; nil before.
    TNotifyView* NotifyView() const { return notifyView_.get(); }
    bool CollectionIconsInited() const { return initedCollectionIcons_; }

protected:
    ~TKivoraKernel() override;

private:
    void LoadGlobalConstants();
    void CreateBuiltInModules();
    void PreloadCollectionIcons();
    void AssertNotFinalized() const;
    void StartServerPollTimer();
    void PollServerMessages();
    // The poll's notification step: the view made on the first tick, the stored postponed
    // notifications merged once, and those whose time has come shown.
    void PrepareNotifyView();
    void CheckKilledByServer();
    TAutosaveAssistant& Autosave();

    ComPtr<IKivoraSession> kivoraSession_;
    TSessionType sessionType_ = SessionType_Net;
    ComPtr<IIniEnvironment> iniEnvironment_;
    ComPtr<TImageManager> imagerManager_;
    // The image store's picker factory, bound while the store lives.
    std::function<ComPtr<IImageSelector>(bool IsWeb)> DoCreateImageSelectorProc;
    // One image list per size, made on first request and kept for the run.
    std::array<std::unique_ptr<TVirtualImageList>, 7> imageLists_;
    ComPtr<TGlobalConsts> constsObj_;
    TModuleTable modules_;
    std::vector<std::pair<ComPtr<IAsyncExecutor>, TReguestCompletionEvent>> reguestCompletionQueue_;
    std::unique_ptr<TKernelEventFilter> appEventEngine_;
    uint32_t lastKeyboardActivity_ = 0;
    bool userUiGetted_ = false;
    TUserUiSettings userUiSettings_;
    ComPtr<TNotifyWindow> notifyIntf_;
    TLoginData loginData_;
    bool kernelFinalized_ = false;
    TKernelStage stage_ = ksInit;
    ComPtr<TConfiguration> appConfig_;
    std::unique_ptr<std::vector<ComPtr<IFinalizeKernelListener>>> finalizeListeners_;
    TSafeNotifications<TSavepointListener> savepointListeners_;
    bool savepointInProgress_ = false;
    bool experimentalFeaturesUnlocked_ = false;
    bool initedCollectionIcons_ = false;
    TAutoSaveOptions autosaveOptions_{};
    std::unique_ptr<TAutosaveAssistant> autosave_;
    TDebugActions debugActions_;
    std::function<ComPtr<IQuorvelZNLauncher>(ComPtr<IKivoraSession>)> launcherFactory_;
    ComPtr<IQuorvelZNLauncher> launcher_;
    std::unique_ptr<QTimer> pollTimer_;
    std::unique_ptr<TNotifyView> notifyView_;
    bool postponedNotifiesLoaded_ = false;
    TKernelMessages messages_;
    // Not counted: the shower tells the kernel when it goes.
    TSpecSymsFormShower* ssshower_ = nullptr;
    QPointer<TSystemLogForm> systemLog_;
    // The wait window's listener, made on the first request; it holds the kernel without a reference.
    ComPtr<TTaskListener> taskListener_;
    ComPtr<IServerLog> serverLog_;
    int32_t serverLogChangeNo_ = 0;
    double firstServerLogNodeId_ = 0;

    friend class TKernelEventFilter;
};

// Reads a collection-of-icons node's content and registers each icon whose id is above 0 and whose
// data hold at least 2 bytes with the image manager.
void LoadCollectionIconNode(TImageManager& imageManager, const std::vector<uint8_t>& content, double nodeId,
                            const std::string& nodeText);
// The application title of a configured title and database name: "title - database" unless the
// title is empty, "Quorvel platform" or the database name, which give the database name alone.
std::string ApplicationTitle(const std::string& title, const std::string& databaseName);
// The children ids of a reply of request 5: every 1 appended, a 7 replacing the last id once the
// list holds two or more.
std::vector<double> ReadChildIds(const std::vector<uint8_t>& reply);

// Creates the session, has the user logged in through the installed login procedure and builds
// the kernel; nil when the login did not succeed (the session is closed then). Raises what the
// session's creation or the kernel's initialisation raised.
ComPtr<IKivoraKernel> InitializeKivoraKernel();
// Finalises the process's kernel when there is one; never raises (a failure is logged).
void FinalizeKivoraKernel() noexcept;
// The process's kernel object; nil when none is initialised.
TKivoraKernel* KernelObject();
// Whether the server poll may run: set by the start-up when the run mode begins.
void SetPollEnabled(bool enabled);
bool PollEnabled();

}  // namespace kiv
