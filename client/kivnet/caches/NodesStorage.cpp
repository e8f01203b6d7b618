#include "kivnet/caches/NodesStorage.h"

#include "kivnet/Startup.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/RequestRoute.h"

namespace kivnet {
namespace {

// Runs an operation with the storage's route current (the requests it makes go on its session's
// connection); a failure goes to the error out-parameter (and the log).
template <class F>
bool Guarded(uint32_t route, kiv::IError** error, F f) noexcept {
    const RequestRouteScope scope(route);
    return RunToError(error, f);
}

void ClearBytes(std::vector<uint8_t>& bytes) noexcept {
    if (kiv::IByteDynArrayManager* arrays = ByteDynArrayManager()) arrays->Clear(bytes);
}

}  // namespace

bool NodesStorage::FailOffline(kiv::IError** error, const char* operation) noexcept {
    SetErrorOut(error, "Соединение с сервером не активно", operation, nullptr);
    return false;
}

kiv::HRESULT NodesStorage::QueryInterface(const kiv::GUID&, void** out) noexcept {
    if (out) *out = nullptr;
    return kiv::E_NOINTERFACE;
}

bool NodesStorage::Read(int32_t mode, double nodeId, int64_t* stamp, std::vector<uint8_t>& bytes, kiv::IError** error,
                        uint32_t* checksum) noexcept {
    if (error) *error = nullptr;
    kiv::IByteDynArrayManager* arrays = ByteDynArrayManager();
    const bool read = Guarded(route_, error, [&] {
        adt::MemoryBuffer content;
        if (!cache_.GetContent(error, mode, stamp, content, checksum, nodeId)) return false;
        if (arrays) arrays->Assign(bytes, content.Data(), static_cast<int32_t>(content.Size()));
        return true;
    });
    if (!read) ClearBytes(bytes);
    return read;
}

bool NodesStorage::GetContent(double nodeId, int64_t& stamp, std::vector<uint8_t>& bytes, kiv::IError** error,
                              uint32_t& checksum) noexcept {
    if (offline_) {
        ClearBytes(bytes);
        return FailOffline(error, "Session::GetContent 2");
    }
    return Read(1, nodeId, &stamp, bytes, error, &checksum);
}

bool NodesStorage::GetTranslatedContent(double nodeId, std::vector<uint8_t>& bytes, kiv::IError** error) noexcept {
    if (offline_) return FailOffline(error, "Session::GetTranslatedContent");
    return Read(0, nodeId, nullptr, bytes, error, nullptr);
}

bool NodesStorage::SetContent(double nodeId, int64_t& stamp, const void* data, uint32_t size,
                              kiv::IError** error) noexcept {
    if (offline_) return FailOffline(error, "Session::SetContent");
    if (error) *error = nullptr;
    return Guarded(route_, error, [&] { return cache_.SetContent(nodeId, &stamp, data, size, error); });
}

int32_t NodesStorage::GetContentChangeNo(double nodeId) noexcept {
    int32_t changeNo = 0;
    if (offline_) return changeNo;
    Guarded(route_, nullptr, [&] {
        changeNo = cache_.GetContentChangeNo(nodeId);
        return true;
    });
    return changeNo;
}

void NodesStorage::PrefetchContent(double) noexcept {
    Guarded(route_, nullptr, [&] {
        cache_.PrefetchContent();
        return true;
    });
}

void NodesStorage::ClearCache() noexcept {
    if (offline_) return;
    Guarded(route_, nullptr, [&] {
        cache_.Clear();
        return true;
    });
}

bool NodesStorage::GetAsyncContent(double nodeId, int32_t flags, kiv::IAsyncContent** content,
                                   kiv::IError** error) noexcept {
    if (content) *content = nullptr;
    if (offline_) return FailOffline(error, "Session::GetAsyncContent");
    if (error) *error = nullptr;
    return Guarded(route_, error, [&] {
        AsyncContent* object = cache_.GetAsyncContent(nodeId, (flags & 1) != 0);
        if (content)
            *content = object;
        else
            object->Release();
        return true;
    });
}

void NodesStorage::SetContentOutOfDate(double nodeId) noexcept {
    if (offline_) return;
    Guarded(route_, nullptr, [&] {
        cache_.SetContentOutOfDate(nodeId);
        return true;
    });
}

void NodesStorage::SetContentOutOfDate2(double nodeId) noexcept { SetContentOutOfDate(nodeId); }

void NodesStorage::DumpCache(std::string& text) noexcept {
    if (offline_) return;
    Guarded(route_, nullptr, [&] {
        adt::StringBuilder dump;
        cache_.Dump(dump);
        if (kiv::IStringManager* strings = StringManager())
            strings->FromPCharLen(text, dump.c_str(), static_cast<int32_t>(dump.Length()));
        return true;
    });
}

void NodesStorage::GetConfigContent(double nodeId, std::vector<uint8_t>& bytes) noexcept {
    if (offline_) {
        ClearBytes(bytes);
        return;
    }
    Read(2, nodeId, nullptr, bytes, nullptr, nullptr);
}

void NodesStorage::SetConfigContent(double nodeId, const void* data, uint32_t size) noexcept {
    if (offline_) return;
    Guarded(route_, nullptr, [&] {
        cache_.SetConfigContent(nodeId, data, size);
        return true;
    });
}

int32_t NodesStorage::GetPrefetchParams(double nodeId, bool translated, uint32_t& size, uint32_t& checksum) noexcept {
    int32_t result = 0;
    if (offline_) return result;
    Guarded(route_, nullptr, [&] {
        result = cache_.GetPrefetchParams(translated, &size, &checksum, nodeId);
        return true;
    });
    return result;
}

void NodesStorage::ContentPrefetched(double nodeId, double sourceId, bool translated, int64_t& stamp, const void* data,
                                     uint32_t size) noexcept {
    if (offline_) return;
    Guarded(route_, nullptr, [&] {
        cache_.ContentPrefetched(translated, stamp, data, size, nodeId, sourceId);
        return true;
    });
}

}  // namespace kivnet
