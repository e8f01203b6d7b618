// links: kivrtl ZLIB::ZLIB gtest
// The crash-recovery local copy of a designer with a 10 MiB content (10,240 items of 1 KiB):
// SaveRawContent and the copy file written (a private temporary file, synced, renamed), beside
// the twin: the same bytes written with write(2) to a file, synced, and zlib's CRC-32 over them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "../../../tests/rtl/KernelDouble.h"
#include "../../../tests/rtl/TreeDouble.h"
#include "../../support/BenchApp.h"
#include "rtl/gui/designer/TopLevelDesignerForm.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace {

using namespace kiv;

constexpr double kNode = 1001;
constexpr size_t kItem = 1024, kItems = 10240;

using kivbench::App;

const std::vector<uint8_t>& Item() {
    static const std::vector<uint8_t> item = [] {
        std::vector<uint8_t> b(kItem);
        // The shifted term keeps the 256-byte blocks of an item from being identical: byte 0 is 0,
        // while byte 256 is 33,536 + 32, which truncates to 32.
        for (size_t i = 0; i < kItem; ++i) b[i] = static_cast<uint8_t>(i * 131 + (i >> 3));
        return b;
    }();
    return item;
}

class TRecords : public test::TTreeDouble {
public:
    // Resets the record first, so nothing the caller left in it survives, and succeeds for
    // whatever id is asked.
    bool GetNodeInfo(double id, TKivNodeInfo& info, tmOptions) override {
        info = TKivNodeInfo{};
        info.NodeID = id;
        info.Text = "Большой";
        return true;
    }
};

class TAssistant : public TImplements<TInterfacedObject, IAutosaveAssistant> {
public:
    // Created with the assistant and removed with it, so the saved copies do not outlive the run.
    QTemporaryDir root;
    // Ignores the node id: each save gets the same path, the one DeleteLocalCopy removes.
    void CreateAutosaveFilePath(std::string& Folder, std::string& Name, double) override {
        Folder = root.path().toStdString();
        Name = "1001.node";
    }
    bool LocalCopyExists(std::string&, std::string&, double) override { return false; }
    bool GetNodeModificationTime(double&, double) override { return false; }
    void GetServerVersion(std::string& Version) override { Version = "4.12.90"; }
    void DeleteLocalCopy(double) override { QDir(root.path()).remove("1001.node"); }
    bool ShowLocalCopyConfirmForm(double, double) override { return false; }
    bool ShowLocalCopyConfirm(double, double, double) override { return false; }
};

class TKernel : public test::TKernelDouble {
public:
    ComPtr<TAssistant> assistant{new TAssistant};
    ComPtr<IAutosaveAssistant> GetAutosaveAssistant() override { return ComPtr<IAutosaveAssistant>(assistant.Get()); }
};

class TBigDesigner : public TTopLevelNodeDesignerFormEx {
public:
    using TTopLevelNodeDesignerFormEx::TTopLevelNodeDesignerFormEx;
    void LoadContent(const std::vector<uint8_t>&) override {}
    void SaveContent(TTaggedWriter& Writer, TSavingOptions) override {
        // Tag and payload must stay equal to those in the twin, or the two benchmarks no longer
        // write the same content.
        for (size_t i = 0; i < kItems; ++i) Writer.PutBytes(5, Item());
    }
};

void BM_DesignerLocalCopy(benchmark::State& state) {
    App();
    // TBigDesigner has no Q_OBJECT of its own, so its meta-object is the base's, and the empty
    // form resource is registered under that.
    RegisterFormResource(TTopLevelNodeDesignerFormEx::staticMetaObject, [](TTopLevelForm*) {});
    ComPtr<TKernel> kernel{new TKernel};
    QuorvelKernel = kernel;
    kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(new TRecords));
    {
        // The inner scope destroys the designer while the kernel is still set.
        TBigDesigner designer(nullptr, {kNode, 0, 0});
        for (auto _ : state) designer.TrySaveLocalCopy();
        // The size is calculated, not measured: 10,240 items of 1,030 bytes make 10,547,200 bytes
        // per save.
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kItems * (kItem + 6)));
    }
    QuorvelKernel = nullptr;
}
BENCHMARK(BM_DesignerLocalCopy)->Unit(benchmark::kMillisecond);

// The twin: the same file bytes written and synced with write(2), and zlib's CRC-32 over them.
void BM_WriteAndCrcTwin(benchmark::State& state) {
    TMemoryTaggedWriter content;
    for (size_t i = 0; i < kItems; ++i) content.PutBytes(5, Item());
    const std::vector<uint8_t> bytes = content.ToByteArray();
    QTemporaryDir root;
    const std::string path = root.path().toStdString() + "/twin";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        size_t done = 0;
        while (done < bytes.size()) {
            // write may accept fewer bytes than asked, so each pass continues from the count
            // already written.
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::fsync(fd);
        ::close(fd);
        benchmark::DoNotOptimize(::crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_WriteAndCrcTwin)->Unit(benchmark::kMillisecond);

}  // namespace
