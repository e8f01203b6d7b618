/*
 * Serves the parameters of a root source as a rowset of one row, or of none when there are no
 * parameters. The row is made in the constructor and kept until the destructor; GetRow, TryGetRow
 * and GetRowForEdit end in GetCurrentRow, which hands it out with a reference the caller must
 * release. Row id and cache count both come from the parameter list's change counter, so they move
 * together.
 */
#include "kivnet/datasources/table/ParamRowset.h"

#include "kivnet/adt/host/HostValues.h"
#include "kivnet/datasources/table/ParamRow.h"
#include "kivnet/datasources/table/RootDataSource.h"

namespace kivnet {

ParamRowset::ParamRowset(RootDataSource& owner, ParamMetadata& metadata) : Rowset(owner), owner_(owner) {
    // Decided once: parameters added later bring no row, so the owner's list must be filled
    // before.
    if (owner.Params().GetCount() > 0) row_ = new ParamRow(owner, metadata);
}

ParamRowset::~ParamRowset() {
    if (row_) row_->Release();
}

int32_t ParamRowset::GetCacheCount() noexcept { return owner_.Params().changes; }

bool ParamRowset::GetProperty(int32_t kind) noexcept {
    if (kind == 2) return true;
    if (kind == 1 || (kind >= 3 && kind <= 5)) return Rowset::GetProperty(kind);
    return false;
}

void ParamRowset::GetCurrentRowInfo(kiv::TRowInfo& info) noexcept {
    info = {};
    if (row_) {
        info.index = 0;
        info.id = double(GetCacheCount());
    } else {
        info.index = -1;
    }
}

bool ParamRowset::GetCurrentRow(kiv::IDbRow** row, kiv::TRowInfo* info) noexcept {
    // Filled before the row is looked at, so a caller that passes no row pointer still gets the
    // info.
    if (info) GetCurrentRowInfo(*info);
    if (!row) return false;
    *row = nullptr;
    if (!row_) return false;
    row_->AddRef();
    *row = row_;
    return true;
}

bool ParamRowset::GetRow(int32_t, kiv::IDbRow** row, kiv::TRowInfo* info) noexcept { return GetCurrentRow(row, info); }

// Final at once: the row is there or none will come.
int32_t ParamRowset::TryGetRow(int32_t, kiv::IDbRow** row, kiv::TRowInfo* info) noexcept {
    GetCurrentRow(row, info);
    return 2;
}

bool ParamRowset::GetRowForEdit(double, kiv::IDbRow** row, kiv::IError** error) noexcept {
    if (error) *error = nullptr;
    kiv::TRowInfo info;
    return GetCurrentRow(row, &info);
}

void ParamRowset::AppendRow(kiv::IDbRow** row, kiv::TRowInfo*, kiv::IError** error, double, int32_t) noexcept {
    if (error) *error = nullptr;
    if (row) *row = nullptr;
}

void ParamRowset::DeleteRow(int32_t, kiv::IError** error) noexcept {
    if (error) *error = nullptr;
}

void ParamRowset::GetSqlText(double, int32_t, int32_t, std::string& text, int32_t) noexcept {
    AssignHostText(text, {});
}

}  // namespace kivnet
