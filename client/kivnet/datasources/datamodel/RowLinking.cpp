// The row-linking part of a data source: links between rows and the current row of the source or of
// its master, recorded as link modifications of the datamodel's open transaction (kind 5 a link,
// kind 6 a link of its own kind, kind 7 an element link) and told to the other sources of the table
// through events 5 and 6. Each check runs in the order the operation has always made it, since the
// host shows the first failure's text.
#include <algorithm>
#include <exception>
#include <vector>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/datasources/clipboard/ClipboardFormats.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/commit/Modifications.h"
#include "kivnet/requests/Error.h"
#include "kivnet/rowsets/ids/OwnRowList.h"

namespace kivnet {
namespace {

constexpr char kNoTransaction[] = "Транзакция не начата, изменения модели данных невозможно";
constexpr char kNoClipboardRows[] = "Буфер обмена не содержит данных, которые можно было бы связать";
constexpr char kRowsWithoutSource[] = "Переданные строки не имеют источник данных";
constexpr char kNoRow[] = "Переданная строка не содержит данные";
constexpr char kNotShowingLinks[] = "Источник данных не показывает связанные данные";
constexpr char kNoData[] = "Источник данных не содержит данные";
constexpr char kOtherTable[] =
    "Добавить связанную запись в указанный источник данных невозможно, так как запись принадлежит другой таблице";

// A failure's text in the error and false.
bool Fail(kiv::IError** error, const char* text) {
    // The condition is fixed to true, so the text is always set; returning false lets a check
    // report and leave in one statement.
    SetErrorIf(true, error, text, nullptr);
    return false;
}

// The rowset and ids of one of the library's own lists; any other list has no rowset.
struct ListedRows {
    kiv::IDbRowset* rowset = nullptr;
    // Borrowed from the list itself, so it holds only while that list lives and keeps its ids;
    // callers copy the ids before making any link.
    const std::vector<double>* ids = nullptr;
    double tableId = 0;
};

// A null list, a list of another implementation and an own list without a rowset all come back
// with a null rowset, so callers test that one field. The table id is asked of the rowset, which
// means all ids of a list are taken as rows of one table.
ListedRows ListedRowsOf(kiv::IRowList* rows) {
    ListedRows out;
    const OwnRowList* own = rows ? AsOwnRowList(rows) : nullptr;
    if (!own || !own->ListedRowset()) return out;
    out.rowset = own->ListedRowset();
    out.ids = &own->ListedRowIds();
    out.rowset->GetTableID(out.tableId);
    return out;
}

// A null source gives a default-constructed info, so callers can pass master_ without testing it
// first.
DataSourceLinkInfo LinkInfoOf(DataSource* source) {
    DataSourceLinkInfo info;
    if (source) source->GetLinkInfo(info);
    return info;
}

double RowIdOf(kiv::IDbRow& row) {
    double id = 0;
    row.GetID(id);
    return id;
}

double TableIdOf(kiv::IDbRow& row) {
    double id = 0;
    row.GetTableID(id);
    return id;
}

}  // namespace

// The record is made by a function registered in the data source kinds. An empty slot throws
// instead of returning, so a link can't be lost silently; the noexcept callers depend on
// RunToError to keep that exception from leaving them.
void DataSource::AddLinkRecord(int32_t kind, double tableId, double rowId, double linkedTableId, double linkedRowId) {
    auto add = TheDataSourceKinds().addLinkRecord;
    if (!add) throw adt::Exception("The link records of a data source are not built yet");
    add(*this, kind, tableId, rowId, linkedTableId, linkedRowId);
}

// The first table and row name the row the event is about, the second pair the row at the other
// end of the link. The event goes out through the notifications in the root's shared data, with
// this source passed alongside it.
void DataSource::SendLinkEvent(int32_t kind, double tableId, double rowId, int32_t cursorId, double secondTableId,
                               double secondRowId) {
    SourceChange event;
    event.kind = kind;
    event.tableId = tableId;
    event.rowId = rowId;
    event.cursorId = cursorId;
    event.secondTableId = secondTableId;
    event.secondRowId = secondRowId;
    datamodel_.GetRootSharedData().notifications.Send(event, this);
}

// Only link values 2 and 4 count as showing linked rows. A std::exception while the info is read
// is answered with false, so the callers treat such a source as one that shows no links.
bool DataSource::ShowsLinkedData() noexcept {
    try {
        const int32_t link = LinkInfoOf(this).link;
        return link == 2 || link == 4;
    } catch (const std::exception&) {
        return false;
    }
}

bool DataSource::LinkClipboardRows(kiv::IClipboardReader* reader, int32_t, kiv::IError** error) noexcept {
    return RunToError(error, [&] {
        if (!datamodel_.InTransaction()) return Fail(error, kNoTransaction);
        // Stays 0 when there is no reader or the reader yields no table, and 0 is then reported as
        // a clipboard without usable rows.
        double tableId = 0;
        std::vector<double> ids;
        if (reader) ReadClipboardRowIds(*reader, tableId, ids);
        if (tableId == 0) return Fail(error, kNoClipboardRows);
        // LinkRowToMaster fills the error itself, so the loop only stops. Rows handled before the
        // failing one keep their records: with ids 4, 5, 6 and a failure at 5, row 4 stays linked
        // in the open transaction and 6 is never tried.
        for (const double id : ids)
            if (!LinkRowToMaster(tableId, id, error)) return false;
        return true;
    });
}

// Each listed row is linked to this source's current row by LinkToCurrentRow, which has no table
// check, so the rows may belong to a table other than this source's. An empty list succeeds
// without a record.
bool DataSource::LinkRows(kiv::IRowList* rows, bool bothWays, kiv::IError** error) noexcept {
    return RunToError(error, [&] {
        if (!datamodel_.InTransaction()) return Fail(error, kNoTransaction);
        const ListedRows listed = ListedRowsOf(rows);
        if (!listed.rowset) return Fail(error, kRowsWithoutSource);
        // The list may change under the links' events: its ids as they are now.
        const std::vector<double> ids = *listed.ids;
        for (const double id : ids)
            if (!LinkToCurrentRow(listed.tableId, id, bothWays, error)) return false;
        return true;
    });
}

// Takes the listed rows out of the current cursor and records each removal as a kind 6
// modification between the master's current row and that row. Showing links is tested before the
// transaction, so when both fail the host gets the text about links; LinkRowToMaster tests them
// the other way round.
bool DataSource::AddLinkedRows(kiv::IRowList* rows, bool bothWays, kiv::IError** error) noexcept {
    return RunToError(error, [&] {
        if (!ShowsLinkedData()) return Fail(error, kNotShowingLinks);
        if (!datamodel_.InTransaction()) return Fail(error, kNoTransaction);
        const ListedRows listed = ListedRowsOf(rows);
        if (!listed.rowset) return Fail(error, kRowsWithoutSource);
        const DataSourceLinkInfo own = LinkInfoOf(this);
        if (listed.tableId != own.tableId) return Fail(error, kOtherTable);
        CachedCursor* cursor = GetCurrentCachedCursor();
        if (!cursor) return Fail(error, kNoData);
        const DataSourceLinkInfo master = LinkInfoOf(master_);
        const std::vector<double> ids = *listed.ids;
        bool removed = false;
        for (const double id : ids) {
            // An id the cursor doesn't give up is skipped without record or event, so a repeated
            // id or a row that isn't there is not an error.
            if (!cursor->RemoveRow(id)) continue;
            removed = true;
            MarkCursorModified(*cursor);
            // With the master on row 5 of table 3 and row 42 of table 7 removed here, the record
            // reads (3, 5, 7, 42). With bothWays the master adds the mirrored (7, 42, 3, 5).
            AddLinkRecord(kLinkRowKind6Modification, master.tableId, master.rowId, own.tableId, id);
            if (bothWays && master_)
                master_->AddLinkRecord(kLinkRowKind6Modification, own.tableId, id, master.tableId, master.rowId);
            SendLinkEvent(SourceChange::kRowsUnlinked, own.tableId, id, cursor->id, master.tableId, master.rowId);
        }
        // The rowset is synchronised once after the loop, and only if a row really went. Should
        // the current row have been among those removed, leaving the id at 0, the rowset moves to
        // its first row.
        if (removed && rowset_) {
            rowset_->SyncWithCursor(*cursor);
            if (rowset_->CurrentRowId() == 0) rowset_->SetCurrentRowIndex(0);
        }
        return true;
    });
}

bool DataSource::LinkRow(kiv::IDbRow* row, bool bothWays, kiv::IError** error) noexcept {
    return RunToError(error, [&] {
        if (!datamodel_.InTransaction()) return Fail(error, kNoTransaction);
        if (!row) return Fail(error, kNoRow);
        return LinkToCurrentRow(TableIdOf(*row), RowIdOf(*row), bothWays, error);
    });
}

bool DataSource::AddLinkedRow(kiv::IDbRow* row, bool bothWays, kiv::IError** error) noexcept {
    return RunToError(error, [&] {
        if (!ShowsLinkedData()) return Fail(error, kNotShowingLinks);
        if (!datamodel_.InTransaction()) return Fail(error, kNoTransaction);
        if (!row) return Fail(error, kNoRow);
        // Fetched before anything is recorded: the event needs the cursor's id and the rowset
        // synchronises with it, so a source without data fails with the transaction unchanged.
        CachedCursor* cursor = GetCurrentCachedCursor();
        if (!cursor) return Fail(error, kNoData);
        const DataSourceLinkInfo own = LinkInfoOf(this);
        const double rowTable = TableIdOf(*row), rowId = RowIdOf(*row);
        AddLinkRecord(kLinkRowKind6Modification, own.tableId, own.rowId, rowTable, rowId);
        if (bothWays && master_)
            master_->AddLinkRecord(kLinkRowKind6Modification, rowTable, rowId, own.tableId, own.rowId);
        SendLinkEvent(SourceChange::kRowsUnlinked, own.tableId, rowId, cursor->id, own.tableId, own.rowId);
        if (rowset_) {
            rowset_->SyncWithCursor(*cursor);
            if (rowset_->CurrentRowId() == 0) rowset_->SetCurrentRowIndex(0);
        }
        return true;
    });
}

// Adds only the record, with this source's current row as the first end and the given row as the
// second; no event is sent and no cursor changes.
bool DataSource::LinkElementRow(kiv::IDbRow* row, kiv::IError** error) noexcept {
    return RunToError(error, [&] {
        if (!datamodel_.InTransaction()) return Fail(error, kNoTransaction);
        if (!row) return Fail(error, kNoRow);
        const DataSourceLinkInfo own = LinkInfoOf(this);
        AddLinkRecord(kLinkElementRowModification, own.tableId, own.rowId, TableIdOf(*row), RowIdOf(*row));
        return true;
    });
}

// The ends are the reverse of LinkElementRow: the given row comes first and this source's current
// row second. Swapping the calls would turn the link's direction.
bool DataSource::LinkElementRowById(double tableId, double rowId, kiv::IError** error) noexcept {
    return RunToError(error, [&] {
        if (!datamodel_.InTransaction()) return Fail(error, kNoTransaction);
        const DataSourceLinkInfo own = LinkInfoOf(this);
        AddLinkRecord(kLinkElementRowModification, tableId, rowId, own.tableId, own.rowId);
        return true;
    });
}

// Records the link from the current row and announces it. If this source is on row 5 of table 3
// and row 42 of table 7 is given, the record is (3, 5, 7, 42), while the event is about (7, 42)
// with (3, 5) as the second pair.
bool DataSource::LinkToCurrentRow(double tableId, double rowId, bool bothWays, kiv::IError** error) {
    if (!datamodel_.InTransaction()) return Fail(error, kNoTransaction);
    const DataSourceLinkInfo own = LinkInfoOf(this);
    AddLinkRecord(kLinkRowModification, own.tableId, own.rowId, tableId, rowId);
    SendLinkEvent(SourceChange::kRowsLinked, tableId, rowId, rowset_ ? rowset_->CursorId() : 0, own.tableId, own.rowId);
    if (!bothWays) return true;
    // Walked as a copy, because the event just sent, or the reverse link, may lead to changes in
    // the list of dependants.
    const std::vector<DataSource*> dependants = dependants_;
    for (DataSource* dependant : dependants) {
        // The first dependant that shows links and has the row's table makes the reverse link, and
        // the search ends there, so the reverse record is made once even if several would fit.
        if (!dependant->ShowsLinkedData() || LinkInfoOf(dependant).tableId != tableId) continue;
        return dependant->AddReverseLink(rowId, own.tableId, own.rowId, error);
    }
    // No dependant fits, so this source makes the reverse record itself, without a second event.
    AddLinkRecord(kLinkRowModification, tableId, rowId, own.tableId, own.rowId);
    return true;
}

// Called on the dependant, so the ends swap: for row 42 of its table 7 and the caller's row 5 of
// table 3 it records (7, 42, 3, 5), the same as the caller's fallback, and also sends an event
// about (3, 5).
bool DataSource::AddReverseLink(double rowId, double tableId, double currentRowId, kiv::IError** error) {
    if (!datamodel_.InTransaction()) return Fail(error, kNoTransaction);
    const double ownTable = LinkInfoOf(this).tableId;
    AddLinkRecord(kLinkRowModification, ownTable, rowId, tableId, currentRowId);
    // The cursor is named only if this source's rowset lists the row; otherwise the event carries
    // cursor 0.
    const int32_t cursorId = rowset_ && rowset_->RowIndexOf(rowId) >= 0 ? rowset_->CursorId() : 0;
    SendLinkEvent(SourceChange::kRowsLinked, tableId, currentRowId, cursorId, ownTable, rowId);
    return true;
}

bool DataSource::LinkRowToMaster(double tableId, double rowId, kiv::IError** error) {
    if (!datamodel_.InTransaction()) return Fail(error, kNoTransaction);
    const DataSourceLinkInfo own = LinkInfoOf(this);
    if (tableId != own.tableId) return Fail(error, kOtherTable);
    if (!ShowsLinkedData()) return Fail(error, kNotShowingLinks);
    // A row already listed counts as linked: success, with no second record or event.
    if (rowset_ && rowset_->RowIndexOf(rowId) >= 0) return true;
    CachedCursor* cursor = GetCurrentCachedCursor();
    if (!cursor) return Fail(error, kNoData);
    // Read before the cursor changes, so the record and the event name the same master row.
    const DataSourceLinkInfo master = LinkInfoOf(master_);
    cursor->AddRow(rowId);
    MarkCursorModified(*cursor);
    // The rowset must take over the added row before the current row is chosen below; a rowset
    // that was empty then moves to its first row.
    if (rowset_) rowset_->SyncWithCursor(*cursor);
    AddLinkRecord(kLinkRowModification, master.tableId, master.rowId, own.tableId, rowId);
    if (rowset_ && rowset_->CurrentRowId() == 0) rowset_->SetCurrentRowIndex(0);
    SendLinkEvent(SourceChange::kRowsLinked, own.tableId, rowId, rowset_ ? rowset_->CursorId() : 0, master.tableId,
                  master.rowId);
    return true;
}

// Finds the datamodel's source for the table or makes one, so later calls for the same table can
// reuse it. The new source is initialised while still held here; if that throws, it is destroyed
// and the datamodel never receives it.
DataSource& DataSource::ReferencedTableSource(double tableId) {
    if (DataSource* found = datamodel_.FindTableDataSource(tableId)) return *found;
    auto make = TheDataSourceKinds().table;
    if (!make) throw adt::Exception("The table data source is not built yet");
    TableSourceArgs args;
    args.tableId = tableId;
    std::unique_ptr<DataSource> made = make(datamodel_, args);
    made->InitDataSource();
    made->state_ = 1;
    // Ownership passes to the datamodel, so the returned reference is valid only as long as the
    // datamodel keeps the source.
    return *datamodel_.AddDataSource(std::move(made));
}

// Gathers the sources of directly and indirectly referenced tables, creating those that don't
// exist yet. The list of ids doubles as the queue: if this source refers to tables 10 and 11 and
// table 10 to 12, it grows to 10, 11, 12 and the sources come out in that order.
void DataSource::CollectReferencedSources(std::vector<DataSource*>& sources) {
    std::vector<double> ids;
    AppendReferencedTableIds(metadata_, ids);
    // The loop goes by index and rereads the size because its body appends to ids; a range loop or
    // a saved iterator would break when the vector reallocates.
    for (size_t i = 0; i < ids.size(); ++i) {
        DataSource& source = ReferencedTableSource(ids[i]);
        sources.push_back(&source);
        AppendReferencedTableIds(source.Metadata(), ids);
    }
}

}  // namespace kivnet
