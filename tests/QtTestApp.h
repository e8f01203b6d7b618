// The one application object of a widget test executable, on the offscreen platform; any number of
// the executable's sources may include it.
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

// Font configuration keeps its caches for the life of the process. Weak, since every source that
// includes this header defines it and the linker keeps one.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
