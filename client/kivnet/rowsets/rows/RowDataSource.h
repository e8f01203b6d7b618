// What a row asks of the data source it was last reached through: the read-only test, the change
// recording of the source's rows cache, the refreshes and key changes it causes, the calculated
// columns and the diagnostics. The data source implements it; a row never owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kivnet/caches/LoginValues.h"

namespace adt {
class StringBuilder;
}

namespace kivnet {

class BlobValueList;
class Row;
struct ValuePath;

// The rows cache's record of a datamodel's changed rows.
class RowChangeRecorder {
public:
    RowChangeRecorder() = default;
    RowChangeRecorder(const RowChangeRecorder&) = delete;
    RowChangeRecorder& operator=(const RowChangeRecorder&) = delete;
    virtual ~RowChangeRecorder() = default;

    // attachMode 2: a change the host made; 1: a silent one (sizes, automatic values).
    virtual void AddModifiedRow(Row& row, int32_t fieldId, int32_t attachMode) = 0;
    virtual void ChangePrimaryKey(Row& row, int32_t fieldId) = 0;
};

// The directory row a row's link value points to, loaded on demand.
class LinkPathResolver {
public:
    LinkPathResolver() = default;
    LinkPathResolver(const LinkPathResolver&) = delete;
    LinkPathResolver& operator=(const LinkPathResolver&) = delete;
    virtual ~LinkPathResolver() = default;

    // The directory row (with a reference for the caller), or nil when the link is empty.
    virtual Row* ResolveRow(Row& row) = 0;
    // True once the load of that directory row is over: loaded, absent or failed.
    virtual bool LoadEnded(double rowId) = 0;
    // "Не найдены метаданные таблицы [" + id + "]" for the first table of the path whose metadata
    // is not loaded; answers its id, 0 (and appends nothing) when every table has its metadata.
    virtual double AppendMissingMetadataText(adt::StringBuilder& text) = 0;
};

class RowDataSource {
public:
    RowDataSource() = default;
    RowDataSource(const RowDataSource&) = delete;
    RowDataSource& operator=(const RowDataSource&) = delete;

    // Shells that hand the source's rows out hold it.
    virtual uint32_t AddRef() noexcept = 0;
    virtual uint32_t Release() noexcept = 0;
    // A virtual source's rows are never read-only.
    virtual bool IsVirtualSource() = 0;
    virtual bool InTransaction() = 0;
    // Of the source's rows cache; nil when it has none.
    virtual BlobValueList* RowBlobValues() = 0;
    virtual RowChangeRecorder* RowChanges() = 0;
    // The id is in one of the source's cached cursors.
    virtual bool IsRowInCachedCursors(double rowId) = 0;
    // 0 without a current row.
    virtual double CurrentRowId() = 0;
    // kind 1: the source's current row changed; 13: another of its rows.
    virtual void RefreshAfterRowChange(int32_t kind, int32_t fieldId) = 0;
    // The table id the source is based on; 0 for none.
    virtual double RowTableId() = 0;
    // The first entry of the rowset's id list equal to rowId takes the key (the rowset's change
    // count raised); the other listeners of the table hear {3, table id, row id, key}.
    virtual void ChangeRowKey(double rowId, double key) = 0;
    virtual void AdvanceRowsetChangeNumber() = 0;
    virtual void AppendDescription(adt::StringBuilder& text) = 0;
    // Runs the column's calculator: 2 when the row's content is loaded, else its record state.
    virtual int32_t CalculateColumn(int32_t index, Row& row) = 0;
    virtual const RowLoginValues& LoginValues() = 0;
    virtual std::unique_ptr<LinkPathResolver> CreateDirectoryRowResolver(const ValuePath& path) = 0;
    // A request-inspector item of code 9001: the source's table id, the value and the text.
    virtual void ReportToInspector(double value, const std::string& text) = 0;

protected:
    ~RowDataSource() = default;
};

}  // namespace kivnet
