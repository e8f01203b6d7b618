// The node-content storage that the session hands to the host: each operation turns the host's
// byte arrays and texts into the cache's buffers and back, and catches every failure (a failure
// with an error out-parameter comes back there; the others are logged). An offline session has
// no server to ask: its storage answers neutrally, or fails with "Соединение с сервером не
// активно" and the operation's name as the extra text.
//
// Stamps are 64-bit (ms since 1970 UTC, as the callers pass them), not the 32-bit change number
// of older declarations, which cannot hold one; GetContent's last argument goes in as 0 and comes
// back as the content's checksum.
#pragma once

#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/requests/RequestRoute.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class NodesStorage final : public kiv::INodesStorage {
public:
    // owner: the object whose references the storage shares (nil: references are not counted).
    // The requests it makes go on the route (see RequestRoute.h).
    explicit NodesStorage(NodeContentCache& cache, kiv::IUnknown* owner = nullptr, bool offline = false,
                          uint32_t route = kAnyRoute) noexcept
        : cache_(cache), owner_(owner), offline_(offline), route_(route) {}

    // No interfaces by id; the references are the owner's.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return owner_ ? owner_->AddRef() : 1; }
    uint32_t Release() noexcept override { return owner_ ? owner_->Release() : 1; }

    bool GetContent(double nodeId, int64_t& stamp, std::vector<uint8_t>& bytes, kiv::IError** error,
                    uint32_t& checksum) noexcept override;
    bool GetTranslatedContent(double nodeId, std::vector<uint8_t>& bytes, kiv::IError** error) noexcept override;
    bool SetContent(double nodeId, int64_t& stamp, const void* data, uint32_t size,
                    kiv::IError** error) noexcept override;
    int32_t GetContentChangeNo(double nodeId) noexcept override;
    void PrefetchContent(double nodeId) noexcept override;
    void ClearCache() noexcept override;
    bool GetAsyncContent(double nodeId, int32_t flags, kiv::IAsyncContent** content,
                         kiv::IError** error) noexcept override;
    void SetContentOutOfDate(double nodeId) noexcept override;
    void SetContentOutOfDate2(double nodeId) noexcept override;
    void DumpCache(std::string& text) noexcept override;
    void GetConfigContent(double nodeId, std::vector<uint8_t>& bytes) noexcept override;
    void SetConfigContent(double nodeId, const void* data, uint32_t size) noexcept override;
    int32_t GetPrefetchParams(double nodeId, bool translated, uint32_t& size, uint32_t& checksum) noexcept override;
    void ContentPrefetched(double nodeId, double sourceId, bool translated, int64_t& stamp, const void* data,
                           uint32_t size) noexcept override;

private:
    // The content of a mode handed to the host's array: assigned on success, cleared on failure.
    bool Read(int32_t mode, double nodeId, int64_t* stamp, std::vector<uint8_t>& bytes, kiv::IError** error,
              uint32_t* checksum) noexcept;

    // Offline: fails with the offline error naming the operation.
    bool FailOffline(kiv::IError** error, const char* operation) noexcept;

    NodeContentCache& cache_;
    kiv::IUnknown* owner_;
    bool offline_;
    uint32_t route_;
};

}  // namespace kivnet
