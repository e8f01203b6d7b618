// The table source whose table and rows the host chooses at run time through its ITableRowSelector
// part: a table, then the elements of a row, an explicit list of rows or the rows a link field
// ties to a row. Each selection is a cached cursor of its own, found by the selection key, and
// the rowset shows the last one; earlier selections stay in the cursor list.
#pragma once

#include <cstdint>
#include <functional>

#include "kivnet/datasources/keys/SelectionKey.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

struct CursorLoadLink;

class FlexibleDataSource : public TableDataSource, public kiv::ITableRowSelector {
public:
    // Persistent, without a table until SetTable.
    explicit FlexibleDataSource(Datamodel& datamodel);

    // ITableRowSelector and the table source's parts; anything else is the datamodel's answer.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return TableDataSource::AddRef(); }
    uint32_t Release() noexcept override { return TableDataSource::Release(); }

    void SetTable(double tableId, kiv::IDbRowset** rowset, kiv::IError** error) noexcept override;
    // The rows an element link joins to the row of the two ids (first its table, second its row).
    void SelectElements(double firstId, double secondId, kiv::IError** error) noexcept override;
    // The rows given, in their order, without a request.
    void SelectRows(const double* rowIds, int32_t count) noexcept override;
    void SelectRowList(kiv::IRowList* rows) noexcept override;
    // The rows whose link field holds the row of the table given; a link field that is the id of a
    // relation of that table to this one selects the rows the relation's keys give.
    void SelectLinkedRows(double tableId, double rowId, int32_t linkField, kiv::IError** error) noexcept override;

    // "flexible", then the table source's items: never a plain table source's cursor list.
    void AddToCursorKey(CursorKey& key) override;
    // The selection key, also when nothing is selected.
    bool MakeCursorKey(CursorKey& key) override;
    // The selection's rows sorted on the client; nothing before a selection, and a selection of one
    // row only finds its cursor.
    void ApplySort() override;
    // A rollback (5) or a refresh (12) rebuilds the cursor from the rows the selection shows.
    void Notify(int32_t kind, int32_t argument) override;

    const SelectionKey& Selection() const noexcept { return selection_; }

private:
    // Adds the request's field value after its receiver; false with the error when it cannot.
    using FieldValueStep = std::function<bool(CursorRowsRequest&, kiv::IError**)>;

    // The selection's cursor found or made, its load sent with the link record; a synchronous
    // datamodel has the rows bound and sorted on return. Throws when no table is set.
    void LoadSelection(const CursorLoadLink& link, const FieldValueStep& fieldValue, kiv::IError** error);
    CachedCursor& SelectionCursor();
    // The rowset shows the cursor, state 0.
    void Show(CachedCursor& cursor);
    // Before SetTable there is no cursor list.
    void RequireTable() const;
    // The link field's value block of the row, from the given table's metadata.
    bool PackLinkValue(double tableId, double rowId, int32_t linkField, CursorRowsRequest& request,
                       kiv::IError** error);

    SelectionKey selection_;
};

// The flexible kind's entry of the datamodel's kinds table.
void RegisterFlexibleDataSource();

}  // namespace kivnet
