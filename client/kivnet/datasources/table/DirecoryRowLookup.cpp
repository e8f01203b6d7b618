/*
 * Answers a row of a directory table by its id, for a link field of a data source, and loads a
 * missing row together with those its neighbours link to, so that walking a list takes fewer
 * requests. The constructor resolves the link field to a column and a rows cache; without both,
 * the lookup answers nothing. Find tries that cache first, then gathers link values from the
 * master rows through CollectPage, requests them with LoadMissing and wraps the row in a shell.
 * Chained lookups recurse: the parent's directory rows are the master rows of its child.
 */
#include "kivnet/datasources/table/DirecoryRowLookup.h"

#include <memory>
#include <utility>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/rowsets/ids/RowIDSet.h"
#include "kivnet/rowsets/rows/RowShell.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "kivnet/rowsets/rowset/Rowset.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivnet {
namespace {

constexpr int32_t kReferenceType = 6;

// The datamodel's shared table source of the table, else a new one placed under the root.
DataSource& DirectorySourceOf(Datamodel& datamodel, double tableId) {
    // The table id has to be set before InitDataSource runs. The datamodel takes ownership of the
    // new source, which is why the caller gets a reference and the lookup counts its own use
    // separately.
    if (DataSource* found = datamodel.FindTableDataSource(tableId)) return *found;
    datamodel.EnsureRootDataSource();
    auto made = std::make_unique<TableDataSource>(datamodel, false);
    made->SetTableId(tableId);
    DataSource* source = datamodel.AddDataSource(std::move(made));
    source->InitDataSource();
    return *source;
}

}  // namespace

DirecoryRowLookup::DirecoryRowLookup(DataSource* source, DirecoryRowLookup* parent, int32_t linkFieldId,
                                     std::string note)
    : linkFieldId_(linkFieldId), parent_(parent), source_(source), note_(std::move(note)) {
    if (parent_) parent_->AddRef();
    if (source_) source_->AddRef();
    // Every early return from here on leaves the cache and the link column unassigned, so Ready
    // stays false, while the counts taken above are still given back by Close.
    if (!source_) return;
    kiv::IDbRowsetMetadata* metadata = nullptr;
    if (parent_) {
        // In a chain the link field belongs to the parent's directory table, so its column is
        // sought in that table's metadata and not in the source's.
        if (parent_->cache_) metadata = parent_->cache_->GetTableMetadata();
    } else {
        metadata = source_->Metadata();
    }
    if (!metadata) return;
    int32_t column = -1;
    metadata->IndexOfFieldID(linkFieldId_, column);
    if (column < 0 || column >= metadata->GetFieldCount() || metadata->GetFieldType(column) != kReferenceType) return;
    double tableId = 0;
    metadata->GetReferenceTableID(column, tableId);
    if (tableId == 0) return;
    Datamodel& datamodel = source_->GetDatamodel();
    DataSource& directory = DirectorySourceOf(datamodel, tableId);
    if (!directory.GetRowsCache()) return;
    directory_ = &directory;
    directory_->AddRef();
    cache_ = directory_->GetRowsCache();
    linkColumn_ = column;
    ownerNodeId_ = datamodel.OwnerNodeId();
    ownerStamp_ = datamodel.OwnerContentStamp();
}

DirecoryRowLookup::~DirecoryRowLookup() { Close(); }

void DirecoryRowLookup::Close() noexcept {
    // Dropping the cache first makes Ready false. Each pointer is nil before its Release runs, so
    // a second Close, such as the destructor's after an explicit one, releases nothing twice.
    cache_ = nullptr;
    if (parent_) std::exchange(parent_, nullptr)->Release();
    if (source_) std::exchange(source_, nullptr)->Release();
    if (directory_) std::exchange(directory_, nullptr)->Release();
}

RowsCache* DirecoryRowLookup::MasterCache() const {
    if (parent_) return parent_->cache_;
    return source_ ? source_->GetRowsCache() : nullptr;
}

// An id already in seen is not appended, so the row Find enters beforehand stays first and is
// requested once. When Find asks for 40 and the master rows link to 40, 52, 52 and 0, the request
// is 40 and 52; null and 0 count as no link.
void DirecoryRowLookup::CollectPage(std::vector<double>& ids, RowIDSet& seen) {
    std::vector<double> masters;
    RowIDSet masterSeen;
    if (parent_) {
        if (!parent_->Ready()) return;
        parent_->CollectPage(masters, masterSeen);
        // The parent's directory rows are this lookup's master rows: their link values are read
        // only once they are loaded.
        kiv::IError* error = nullptr;
        parent_->LoadMissing(masters, &error);
        if (error) {
            // The parent's failed page only narrows this page: the row asked for answers for itself.
            adt::LogWrite(adt::kLogError, error->GetMessage());
            error->Release();
        }
    } else if (auto* rowset = dynamic_cast<Rowset*>(source_->Rowset())) {
        rowset->CollectRowsForLookup(rowset->CurrentIndex(), masters, masterSeen);
    }
    RowsCache* masterCache = MasterCache();
    if (!masterCache) return;
    for (double id : masters) {
        RowRef master = masterCache->GetRow(id);
        if (!master || master->LoadState() != 2) continue;
        double value = 0;
        bool isNull = true;
        if (!master->GetDouble(linkColumn_, value, isNull) || isNull || value == 0) continue;
        if (seen.Add(value)) ids.push_back(value);
    }
}

void DirecoryRowLookup::LoadMissing(const std::vector<double>& ids, kiv::IError** error) {
    // This exit also covers a closed lookup, whose source_ is nil and would be dereferenced below.
    if (!cache_ || ids.empty()) return;
    RecordRequester requester;
    requester.ownerId = ownerNodeId_;
    requester.contentStamp = ownerStamp_;
    requester.datamodel = source_->GetDatamodel().GetId();
    requester.source = source_->Uid();
    cache_->LoadNewRecords(ids, requester, note_.empty() ? nullptr : note_.c_str(), error);
}

void DirecoryRowLookup::Find(double rowId, kiv::IDbRow** row, kiv::IError** error, bool strict) {
    if (!Ready()) return;
    RowRef found = cache_->GetRow(rowId);
    // A cached row in another load state counts as missing and is requested again with its page.
    if (!found || found->LoadState() != 2) {
        std::vector<double> ids{rowId};
        RowIDSet seen;
        seen.Add(rowId);
        CollectPage(ids, seen);
        LoadMissing(ids, error);
        // On failure row stays unset. *error has to be nil on entry, since an older error would be
        // taken for a failed load.
        if (error && *error) return;
        found = LoadedRow(rowId, error, strict);
        if (!found) return;
    }
    RowShell* shell = RowShell::Make(directory_->RowSource(), found.Get());
    shell->AddRef();
    *row = shell;
}

void RegisterDirecoryRowLookup() {
    TheDataSourceKinds().directoryRowLookup = [](DataSource& source, kiv::ITableRowLookup* lookup, int32_t value,
                                                 kiv::IParamListReader*, kiv::ITableRowLookup** made) {
        // A lookup of another class, or nil, gives an unchained one that reads the source's own
        // metadata. The new lookup is handed out even when the result is false, so its one
        // reference is the caller's to release in both cases.
        auto* lookupMade = new DirecoryRowLookup(&source, dynamic_cast<DirecoryRowLookup*>(lookup), value, {});
        *made = lookupMade;
        return lookupMade->Ready();
    };
}

namespace {

// The kinds table learns the lookup when the library is loaded.
[[maybe_unused]] const bool kRegistered = (RegisterDirecoryRowLookup(), true);

}  // namespace

}  // namespace kivnet
