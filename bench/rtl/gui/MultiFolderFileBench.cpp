// links: kivrtl
// The multi-folder file dialog's Execute over two roots of 1,000 folders with 10 files each (20,000
// files in 2,000 folders), the dialog closed as soon as it shows, beside the twin: a recursive
// directory walk over the same trees that counts the files of the extension.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <string>

#include "../../support/BenchApp.h"
#include "rtl/gui/files/MultiFolderFileDialog.h"

namespace {

using kivbench::App;

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 10;

// Two roots made once under /tmp and removed at exit.
class Trees {
public:
    Trees() {
        char pattern[] = "/tmp/kiv-bench-mff-XXXXXX";
        dir_ = mkdtemp(pattern);
        for (const char* root : {"/one", "/two"})
            for (int f = 0; f < kFolders; ++f) {
                const std::string folder = dir_ + root + "/f" + std::to_string(f);
                std::filesystem::create_directories(folder);
                for (int i = 0; i < kFilesPerFolder; ++i)
                    std::ofstream(folder + "/" + std::string(root + 1) + "_" + std::to_string(i) + ".lib") << "x";
            }
    }
    ~Trees() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Root(const char* name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

const Trees& TheTrees() {
    static Trees trees;
    return trees;
}

void BM_ExecuteListing(benchmark::State& state) {
    App();
    const Trees& trees = TheTrees();
    kiv::TMultiFolderFileOpenDialog dialog;
    dialog.SetFileExt(QStringLiteral(".lib"));
    dialog.AddRootFolder(QString::fromStdString(trees.Root("one")));
    dialog.AddRootFolder(QString::fromStdString(trees.Root("two")));
    for (auto _ : state) {
        QTimer::singleShot(0, &dialog, [&] { dialog.reject(); });
        QString selectedName, fileName;
        benchmark::DoNotOptimize(
            dialog.Execute(kiv::TTempPathGroup::tpSchemeLibs, QStringLiteral(".lib"), nullptr, selectedName, fileName));
    }
    state.SetItemsProcessed(state.iterations() * 2 * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_ExecuteListing)->Unit(benchmark::kMillisecond);

void BM_TwinRecursiveWalk(benchmark::State& state) {
    const Trees& trees = TheTrees();
    for (auto _ : state) {
        int files = 0;
        for (const char* root : {"one", "two"})
            for (const auto& entry : std::filesystem::recursive_directory_iterator(trees.Root(root)))
                if (entry.is_regular_file() && entry.path().extension() == ".lib") ++files;
        benchmark::DoNotOptimize(files);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_TwinRecursiveWalk)->Unit(benchmark::kMillisecond);

}  // namespace
