// The rows of the directory table that a link field of a data source points to, by row id. A row
// it lacks is loaded together with the directory rows of a whole page of master rows (up to 110
// around the source's current row, or the page of the parent lookup when chained), in one request.
// Rows are handed out in shells bound to the directory's table data source. The reference count
// is a plain count: a lookup is used on one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kivnet/caches/records/RowLookups.h"

namespace kivnet {

class DataSource;
class RowIDSet;
class RowsCache;

class DirecoryRowLookup final : public RowLookupBase {
public:
    // One reference, the caller's. parent (may be nil) and source (may be nil) are counted. The
    // lookup stays empty (rows nil, no error) without a source, without the parent's metadata when
    // chained, or when the link field is not a reference to a table.
    DirecoryRowLookup(DataSource* source, DirecoryRowLookup* parent, int32_t linkFieldId, std::string note);
    void Close() noexcept override;

    // Set up with a rows cache and a link column.
    bool Ready() const noexcept { return cache_ && linkColumn_ >= 0; }
    DataSource* Directory() const noexcept { return directory_; }

private:
    ~DirecoryRowLookup() override;
    void Find(double rowId, kiv::IDbRow** row, kiv::IError** error, bool strict) override;
    // The directory ids of the page: the link values of the master rows the master cache holds.
    void CollectPage(std::vector<double>& ids, RowIDSet& seen);
    void LoadMissing(const std::vector<double>& ids, kiv::IError** error);
    RowsCache* MasterCache() const;

    int32_t linkFieldId_;
    int32_t linkColumn_ = -1;
    DirecoryRowLookup* parent_;
    double ownerNodeId_ = 0;
    int64_t ownerStamp_ = 0;
    DataSource* source_;
    DataSource* directory_ = nullptr;
    std::string note_;
};

// The kinds table learns how the datamodel makes the lookup.
void RegisterDirecoryRowLookup();

}  // namespace kivnet
