#include "kiv/KivMain.h"

#include <signal.h>
#include <sys/stat.h>

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QWidget>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "kiv/kernel/GuiStackLog.h"
#include "kiv/kernel/KernelModule.h"
#include "kiv/kernel/KivoraKernel.h"
#include "kiv/kernel/UserContent.h"
#include "kiv/kernel/stubs/StartStages.h"
#include "kiv/login/FavRefProps.h"
#include "kiv/login/LoginConnect.h"
#include "kiv/login/update_version.h"
#include "kiv/mainwindow/help/HelpOptionsForm.h"
#include "kiv/mainwindow/help/KIVHintWindow.h"
#include "kiv/mainwindow/window/MainMdiForm.h"
#include "kiv/mainwindow/messenger/MessengerCore.h"
#include "kiv/startup/AutoBus.h"
#include "kiv/startup/AutoServer.h"
#include "kiv/startup/ClientLauncher.h"
#include "kiv/startup/Crossover.h"
#include "kiv/startup/KivAuto.h"
#include "kiv/startup/KivBatch.h"
#include "kiv/startup/KivDebugger.h"
#include "kiv/startup/KivStandalone.h"
#include "kiv/startup/ProcessDefaults.h"
#include "kiv/startup/QtTranslations.h"
#include "kiv/startup/TerminationRequest.h"
#include "kiv/startup/UrlActivation.h"
#include "kiv/startup/cvar.h"
#include "kiv/tree/TreeModule.h"
#include "kiv/update/renewal.h"
#include "rtl/core/rtl.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/BugReporter.h"
#include "rtl/gui/forms/Screen.h"
#include "rtl/tools/errors/BugReport.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

int32_t mainStage = 0;

namespace {

constexpr char kCaption[] = "Quorvel platform";

// The application's hold while it serves automation clients.
bool gAutomationHold = false;
// Started from a standalone installation, whose program folder holds the single-instance guard.
bool gStandalone = false;

// Once the log runs, each stage is logged as it is entered.
void Stage(int32_t stage) {
    mainStage = stage;
    if (stage > 21) PutFmt(TLogLevel::INFO, "mainStage:%d", stage);
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The process's arguments after the program's name.
std::vector<std::string> gArguments;

bool HasArguments(std::string& first) {
    if (gArguments.empty()) return false;
    first = gArguments.front();
    return true;
}

std::string ExceptionMessage(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "unknown exception";
    }
}

// Qt keeps no record of the last window it showed; the active window stands for it.
void LogLastShowedForm() {
    if (!qApp) return;
    if (QWidget* w = QApplication::activeWindow(); w && !w->objectName().isEmpty())
        Put(TLogLevel::INFO, "Application.LastShowedForm: " + w->objectName().toStdString());
}

// Every window that nobody owns goes; the owned ones (the kernel's, the modules') are freed by
// their owners when the kernel is finalised, in the order their owners keep.
void DestroyTopLevelWindows() {
    if (!qApp) return;
    for (;;) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        QWidget* victim = nullptr;
        for (QWidget* w : windows)
            if (!w->parent() && !IsWindowOwned(w)) victim = w;
        if (!victim) break;
        delete victim;
    }
}

bool AnyWindowVisible() {
    if (!qApp) return false;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return true;
    return false;
}

void ShowError(const std::string& text) {
    if (IsNonInteractiveMode() || !qApp) return;
    QMessageBox::critical(nullptr, kCaption, QString::fromStdString(text));
}

void PrintUsage(std::ostream& out, bool ini) {
    std::string text;
    if (ini)
        IniUsageText(text);
    else
        CommandLineUsageText(text);
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    out << text << '\n';
}

// There is no data-execution prevention to switch on: the loader maps only what is executable.
void EnableDep() { Put(TLogLevel::INFO, "DEP is not supported"); }

void RunBackupMode(IKivoraKernel* kernel) {
    std::string file, withDb;
    GetCommandLineValue("--backup", "", file);
    GetCommandLineValue("--with-db", "", withDb);
    RunBackup(kernel, file, HasCommandLineOption("--with-data"), ParseNodeIdList(withDb));
}

// "kiv --dump": asks the running client of this installation (the program's folder, else the data
// folder that the embedded default serves) for a dump through its signals.
int SendDumpRequest(int choice) {
    if (choice < 0) {
        std::cerr << "kiv: --dump= takes m, d or md\n";
        return kExitFailedStart;
    }
    std::string folder;
    GetExeFolder(folder);
    std::vector<std::string> folders = {folder};
    if (!HasCommandLineOption("--disableconf")) LoadClientSettings();
    if (server.name.strVal == "<embedded>" && !database.dir.strVal.empty())
        folders.push_back(database.dir.strVal.back() == '/' ? database.dir.strVal : database.dir.strVal + "/");
    for (const std::string& guarded : folders)
        if (SignalRunningInstance(guarded, choice == 0 ? SIGUSR1 : SIGUSR2, choice)) {
            std::cout << "kiv: the running client writes a dump into its log\n";
            return kExitCompleted;
        }
    std::cerr << "kiv: no client of this installation runs\n";
    return kExitFailedStart;
}

// The closing stages: the windows go, the kernel is finalised (the configuration stored).
int CloseProgram() {
    Stage(300);
    LogLastShowedForm();
    DestroyTopLevelWindows();
    QThread::msleep(100);
    Put(TLogLevel::INFO, "FinalizeKivoraKernel");

    Stage(310);
    RevokeAutomationClasses();
    RevokeAutomationClassesOnBus();
    FinalizeKivoraKernel();
    Put(TLogLevel::INFO, "main exit");

    Stage(320);
    return kExitCompleted;
}

}  // namespace

int DumpChoice(const std::string& argument) {
    if (argument == "--dump") return 0;
    if (argument.rfind("--dump=", 0) != 0) return -1;
    const std::string value = argument.substr(7);
    int choice = 0;
    for (char c : value) {
        if (c == 'm' || c == 'M')
            choice |= 1;
        else if (c == 'd' || c == 'D')
            choice |= 2;
        else
            return -2;
    }
    return value.empty() ? -2 : choice;
}

std::vector<double> ParseNodeIdList(const std::string& text) {
    std::vector<std::string> items;
    std::string item;
    bool quoted = false, any = false;
    auto flush = [&] {
        if (any) items.push_back(item);
        item.clear();
        any = false;
    };
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ',' || c == ' ')) {
            flush();
        } else {
            item += c;
            any = true;
        }
    }
    flush();
    std::vector<double> ids;
    for (const std::string& s : items) {
        if (s.empty()) continue;
        char* end = nullptr;
        const double value = std::strtod(s.c_str(), &end);
        // Only plain decimal numbers: no hexadecimal, no infinities.
        const bool decimal = s.find_first_not_of("+-0123456789.eE") == std::string::npos;
        if (decimal && end && *end == '\0') ids.push_back(value);
    }
    return ids;
}

std::string CheckEnvironment() {
    if (!CheckVersion(kKivoraRtlVersion, KivoraRtlVersion())) return "Неверная версия библиотеки\nфайл libkivrtl.so";
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    if (folder.size() > 260) folder.resize(260);
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "В системе отсутствует папка для временных файлов.\n" + folder;
    return {};
}

int main() {
    // The shell has no association cache to be told about.
    if (HasCommandLineOption("--silent-shell-change-notify")) return kExitCompleted;

    Stage(11);
    if (!HasCommandLineOption("--disableconf")) LoadClientSettings();
    // The embedded default serves the databases of the user's data folder: one client per folder,
    // as a standalone installation is one per program folder.
    if (!gStandalone && server.name.strVal == "<embedded>" && !database.dir.strVal.empty()) {
        std::string folder = database.dir.strVal;
        if (folder.back() != '/') folder += '/';
        if (CheckSingleInstance(folder)) {
            Put(TLogLevel::INFO, "найден уже запущеный экземпляр этого клиента");
            return kExitCompleted;
        }
    }

    Stage(21);
    QCoreApplication::setApplicationVersion(QString::fromStdString(ClientVersionText()));
    // The kernel module's "renewal" component renews folders of this installation.
    SetFolderRenewer(RenewFolder);
    // The kernel module's messenger core.
    SetMessengerCoreMaker([](IKivoraKernel* kernel) { return NewMessengerCore(kernel); });
    // The reporter of a bug report signs in on its own; the password goes over its standard input.
    LaunchNewClient = [](const std::vector<std::string>& args, std::string& password) {
        std::vector<std::string> all = args;
        if (!password.empty()) all.push_back("--password-stdin");
        StartClientProcess(OwnProgramPath(), all, password.empty() ? nullptr : &password);
    };
    Startup(
        ClientVersionText(),
        [] {
            TKivoraKernel* kernel = KernelObject();
            const std::string version = kernel ? kernel->GetServerVersion() : std::string();
            return version.empty() || version == "0.0.0" ? std::string() : "/" + version;
        },
        application.logtail.int_val);
    // "--verbose" asks for detailed diagnostics: the log's debug level.
    SetDebugLog(HasCommandLineOption("--verbose"));
    PutFmt(TLogLevel::INFO, "mainStage:%d", mainStage);
    EnableDep();

    // Held by main alone until the kernel is finalised; the crossover endpoint and the automation
    // objects read it at each call.
    ComPtr<IKivoraKernel> kernel;
    struct KernelReference {
        explicit KernelReference(const ComPtr<IKivoraKernel>* held) { SetCrossoverKernel(held); }
        ~KernelReference() { SetCrossoverKernel(nullptr); }
    } kernelReference(&kernel);
    SetCrossoverRaiseHandler(&RaiseWindow);

    Stage(25);
    const bool linked = TryActivateFromLink();
    if (!linked && HasCommandLineOption("--crossover") && HasCommandLineOption(server.name.cmd_option) &&
        HandOverToRunningClient())
        return kExitCompleted;
    SetupApplicationIdentity();

    Stage(26);
    CheckClientNotUpdating();

    Stage(30);
    InstallHintWindow();
    // A second start of this client asks it to come to the front.
    WatchActiveWindow();
    SetRaiseWindowHandler(&RaiseProgramWindow);

    Stage(40);
    if (qApp) QApplication::setQuitOnLastWindowClosed(true);
    AppUi::SetDeveloperAlerts(IsDebuggerMode());

    Stage(50);
    if (HasCommandLineOption("-?")) {
        Stage(60);
        ShowHelpOptions(HasCommandLineOption("ini"));
        return kExitCompleted;
    }

    Stage(70);
    if (const std::string problem = CheckEnvironment(); !problem.empty()) {
        Put(TLogLevel::ERROR, problem);
        ShowError(problem);
        return kExitFailedStart;
    }

    Stage(80);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    InitProcessDefaults();
    std::string first;
    if (HasArguments(first) && EndsWith(first, ".apreg")) {
        Stage(90);
        RegisterFromApregFile(first, !HasCommandLineOption("--runnedassudo"));
    } else {
        Stage(100);
        if (IsAutomationStart()) {
            std::string clsid;
            GetCommandLineValue("--clsid", "", clsid);
            RegisterKivAutoClass(clsid, &kernel);
            gAutomationHold = true;
        }

        Stage(110);
        RegisterMetatreeModule();
        kernel = InitializeKivoraKernel();
        if (!kernel) {
            LogLastShowedForm();
            Put(TLogLevel::INFO, "Kernel is not initialized exit");
            // Cancelling the login is the user's choice to leave, not a failed start.
            return LoginWasCancelled() ? kExitCompleted : kExitFailedStart;
        }

        Stage(120);
        std::string backupFile;
        GetCommandLineValue("--backup", "", backupFile);

        Stage(130);
        const bool nonInteractive = IsNonInteractiveMode();
        if (!((nonInteractive && backupFile.empty()) || IsDebuggerMode())) {
            if (!backupFile.empty()) {
                Stage(140);
                // A process started from a terminal writes to it already.
                Put(TLogLevel::INFO, "AttachConsole: not needed");
            } else {
                Stage(150);
                // Declining the new password the server demands closes the program in order.
                if (!gAutomationHold && !CheckPasswordChangeDemand(kernel.Get())) return CloseProgram();
            }
        }

        Stage(160);
        LoadFormsConfigs(kernel.Get());
        Stage(165);
        std::string sendBug;
        GetCommandLineValue("--sendbug", "", sendBug);
        if (sendBug.empty() && !IsDebuggerMode() && application.nologonscript.int_val == 0) {
            Stage(170);
            RunStartScript(kernel.Get());
        }

        if (nonInteractive && backupFile.empty()) {
            Stage(180);
            SetPollEnabled(true);
            Batch(kernel.Get());
            DestroyTopLevelWindows();
        } else if (IsDebuggerMode()) {
            Stage(190);
            StartDebugger(kernel.Get());
            SetPollEnabled(true);
            if (qApp) QApplication::exec();
        } else if (!backupFile.empty()) {
            Stage(200);
            SetPollEnabled(true);
            RunBackupMode(kernel.Get());
        } else if (!sendBug.empty()) {
            PrepareAndSendReport(sendBug);
        } else if (gAutomationHold) {
            Stage(210);
            // The program serves its automation objects until the last one goes with no form left.
            if (qApp && AutomationClassesServed()) QApplication::exec();
        } else {
            try {
                RunInteractiveStart(kernel.Get());
                SetPollEnabled(true);
            } catch (...) {
                PutFmt(TLogLevel::INFO, "exception mainStage:%d", mainStage);
                if (TKivoraKernel::ApplicationException(std::current_exception()) != TExceptionShow::None)
                    ShowError(ExceptionMessage(std::current_exception()));
                if (qApp) QApplication::quit();
            }
            Stage(210);
            // The message loop runs while the application has a window to serve and no end has
            // been asked for.
            if (qApp && AnyWindowVisible() && !TerminationRequested()) QApplication::exec();
        }
    }

    return CloseProgram();
}

int MainBlock(int argc, char** argv) {
    StartGuiStackLogThread();
    InstallTerminationRequest();
    InstallQtTranslations();
    TakeCommandLine(argc, argv);
    gArguments.assign(argv + std::min(argc, 1), argv + argc);
    // The usual way on this system: the usage text on standard output, the program not started.
    if (HasCommandLineOption("--help")) {
        PrintUsage(std::cout, HasCommandLineOption("ini"));
        return kExitCompleted;
    }
    try {
        for (const std::string& argument : gArguments)
            if (const int choice = DumpChoice(argument); choice != -1) return SendDumpRequest(choice);
        gStandalone = IsAgentFolderPresent();
        if (gStandalone && CheckSingleInstance()) {
            Put(TLogLevel::INFO, "найден уже запущеный экземпляр этого клиента");
            return kExitCompleted;
        }
        return main();
    } catch (...) {
        PutFmt(TLogLevel::INFO, "exception mainStage:%d", mainStage);
        PutException();
        ShowError(ExceptionMessage(std::current_exception()));
        return kExitFailedStart;
    }
}

}  // namespace kiv
