// A bug report from the error box to the report node's form, against kva's demo database: the
// box keeps the nodes of the windows round the focused control, its send button writes the folder
// and starts the reporter (recorded here, as the program's launcher would start it), and the
// reporter's side hands the folder's files to the module "forms" through a parameter list of
// "parameter_manager" (both given by the test, noting what they get). The report node comes from
// the address or from the server settings node 2; without one the user is told so and the folder
// opened. The passwords of the login and of the address are nowhere in the report, the log or the
// reporter's arguments.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../agent/KvaProcess.h"
#include "../../../kiv/KvaSession.h"
#include "../../KernelDouble.h"
#include "rtl/gui/forms/BugReporter.h"
#include "rtl/gui/forms/ErrorBox.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/script/runtime_intf.h"
#include "rtl/tools/errors/BugReport.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// Widgets of a node that answer one interface for their lifetime, as the windows of nodes do.
template <class I>
class TNodeWidget : public QWidget, public I {
public:
    TNodeWidget(double node, QWidget* parent) : QWidget(parent), node_(node) {}
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (iid == I::IID || iid == IUnknown::IID) {
            *out = static_cast<I*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }

protected:
    double node_;
};
struct THolder : TNodeWidget<IComponentHolder> {
    using TNodeWidget::TNodeWidget;
    double GetHolderNodeID() override { return node_; }
};
struct TControl : TNodeWidget<IDBControl> {
    using TNodeWidget::TNodeWidget;
    double GetControlNodeID() override { return node_; }
};

// A window of node 101 with the data control of node 301 in it, a frame of node 102 in that, an
// inner control of node 302 and an edit in it; beside them a control of no node with its edit.
struct TNodeWindow {
    QWidget window;
    QLineEdit* edit;
    QLineEdit* outside;
    TNodeWindow() {
        auto* frame = new THolder(102, new TControl(301, new THolder(101, &window)));
        edit = new QLineEdit(new TControl(302, frame));
        outside = new QLineEdit(new TControl(0, &window));
        window.show();
        QApplication::setActiveWindow(&window);
    }
    void Focus(QWidget* w) {
        w->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), w);
    }
};

// The parameter list the test's parameter manager makes: the values it was given, by name.
class TRecordedParameters : public TImplements<TInterfacedObject, IParameters> {
public:
    void LoadValues(TTaggedReader&) override {}
    void SetParamValue(const std::string& name, const QVariant& value) override { values[name] = value; }
    void BindDatamodel(IUnknown*) override {}
    void TakeSync(IDatasourceSynchronizer*) override {}
    void TakeSyncAfterValues(IDatasourceSynchronizer*) override {}
    std::map<std::string, QVariant> values;
};
class TParameterManager : public TImplements<TInterfacedObject, IParametersFactory> {
public:
    void CreateParametersMap(ComPtr<IParametersMapReader>& reader) override { reader = nullptr; }
    void CreateParameters(ComPtr<IParameters>& parameters) override {
        made = ComPtr<TRecordedParameters>(new TRecordedParameters);
        parameters = ComPtr<IParameters>(made.Get());
    }
    void CreateParametersFromList(const TParametersList&, ComPtr<IParameters>& parameters) override {
        ADD_FAILURE() << "the report fills a parameter object of its own";
        parameters = nullptr;
    }
    void CreateDatasourcesSync(ComPtr<IDatasourceSynchronizer>& sync) override { sync = nullptr; }
    ComPtr<TRecordedParameters> made;
};
// The module "forms": the launches it is asked for.
struct TLaunch {
    std::string caption;
    IUnknown* parameters = nullptr;
    double node = 0;
    std::vector<int32_t> words;
};
class TForms : public TImplements<TInterfacedObject, IObjectLauncher> {
public:
    void LaunchObject(const std::string& text, IUnknown* parameters, double nodeId, int32_t w1, int32_t w2,
                      int32_t w3, int32_t w4) override {
        launches.push_back({text, parameters, nodeId, {w1, w2, w3, w4}});
    }
    void LaunchStoredObject(const std::string&, TTaggedReader&, int32_t, IUnknown*, double) override {
        ADD_FAILURE() << "the report form is launched as a node, not from a stored form";
    }
    std::vector<TLaunch> launches;
};

class TReportKernel : public test::TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
};

// Records the folders the shell is asked to open.
class TShell : public QObject {
    Q_OBJECT
public:
    std::vector<QString> opened;
public slots:
    void Open(const QUrl& url) { opened.push_back(url.toLocalFile()); }
};

constexpr char kAddressPassword[] = "адрес-секрет 9";

class BugReporterKva : public test::KvaSuite {
protected:
    static void SetUpTestSuite() {
        testing::App();
        KvaSuite::SetUpTestSuite();
        session_ = Login("admin", kva::test::kAdminPassword).Detach();
    }
    static void TearDownTestSuite() {
        if (session_) {
            session_->Close();
            session_->Release();
            session_ = nullptr;
        }
        KvaSuite::TearDownTestSuite();
    }
    void SetUp() override {
        ASSERT_TRUE(session_);
        kernel_->session = ComPtr<IKivoraSession>(session_);
        kernel_->batchMode = false;
        kernel_->components["parameter_manager"] = ComPtr<IUnknown>(static_cast<IParametersFactory*>(parameters_.Get()));
        kernel_->modules["forms"] = ComPtr<IUnknown>(static_cast<IObjectLauncher*>(forms_.Get()));
        QuorvelKernel = ComPtr<IKivoraKernel>(kernel_.Get());
        reports_ = log_->Dir() + "reports-" + std::to_string(++run_);
        fs::create_directories(reports_);
        SetBugReportEnvironment({reports_, {}, {}});
        LaunchNewClient = [this](const std::vector<std::string>& args, std::string& password) {
            reporterArgs_ = args;
            reporterPassword_ = password;
        };
        QDesktopServices::setUrlHandler("file", &shell_, "Open");
        BugReportAddress.clear();
    }
    void TearDown() override {
        QDesktopServices::unsetUrlHandler("file");
        LaunchNewClient = nullptr;
        SetBugReportEnvironment({});
        BugReportAddress.clear();
        QuorvelKernel.Reset();
        WriteServerSettings({});
    }
    // Node 2's content: the password rules kva keeps there (none here) and, when given, the report
    // node after an item 19.
    static void WriteServerSettings(std::vector<double> reportNode) {
        ComPtr<INodesStorage> storage;
        session_->GetNodesStorage(storage.Put());
        ASSERT_TRUE(storage);
        TMemoryTaggedWriter writer;
        if (!reportNode.empty()) {
            writer.PutEmpty(19);
            writer.PutNodeRef(reportNode[0]);
        }
        const std::vector<uint8_t> bytes = writer.ToByteArray();
        int64_t stamp = 0;
        ComPtr<IError> error;
        ASSERT_TRUE(storage->SetContent(2, stamp, bytes.data(), static_cast<uint32_t>(bytes.size()), error.Put()) &&
                    !error);
        storage->ClearCache();
    }
    // An error box over a window whose nodes are 101 (the window) and 102 (a frame in it), with the
    // data control of node 301 round the frame and the focus in an edit inside.
    std::string SendFromErrorBox() {
        TNodeWindow w;
        w.Focus(w.edit);
        TErrorMessageBox box(&w.window);
        box.Init("Ошибка записи", "Таблица заказов", "подробности", false, true);
        box.findChild<QPushButton*>("SendButton")->click();
        return reporterArgs_.size() > 1 ? reporterArgs_[1] : std::string();
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void ExpectTheFolderReachedTheLaunch(const std::string& folder, double node) {
        ASSERT_EQ(forms_->launches.size(), 1u);
        const TLaunch& launch = forms_->launches[0];
        EXPECT_EQ(launch.caption, "Отправка отчёта об ошибке");
        EXPECT_EQ(launch.node, node);
        EXPECT_EQ(launch.words, (std::vector<int32_t>{0, 0, 0, 7}));
        ASSERT_TRUE(parameters_->made);
        EXPECT_EQ(launch.parameters, static_cast<IUnknown*>(static_cast<IParameters*>(parameters_->made.Get())));
        std::map<std::string, QVariant>& values = parameters_->made->values;
        const QString dir = QString::fromStdString(folder);
        EXPECT_EQ(values["nodes"].toList(), (QVariantList{102.0, 101.0, 301.0}));
        EXPECT_EQ(values["file_error"].toString(), dir + "error.txt");
        QStringList files = {dir + "meta.txt", dir + "error.txt"};
        if (fs::exists(folder + "log.txt")) {
            EXPECT_EQ(values["file_log"].toString(), dir + "log.txt");
            files << dir + "log.txt";
        }
        QStringList pictures;
        for (const fs::directory_entry& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".png") pictures << QString::fromStdString(e.path().string());
        pictures.sort();
        EXPECT_EQ(values["file_screenshots"].toStringList(), pictures);
        EXPECT_EQ(values.count("file_screenshots"), pictures.isEmpty() ? 0u : 1u);
        files << pictures;
        EXPECT_EQ(values["files"].toStringList(), files);
    }

    static inline IKivoraSession* session_ = nullptr;
    static inline int run_ = 0;
    ComPtr<TReportKernel> kernel_{new TReportKernel};
    ComPtr<TParameterManager> parameters_{new TParameterManager};
    ComPtr<TForms> forms_{new TForms};
    TShell shell_;
    std::string reports_;
    std::vector<std::string> reporterArgs_;
    std::string reporterPassword_;
};

TEST_F(BugReporterKva, TheErrorBoxNamesTheNodesOfTheActiveWindowsInnermostFirst) {
    TNodeWindow w;
    EXPECT_EQ(ComputeCurrentModulePath(w.edit), (std::vector<double>{102, 101, 301})) << "the outermost control's node";
    EXPECT_EQ(ComputeCurrentModulePath(w.outside), std::vector<double>{}) << "a control of no node";
    EXPECT_EQ(ComputeCurrentModulePath(nullptr), std::vector<double>{});

    w.Focus(w.edit);
    TErrorMessageBox box(&w.window);
    box.Init("Ошибка", {}, "стек", false, true);
    EXPECT_TRUE(box.FormatMessage().contains("active-forms: 102,101,301\r\nстек")) << box.FormatMessage().toStdString();
    TErrorMessageBox without(&w.window);
    without.Init("Ошибка", {}, "стек", false, false);
    EXPECT_FALSE(without.FormatMessage().contains("active-forms")) << "not asked for";
    w.Focus(w.outside);
    TErrorMessageBox none(&w.window);
    none.Init("Ошибка", {}, {}, false, true);
    EXPECT_FALSE(none.FormatMessage().contains("active-forms")) << "no window of a node";
}

TEST_F(BugReporterKva, AReportWithTheAddresssNodeReachesTheLaunchWithItsFiles) {
    BugReportAddress = std::string("admin:") + kAddressPassword + "@127.0.0.1:" + std::to_string(kva_->Port()) +
                       "/demo/123";
    WriteServerSettings({456});  // the address's node goes first
    const std::string folder = SendFromErrorBox();
    ASSERT_FALSE(folder.empty()) << "the reporter was started";
    EXPECT_EQ(reporterArgs_, (std::vector<std::string>{"--sendbug", folder, "--server",
                                                       "127.0.0.1:" + std::to_string(kva_->Port()), "--db", "demo",
                                                       "--user", "admin"}));
    EXPECT_EQ(reporterPassword_, kAddressPassword) << "handed over apart from the arguments";
    EXPECT_EQ(Read(folder + "meta.txt"), "nodes: 102,101,301");
    EXPECT_NE(Read(folder + "error.txt").find("Ошибка записи\r\n\r\nТаблица заказов\r\n\r\nactive-forms: 102,101,301"),
              std::string::npos);

    PrepareAndSendReport(folder);  // the reporter's side
    ExpectTheFolderReachedTheLaunch(folder, 123);
    EXPECT_TRUE(shell_.opened.empty());
}

TEST_F(BugReporterKva, WithoutANodeInTheAddressNodeTwoNamesTheReportNode) {
    BugReportAddress = "127.0.0.1:" + std::to_string(kva_->Port()) + "/demo";
    WriteServerSettings({456});
    const std::string folder = SendFromErrorBox();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(reporterArgs_,
              (std::vector<std::string>{"--sendbug", folder, "--server", "127.0.0.1:" + std::to_string(kva_->Port()),
                                        "--db", "demo"}));
    EXPECT_TRUE(reporterPassword_.empty());
    PrepareAndSendReport(folder);
    ExpectTheFolderReachedTheLaunch(folder, 456);
}

TEST_F(BugReporterKva, WithoutAReportNodeTheUserIsToldAndTheFolderOpened) {
    const std::string folder = SendFromErrorBox();
    ASSERT_FALSE(folder.empty());
    QString instruction, content;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        seen = true;
        instruction = dialog->findChild<QLabel*>("instruction")->text();
        content = dialog->findChild<QLabel*>("content")->text();
        dialog->reject();
    });
    PrepareAndSendReport(folder);
    EXPECT_TRUE(seen);
    EXPECT_EQ(instruction, "Обратитесь к администратору");
    EXPECT_EQ(content, "Не настроен узел обработки отчётов об ошибках");
    EXPECT_EQ(shell_.opened, (std::vector<QString>{QString::fromStdString(folder)}));
    EXPECT_TRUE(forms_->launches.empty());
}

TEST_F(BugReporterKva, AParameterManagerThatMakesNoListStopsTheReportWithAWord) {
    BugReportAddress = "127.0.0.1/demo/123";
    struct TNoLists : TParameterManager {
        void CreateParameters(ComPtr<IParameters>& parameters) override { parameters = nullptr; }
    };
    kernel_->components["parameter_manager"] = ComPtr<IUnknown>(static_cast<IParametersFactory*>(new TNoLists));
    const std::string folder = SendFromErrorBox();
    try {
        PrepareAndSendReport(folder);
        ADD_FAILURE() << "sent";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(folder), std::string::npos) << e.what();
    }
    EXPECT_TRUE(forms_->launches.empty());
}

TEST_F(BugReporterKva, NoPasswordStandsInTheReportTheLogOrTheReportersArguments) {
    BugReportAddress = std::string("admin:") + kAddressPassword + "@127.0.0.1/demo/123";
    // The report carries the log of this process, which logged in as admin with its password.
    SetBugReportEnvironment({reports_, {}, [] { return log_->Dir() + "client.log"; }});
    ASSERT_TRUE(fs::exists(log_->Dir() + "client.log"));
    const std::string folder = SendFromErrorBox();
    ASSERT_FALSE(folder.empty());
    PrepareAndSendReport(folder);
    ASSERT_EQ(forms_->launches.size(), 1u);
    ASSERT_TRUE(fs::exists(folder + "log.txt"));
    EXPECT_FALSE(Read(folder + "log.txt").empty());
    for (const char* secret : {kva::test::kAdminPassword, kAddressPassword}) {
        SCOPED_TRACE(secret);
        for (const fs::directory_entry& e : fs::directory_iterator(folder))
            EXPECT_EQ(Read(e.path()).find(secret), std::string::npos) << e.path();
        for (const std::string& arg : reporterArgs_) EXPECT_EQ(arg.find(secret), std::string::npos) << arg;
        EXPECT_EQ(Read(log_->Dir() + "client.log").find(secret), std::string::npos);
    }
}

}  // namespace
}  // namespace kiv

#include "BugReporterKvaTest.moc"
