/*
 * Fills and refills a frozen list of row ids. An unbound source copies what its origin shows; a
 * bound one makes the origins of its master chain show the static rowsets for a moment, lets its
 * own origin select into its rowset and takes that rowset back. Two scope objects, LentPlace and
 * MovedRow, do the lending and positioning and undo it when they go out of scope, also after an
 * exception. Each fill ends with the source in the bound state. The pointer rows_ reaches the
 * static rowset even while another source holds it.
 */
#include "kivnet/datasources/table/StaticDataSource.h"

#include <utility>

#include "kivnet/datasources/cursors/DataSourceCursor.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/table/StaticRowset.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/requests/Error.h"
#include "kivnet/rowsets/rows/RowShell.h"

namespace kivnet {

// While it lives, the borrower shows the lender's static rowset in the given state; the borrower
// gets its own rowset and state back on every way out. Nothing happens between sources of
// different link tables.
class StaticDataSource::LentPlace {
public:
    LentPlace(DataSource& borrower, StaticDataSource& lender, int32_t state) : borrower_(borrower), lender_(lender) {
        borrower_.ExchangeRowset(state, lender_.rowset_, lender_, &oldState_, &own_);
        // The exchange empties the lender's pointer only when it took place. When the borrower
        // refused it, the pointer is still set, lent_ is false and the destructor has nothing to
        // undo.
        lent_ = !lender_.rowset_;
    }
    ~LentPlace() {
        if (!lent_) return;
        std::unique_ptr<SourceRowset> back;
        // The borrower gets its own rowset and former state in the same call that hands the lent
        // one out, and only then does the lender take it back. Nested lendings must therefore end
        // in reverse order, as scoped locals do.
        borrower_.ExchangeRowset(oldState_, own_, borrower_, nullptr, &back);
        lender_.rowset_ = std::move(back);
    }
    LentPlace(const LentPlace&) = delete;
    LentPlace& operator=(const LentPlace&) = delete;

private:
    DataSource& borrower_;
    StaticDataSource& lender_;
    int32_t oldState_ = 0;
    std::unique_ptr<SourceRowset> own_;
    bool lent_ = false;
};

namespace {

// The static rowset's current row moved for a while to a row (above 0, other than the current
// one; else it stays) and put back on every way out.
class MovedRow {
public:
    // The old position is read before the move. With the rowset on row 5, a request for row 5, 0
    // or a negative id leaves moved_ false, and the destructor does nothing.
    MovedRow(SourceRowset& rowset, double rowId) : rowset_(rowset), back_(rowset.CurrentRowId()) {
        if (rowId <= 0 || rowId == back_) return;
        rowset_.SetCurrentRowById(rowId);
        moved_ = true;
    }
    ~MovedRow() {
        if (!moved_) return;
        try {
            rowset_.SetCurrentRowById(back_);
        } catch (...) {
            // The row the rowset stood on left it; the position stays where it is.
        }
    }
    MovedRow(const MovedRow&) = delete;
    MovedRow& operator=(const MovedRow&) = delete;

private:
    SourceRowset& rowset_;
    double back_;
    bool moved_ = false;
};

}  // namespace

StaticDataSource::StaticDataSource(Datamodel& datamodel, DataSource& origin) : DataSource(datamodel), origin_(&origin) {
    SetStaticOrigin(&origin);
    // Must come before the copy: it creates the rowset that CopyFromSource fills through rows_.
    InitDataSource();
    origin_->GetMasterInfo(masterInfo_);
    CopyFromSource(*origin_);
}

StaticDataSource::StaticDataSource(StaticDataSource& masterStatic, DataSource& origin)
    : DataSource(origin.GetDatamodel()), origin_(&origin), masterStatic_(&masterStatic) {
    SetStaticOrigin(&origin);
    orgUid_ = origin.OrgUid();
    // The master's row is remembered by id. When the master static moves to another row later,
    // this source keeps the rows and the master info of its binding until AttachTo is called
    // again.
    masterRowId_ = masterStatic.rows_->CurrentRowId();
    InitDataSource();
    CopyRows(masterStatic_.Get());
    TakeMasterInfo();
    ResetCurrentIndex();
}

void StaticDataSource::Destroy() noexcept {
    // Until the datamodel lists it the source is still being made, and its maker owns it.
    std::unique_ptr<DataSource> self = datamodel_.TakeStaticDataSource(*this);
    // A null answer means the datamodel did not own the source, so only the base's clean-up runs
    // and the maker's pointer deletes it.
    if (!self) return DataSource::Destroy();
    DetachFromMaster();
    // The origin keeps the datamodel, which the base parts of the source still reach, alive until
    // the source is gone.
    const kiv::ComPtr<DataSource> origin = origin_;
    DataSource::Destroy();
    // Deletes this very object, so no member may be touched afterwards. The local origin reference
    // is released after it, at the end of the function.
    self.reset();
}

void StaticDataSource::InitDataSource() {
    SetRowsetMetadata(origin_->Metadata());
    isVirtual_ = origin_->IsVirtualSource();
    rowsCache_ = origin_->GetRowsCache();
    orgUid_ = origin_->OrgUid();
    DataSourceLinkInfo link;
    origin_->GetLinkInfo(link);
    SetBasedTableId(link.tableId);
    auto rowset = std::make_unique<StaticRowset>(*this);
    // The plain pointer is taken before the rowset is handed over. While the rowset is lent,
    // rowset_ is empty and rows_ is the way to reach it.
    rows_ = rowset.get();
    SetRowset(std::move(rowset));
    DataSource::InitDataSource();
}

// Kind 7 is passed on only when the base did not act on it. Kind 8 of a virtual source is passed
// on in either case: the origin's call stands left of the ||, so an earlier true cannot skip it.
bool StaticDataSource::OnDataChanged(int32_t kind, double rowId, int32_t rowIndex) {
    bool acted = DataSource::OnDataChanged(kind, rowId, rowIndex);
    if (kind == 7 && !acted)
        acted = origin_->OnDataChanged(14, rowId, rowIndex);
    else if (kind == 8 && isVirtual_)
        acted = origin_->OnDataChanged(11, rowId, rowIndex) || acted;
    return acted;
}

bool StaticDataSource::InitNewRow(kiv::IDbRow* row, int32_t flag, kiv::IError** error) {
    if (!row || !HasRelation()) return true;
    try {
        StaticDataSource& master = *masterStatic_;
        // The order of these locals matters. The position is moved after both lendings and so is
        // put back first, while the master's rowset is still lent; then the two rowsets return,
        // the master's before the own.
        LentPlace own(*origin_, *this, DSS_BOUND);
        LentPlace masters(*master.origin_, master, DSS_BOUND);
        if (RowDataSource* rowSource = origin_->RowSource()) RowShell::MarkRowAsOwn(*rowSource, *row);
        MovedRow moved(*master.rows_, masterRowId_);
        return origin_->InitNewRow(row, flag, error);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
        return false;
    }
}

void StaticDataSource::GetLinkInfo(DataSourceLinkInfo& info) {
    info = {};
    info.tableId = BasedTableId();
    info.rowId = rows_ ? rows_->CurrentRowId() : 0;
    info.hasCurrentRow = info.rowId != 0;
}

bool StaticDataSource::SetSort(const kiv::TSortFieldInfo* items, int32_t count, kiv::IError** error) noexcept {
    // The base stores the new order first, because ResortRows reads the sort fields from the
    // source. The function is noexcept, so a failure of the sort has to become the error object
    // here.
    if (!DataSource::SetSort(items, count, error)) return false;
    try {
        rows_->ResortRows();
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
        return false;
    }
    return true;
}

void StaticDataSource::CopyFromSource(DataSource& source) {
    // Loading comes before the rowset is read, or the copy could take the rows of an earlier
    // selection. A source without a rowset leaves the list as it was.
    source.EnsureLoaded();
    if (SourceRowset* shown = source.Rowset()) rows_->CopyRowsFrom(*shown);
    state_ = DSS_BOUND;
}

void StaticDataSource::CopyReselected(DataSource& source) {
    // The source loads straight into this source's rowset, which it holds in the select state.
    // When the scope ends the rowset comes back filled, so no rows are copied from list to list.
    LentPlace lent(source, *this, DSS_SELECT);
    source.EnsureLoaded();
    state_ = DSS_BOUND;
}

// Recurses up the chain and keeps every lending on the stack until the top is reached. Take C
// bound to B and B bound to the unbound A: B's rowset is lent to B's origin, A is moved to the row
// B was bound to, A's rowset is lent to A's origin, and only then does C's origin select.
void StaticDataSource::CopyRows(StaticDataSource* masterStatic) {
    if (!masterStatic) return CopyFromSource(*origin_);
    LentPlace lent(*masterStatic->origin_, *masterStatic, DSS_BOUND);
    StaticDataSource* above = masterStatic->masterStatic_.Get();
    if (!above) return CopyReselected(*origin_);
    MovedRow moved(*above->rows_, masterStatic->masterRowId_);
    CopyRows(above);
}

void StaticDataSource::TakeMasterInfo() {
    origin_->GetMasterInfo(masterInfo_);
    // The origin's master may stand on any row by now, so its row id is replaced by the one this
    // source was bound to.
    masterInfo_.rowId = masterRowId_;
}

void StaticDataSource::ResetCurrentIndex() { rows_->TakePreferredIndex(); }

bool StaticDataSource::AttachTo(StaticDataSource& other) {
    // The same master is accepted again and its rows are copied anew. Another master must share
    // the origin of the present one; the check comes before any change, so a false answer leaves
    // the source as it was.
    if (&other != masterStatic_.Get()) {
        if (!masterStatic_ || masterStatic_->origin_.Get() != other.origin_.Get()) return false;
        masterStatic_ = kiv::ComPtr<StaticDataSource>(&other);
    }
    masterRowId_ = other.rows_->CurrentRowId();
    CopyRows(&other);
    TakeMasterInfo();
    ResetCurrentIndex();
    return true;
}

bool StaticDataSource::LoadRelation(StaticDataSource& other, int32_t relationId) {
    // The helper table source is made once and reused while the table stays the same. The
    // datamodel owns it, so relationSource_ is a plain pointer.
    if (!relationSource_ || relationSource_->TableId() != BasedTableId()) {
        auto make = TheDataSourceKinds().table;
        if (!make) return false;
        TableSourceArgs args;
        args.tableId = BasedTableId();
        std::unique_ptr<DataSource> made = make(datamodel_, args);
        auto* table = dynamic_cast<TableDataSource*>(made.get());
        if (!table) return false;
        table->InitDataSource();
        datamodel_.AddDataSource(std::move(made));
        relationSource_ = table;
    }
    DataSourceLinkInfo link;
    other.GetLinkInfo(link);
    masterInfo_ = {};
    masterInfo_.tableId = link.tableId;
    masterInfo_.rowId = link.rowId;
    relationId_ = relationId;
    // The master is fixed first and the source then marked for selection, so that the load started
    // by CopyFromSource runs for the new master row and not for the one of the last call.
    relationSource_->FixMaster(link.tableId, link.rowId, relationId, other.Metadata());
    relationSource_->MarkToSelect();
    CopyFromSource(*relationSource_);
    ResetCurrentIndex();
    return true;
}

void RegisterStaticDataSource() {
    TheDataSourceKinds().staticSource = [](Datamodel& datamodel, DataSource& source,
                                           DataSource* bound) -> std::unique_ptr<DataSource> {
        if (!bound) return std::make_unique<StaticDataSource>(datamodel, source);
        // A bound source can only hang on a static one; for any other kind the maker gets null
        // instead of a source.
        auto* master = dynamic_cast<StaticDataSource*>(bound);
        if (!master) return nullptr;
        return std::make_unique<StaticDataSource>(*master, source);
    };
}

namespace {

// The kinds table learns the static kind when the library is loaded.
[[maybe_unused]] const bool kRegistered = (RegisterStaticDataSource(), true);

}  // namespace

}  // namespace kivnet
