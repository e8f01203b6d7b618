// The operations of a stand-in rowset sorting of which only a few matter: each answers as the
// sorting of a rowset with no sort fields that cannot sort by hand or by value getters would
// (0, false, -1, nothing done). Base supplies QueryInterface, AddRef and Release; a stand-in
// overrides the operations its test reads.
#pragma once

#include <cstdint>

#include "rtl/intf/net/kivnet_intf.h"

namespace kivtest {

template <class Base>
class NullRowsetSortingOperations : public Base {
public:
    int32_t GetSortFieldCount() noexcept override { return 0; }
    bool GetSortField(int32_t, kiv::TSortFieldInfo&) noexcept override { return false; }
    bool SetSort(const kiv::TSortFieldInfo*, int32_t, kiv::IError** error) noexcept override {
        *error = nullptr;
        return false;
    }
    void SetDefaultSort(kiv::IError** error) noexcept override { *error = nullptr; }
    bool AddSortField(int32_t, int32_t, bool, kiv::IError**) noexcept override { return false; }
    bool RemoveSortField(int32_t, int32_t, kiv::IError**) noexcept override { return false; }
    bool ToggleSortDirection(int32_t, int32_t, kiv::IError**) noexcept override { return false; }
    int32_t IndexOfSortField(int32_t, int32_t) noexcept override { return -1; }
    bool CanCustomSort() noexcept override { return false; }
    void CustomMoveRow(int32_t, int32_t, kiv::IError**) noexcept override {}
    void MarkSortAsCustom() noexcept override {}
    void SortByValueGetter(int32_t, bool, kiv::ISortValueGetter*, bool, kiv::IError**) noexcept override {}
    void AddValueGetterSort(int32_t, bool, kiv::ISortValueGetter*, kiv::IError**) noexcept override {}
    bool GetValueGetterSortDirection(kiv::ISortValueGetter*, int32_t, bool&) noexcept override { return false; }
    bool IsSortValueGetter(kiv::ISortValueGetter*) noexcept override { return false; }
    bool SupportsValueGetterSort() noexcept override { return false; }
    void ClearValueGetterSort() noexcept override {}
    bool GetLocalSortEnabled() noexcept override { return false; }
    void SetLocalSortEnabled(bool, kiv::IError**) noexcept override {}
};

}  // namespace kivtest
