// An X display of the test's own (Xvfb on the next free number, no TCP) and this test program run
// again on it as a helper process: how the clipboard is tested between two processes. The display
// goes when the object does.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <map>

namespace kiv::test {

class TXvfbDisplay {
public:
    static bool Available() { return QFile::exists("/usr/bin/Xvfb"); }

    // False when Xvfb did not name its display within 20 s.
    bool Start() {
        xvfb_.start("/usr/bin/Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        if (!xvfb_.waitForStarted(10000)) return false;
        QElapsedTimer clock;
        clock.start();
        while (!display_.contains('\n') && clock.elapsed() < 20000) {
            xvfb_.waitForReadyRead(500);
            display_ += xvfb_.readAllStandardOutput();
        }
        display_ = display_.trimmed();
        return !display_.isEmpty();
    }
    ~TXvfbDisplay() {
        if (xvfb_.state() == QProcess::NotRunning) return;
        xvfb_.terminate();
        if (!xvfb_.waitForFinished(10000)) {
            xvfb_.kill();
            xvfb_.waitForFinished(10000);
        }
    }

    // Starts this program on the display, running only the test filter, with env added.
    void RunHelper(QProcess& p, const QString& filter, const std::map<QString, QString>& env) const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("DISPLAY", ":" + QString::fromLatin1(display_));
        e.insert("QT_QPA_PLATFORM", "xcb");
        e.insert("ASAN_OPTIONS", "detect_leaks=0");
        for (const auto& [name, value] : env) e.insert(name, value);
        p.setProcessEnvironment(e);
        p.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter});
    }

    // Reads p's output until it holds text, p ends or the time runs out; what was read.
    static QByteArray WaitFor(QProcess& p, const char* text, int ms) {
        QByteArray said;
        QElapsedTimer clock;
        clock.start();
        while (!said.contains(text) && clock.elapsed() < ms && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(500);
            said += p.readAllStandardOutput();
        }
        return said;
    }

private:
    QProcess xvfb_;
    QByteArray display_;
};

}  // namespace kiv::test
