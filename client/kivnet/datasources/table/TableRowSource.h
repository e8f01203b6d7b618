// What the rows of a table source's rows cache reach the source through: the read-only test by
// the datamodel's transaction, the change records of the source's rows cache, the refreshes of
// the source after a change, its key changes, its calculated columns and its blob values. The
// table source owns it and points its rows at it whenever it hands them out.
#pragma once

#include <cstdint>
#include <memory>

#include "kivnet/rowsets/rows/RowDataSource.h"

namespace kivnet {

class TableDataSource;

class TableRowSource final : public RowDataSource, public RowChangeRecorder {
public:
    explicit TableRowSource(TableDataSource& source) noexcept : source_(source) {}

    // The source's own count: a shell that holds this keeps the source and its datamodel.
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;
    bool IsVirtualSource() override;
    bool InTransaction() override;
    BlobValueList* RowBlobValues() override;
    // Nil while the source has no rows cache.
    RowChangeRecorder* RowChanges() override;
    bool IsRowInCachedCursors(double rowId) override;
    double CurrentRowId() override;
    void RefreshAfterRowChange(int32_t kind, int32_t fieldId) override;
    double RowTableId() override;
    void ChangeRowKey(double rowId, double key) override;
    void AdvanceRowsetChangeNumber() override;
    void AppendDescription(adt::StringBuilder& text) override;
    int32_t CalculateColumn(int32_t index, Row& row) override;
    // The login of the datamodel's route, with the effective user; nobody without a route cache.
    const RowLoginValues& LoginValues() override;
    std::unique_ptr<LinkPathResolver> CreateDirectoryRowResolver(const ValuePath& path) override;
    void ReportToInspector(double value, const std::string& text) override;

    // The rows cache's records of the datamodel's transaction.
    void AddModifiedRow(Row& row, int32_t fieldId, int32_t attachMode) override;
    void ChangePrimaryKey(Row& row, int32_t fieldId) override;

private:
    TableDataSource& source_;
    // The last answer of LoginValues.
    RowLoginValues login_;
};

}  // namespace kivnet
