/*
 * Finds a single row of a table by its id: a search has the record loaded into a rows cache, takes
 * the row from there and hands the caller a counted reference. Both public searches go through the
 * same Find and differ only in whether a miss becomes an error. The constructors settle where rows
 * come from, either a cache that belongs to a datamodel's provider or one the lookup owns. The
 * functions that make both kinds are registered while static objects are initialised.
 */
#include "kivnet/caches/records/RowLookups.h"

#include <exception>
#include <utility>

#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/caches/records/DatamodelCommitCaches.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/RequestRoute.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "kivnet/session/Session.h"

namespace kivnet {

kiv::HRESULT RowLookupBase::QueryInterface(const kiv::GUID&, void** out) noexcept {
    if (out) *out = nullptr;
    return kiv::E_NOINTERFACE;
}

uint32_t RowLookupBase::Release() noexcept {
    // The new count is kept in a local because count_ no longer exists once the object has deleted
    // itself.
    const uint32_t left = --count_;
    if (left == 0) delete this;
    return left;
}

void RowLookupBase::GetMetadata(kiv::IDbRowsetMetadata** metadata) noexcept {
    if (!metadata) return;
    *metadata = nullptr;
    RunReported([&] {
        if (!cache_) return;
        if (TableMetadata* table = cache_->GetTableMetadata()) {
            // The cache keeps its own reference to the metadata, so the caller gets a separate one
            // to release.
            table->AddRef();
            *metadata = table;
        }
    });
}

void RowLookupBase::GetRow(double rowId, kiv::IDbRow** row, kiv::IError** error) noexcept {
    if (!row) return;
    *row = nullptr;
    try {
        Find(rowId, row, error, true);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void RowLookupBase::TryGetRow(double rowId, kiv::IDbRow** row, kiv::IError** error) noexcept {
    if (!row) return;
    *row = nullptr;
    try {
        // With strict false a missing or unloaded row adds no error, but an error reported by the
        // load itself still reaches the caller.
        Find(rowId, row, error, false);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

RowRef RowLookupBase::LoadedRow(double rowId, kiv::IError** error, bool strict) {
    // Needs a cache: Find has already returned when cache_ is nil.
    RowRef found = cache_->GetRow(rowId);
    if (!found) {
        SetErrorIf(strict, error, "Запись не найдена", nullptr);
        return {};
    }
    if (found->LoadState() != 2) {
        SetErrorIf(strict, error, "Не удалось загрузить содержимое записи", nullptr);
        return {};
    }
    return found;
}

GenericRowLookup::GenericRowLookup(RowsCache* cache, const RecordRequester& requester, DataSource* source,
                                   std::string note)
    : requester_(requester), source_(source), note_(std::move(note)) {
    cache_ = cache;
    if (source_) source_->AddRef();
}

GenericRowLookup::~GenericRowLookup() {
    if (source_) source_->Release();
}

void GenericRowLookup::Find(double rowId, kiv::IDbRow** row, kiv::IError** error, bool strict) {
    if (!cache_) return;
    // The scope lasts until the method returns, so the load and the read after it run on the same
    // route.
    RequestRouteScope onRoute(route_ != kAnyRoute ? route_ : CurrentRequestRoute());
    cache_->LoadNewRecords({rowId}, requester_, note_.empty() ? nullptr : note_.c_str(), error);
    // *error must be nil on entry, since an error left there earlier would look like a failed load
    // and end the search.
    if (error && *error) return;
    RowRef found = LoadedRow(rowId, error, strict);
    if (!found) return;
    // found drops its own reference on return; this one is the caller's.
    found->AddRef();
    *row = found.Get();
}

namespace {

// The provider owns the cache and may return one it already has for the table, so the lookup must
// not delete it.
RowsCache* DatamodelCacheOf(Datamodel& datamodel, double tableId) {
    RowCacheProvider& provider = DatamodelCommitCaches::TreeRowsCaches(datamodel);
    RowsCacheSettings settings;
    settings.tableId = tableId;
    settings.ownerId = datamodel.OwnerNodeId();
    return provider.GetRowsCache(settings);
}

RecordRequester DatamodelRequester(Datamodel& datamodel, DataSource* source) {
    RecordRequester requester;
    requester.ownerId = datamodel.OwnerNodeId();
    requester.contentStamp = datamodel.OwnerContentStamp();
    requester.datamodel = datamodel.GetId();
    requester.source = source ? source->Uid() : 0;
    return requester;
}

// A rows cache of the table alone, on the agent session of the table's database.
std::unique_ptr<RowsCache> OwnCacheOf(uint32_t route, double tableId, double ownerNodeId) {
    // Init may look up the table's database on the current route, so the scope has to cover it as
    // well as the metadata load.
    RequestRouteScope onRoute(route);
    RowsCacheSettings settings;
    settings.tableId = tableId;
    settings.ownerId = ownerNodeId;
    TableMetadata* metadata = new TableMetadata;
    try {
        if (metadata->Load(ContentCacheOf(route), tableId, nullptr)) settings.databaseId = metadata->DatabaseId();
    } catch (...) {
        metadata->Release();
        throw;
    }
    metadata->Release();
    auto cache = std::make_unique<RowsCache>(false);
    cache->Init(settings, false, 0, nullptr);
    return cache;
}

RecordRequester OwnerRequester(uint32_t route, double ownerNodeId) {
    RecordRequester requester;
    requester.ownerId = ownerNodeId;
    if (ownerNodeId != 0) requester.contentStamp = ContentCacheOf(route).GetPrefetchedStamp(ownerNodeId, true);
    return requester;
}

kiv::ITableRowLookup* MakeAgentLookup(uint32_t route, double tableId, double ownerNodeId) {
    return new AgentRowLookup(route, tableId, ownerNodeId);
}

}  // namespace

// The base is built from the datamodel before this object takes its own reference, so the caller
// must keep the datamodel alive until the constructor returns.
TransactedRowLookup::TransactedRowLookup(double tableId, Datamodel& datamodel, DataSource* source)
    : GenericRowLookup(DatamodelCacheOf(datamodel, tableId), DatamodelRequester(datamodel, source), source, {}),
      datamodel_(datamodel) {
    datamodel_.AddRef();
}

TransactedRowLookup::~TransactedRowLookup() { datamodel_.Release(); }

// The base starts without a cache because ownCache_ is built only after it; the body then connects
// the two.
AgentRowLookup::AgentRowLookup(uint32_t route, double tableId, double ownerNodeId)
    : GenericRowLookup(nullptr, OwnerRequester(route, ownerNodeId), nullptr, {}),
      ownCache_(OwnCacheOf(route, tableId, ownerNodeId)) {
    SetCache(ownCache_.get());
    SetRoute(route);
}

// Defined here, where RowsCache is a complete type, as unique_ptr needs to delete it; the header
// only declares the class.
AgentRowLookup::~AgentRowLookup() = default;

void RegisterRowLookups() {
    TheDataSourceKinds().rowLookup = [](double tableId, Datamodel& datamodel, kiv::IParamListReader*,
                                        DataSource* source, kiv::ITableRowLookup** lookup) {
        *lookup = new TransactedRowLookup(tableId, datamodel, source);
    };
    SetTableRowLookupFactory(&MakeAgentLookup);
}

namespace {

// The kinds table and the session learn the lookups when the library is loaded.
[[maybe_unused]] const bool kRegistered = (RegisterRowLookups(), true);

}  // namespace

}  // namespace kivnet
