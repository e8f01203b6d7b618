// What the tests of the diagnostic files share: a private temporary folder that the library log
// base points into, a fixed local time, and reading back what was written.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kivnet/adt/host/DateTime.h"
#include "kivnet/adt/logs/LogWriter.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/diagnostics/DiagnosticFiles.h"
#include "kivnet/diagnostics/PerfomanceRequestLog.h"
#include "kivnet/diagnostics/RequestInspector.h"
#include "kivnet/diagnostics/RequestLog.h"
#include "kivnet/diagnostics/RequestObservers.h"

namespace kivtest {

// The local time the files are stamped with; tests move it.
struct FakeLocalTime {
    static std::atomic<double>& Value() {
        static std::atomic<double> value{0};
        return value;
    }
    static double Read() noexcept { return Value().load(); }
    // 2026-12-17 plus the time of day.
    static void Set(int hour, int minute, int second, int ms) {
        adt::DateTimeParts day;
        day.year = 2026;
        day.month = 12;
        day.day = 17;
        const double fraction = ((hour * 60 + minute) * 60 + second) * 1000.0 + ms + 0.25;
        Value().store(day.GetDayNumber() + fraction / 86400000.0);
    }
    static void Install() {
        Set(10, 20, 30, 45);
        kivnet::SetDiagnosticLocalClock(&Read);
    }
    static void Uninstall() { kivnet::SetDiagnosticLocalClock(nullptr); }
};

// A temporary folder for one test; the library log base is "<folder>/kiv".
class DiagnosticFolder {
public:
    DiagnosticFolder() {
        adt::StartStaticObjects();
        std::string pattern = std::filesystem::temp_directory_path().string() + "/kivdiagXXXXXX";
        folder_ = mkdtemp(pattern.data());
        adt::LibraryLogWriter().SetBase(Base().c_str());
        FakeLocalTime::Install();
    }
    ~DiagnosticFolder() {
        FakeLocalTime::Uninstall();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& Folder() const { return folder_; }
    std::string Base() const { return folder_ + "/kiv"; }
    std::string Path(const char* suffix) const { return Base() + suffix; }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::string ReadSuffix(const char* suffix) const { return Read(Path(suffix)); }
    // Every file in the folder.
    std::vector<std::string> Files() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) files.push_back(entry.path().string());
        return files;
    }
    static unsigned Mode(const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0xFFFF;
    }

private:
    std::string folder_;
};

// The diagnostics of a run of their own in a diagnostic folder: an inspector, a request log and a
// performance log behind one observer, and the datamodel of the runs.
struct ObservedRun {
    // Datamodel 7 of node 1.5, "Заказы", whose data source 11 (kind 3) reads table 100.
    void AddOrdersDatamodel() {
        kivnet::DatamodelFacts model;
        model.id = 7;
        model.ownerNodeId = 1.5;
        model.description = "Заказы";
        model.sources = {{11, 3, 100.0}};
        requestLog.AddDatamodel(model);
    }
    // The contexts of requests of that data source, and of another table of the datamodel.
    static kiv::TExecutorContext OrdersSource() {
        kiv::TExecutorContext source;
        source.datamodel = 7;
        source.datasource = 11;
        source.table = 100;
        return source;
    }
    static kiv::TExecutorContext OtherTable() {
        kiv::TExecutorContext other;
        other.datamodel = 7;
        other.table = 200;
        return other;
    }

    DiagnosticFolder folder;
    kivnet::RequestInspector inspector;
    kivnet::RequestLog requestLog;
    kivnet::PerfomanceRequestLog performance;
    kivnet::RequestObservers observers{inspector, requestLog, performance};
};

}  // namespace kivtest
