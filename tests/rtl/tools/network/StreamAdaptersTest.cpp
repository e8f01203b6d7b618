/*
 * Tests the adapters between tagged readers and writers and byte streams, along with the memory
 * output, the read-only device and the temporary file stream. Fakes with their own reference
 * counts stand at the far end and give short reads, failures and refused writes on demand.
 * SampleStream and ExpectSample describe the same sequence of items, so a change to one needs the
 * same change in the other. The temporary stream tests point TMPDIR at a folder of their own and
 * restore it afterwards.
 */
#include "rtl/tools/network/StreamAdapters.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "../../../support/TestPaths.h"
#include "../TempLog.h"

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;

// A test object behind interface I that answers no other interface and frees itself.
template <class I>
class Counted : public I {
public:
    HRESULT QueryInterface(const GUID&, void** out) noexcept override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return count_.Increment(); }
    uint32_t Release() noexcept override {
        // The count is kept in a local because the object, and count_ with it, may be gone by the
        // return.
        const uint32_t n = count_.Decrement();
        if (n == 0) delete this;
        return n;
    }

protected:
    // Virtual, so that "delete this" in Release also destroys the derived fake and its buffers.
    virtual ~Counted() = default;

private:
    RefCount count_;
};

// An input stream over bytes that answers at most `step` bytes a call, and -1 once `failAt`
// bytes have gone out, as a failed request does.
class FakeInput final : public Counted<IInputStream> {
public:
    FakeInput(Bytes data, int32_t step, size_t failAt = SIZE_MAX)
        : data_(std::move(data)), step_(step), failAt_(failAt) {}

    int32_t Read(void* buffer, int32_t count) noexcept override {
        // Checked before the end of data, so a failAt equal to the data's size gives -1 where a
        // plain stream would give 0.
        if (pos_ >= failAt_) return -1;
        // At the end data_.size() - pos_ is 0, so the answer is 0, which stands for a normal end.
        const size_t n = std::min({static_cast<size_t>(count), static_cast<size_t>(step_), data_.size() - pos_});
        if (n) std::memcpy(buffer, data_.data() + pos_, n);
        pos_ += n;
        return static_cast<int32_t>(n);
    }
    void Close() noexcept override {}

private:
    Bytes data_;
    int32_t step_;
    size_t failAt_;
    size_t pos_ = 0;
};

// An output stream that takes a set number of writes and then refuses.
class FakeOutput final : public Counted<IOutputStream> {
public:
    explicit FakeOutput(int accepted = 1000) : accepted_(accepted) {}
    bool Write(const void* data, int32_t size) noexcept override {
        // The test uses the value before the decrement: FakeOutput(0) refuses its first write, and
        // FakeOutput(1) would take one and refuse the second.
        if (accepted_-- <= 0) return false;
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return true;
    }
    bool Close() noexcept override {
        ++closed;
        return true;
    }

    Bytes bytes;
    int closed = 0;

private:
    int accepted_;
};

// Puts the new object straight into a ComPtr, so the last Release frees it even when a test fails
// half-way.
template <class T, class... A>
ComPtr<T> Make(A&&... args) {
    return ComPtr<T>(new T(std::forward<A>(args)...));
}

// The 20000-byte block is longer than a step of 8192, so at that step it has to be put together
// from several reads, while the many small numbers make items straddle the borders between reads.
Bytes SampleStream() {
    TMemoryTaggedWriter w;
    w.PutSignature();
    for (int i = 0; i < 3000; ++i) w.PutInt(1, i);
    w.PutString(2, "Привет");
    w.PutBytes(3, Bytes(20000, 0x5A));
    return std::move(w).ToByteArray();
}

// Items must be read in the order they were put. ASSERT_EQ leaves the helper at the first wrong
// number, which avoids thousands of follow-up failures, and a final tag of 0 means that nothing is
// left over.
void ExpectSample(TTaggedReader& r) {
    r.GetSignature();
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(r.GetInt(1), i);
    EXPECT_EQ(r.GetString(2), "Привет");
    EXPECT_EQ(r.GetBytes(3), Bytes(20000, 0x5A));
    EXPECT_EQ(r.NextTag(), 0);
}

TEST(TaggedInputStream, ReadsAStreamInAnyPieces) {
    // A step of 1 splits every item that is longer than one byte, while 1 << 20 is more than the
    // whole sample and so never shortens a read.
    for (int32_t step : {1, 3, 100, 8192, 1 << 20}) {
        SCOPED_TRACE(step);
        TTaggedInputStream r(Make<FakeInput>(SampleStream(), step));
        ExpectSample(r);
    }
}

TEST(TaggedInputStream, SetStreamStartsOverOnlyForAnotherStream) {
    // Three empty items with the tags 1, 2 and 3, two bytes each. Setting the same stream again
    // keeps the place, so tag 2 follows; setting another drops the unread 3 and goes on with 7.
    auto first = Make<FakeInput>(Bytes{0x01, 0x00, 0x02, 0x00, 0x03, 0x00}, 1);
    TTaggedInputStream r(first);
    EXPECT_EQ(r.NextTag(), 1);
    r.SetStream(first);
    EXPECT_EQ(r.NextTag(), 2);
    r.SetStream(Make<FakeInput>(Bytes{0x07, 0x00}, 8192));
    EXPECT_EQ(r.NextTag(), 7);
    EXPECT_EQ(r.NextTag(), 0);
}

TEST(TaggedInputStream, FailedAndCutStreams) {
    // A failed request (-1) is an error, never a quiet end; data cut inside an item is the
    // format's error.
    TTaggedInputStream failed(Make<FakeInput>(Bytes{0x01, 0x00, 0x02, 0x00}, 1, 2));
    EXPECT_EQ(failed.NextTag(), 1);
    try {
        failed.NextTag();
        ADD_FAILURE() << "no exception";
    } catch (const EInputStream& e) {
        EXPECT_EQ(e.Message(), "Неизвестная ошибка чтения из потока TTaggedInputStream");
    }
    // This stream ends with an ordinary 0 and not with -1, so the reader itself has to notice that
    // the item it is in is incomplete.
    TTaggedInputStream cut(Make<FakeInput>(Bytes{0x01, 0x04, 0x01}, 8192));
    try {
        cut.GetInt();
        ADD_FAILURE() << "no exception";
    } catch (const TaggedReaderException& e) {
        EXPECT_EQ(e.Message(), "Неожиданный конец данных");
    }
}

TEST(TaggedOutputStream, WritesIntoTheStream) {
    auto out = ComPtr<TMemoryOutput>(new TMemoryOutput);
    TTaggedOutputStream w(out);
    const Bytes sample = SampleStream();
    TMemoryTaggedReader source(sample);
    while (source.NextTag()) source.TransferTag(w);
    // Sends on whatever is still staged; before this the output may lack the tail of the data.
    w.Flush();
    EXPECT_EQ(out->ToByteArray(), sample);
    EXPECT_TRUE(w.CloseStream());
    // Closing the stream closes the memory output, which empties it, so the bytes have to be
    // compared before CloseStream.
    EXPECT_TRUE(out->ToByteArray().empty());
}

TEST(TaggedOutputStream, SwitchingDropsWhatIsStaged) {
    auto first = Make<FakeOutput>();
    auto second = Make<FakeOutput>();
    TTaggedOutputStream w(first);
    w.PutEmpty(1);
    w.PutEmpty(2);
    w.SetStream(first);  // the same stream keeps the staged items
    // Items 1 and 2 have not been flushed, so they reach neither stream, and the second one
    // receives just item 3 as the bytes 03 00.
    w.SetStream(second);
    w.PutEmpty(3);
    w.Flush();
    EXPECT_TRUE(first->bytes.empty());
    EXPECT_EQ(second->bytes, (Bytes{0x03, 0x00}));
    w.CloseStream();
    EXPECT_EQ(second->closed, 1);
}

TEST(TaggedOutputStream, RefusedWriteRaises) {
    TTaggedOutputStream w(Make<FakeOutput>(0));
    // Putting an item only stages it, so the refusal comes to light in Flush.
    w.PutInt(1, 1);
    try {
        w.Flush();
        ADD_FAILURE() << "no exception";
    } catch (const EOutputStream& e) {
        EXPECT_EQ(e.Message(), "Неизвестная ошибка записи в поток TTaggedOutputStream");
    }
}

TEST(MemoryOutput, GrowsAndEmpties) {
    ComPtr<TMemoryOutput> out(new TMemoryOutput);
    const Bytes big(5000, 0x11);
    EXPECT_TRUE(out->Write(big.data(), 5000));
    // The first write gets exactly the room it needs. One byte more then raises the capacity to
    // 11024, which is 2 * 5000 + 1024, so small writes that follow need no new allocation.
    EXPECT_EQ(out->Capacity(), 5000u);
    EXPECT_TRUE(out->Write("\x22", 1));
    EXPECT_EQ(out->Capacity(), 11024u);
    // A null pointer with size 0 and a negative size both report success and add nothing.
    EXPECT_TRUE(out->Write(nullptr, 0));
    EXPECT_TRUE(out->Write("x", -5));
    Bytes expected = big;
    expected.push_back(0x22);
    EXPECT_EQ(out->ToByteArray(), expected);
    EXPECT_TRUE(out->Close());
    EXPECT_TRUE(out->ToByteArray().empty());
}

TEST(MemoryOutput, InterfacesAndCounting) {
    ComPtr<TMemoryOutput> out(new TMemoryOutput);
    EXPECT_TRUE(out.As<IOutputStream>());
    EXPECT_TRUE(out.As<IUnknown>());
    EXPECT_FALSE(out.As<IInputStream>());
    ComPtr<IOutputStream> held = out.As<IOutputStream>();
    out.Reset();
    EXPECT_TRUE(held->Write("ab", 2));  // still alive through the other reference
    held.Reset();                       // the last release frees it (the leak checker watches)
}

// Releasing what was never counted is the caller's bug: it is logged as the other bases log it,
// and the process and the object go on.
TEST(MemoryOutput, ReleaseOfAnUncountedObjectIsLogged) {
    test::TempLog log;
    auto* out = new TMemoryOutput;
    // The count is 0 here, and Release must neither wrap it round to 4294967295 nor delete the
    // object, which is used again below.
    EXPECT_EQ(out->Release(), 0u);
    const std::string errors = test::TempLog::Read(log.LogFolder() + "Kiv.err");
    EXPECT_NE(errors.find("Release without a reference"), std::string::npos) << errors;
    EXPECT_TRUE(out->Write("ab", 2));
    EXPECT_EQ(out->AddRef(), 1u);
    EXPECT_EQ(out->Release(), 0u);  // the count was left at 0: this frees it (the leak checker watches)
}

TEST(InputStream, ReadsAndRefusesEverythingElse) {
    TInputStream device(Make<FakeInput>(Bytes{1, 2, 3, 4, 5, 6, 7}, 3));
    char buffer[16];
    EXPECT_EQ(device.read(buffer, 2), 2);
    // Five bytes remain and the stream gives at most three a call, so readAll has to go on after a
    // short read instead of taking it for the end.
    const QByteArray rest = device.readAll();
    EXPECT_EQ(rest, QByteArray("\x03\x04\x05\x06\x07", 5));
    EXPECT_TRUE(device.isSequential());

    const std::string wrong = "Вызван неправильный метод объекта ";
    try {
        device.write("x", 1);
        ADD_FAILURE() << "no exception";
    } catch (const EInputStream& e) {
        EXPECT_EQ(e.Message(), wrong + "TInputStream.Write");
    }
    // size() and pos() raise too, and under the name of Seek, so all three queries share one
    // message.
    for (const auto& query : std::vector<std::function<void()>>{[&] { device.seek(0); }, [&] { (void)device.size(); },
                                                                [&] { (void)device.pos(); }}) {
        try {
            query();
            ADD_FAILURE() << "no exception";
        } catch (const EInputStream& e) {
            EXPECT_EQ(e.Message(), wrong + "TInputStream.Seek");
        }
    }
}

TEST(InputStream, FeedsADeviceReader) {
    // Reads of 777 bytes end in the middle of items, so the device has to join the pieces without
    // losing or repeating a byte.
    TInputStream device(Make<FakeInput>(SampleStream(), 777));
    TStreamTaggedReader r(&device);
    ExpectSample(r);
}

class TempStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per test, so that tests run side by side do not share it.
        folder_ = std::filesystem::path(kivtest::BuildDir()) / "tmp" /
                  (std::string("TempStreamTest.") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left; NamedFileMustBeNew, for one, would fail on
        // an old file.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        const char* old = std::getenv("TMPDIR");
        // Copied at once, because the setenv below may invalidate the pointer from getenv. hadTmp_
        // keeps an unset variable apart from an empty one, so TearDown can restore either.
        if (old) oldTmp_ = old;
        hadTmp_ = old != nullptr;
        setenv("TMPDIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        if (hadTmp_)
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path folder_;
    std::string oldTmp_;
    bool hadTmp_ = false;
};

TEST_F(TempStreamTest, FilesArePrivateAndGoneAfterDestroy) {
    // Declared outside the block, because the names are needed after the streams are gone.
    std::string first, second;
    {
        TTempStream a;
        TTempStream b;
        first = a.FileName();
        second = b.FileName();
        EXPECT_NE(first, second);
        // The files go into a subfolder named after the user id and not into TMPDIR itself, so its
        // mode of 0700 shuts out other users.
        const std::filesystem::path own = folder_ / ("kiv-" + std::to_string(getuid()));
        EXPECT_EQ(std::filesystem::path(first).parent_path(), own);
        struct stat st;
        ASSERT_EQ(stat(own.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_EQ(stat(first.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        EXPECT_EQ(a.write("tagged", 6), 6);
        // Writing leaves the position at 6, so without going back to the start readAll would
        // return nothing.
        ASSERT_TRUE(a.seek(0));
        EXPECT_EQ(a.readAll(), QByteArray("tagged"));
    }
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_FALSE(std::filesystem::exists(second));
}

TEST_F(TempStreamTest, NamedFileMustBeNew) {
    const std::string name = (folder_ / "named").string();
    {
        TTempStream named(name);
        EXPECT_TRUE(std::filesystem::exists(name));
        EXPECT_THROW(TTempStream again(name), LastError);
        EXPECT_TRUE(std::filesystem::exists(name));  // the failed attempt leaves the other's file
    }
    // Destroying the stream removes a named file too, which also frees the name for the link made
    // next.
    EXPECT_FALSE(std::filesystem::exists(name));
    // A link in the file's place is not followed.
    const std::string target = (folder_ / "target").string();
    // The target does not exist, so an open that followed the link would create it, and the last
    // check would find it.
    std::filesystem::create_symlink(target, name);
    EXPECT_THROW(TTempStream link(name), LastError);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(TempStreamTest, ForeignFolderIsRefused) {
    // The private folder's place taken by a link: no temporary file is made through it.
    const std::filesystem::path elsewhere = folder_ / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    // The link sits exactly where the stream expects its own folder, so the constructor has to
    // check what is there and not merely that something exists.
    std::filesystem::create_directory_symlink(elsewhere, folder_ / ("kiv-" + std::to_string(getuid())));
    EXPECT_THROW(TTempStream t, LastError);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

}  // namespace
}  // namespace kiv
