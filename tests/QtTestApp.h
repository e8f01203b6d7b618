// The one application object of a widget test executable, on the offscreen platform. Include it
// in exactly one source of the executable.
#pragma once

#include <QApplication>

namespace kiv::testing {

inline QApplication& App() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "widget-test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own devices must not outlive it at process exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace kiv::testing

// Font configuration keeps its caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
