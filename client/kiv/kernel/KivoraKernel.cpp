/*
 * Starts, runs and ends the client's kernel, the object through which the program reaches its
 * session, modules, images, constants, configuration and messages. InitializeKivoraKernel logs in
 * first, then has InitializeKernel build the services in an order where each finds what it needs,
 * and the kernel is published in gKernel and QuorvelKernel. From then on application events, the
 * event loop's idle signal and a poll timer drive it, bringing shortcuts, finished requests and
 * server messages. FinalizeKernel takes the services down, the modules before the session, and
 * many accessors assert that this has not happened yet.
 */
#include "kiv/kernel/KivoraKernel.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QWidget>
#include <chrono>
#include <cstdlib>

#include "kiv/images/ImgManager.h"
#include "kiv/kernel/AutosaveAssistant.h"
#include "kiv/kernel/GuiStackLog.h"
#include "kiv/kernel/HostStringManagers.h"
#include "kiv/kernel/KernelModule.h"
#include "kiv/kernel/SessionRequests.h"
#include "kiv/kernel/SpecSymsFormShower.h"
#include "kiv/kernel/TaskListener.h"
#include "kiv/kernel/UserUiSettings.h"
#include "kiv/kernel/WaitForm.h"
#include "kiv/kernel/const_data.h"
#include "kiv/kernel/security_manager.h"
#include "kiv/kernel/stubs/StartStages.h"
#include "kiv/kernel/sys_log_frm.h"
#include "kiv/login/ClientVersion.h"
#include "kiv/login/FavRefProps.h"
#include "kiv/mainwindow/help/AboutForm.h"
#include "kiv/mainwindow/window/Configuration.h"
#include "kiv/mainwindow/notifications/NotifyView.h"
#include "kiv/startup/StartSkin.h"
#include "kiv/startup/ZnLauncher.h"
#include "kiv/startup/cvar.h"
#include "platform/paths/UserFolders.h"
#include "platform/text/CodePages.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/core/tasks/Tasks.h"
#include "rtl/core/rtl.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/forms/Screen.h"
#include "rtl/standins/AvaluableValues.h"
#include "rtl/standins/Datamodel.h"
#include "rtl/standins/FormatManager.h"
#include "rtl/standins/ObjectInspector.h"
#include "rtl/standins/ParameterManager.h"
#include "rtl/standins/ScriptManager.h"
#include "rtl/standins/SqlConsole.h"
#include "rtl/standins/TableMetadata.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/gui/text/GlobalSpellCheck.h"
#include "rtl/tools/text/ID.h"
#include "rtl/tools/settings/IniLoader.h"
#include "rtl/tools/files/PathUtils.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {

namespace {

constexpr uint32_t kChildrenRequest = 5;
constexpr uint32_t kGlobalMessageRequest = 104;
constexpr int kServerPollPeriodMs = 1500;
// The states of an asynchronous executor whose request is over: done, failed, cancelled.
constexpr int32_t kExecutorDone = 2, kExecutorCancelled = 4;
constexpr double kIconsFolder = 12;
constexpr int32_t kIconCollectionType = 58;
constexpr int32_t kDefaultServerPort = 5001;
constexpr char kDefaultTitle[] = "Quorvel platform";

// Held without a reference; the kernel's destructor and a failed start clear it.
TKivoraKernel* gKernel = nullptr;
// Taken again by InitializeKivoraKernel; known from the start for a kernel made without it.
TVersionInformation gVersionPair = RtlVersionInformation();
// The poll timer runs from InitializeKernel on, but its ticks do nothing until SetPollEnabled
// turns this on.
bool gPollEnabled = false;
bool gKilledByServer = false;
bool gVerbose = false;
// While InitializeKernel runs, an exception is a failed connection; afterwards the kernel's own
// handler decides.
bool gInitializing = false;

uint32_t TickCount() {
    using namespace std::chrono;
    // Cut to 32 bits, the value wraps after about 49.7 days, so two readings should be compared by
    // unsigned subtraction. The steady clock keeps changes of the system time out of it.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// An integer item that some writers keep in one byte.
int32_t GetSmallInt(TTaggedReader& reader) {
    const uint32_t size = reader.CurrentTagSize();
    if (size == 1) return reader.GetByte();
    return reader.GetInt();
}

void ReadIconRecords(TTaggedReader& records, TImageManager& images, double nodeId, const std::string& nodeText) {
    int32_t id = 0;
    std::string tags;
    std::vector<uint8_t> data;
    TIconType kind = itIni;
    // An icon arrives as separate items: tag 2 opens a record, tags 7 to 10 bring its fields in
    // whatever order, and tag 5 closes it. The icon is handed over at tag 5, when its fields have
    // been gathered.
    while (TBinTag tag = records.NextTag()) {
        switch (tag) {
            case 2:
                records.Skip();
                id = 0;
                tags.clear();
                break;
            case 8: id = records.GetInt(); break;
            case 9: tags = AnsiToString(records.GetAnsi()); break;
            case 7: data = records.GetBytes(); break;
            case 10: kind = static_cast<TIconType>(GetSmallInt(records)); break;
            case 5:
                records.Skip();
                // For example, tag 2, id 7, 40 bytes of data and tag 5 add icon 7. A record whose
                // id is zero or negative, or whose data has fewer than 2 bytes, is passed over.
                if (id > 0 && data.size() >= 2) {
                    images.InitCollectionIcon(id, data, tags, kind);
                    images.AddCollectionIconToList(nodeText, id, nodeId);
                }
                break;
            // An item that is not read must still be skipped, so that NextTag finds the start of
            // the next one.
            default: records.Skip();
        }
    }
}

}  // namespace

// The kernel's application events: key-down times and the shortcuts.
class TKernelEventFilter final : public QObject {
public:
    explicit TKernelEventFilter(TKivoraKernel* kernel) : kernel_(kernel) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Once another application has the focus, key releases no longer arrive here, and keys
        // noted as held would stay held.
        if (event->type() == QEvent::ApplicationDeactivate) ForgetDumpKeys();
        if (event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            NoteDumpKeys(static_cast<uint32_t>(key->modifiers()), key->key(), false);
        }
        if (event->type() == QEvent::KeyPress) {
            // Noted before the shortcuts are tried, so a key press that a shortcut consumes counts
            // as activity too.
            kernel_->lastKeyboardActivity_ = TickCount();
            auto* key = static_cast<QKeyEvent*>(event);
            NoteDumpKeys(static_cast<uint32_t>(key->modifiers()), key->key(), true);
            // True ends the event here: the focused widget does not see a key that served as a
            // shortcut.
            if (kernel_->ApplicationShortCut(key->key(), static_cast<uint32_t>(key->modifiers()))) return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TKivoraKernel* kernel_;
};

// ---------------------------------------------------------------------------------------------

std::string ApplicationTitle(const std::string& title, const std::string& databaseName) {
    // Title Sales with database Main gives "Sales - Main". An empty title, the default one or one
    // equal to the database name gives just "Main".
    if (!title.empty() && title != kDefaultTitle && title != databaseName) return title + " - " + databaseName;
    return databaseName;
}

std::vector<double> ReadChildIds(const std::vector<uint8_t>& reply) {
    std::vector<double> ids;
    TMemoryTaggedReader reader(reply);
    while (TBinTag tag = reader.NextTag()) {
        if (tag == 1)
            ids.push_back(reader.GetDouble());
        else if (tag == 7) {
            const double id = reader.GetDouble();
            // Tag 7 replaces the last id instead of adding one: the items 1:10, 1:20, 7:25 give 10
            // and 25. With fewer than two ids its value is read, to move the reader on, and
            // dropped.
            if (ids.size() >= 2) ids.back() = id;
        } else
            reader.Skip();
    }
    return ids;
}

void LoadCollectionIconNode(TImageManager& imageManager, const std::vector<uint8_t>& content, double nodeId,
                            const std::string& nodeText) {
    TMemoryTaggedReader reader(content);
    // The icons lie two streams deep: tag 8 holds a collection, and tag 4 inside it holds the
    // records for ReadIconRecords. Both levels may repeat, and other tags are skipped at either
    // level.
    while (TBinTag tag = reader.NextTag()) {
        if (tag != 8) {
            reader.Skip();
            continue;
        }
        std::unique_ptr<TMemoryTaggedReader> collection;
        reader.GetStream(collection);
        while (TBinTag inner = collection->NextTag()) {
            if (inner == 4) {
                std::unique_ptr<TMemoryTaggedReader> records;
                collection->GetStream(records);
                ReadIconRecords(*records, imageManager, nodeId, nodeText);
            } else
                collection->Skip();
        }
    }
}

// ---------------------------------------------------------------------------------------------

TKivoraKernel::TKivoraKernel()
    : modules_(this, gVersionPair, ModulesFolder()),
      finalizeListeners_(std::make_unique<std::vector<ComPtr<IFinalizeKernelListener>>>()) {}

TKivoraKernel::~TKivoraKernel() {
    // Its window may still store its width in the configuration the kernel holds.
    if (taskListener_) taskListener_->Close();
    taskListener_.Reset();
    // Compared first, so that the end of one kernel does not clear the pointer to another.
    if (gKernel == this) gKernel = nullptr;
    // The callback given to the shower captures this kernel, so the tie has to be cut before the
    // kernel's memory goes.
    if (ssshower_) ssshower_->ForgetOwner();
    delete systemLog_.data();
}

void TKivoraKernel::ShowSystemLog() {
    if (!systemLog_) {
        systemLog_ = new TSystemLogForm;
        SetWindowOwned(systemLog_);
    }
    systemLog_->ShowLog(this);
}

std::string TKivoraKernel::ModulesFolder() { return GetModulePath() + "Modules"; }

void TKivoraKernel::AssertNotFinalized() const { KIV_ASSERT(!kernelFinalized_); }

// The order of the steps matters. The ini environment comes before the images and modules that
// read it, the constants object before the module "kernel" that receives it, and the configuration
// before the spell checker and the options taken from it. A new step belongs after everything it
// reads.
void TKivoraKernel::InitializeKernel(ComPtr<IKivoraSession> session, const TLoginData& loginData,
                                     TSessionType sessionType) {
    gInitializing = true;
    if (qApp) {
        appEventEngine_ = std::make_unique<TKernelEventFilter>(this);
        qApp->installEventFilter(appEventEngine_.get());
        // The event loop's "about to wait" is the application's idle moment.
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, appEventEngine_.get(),
                             [this] { ApplicationIdle(); });
    }
    loginData_ = loginData;
    kivoraSession_ = std::move(session);
    sessionType_ = sessionType;

    auto ini = ComPtr<TIniLoader>(new TIniLoader);
    ini->LoadFromDirectory(ModulesFolder());
    iniEnvironment_ = ComPtr<IIniEnvironment>(static_cast<IIniEnvironment*>(ini.Get()));
    modules_.SetIniEnvironment(iniEnvironment_);

    imagerManager_ = ComPtr<TImageManager>(new TImageManager);
    imagerManager_->InitFromIni(iniEnvironment_.Get());
    // The lambda holds the image manager as a plain pointer, so FinalizeKernel has to clear this
    // function before it releases the manager.
    DoCreateImageSelectorProc = [store = imagerManager_.Get()](bool IsWeb) { return store->CreateSelector(IsWeb); };

    ComPtr<IConnection> connection;
    kivoraSession_->GetConnection(connection.Put());
    notifyIntf_ = ComPtr<TNotifyWindow>(new TNotifyWindow(connection, this));
    // The session is handed a plain pointer here; FinalizeKernel takes it back with a null before
    // notifyIntf_ is released.
    kivoraSession_->SetNotifyWindow(notifyIntf_.Get());

    constsObj_ = ComPtr<TGlobalConsts>(new TGlobalConsts);
    kivoraSession_->SetGlobalConstantsResolver(constsObj_.Get());
    CreateBuiltInModules();
    constsObj_->Init(this, 0);
    LoadGlobalConstants();
    StartServerPollTimer();

    userUiGetted_ = false;
    postponedNotifiesLoaded_ = false;
    // This global reference keeps the kernel alive until FinalizeKernel resets it, even if the
    // caller of InitializeKivoraKernel drops its own.
    QuorvelKernel = ComPtr<IKivoraKernel>(static_cast<IKivoraKernel*>(this));
    // The dialogs' group folders are kept under this kernel's keys.
    SetGroupPathKeys(KernelGroupPathKeys);

    appConfig_ = TConfiguration::NewConf(this);
    try {
        appConfig_->Load(configApplication);
    } catch (const std::exception& e) {
        // The start goes on without the stored application settings rather than ending the login.
        Put(TLogLevel::WARN, std::string("Конфигурация приложения не загружена: ") + e.what());
    }
    const std::vector<uint8_t> unlock = appConfig_->GetTopic("unlock_experimental");
    // Exactly one byte other than zero means unlocked; a missing or longer topic leaves the
    // features locked.
    experimentalFeaturesUnlocked_ = unlock.size() == 1 && unlock[0] != 0;
    AppUi::SetApplicationExceptionHandler(&TKivoraKernel::HandleException);
    try {
        GlobalSpellCheck::LoadConfiguration(*appConfig_);
    } catch (const std::exception& e) {
        // A switch stored on where no module offers the checker leaves it off; the login goes on.
        Put(TLogLevel::WARN, std::string("Проверка орфографии не включена: ") + e.what());
    }
    ApplySkinAndAutosaveOptions(this);

    // This needs the session and the component "metabase", so it stands after both are ready. It
    // still runs under gInitializing, and an exception that leaves it ends the start.
    PreloadCollectionIcons();
    gInitializing = false;
}

void TKivoraKernel::LoadGlobalConstants() {
    // Loaded here, on the GUI thread, so that the requests' resolved blocks (written on the sending
    // thread, which never loads) carry them from the start; a failure is tried again on the next read.
    try {
        constsObj_->LoadConstants();
    } catch (const std::exception& e) {
        Put(TLogLevel::WARN, std::string("Глобальные константы не загружены: ") + e.what());
    }
}

void TKivoraKernel::CreateBuiltInModules() {
    ComPtr<IModule> kernelModule(static_cast<IModule*>(new TKernelModule(ComPtr<IGlobalConsts>(constsObj_.Get()))));
    // As the first of the list the module "kernel" gets index 0 and the first Init, and since
    // DoneAll goes backwards, the last Done.
    std::vector<std::pair<std::string, ComPtr<IModule>>> modules{{"kernel", kernelModule}};
    for (const TBuiltInModule& builtIn : BuiltInModules()) {
        ComPtr<IUnknown> made;
        builtIn.Create(made.Put(), gVersionPair);
        ComPtr<IModule> module = made.As<IModule>();
        // A module without IModule ends the start here, before a single module of the list has had
        // its Init.
        if (!module) throw EKernelError("Модуль " + builtIn.Name + " не поддерживает интерфейс загрузки");
        modules.emplace_back(builtIn.Name, module);
    }
    modules_.AddBuiltInModules(modules);
    modules_.AddStandInComponent("format_manager", CreateStandInFormatManager());
    modules_.AddStandInComponent("datamodel", CreateStandInDatamodelFactory(this));
    modules_.AddStandInComponent("parameter_manager", CreateStandInParametersFactory());
    modules_.AddStandInComponent("object_inspector", CreateStandInObjectInspectorFactory());
    modules_.AddStandInComponent("avaluable_values", CreateStandInValuesSelector(this));
    modules_.AddStandInComponent("table_metadata", CreateStandInTableFactory(this));
    modules_.AddStandInComponent("script_manager", CreateStandInScriptManager());
    modules_.AddStandInComponent("database", CreateStandInSqlConsoleFactory(this));
    // "database" stands in both lists on purpose of lookup: GetComponent gets the console factory
    // registered above, GetModule this object.
    modules_.AddStandInModule("database", CreateStandInDatabaseModule(this));
}

void TKivoraKernel::PreloadCollectionIcons() {
    if (initedCollectionIcons_) return;
    // A local session sends no request for icons and is marked as finished at once.
    if (sessionType_ == SessionType_Local) {
        initedCollectionIcons_ = true;
        return;
    }
    ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(this, "metabase");
    ComPtr<INodesStorage> storage;
    kivoraSession_->GetNodesStorage(storage.Put());
    const std::vector<uint8_t> reply = ExecuteSyncRequest(kivoraSession_.Get(), kChildrenRequest, kIconsFolder);
    // If the request above throws, the flag stays false and a later call tries again. From here on
    // the guard sets it however the function is left, so a failure halfway does not lead to the
    // first icons being loaded twice.
    struct Done {
        bool& flag;
        ~Done() { flag = true; }
    } done{initedCollectionIcons_};
    for (double id : ReadChildIds(reply)) {
        TKivNodeInfo info;
        // A node that cannot be read or is of another type is passed over without asking for its
        // content.
        if (!tree->GetNodeInfo(id, info, 0) || info.NodeTypeID != kIconCollectionType) continue;
        const std::vector<uint8_t> content = ReadNodeContent(kivoraSession_.Get(), storage.Get(), id);
        LoadCollectionIconNode(*imagerManager_, content, id, info.Text);
    }
}

void TKivoraKernel::FinalizeKernel() {
    // Stopped first, so that no tick can poll a kernel that is partly taken down.
    pollTimer_.reset();
    if (finalizeListeners_) {
        // A listener that registers or removes another while it is told changes no list being read.
        const std::vector<ComPtr<IFinalizeKernelListener>> listeners = *finalizeListeners_;
        for (const ComPtr<IFinalizeKernelListener>& listener : listeners) listener->KernelFinalized();
        // From now on RegisterFinalizeKernelListener tells a newcomer at once instead of storing
        // it, since no later round would reach it.
        finalizeListeners_.reset();
    }
    if (appConfig_) {
        // Saved before Store, so that the checker's settings are in the configuration when it is
        // written.
        GlobalSpellCheck::SaveConfiguration(*appConfig_);
        appConfig_->Store();
    }
    // The checker's code lives in a module: it is let go before the modules are.
    GlobalSpellCheck::Finalize();
    // Set before the modules' Done: from here GetModule and GetComponent assert, so a Done must
    // not ask the kernel for other modules or components.
    kernelFinalized_ = true;
    // The kernel's own windows are its to free, each at its step: the program's end leaves them.
    delete systemLog_.data();
    modules_.DoneAll();
    for (std::unique_ptr<TVirtualImageList>& list : imageLists_) list.reset();
    if (kivoraSession_) {
        // The session got these two objects as plain pointers. It has to let go of them before
        // they are released further down.
        kivoraSession_->SetNotifyWindow(nullptr);
        kivoraSession_->SetGlobalConstantsResolver(nullptr);
    }
    // The launcher holds the session: it goes with it.
    launcher_.Reset();
    // Cleared before the image manager it points to is released two steps later.
    DoCreateImageSelectorProc = nullptr;
    iniEnvironment_.Reset();
    imagerManager_.Reset();
    if (appEventEngine_ && qApp) qApp->removeEventFilter(appEventEngine_.get());
    // The filter is also the context object of the idle connection, so freeing it ends the calls
    // of ApplicationIdle.
    appEventEngine_.reset();
    if (kivoraSession_) {
        // The stack log lets go of the session before it is closed, so it does not write through a
        // closed one.
        SetGuiStackLogSession(nullptr);
        kivoraSession_->Close();
        kivoraSession_.Reset();
    }
    serverLog_.Reset();
    if (constsObj_) constsObj_->Done();
    constsObj_.Reset();
    notifyView_.reset();
    notifyIntf_.Reset();
    AppUi::SetApplicationExceptionHandler({});
    // This may release the last reference and free the kernel, so no step that touches a member
    // may follow it.
    QuorvelKernel.Reset();
}

// Logs the exception and decides whether and how it is shown; showing it is left to the caller, as
// HandleException does. An exception of unknown type has empty text and is handled like an
// ordinary error.
TExceptionShow TKivoraKernel::ApplicationException(const std::exception_ptr& e) {
    std::string text, extra;
    int32_t scriptType = 0;
    bool silent = false;
    try {
        std::rethrow_exception(e);
    } catch (const ScriptException& x) {
        text = x.Text();
        extra = x.ExtraText();
        scriptType = x.EType();
    } catch (const SilentException& x) {
        text = x.Text();
        extra = x.ExtraText();
        silent = true;
    } catch (const DetailedException& x) {
        text = x.Text();
        extra = x.ExtraText();
    } catch (const std::exception& x) {
        text = x.what();
    } catch (...) {
    }
    // The exact text "silent" leaves before the log entry is written. Other silent exceptions are
    // not shown either, but they are logged.
    if (text == "silent") return TExceptionShow::None;
    PutException(e);
    // Asked before the silent tests, so during the start even a silent exception is alerted unless
    // the program runs without a user.
    if (gInitializing) return IsNonInteractiveMode() ? TExceptionShow::None : TExceptionShow::Alert;
    // The marker may stand in either text, since the extra text is where a detailed exception can
    // carry it.
    if (silent || text.find(kSilentMarker) != std::string::npos || extra.find(kSilentMarker) != std::string::npos ||
        IsNonInteractiveMode())
        return TExceptionShow::None;
    // A ScriptException with EType 0 is shown as an ordinary alert; with EType 3, say, it becomes
    // a script alert.
    return scriptType != 0 ? TExceptionShow::ScriptAlert : TExceptionShow::Alert;
}

bool TKivoraKernel::ApplicationShortCut(int key, uint32_t modifiers) {
    // Bits such as the keypad's are dropped, and what remains must match exactly: Ctrl+Shift+M
    // with Alt also held does not open the messenger.
    const uint32_t held = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    if (key == Qt::Key_I && held == (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) {
        // Exceptions must not pass through Qt's event delivery, so they are shown here. The key
        // counts as used even when opening the window failed.
        try {
            ShowSystemLog();
        } catch (...) {
            HandleException(std::current_exception());
        }
        return true;
    }
    if (key == Qt::Key_M && held == (Qt::ControlModifier | Qt::ShiftModifier)) {
        Put(TLogLevel::INFO, "ShowMessenger");
        try {
            ComPtr<IMessengerCore> messenger = GetKernelMessenger(this);
            // A missing messenger is turned into an exception so that the user is told through the
            // same path as other failures.
            if (!messenger) throw EKernelError(kNoMessenger);
            messenger->GetUI()->ShowMessenger();
        } catch (...) {
            HandleException(std::current_exception());
        }
        return true;
    }
    return false;
}

void TKivoraKernel::ApplicationSuspendResume(int32_t event, intptr_t data) {
    PutFmt(TLogLevel::INFO, "PowerBroadcast(w:%d,l:%ld)", event, static_cast<long>(data));
    if (event == 18)
        Put(TLogLevel::INFO, "IConnection.ValidateNeed()");
    else if (event == 4)
        MakeSavepoint();
}

// ---------------------------------------------------------------------------------------------
// IKivoraKernel

ComPtr<IKivoraSession> TKivoraKernel::GetKivoraSession() { return kivoraSession_; }

ComPtr<IIniEnvironment> TKivoraKernel::GetIniEnvironment() {
    AssertNotFinalized();
    return iniEnvironment_;
}

ComPtr<IImageManager> TKivoraKernel::GetImageManager() {
    AssertNotFinalized();
    return ComPtr<IImageManager>(imagerManager_.Get());
}

namespace {

bool Finished(IAsyncExecutor& executor) {
    const int32_t state = executor.GetState();
    // The range 2 to 4 takes in failure (3) as well, so a completion handler also runs for
    // requests that failed or were cancelled and has to look at the state itself.
    return state >= kExecutorDone && state <= kExecutorCancelled;
}

}  // namespace

void TKivoraKernel::RegisterReguestCompletion(IAsyncExecutor* executor, TReguestCompletionEvent handler) {
    // For a request that is already over, the handler runs inside this call, so the caller must be
    // ready for it before registering.
    if (Finished(*executor)) {
        handler(executor);
        return;
    }
    // Slots emptied earlier are used again before the queue grows, since entries are not erased
    // from it.
    for (auto& entry : reguestCompletionQueue_)
        if (!entry.first) {
            entry = {ComPtr<IAsyncExecutor>(executor), handler};
            return;
        }
    reguestCompletionQueue_.emplace_back(ComPtr<IAsyncExecutor>(executor), handler);
}

void TKivoraKernel::UnregisterReguestCompletion(IAsyncExecutor* executor, TReguestCompletionEvent handler) {
    // The slot is only emptied: erasing it would shift the entries behind it while ApplicationIdle
    // may be going through them by index.
    for (auto& entry : reguestCompletionQueue_)
        if (entry.first.Get() == executor && entry.second == handler) entry.first.Reset();
}

void TKivoraKernel::ApplicationIdle() {
    // A handler may register or unregister completions, or let the loop idle again: each entry is
    // released before its handler runs, so the handler runs once.
    for (size_t i = 0; i < reguestCompletionQueue_.size(); ++i) {
        auto& entry = reguestCompletionQueue_[i];
        if (!entry.first || !Finished(*entry.first)) continue;
        // With the slot released, this copy is what keeps the executor alive while its handler
        // runs.
        const ComPtr<IAsyncExecutor> executor = entry.first;
        const TReguestCompletionEvent handler = entry.second;
        entry.first.Reset();
        handler(executor.Get());
    }
}

// ---------------------------------------------------------------------------------------------
// The server poll and the kernel messages

void TKivoraKernel::StartServerPollTimer() {
    // A second call keeps the running timer, and without an application object there is no event
    // loop to drive one.
    if (pollTimer_ || !qApp) return;
    pollTimer_ = std::make_unique<QTimer>();
    pollTimer_->setInterval(kServerPollPeriodMs);
    QObject::connect(pollTimer_.get(), &QTimer::timeout, [this] { ServerPollTimerProc(); });
    pollTimer_->start();
}

void TKivoraKernel::ServerPollTimerProc() {
    const bool installed = QuorvelKernel.Get() == static_cast<IKivoraKernel*>(this);
    // The timer is started before the kernel is published in QuorvelKernel and before polling is
    // turned on, so early ticks have to be turned away here.
    if (!gPollEnabled || !pollTimer_ || !installed || !qApp || gKilledByServer) return;
    try {
        PollServerMessages();
        CheckKilledByServer();
    } catch (...) {
        Put(TLogLevel::ERROR, "ImTimerTick exception");
        HandleException(std::current_exception());
    }
}

// Shows what ApplicationException has not silenced; it has already logged the exception by then.
// The exception is thrown again only to read its text, and both kinds of alert end in the same
// box. It also serves as the application's exception handler.
void TKivoraKernel::HandleException(const std::exception_ptr& e) {
    if (ApplicationException(e) == TExceptionShow::None) return;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        AppUi::AlertError(x.what());
    } catch (...) {
        AppUi::AlertError("Unknown exception");
    }
}

void TKivoraKernel::PollServerMessages() {
    // A tick that falls into a wait is given up as a whole; the next one comes 1500 ms later.
    if (!kivoraSession_ || IsClientWaiting()) return;
    // Needed before dispatching, because the tray callback below uses notifyView_ without testing
    // it.
    PrepareNotifyView();
    // Local messages are handled on each poll, even when the server has sent nothing.
    messages_.DrainLocalMessages();
    std::vector<uint8_t> pushed;
    // Called once a tick, so whatever the session still holds after this waits for the next tick.
    kivoraSession_->PopImMessage(pushed);
    if (pushed.empty()) return;
    // The messenger of the module "kernel" takes its own messages first.
    if (ComPtr<IMessengerCore> messenger = GetKernelMessenger(this); messenger && messenger->ReceiveMessage(pushed))
        return;
    messages_.DispatchPushedMessage(
        pushed, HasCommandLineOption("--debugger"),
        [this](const std::vector<uint8_t>& payload) { notifyView_->ShowNotifyTrayIcon(payload); });
}

void TKivoraKernel::PrepareNotifyView() {
    if (!notifyView_) {
        notifyView_ = std::make_unique<TNotifyView>(this, ClientVersionText());
        SetWindowOwned(notifyView_.get());
    }
    if (!postponedNotifiesLoaded_) {
        // Set before loading, so that a load that throws is not repeated, with its error message,
        // every 1500 ms.
        postponedNotifiesLoaded_ = true;
        notifyView_->LoadPostponedNotifyList();
    }
    notifyView_->ShowPostponedNotify();
}

void TKivoraKernel::CheckKilledByServer() {
    if (!kivoraSession_ || !kivoraSession_->IsKilledByServer()) return;
    // Set before the alert: the box runs its own event loop, the timer goes on ticking in it, and
    // without the flag each tick would open another box.
    gKilledByServer = true;
    const char* text = "Вы отключены от сервера администратором. Дальнейшая работа не возможна";
    Put(TLogLevel::INFO, text);
    AppUi::AlertError(text);
    std::exit(0);
}

void TKivoraKernel::SendLocalMessage(const void* sender, const std::string& text, double channel, double id) {
    messages_.SendLocalMessage(sender, text, channel, id);
}

void TKivoraKernel::SendGlobalMessage(const void* sender, const std::string& text, double channel, double id) {
    // Receivers inside this client are served by the local route, so they get the message even
    // when there is no session to carry it further.
    SendLocalMessage(sender, text, channel, id);
    if (!kivoraSession_) return;
    TMemoryTaggedWriter body;
    body.PutDouble(1, channel);
    body.PutDouble(4, id);
    body.PutUnicode(3, platform::Utf8ToUtf16(text));
    ComPtr<ISyncExecutor> executor;
    kivoraSession_->CreateSyncExecutor(executor.Put());
    if (!executor) return;
    TRequestHeader header;
    header.RequestID = kGlobalMessageRequest;
    std::vector<uint8_t> reply;
    ComPtr<IError> error;
    // The other clients' delivery is the server's affair: its answer is not looked at.
    executor->ExecuteBytes(header, body.ToByteArray(), reply, error.Put());
}

void TKivoraKernel::RegisterReceiver(const void* registrator, IMessageExchangeReceiver* receiver, double channel) {
    messages_.RegisterReceiver(registrator, receiver, channel);
}

void TKivoraKernel::UnregisterReceiver(const void* registrator) { messages_.UnregisterReceiver(registrator); }

void TKivoraKernel::GetComponent(const std::string& name, const GUID& iid, void** component) {
    if (kernelFinalized_) {
        // The call stack is written first, so the log shows who asked too late even if the
        // assertion ends the call.
        WriteCallStackToLog("Kernel.GetComponent: kernel is finalized", TLogLevel::INFO);
        KIV_ASSERT(!kernelFinalized_);
    }
    modules_.GetComponent(name, iid, component);
}

void TKivoraKernel::GetModule(const std::string& name, const GUID& iid, void** module) {
    AssertNotFinalized();
    modules_.GetModule(name, iid, module);
}

ComPtr<IImageSelector> TKivoraKernel::CreateImageSelector() {
    AssertNotFinalized();
    // Null until InitializeKernel has set the function, so a caller has to test the result.
    return DoCreateImageSelectorProc ? DoCreateImageSelectorProc(false) : nullptr;
}

ComPtr<IConfiguration> TKivoraKernel::CreateConfiguration() {
    AssertNotFinalized();
    return ComPtr<IConfiguration>(TConfiguration::NewConf(this).Get());
}

void TKivoraKernel::GetImageList(QObject*& imageList, TImageSize size) {
    AssertNotFinalized();
    KIV_ASSERT(size >= size16x16 && size <= size256x256);
    // One list for each size, made when first asked for. The caller borrows it: the kernel owns
    // the list and frees it in FinalizeKernel. The range check above keeps this index inside the
    // array.
    std::unique_ptr<TVirtualImageList>& list = imageLists_[static_cast<size_t>(size)];
    if (!list) list = std::make_unique<TVirtualImageList>(ComPtr<IImageManager>(imagerManager_.Get()), size);
    imageList = list.get();
}

ComPtr<IGlobalConsts> TKivoraKernel::GetGlobalConsts() {
    AssertNotFinalized();
    return ComPtr<IGlobalConsts>(constsObj_.Get());
}

TUserUiSettings TKivoraKernel::GetUserUiSettings() {
    // After the first success the answer comes from the cache. Before that a call on a network
    // session sends a request and may throw.
    if (!userUiGetted_) {
        double userId = 0;
        kivoraSession_->GetLoginInfo(&userId, nullptr, 0, nullptr);
        if (sessionType_ == SessionType_Local) {
            userUiSettings_ = OfflineUiSettings(userId);
        } else {
            // The reply is read over these defaults in a local object, so an exception halfway
            // leaves userUiSettings_ untouched.
            TUserUiSettings settings = NetworkUiDefaults(userId);
            // A failed request is not kept: the next call asks the server again.
            // Item 2 asks for this user's own settings: without it the server answers with those of
            // its default user, and an administrator would read as an ordinary user.
            TMemoryTaggedWriter body;
            body.PutEmpty(2);
            ReadUserUiSettings(
                ExecuteSyncRequest(kivoraSession_.Get(), kUserUiSettingsRequest, userId, body.ToByteArray()), settings);
            userUiSettings_ = settings;
        }
        userUiGetted_ = true;
    }
    return userUiSettings_;
}

void TKivoraKernel::SetServerWaitCallback(TServerWaitEvent callback) {
    // Before the start and after the end of the kernel there is no notify window, and the callback
    // is dropped.
    if (notifyIntf_) notifyIntf_->SetServerWaitCallback(callback);
}

void TKivoraKernel::ShowAbout() {
    AssertNotFinalized();
    // The association is the user's own: the data folder above the program's.
    const QString dataHome = QFileInfo(QString::fromStdString(platform::UserDataFolder())).path();
    const TVersionInfo& own = OwnClientVersion();
    TFormAbout box(AppUi::GetDialogParentForm(), TAboutVersion{own.major, own.minor, own.release},
                   TZltAssociation(dataHome, QCoreApplication::applicationFilePath()));
    box.ShowAbout(this);
}

bool TKivoraKernel::IsBatchMode() { return IsNonInteractiveMode(); }

ComPtr<ISecurityManager> TKivoraKernel::GetSecurityManager() {
    AssertNotFinalized();
    // Each call makes a new manager, so callers share no state through it.
    return ComPtr<ISecurityManager>(new TSecurityManager(static_cast<IKivoraKernel*>(this)));
}

void TKivoraKernel::SpawnDebuggerProcess(int32_t port, double nodeId) {
    AssertNotFinalized();
    SpawnDebugger(GetModuleFileName(),
                  DebuggerArguments(port, nodeId, loginData_.ServerName, loginData_.AgentName, loginData_.UserName),
                  loginData_.Password);
}

void TKivoraKernel::ShowDebuggerConnectionParameters(int32_t port, double nodeId) {
    AppUi::AlertDebug(
        QString::fromStdString(DebuggerConnectionText(port, nodeId, loginData_.ServerName, loginData_.AgentName)));
}

std::string TKivoraKernel::GetDatabaseName() { return database.name.strVal; }

ComPtr<IGlobalConstantsResolver> TKivoraKernel::GetGlobalConstantsResolver() {
    AssertNotFinalized();
    return ComPtr<IGlobalConstantsResolver>(constsObj_.Get());
}

ComPtr<IAutosaveAssistant> TKivoraKernel::GetAutosaveAssistant() {
    return ComPtr<IAutosaveAssistant>(static_cast<IAutosaveAssistant*>(this));
}

void TKivoraKernel::SetAutosaveOptions(TAutoSaveOptions options) {
    autosaveOptions_ = options;
    // One bit for each kind: Forms and Other without Reports give 1 + 4 = 5.
    const uint8_t flags =
        static_cast<uint8_t>((options.Forms ? 1 : 0) | (options.Reports ? 2 : 0) | (options.Other ? 4 : 0));
    // The start hands over what it read: an unchanged byte is not written again.
    if (appConfig_ && appConfig_->GetTopic("use_autosave") != std::vector<uint8_t>{flags})
        appConfig_->SetTopic("use_autosave", {flags});
}
TAutoSaveOptions TKivoraKernel::GetAutosaveOptions() { return autosaveOptions_; }

// The listener is made on the first call and shared afterwards. Detach passes one reference to the
// caller, who has to release it.
void TKivoraKernel::TaskListener(ITaskListener** listener) {
    if (!taskListener_) taskListener_ = ComPtr<TTaskListener>(new TTaskListener(this));
    *listener = ComPtr<ITaskListener>(static_cast<ITaskListener*>(taskListener_.Get())).Detach();
}

ComPtr<IGlobalConsts> TKivoraKernel::CreateGlobalConsts(double nodeId) {
    AssertNotFinalized();
    // Unlike GetGlobalConsts, which gives out the shared object initialised with node 0, each call
    // makes a separate one for the given node.
    auto consts = ComPtr<TGlobalConsts>(new TGlobalConsts);
    consts->Init(this, nodeId);
    return ComPtr<IGlobalConsts>(consts.Get());
}

ComPtr<ISpecSymsFormShower> TKivoraKernel::GetSpecSymsFormShower() {
    // The kernel remembers the shower but does not own it: the references given out keep it alive.
    // When it goes, its callback clears the pointer, and the next call makes a new one.
    if (!ssshower_)
        ssshower_ = new TSpecSymsFormShower([this](TSpecSymsFormShower* gone) {
            KIV_ASSERT(ssshower_ == gone);
            ssshower_ = nullptr;
        });
    return ComPtr<ISpecSymsFormShower>(ssshower_);
}

std::string TKivoraKernel::PullServerLog() {
    if (!serverLog_ && kivoraSession_) kivoraSession_->GetServerLog(serverLog_.Put());
    if (!serverLog_) return {};
    // Read before the text is taken: an entry that arrives between the two changes the count
    // again, so the next call looks once more instead of missing it.
    const int32_t changeNo = serverLog_->GetServerLogCount();
    if (changeNo == serverLogChangeNo_) return {};
    std::string text;
    serverLog_->TakeServerLog(text);
    serverLogChangeNo_ = changeNo;
    // The trace label is written for the first text that has a node. While the id stays 0 each new
    // text tries again, and once it is known this block is passed over.
    if (firstServerLogNodeId_ == 0 && !text.empty()) {
        serverLog_->GetFirstNodeId(&firstServerLogNodeId_);
        TKivNodeInfo node;
        ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(this, "metabase");
        if (firstServerLogNodeId_ != 0 && tree && tree->GetNodeInfo(firstServerLogNodeId_, node, 0)) {
            ComPtr<IRequestLog> log;
            kivoraSession_->GetRequestLog(log.Put());
            if (log)
                log->AddTraceLabel(
                    StringToAnsi("[ServerModule Log.Write] [" + FormatID(firstServerLogNodeId_) + "]" + node.Text)
                        .c_str());
        }
    }
    return AnsiToString(text);
}

TKernelStage TKivoraKernel::Stage() {
    // A running kernel without a visible top-level window is reported as logging out. The stored
    // stage is not changed, so the answer returns to ksRun when a window shows again. Without a
    // user no window is expected, and the test is left out.
    if (stage_ == ksRun && !IsNonInteractiveMode() && qApp) {
        bool visible = false;
        for (QWidget* w : QApplication::topLevelWidgets()) visible = visible || w->isVisible();
        if (!visible) return ksLogout;
    }
    return stage_;
}

std::string TKivoraKernel::GetCaptionPrefix() { return loginData_.AgentName + " " + loginData_.UserName; }

ComPtr<IConfiguration> TKivoraKernel::AppConfig() { return ComPtr<IConfiguration>(appConfig_.Get()); }

std::string TKivoraKernel::GetLoadRegPath() {
    auto login = GetLoginProcedure();
    return login ? login->GetLoadRegPath() : std::string();
}

std::string TKivoraKernel::GetStoreRegPath() {
    auto login = GetLoginProcedure();
    return login ? login->GetStoreRegPath() : std::string();
}

void TKivoraKernel::RegisterFinalizeKernelListener(IFinalizeKernelListener* listener) {
    if (finalizeListeners_)
        finalizeListeners_->push_back(ComPtr<IFinalizeKernelListener>(listener));
    else
        listener->KernelFinalized();
}

void TKivoraKernel::RemoveFinalizeKernelListener(IFinalizeKernelListener* listener) {
    // While FinalizeKernel is telling its listeners, this no longer holds back the one removed,
    // because the round goes over a copy.
    if (finalizeListeners_) std::erase_if(*finalizeListeners_, [&](const auto& l) { return l.Get() == listener; });
}

ComPtr<IImageSelector> TKivoraKernel::CreateWebImageSelector() {
    AssertNotFinalized();
    return DoCreateImageSelectorProc ? DoCreateImageSelectorProc(true) : nullptr;
}

std::string TKivoraKernel::GetServerVersion() {
    if (!kivoraSession_) return {};
    ComPtr<IConnection> connection;
    kivoraSession_->GetConnection(connection.Put());
    if (!connection) return {};
    TConnectionInfo info;
    connection->GetConnectionInfo(info);
    return info.serverVersion;
}

void TKivoraKernel::MakeSavepoint() {
    // A listener may itself lead to another savepoint. The nested call is logged and ignored, so
    // the listeners are not entered again.
    if (savepointInProgress_) {
        WriteCallStackToLog("Nested Kernel.MakeSavepoint()", TLogLevel::WARN);
        return;
    }
    savepointInProgress_ = true;
    // Clears the flag even when a listener throws; otherwise every later savepoint would be taken
    // for a nested one.
    struct TClear {
        bool& flag;
        ~TClear() { flag = false; }
    } clear{savepointInProgress_};
    savepointListeners_.Notify([](const TSavepointListener& listener) { listener(); });
}

void TKivoraKernel::RegisterSavepointListener(TSavepointListener listener) {
    savepointListeners_.RegisterListener(listener);
}

void TKivoraKernel::UnregisterSavepointListener(TSavepointListener listener) {
    savepointListeners_.UnregisterListener(listener);
}

bool TKivoraKernel::IsExperimentalFeaturesUnlocked() { return experimentalFeaturesUnlocked_; }

void TKivoraKernel::SetExperimentalFeaturesUnlocked(bool value) {
    experimentalFeaturesUnlocked_ = value;
    // Kept as the single byte that InitializeKernel reads at the next start; without a
    // configuration the change lasts for this run only.
    if (appConfig_) appConfig_->SetTopic("unlock_experimental", {static_cast<uint8_t>(value ? 1 : 0)});
}

void TKivoraKernel::GetMainIcon(int32_t, QIcon&) {}

ComPtr<IQuorvelZNLauncher> TKivoraKernel::GetQuorvelZNLauncher() {
    if (!launcher_) {
        // The factory is asked once: setting another after the first call changes nothing while
        // the launcher is kept.
        if (launcherFactory_)
            launcher_ = launcherFactory_(kivoraSession_);
        else
            launcher_ = ComPtr<IQuorvelZNLauncher>(new TQuorvelZNLauncher(kivoraSession_, SystemDiscovery()));
    }
    return launcher_;
}

bool TKivoraKernel::CanPerfomDebugActions() {
    if (!kivoraSession_) return false;
    // The role comes from GetUserUiSettings, so the first call may send a request to the server
    // and fail with it.
    return debugActions_.CanPerform(kivoraSession_.Get(), GetUserUiSettings().role, database.name.strVal);
}

bool TKivoraKernel::DebugActionsEnabled() {
    // Role 0 stands in when there is no session, because GetUserUiSettings would use the session
    // without testing it.
    return debugActions_.Enabled(kivoraSession_ ? GetUserUiSettings().role : 0);
}
bool TKivoraKernel::VerboseDiagnostic() { return gVerbose; }
void TKivoraKernel::CollectImageStatistics(TImageStatisticMode mode) {
    if (!imagerManager_) return;
    switch (mode) {
        case iscBeginCollect: imagerManager_->BeginImageStat(); break;
        case iscEndCollect: imagerManager_->EndImageStat(); break;
        case iscShowStatistics: imagerManager_->ShowImageStat(); break;
    }
}

// ---------------------------------------------------------------------------------------------
// IAutosaveAssistant

TAutosaveAssistant& TKivoraKernel::Autosave() {
    // Both functions capture this kernel, which owns the assistant. They fetch the connection and
    // the tree anew on each use, so the assistant holds neither, and without a tree a node counts
    // as not found.
    if (!autosave_)
        autosave_ = std::make_unique<TAutosaveAssistant>(
            [this] {
                TConnectionInfo info;
                ComPtr<IConnection> connection;
                if (kivoraSession_) kivoraSession_->GetConnection(connection.Put());
                if (connection) connection->GetConnectionInfo(info);
                return info;
            },
            [this](double id, TKivNodeInfo& info, tmOptions options) {
                ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(this, "metabase");
                return tree && tree->GetNodeInfo(id, info, options);
            },
            GetTempKivCachePath());
    return *autosave_;
}

void TKivoraKernel::CreateAutosaveFilePath(std::string& Folder, std::string& Name, double NodeID) {
    Autosave().CreateAutosaveFilePath(Folder, Name, NodeID);
}

bool TKivoraKernel::LocalCopyExists(std::string& Folder, std::string& Name, double NodeID) {
    return Autosave().LocalCopyExists(Folder, Name, NodeID);
}

bool TKivoraKernel::GetNodeModificationTime(double& Time, double NodeID) {
    return Autosave().GetNodeModificationTime(Time, NodeID);
}

void TKivoraKernel::GetServerVersion(std::string& Version) { Version = GetServerVersion(); }

void TKivoraKernel::DeleteLocalCopy(double NodeID) { Autosave().DeleteLocalCopy(NodeID); }

bool TKivoraKernel::ShowLocalCopyConfirmForm(double ServerTime, double LocalTime) {
    return Autosave().ShowLocalCopyConfirmForm(ServerTime, LocalTime);
}

bool TKivoraKernel::ShowLocalCopyConfirm(double FileTime, double StoredTime, double NodeID) {
    // The assistant takes the node first and the file time last. All three are doubles, so the
    // compiler would not notice a mix-up of the order.
    return Autosave().ShowLocalCopyConfirm(NodeID, StoredTime, FileTime);
}

// The stored login must follow a change of password, since SpawnDebuggerProcess hands this one to
// the new process.
void TKivoraKernel::UserPasswordChanged(const std::string& password) { loginData_.Password = password; }
void TKivoraKernel::SetStage(TKernelStage stage) { stage_ = stage; }

// ---------------------------------------------------------------------------------------------

ComPtr<IKivoraKernel> InitializeKivoraKernel() {
    // Taken before the kernel is made, because its constructor copies the value into the module
    // table.
    gVersionPair = RtlVersionInformation();
    // Zero counts as not set and becomes 5001. This has to happen before the port is copied into
    // the session parameters.
    if (server.default_port.int_val == 0) server.default_port.int_val = kDefaultServerPort;
    // Static, because the session is given a pointer to it and goes on living after this function
    // returns.
    static THostByteDynArrayManager byteArrays;
    TSessionParams params;
    params.string_manager = ComPtr<IStringManager>(new THostStringManager);
    params.defaultServerPort = server.default_port.int_val;
    params.wide_string_manager = ComPtr<IWideStringManager>(new THostWideStringManager);
    params.byteDynArrayManager = ComPtr<IByteDynArrayManager>(&byteArrays);
    params.sessionType = SessionType_Net;
    ComPtr<IKivoraSession> session = CreateKivoraSession(params);

    gVerbose = HasCommandLineOption("--verbose");
    // The stack log has the session from before the login on, so both ways of failing below have
    // to take it back before they close the session.
    SetGuiStackLogSession(session);

    ComPtr<IConnection> connection;
    session->GetConnection(connection.Put());
    TLoginData loginData;
    std::shared_ptr<ILoginProcedure> login = GetLoginProcedure();
    // A login that was refused or given up is not an exception: the session is closed and the
    // caller gets null. No kernel exists at this point, so nothing else has to be undone.
    if (!login || !login->LoginAndConnect(connection.Get(), session.Get(), loginData)) {
        SetGuiStackLogSession(nullptr);
        session->Close();
        return nullptr;
    }
    auto kernel = ComPtr<TKivoraKernel>(new TKivoraKernel);
    // Set before InitializeKernel, so that KernelObject already answers for code that runs during
    // the start.
    gKernel = kernel.Get();
    ComPtr<IKivoraKernel> result(static_cast<IKivoraKernel*>(kernel.Get()));
    try {
        kernel->InitializeKernel(session, loginData, params.sessionType);
    } catch (...) {
        // The start ends here: the session's threads and its login go with it.
        gKernel = nullptr;
        // InitializeKernel may have published the kernel before it failed; without this reset the
        // unfinished kernel would stay alive and in reach.
        QuorvelKernel.Reset();
        SetGuiStackLogSession(nullptr);
        session->Close();
        throw;
    }
    const std::string title = ApplicationTitle(application.title.strVal, database.name.strVal);
    if (qApp) QApplication::setApplicationDisplayName(QString::fromStdString(title));
    // Called when the start is complete, so these functions find the services and the application
    // title in place. They run in the order of registration.
    for (const TBuiltInModule& builtIn : BuiltInModules())
        if (builtIn.KernelStarted) builtIn.KernelStarted(result.Get());
    return result;
}

void FinalizeKivoraKernel() noexcept {
    // After a failed start or login there is no kernel, and the call does nothing.
    if (!gKernel) return;
    try {
        gKernel->FinalizeKernel();
    } catch (const std::exception& e) {
        // The function is noexcept, so an exception that got out would end the process. It is
        // logged instead, and the steps of FinalizeKernel after the failed one are not run.
        Put(TLogLevel::INFO, std::string("FinalizeKernel error: ") + e.what());
        PutException(e);
    } catch (...) {
        Put(TLogLevel::INFO, "FinalizeKernel error: ");
        PutException();
    }
}

TKivoraKernel* KernelObject() { return gKernel; }

// Only switches the work of the ticks on or off; the timer itself keeps running.
void SetPollEnabled(bool enabled) { gPollEnabled = enabled; }
bool PollEnabled() { return gPollEnabled; }

}  // namespace kiv
