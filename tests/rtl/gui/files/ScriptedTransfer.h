// A scripted server for the blob-file transfers: a session whose executors hand out given reply
// parts and then end well, with a stand-in checksum encoder. Shared by the download suite and the
// fuzz target of the reply readers.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../../../support/NullRowOperations.h"
#include "../../../support/NullSessionOperations.h"
#include "../../tools/CountedDouble.h"
#include "rtl/intf/net/Streams_intf.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv::test {

// Hands out one part from front to back. Read returns the number of bytes copied, which may be
// less than asked for, and 0 at the end: a part of 5 bytes read 3 at a time gives 3, 2, 0.
class PartStream : public TImplements<TInterfacedObject, IInputStream> {
public:
    explicit PartStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    int32_t Read(void* buffer, int32_t count) noexcept override {
        // at_ never passes the size, so the subtraction cannot wrap round.
        const size_t n = std::min(static_cast<size_t>(count), bytes_.size() - at_);
        // An empty vector may return a null data pointer, which memcpy must not get even for zero
        // bytes.
        if (n > 0) std::memcpy(buffer, bytes_.data() + at_, n);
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
    // Filled by the test before the reader starts; each inner vector is delivered as a stream of
    // its own.
    std::vector<std::vector<uint8_t>> parts;
    uint32_t started = 0;
    // The request id doubles as the started flag, so a header with id 0 would leave the state at
    // 0.
    void Start(const TRequestHeader& header, const void*, int32_t) noexcept override { started = header.RequestID; }
    void Cancel(const char*) noexcept override {}
    // Reports 2 as soon as it is started, whether or not parts are still waiting to be fetched.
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
    // Uses the same bound as WaitChunkRequest, so a true answer means that the next call there
    // yields a stream.
    bool NeedsChunk() noexcept override { return next_ < parts.size(); }
    void WaitChunkRequest(IInputStream** chunk) noexcept override {
        *chunk = nullptr;
        // With the parts used up the caller gets a null stream. Otherwise next_ moves on and the
        // new stream carries a reference that the caller has to release.
        if (next_ >= parts.size()) return;
        *chunk = new PartStream(parts[next_++]);
        (*chunk)->AddRef();
    }
    void SetChunkContainer(IChunkContainer*) noexcept override {}
    int32_t Wait(int32_t) noexcept override { return 1; }
    void SetContext(const TExecutorContext*) noexcept override {}
    void SetNote(const std::string&) noexcept override {}
    bool GetStateInfo(TRequestStateInfo&) noexcept override { return false; }
    // Success with no bytes and no error: what there is to read has come through the parts.
    bool GetResultBytes(std::vector<uint8_t>& bytes, IError** error) noexcept override {
        bytes.clear();
        *error = nullptr;
        return true;
    }

private:
    // Nothing sets this back, so the parts are played once, even if the session hands the executor
    // out again.
    size_t next_ = 0;
};

// 20 bytes that change with every byte fed; enough for readers that only compare checksums.
class StandInChecksum : public CountedDouble<ICheckSumEncoder> {
public:
    void Reset() noexcept override { sum_.assign(20, 0); }
    // Each slot becomes slot * 31 + byte, modulo 256: from zero, bytes 5 and then 7 in the same
    // slot give 5 and 162. Slots are counted from the start of each call, so the sum also depends
    // on how the data is cut into pieces; two sums are comparable when both were fed in the same
    // pieces.
    void Update(const void* data, int32_t size) noexcept override {
        const auto* p = static_cast<const uint8_t*>(data);
        for (int32_t i = 0; i < size; ++i)
            sum_[static_cast<size_t>(i) % 20] = static_cast<uint8_t>(sum_[static_cast<size_t>(i) % 20] * 31 + p[i]);
    }
    // Copies the sum and leaves it running, so it can be asked for midway.
    void GetResult(std::vector<uint8_t>& digest) noexcept override { digest = sum_; }

private:
    // Starts as 20 zeros, so an encoder that was never Reset behaves like one that was.
    std::vector<uint8_t> sum_ = std::vector<uint8_t>(20, 0);
};

// Every executor it makes is the one scripted executor.
class ScriptedSession : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    // Owned by the session and public, so a test can fill its parts beforehand and look at started
    // afterwards.
    ComPtr<ScriptedExecutor> executor{new ScriptedExecutor};
    void CreateAsyncExecutor(IAsyncExecutor** out) noexcept override {
        *out = executor.Get();
        // The caller releases what it was given; without this reference that release would use up
        // the session's own.
        executor->AddRef();
    }
    // Unlike the executor, an encoder is made anew per call, so two running sums do not mix.
    void CreateSHA1Encoder(ICheckSumEncoder** out) noexcept override {
        *out = new StandInChecksum;
        (*out)->AddRef();
    }
};

// A row 7 whose blob-file field is column 0; it holds no bytes and refuses uploaded files.
class ScriptedRow : public kivtest::NullRowOperations<CountedDouble<IDbRow>> {
public:
    int32_t GetState() noexcept override { return 2; }
    void GetID(double& v) noexcept override { v = 7; }
    // Whatever field is asked for, the answer is column 0.
    int32_t IndexOfField(int32_t) noexcept override { return 0; }
    bool SetBlobFile(int32_t, const std::vector<uint8_t>&, int64_t) noexcept override { return false; }
    int32_t GetColState(int32_t) noexcept override { return 0; }
    bool GetUploadedBlobFile(int32_t, std::vector<uint8_t>&) noexcept override { return false; }
    bool GetBlobBytes(int32_t, std::vector<uint8_t>&, IError**) noexcept override { return false; }
    // The getters from here on return false and leave their output arguments as the caller set
    // them.
    bool GetInt(int32_t, int32_t&, bool&) noexcept override { return false; }
    bool GetDouble(int32_t, double&, bool&) noexcept override { return false; }
    bool GetString(int32_t, char*, int32_t, bool&) noexcept override { return false; }
    bool GetUnicode(int32_t, char16_t*, int32_t, bool&) noexcept override { return false; }
};

}  // namespace kiv::test
