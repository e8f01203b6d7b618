// The operations of a stand-in node storage that a test does not script: reads and writes answer
// false, the cache operations do nothing, and no copy is held (prefetch state 2). Base supplies the
// interface's counting; the stand-in writes GetContent itself.
#pragma once

#include <string>
#include <vector>

#include "rtl/intf/net/kivnet_intf.h"

namespace kivtest {

template <class Base>
class NullNodesStorageOperations : public Base {
public:
    bool GetTranslatedContent(double, std::vector<uint8_t>&, kiv::IError**) noexcept override { return false; }
    bool SetContent(double, int64_t&, const void*, uint32_t, kiv::IError**) noexcept override { return false; }
    int32_t GetContentChangeNo(double) noexcept override { return 0; }
    void PrefetchContent(double) noexcept override {}
    void ClearCache() noexcept override {}
    bool GetAsyncContent(double, int32_t, kiv::IAsyncContent**, kiv::IError**) noexcept override { return false; }
    void SetContentOutOfDate(double) noexcept override {}
    void SetContentOutOfDate2(double) noexcept override {}
    void DumpCache(std::string&) noexcept override {}
    void GetConfigContent(double, std::vector<uint8_t>&) noexcept override {}
    void SetConfigContent(double, const void*, uint32_t) noexcept override {}
    int32_t GetPrefetchParams(double, bool, uint32_t&, uint32_t&) noexcept override { return 2; }
    void ContentPrefetched(double, double, bool, int64_t&, const void*, uint32_t) noexcept override {}
};

}  // namespace kivtest
