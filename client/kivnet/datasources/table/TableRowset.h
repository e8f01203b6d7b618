// The rowset a table data source shows the host: the rowset's operations that read or set the
// table source's own settings answer from them.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/rowsets/rowset/Rowset.h"

namespace kivnet {

class TableDataSource;

class TableRowset final : public Rowset {
public:
    explicit TableRowset(TableDataSource& source);

    // The table filter data of the source's settings (sent as request tag 29).
    void GetTableFilterData(std::vector<uint8_t>& bytes) noexcept override;
    // The flag sent as request tag 48.
    bool GetConfigFlag() noexcept override;
    int32_t GetFetchLimit() noexcept override;
    // Stored, then the source is refreshed (kind 0).
    void SetFetchLimit(int32_t limit) noexcept override;

private:
    TableDataSource& table_;
};

}  // namespace kivnet
