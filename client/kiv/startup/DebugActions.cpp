/*
 * Decides whether debug actions are open to the user and prepares the start of a second client as
 * debugger. CanPerform runs a loop of asking for a login, starting the server's check and polling
 * its state, and keeps a success in canPerform_, which Enabled reads without asking. The asker and
 * the wait step are replaceable functions; the defaults show a modal form and pump the event loop.
 * The debugger helpers share no state with that check.
 */
#include "kiv/startup/DebugActions.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <thread>
#include <utility>

#include "kiv/startup/AdminLogin.h"
#include "kiv/startup/ClientLauncher.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {

namespace {

// The states of the authentication object.
constexpr int32_t kRunning = 1, kDone = 2, kFailed = 3;
constexpr uint32_t kAdministratorId = 1;

// The name is written back even on cancel, but CanPerform remembers it only when the result is
// true.
bool ShowAdminLogin(const std::string& caption, std::string& name, platform::SecretString& password) {
    TAdminLoginForm form(AppUi::GetDialogParentForm());
    form.setWindowTitle(QString::fromStdString(caption));
    form.LoginEdit->setText(QString::fromStdString(name));
    const bool ok = form.exec() == QDialog::Accepted;
    name = form.LoginEdit->text().toStdString();
    QByteArray typed = form.PasswordEdit->text().toUtf8();
    password = std::string_view(typed.constData(), static_cast<size_t>(typed.size()));
    // Overwrites the UTF-8 bytes only after the assignment above, because the view passed there
    // points into this buffer.
    typed.fill('\0');
    form.PasswordEdit->clear();
    return ok;
}

void ProcessEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The check runs on the library's threads; the loop must not spin while they work.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Output beyond 255 characters is cut, so this suits only short fixed messages with one %d.
std::string Formatted(const char* format, int number) {
    char text[256];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

}  // namespace

uint32_t DebugLoginServerVersion() { return VersionToNumber(5, 2, 632); }

TDebugActions::TDebugActions(TAskLogin ask, TWaitStep wait) : ask_(std::move(ask)), wait_(std::move(wait)) {
    if (!ask_) ask_ = ShowAdminLogin;
    if (!wait_) wait_ = ProcessEvents;
}

bool TDebugActions::Enabled(int32_t role) const { return canPerform_ || role == 1; }

bool TDebugActions::CanPerform(IKivoraSession* session, int32_t role, const std::string& caption) {
    if (!session) return false;
    // An earlier confirmation holds for this object whatever role is passed later; only a null
    // session is refused before it.
    if (canPerform_) return true;
    if (role == 1) {
        canPerform_ = true;
        return true;
    }
    if (static_cast<uint32_t>(session->GetServerVersion()) < DebugLoginServerVersion()) return false;
    ComPtr<IKivoraAuthentication> authentication;
    session->CreateAuthentication(authentication.Put());
    if (!authentication) return false;
    // Offers the last submitted name again, including one the server refused, so a retry needs
    // only the password.
    std::string name = lastAdminLogin_;
    platform::SecretString password;
    while (ask_(caption, name, password)) {
        lastAdminLogin_ = name;
        authentication->Start(name.c_str(), password.Data());
        // Cleared before the polling starts, so this object does not hold the password during the
        // wait; each retry asks for it anew.
        password.Clear();
        ComPtr<IError> error;
        int32_t state = authentication->GetState(error.Put());
        while (state == kRunning) {
            wait_();
            // Releases the error of the previous poll, so that the one examined after the loop
            // belongs to the final state.
            error.Reset();
            state = authentication->GetState(error.Put());
        }
        if (state == kDone) {
            CheckError(error);
            // A correct login is not enough: a user with another id gets the message below and the
            // loop asks again.
            if (authentication->GetId() == kAdministratorId) {
                canPerform_ = true;
                return true;
            }
            AppUi::AlertError("Пользователь " + name + " не обладает административным уровнем доступа.");
        } else if (state == kFailed) {
            // A failure without an error object ends the attempt, since there is no text to show;
            // with one, the user can try again.
            if (!error) return false;
            AppUi::AlertError(error->GetMessage());
        } else {
            return false;
        }
    }
    // Reached when the asker returns false, normally with canPerform_ still false.
    return canPerform_;
}

std::vector<std::string> DebuggerArguments(int32_t port, double nodeId, const std::string& server,
                                           const std::string& agent, const std::string& user) {
    char node[64];
    // Two decimals are always written: 1234.5 becomes "1234.50".
    std::snprintf(node, sizeof node, "%.2f", nodeId);
    return {"--debugger",  "127.0.0.1:" + std::to_string(port),
            "--debugnode", node,
            "--login",     "--server",
            server,        "--db",
            agent,         "--user",
            user};
}

void SpawnDebugger(const std::string& program, const std::vector<std::string>& args, platform::SecretString password) {
    std::string secret(password.View());
    password.Clear();
    try {
        StartClientWithPasswordPipe(program, args, secret);
    } catch (const EProcessStartFailed& e) {
        throw Exception(Formatted("Не удалось запустить отладчик: %d. Сделайте это вручную.", e.Code()));
    }
}

std::string DebuggerConnectionText(int32_t port, double nodeId, const std::string& server, const std::string& agent) {
    // The zeroed array and the size less one keep the name terminated even if gethostname fills
    // the space it is given.
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        throw Exception(Formatted("Не удалось получить имя локального хоста: %d", errno));
    constexpr char kFormat[] = "Client hostname %s:%d, database hostname %s, agent %s, node %f";
    // The first call only measures. The buffer gets one byte more for the terminator, which the
    // final resize removes. %f gives the node six decimals, so 12.5 appears as "12.500000".
    const int size = std::snprintf(nullptr, 0, kFormat, host, port, server.c_str(), agent.c_str(), nodeId);
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), kFormat, host, port, server.c_str(), agent.c_str(), nodeId);
    text.resize(static_cast<size_t>(size));
    return text;
}

}  // namespace kiv
