// The update archive read from file mirrors named by a redirect block: the last path wins, failing
// and refused mirrors are logged and dropped, block progress with cancel, a file that shrinks.
#include "kiv/update/MirrorDownload.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../../rtl/tools/TempLog.h"
#include "../../support/ScratchFolders.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::TempLog;

// Describes a redirect block in plain lists; either list may be empty, which the cases use to test
// a block without a path or without mirrors.
struct TRedirect {
    std::vector<std::string> paths;  // tag 5, in order
    std::vector<std::string> mirrors;
};

// Repeats one tag per entry and keeps the list order, which matters because the reader lets the
// last path win and the tests rely on the order of the mirrors.
std::vector<uint8_t> Redirect(const TRedirect& r) {
    TMemoryTaggedWriter w;
    w.PutSignature();
    for (const std::string& p : r.paths) w.PutAnsi(5, p);
    for (const std::string& m : r.mirrors) w.PutAnsi(8, m);
    return w.ToByteArray();
}

class MirrorDownload : public ::testing::Test {
protected:
    void SetUp() override {
        // The mirrors are tried in list order, so that a test knows which comes first.
        SetMirrorChooser([](size_t) { return size_t{0}; });
        // 10000 bytes make two full blocks of 4096 and a rest of 1808, so a download passes
        // through both a full and a partial block.
        content_.resize(10000);
        for (size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<uint8_t>(i * 7);
        good_ = dir_.Folder("good");
        dir_.Folder("good/kiv");
        // This folder stays without an archive until a test writes one, so the second mirror can
        // deliver only where a test wants it to.
        dir_.Folder("second/kiv");
        dir_.Write("good/kiv/5.2.zip", content_);
    }
    // The chooser is global to the process; without this reset, later tests would go on taking the
    // first mirror.
    void TearDown() override { SetMirrorChooser(nullptr); }
    std::string Log() const { return TempLog::Read(log_.LogFolder() + "Kiv.log"); }
    size_t Count(const std::string& what) const { return test::Count(Log(), what); }

    TempLog log_;
    test::ScratchFolder dir_;
    std::vector<uint8_t> content_;
    std::string good_;
};

TEST_F(MirrorDownload, TheFirstMirrorThatDeliversGivesTheArchive) {
    struct TCase {
        const char* name;
        TRedirect redirect;
        bool delivered;
        size_t errors;  // "update client error: " lines
    };
    const std::string missing = dir_.Path("missing");
    // In the third case "missing" does not exist and the mirror ending in "/kiv" leads to
    // "good/kiv/kiv/5.2.zip", so two errors are logged before the good mirror delivers. The
    // backslash paths must reach the same file as those with a slash. A refused mirror costs one
    // error and the next is still tried, but a refused path leaves nothing to deliver.
    const std::vector<TCase> cases = {
        {"no mirror at all: no file is touched", {{"kiv\\5.2.zip"}, {}}, false, 0},
        {"no path: the mirror's folder is no file", {{}, {good_}}, false, 1},
        {"two failing mirrors, then a good one", {{"kiv\\5.2.zip"}, {missing, good_ + "/kiv", good_}}, true, 2},
        {"the last path counts", {{"nothing.zip", "kiv\\5.2.zip"}, {good_}}, true, 0},
        {"a relative mirror is refused", {{"kiv/5.2.zip"}, {"good", good_}}, true, 1},
        {"a .. in the mirror is refused", {{"kiv/5.2.zip"}, {good_ + "/../good", good_}}, true, 1},
        {"a .. in the path is refused", {{"../good/kiv/5.2.zip"}, {good_}}, false, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The log grows over all cases, so each case compares against the counts taken before its
        // own download.
        const size_t before = Count("update client error: ");
        const size_t reads = Count("update client: download from mirror: ");
        // Starts with a stray byte, so a download that fails without emptying the archive is
        // noticed.
        std::vector<uint8_t> archive = {1};
        DownloadFromMirror(Redirect(c.redirect), nullptr, archive);
        EXPECT_EQ(archive, c.delivered ? content_ : std::vector<uint8_t>{});
        EXPECT_EQ(Count("update client error: ") - before, c.errors);
        if (c.redirect.mirrors.empty()) {
            EXPECT_EQ(Count("update client: download from mirror: "), reads);
        }
    }
    // Four cases deliver, each through this same full path, even where a failing or refused mirror
    // came before it.
    EXPECT_EQ(Count("update client: download from mirror: " + good_ + "/kiv/5.2.zip"), 4u);
}

TEST_F(MirrorDownload, BlocksReportCumulativePositionsAndACancelStopsEverything) {
    std::vector<int64_t> positions;
    std::vector<uint8_t> archive;
    DownloadFromMirror(
        Redirect({{"kiv/5.2.zip"}, {good_}}), [&](int64_t position, bool&) { positions.push_back(position); }, archive);
    EXPECT_EQ(archive, content_);
    // The callback gets the position after each block, not the size of the block: the last step
    // adds 1808 to 8192.
    EXPECT_EQ(positions, (std::vector<int64_t>{4096, 8192, 10000}));

    // A cancel at the second block: empty, and the next mirror is not tried.
    dir_.Write("second/kiv/5.2.zip", content_);
    positions.clear();
    DownloadFromMirror(
        Redirect({{"kiv/5.2.zip"}, {good_, dir_.Path("second")}}),
        [&](int64_t position, bool& cancel) {
            positions.push_back(position);
            // The archive still holds the first download and 8192 bytes of the second have been
            // read when this cancels, so the empty result below proves that both old and partial
            // data are dropped.
            cancel = positions.size() == 2;
        },
        archive);
    EXPECT_TRUE(archive.empty());
    EXPECT_EQ(positions, (std::vector<int64_t>{4096, 8192}));
    EXPECT_EQ(Count("download from mirror: " + dir_.Path("second")), 0u);
}

TEST_F(MirrorDownload, AFileThatShrinksWhileReadEndsThatMirror) {
    const std::string file = good_ + "/kiv/5.2.zip";
    std::vector<uint8_t> bytes;
    try {
        ReadMirrorFile(file, bytes, [&](int64_t position, bool&) {
            // The file is cut after the first block: of the 5904 bytes still expected only 904
            // exist. The read has to end in an error and not return a short archive as if it were
            // complete.
            if (position == 4096) truncate(file.c_str(), 5000);
        });
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("стал короче"), std::string::npos) << e.what();
    }
    // Through the download: the shrinking mirror is dropped and the next one delivers.
    dir_.Write("second/kiv/5.2.zip", content_);
    // The direct read above left this file at 5000 bytes, so it is written anew to have something
    // to shrink again.
    dir_.Write("good/kiv/5.2.zip", content_);
    std::vector<uint8_t> archive;
    DownloadFromMirror(
        Redirect({{"kiv/5.2.zip"}, {good_, dir_.Path("second")}}),
        [&](int64_t position, bool&) {
            // Position 4096 comes up for both mirrors; the size check limits the cut to the first
            // pass, while the file still has its full length.
            if (position == 4096 && fs::file_size(file) == content_.size()) truncate(file.c_str(), 5000);
        },
        archive);
    EXPECT_EQ(archive, content_);
    // The direct read threw its error to the caller, so the one logged line comes from the
    // download, which caught the error and went on.
    EXPECT_EQ(Count("update client error: "), 1u);
    EXPECT_THROW(ReadMirrorFile(dir_.Dir(), bytes, nullptr), Exception) << "a folder is no mirror file";
}

TEST(MirrorChoice, EveryMirrorIsPickedWithTheSameChance) {
    SetMirrorChooser(nullptr);
    // Three mirrors of which only the picked one is read: over many downloads each comes first
    // about a third of the time.
    TempLog log;
    test::ScratchFolder dir;
    for (const char* m : {"a", "b", "c"}) {
        dir.Folder(m);
        // Each mirror's file holds its own letter, so the single byte of the archive tells which
        // mirror was read.
        dir.Write(std::string(m) + "/f", {static_cast<uint8_t>(m[0])});
    }
    std::map<uint8_t, int> firsts;
    // An even choice gives about 200 per mirror with a standard deviation near 12. The limits of
    // 100 and 300 are more than eight deviations away, so chance practically never fails the test,
    // while a chooser stuck on one mirror gives 600 and 0.
    const int rounds = 600;
    for (int i = 0; i < rounds; ++i) {
        std::vector<uint8_t> archive;
        DownloadFromMirror(Redirect({{"f"}, {dir.Path("a"), dir.Path("b"), dir.Path("c")}}), nullptr, archive);
        ASSERT_EQ(archive.size(), 1u);
        ++firsts[archive[0]];
    }
    for (const char m : {'a', 'b', 'c'}) {
        EXPECT_GT(firsts[static_cast<uint8_t>(m)], rounds / 3 - 100) << m;
        EXPECT_LT(firsts[static_cast<uint8_t>(m)], rounds / 3 + 100) << m;
    }
}

}  // namespace
}  // namespace kiv
