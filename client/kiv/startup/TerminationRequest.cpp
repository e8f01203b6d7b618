#include "kiv/startup/TerminationRequest.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

// The pipe the handler writes one byte into: the only thing a signal handler may safely do here.
int gPipe[2] = {-1, -1};
std::atomic<bool> gRequested{false};

void OnSignal(int signal) {
    const int saved = errno;
    gRequested = true;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = write(gPipe[1], &byte, 1);
    errno = saved;
}

void Quit() {
    char bytes[16];
    int signal = 0;
    for (ssize_t n; (n = read(gPipe[0], bytes, sizeof bytes)) > 0;) signal = bytes[n - 1];
    PutFmt(TLogLevel::INFO, "signal %d: the program ends", signal);
    // Every loop that runs ends, a modal box's too: a request to quit that the windows could
    // refuse would leave the program running under a box nobody answers.
    QCoreApplication::exit(0);
}

}  // namespace

void InstallTerminationRequest() {
    if (gPipe[0] >= 0 || !QCoreApplication::instance()) return;
    if (pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        Put(TLogLevel::WARN, "SIGTERM: no pipe, the signal ends the program at once");
        return;
    }
    auto* notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { Quit(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool TerminationRequested() { return gRequested; }

}  // namespace kiv
