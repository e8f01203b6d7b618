/*
 * Passes the host's filter, flag and fetch limit calls on to the table source that owns the
 * settings; a new fetch limit also refreshes the source's cursor.
 */
#include "kivnet/datasources/table/TableRowset.h"

#include <exception>

#include "kivnet/adt/host/HostValues.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/requests/Error.h"

namespace kivnet {

TableRowset::TableRowset(TableDataSource& source) : Rowset(source), table_(source) {}

void TableRowset::GetTableFilterData(std::vector<uint8_t>& bytes) noexcept {
    const adt::MemoryBuffer& data = table_.TableFilterData();
    AssignHostBytes(bytes, data.Data(), data.Size());
}

bool TableRowset::GetConfigFlag() noexcept { return table_.ServerFlag48(); }

int32_t TableRowset::GetFetchLimit() noexcept { return table_.FetchLimit(); }

void TableRowset::SetFetchLimit(int32_t limit) noexcept {
    // The refresh comes after the store so that it runs with the new limit. An exception that left
    // this noexcept method would end the process.
    try {
        table_.SetFetchLimit(limit);
        table_.RefreshCursor(0, 0);
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

}  // namespace kivnet
