// A handle on a rowset's current cached cursor for hosts that edit the cursor's id list directly.
// While the handle lives it holds one lock count of the cursor, so the cursor is never deleted
// under it, and a reference on the rowset (and so on its source and datamodel), whose source hears
// of every change.
#pragma once

#include <cstdint>

#include "kivnet/adt/host/InterfacedObject.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class DataSource;
class Rowset;

class DbCursor final : public adt::InterfacedObject, public kiv::IDbCursor {
public:
    DbCursor(Rowset& rowset, DataSource& source, CachedCursor& cursor);
    ~DbCursor() override;

    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)

    int32_t GetCount(kiv::IError** error) noexcept override;
    bool GetRowID(int32_t index, double& id, kiv::IError** error) noexcept override;
    // The row found for the source (copied from the other rowset's cache when needed) is appended;
    // the source hears kinds 7 and 9; a local filter of the cursor no longer holds and is cleared,
    // its host told to apply it again.
    void AddRow(double id, kiv::IDbRowset* from, kiv::IError** error) noexcept override;
    // The source hears kinds 8 and 9.
    void RemoveRow(int32_t index, kiv::IError** error) noexcept override;
    void Clear(kiv::IError** error) noexcept override;

    CachedCursor* Cursor() const noexcept { return lock_.Cursor(); }

private:
    void NotifyChange(int32_t kind);

    Rowset* rowset_;
    DataSource* source_;
    CachedCursorLock lock_;
};

}  // namespace kivnet
