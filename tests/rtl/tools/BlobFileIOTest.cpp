// A download's reply parts from a scripted server: data that would land outside the announced file,
// a total no disk could hold, and the file the valid parts make.
#include "rtl/tools/BlobFileIO.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../support/NullSessionOperations.h"
#include "CountedDouble.h"
#include "QtApplication.h"
#include "rtl/intf/Streams_intf.h"
#include "rtl/tools/Bugs.h"
#include "rtl/tools/TaggedIO.h"
#include "rtl/tools/ZvSystem.h"

namespace kiv {
namespace {

// Registered during static initialization, so the application exists before the first test runs.
// The test framework takes ownership of the environment; the variable is there only to make the
// call happen.
[[maybe_unused]] auto* const qtApplication =
    ::testing::AddGlobalTestEnvironment(new test::QtApplication<QCoreApplication>);

class PartStream : public TImplements<TInterfacedObject, IInputStream> {
public:
    explicit PartStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    // Gives at most what is left and then 0, which marks the end. at_ never passes the size, so
    // the subtraction cannot wrap.
    int32_t Read(void* buffer, int32_t count) noexcept override {
        const size_t n = std::min(static_cast<size_t>(count), bytes_.size() - at_);
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return static_cast<int32_t>(n);
    }
    void Close() noexcept override {}

private:
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
};

// A request that has received its parts by the first look and then ends well.
class ScriptedExecutor : public TImplements<TInterfacedObject, IAsyncExecutor> {
public:
    std::vector<std::vector<uint8_t>> parts;
    uint32_t started = 0;
    void Start(const TRequestHeader& header, const void*, int32_t) noexcept override { started = header.RequestID; }
    void Cancel(const char*) noexcept override {}
    // Tells started from not started by the stored request id, so an id of 0 would look like a
    // request that never began.
    int32_t GetState() noexcept override { return started ? 2 : 0; }
    void GetProgress(char*, int32_t, int32_t& percent) noexcept override { percent = -1; }
    void GetResult(IUnknown** result, IError** error) noexcept override {
        *result = nullptr;
        *error = nullptr;
    }
    void GetServerRequestState(std::vector<uint8_t>& bytes, int32_t) noexcept override { bytes.clear(); }
    void MarkSynchronous() noexcept override {}
    void GetResultInfo(std::vector<uint8_t>& info) noexcept override { info.clear(); }
    void SetOptions(int32_t) noexcept override {}
    bool SendChunk(const void*, int32_t) noexcept override { return false; }
    bool NeedsChunk() noexcept override { return next_ < parts.size(); }
    // Hands out each part once, in order, and null when they run out. The stream is created
    // without a reference of its own, so AddRef gives the caller the one it must release.
    void WaitChunkRequest(IInputStream** chunk) noexcept override {
        *chunk = nullptr;
        if (next_ >= parts.size()) return;
        *chunk = new PartStream(parts[next_++]);
        (*chunk)->AddRef();
    }
    void SetChunkContainer(IChunkContainer*) noexcept override {}
    int32_t Wait(int32_t) noexcept override { return 1; }
    void SetContext(const TExecutorContext*) noexcept override {}
    void SetNote(const std::string&) noexcept override {}
    bool GetStateInfo(TRequestStateInfo&) noexcept override { return false; }
    // Succeeds with no bytes and no error: whatever goes wrong in a case comes from its parts and
    // not from the request's result.
    bool GetResultBytes(std::vector<uint8_t>& bytes, IError** error) noexcept override {
        bytes.clear();
        *error = nullptr;
        return true;
    }

private:
    size_t next_ = 0;
};

class ScriptedSession : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    ComPtr<ScriptedExecutor> executor{new ScriptedExecutor};
    // Gives the same executor on each call, with a reference for the caller, so the test can look
    // at it after the download.
    void CreateAsyncExecutor(IAsyncExecutor** out) noexcept override {
        *out = executor.Get();
        executor->AddRef();
    }
};

class RowDouble : public test::CountedDouble<IDbRow> {
public:
    int32_t GetState() noexcept override { return 2; }
    void GetID(double& v) noexcept override { v = 7; }
    int32_t IndexOfField(int32_t) noexcept override { return 0; }
    bool SetBlobFile(int32_t, const std::vector<uint8_t>&, int64_t) noexcept override { return false; }
    int32_t GetColState(int32_t) noexcept override { return 0; }
    // With this and GetBlobBytes both answering false, the row offers no bytes of its own and the
    // content has to come from the session.
    bool GetUploadedBlobFile(int32_t, std::vector<uint8_t>&) noexcept override { return false; }
    bool GetBlobBytes(int32_t, std::vector<uint8_t>&, IError**) noexcept override { return false; }
};

std::vector<uint8_t> Total(int64_t total) {
    TMemoryTaggedWriter w;
    w.PutInt64(1, total);
    return w.ToByteArray();
}
// Tag 7 is the offset and tag 10 the raw bytes. Without withOffset the tag is left out altogether
// and the offset argument has no effect.
std::vector<uint8_t> Data(int64_t offset, const std::string& data, bool withOffset = true) {
    TMemoryTaggedWriter w;
    if (withOffset) w.PutInt64(7, offset);
    w.PutRaw(10, data.data(), data.size());
    return w.ToByteArray();
}

struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> parts;
    bool fails;
    std::string content;  // of the ".!download" file after a failure, of the target after success
};

TEST(BlobFileDownloadFaults, ServerDataNeverWritesOutsideTheAnnouncedFile) {
    // In the valid case the parts end at 0+3=3 and 3+2=5, exactly the total. "xyz" at 3 would end
    // at 6, past 5, and is refused whole. Where the second part is the bad one after a good first,
    // "abc" is already written and stays in the partial file. A total of 0 is a valid empty file,
    // unlike no total at all.
    const std::vector<Case> cases = {
        {"valid", {Total(5), Data(0, "abc"), Data(3, "de")}, false, "abcde"},
        {"data without its offset", {Total(5), Data(0, "abc"), Data(0, "xx", false)}, true, "abc"},
        {"offset past the total", {Total(5), Data(6, "x")}, true, ""},
        {"data past the total", {Total(5), Data(3, "xyz")}, true, ""},
        {"data before the total", {Data(0, "abc")}, true, ""},
        {"a total of 2^62", {Total(int64_t(1) << 62), Data(0, "abc")}, true, ""},
        {"a total above the free space", {Total(2000), Data(0, "abc")}, true, ""},
        {"no total at all", {}, true, ""},
        {"an empty field", {Total(0)}, false, ""},
    };
    // The process id keeps test programs running at the same time out of each other's folder.
    const std::string folder = std::filesystem::temp_directory_path() / ("kiv-blob-faults-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        // A new session for each case also brings a new executor, whose part position and started
        // id begin at 0.
        ComPtr<ScriptedSession> session(new ScriptedSession);
        session->executor->parts = c.parts;
        TBlobFileIOEnvironment env;
        // Refers to this pass's session, so the environment must be set anew in each pass and not
        // be used after the loop.
        env.session = [&] { return ComPtr<IKivoraSession>(session); };
        // A fixed 1000 bytes makes the result independent of the real disk: totals of 2000 and
        // 2^62 are both too large, while 5 fits.
        env.freeSpace = [](int) { return int64_t(1000); };
        SetBlobFileIOEnvironment(env);
        const std::string target = folder + "/" + c.name;
        ComPtr<RowDouble> row(new RowDouble);
        std::string message;
        try {
            EXPECT_TRUE(SaveBlobFileToFile(target, row.Get(), 101, 9, 0)) << c.name;
        } catch (const Exception& e) {
            message = e.Message();
        }
        // Holds for failing cases too: the request was sent, and the refusal came from its reply.
        EXPECT_EQ(session->executor->started, 522u) << c.name;
        if (c.fails) {
            EXPECT_EQ(message, "Неверный ответ сервера при загрузке файла") << c.name;
            EXPECT_FALSE(std::filesystem::exists(target)) << c.name;
            // A file that does not exist also reads as an empty string, so an expected "" covers
            // both no partial file and an empty one.
            std::ifstream in(target + ".!download", std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.content) << c.name;
        } else {
            EXPECT_EQ(message, "") << c.name;
            std::ifstream in(target, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.content) << c.name;
        }
    }
    // Replaces the last case's environment, whose lambda refers to a session that no longer
    // exists.
    SetBlobFileIOEnvironment({});
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kiv
