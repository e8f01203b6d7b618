// The program's end, each way a user ends it: its main block logged in to kva, offscreen, with the
// notification window, the messenger and a node designer open, is ended by «Выход» of the tree
// window, by the main window's close button (one close request, as the window manager sends it)
// and by SIGTERM. Each run is a process of its own (the program's state is the process's): it
// ends with the exit code 0, and a sanitizer's report would end it by a signal instead.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KivProcess.h"
#include "kiv/KivMain.h"
#include "kiv/kernel/KivoraKernel.h"
#include "kiv/login/LoginProcedure.h"
#include "kiv/mainwindow/notifications/NotifyView.h"
#include "kiv/mainwindow/window/MainMdiForm.h"
#include "rtl/gui/designer/TopLevelDesignerForm.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {

// A designer of the demo's form node, as a module's would be: a tab of the main window.
class TExitTestDesigner : public TTopLevelNodeDesignerForm {
    Q_OBJECT
public:
    TExitTestDesigner(QWidget* owner, const TDescriptor& d) : TTopLevelNodeDesignerForm(owner, d, &staticMetaObject) {}
    bool IsModified() override { return false; }
    void Save() override {}
};

namespace {

enum class TEnd { Exit, CloseButton, Terminate };

constexpr double kFormNode = 102;  // "Форма заказа"

// The child: the program's main block with a driver that opens the three windows once the main
// window runs, tells the parent (one byte on ready), and then ends the way asked.
[[noreturn]] void RunProgram(TEnd end, uint16_t port, const std::filesystem::path& folder, int ready) {
    for (const char* sub : {"home", "config", "cache", "state", "runtime", "tmp"})
        std::filesystem::create_directories(folder / sub);
    std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("HOME", (folder / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
    setenv("TMPDIR", (folder / "tmp").c_str(), 1);
    // The password as the program reads a piped one.
    int in[2];
    if (pipe(in) != 0) _exit(101);
    const std::string password = test::Utf16Le(kva::test::kAdminPassword);
    if (write(in[1], password.data(), password.size()) != static_cast<ssize_t>(password.size())) _exit(102);
    close(in[1]);
    dup2(in[0], STDIN_FILENO);
    close(in[0]);

    std::vector<std::string> arguments = {
        "kiv", "--login", "--server", "127.0.0.1:" + std::to_string(port), "--db", "demo", "--user", "admin"};
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(arguments.size());
    QApplication application(argc, argv.data());
    SetLoginProcedure(std::make_shared<TLoginConnectProcedure>());
    // The network library beside the program, as the program's own folder holds it.
    SetNetLibraryFolder(kivtest::ProgramDir());
    RegisterFormResource(TExitTestDesigner::staticMetaObject,
                         [](TTopLevelForm* form) { new QLineEdit(form); });
    // The user agrees to end with the designer's tab open.
    SetConfirmCloseHook([](const QString&, const QString&) { return true; });
    // Held as a module holds its designers: by nobody's window.
    auto designers = std::make_unique<TNodeDesigners<TExitTestDesigner>>(nullptr, "exit_test");

    QTimer driver;
    bool opened = false;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        TKivoraKernel* kernel = KernelObject();
        const std::vector<TMainForm*> windows = MainWindows();
        if (!kernel || windows.empty() || !windows.front()->isVisible() || !kernel->NotifyView()) return;
        if (!opened) {
            opened = true;
            kernel->NotifyView()->show();
            kernel->ApplicationShortCut(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
            designers->OpenNodeForView(kFormNode, 0, 0);
            return;
        }
        driver.stop();
        switch (end) {
            case TEnd::Exit:
                for (QWidget* w : QApplication::allWidgets())
                    for (QAction* a : w->findChildren<QAction*>(QStringLiteral("miExit"), Qt::FindDirectChildrenOnly))
                        if (a->isEnabled()) return a->trigger();
                _exit(103);
            case TEnd::CloseButton:
                // What the window system does when the close button is clicked: one close request.
                QCoreApplication::postEvent(windows.front()->windowHandle(), new QCloseEvent);
                return;
            case TEnd::Terminate: {
                const char byte = 1;
                if (write(ready, &byte, 1) != 1) _exit(104);
                return;
            }
        }
    });
    driver.start(200);
    const int code = MainBlock(argc, argv.data());
    driver.stop();
    designers.reset();
    _exit(code);
}

struct TEnded {
    bool exited = false;
    int code = -1;
    int signal = 0;
};

TEnded EndProgram(TEnd end) {
    kva::test::KvaProcess kva;
    test::KivProcess scratch;  // its folder only
    int ready[2];
    if (pipe(ready) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        RunProgram(end, kva.Port(), scratch.Folder(), ready[1]);
    }
    close(ready[1]);
    if (pid < 0) return {};
    fcntl(ready[0], F_SETFL, O_NONBLOCK);
    // Bounded: a program that does not end is stopped and counts as not ended.
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (char byte = 0; read(ready[0], &byte, 1) == 1) kill(pid, SIGTERM);
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            close(ready[0]);
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    close(ready[0]);
    TEnded ended;
    ended.exited = WIFEXITED(status);
    ended.code = ended.exited ? WEXITSTATUS(status) : -1;
    ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return ended;
}

class KivExit : public ::testing::TestWithParam<TEnd> {};

TEST_P(KivExit, EndsInOrderWithTheNotificationsTheMessengerAndADesignerOpen) {
    const TEnded ended = EndProgram(GetParam());
    EXPECT_TRUE(ended.exited) << "ended by signal " << ended.signal << " (0: it did not end)";
    EXPECT_EQ(ended.code, 0);
}

INSTANTIATE_TEST_SUITE_P(EachWay, KivExit, ::testing::Values(TEnd::Exit, TEnd::CloseButton, TEnd::Terminate),
                         [](const ::testing::TestParamInfo<TEnd>& info) {
                             switch (info.param) {
                                 case TEnd::Exit: return std::string("ByExitMenuItem");
                                 case TEnd::CloseButton: return std::string("ByCloseButton");
                                 case TEnd::Terminate: return std::string("BySigterm");
                             }
                             return std::string();
                         });

}  // namespace
}  // namespace kiv

#include "KivExitKvaTest.moc"
