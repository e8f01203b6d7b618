// The one table through which the datamodel makes the kinds of data source and the lookups over
// them. Each kind fills its entry when it is there; an empty entry makes the operation answer nil
// with an error naming what is missing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class BaseRootDataSource;
class DataSource;
class Datamodel;
class SearchConditions;

// What a table source is made with.
struct TableSourceArgs {
    double tableId = 0;
    int32_t filterId = 0;
    SearchConditions* search = nullptr;
    int32_t link = 0;     // 1 to 4 a link kind, above 4 a link field id
    int32_t variant = 0;  // 1: the second construction variant of the description's kind 7
};

struct DataSourceKinds {
    std::unique_ptr<BaseRootDataSource> (*root)(Datamodel& datamodel) = nullptr;
    std::unique_ptr<DataSource> (*table)(Datamodel& datamodel, const TableSourceArgs& args) = nullptr;
    std::unique_ptr<DataSource> (*directory)(Datamodel& datamodel, double directoryId, const void* value) = nullptr;
    std::unique_ptr<DataSource> (*external)(Datamodel& datamodel) = nullptr;
    std::unique_ptr<DataSource> (*tree)(Datamodel& datamodel) = nullptr;
    // A table source with this table id and filter id and no search, server-side or parameterized
    // table: the one GetTableDataSource hands out.
    bool (*isPlainTableSource)(DataSource& source, double tableId, int32_t filterId) = nullptr;
    // A table source of this table, not virtual, whose rows cache is not virtual either.
    bool (*isSharedTableSource)(DataSource& source, double tableId) = nullptr;
    // A snapshot of source; with bound, the binding kind over a static source and source.
    std::unique_ptr<DataSource> (*staticSource)(Datamodel& datamodel, DataSource& source, DataSource* bound) = nullptr;
    // Answers the ITableRowSelector part through its QueryInterface.
    std::unique_ptr<DataSource> (*flexible)(Datamodel& datamodel) = nullptr;
    void (*rowLookup)(double tableId, Datamodel& datamodel, kiv::IParamListReader* params, DataSource* source,
                      kiv::ITableRowLookup** lookup) = nullptr;
    // True when the new lookup positioned itself on a row.
    bool (*directoryRowLookup)(DataSource& source, kiv::ITableRowLookup* lookup, int32_t value,
                               kiv::IParamListReader* params, kiv::ITableRowLookup** made) = nullptr;
    void (*hardResolver)(Datamodel& datamodel, DataSource& source, kiv::IHardChildRowResolver** resolver) = nullptr;
    // A link of kind 5, 6 or 7 {table, row, linked table, linked row} recorded in the source's rows
    // cache for its org_uid, in its datamodel's transaction; throws when the source has no rows cache.
    void (*addLinkRecord)(DataSource& source, int32_t kind, double tableId, double rowId, double linkedTableId,
                          double linkedRowId) = nullptr;
    // The source has a rows cache and it is virtual or private: its rows change outside a
    // transaction too.
    bool (*hasVirtualRowsCache)(DataSource& source) = nullptr;
    // The records of the rows loaded into the source's rows cache (mode 0) unless the cache is
    // absent or virtual; also a current row's record that its rowset could not hand out.
    void (*loadRowRecords)(DataSource& source, const std::vector<double>& rowIds) = nullptr;
    // The listed rows of a table source written to the clipboard writer as the format numbered
    // mode (may throw); a source of another kind has none to copy.
    bool (*copyRows)(DataSource& source, kiv::IRowList* rows, int32_t mode, kiv::IClipboardWriter& writer) = nullptr;
    // A new paste of the reader's clipboard into the table source (its count at 1), nil for a
    // source of another kind (may throw).
    kiv::IClipboardPasting* (*clipboardPasting)(DataSource& source, kiv::IClipboardReader* reader) = nullptr;
    // The child-row resolver of the pair, new, with its count at 0 (may throw).
    kiv::IChildRowResolver* (*childRowResolver)(Datamodel& datamodel, DataSource& master, DataSource& detail) = nullptr;
    // The selection package of the table source uid (IDatamodel PackSelection).
    void (*packSelection)(Datamodel& datamodel, int32_t uid, const double* rowIds, int32_t rowCount,
                          const kiv::TSearchTendril* tendrils, int32_t tendrilCount,
                          std::vector<uint8_t>& bytes) = nullptr;
};

// The process-wide table.
DataSourceKinds& TheDataSourceKinds() noexcept;

// The text of a kind whose entry is empty: "<what> is not built yet" (logged once per text).
void SetNotBuiltError(kiv::IError** error, const char* what);

}  // namespace kivnet
