/*
 * Finds the detail rows that belong to one master row by moving hidden copies of the sources, or
 * by reading the detail itself when the pair is direct. MakeChildRowResolver chooses the resolver
 * for a pair; the general constructor clones the chain, hands the clones to the datamodel and
 * keeps plain pointers to them in chain_, master end first. A query then keeps a fixed order: load
 * the master, put the first chain entry on the master row, open the entries below it, read from
 * the last. The parent-link resolver reuses that positioning and adds a batched request for
 * details not loaded yet. Exceptions in the row queries end in the log, and the caller gets a nil
 * row or 0.
 */
#include "kivnet/datasources/table/RowResolvers.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/datamodel/BaseRootDataSource.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/table/DirectoryRowResolver.h"
#include "kivnet/datasources/table/GetMultiLinksRequest.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/requests/Error.h"

namespace kivnet {
namespace {

constexpr int32_t kDirectorySource = 3;
constexpr int32_t kBound = 0;
constexpr int32_t kLoaded = 2;

// Index 0 is a real row, so a zeroed info alone would look like the first one; -1 marks no row.
void ClearInfo(kiv::TRowInfo& info) noexcept {
    info = {};
    info.index = -1;
}

void LogDropped(const char* where, const std::string& text) noexcept {
    adt::LogWrite(adt::kLogWarn, std::string(where) + ": " + text);
}

// The row of the source's rowset at the index, through the interface the host reads.
bool RowOf(DataSource& source, int32_t index, kiv::IDbRow** row, kiv::TRowInfo& info) {
    // The callers ignore the result: without a rowset the row stays the nil they set beforehand.
    kiv::IDbRowset* rowset = source.RowsetInterface();
    return rowset && rowset->GetRow(index, row, &info);
}

bool IsAncestorOf(const DataSource& master, const DataSource& detail) {
    // The walk starts at the detail itself, so a source counts as its own ancestor.
    for (const DataSource* s = &detail; s; s = s->Master())
        if (s == &master) return true;
    return false;
}

}  // namespace

// --- GenericRowResolver ---------------------------------------------------------------------------

GenericRowResolver::GenericRowResolver(DataSource& master, DataSource& detail) noexcept
    : master_(&master), detail_(&detail) {}

GenericRowResolver::~GenericRowResolver() = default;

kiv::HRESULT GenericRowResolver::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (!out) return kiv::E_POINTER;
    if (iid == kiv::IUnknown::IID) {
        *out = static_cast<kiv::IUnknown*>(this);
        AddRef();
        return kiv::S_OK;
    }
    *out = nullptr;
    return kiv::E_NOINTERFACE;
}

// Only the step from 1 to 2 takes the datamodel reference: counts 1, 2, 3 take it once, and
// falling 3, 2, 1 gives it back once.
uint32_t GenericRowResolver::AddRef() noexcept {
    // Above the cache's own reference the host holds it: the datamodel must outlive it.
    if (++count_ == 2) master_->GetDatamodel().AddRef();
    return static_cast<uint32_t>(count_);
}

uint32_t GenericRowResolver::Release() noexcept {
    // The new count is kept in a local because the member may be gone by the time it is returned.
    const int32_t left = --count_;
    // No datamodel reference is left to give back here: it went when the count fell to 1.
    if (left == 0) {
        delete this;
        return 0;
    }
    // The datamodel's release may end it, and the cache with this resolver: nothing is touched
    // after it.
    if (left == 1) master_->GetDatamodel().Release();
    return static_cast<uint32_t>(left);
}

// --- GeneralDataSourceRowResolver -----------------------------------------------------------------

GeneralDataSourceRowResolver::GeneralDataSourceRowResolver(DataSource& master, DataSource& detail)
    : GenericRowResolver(master, detail) {
    Datamodel& datamodel = master.GetDatamodel();
    DataSource* root = datamodel.Root();
    // A source paired with itself is not direct unless it is the root; any other such pair gets a
    // chain of one copy.
    direct_ = !IsAncestorOf(master, detail) || (&master == &detail && &master == root);
    if (direct_) return;
    std::vector<std::pair<DataSource*, DataSource*>> pairs;
    std::vector<std::unique_ptr<DataSource>> copies;
    for (DataSource* source = &detail; source; source = source->Master()) {
        DataSource* entry = source;
        if (source != root) {
            std::unique_ptr<DataSource> copy = source->Clone();
            if (!copy)
                throw std::runtime_error("GeneralDataSourceRowResolver: the source of uid " +
                                         std::to_string(source->Uid()) + " makes no copies");
            // The clone leaves its master here because its place is under the next copy up, which
            // the following pass of the loop attaches.
            copy->DetachFromMaster();
            entry = copy.get();
            pairs.emplace_back(source, entry);
            copies.push_back(std::move(copy));
        }
        chain_.insert(chain_.begin(), entry);
        // Entries go in at the front, so only the new first pair needs linking. For detail B under
        // master A the chain grows from [B'] to [A', B'], and A' then takes B' as its dependant.
        if (chain_.size() >= 2) chain_[0]->AttachDependant(*chain_[1]);
        // Tested after the insertion, so the master's own entry is part of the chain.
        if (source == &master) break;
    }
    // Masters first, so that each copy finds its parent in the datamodel.
    for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
        // Ownership passes to the datamodel; the pointers in chain_ and pairs stay valid because
        // moving a unique_ptr leaves the object where it is.
        DataSource* copy = datamodel.AddDataSource(std::move(*it));
        copy->InitDataSource();
    }
    // Runs last because each copy needs the complete list of pairs, including copies made after
    // it.
    for (auto& [source, copy] : pairs) copy->RemapSourceUids(pairs);
}

void GeneralDataSourceRowResolver::EnsureMasterLoaded() {
    DataSource& master = *master_;
    SourceRowset* rowset = master.Rowset();
    if (master.Disabled() || !rowset) return;
    if (rowset->LoadState() == 0) {
        master.Open();
        master.EnsureLoaded();
    }
    // The state is read again, since opening may leave the load still running; a load begun
    // earlier by someone else comes straight here.
    if (rowset->LoadState() != kLoaded) master.WaitCurrentCursor(0, 0);
}

void GeneralDataSourceRowResolver::PositionCopy(DataSource& copy, int32_t masterIndex) {
    if (!copy.SameParamValues(*master_)) copy.CopyParamValues(*master_);
    SourceRowset* rowset = copy.Rowset();
    if (!rowset) return;
    if (rowset->LoadState() != kLoaded) {
        // A failed load is logged and positioning goes on with whatever row count the rowset has.
        try {
            copy.EnsureLoaded();
        } catch (const std::exception& e) {
            LogDropped("GeneralDataSourceRowResolver::Reload", e.what());
        }
    }
    // With 5 rows, index 4 stays 4 and index 5 becomes -1.
    const int32_t index = masterIndex < rowset->RowCount() ? masterIndex : -1;
    // Asking again for the same row stops here, so the dependants are not notified a second time.
    if (rowset->CurrentRowIndex() == index) return;
    rowset->SetCurrentRowIndex(index);
    copy.Notify(3, 0);
}

void GeneralDataSourceRowResolver::GetChildRow(int32_t masterIndex, kiv::IDbRow** row, kiv::TRowInfo& info,
                                               int32_t detailIndex) noexcept {
    if (!row) return;
    *row = nullptr;
    ClearInfo(info);
    try {
        if (direct_) {
            kiv::IDbRowset* rowset = detail_->RowsetInterface();
            // The master index plays no part for a direct pair: the detail's current row is its
            // only child row.
            if (detailIndex == 0 && rowset) rowset->GetCurrentRow(row, &info);
            return;
        }
        EnsureMasterLoaded();
        // A source paired with itself has one child per row, the row itself, which matches the 1
        // from HasChildRows.
        if (master_ == detail_) {
            if (detailIndex == 0) RowOf(*master_, masterIndex, row, info);
            return;
        }
        PositionCopy(*chain_.front(), masterIndex);
        // Starts at 1 because the first entry has just been positioned; going downwards opens each
        // parent before its detail.
        for (size_t i = 1; i < chain_.size(); ++i) chain_[i]->Open();
        RowOf(*chain_.back(), detailIndex, row, info);
    } catch (const std::exception& e) {
        // The interface reports no errors: the row stays nil.
        if (*row) (*row)->Release();
        *row = nullptr;
        LogDropped("GeneralDataSourceRowResolver::GetChildRow", e.what());
    }
}

int32_t GeneralDataSourceRowResolver::HasChildRows(int32_t masterIndex) noexcept {
    try {
        if (direct_) {
            SourceRowset* rowset = detail_->Rowset();
            return rowset && rowset->RowCount() > 0 ? 1 : 0;
        }
        if (master_ == detail_) return 1;
        EnsureMasterLoaded();
        PositionCopy(*chain_.front(), masterIndex);
        for (size_t i = 1; i < chain_.size(); ++i) chain_[i]->Open();
        SourceRowset* rowset = chain_.back()->Rowset();
        // This is the row count, not a flag: 7 child rows give 7, while the direct branch gives
        // only 0 or 1.
        return rowset ? rowset->RowCount() : 0;
    } catch (const std::exception& e) {
        LogDropped("GeneralDataSourceRowResolver::HasChildRows", e.what());
        return 0;
    }
}

// --- ParentLinkRowResolver ------------------------------------------------------------------------

ParentLinkRowResolver::ParentLinkRowResolver(DataSource& master, DataSource& detail)
    : GeneralDataSourceRowResolver(master, detail), masterCopy_(chain_.front()), detailCopy_(chain_.back()) {
    // Relies on a pair that is not direct, since chain_ is empty otherwise; MakeChildRowResolver
    // ensures it by requiring the master to be the detail's immediate master.
    if (auto* table = dynamic_cast<TableDataSource*>(detailCopy_)) table->SetLocalCursorsMode(true);
}

bool ParentLinkRowResolver::DetailLoadedFor(int32_t masterIndex) {
    PositionCopy(*masterCopy_, masterIndex);
    SourceRowset* rowset = detailCopy_->Rowset();
    if (!rowset) return false;
    // The cursor the resolver filled is taken up without a request.
    if (detailCopy_->State() != kBound || rowset->LoadState() != kLoaded) {
        detailCopy_->Open();
        detailCopy_->EnsureLoaded();
    }
    // Still false when opening did not bring the rows; GetChildRow then goes on to FetchChildren.
    return rowset->LoadState() == kLoaded;
}

int32_t ParentLinkRowResolver::HasChildRows(int32_t masterIndex) noexcept {
    try {
        EnsureMasterLoaded();
        // 0 can mean no children or children not loaded yet; no batched request is sent from here.
        if (!DetailLoadedFor(masterIndex)) return 0;
        // The rowset needs no null check, because DetailLoadedFor returns true only with one.
        return detailCopy_->Rowset()->RowCount() > 0 ? 1 : 0;
    } catch (const std::exception& e) {
        LogDropped("ParentLinkRowResolver::HasChildRows", e.what());
        return 0;
    }
}

void ParentLinkRowResolver::GetChildRow(int32_t masterIndex, kiv::IDbRow** row, kiv::TRowInfo& info,
                                        int32_t detailIndex) noexcept {
    if (!row) return;
    *row = nullptr;
    if (detailIndex != 0) return;
    try {
        EnsureMasterLoaded();
        if (DetailLoadedFor(masterIndex)) {
            RowOf(*detailCopy_, 0, row, info);
            return;
        }
        FetchChildren(masterIndex);
    } catch (const std::exception& e) {
        if (*row) (*row)->Release();
        *row = nullptr;
        LogDropped("ParentLinkRowResolver::GetChildRow", e.what());
    }
}

void ParentLinkRowResolver::FetchChildren(int32_t masterIndex) {
    std::vector<GetMultiLinksRequest::Entry> entries;
    // Master index 40 covers rows 40 to 69. The loop leaves the master copy at the end of that
    // window, so every later query has to position it again.
    for (int32_t i = masterIndex; i < masterIndex + kMastersPerRequest; ++i) {
        PositionCopy(*masterCopy_, i);
        SourceRowset* rowset = detailCopy_->Rowset();
        // Rows whose detail is already there are left out of the request.
        if (detailCopy_->State() == kBound && rowset && rowset->LoadState() == kLoaded) continue;
        detailCopy_->Open();
        detailCopy_->EnsureLoaded();
        SourceRowset* master = masterCopy_->Rowset();
        // A cursor the resolver has not filled yet leaves the rowset unbound: the key's cursor.
        CachedCursor* cursor = detailCopy_->GetCurrentCachedCursor();
        if (!cursor) cursor = detailCopy_->GetCursor();
        entries.push_back({master ? master->CurrentRowId() : 0, cursor});
    }
    RowsCache* cache = detailCopy_->GetRowsCache();
    // With each detail in the window loaded there is nothing to ask for.
    if (entries.empty() || !cache) return;
    DataSourceLinkInfo link;
    detailCopy_->GetLinkInfo(link);
    Datamodel& datamodel = detailCopy_->GetDatamodel();
    auto* request = new GetMultiLinksRequest(link.link, *cache, GetMultiLinksRequest::DetailTableId(*cache), entries,
                                             masterCopy_->BasedTableId());
    kiv::TExecutorContext context;
    context.table = detailCopy_->BasedTableId();
    context.owner = datamodel.OwnerNodeId();
    context.datamodel = datamodel.GetId();
    context.datasource = detailCopy_->OrgUid();
    context.uid = detailCopy_->Uid();
    request->SetContext(context);
    request->SetOwnerContentStamp(datamodel.OwnerContentStamp());
    request->ChangeState(Request::kPosted);
    // Blocks until the request ends, so its state and texts can be read right after.
    const bool done = request->WaitResult(true);
    if (!done || request->GetState() == Request::kFailed) {
        // The caller hears nothing of it (the rows stay missing); the log says why.
        adt::StringBuilder texts;
        request->AppendErrorText(texts);
        kiv::IError* error = nullptr;
        SetErrorOut(&error, request->Message().c_str(), request->ExtraText().c_str(), request->Detailing().c_str());
        if (error) error->Release();
        LogDropped("ParentLinkRowResolver::GetChildRow", texts.c_str());
    }
    // Reached on success and failure alike, and only after the error texts have been read.
    request->Destroy();
}

// --- choosing ------------------------------------------------------------------------------------

GenericRowResolver* MakeChildRowResolver(Datamodel&, DataSource& master, DataSource& detail) {
    GenericRowResolver* made = nullptr;
    // A chain of directory sources from the detail up to the master.
    std::vector<DirectoryRowResolver::Step> steps;
    // Only the sources below the master must be directory sources. For C under B under the master,
    // the steps become B with C's link, then C with kLastStep, and B's own link goes to the
    // constructor. Meeting another source type first leaves made null.
    for (DataSource* source = &detail; source && source->GetSourceType() == kDirectorySource;) {
        const int32_t below = steps.empty() ? DirectoryRowResolver::kLastStep : steps.front().source->GetLink();
        steps.insert(steps.begin(), {source->GetRowsCache(), source, below});
        DataSource* parent = source->Master();
        if (parent == &master) {
            made = new DirectoryRowResolver(master, detail, std::move(steps), source->GetLink());
            // The steps have been moved away, so the loop must not go on.
            break;
        }
        source = parent;
    }
    DataSourceLinkInfo link;
    detail.GetLinkInfo(link);
    if (detail.Master() == &master && (link.link == 3 || link.link == 4)) {
        // The parent link wins over a directory chain. Deleting directly is possible because the
        // count is still 0 and nobody holds a reference.
        delete made;
        return new ParentLinkRowResolver(master, detail);
    }
    return made ? made : new GeneralDataSourceRowResolver(master, detail);
}

}  // namespace kivnet
