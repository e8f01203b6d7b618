// The session operations of a stand-in session that only its identity and count matter for: each
// stores nil or does nothing. Base supplies QueryInterface, AddRef and Release.
#pragma once

#include "rtl/intf/kivnet_intf.h"

namespace kivtest {

template <class Base>
class NullSessionOperations : public Base {
public:
    void GetConnection(kiv::IConnection** out) noexcept override { *out = nullptr; }
    void GetNodesStorage(kiv::INodesStorage** out) noexcept override { *out = nullptr; }
    void CreateSyncExecutor(kiv::ISyncExecutor** out) noexcept override { *out = nullptr; }
    void CreateAsyncExecutor(kiv::IAsyncExecutor** out) noexcept override { *out = nullptr; }
    void SetNotifyWindow(kiv::INotifyWindow*) noexcept override {}
    void CreateDatamodel(double, const char*, double, kiv::IDatamodel** out) noexcept override { *out = nullptr; }
    void GetLoginInfo(double*, char*, int32_t, int32_t*) noexcept override {}
    void CreateSearchConditions(kiv::ISearchConditions** out) noexcept override { *out = nullptr; }
    void CreateDataDirect(kiv::IDataDirect** out) noexcept override { *out = nullptr; }
    void CreateObsolete(kiv::IUnknown** out) noexcept override { *out = nullptr; }
    void CreateLinksLookup(kiv::ILinksLookup** out) noexcept override { *out = nullptr; }
    void CreateTableRowLookup(double, double, kiv::ITableRowLookup** out) noexcept override { *out = nullptr; }
    void Close() noexcept override {}
};

}  // namespace kivtest
