// One row of a table by its row id, without a rowset: the lookup over a rows cache with the
// parameters its records are loaded with (GenericRowLookup), the one a datamodel makes over its
// own rows cache of the table (TransactedRowLookup: it keeps the datamodel, and so its
// transaction, alive) and the one the session makes over a rows cache of its own
// (AgentRowLookup). The reference count is a plain count: a lookup is used on one thread at a
// time, and its loads wait for their requests on that thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kivnet/caches/records/RecordContentStorage.h"
#include "kivnet/rowsets/rows/Row.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class DataSource;
class Datamodel;
class RowsCache;

// What every lookup shares: the plain count starting at 1, the refusal of every interface, the
// metadata of its rows cache, GetRow and TryGetRow as one search.
class RowLookupBase : public kiv::ITableRowLookup {
public:
    RowLookupBase() noexcept = default;
    RowLookupBase(const RowLookupBase&) = delete;
    RowLookupBase& operator=(const RowLookupBase&) = delete;

    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return ++count_; }
    uint32_t Release() noexcept override;
    void GetMetadata(kiv::IDbRowsetMetadata** metadata) noexcept override;
    void GetRow(double rowId, kiv::IDbRow** row, kiv::IError** error) noexcept override;
    void TryGetRow(double rowId, kiv::IDbRow** row, kiv::IError** error) noexcept override;

protected:
    virtual ~RowLookupBase() = default;
    // row is nil on entry. strict: GetRow's errors for a missing or unloaded row; else nil
    // without an error. May throw: the exception becomes the error.
    virtual void Find(double rowId, kiv::IDbRow** row, kiv::IError** error, bool strict) = 0;
    // The row loaded in the cache (state 2), else nil with the strict errors.
    RowRef LoadedRow(double rowId, kiv::IError** error, bool strict);

    RowsCache* cache_ = nullptr;  // nil: no rows, no errors

private:
    uint32_t count_ = 1;
};

class GenericRowLookup : public RowLookupBase {
public:
    // One reference, the caller's. The cache is not owned; source (may be nil) is counted.
    GenericRowLookup(RowsCache* cache, const RecordRequester& requester, DataSource* source, std::string note);
    void Close() noexcept override {}

protected:
    ~GenericRowLookup() override;
    void SetCache(RowsCache* cache) noexcept { cache_ = cache; }
    // The connection the records are asked on; kAnyRoute: the thread's current one.
    void SetRoute(uint32_t route) noexcept { route_ = route; }

private:
    void Find(double rowId, kiv::IDbRow** row, kiv::IError** error, bool strict) override;

    RecordRequester requester_;
    DataSource* source_;  // counted
    std::string note_;
    uint32_t route_ = 0;
};

// Over the datamodel's rows cache of the table: it sees the datamodel's pending changes.
class TransactedRowLookup final : public GenericRowLookup {
public:
    TransactedRowLookup(double tableId, Datamodel& datamodel, DataSource* source);

private:
    ~TransactedRowLookup() override;
    Datamodel& datamodel_;
};

// Over a rows cache of its own for the table, on the session's connection; the cache goes with it.
class AgentRowLookup final : public GenericRowLookup {
public:
    AgentRowLookup(uint32_t route, double tableId, double ownerNodeId);

private:
    ~AgentRowLookup() override;
    std::unique_ptr<RowsCache> ownCache_;
};

// The kinds table and the session learn how the lookups are made.
void RegisterRowLookups();

}  // namespace kivnet
