// The host's asynchronous executor: one request at a time, posted by Start and then polled,
// waited for and read by the caller. Used from one host thread at a time; it takes no lock of its
// own (the request's data lock guards what the I/O threads write).
#pragma once

#include <atomic>
#include <cstdint>

#include "kivnet/adt/memory/Heap.h"
#include "kivnet/requests/ExecutorRequest.h"
#include "kivnet/requests/RequestRoute.h"
#include "rtl/intf/net/Errors_intf.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class AssyncRequest;

class AsyncExecutor final : public kiv::IAsyncExecutor, public adt::HeapObject {
public:
    enum State : int32_t { kIdle = 0, kRunning = 1, kDone = 2, kFailed = 3, kCancelled = 4 };
    static constexpr int32_t kChunkedResult = 1;
    static constexpr int32_t kMayWaitForConnection = 2;
    // What Wait answers when the time ran out.
    static constexpr int32_t kWaitTimeout = 258;

    // One reference, the caller's; owner becomes the context's owner node.
    // Its requests go on the route (see RequestRoute.h); kAnyRoute: on any connection.
    explicit AsyncExecutor(double owner = 0, uint32_t route = kAnyRoute) noexcept;
    AsyncExecutor(const AsyncExecutor&) = delete;
    AsyncExecutor& operator=(const AsyncExecutor&) = delete;

    // No interfaces by id.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;

    void Start(const kiv::TRequestHeader& header, const void* params, int32_t paramsSize) noexcept override;
    void Cancel(const char* reason) noexcept override;
    int32_t GetState() noexcept override;
    void GetProgress(char* text, int32_t bufferSize, int32_t& percent) noexcept override;
    void GetResult(kiv::IUnknown** result, kiv::IError** error) noexcept override;
    void GetServerRequestState(std::vector<uint8_t>& bytes, int32_t knownDepth) noexcept override;
    void MarkSynchronous() noexcept override;
    void GetResultInfo(std::vector<uint8_t>& info) noexcept override;
    void SetOptions(int32_t options) noexcept override;
    bool SendChunk(const void* data, int32_t size) noexcept override;
    bool NeedsChunk() noexcept override;
    void WaitChunkRequest(kiv::IInputStream** chunk) noexcept override;
    void SetChunkContainer(kiv::IChunkContainer* container) noexcept override;
    int32_t Wait(int32_t milliseconds) noexcept override;
    void SetContext(const kiv::TExecutorContext* context) noexcept override;
    void SetNote(const std::string& note) noexcept override;
    bool GetStateInfo(kiv::TRequestStateInfo& info) noexcept override;
    bool GetResultBytes(std::vector<uint8_t>& bytes, kiv::IError** error) noexcept override;

private:
    ~AsyncExecutor();
    void DropRequest() noexcept;
    // An Error of the request's three texts into *error when error is not nil.
    void StoreRequestError(kiv::IError** error) const;

    std::atomic<int32_t> count_{1};
    int32_t options_ = 0;
    int32_t state_ = kIdle;
    bool cancelled_ = false;
    bool synchronous_ = false;
    AssyncRequest* request_ = nullptr;
    ExecutorTags tags_;
    kiv::ComPtr<kiv::IChunkContainer> container_;
};

}  // namespace kivnet
