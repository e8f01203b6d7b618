// The rowset of a datamodel's root source: at most one row, whose columns are the parameters
// (ParamRow). It is always loaded and never asks the server for anything; the operations that
// would move, add or remove rows do nothing.
#pragma once

#include <cstdint>
#include <string>

#include "kivnet/rowsets/rowset/Rowset.h"

namespace kivnet {

class ParamMetadata;
class ParamRow;
class RootDataSource;

class ParamRowset final : public Rowset {
public:
    // The row only when the owner has parameters; it takes a reference to the metadata.
    ParamRowset(RootDataSource& owner, ParamMetadata& metadata);
    ~ParamRowset() override;

    int32_t GetState() noexcept override { return 2; }
    // The parameter list's change counter.
    int32_t GetCacheCount() noexcept override;
    int32_t GetChangeNo() noexcept override { return 1; }
    bool IsReadOnly() noexcept override { return true; }
    // Kind 2 always; kinds 1, 3, 4 and 5 as any rowset answers them; the rest false.
    bool GetProperty(int32_t kind) noexcept override;
    int32_t GetCursorID() noexcept override { return 1; }
    int32_t GetCursorRowCount() noexcept override { return GetRowCount(); }
    int32_t GetRowCount() noexcept override { return row_ ? 1 : 0; }
    // Every index names the one row.
    bool GetRow(int32_t index, kiv::IDbRow** row, kiv::TRowInfo* info) noexcept override;
    bool GetCurrentRow(kiv::IDbRow** row, kiv::TRowInfo* info) noexcept override;
    void AppendRow(kiv::IDbRow** row, kiv::TRowInfo* info, kiv::IError** error, double id,
                   int32_t mode) noexcept override;
    void DeleteRow(int32_t, kiv::IError** error) noexcept override;
    void Refresh(int32_t) noexcept override {}
    // Index 0 and the row's id with the row, else index -1.
    void GetCurrentRowInfo(kiv::TRowInfo& info) noexcept override;
    bool IsFailed() noexcept override { return false; }
    void ReleaseRowBlobs(double) noexcept override {}
    int32_t TryGetRow(int32_t index, kiv::IDbRow** row, kiv::TRowInfo* info) noexcept override;
    int32_t GetKeyCursorID() noexcept override { return 1; }
    bool GetRowForEdit(double id, kiv::IDbRow** row, kiv::IError** error) noexcept override;
    void ClearBlobCache() noexcept override {}
    void IncludeField(int32_t, bool) noexcept override {}
    bool HasField(int32_t) noexcept override { return false; }
    void GetSqlText(double value, int32_t first, int32_t second, std::string& text, int32_t third) noexcept override;

    ParamRow* Row() const noexcept { return row_; }

private:
    RootDataSource& owner_;
    ParamRow* row_ = nullptr;
};

}  // namespace kivnet
