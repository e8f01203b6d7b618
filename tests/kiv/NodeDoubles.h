// Stand-ins of the session's executors, node-content cache and errors for the tests of the node
// requests: they record what is sent and answer what the test scripts.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../support/BytesInput.h"
#include "../support/NullNodesStorageOperations.h"
#include "../support/NullSessionOperations.h"
#include "../support/StateConnection.h"
#include "rtl/intf/net/Streams_intf.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv::test {

// Fills an out parameter and adds the reference that its receiver then owns and must release. A
// null object gives a null result and no reference.
template <class T, class I>
void HandOut(T* object, I** out) {
    *out = object;
    if (object) object->AddRef();
}

using kivtest::TBytesInput;

// An error with a fixed message, returned as both text and message, and optional extra text. The
// pointers point into the object's own strings, so they are valid only while the error is held.
class TTestError : public TImplements<TInterfacedObject, IError> {
public:
    explicit TTestError(std::string message, std::string extra = {}) : m_(std::move(message)), x_(std::move(extra)) {}
    const char* GetText() noexcept override { return m_.c_str(); }
    const char* GetMessage() noexcept override { return m_.c_str(); }
    const char* GetExtraText() noexcept override { return x_.c_str(); }
    const char* GetDetailing() noexcept override { return ""; }

private:
    std::string m_, x_;
};

// One request as it was sent. The body is a copy, so a test can inspect it after the sender's
// buffer is gone.
struct TSentRequest {
    uint32_t code = 0;
    double nodeId = 0;
    int32_t sessionId = 0;
    std::vector<uint8_t> body;
};

inline TSentRequest Sent(const TRequestHeader& h, const void* data, size_t size) {
    // Null data gives an empty body whatever size says, so nothing is read through the null
    // pointer.
    const auto* p = static_cast<const uint8_t*>(data);
    return {h.RequestID, h.NodeID, h.SessionID, std::vector<uint8_t>(p, p + (p ? size : 0))};
}

// Answers every request with reply, or with error (and ok saying how ExecuteBytes answers).
class TRecordingSync : public TImplements<TInterfacedObject, ISyncExecutor> {
public:
    std::vector<TSentRequest> sent;
    std::vector<uint8_t> reply;
    // An empty string means no error; Execute then answers with reply.
    std::string error;
    // Used by ExecuteBytes alone and independent of error: with error set and ok left true, the
    // caller receives both an error and the reply.
    bool ok = true;

    void Execute(const TRequestHeader& header, const void* params, int32_t size, IUnknown** result,
                 IError** err) noexcept override {
        sent.push_back(Sent(header, params, static_cast<size_t>(size)));
        *result = nullptr;
        *err = nullptr;
        // Exactly one of the two outputs is filled. The stream is stored as an IInputStream
        // pointer in the IUnknown slot, so the receiver has to read it back as that interface.
        if (!error.empty())
            HandOut(new TTestError(error), err);
        else
            HandOut(static_cast<IInputStream*>(new TBytesInput(reply)), reinterpret_cast<IInputStream**>(result));
    }
    bool ExecuteBytes(const TRequestHeader& header, const std::vector<uint8_t>& params, std::vector<uint8_t>& result,
                      IError** err) noexcept override {
        sent.push_back(Sent(header, params.data(), params.size()));
        *err = nullptr;
        if (!error.empty()) HandOut(new TTestError(error), err);
        // When ok is false the caller's result keeps whatever it held before the call.
        if (ok) result = reply;
        return ok;
    }
    bool ExecuteBytesEx(const TRequestHeader&, const std::vector<uint8_t>&, const std::vector<uint8_t>&,
                        std::vector<uint8_t>&, IError**) noexcept override {
        // The call is not scripted, so its use fails the test; the failure is not fatal and the
        // caller still gets an answer.
        ADD_FAILURE() << "ExecuteBytesEx";
        return false;
    }
    void ExecuteBytesWithInfo(const TRequestHeader&, const std::vector<uint8_t>&, std::vector<uint8_t>&,
                              std::vector<uint8_t>&, IError**) noexcept override {
        ADD_FAILURE() << "ExecuteBytesWithInfo";
    }
    void ExecuteWithInfo(const TRequestHeader&, const std::vector<uint8_t>&, IUnknown**, std::vector<uint8_t>&,
                         IError**) noexcept override {
        ADD_FAILURE() << "ExecuteWithInfo";
    }
    void SetChunkReceiver(IChunkReceiver*) noexcept override {}
    void SetChunkContainer(IChunkContainer*) noexcept override {}
    void SetContext(const TExecutorContext*) noexcept override {}
    void SetNote(const std::string&) noexcept override {}
};

// An asynchronous executor whose state, result and chunks the test sets.
class TScriptedAsync : public TImplements<TInterfacedObject, IAsyncExecutor> {
public:
    std::vector<TSentRequest> started;
    // 0 before Start, 1 once started, 2 finished with a reply, 3 or 4 ended with an error; Cancel
    // sets 4.
    int32_t state = 0;
    int32_t options = 0;
    bool synchronous = false;
    std::vector<uint8_t> reply;
    std::string error;
    // Chunks still to be handed out, front first; NeedsChunk answers true as long as one is left.
    std::deque<std::vector<uint8_t>> chunks;
    int waits = 0;
    // Called by Wait and WaitChunkRequest before they answer, standing for the network's threads.
    std::function<void(TScriptedAsync&)> onWait;

    void Start(const TRequestHeader& header, const void* params, int32_t size) noexcept override {
        started.push_back(Sent(header, params, static_cast<size_t>(size)));
        // Overwrites a state set beforehand, so a test that wants 2 or 3 sets it after Start,
        // usually from onWait.
        state = 1;
    }
    // Applies in whatever state the request is, even after it finished: GetResult then gives an
    // error and no longer the reply.
    void Cancel(const char*) noexcept override { state = 4; }
    int32_t GetState() noexcept override { return state; }
    void GetProgress(char*, int32_t, int32_t& percent) noexcept override { percent = -1; }
    void GetResult(IUnknown** result, IError** err) noexcept override {
        *result = nullptr;
        *err = nullptr;
        if (state == 2)
            HandOut(static_cast<IInputStream*>(new TBytesInput(reply)), reinterpret_cast<IInputStream**>(result));
        // An error object is made even when the error text is empty, unlike in TRecordingSync. In
        // states 0 and 1 both outputs stay null.
        if (state == 3 || state == 4) HandOut(new TTestError(error), err);
    }
    void GetServerRequestState(std::vector<uint8_t>&, int32_t) noexcept override {}
    void MarkSynchronous() noexcept override { synchronous = true; }
    void GetResultInfo(std::vector<uint8_t>&) noexcept override {}
    void SetOptions(int32_t o) noexcept override { options = o; }
    bool SendChunk(const void*, int32_t) noexcept override { return false; }
    bool NeedsChunk() noexcept override { return !chunks.empty(); }
    void WaitChunkRequest(IInputStream** chunk) noexcept override {
        ++waits;
        // Runs before the queue is looked at, so a chunk the hook adds is handed out by this same
        // call. With no chunk the answer is null at once, without blocking.
        if (onWait) onWait(*this);
        *chunk = nullptr;
        if (chunks.empty()) return;
        HandOut(static_cast<IInputStream*>(new TBytesInput(chunks.front())), chunk);
        chunks.pop_front();
    }
    void SetChunkContainer(IChunkContainer*) noexcept override {}
    int32_t Wait(int32_t) noexcept override {
        ++waits;
        // Ignores the timeout and answers 1 at once. A caller that loops until the state changes
        // therefore needs a hook that changes it, or the loop does not end.
        if (onWait) onWait(*this);
        return 1;
    }
    void SetContext(const TExecutorContext*) noexcept override {}
    void SetNote(const std::string&) noexcept override {}
    bool GetStateInfo(TRequestStateInfo&) noexcept override { return false; }
    bool GetResultBytes(std::vector<uint8_t>&, IError**) noexcept override { return false; }
};

// The node-content cache's calls, recorded as text, with the prefetch answers the test sets.
class TRecordingStorage : public kivtest::NullNodesStorageOperations<TImplements<TInterfacedObject, INodesStorage>> {
public:
    std::vector<std::string> calls;
    struct TParams {
        // Also the answer for a node without an entry in params.
        int32_t answer = 2;
        uint32_t size = 0;
        uint32_t checksum = 0;
    };
    std::map<double, TParams> params;
    std::map<double, std::string> contents;  // what ContentPrefetched stored as bytes

    bool GetContent(double, int64_t&, std::vector<uint8_t>&, IError**, uint32_t&) noexcept override { return false; }
    void ClearCache() noexcept override { calls.push_back("ClearCache"); }
    // The two methods leave different texts: the 1 marks this one, and the plain OutOfDate belongs
    // to SetContentOutOfDate2.
    void SetContentOutOfDate(double id) noexcept override { calls.push_back("OutOfDate1 " + Id(id)); }
    void SetContentOutOfDate2(double id) noexcept override { calls.push_back("OutOfDate " + Id(id)); }
    int32_t GetPrefetchParams(double id, bool, uint32_t& size, uint32_t& checksum) noexcept override {
        // Looked up with count first, because indexing the map with an unknown id would add an
        // entry to it.
        const TParams p = params.count(id) ? params[id] : TParams{};
        size = p.size;
        checksum = p.checksum;
        return p.answer;
    }
    void ContentPrefetched(double id, double source, bool, int64_t& stamp, const void* data,
                           uint32_t size) noexcept override {
        std::string line = "Prefetched " + Id(id) + " src " + Id(source) + " stamp " + std::to_string(stamp);
        // Node 105 from source 30 with stamp 7 and the bytes ab gives: Prefetched 105 src 30 stamp
        // 7 bytes ab. With null data the line ends after the stamp and contents stays unchanged.
        if (data) {
            line += " bytes " + std::string(static_cast<const char*>(data), size);
            contents[id] = std::string(static_cast<const char*>(data), size);
        }
        calls.push_back(line);
    }

    // Drops the fraction, so ids that differ only behind the decimal point look alike in calls.
    static std::string Id(double id) { return std::to_string(static_cast<long long>(id)); }
};

// A session whose executors and node-content cache are the given ones (each executor handed out
// once, in order).
class TScriptedSession : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    // The same executor is handed out at each request, so its sent list gathers them all; the
    // asynchronous ones are used up one by one.
    ComPtr<ISyncExecutor> sync;
    std::deque<ComPtr<IAsyncExecutor>> asyncs;
    ComPtr<INodesStorage> storage;
    int asyncsMade = 0;

    void CreateSyncExecutor(ISyncExecutor** out) noexcept override { HandOut(sync.Get(), out); }
    void CreateAsyncExecutor(IAsyncExecutor** out) noexcept override {
        *out = nullptr;
        // Counted before the queue is checked, so requests that got a null executor are included.
        ++asyncsMade;
        if (asyncs.empty()) return;
        HandOut(asyncs.front().Get(), out);
        asyncs.pop_front();
    }
    void GetNodesStorage(INodesStorage** out) noexcept override { HandOut(storage.Get(), out); }
};

// A session whose connection is logged in (state 1 unless told), of a user and a server version.
class TConnectedSession : public TScriptedSession {
public:
    ComPtr<kivtest::TStateConnection> connection{new kivtest::TStateConnection};
    double userId = 0;
    void GetLoginInfo(double* id, char*, int32_t, int32_t*) noexcept override {
        // Only the id is filled; the name and the value keep what the caller put there.
        if (id) *id = userId;
    }
    void GetConnection(IConnection** out) noexcept override { HandOut(connection.Get(), out); }
    // Packs 5.2.156 into one number: the first part in the top byte, the second in the next, the
    // third in the low 16 bits, which makes 84017308.
    int32_t GetServerVersion() noexcept override { return (5 << 24) | (2 << 16) | 156; }
};

// Tagged bytes without a signature item, built item by item.
class TItems {
public:
    // The numeric setters store the value's bytes as they lie in memory, so the item follows the
    // machine's byte order.
    TItems& Int(TBinTag t, int32_t v) { return Put(t, &v, 4); }
    TItems& Uint(TBinTag t, uint32_t v) { return Put(t, &v, 4); }
    TItems& I64(TBinTag t, int64_t v) { return Put(t, &v, 8); }
    TItems& Dbl(TBinTag t, double v) { return Put(t, &v, 8); }
    TItems& Bool(TBinTag t, bool v) {
        const uint8_t b = v;
        return Put(t, &b, 1);
    }
    TItems& Ansi(TBinTag t, std::string_view v) { return Put(t, v.data(), v.size()); }
    TItems& Empty(TBinTag t) { return Put(t, nullptr, 0); }
    TItems& Raw(TBinTag t, const std::vector<uint8_t>& b) { return Put(t, b.data(), b.size()); }
    // Wraps the other builder's items as the data of a single item, whereas Append adds them at
    // the same level.
    TItems& Nested(TBinTag t, const TItems& nested) { return Raw(t, nested.bytes_); }
    TItems& Append(const TItems& more) {
        // The argument must be another builder, since a vector may not insert a range of its own
        // elements into itself.
        bytes_.insert(bytes_.end(), more.bytes_.begin(), more.bytes_.end());
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    TItems& Put(TBinTag t, const void* data, size_t size) {
        const std::vector<uint8_t> item = MakeTag(t, data, size);
        bytes_.insert(bytes_.end(), item.begin(), item.end());
        return *this;
    }
    std::vector<uint8_t> bytes_;
};

// "tag:size:hex ..." of tagged bytes, for readable comparisons.
inline std::string Describe(const std::vector<uint8_t>& bytes) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    // Bytes that are not well-formed items are shown whole as hex after raw:, so a failed
    // comparison still displays them.
    if (!TTaggedReader::VerifyTags(bytes)) {
        out = "raw:";
        for (uint8_t b : bytes) {
            out += hex[b >> 4];
            out += hex[b & 15];
        }
        return out;
    }
    TMemoryTaggedReader r(bytes.data(), bytes.size());
    // Tag 0 ends the loop, so it cannot appear as an item in the text.
    while (const TBinTag tag = r.NextTag()) {
        const std::vector<uint8_t> data = r.GetBytes();
        if (!out.empty()) out += ' ';
        // On a little-endian machine Int(3, 1) becomes 3:01000000, and an item without data, such
        // as Empty(25), becomes 25: with nothing after the colon.
        out += std::to_string(tag) + ":";
        for (uint8_t b : data) {
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

}  // namespace kiv::test
