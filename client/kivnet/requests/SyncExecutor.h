// The host's synchronous executor: each operation builds one executor request, posts it and waits
// for it on the caller's thread. Used from one host thread at a time; it takes no lock of its own.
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

class SyncExecutor final : public kiv::ISyncExecutor, public adt::HeapObject {
public:
    // One reference, the caller's; owner becomes the context's owner node.
    // Its requests go on the route (see RequestRoute.h); kAnyRoute: on any connection.
    explicit SyncExecutor(double owner = 0, uint32_t route = kAnyRoute) noexcept;
    SyncExecutor(const SyncExecutor&) = delete;
    SyncExecutor& operator=(const SyncExecutor&) = delete;

    // No interfaces by id.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;

    void Execute(const kiv::TRequestHeader& header, const void* params, int32_t paramsSize, kiv::IUnknown** result,
                 kiv::IError** error) noexcept override;
    bool ExecuteBytes(const kiv::TRequestHeader& header, const std::vector<uint8_t>& params,
                      std::vector<uint8_t>& result, kiv::IError** error) noexcept override;
    bool ExecuteBytesEx(const kiv::TRequestHeader& header, const std::vector<uint8_t>& params,
                        const std::vector<uint8_t>& extra, std::vector<uint8_t>& result,
                        kiv::IError** error) noexcept override;
    void ExecuteBytesWithInfo(const kiv::TRequestHeader& header, const std::vector<uint8_t>& params,
                              std::vector<uint8_t>& result, std::vector<uint8_t>& resultInfo,
                              kiv::IError** error) noexcept override;
    void ExecuteWithInfo(const kiv::TRequestHeader& header, const std::vector<uint8_t>& params, kiv::IUnknown** result,
                         std::vector<uint8_t>& resultInfo, kiv::IError** error) noexcept override;
    void SetChunkReceiver(kiv::IChunkReceiver* receiver) noexcept override;
    void SetChunkContainer(kiv::IChunkContainer* container) noexcept override;
    void SetContext(const kiv::TExecutorContext* context) noexcept override;
    void SetNote(const std::string& note) noexcept override;

private:
    // What one execution hands back: the request itself, its reply, its result info.
    struct Hand {
        kiv::IUnknown** request = nullptr;
        std::vector<uint8_t>* bytes = nullptr;
        std::vector<uint8_t>* info = nullptr;
    };
    ~SyncExecutor() = default;

    // Runs one request; true when it succeeded (the outputs of hand then filled), else false with
    // *error set, *cancelled telling whether the request was ended here rather than by the server.
    bool Run(const kiv::TRequestHeader& header, const void* params, uint32_t size, const std::vector<uint8_t>* extra,
             bool withNote, const Hand& hand, kiv::IError** error, bool* cancelled) noexcept;
    // The boolean operations' answer.
    bool RunBytes(const kiv::TRequestHeader& header, const std::vector<uint8_t>& params,
                  const std::vector<uint8_t>* extra, const Hand& hand, kiv::IError** error) noexcept;

    std::atomic<int32_t> count_{1};
    ExecutorTags tags_;
    kiv::ComPtr<kiv::IChunkReceiver> receiver_;
    kiv::ComPtr<kiv::IChunkContainer> container_;
};

// The bytes of a host array as the library reads them in place, and their count.
const uint8_t* HostBytes(const std::vector<uint8_t>& bytes) noexcept;
uint32_t HostLength(const std::vector<uint8_t>& bytes) noexcept;

}  // namespace kivnet
