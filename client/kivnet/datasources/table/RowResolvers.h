// The child-row resolvers of a datamodel: which rows of a detail source belong to a row of its
// master, without moving the master or the detail the host's forms show. The general resolver
// moves hidden copies of the source chain from the master down to the detail; the parent-link
// resolver (details linked to their parent row, link kinds 3 and 4) fills its detail copy's
// cursors for 30 master rows at once with the multiple links request.
//
// Resolvers and their copies are the datamodel's: it makes them once per (master, detail) pair and
// keeps them in its cache until it ends. A resolver the host holds keeps a reference on the
// datamodel (taken when its count rises above the cache's own, dropped when it falls back), so it
// never points at freed sources and the cache makes no cycle. Used on the host's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class DataSource;
class Datamodel;

class GenericRowResolver : public kiv::IChildRowResolver {
public:
    GenericRowResolver(DataSource& master, DataSource& detail) noexcept;
    GenericRowResolver(const GenericRowResolver&) = delete;
    GenericRowResolver& operator=(const GenericRowResolver&) = delete;

    // Only IUnknown: the interface has no identity of its own.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    // The count starts at 0; the last Release deletes the resolver.
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;

    DataSource& Master() const noexcept { return *master_; }
    DataSource& Detail() const noexcept { return *detail_; }

    virtual ~GenericRowResolver();

protected:
    DataSource* master_;
    DataSource* detail_;

private:
    int32_t count_ = 0;
};

class GeneralDataSourceRowResolver : public GenericRowResolver {
public:
    // Direct unless the master is an ancestor of the detail (and they are not the same root); a
    // resolver that is not direct copies every source from the detail up to the master (the root
    // itself is used), the copies added to the datamodel and rebound to each other.
    GeneralDataSourceRowResolver(DataSource& master, DataSource& detail);

    void GetChildRow(int32_t masterIndex, kiv::IDbRow** row, kiv::TRowInfo& info,
                     int32_t detailIndex) noexcept override;
    int32_t HasChildRows(int32_t masterIndex) noexcept override;

    bool Direct() const noexcept { return direct_; }
    const std::vector<DataSource*>& Chain() const noexcept { return chain_; }

protected:
    // The master opened and loaded when its rowset is not, then waited for.
    void EnsureMasterLoaded();
    // The copy takes the master's state and rows when they differ, is loaded when its rowset is
    // not, and moves to the master row (-1 beyond the last), telling its dependants.
    void PositionCopy(DataSource& copy, int32_t masterIndex);

    bool direct_ = true;
    std::vector<DataSource*> chain_;
};

class ParentLinkRowResolver final : public GeneralDataSourceRowResolver {
public:
    // The detail copy's cursors are filled by this resolver alone (the table kind's mark).
    ParentLinkRowResolver(DataSource& master, DataSource& detail);

    // Row 0 of a loaded detail copy; otherwise one request for the next 30 master rows whose
    // detail is not loaded, and nil: the host asks again once the rows are there. Its errors are
    // dropped for the caller and logged.
    void GetChildRow(int32_t masterIndex, kiv::IDbRow** row, kiv::TRowInfo& info,
                     int32_t detailIndex) noexcept override;
    int32_t HasChildRows(int32_t masterIndex) noexcept override;

    static constexpr int32_t kMastersPerRequest = 30;

    DataSource* MasterCopy() const noexcept { return masterCopy_; }
    DataSource* DetailCopy() const noexcept { return detailCopy_; }

private:
    // The master copy on the row and the detail copy brought up to its cursor: true when that
    // cursor is loaded.
    bool DetailLoadedFor(int32_t masterIndex);
    void FetchChildren(int32_t masterIndex);

    DataSource* masterCopy_;
    DataSource* detailCopy_;
};

// The resolver of the pair: a directory chain from the detail up to the master gives a directory
// resolver, a detail linked to its parent row (link kinds 3 and 4) a parent-link one, anything
// else a general one. The count is 0: the caller adds the references it keeps.
GenericRowResolver* MakeChildRowResolver(Datamodel& datamodel, DataSource& master, DataSource& detail);

}  // namespace kivnet
