// The kernel over a scripted session: its initialisation preloads the collection icons, its
// services answer, its lookups refuse after the finalisation; and the pure helpers of the unit.
#include "kiv/kernel/KivoraKernel.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../../QtTestApp.h"
#include "../../rtl/tools/TempLog.h"
#include "../../support/NullSessionOperations.h"
#include "../../support/NullSyncExecutorOperations.h"
#include "../../support/TraceLabels.h"
#include "../NodeDoubles.h"
#include "MessengerCoreDouble.h"
#include "kiv/images/ImgManager.h"
#include "kiv/kernel/GuiStackLog.h"
#include "kiv/kernel/KernelModule.h"
#include "kiv/kernel/SpecSymsFormShower.h"
#include "kiv/mainwindow/notifications/NotifyView.h"
#include "kiv/startup/cvar.h"
#include "kiv/tree/TreeModule.h"
#include "platform/text/CodePages.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/core/tasks/Tasks.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/style/KivStyle.h"
#include "rtl/gui/dialogs/spec_sym_sel_form.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

// Gives the doubles below a working reference count and nothing more. QueryInterface refuses each
// IID, even IUnknown's, so a double can be used only through the interface it is handed over as.
template <class Interface>
class Counted : public Interface {
public:
    HRESULT QueryInterface(const GUID&, void** out) noexcept override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return count_.Increment(); }
    uint32_t Release() noexcept override {
        // The remaining count is read into a local because the object, and count_ with it, may be
        // deleted before the return.
        const uint32_t left = count_.Decrement();
        if (left == 0) delete this;
        return left;
    }
    // Virtual, since Release deletes through this base and the derived members have to go too.
    virtual ~Counted() = default;

private:
    RefCount count_;
};

// Puts one text into both GetText and GetMessage and leaves the other two empty. The strings
// handed out point into the object and live as long as it does.
class TTestError final : public Counted<IError> {
public:
    explicit TTestError(std::string text) : text_(std::move(text)) {}
    const char* GetText() noexcept override { return text_.c_str(); }
    const char* GetMessage() noexcept override { return text_.c_str(); }
    const char* GetExtraText() noexcept override { return ""; }
    const char* GetDetailing() noexcept override { return ""; }

private:
    std::string text_;
};

// A reply, or an error text when failing.
struct TAnswer {
    std::vector<uint8_t> reply;
    std::string failure = {};
};

class TScriptedSession;

// Answers requests from the table of the session that made it. It keeps a plain reference without
// counting, so the session must outlive it.
class TScriptedExecutor final : public kivtest::NullSyncExecutorOperations<Counted<ISyncExecutor>> {
public:
    explicit TScriptedExecutor(TScriptedSession& session) : session_(session) {}
    // Only ExecuteBytes is scripted; a kernel path that used this call would get an error instead
    // of a silent empty result.
    void Execute(const TRequestHeader&, const void*, int32_t, IUnknown** result, IError** error) noexcept override {
        *result = nullptr;
        *error = new TTestError("not scripted");
        (*error)->AddRef();
    }
    bool ExecuteBytes(const TRequestHeader& header, const std::vector<uint8_t>&, std::vector<uint8_t>& result,
                      IError** error) noexcept override;

private:
    TScriptedSession& session_;
};

using test::TTraceLabels;

// Stands for the server: replies come from answers, each request is noted in requests, and the
// public members let a test change the session's state between two kernel calls. The executors it
// creates share this state, so requests holds the order across all of them.
class TScriptedSession final : public kivtest::NullSessionOperations<Counted<IKivoraSession>> {
public:
    void CreateSyncExecutor(ISyncExecutor** out) noexcept override {
        *out = new TScriptedExecutor(*this);
        (*out)->AddRef();
    }
    // The user id 30 returns as the node of the requests {115, 30}, {5, 30} and {2, 30}. The name
    // buffer and its length are left untouched.
    void GetLoginInfo(double* userId, char*, int32_t, int32_t*) noexcept override {
        if (userId) *userId = 30;
    }
    void Close() noexcept override { closed = true; }
    void SetGlobalConstantsResolver(IGlobalConstantsResolver* r) noexcept override { resolver = r; }
    IGlobalConstantsResolver* resolver = nullptr;  // held by the kernel
    void GetServerLog(IServerLog** out) noexcept override {
        // Counted even when there is no log to give, so that a test can see whether the kernel
        // asks again after a null answer.
        ++serverLogsTaken;
        *out = serverLog.Get();
        if (*out) (*out)->AddRef();
    }
    void PopImMessage(std::vector<uint8_t>& bytes) noexcept override {
        // An empty buffer means that nothing is waiting; otherwise the oldest message leaves the
        // queue, one for each call.
        bytes.clear();
        if (pushed.empty()) return;
        bytes = pushed.front();
        pushed.erase(pushed.begin());
    }
    bool IsKilledByServer() noexcept override { return killed; }
    void GetRequestLog(IRequestLog** out) noexcept override {
        *out = requestLog.Get();
        (*out)->AddRef();
    }

    ComPtr<TTraceLabels> requestLog{new TTraceLabels};

    ComPtr<IServerLog> serverLog;
    int serverLogsTaken = 0;
    std::vector<std::vector<uint8_t>> pushed;
    bool killed = false;

    // Answers by request code and node, each taken in turn; the last stays.
    std::map<std::pair<uint32_t, double>, std::vector<TAnswer>> answers;
    // Request code and node, in the order of arrival, with unanswered requests included.
    std::vector<std::pair<uint32_t, double>> requests;
    bool closed = false;
};

bool TScriptedExecutor::ExecuteBytes(const TRequestHeader& header, const std::vector<uint8_t>&,
                                     std::vector<uint8_t>& result, IError** error) noexcept {
    *error = nullptr;
    const std::pair<uint32_t, double> key{header.RequestID, header.NodeID};
    session_.requests.push_back(key);
    auto found = session_.answers.find(key);
    // A request without a script succeeds with an empty reply, which GetNodeInfo, for one, reads
    // as a node that does not exist. Tests therefore script only what they need.
    if (found == session_.answers.end() || found->second.empty()) {
        result.clear();
        return true;
    }
    // Copied, because the erase below destroys the element it comes from. With two answers the
    // first is used once and the second from then on; a single one serves each request.
    const TAnswer answer = found->second.front();
    if (found->second.size() > 1) found->second.erase(found->second.begin());
    // A failure is told through error alone: result keeps its old content and the return value is
    // still true.
    if (!answer.failure.empty()) {
        *error = new TTestError(answer.failure);
        (*error)->AddRef();
    } else {
        result = answer.reply;
    }
    return true;
}

// Runs write on a fresh writer and returns the bytes. Calls are nested to put one tagged block
// into another: the inner result goes to PutBytes of the outer writer.
std::vector<uint8_t> Tagged(const std::function<void(TTaggedWriter&)>& write) {
    TMemoryTaggedWriter w;
    write(w);
    return w.ToByteArray();
}

// An icon collection's content with the records given.
std::vector<uint8_t> IconContent(const std::function<void(TTaggedWriter&)>& records) {
    // The records become item 4 of an inner block, after its item 3, and that block becomes item 8
    // of the content.
    return Tagged([&](TTaggedWriter& w) {
        w.PutBytes(8, Tagged([&](TTaggedWriter& c) {
                       c.PutInt(3, 1);
                       c.PutBytes(4, Tagged(records));
                   }));
    });
}

void Icon(TTaggedWriter& w, int32_t id, const std::string& name, std::vector<uint8_t> data) {
    // The record lies between the empty items 2 and 5, with its id, name and data inside, so
    // several calls in a row give several records.
    w.PutEmpty(2);
    w.PutInt(8, id);
    w.PutAnsi(9, StringToAnsi(name));
    w.PutBytes(7, data);
    w.PutInt(10, 1);
    w.PutEmpty(5);
}

// Each test gets a kernel fully initialised over a scripted session: node 12 has the children 13
// and 14, of which 13 is an icon collection with one icon. Tests change the session's answers
// afterwards to steer what later requests see.
class KivoraKernel : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt's application object has to exist before the kernel starts its timer and sets the
        // style.
        testing::App();
        session = ComPtr<TScriptedSession>(new TScriptedSession);
        session->answers[{5, 12}] = {{Tagged([](TTaggedWriter& w) {
            w.PutDouble(1, 13);
            w.PutDouble(1, 14);
        })}};
        session->answers[{1, 13}] = {{Tagged([](TTaggedWriter& w) {
            w.PutDouble(1, 13);
            w.PutInt(2, 58);
            w.PutAnsi(4, StringToAnsi("Значки проекта"));
        })}};
        // Node 14 has type 0 rather than 58, so initialisation asks what it is but does not ask
        // for its content.
        session->answers[{1, 14}] = {{Tagged([](TTaggedWriter& w) {
            w.PutDouble(1, 14);
            w.PutInt(2, 0);
        })}};
        // Together with the value reply after it, this makes global constant 1 read as 500.
        session->answers[{10, 3}] = {{Tagged([](TTaggedWriter& w) {
            const int32_t head[2] = {1, 1};
            w.PutRaw(10, head, sizeof head);
            w.PutAnsi(11, "maxRows");
        })}};
        session->answers[{14, 0}] = {{Tagged([](TTaggedWriter& w) {
            w.PutInt(19, 1);
            w.PutInt(13, 500);
        })}};
        session->answers[{10, 13}] = {{IconContent([](TTaggedWriter& w) {
            Icon(w, 7001, "Заказ", {0x89, 'P', 'N', 'G'});
        })}};
        // Must come before InitializeKernel, whose first request, {115, 30}, is already made by
        // this module's Init.
        RegisterMetatreeModule();
        kernel = ComPtr<TKivoraKernel>(new TKivoraKernel);
        TLoginData login;
        login.ServerName = "srv";
        login.AgentName = "demo";
        login.UserName = "admin";
        login.Password = std::string_view("secret");
        kernel->InitializeKernel(ComPtr<IKivoraSession>(session.Get()), login, SessionType_Net);
    }
    void TearDown() override {
        if (!finalized) kernel->FinalizeKernel();
    }
    // Tests that finalise the kernel themselves go through here, so that TearDown does not do it a
    // second time.
    void Finalize() {
        kernel->FinalizeKernel();
        finalized = true;
    }

    ComPtr<TScriptedSession> session;
    ComPtr<TKivoraKernel> kernel;
    bool finalized = false;
};

TEST_F(KivoraKernel, InitialisationPreloadsTheCollectionIcons) {
    using R = std::pair<uint32_t, double>;
    // The metabase module's Init reads the user's settings; the global constants are loaded (node
    // 3, then their values); the application's configuration is looked for among the user's
    // children, then made.
    EXPECT_EQ(session->requests,
              (std::vector<R>{{115, 30}, {10, 3}, {14, 0}, {5, 30}, {2, 30}, {5, 12}, {1, 13}, {10, 13}, {1, 14}}))
        << "only the collection of type 58 is read";
    ComPtr<IImageManager> images = kernel->GetImageManager();
    EXPECT_EQ(images->GetCollectionIconIDs(), std::vector<double>{13});
    std::string collection;
    std::vector<int32_t> icons;
    images->GetCollectionIconInfo(13, collection, icons);
    EXPECT_EQ(collection, "Значки проекта");
    EXPECT_EQ(icons, std::vector<int32_t>{7001});
    EXPECT_EQ(images->GetImageTags(7001, imettOnly), "Заказ");
    EXPECT_TRUE(images->IsIconImage(7001));
    EXPECT_EQ(kernel->ImageManagerObject()->CliImagesIDs().back(), 7001);
    EXPECT_TRUE(kernel->CollectionIconsInited());
    EXPECT_TRUE(images->HasImageSize(7001, size16x16));
    EXPECT_FALSE(images->HasImageSize(7002, size16x16));
    // The process-wide pointer is set by the initialisation and is null again after
    // FinalizeKernel.
    EXPECT_EQ(QuorvelKernel.Get(), static_cast<IKivoraKernel*>(kernel.Get()));
    EXPECT_EQ(kernel->GetCaptionPrefix(), "demo admin");
}

TEST_F(KivoraKernel, TheGlobalConstantsAreLoadedAtInitialisationAndResolveForTheSession) {
    // The session double stores the resolver without a reference, so the kernel has to withdraw it
    // on finalisation; the last check sees that.
    EXPECT_EQ(session->resolver, static_cast<IGlobalConstantsResolver*>(kernel->GetGlobalConstantsResolver().Get()));
    int32_t value = 0;
    TConstState state;
    kernel->GetGlobalConsts()->GetInt(1, value, state);
    EXPECT_EQ(value, 500);
    // Reading the constant above used the values loaded at initialisation, so no second request
    // {14, 0} went out.
    EXPECT_EQ(std::count(session->requests.begin(), session->requests.end(), std::pair<uint32_t, double>{14, 0}), 1);
    EXPECT_TRUE(kernel->GetSecurityManager());
    Finalize();
    EXPECT_FALSE(session->resolver);
}

TEST_F(KivoraKernel, AnswersItsFourInterfacesAndIsItsOwnAutosaveAssistant) {
    void* assistant = nullptr;
    ASSERT_EQ(kernel->QueryInterface(IAutosaveAssistant::IID, &assistant), S_OK);
    EXPECT_EQ(kernel->GetAutosaveAssistant().Get(), static_cast<IAutosaveAssistant*>(assistant));
    // QueryInterface gave out a counted reference that no ComPtr holds; it is returned by hand to
    // keep the kernel's count level.
    static_cast<IUnknown*>(assistant)->Release();
    const struct {
        GUID iid;
        const char* text;
    } cases[] = {{IKivoraKernel::IID, "{0B8207F8-17B3-470C-A18D-6AAFA2B5BAF1}"},
                 {IKernelMutant::IID, "{080EEA7D-20FE-4837-864D-79ACDD1A35CA}"},
                 {IMessageExchange::IID, "{19D757E9-D65B-451C-BF41-53658B272A00}"},
                 {IAutosaveAssistant::IID, "{57EC6EDA-F2EB-43D6-9912-13D5D38EF66C}"}};
    for (const auto& c : cases) {
        EXPECT_EQ(GuidToString(c.iid), c.text);
        void* out = nullptr;
        EXPECT_EQ(kernel->QueryInterface(c.iid, &out), S_OK) << c.text;
        ASSERT_NE(out, nullptr);
        static_cast<IUnknown*>(out)->Release();
    }
    ComPtr<IKernelMutant> mutant = ComPtr<IKivoraKernel>(kernel.Get()).As<IKernelMutant>();
    mutant->UserPasswordChanged("new");
    mutant->SetStage(ksExecuteStartScript);
    EXPECT_EQ(kernel->Stage(), ksExecuteStartScript);
}

TEST_F(KivoraKernel, MakesOneTaskListenerForTheWaitWindow) {
    ComPtr<ITaskListener> first, second;
    kernel->TaskListener(first.Put());
    kernel->TaskListener(second.Put());
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), second.Get());
    ComPtr<ITaskDescriptor> none;
    first->GetCurrentTask(none.Put());
    EXPECT_FALSE(none) << "no task yet";
}

TEST_F(KivoraKernel, TheBuiltInModulesAnswerInAnyCase) {
    for (const char* name : {"kernel", "KERNEL", "Metabase", "metabase"})
        EXPECT_TRUE(GetKernelModule<IModule>(kernel.Get(), name)) << name;
    ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(kernel.Get(), "METABASE");
    ASSERT_TRUE(tree);
    TKivNodeInfo info;
    EXPECT_TRUE(tree->GetNodeInfo(13, info, 0));
    EXPECT_EQ(info.NodeTypeID, 58);
    EXPECT_FALSE(tree->GetNodeInfo(99, info, 0)) << "an empty reply: no such node";
}

TEST_F(KivoraKernel, AFailedUiSettingsRequestIsAskedAgain) {
    // The metabase module's Init asked once already, when the kernel was made.
    const auto asked = [this] {
        return std::count(session->requests.begin(), session->requests.end(), std::pair<uint32_t, double>{115, 30});
    };
    // Taken as a base line, because the request made during initialisation is in the list already.
    const auto before = asked();
    // The first request fails and the later ones give role 1. The failure must not be stored, or
    // the second call would return settings without asking.
    session->answers[{115, 30}] = {{{}, "сервер недоступен"}, {Tagged([](TTaggedWriter& w) { w.PutInt(38, 1); })}};
    EXPECT_THROW(kernel->GetUserUiSettings(), Exception);
    const TUserUiSettings settings = kernel->GetUserUiSettings();
    EXPECT_EQ(settings.role, 1);
    EXPECT_TRUE(settings.adminRole);
    EXPECT_EQ(settings.nodeid, 30);
    kernel->GetUserUiSettings();
    EXPECT_EQ(asked() - before, 2) << "asked again after the failure, then kept";
}

TEST_F(KivoraKernel, AfterFinalisationTheLookupsRefuseAndTheSessionIsClosed) {
    bool told = false;
    struct Listener {
        bool& flag;
        void Notify() { flag = true; }
    } listener{told};
    // The listener is bound as a method and a plain pointer to a local, so it has to stay alive
    // while it can be told.
    kernel->RegisterSavepointListener(TSavepointListener::Of<&Listener::Notify>(&listener));
    kernel->MakeSavepoint();
    EXPECT_TRUE(told);
    Finalize();
    EXPECT_TRUE(session->closed);
    EXPECT_EQ(QuorvelKernel.Get(), nullptr);
    void* out = nullptr;
    EXPECT_THROW(kernel->GetComponent("metabase", ITreeManipulator::IID, &out), EAssertionFailed);
    EXPECT_THROW(kernel->GetModule("kernel", IModule::IID, &out), EAssertionFailed);
    EXPECT_THROW(kernel->GetIniEnvironment(), EAssertionFailed);
    EXPECT_EQ(out, nullptr);
}

// The debug rights go by the role the server gives the user: role 1 passes without a login window
// and holds for the run.
TEST_F(KivoraKernel, AnAdministratorsRolePassesTheDebugRights) {
    int asked = 0;
    // Stands for the login window. It would turn the user down, so the rights granted below can
    // come only from the role.
    kernel->SetDebugActions(TDebugActions([&](const std::string&, std::string&, platform::SecretString&) {
        ++asked;
        return false;
    }));
    session->answers[{115, 30}] = {{Tagged([](TTaggedWriter& w) { w.PutInt(38, 1); })}};
    EXPECT_TRUE(kernel->DebugActionsEnabled());
    EXPECT_TRUE(kernel->CanPerfomDebugActions());
    EXPECT_EQ(asked, 0);
    Finalize();
    EXPECT_FALSE(kernel->CanPerfomDebugActions()) << "without a session: no";
}

TEST_F(KivoraKernel, ShortcutsAndPowerEvents) {
    const struct {
        int key;
        uint32_t modifiers;
        bool handled;
    } keys[] = {
        {Qt::Key_I, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, true},
        {Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier, true},
        {Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::Key_M, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, false},
    };
    std::vector<std::string> alerts;
    // Catches the alerts in place of a window. The hook refers to a local vector and is removed as
    // soon as the keys are tried.
    AppUi::SetAlertHook([&](const std::string& text, const std::string&) { alerts.push_back(text); });
    for (const auto& k : keys) EXPECT_EQ(kernel->ApplicationShortCut(k.key, k.modifiers), k.handled) << k.key;
    AppUi::SetAlertHook({});
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_NE(alerts[0].find("no monitor"), std::string::npos)
        << "a session without its monitor cannot fill the internal-events window: " << alerts[0];
    EXPECT_EQ(alerts[1], "Обмен сообщениями недоступен в этой сборке") << "no messenger core was registered";

    int savepoints = 0;
    struct Listener {
        int& count;
        void Notify() { ++count; }
    } listener{savepoints};
    kernel->RegisterSavepointListener(TSavepointListener::Of<&Listener::Notify>(&listener));
    kernel->ApplicationSuspendResume(18, 0);
    EXPECT_EQ(savepoints, 0) << "resuming checks the connection only";
    kernel->ApplicationSuspendResume(4, 0);
    EXPECT_EQ(savepoints, 1) << "suspending makes a savepoint";
    // Of builds a new value here; it matches the registered one because the method and the object
    // are the same.
    kernel->UnregisterSavepointListener(TSavepointListener::Of<&Listener::Notify>(&listener));
    kernel->MakeSavepoint();
    EXPECT_EQ(savepoints, 1);
}

std::string Logged(const test::TempLog& log) { return test::TempLog::Read(log.LogFolder() + "Kiv.log"); }

// The savepoint listeners: told in registration order; a nested savepoint is only logged; a
// listener that raises is dropped and the others are still told; the list refuses changes while it
// tells them; removing an unknown listener is logged.
TEST_F(KivoraKernel, SavepointListenersAreToldSafely) {
    test::TempLog log;
    std::vector<std::string> told;
    std::vector<std::string> shown;
    // A listener's exception does not come out of MakeSavepoint but arrives here, where rethrowing
    // it is the way to read its text.
    AppUi::SetApplicationExceptionHandler([&](const std::exception_ptr& e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            shown.push_back(x.what());
        }
    });
    struct Listener {
        TKivoraKernel* kernel;
        std::vector<std::string>& told;
        std::string name;
        char action = 0;  // n nested savepoint, r raise, g register another
        void Notify() {
            told.push_back(name);
            if (action == 'n') kernel->MakeSavepoint();
            if (action == 'r') throw Exception("listener " + name + " failed");
            if (action == 'g') kernel->RegisterSavepointListener(TSavepointListener::Of<&Listener::Notify>(this));
        }
    };
    // The nesting listener stands first, while the other two have yet to be told. If its inner
    // call reached the list, their names would appear twice.
    Listener nested{kernel.Get(), told, "nested", 'n'}, raising{kernel.Get(), told, "raising", 'r'},
        plain{kernel.Get(), told, "plain"};
    for (Listener* l : {&nested, &raising, &plain})
        kernel->RegisterSavepointListener(TSavepointListener::Of<&Listener::Notify>(l));
    kernel->MakeSavepoint();
    EXPECT_EQ(told, (std::vector<std::string>{"nested", "raising", "plain"})) << "the nested call told nobody";
    EXPECT_NE(Logged(log).find("Nested Kernel.MakeSavepoint()"), std::string::npos);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "listener raising failed");
    told.clear();
    // Suspending ends in the same savepoint, so this is the second round: the list is down to two.
    kernel->ApplicationSuspendResume(4, 0);
    EXPECT_EQ(told, (std::vector<std::string>{"nested", "plain"})) << "the raising listener was dropped";

    // It was dropped when it raised, so it is unknown now; that is logged and not raised.
    kernel->UnregisterSavepointListener(TSavepointListener::Of<&Listener::Notify>(&raising));
    EXPECT_NE(Logged(log).find("Listener not registered"), std::string::npos);
    kernel->UnregisterSavepointListener(TSavepointListener::Of<&Listener::Notify>(&nested));
    Listener registering{kernel.Get(), told, "registering", 'g'};
    // Added behind "plain", which is all that is left, so "plain" has been told when the refused
    // registration raises.
    kernel->RegisterSavepointListener(TSavepointListener::Of<&Listener::Notify>(&registering));
    told.clear();
    shown.clear();
    kernel->MakeSavepoint();
    ASSERT_EQ(shown.size(), 1u) << "registering while the list is told is refused";
    EXPECT_NE(shown[0].find("Assertion"), std::string::npos) << shown[0];
    told.clear();
    // The assertion left through the listener's own Notify, so it was dropped like one that raises
    // by itself.
    kernel->MakeSavepoint();
    EXPECT_EQ(told, std::vector<std::string>{"plain"}) << "the refused listener was dropped, nothing was added";
    // The handler refers to the local list and must not stay behind for later tests.
    AppUi::SetApplicationExceptionHandler({});
}

TEST_F(KivoraKernel, ExperimentalFeaturesAreOneNonZeroByte) {
    EXPECT_FALSE(kernel->IsExperimentalFeaturesUnlocked());
    kernel->SetExperimentalFeaturesUnlocked(true);
    EXPECT_TRUE(kernel->IsExperimentalFeaturesUnlocked());
    kernel->SetStage(ksRun);
    EXPECT_EQ(kernel->Stage(), ksLogout) << "an interactive run without a visible window is logging out";
}

TEST_F(KivoraKernel, LosingTheFocusLetsTheDumpKeysGo) {
    // The key state is shared by the process, so the test first puts it into the pressed state and
    // checks that it took.
    NoteDumpKeys(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, Qt::Key_D, true);
    ASSERT_TRUE(ApplicationDumpKeys().ctrlAltShift);
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(qApp, &deactivate);
    EXPECT_FALSE(ApplicationDumpKeys().ctrlAltShift);
    EXPECT_FALSE(ApplicationDumpKeys().d);
}

TEST_F(KivoraKernel, InitialisationAppliesTheSkinAndTheAutosaveOptions) {
    EXPECT_EQ(qApp->styleSheet(), TKivStyle().StyleSheet()) << "the program's style is active";
    const TAutoSaveOptions options = kernel->GetAutosaveOptions();
    EXPECT_TRUE(options.Forms && options.Reports && options.Other) << "the user has no topic: all on";
}

TEST_F(KivoraKernel, FinalisationStoresTheSpellCheckSwitch) {
    // Off, as every run without the document module's checker is: the topic is emptied.
    kernel->AppConfig()->SetTopic("SpellChecker", {0x01, 0x00});
    // The topic was given content first, so that an empty one afterwards proves that finalisation
    // wrote to it. The configuration is still readable after FinalizeKernel.
    Finalize();
    EXPECT_TRUE(kernel->AppConfig()->GetTopic("SpellChecker").empty());
}

TEST(KivoraKernelHelpers, CollectionIconRecords) {
    TImageManager images;
    LoadCollectionIconNode(images, IconContent([](TTaggedWriter& w) {
                               // One byte of data is too little, so this record is dropped in
                               // spite of its id.
                               Icon(w, 1, "один байт", {7});
                               // An id of 0 counts as none.
                               Icon(w, 0, "без номера", {1, 2, 3});
                               // Two bytes are the least that is accepted.
                               Icon(w, 5, "годен", {1, 2});
                               w.PutInt(99, 0);  // unknown: skipped
                           }),
                           20, "узел");
    std::string collection;
    std::vector<int32_t> icons;
    images.GetCollectionIconInfo(20, collection, icons);
    EXPECT_EQ(collection, "узел");
    EXPECT_EQ(icons, std::vector<int32_t>{5}) << "no id, or fewer than two bytes: skipped";
    EXPECT_TRUE(images.IsIconImage(5));
    EXPECT_FALSE(images.IsIconImage(1));
    EXPECT_EQ(images.GetImageTags(5, imettOnly), "годен");
}

// An item 7 takes the place of the last id, but only when two or more were read before it: 3 then
// 9 stays 3, while 3, 4 then 9 becomes 3, 9.
TEST(KivoraKernelHelpers, ChildIdsReplaceTheLastOnlyFromTheSecond) {
    const auto reply = [](std::vector<std::pair<int, double>> items) {
        return Tagged([&](TTaggedWriter& w) {
            for (auto [tag, id] : items) w.PutDouble(static_cast<TBinTag>(tag), id);
        });
    };
    EXPECT_EQ(ReadChildIds(reply({{1, 3}, {7, 9}})), (std::vector<double>{3}));
    EXPECT_EQ(ReadChildIds(reply({{1, 3}, {1, 4}, {7, 9}})), (std::vector<double>{3, 9}));
    EXPECT_EQ(ReadChildIds({}), (std::vector<double>{}));
}

TEST(KivoraKernelHelpers, ApplicationTitle) {
    // The database name stands alone when the title is empty, equal to it or "Quorvel platform";
    // otherwise both are joined, as in "Sales - main".
    const struct {
        const char* title;
        const char* db;
        const char* result;
    } cases[] = {{"Quorvel platform", "main", "main"},
                 {"main", "main", "main"},
                 {"", "main", "main"},
                 {"Sales", "main", "Sales - main"}};
    for (const auto& c : cases) EXPECT_EQ(ApplicationTitle(c.title, c.db), c.result) << c.title;
}

TEST(KivoraKernelHelpers, WhatBecomesOfAnException) {
    // ApplicationException returns which way of showing was chosen. The marker silences an
    // exception from within a longer message as well as from the extra text.
    const struct {
        const char* what;
        std::exception_ptr e;
        TExceptionShow show;
    } cases[] = {
        {"silent text", std::make_exception_ptr(Exception("silent")), TExceptionShow::None},
        {"marker in the message", std::make_exception_ptr(Exception("x [$!|@#2]")), TExceptionShow::None},
        {"marker in the extra text", std::make_exception_ptr(DetailedException("x", "[$!|@#2]")), TExceptionShow::None},
        {"silent exception", std::make_exception_ptr(SilentException("x")), TExceptionShow::None},
        {"script error with an icon", std::make_exception_ptr(ScriptException("$@app&78|48|")),
         TExceptionShow::ScriptAlert},
        {"plain", std::make_exception_ptr(Exception("x")), TExceptionShow::Alert},
    };
    for (const auto& c : cases) EXPECT_EQ(TKivoraKernel::ApplicationException(c.e), c.show) << c.what;
}

// The server's log lines for this client, with a change counter the test moves.
class TServerLog final : public Counted<IServerLog> {
public:
    int32_t GetServerLogCount() noexcept override { return count; }
    // Taking empties the text, so lines taken once do not come again, and takes shows whether the
    // kernel came back without a change.
    void TakeServerLog(std::string& out) noexcept override {
        out = text;
        text.clear();
        ++takes;
    }
    // Node 13 has a name scripted in the fixture, which the expected trace label shows.
    void GetFirstNodeId(double* id) noexcept override {
        ++firstIdAsked;
        *id = 13;
    }
    int32_t count = 0;
    std::string text;
    int takes = 0, firstIdAsked = 0;
};

TEST_F(KivoraKernel, ThePulledServerLogIsTakenOnlyWhenItChanged) {
    // The session has no log yet. That answer is not kept, so the next call asks again and finds
    // one; from then on the kernel holds it, which makes two requests in all.
    EXPECT_EQ(kernel->PullServerLog(), "") << "no change yet";
    auto* log = new TServerLog;
    session->serverLog = ComPtr<IServerLog>(log);
    EXPECT_EQ(kernel->PullServerLog(), "");
    // The counter, not the text, makes the kernel take the log: at 0 nothing was taken, and the
    // move to 1 brings the text.
    log->count = 1;
    log->text = StringToAnsi("строка модуля\n");
    EXPECT_EQ(kernel->PullServerLog(), "строка модуля\n") << "8-bit text made wide";
    EXPECT_EQ(kernel->PullServerLog(), "") << "the same change counter: nothing taken";
    EXPECT_EQ(log->takes, 1);
    log->count = 2;
    log->text = StringToAnsi("ещё");
    EXPECT_EQ(kernel->PullServerLog(), "ещё");
    EXPECT_EQ(log->firstIdAsked, 1) << "the first node is asked for once";
    EXPECT_EQ(session->requestLog->labels,
              std::vector<std::string>{StringToAnsi("[ServerModule Log.Write] [13]Значки проекта")})
        << "the first node that wrote, named in the request trace in 8-bit text";
    EXPECT_EQ(session->serverLogsTaken, 2) << "kept from its first answer on";
}

TEST_F(KivoraKernel, FinalizeListenersAreToldOnceInOrderAndLateOnesAtOnce) {
    struct TListener final : Counted<IFinalizeKernelListener> {
        TListener(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
        void KernelFinalized() noexcept override { log.push_back(name); }
        std::string name;
        std::vector<std::string>& log;
    };
    std::vector<std::string> told;
    ComPtr<IFinalizeKernelListener> a(new TListener("a", told)), b(new TListener("b", told)),
        c(new TListener("c", told)), late(new TListener("late", told));
    for (auto* l : {a.Get(), b.Get(), c.Get()}) kernel->RegisterFinalizeKernelListener(l);
    kernel->RemoveFinalizeKernelListener(b.Get());
    EXPECT_TRUE(told.empty());
    Finalize();
    EXPECT_EQ(told, (std::vector<std::string>{"a", "c"}));
    // There is no later finalisation to wait for, so the listener is told during the registration
    // itself.
    kernel->RegisterFinalizeKernelListener(late.Get());
    EXPECT_EQ(told, (std::vector<std::string>{"a", "c", "late"})) << "after finalisation: told at once";
    EXPECT_EQ(kernel->GetServerVersion(), "") << "no session any more";
}

TEST_F(KivoraKernel, RequestCompletionsAreToldOnceWhenTheirExecutorHasFinished) {
    struct TCompletions {
        std::vector<IAsyncExecutor*> told;
        void Done(IAsyncExecutor* e) { told.push_back(e); }
    } completions;
    const auto handler = TReguestCompletionEvent::Of<&TCompletions::Done>(&completions);
    ComPtr<test::TScriptedAsync> finished(new test::TScriptedAsync), running(new test::TScriptedAsync),
        dropped(new test::TScriptedAsync);
    // In these states 1 is still running, while 2 and 3 are finished, 3 by a failure. A finished
    // executor is reported during the registration, with no idle round needed.
    finished->state = 3;
    running->state = 1;
    dropped->state = 1;
    kernel->RegisterReguestCompletion(finished.Get(), handler);
    EXPECT_EQ(completions.told, std::vector<IAsyncExecutor*>{finished.Get()}) << "already failed: told at once";
    kernel->RegisterReguestCompletion(running.Get(), handler);
    kernel->RegisterReguestCompletion(dropped.Get(), handler);
    // The executor in running shares this handler, so the removal has to match the executor as
    // well as the handler.
    kernel->UnregisterReguestCompletion(dropped.Get(), handler);
    kernel->ApplicationIdle();
    EXPECT_EQ(completions.told.size(), 1u) << "still running";
    running->state = 2;
    dropped->state = 2;
    kernel->ApplicationIdle();
    // The second round must find the entry gone, or the handler would be told twice.
    kernel->ApplicationIdle();
    EXPECT_EQ(completions.told, (std::vector<IAsyncExecutor*>{finished.Get(), running.Get()}))
        << "once, and not the unregistered one";
}

TEST_F(KivoraKernel, ThePollTickDeliversLocalMessagesAndTakesOnePushedMessage) {
    struct TReceiver final : Counted<IMessageExchangeReceiver> {
        void ReceiveMessage(const std::string& text, bool local, double) override {
            texts.push_back(text + (local ? " (local)" : ""));
        }
        std::vector<std::string> texts;
    };
    ComPtr<TReceiver> receiver(new TReceiver);
    // Only the addresses are used, as the identities of the receiver and the sender.
    int me = 0, other = 0;
    // The 4 is the number that SendGlobalMessage and item 1 of the pushed messages carry too,
    // which ties them to this receiver.
    kernel->RegisterReceiver(&me, receiver.Get(), 4);
    kernel->SendGlobalMessage(&other, "всем", 4, 1);
    EXPECT_NE(std::find(session->requests.begin(), session->requests.end(), std::pair<uint32_t, double>{104, 0}),
              session->requests.end())
        << "the global message goes to the server as request 104";
    auto pushed = [](const std::string& text) {
        return Tagged([&](TTaggedWriter& w) {
            w.PutBytes(11, Tagged([&](TTaggedWriter& m) {
                           m.PutDouble(1, 4);
                           m.PutUnicode(3, platform::Utf8ToUtf16(text));
                       }));
        });
    };
    session->pushed = {pushed("первое"), pushed("второе")};
    ASSERT_TRUE(kernel->ServerPollTimerRunning());
    // The tick is called by hand, so the test does not depend on the timer's interval.
    kernel->ServerPollTimerProc();
    EXPECT_TRUE(receiver->texts.empty()) << "the poll waits for the run to begin";
    SetPollEnabled(true);
    kernel->ServerPollTimerProc();
    // One tick delivers the waiting local message and then one pushed one; the second pushed
    // message is left for the next tick, which makes three.
    EXPECT_EQ(receiver->texts, (std::vector<std::string>{"всем (local)", "первое"}));
    kernel->ServerPollTimerProc();
    EXPECT_EQ(receiver->texts.size(), 3u) << "one pushed message per tick";

    // A broken pushed message fails its tick only: logged, shown, and the next tick runs.
    std::string shown;
    AppUi::SetAlertHook([&shown](const std::string& text, const std::string&) { shown = text; });
    // Taking a message removes it from the queue before it is read, so the broken one is gone
    // after its tick and does not block the next.
    session->pushed = {{11, 50, 1, 2}, pushed("третье")};
    kernel->ServerPollTimerProc();
    EXPECT_FALSE(shown.empty());
    kernel->ServerPollTimerProc();
    AppUi::SetAlertHook({});
    EXPECT_EQ(receiver->texts.back(), "третье");
    kernel->UnregisterReceiver(&me);
    Finalize();
    EXPECT_FALSE(kernel->ServerPollTimerRunning()) << "the finalisation stops the timer";
    // The switch is process-wide, so it is put back for the other tests.
    SetPollEnabled(false);
}

TEST_F(KivoraKernel, ThePollMakesTheNotificationViewAndHandsItTheNotificationsOfAMessage) {
    // One notification topic: item 1 is the key by which the view lists it, item 5 the
    // notification.
    auto payload = [](double key) {
        return Tagged([&](TTaggedWriter& w) {
            w.PutDouble(1, key);
            w.PutBytes(5, Tagged([](TTaggedWriter& n) {
                           n.PutEmpty(1);
                           n.PutString(2, "k");
                           n.PutString(3, "текст");
                       }));
        });
    };
    auto keys = [this] {
        std::vector<double> k;
        for (const auto& t : kernel->NotifyView()->Model().Topics()) k.push_back(t->KEY);
        return k;
    };
    SetPollEnabled(true);
    EXPECT_EQ(kernel->NotifyView(), nullptr);
    kernel->ServerPollTimerProc();
    ASSERT_NE(kernel->NotifyView(), nullptr) << "made on the first tick";
    EXPECT_TRUE(keys().empty());
    // Three messages for three ticks. An empty item 11 leaves the first a message of
    // notifications, so 1 and 2 are shown; a filled one makes the second a message of kernel
    // messages, and 3 is not. The last payload cannot be read.
    session->pushed = {Tagged([&](TTaggedWriter& w) {
                           w.PutBytes(13, payload(1));
                           w.PutBytes(11, std::vector<uint8_t>{});
                           w.PutBytes(13, payload(2));
                       }),
                       Tagged([&](TTaggedWriter& w) {
                           w.PutBytes(11, Tagged([](TTaggedWriter& m) { m.PutDouble(1, 4); }));
                           w.PutBytes(13, payload(3));
                       }),
                       Tagged([&](TTaggedWriter& w) {
                           w.PutBytes(13, std::vector<uint8_t>{1, 2, 3});
                       })};
    kernel->ServerPollTimerProc();
    EXPECT_EQ(keys(), (std::vector<double>{1, 2})) << "every notification of the message";
    kernel->ServerPollTimerProc();
    EXPECT_EQ(keys(), (std::vector<double>{1, 2})) << "a message of kernel messages shows no notification";
    kernel->ServerPollTimerProc();
    EXPECT_EQ(keys(), (std::vector<double>{1, 2})) << "a damaged payload is dropped";

    const char* debugger[] = {"kiv", "--debugger", "127.0.0.1:9000", nullptr};
    // Takes effect for a view that exists already. The command line is process-wide, so the plain
    // one is put back below.
    TakeCommandLine(3, const_cast<char**>(debugger));
    session->pushed = {Tagged([&](TTaggedWriter& w) { w.PutBytes(13, payload(4)); })};
    kernel->ServerPollTimerProc();
    EXPECT_EQ(keys(), (std::vector<double>{1, 2})) << "the debugger shows no notifications";
    const char* plain[] = {"kiv", nullptr};
    TakeCommandLine(1, const_cast<char**>(plain));
    SetPollEnabled(false);
    Finalize();
    EXPECT_EQ(kernel->NotifyView(), nullptr) << "the view goes with the kernel";
}

TEST_F(KivoraKernel, ThePollOffersEachPushedMessageToTheMessengerFirst) {
    struct TReceiver final : Counted<IMessageExchangeReceiver> {
        void ReceiveMessage(const std::string& text, bool, double) override { texts.push_back(text); }
        std::vector<std::string> texts;
    };
    ComPtr<TReceiver> receiver(new TReceiver);
    int me = 0;
    kernel->RegisterReceiver(&me, receiver.Get(), 4);
    ComPtr<test::TMessengerCoreDouble> messenger(new test::TMessengerCoreDouble);
    // The kernel gets the same double that the test keeps, so its lists can be read after the
    // ticks.
    SetMessengerCoreMaker([&](IKivoraKernel*) { return ComPtr<IMessengerCore>(messenger.Get()); });
    // No item 11 here: the messenger takes this message for itself, so it goes no further.
    const std::vector<uint8_t> chat = Tagged([](TTaggedWriter& w) {
        w.PutInt(7, 3);
        w.PutAnsi(10, std::string_view("hi"));
    });
    const std::vector<uint8_t> kernelMessage = Tagged([](TTaggedWriter& w) {
        w.PutBytes(11, Tagged([](TTaggedWriter& m) {
                       m.PutDouble(1, 4);
                       m.PutUnicode(3, u"канал");
                   }));
    });
    session->pushed = {chat, kernelMessage};
    SetPollEnabled(true);
    kernel->ServerPollTimerProc();
    kernel->ServerPollTimerProc();
    SetPollEnabled(false);
    SetMessengerCoreMaker(nullptr);
    kernel->UnregisterReceiver(&me);
    EXPECT_EQ(messenger->offered, (std::vector<std::vector<uint8_t>>{chat, kernelMessage})) << "each one, whole";
    EXPECT_EQ(messenger->taken, (std::vector<std::vector<uint8_t>>{chat}));
    EXPECT_EQ(receiver->texts, (std::vector<std::string>{"канал"})) << "what the messenger declines goes on";
}

TEST_F(KivoraKernel, TheEndOfTheSessionByTheServerEndsTheProcess) {
    session->killed = true;
    SetPollEnabled(true);
    std::string shown;
    // Set before the child process is started, so that an alert there goes to the hook and not to
    // a window.
    AppUi::SetAlertHook([&shown](const std::string& text, const std::string&) { shown = text; });
    // The tick runs in a child process, so the kernel of this test lives on for TearDown. Code 0
    // can come only from the tick ending the process, because a tick that returned would lead to
    // 3.
    EXPECT_EXIT(
        {
            kernel->ServerPollTimerProc();
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    AppUi::SetAlertHook({});
    SetPollEnabled(false);
}

TEST_F(KivoraKernel, TheSpecialSymbolsShowerKeepsTheInserterAndItsWindow) {
    struct TInserter final : Counted<ISpecSymsInserter> {
        explicit TInserter(QObject* c) : control(c) {}
        void InsertSpecSymbol(char16_t) override {}
        QObject* GetControl() override { return control; }
        QObject* control;
    };
    ComPtr<ISpecSymsFormShower> shower = kernel->GetSpecSymsFormShower();
    ASSERT_TRUE(shower);
    EXPECT_EQ(kernel->GetSpecSymsFormShower().Get(), shower.Get()) << "one shower while it is held";
    QWidget first, second;
    auto* edit = new QWidget(&first);
    // The control is neither a widget nor a direct child of the window: the climb goes from it to
    // edit and on to first.
    ComPtr<ISpecSymsInserter> a(new TInserter(new QObject(edit)));
    shower->SetInserter(a.Get());
    auto* object = static_cast<TSpecSymsFormShower*>(shower.Get());
    EXPECT_EQ(object->LastForm(), &first) << "the control's parents up to its window";
    EXPECT_EQ(object->Inserter(), a.Get());
    ComPtr<ISpecSymsInserter> b(new TInserter(&second));
    shower->SetInserter(b.Get());
    EXPECT_EQ(object->LastForm(), &second);
    shower->SetInserter(nullptr);
    EXPECT_EQ(object->Inserter(), nullptr);
    EXPECT_EQ(object->LastForm(), &second) << "no inserter keeps the last window";
    // The form is made for the window kept from the last inserter, although none is set now.
    shower->ShowForm();
    ASSERT_TRUE(object->Form());
    EXPECT_TRUE(object->Form()->isVisible());
    EXPECT_EQ(object->Form()->parentWidget(), &second) << "a tool window of the inserter's window";
    // The kernel keeps no reference of its own, so this ends the shower and the next request makes
    // another.
    shower.Reset();
    EXPECT_TRUE(kernel->GetSpecSymsFormShower()) << "made again after the last reference went";
}

}  // namespace
}  // namespace kiv
