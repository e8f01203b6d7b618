/*
 * Owns the data sources of one datamodel and makes, finds, refreshes and closes them. Loaded
 * sources stand in dataSources_, with the root put in front by EnsureRootDataSource and byUid_ as
 * their index; static snapshots have a list of their own. A typical maker takes an entry of
 * TheDataSourceKinds, places the new source under a master with a fresh uid, initialises it and
 * hands out its rowset, opening it if the datamodel is active. Datamodels form a tree, in which a
 * child works in its parent's transaction unless it is isolated or has its own. The last steps are
 * Close and deletion, the latter delayed while requests run.
 */
#include "kivnet/datasources/datamodel/Datamodel.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "kivnet/adt/host/DateTime.h"
#include "kivnet/adt/host/HostValues.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/datasources/datamodel/BaseRootDataSource.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/DatamodelDescription.h"
#include "kivnet/datasources/datamodel/DatamodelProfiles.h"
#include "kivnet/datasources/datamodel/DatamodelTransaction.h"
#include "kivnet/datasources/datamodel/SearchConditions.h"
#include "kivnet/diagnostics/PerfomanceRequestLog.h"
#include "kivnet/diagnostics/RequestLog.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/Request.h"

namespace kivnet {
namespace {

// Copies ids and texts out of the datamodel, so the facts stay usable after it has gone. Static
// sources are not listed.
DatamodelFacts FactsOf(Datamodel& datamodel) {
    DatamodelFacts facts{datamodel.GetId(), datamodel.OwnerNodeId(), std::string(datamodel.Description().View()), {}};
    for (const auto& source : datamodel.DataSources())
        facts.sources.push_back({source->Uid(), source->OrgUid(), source->BasedTableId()});
    return facts;
}

void ListLiveDatamodels(std::vector<DatamodelFacts>& out) {
    for (Datamodel* datamodel : DatamodelTree::Live()) out.push_back(FactsOf(*datamodel));
}

// The caller gets a reference of its own and must release it. A missing source, or one without a
// rowset, answers nil.
void HandRowset(DataSource* source, kiv::IDbRowset** rowset) {
    if (!rowset) return;
    *rowset = nullptr;
    if (!source) return;
    if (kiv::IDbRowset* r = source->RowsetInterface()) {
        r->AddRef();
        *rowset = r;
    }
}

}  // namespace

// Walks the sources by position; holds the datamodel, so a late Next finds the list still there
// and answers false past its end.
class Datamodel::RowsetEnumerator final : public adt::InterfacedObject, public kiv::IRowsetEnumerator {
public:
    // The count starts at 1, which is the reference handed to the caller of GetRowsetEnumerator;
    // no AddRef follows there.
    explicit RowsetEnumerator(Datamodel& datamodel) : datamodel_(&datamodel) { count_.store(1); }
    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)

    bool Next(kiv::IDbRowset** rowset) noexcept override {
        if (rowset) *rowset = nullptr;
        const auto& sources = datamodel_->dataSources_;
        if (position_ >= sources.size()) return false;
        // The position moves on even when the source has no rowset. Next then answers true with
        // nil, so a caller must take false, not nil, as the end.
        HandRowset(sources[position_++].get(), rowset);
        return true;
    }

private:
    kiv::ComPtr<Datamodel> datamodel_;
    size_t position_ = 0;
};

Datamodel::Datamodel(double ownerNodeId, kiv::IGlobalConstantsResolver* resolver, const char* description,
                     const kiv::TDatamodelCreationContext* context, double auditEventId, Datamodel* parent,
                     NodeContentCache* cache)
    : id_(0),
      ownerNodeId_(ownerNodeId),
      description_(description),
      resolver_(resolver),
      creationTime_(adt::DateTime::Now()),
      mutex_("Datamodel"),
      auditEventId_(auditEventId),
      contentCache_(cache) {
    // The creator holds the first reference, so CreateChildDatamodel passes the new object on
    // without AddRef.
    count_.store(1);
    if (context) {
        componentId_ = context->componentId;
        controlType_ = context->controlType;
        componentType_ = context->componentType;
        componentName_ = adt::String(context->componentName.c_str());
    }
    // A fully isolated child is listed by its parent and keeps it alive, but leaves parent_ empty.
    // The walks in GetTransactionHolder and GetTop therefore stop at the child, which is why it
    // needs shared data of its own, as a datamodel without a parent does.
    if (parent && context && context->fullyIsolated) {
        isolatedParent_ = parent;
        parent->AddRef();
        parent->children_.push_back(this);
        sharedData_ = std::make_unique<DatamodelSharedData>();
    } else if (parent) {
        parent_ = parent;
        // The child counts a reference on the parent, while the parent's list holds a bare
        // pointer. The child's destructor has to undo both.
        parent->AddRef();
        parent->children_.push_back(this);
    } else {
        sharedData_ = std::make_unique<DatamodelSharedData>();
    }
    // The id comes before the registrations below, because the live list and both logs identify
    // the datamodel by it.
    id_ = DatamodelTree::NextId();
    DatamodelTree::AddLive(this);
    SetLiveDatamodelLister(&ListLiveDatamodels);
    TheRequestLog().AddDatamodel(FactsOf(*this));
    ThePerformanceLog().AddDatamodel(id_, ownerNodeId_);
    if (ownerNodeId_ != 0 && contentCache_) ownerContentStamp_ = contentCache_->GetPrefetchedStamp(ownerNodeId_, true);
}

Datamodel::~Datamodel() {
    // Destroy deletes a datamodel with no running requests without closing it first, so closing
    // happens here. One that was delayed has been closed already.
    if (!closed_) Close();
    // The resolvers point at sources of this datamodel: they go first.
    for (const CachedResolver& cached : std::exchange(resolvers_, {})) cached.resolver->Release();
    // The profile is recorded while the sources still exist; they are freed further down.
    shutdownTime_ = adt::DateTime::Now();
    DatamodelProfiles::RecordProfile(*this, shutdownTime_);
    trackedFiles_.Untrack();
    // Children still linked are cut off, not freed, since their lifetime is their own. With the
    // link cleared, a child's destructor will not reach back into this object to erase itself or
    // release it.
    for (Datamodel* child : children_) {
        if (child->parent_ == this) child->parent_ = nullptr;
        if (child->isolatedParent_ == this) child->isolatedParent_ = nullptr;
    }
    children_.clear();
    // The root pointer and the uid index point into dataSources_ without owning anything, so they
    // are emptied before the sources are freed.
    root_ = nullptr;
    byUid_.clear();
    // The static sources read their origins until they go.
    staticSources_.clear();
    dataSources_.clear();
    // At most one of the two is set. The child leaves the list before Release, because that call
    // may free the parent and its list with it.
    for (Datamodel* up : {parent_, isolatedParent_}) {
        if (!up) continue;
        std::erase(up->children_, this);
        up->Release();
    }
    parent_ = isolatedParent_ = nullptr;
    DatamodelTree::RemoveLive(this);
}

// Either deletes the object now or, while requests still run, closes it and parks it in the
// delayed list. Requests hold on to the datamodel, so deleting it under them would leave them with
// a dangling pointer.
void Datamodel::Destroy() noexcept {
    try {
        DatamodelTree::FreeDelayedDatamodels();
    } catch (const std::exception& e) {
        adt::LogWrite(adt::kLogError, std::string("Datamodel::FinalRelease: ") + e.what());
    }
    // A child on its parent's transaction lets its loads finish: they fill cursors its holder
    // still shows. Any other datamodel's loads have nobody left to read them.
    const bool sharesTransaction = parent_ && !(flags_ & kOwnTransaction);
    // The number of cancelled requests is taken before they are failed. If two were running and
    // both ended during the cancelling, the answer is still 2 and the datamodel goes through the
    // delayed list.
    const bool running = sharesTransaction ? HasRuningRequests() : CancelRuningRequests() > 0;
    if (!running) {
        delete this;
        return;
    }
    Close();
    LogDelayedRelease();
    DatamodelTree::Delayed().push_back(this);
}

size_t Datamodel::CancelRuningRequests() {
    adt::MutexLock lock(mutex_, "Datamodel::CancelRuningRequests");
    // A request that ends here may unregister at once (the lock is recursive): walk a copy.
    const std::vector<Request*> running = runningRequests_;
    for (Request* request : running) request->FailWith("Запрос прерван: ", "закрытие модели данных", nullptr, nullptr);
    return running.size();
}

void Datamodel::LogDelayedRelease() const {
    adt::StringBuilder text;
    text.Append("Datamodel::Release runing requests detected [Datamodel: ").AppendInt(id_).Append(" \"");
    text.Append(description_).Append("\" node id: ").AppendDoubleText(ownerNodeId_).Append("]");
    adt::LogWrite(adt::kLogInfo, text.c_str());
}

void Datamodel::Close() {
    if (closed_) return;
    // Set before the work, so that a repeated call returns at once. A delayed datamodel is closed
    // by Destroy and meets its destructor later.
    closed_ = true;
    trackedFiles_.MoveToHolder();
    TheRequestLog().RemoveDatamodel(id_);
    ThePerformanceLog().RemoveDatamodel(id_, ownerNodeId_);
    // Closing leaves a server transaction without a word to the server: kva rolls it back when
    // the personal sessions close.
    if (serverTransactionStarted_) DatamodelTransaction::ExitServerMode(*this);
    // Loads still running fill the private lists of the sources; other datamodels' changes and
    // the tree's clearings no longer reach them.
    for (const auto& source : dataSources_) source->DetachCursorList();
}

// Answers IUnknown alone, with a reference the caller must release. Any other id sets out to nil,
// and a null out is refused before anything is written.
kiv::HRESULT Datamodel::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (!out) return kiv::E_POINTER;
    if (iid == kiv::IUnknown::IID) {
        *out = static_cast<kiv::IDatamodel*>(this);
        AddRef();
        return kiv::S_OK;
    }
    *out = nullptr;
    return kiv::E_NOINTERFACE;
}

// Runs in fixed steps: read the description, initialise the described sources, stop if load errors
// were gathered, then create the agent sessions. The sources read so far stay in the list when a
// later step fails.
void Datamodel::Load(const void* data, int32_t size, kiv::IError** error) noexcept {
    try {
        // Errors gathered by an earlier load must not fail this one: any text left here after the
        // initialisation ends the load.
        loadErrors_.Clear();
        DatamodelDescription::Read(*this, data, size > 0 ? static_cast<uint32_t>(size) : 0);
        // A source may add sources of its own while it initialises (a directory its choice list),
        // which it has initialised itself: only the described ones are initialised here.
        const size_t described = dataSources_.size();
        // Walked by index because a source added during initialisation can reallocate the vector.
        // With 5 described sources and 2 added on the way, the loop still ends after index 4.
        for (size_t i = 0; i < described; ++i) dataSources_[i]->InitDataSource();
        if (loadErrors_.Length() > 0) {
            SetErrorOut(error, loadErrors_.c_str(), nullptr, nullptr);
            return;
        }
        // This pass takes in the sources added during initialisation as well and reads the size
        // anew at each step. The first failure ends it, with the error set by the source.
        for (size_t i = 0; i < dataSources_.size(); ++i)
            if (!dataSources_[i]->CreateAgentSession(error)) return;
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void Datamodel::SetFlags(int32_t flags) noexcept {
    // Server mode is recorded at the top of the tree, with this datamodel as its holder, so a
    // child can switch it on for the whole tree. This comes before the parent test below and is
    // not undone by it.
    if (flags & kServerTransactions) {
        DatamodelSharedData& shared = GetRootSharedData();
        shared.serverTransactionMode = true;
        shared.serverTransactionHolder = id_;
    }
    // Without a parent there is no transaction to separate from. The whole call is then dropped,
    // including other bits passed along with these two.
    if ((flags & (kOwnTransaction | kClearFlags)) && !parent_) return;
    // Flags add up over calls. The clearing flag wipes the earlier ones together with those of
    // this call, itself included.
    flags_ |= flags;
    if (flags_ & kClearFlags) flags_ = 0;
}

int32_t Datamodel::GetFlags(int32_t mask) noexcept { return mask == 0 ? flags_ : flags_ & mask; }

// Answers the step just applied, 1 or -1, and not the resulting count.
int32_t Datamodel::ChangeLockCount(bool release) noexcept {
    const int32_t step = release ? -1 : 1;
    lockCount_ += step;
    return step;
}

bool Datamodel::IsModified() noexcept { return DatamodelTransaction::IsModified(*this); }

void Datamodel::SetActive(bool active, kiv::IError** error) noexcept {
    try {
        // The root is made even when the state does not change, so a first call with false still
        // leaves a root behind.
        BaseRootDataSource& root = EnsureRootDataSource();
        if (active_ == active) return;
        // Set before the root opens, so that sources handed out during the opening are opened too.
        // A failed opening takes it back to false. Deactivating changes the flag and closes
        // nothing here.
        active_ = active;
        if (active) root.Open();
    } catch (const std::exception& e) {
        active_ = false;
        SetErrorFromException(error, e);
    }
}

bool Datamodel::InTransaction() noexcept { return TransactionOpen(); }

// The state lives at the transaction holder: for a child without its own transaction, this is the
// answer of its parent's holder.
bool Datamodel::TransactionOpen() noexcept { return GetTransactionHolder()->transactionOpen_; }

void Datamodel::StartTransaction(kiv::IError** error) noexcept { DatamodelTransaction::StartTransaction(*this, error); }

void Datamodel::Commit(kiv::IError** error) noexcept { DatamodelTransaction::Commit(*this, error); }

void Datamodel::Rollback(kiv::IError** error) noexcept { DatamodelTransaction::Rollback(*this, error); }

void Datamodel::CommitAndContinue(kiv::IError** error) noexcept {
    DatamodelTransaction::CommitAndContinue(*this, error);
}

void* Datamodel::GetModifications() noexcept {
    ModificationList& list = GetTransactionModifications();
    // The reader is counted at the transaction holder, and just for a list with something in it.
    // The address is answered in either case, so an empty list does not come back as nil.
    if (!list.Empty()) ++GetTransactionHolder()->modificationReaders_;
    return &list;
}

void Datamodel::GetParams(kiv::IDatamodelParams** params) noexcept {
    if (!params) return;
    *params = nullptr;
    RunReported([&] {
        BaseRootDataSource& root = EnsureRootDataSource();
        if (root.QueryInterface(kiv::IDatamodelParams::IID, reinterpret_cast<void**>(params)) != kiv::S_OK)
            SetNotBuiltError(nullptr, "The parameters of a datamodel");
    });
}

void Datamodel::GetRowset(int32_t uid, kiv::IDbRowset** rowset) noexcept { HandRowset(SourceOfRowsetUid(uid), rowset); }

void Datamodel::CreateChildRowResolver(int32_t masterUid, int32_t detailUid,
                                       kiv::IChildRowResolver** resolver) noexcept {
    if (!resolver) return;
    *resolver = nullptr;
    DataSource* master = FindDataSourceByUid(masterUid);
    DataSource* detail = FindDataSourceByUid(detailUid);
    if (!master || !detail) return;
    RunReported([&] { *resolver = GetChildRowResolver(*master, *detail); });
}

// The first match in list order wins, and uid 0 means none was found. A null name is searched as
// an empty one.
void Datamodel::FindDataSource(const char* identificator, int32_t& uid) noexcept {
    uid = 0;
    const std::string_view wanted = identificator ? std::string_view(identificator) : std::string_view();
    for (const auto& source : dataSources_) {
        if (source->Identificator().View() == wanted) {
            uid = source->Uid();
            return;
        }
    }
}

void Datamodel::CreateChildDatamodel(double ownerNodeId, const char* description,
                                     const kiv::TDatamodelCreationContext* context,
                                     kiv::IDatamodel** datamodel) noexcept {
    if (!datamodel) return;
    *datamodel = nullptr;
    RunReported([&] {
        // Datamodels waiting for deletion get their chance before another is made. The child takes
        // the audit event of the transaction holder, which may stand several levels above this
        // datamodel, but the resolver and the cache of this one.
        DatamodelTree::FreeDelayedDatamodels();
        *datamodel = new Datamodel(ownerNodeId, resolver_, description, context, GetTransactionHolder()->auditEventId_,
                                   this, contentCache_);
    });
}

void Datamodel::CreateStaticDataSource(int32_t uid, kiv::IDbRowset** rowset) noexcept {
    if (rowset) *rowset = nullptr;
    RunReported([&] {
        // Searches the loaded sources alone, so a static source cannot be the origin of another
        // snapshot.
        DataSource* from = FindLoadedSource(uid);
        if (!from) return;
        auto make = TheDataSourceKinds().staticSource;
        if (!make) return SetNotBuiltError(nullptr, "The static data source");
        std::unique_ptr<DataSource> made = make(*this, *from, nullptr);
        if (!made) return;
        made->SetOrgUid(from->OrgUid());
        // BindStaticDataSource later compares this origin with the master of the source to bind.
        made->SetStaticOrigin(from);
        DataSource* source = AddStaticDataSource(std::move(made));
        // A static source goes at its last release: the making holds one until the caller has its
        // own, so that a passing reference does not free it and one nobody took frees it here.
        const kiv::ComPtr<DataSource> making(source);
        // Needs the snapshot's uid, which AddStaticDataSource has just assigned.
        source->TakeSortFields(from->SortFieldList(), from->Uid(), source->Uid());
        HandRowset(source, rowset);
    });
}

void Datamodel::BindStaticDataSource(int32_t staticUid, int32_t uid, kiv::IDbRowset** rowset) noexcept {
    if (rowset) *rowset = nullptr;
    RunReported([&] {
        DataSource* snapshot = nullptr;
        for (const auto& s : staticSources_)
            if (s->Uid() == staticUid) snapshot = s.get();
        DataSource* source = FindLoadedSource(uid);
        // The source to bind must be a detail of the snapshot's origin. With snapshot 20 taken
        // from source 5, source 6 can be bound if its master is 5; otherwise the caller gets nil
        // without an error.
        if (!snapshot || !source || source->Master() != snapshot->StaticOrigin()) return;
        auto make = TheDataSourceKinds().staticSource;
        if (!make) return SetNotBuiltError(nullptr, "The static data source");
        std::unique_ptr<DataSource> made = make(*this, *source, snapshot);
        if (!made) return;
        DataSource* bound = AddStaticDataSource(std::move(made));
        const kiv::ComPtr<DataSource> making(bound);
        bound->TakeSortFields(source->SortFieldList(), source->Uid(), source->Uid());
        HandRowset(bound, rowset);
    });
}

void Datamodel::CreateTableDataSource(double tableId, int32_t filterId, int32_t parentUid, int32_t,
                                      kiv::IDbRowset** rowset, kiv::IError** error) noexcept {
    if (rowset) *rowset = nullptr;
    try {
        EnsureRootDataSource();
        auto make = TheDataSourceKinds().table;
        if (!make) return SetNotBuiltError(error, "The table data source");
        TableSourceArgs args;
        args.tableId = tableId;
        args.filterId = filterId;
        // Placing gives the source its master and uid before it initialises itself. Opening has to
        // wait for the initialisation and is left to HandOut.
        DataSource* source = PlaceNewSource(make(*this, args), parentUid);
        source->InitDataSource();
        HandOut(*source, rowset);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void Datamodel::CreateFlexibleDataSource(kiv::ITableRowSelector** selector) noexcept {
    if (!selector) return;
    *selector = nullptr;
    RunReported([&] {
        EnsureRootDataSource();
        auto make = TheDataSourceKinds().flexible;
        if (!make) return SetNotBuiltError(nullptr, "The flexible data source");
        // The datamodel owns the source through its list; the caller gets the reference that
        // QueryInterface adds. The source is neither initialised nor opened here.
        DataSource* source = AddDataSource(make(*this));
        source->QueryInterface(kiv::ITableRowSelector::IID, reinterpret_cast<void**>(selector));
    });
}

void Datamodel::CreateRowLookup(double tableId, int32_t uid, kiv::IParamListReader* params,
                                kiv::ITableRowLookup** lookup) noexcept {
    if (!lookup) return;
    *lookup = nullptr;
    RunReported([&] {
        auto make = TheDataSourceKinds().rowLookup;
        if (!make) return SetNotBuiltError(nullptr, "The row lookup of a datamodel");
        // An unknown uid is no reason to stop here: the entry is called with a nil source.
        make(tableId, *this, params, FindDataSourceByUid(uid), lookup);
    });
}

void Datamodel::GetDataSourceBlob(int32_t uid, std::vector<uint8_t>& bytes) noexcept {
    // Emptied first, so that an unknown uid answers no bytes instead of what the caller passed in.
    AssignHostBytes(bytes, nullptr, 0);
    if (DataSource* source = FindLoadedSource(uid)) {
        const adt::MemoryBuffer& block = source->Settings().block;
        AssignHostBytes(bytes, block.Data(), block.Size());
    }
}

void Datamodel::Refresh(kiv::IError** error) noexcept {
    if (!active_) return SetErrorOut(error, "Модель данных не активна", nullptr, nullptr);
    try {
        if (root_) root_->ResetParamsUpdate();
        RefreshDataSources(12);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void Datamodel::CreateSearchDataSource(kiv::ISearchConditions* search, kiv::IDbRowset** rowset) noexcept {
    // A parent uid of -1 is not positive, so PlaceNewSource puts the source under the root.
    CreateChildSearchDataSource(0, -1, search, rowset);
}

void Datamodel::CreateDirectoryDataSource(double directoryId, const void* value, int32_t parentUid, int32_t,
                                          kiv::IDbRowset** rowset, kiv::IError** error) noexcept {
    if (rowset) *rowset = nullptr;
    try {
        // A nil answer means the error has been filled already.
        if (DataSource* source = CreateDirectoryDataSourceInternal(directoryId, value, parentUid, error))
            HandOut(*source, rowset);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void Datamodel::GetTableDataSource(double tableId, int32_t filterId, int32_t parentUid, bool create,
                                   kiv::IDbRowset** rowset, kiv::IError** error) noexcept {
    try {
        // The root has to exist before the walk below, since making it inserts into the list being
        // walked.
        EnsureRootDataSource();
        // The caller's 0 stands for the root, which is looked for under uid -1. If a source has to
        // be made, -1 leads PlaceNewSource to the root as well.
        const int32_t masterUid = parentUid == 0 ? -1 : parentUid;
        if (auto matches = TheDataSourceKinds().isPlainTableSource) {
            for (const auto& source : dataSources_) {
                // A source is reused only under the same master; the root has none and drops out.
                // The source found is handed over as it is, without the opening that HandOut does.
                if (source->Master() && source->Master()->Uid() == masterUid && matches(*source, tableId, filterId)) {
                    HandRowset(source.get(), rowset);
                    return;
                }
            }
        }
        if (create) CreateTableDataSource(tableId, filterId, masterUid, 0, rowset, error);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void Datamodel::CreateHardChildRowResolver(int32_t uid, kiv::IHardChildRowResolver** resolver) noexcept {
    if (!resolver) return;
    *resolver = nullptr;
    RunReported([&] {
        DataSource* source = FindDataSourceByUid(uid);
        if (!source) return;
        auto make = TheDataSourceKinds().hardResolver;
        if (!make) return SetNotBuiltError(nullptr, "The hard child-row resolver");
        make(*this, *source, resolver);
    });
}

void Datamodel::CreateChildSearchDataSource(int32_t filterId, int32_t parentUid, kiv::ISearchConditions* search,
                                            kiv::IDbRowset** rowset) noexcept {
    if (rowset) *rowset = nullptr;
    RunReported([&] {
        EnsureRootDataSource();
        if (!search) return;
        const DataSourceKinds& kinds = TheDataSourceKinds();
        SearchConditions* own = SearchConditions::FromInterface(search);
        if (!own) return;
        if (!kinds.table) return SetNotBuiltError(nullptr, "The table data source");
        TableSourceArgs args;
        // The table comes from the conditions themselves; the caller chooses just the filter and
        // the parent.
        args.tableId = own->TableId();
        args.filterId = filterId;
        args.search = own;
        DataSource* source = PlaceNewSource(kinds.table(*this, args), parentUid);
        source->InitDataSource();
        HandOut(*source, rowset);
    });
}

void Datamodel::StartServerTransaction(kiv::IError** error) noexcept {
    DatamodelTransaction::StartServerTransaction(*this, error);
}

int32_t Datamodel::GetServerSessionId(double databaseId) noexcept {
    try {
        return DatamodelTransaction::GetServerSessionId(*this, databaseId);
    } catch (const std::exception& e) {
        adt::LogWrite(adt::kLogError, std::string("Datamodel::GetServerSessionId: ") + e.what());
        // There is no error parameter, so a failure is logged and answered as -1.
        return -1;
    }
}

int32_t Datamodel::GetRowModificationState(double tableId, double rowId) noexcept {
    return DatamodelTransaction::GetRowModificationState(*this, tableId, rowId);
}

void Datamodel::CreateLinkedDataSource(int32_t uid, int32_t parentUid, int32_t linkField, kiv::IDbRowset** rowset,
                                       kiv::IError** error) noexcept {
    try {
        EnsureRootDataSource();
        if (!rowset) return;
        *rowset = nullptr;
        // The rowset numbering applies here, so the root's uid and -2 are accepted and static
        // sources are not.
        DataSource* from = SourceOfRowsetUid(uid);
        if (!from || !from->RowsetInterface()) return;
        std::unique_ptr<DataSource> linked = from->CreateLinkedSource(linkField, error);
        if (!linked) return;
        // The link is moved from the origin's master, or 0 when it has none, to the new parent
        // before the source is placed and initialised.
        linked->ReplaceLinkSource(from->Master() ? from->Master()->Uid() : 0, parentUid);
        DataSource* master = parentUid > 0 ? FindLoadedSource(parentUid) : nullptr;
        // A parent uid that is not positive or not found falls back to the root.
        DataSource* source = AppendLoadedSource(std::move(linked), master ? master : root_);
        source->InitDataSource();
        // Copied after the initialisation, which could otherwise overwrite the settings of the
        // origin, and before HandOut may open the source.
        source->CopySettingsFrom(*from);
        HandOut(*source, rowset);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

// The reloads that other clients' changes queued in the shared storages of this datamodel's tables
// are sent now, under the datamodel's owner; a private or virtual cache holds no one else's rows.
void Datamodel::ApplyReplications() noexcept {
    RunReported([&] {
        for (const auto& source : dataSources_) source->SendQueuedReloads();
    });
}

void Datamodel::ClearSourceReplacements() noexcept {
    for (const auto& source : dataSources_) source->ClearReplacement();
}

void Datamodel::GetProfile(kiv::TDMProfDatamodel* profile) noexcept {
    RunReported([&] { DatamodelProfiles::GetProfile(*this, profile); });
}

void Datamodel::GetRowsetEnumerator(kiv::IRowsetEnumerator** enumerator) noexcept {
    if (!enumerator) return;
    *enumerator = nullptr;
    RunReported([&] { *enumerator = new RowsetEnumerator(*this); });
}

void Datamodel::GetChild(int32_t index, kiv::IDatamodel** child) noexcept {
    if (!child) return;
    *child = nullptr;
    // The cast turns a negative index into a large one, -1 into 4294967295, so one comparison
    // covers both ends of the range.
    if (static_cast<uint32_t>(index) >= children_.size()) return;
    *child = children_[static_cast<uint32_t>(index)];
    (*child)->AddRef();
}

void Datamodel::GetDescription(std::string& text) noexcept { AssignHostText(text, description_.View()); }

void Datamodel::GetCreationContext(kiv::TDatamodelCreationContext& context) noexcept {
    context.componentId = componentId_;
    context.controlType = controlType_;
    context.componentType = componentType_;
    AssignHostText(context.componentName, componentName_.View());
}

void Datamodel::CreateDirectoryRowLookup(int32_t uid, kiv::ITableRowLookup* lookup, int32_t value,
                                         kiv::IParamListReader* params, kiv::ITableRowLookup** result) noexcept {
    if (!result) return;
    *result = nullptr;
    RunReported([&] {
        DataSource* source = FindDataSourceByUid(uid);
        if (!source) return;
        auto make = TheDataSourceKinds().directoryRowLookup;
        if (!make) return SetNotBuiltError(nullptr, "The directory row lookup");
        kiv::ITableRowLookup* made = nullptr;
        // A lookup can be made and still find no row. It is released here in that case, and the
        // caller gets nil just as when none was made.
        const bool positioned = make(*source, lookup, value, params, &made);
        if (positioned) {
            *result = made;
        } else if (made) {
            made->Release();
        }
    });
}

void Datamodel::PackSelection(int32_t uid, const double* rowIds, int32_t rowCount, const kiv::TSearchTendril* tendrils,
                              int32_t recordCount, std::vector<uint8_t>& bytes) noexcept {
    AssignHostBytes(bytes, nullptr, 0);
    auto pack = TheDataSourceKinds().packSelection;
    if (!pack) return SetNotBuiltError(nullptr, "The selection package");
    RunReported([&] { pack(*this, uid, rowIds, rowCount, tendrils, recordCount, bytes); });
}

void Datamodel::TrackBlobFile(const std::string& fileName, const std::string& title, kiv::IDbRowset* rowset,
                              kiv::IDbRow* row, int32_t fieldId, std::string& path) noexcept {
    RunReported([&] { trackedFiles_.TrackBlobFile(fileName, title, rowset, row, fieldId, path); });
}

bool Datamodel::CheckEditedFiles(bool force, kiv::IError** error) noexcept {
    return trackedFiles_.CheckEditedFiles(force, error);
}

bool Datamodel::GetTrackedFileName(kiv::IDbRowset* rowset, kiv::IDbRow* row, int32_t fieldId,
                                   std::string& path) noexcept {
    bool found = false;
    RunReported([&] { found = trackedFiles_.GetTrackedFileName(rowset, row, fieldId, path); });
    return found;
}

bool Datamodel::HasModifiedCursors() noexcept {
    return std::any_of(children_.begin(), children_.end(),
                       [](Datamodel* child) { return child->HasModifiedCursors(); });
}

void Datamodel::ApplyTrackedFileChanges() noexcept {
    RunReported([&] { trackedFiles_.ApplyTrackedFileChanges(); });
}

DataSource* Datamodel::FindDataSourceByUid(int32_t uid) const {
    // The special uid -2 names the second source in the list, the first one behind the root once
    // the root is there. With fewer than two sources the answer is nil.
    if (uid == -2) return dataSources_.size() > 1 ? dataSources_[1].get() : nullptr;
    // Loaded sources come before static ones, which are not in the uid index and have to be
    // searched one by one.
    if (DataSource* source = FindLoadedSource(uid)) return source;
    for (const auto& source : staticSources_)
        if (source->Uid() == uid) return source.get();
    return nullptr;
}

DataSource* Datamodel::FindLoadedSource(int32_t uid) const {
    const auto it = byUid_.find(uid);
    return it == byUid_.end() ? nullptr : it->second;
}

DataSource* Datamodel::AddDataSource(std::unique_ptr<DataSource> source) {
    // A source that already has a master keeps it: nil tells AppendLoadedSource to attach nothing.
    // The root is made before the source is appended, so the source gets its final position at
    // once.
    DataSource* master = source->Master() ? nullptr : &EnsureRootDataSource();
    DataSource* placed = AppendLoadedSource(std::move(source), master);
    // A source that came with a uid keeps it; 0 means none has been assigned.
    if (placed->Uid() == 0) placed->SetUid(NextUid());
    return placed;
}

// Keeps one resolver for each ordered pair of master and detail, and answers it with a reference
// for the caller. The pair swapped round counts as a different one.
kiv::IChildRowResolver* Datamodel::GetChildRowResolver(DataSource& master, DataSource& detail) {
    for (const CachedResolver& cached : resolvers_) {
        if (cached.master == &master && cached.detail == &detail) {
            cached.resolver->AddRef();
            return cached.resolver;
        }
    }
    auto make = TheDataSourceKinds().childRowResolver;
    if (!make) {
        SetNotBuiltError(nullptr, "The child-row resolver of a datamodel");
        return nullptr;
    }
    kiv::IChildRowResolver* made = make(*this, master, detail);
    // The new resolver comes with its count at 0. This reference belongs to the cache and is
    // released in the destructor; the one added below goes to the caller, so the count is 2 on
    // return.
    made->AddRef();
    resolvers_.push_back({&master, &detail, made});
    made->AddRef();
    return made;
}

// Static sources hang under the root as dependants but stay out of dataSources_ and byUid_. The
// walks over the loaded sources therefore pass them by, and FindDataSourceByUid searches them
// separately.
DataSource* Datamodel::AddStaticDataSource(std::unique_ptr<DataSource> source) {
    DataSource* placed = source.get();
    staticSources_.push_back(std::move(source));
    placed->SetUid(NextUid());
    EnsureRootDataSource().AttachDependant(*placed);
    return placed;
}

// Moves the ownership out before erasing the entry, so the source outlives the change to the list
// and goes when the caller lets it. A source that is not in the static list answers nil.
std::unique_ptr<DataSource> Datamodel::TakeStaticDataSource(DataSource& source) noexcept {
    const auto it = std::find_if(staticSources_.begin(), staticSources_.end(),
                                 [&](const std::unique_ptr<DataSource>& s) { return s.get() == &source; });
    if (it == staticSources_.end()) return nullptr;
    std::unique_ptr<DataSource> taken = std::move(*it);
    staticSources_.erase(it);
    return taken;
}

DataSource* Datamodel::FindTableDataSource(double tableId) const {
    auto matches = TheDataSourceKinds().isSharedTableSource;
    if (!matches) return nullptr;
    // Considers direct children of the root alone; a source of the same table under another master
    // is a detail and is not shared this way.
    for (const auto& source : dataSources_)
        if (source->Master() && source->Master() == root_ && matches(*source, tableId)) return source.get();
    return nullptr;
}

BaseRootDataSource& Datamodel::EnsureRootDataSource() {
    if (root_) return *root_;
    auto make = TheDataSourceKinds().root;
    // The root can do without an entry in the table: the base class serves then.
    std::unique_ptr<BaseRootDataSource> root = make ? make(*this) : std::make_unique<BaseRootDataSource>(*this);
    // Sources loaded before the root bring their own uids. The counter is raised past them so that
    // NextUid does not give one out a second time.
    for (const auto& source : dataSources_) root->RaiseUidCounter(source->Uid());
    root_ = root.get();
    // Going in at the front moves the other sources up by one, those at 0 and 1 to 1 and 2, so
    // their list indexes must be renewed. Iterators into the list are invalid afterwards.
    dataSources_.insert(dataSources_.begin(), std::move(root));
    ReindexFrom(0);
    byUid_[root_->Uid()] = root_;
    return *root_;
}

// Places, initialises and notifies the source but does not open it; CreateDirectoryDataSource does
// that through HandOut.
DataSource* Datamodel::CreateDirectoryDataSourceInternal(double directoryId, const void* value, int32_t parentUid,
                                                         kiv::IError** error) {
    EnsureRootDataSource();
    auto make = TheDataSourceKinds().directory;
    if (!make) {
        SetNotBuiltError(error, "The directory data source");
        return nullptr;
    }
    DataSource* source = PlaceNewSource(make(*this, directoryId, value), parentUid);
    source->InitDataSource();
    source->Notify(0, 0);
    return source;
}

int32_t Datamodel::NextUid() { return EnsureRootDataSource().NextUid(); }

// Walked by index and with the size read anew, so a source added by a notification does not break
// the loop. A child with its own transaction is left out together with everything below it.
void Datamodel::RefreshDataSources(int32_t kind) {
    for (size_t i = 0; i < dataSources_.size(); ++i) dataSources_[i]->Notify(kind, 0);
    for (Datamodel* child : children_)
        if (!(child->flags_ & kOwnTransaction)) child->RefreshDataSources(kind);
}

void Datamodel::NotifyDataSourcesChanged() {
    for (size_t i = 0; i < dataSources_.size(); ++i) dataSources_[i]->OnDataChanged(4, 0, -1);
    for (Datamodel* child : children_)
        if (!(child->flags_ & kOwnTransaction)) child->NotifyDataSourcesChanged();
}

// Goes down into all children, also those with their own transaction, unlike RefreshDataSources.
// Disabled sources and those without a rowset are skipped.
void Datamodel::InvalidateTableRows(double tableId) {
    for (const auto& source : dataSources_)
        if (!source->Disabled() && source->BasedTableId() == tableId && source->Rowset())
            source->Rowset()->InvalidateRows();
    for (Datamodel* child : children_) child->InvalidateTableRows(tableId);
}

void Datamodel::DeliverReplication(int32_t kind, double tableId, double rowId) {
    if (kind < 0 || kind > 2) return;
    // Sent through the shared data at the top of the tree, so an isolated child, being its own
    // top, delivers within its own tree.
    GetRootSharedData().notifications.Send({kind, tableId, rowId});
}

void Datamodel::SourceUidChanged(DataSource& source, int32_t oldUid) {
    const size_t index = source.ListIndex();
    // A source that is not at its recorded place in the list, such as a static one, has no
    // business in the index.
    if (index >= dataSources_.size() || dataSources_[index].get() != &source) return;
    const auto it = byUid_.find(oldUid);
    // The old entry is removed only if it points to this source, since it may belong to another
    // with the same uid. If sources at 1 and 2 both have uid 4 and the first changes to 9, then 4
    // passes to the second and 9 is entered for the first.
    if (oldUid != 0 && it != byUid_.end() && it->second == &source) {
        byUid_.erase(it);
        // Another source may carry the same uid: the first of them answers now.
        for (const auto& other : dataSources_) {
            if (other.get() != &source && other->Uid() == oldUid) {
                byUid_.emplace(oldUid, other.get());
                break;
            }
        }
    }
    IndexUid(source);
}

// Climbs until a datamodel has no parent or its own transaction. With A above B above C, and C on
// its own transaction, B answers A and C answers C.
Datamodel* Datamodel::GetTransactionHolder() noexcept {
    Datamodel* datamodel = this;
    while (datamodel->parent_ && !(datamodel->flags_ & kOwnTransaction)) datamodel = datamodel->parent_;
    return datamodel;
}

// Ignores the transaction flag, so a child with its own transaction still shares the data of the
// whole tree. An isolated child is its own top.
Datamodel* Datamodel::GetTop() noexcept {
    Datamodel* datamodel = this;
    while (datamodel->parent_) datamodel = datamodel->parent_;
    return datamodel;
}

DatamodelSharedData& Datamodel::GetRootSharedData() noexcept {
    Datamodel* top = GetTop();
    // A child whose parent went first is the top of what is left of its tree.
    if (!top->sharedData_) top->sharedData_ = std::make_unique<DatamodelSharedData>();
    return *top->sharedData_;
}

// The list keeps bare pointers that CancelRuningRequests calls through, so a request must
// unregister before it is freed.
void Datamodel::RegisterRequest(Request* request) {
    adt::MutexLock lock(mutex_, "Datamodel::RegisterRequest");
    runningRequests_.push_back(request);
}

void Datamodel::UnregisterRequest(Request* request) {
    adt::MutexLock lock(mutex_, "Datamodel::UnregisterRequest");
    const auto it = std::find(runningRequests_.begin(), runningRequests_.end(), request);
    // A request that is not listed is ignored. One call removes one entry, so registrations and
    // removals have to pair up.
    if (it != runningRequests_.end()) runningRequests_.erase(it);
}

bool Datamodel::HasRuningRequests() {
    adt::MutexLock lock(mutex_, "Datamodel::HasRuningRequests");
    return !runningRequests_.empty();
}

DataSource* Datamodel::AppendLoadedSource(std::unique_ptr<DataSource> source, DataSource* master) {
    DataSource* placed = source.get();
    // The list index is set before IndexUid runs, because that settles equal uids by comparing
    // positions.
    placed->SetListIndex(static_cast<uint32_t>(dataSources_.size()));
    dataSources_.push_back(std::move(source));
    if (master) master->AttachDependant(*placed);
    IndexUid(*placed);
    return placed;
}

DataSource* Datamodel::PlaceNewSource(std::unique_ptr<DataSource> source, int32_t parentUid) {
    DataSource* master = parentUid > 0 ? FindLoadedSource(parentUid) : nullptr;
    // The root is made, if need be, before the body of AppendLoadedSource runs. The insertion at
    // the front thus happens before the new source is given its index.
    DataSource* placed = AppendLoadedSource(std::move(source), master ? master : &EnsureRootDataSource());
    placed->SetUid(NextUid());
    return placed;
}

void Datamodel::HandOut(DataSource& source, kiv::IDbRowset** rowset) {
    // The rowset is handed over before the opening, so if Open throws, the caller holds the rowset
    // as well as the error. In an inactive datamodel the source is not opened here.
    HandRowset(&source, rowset);
    if (active_) source.Open();
}

// Resolves the uids by which callers ask for rowsets and finds nothing until there is a root. The
// root's uid and -2 are tested before the range check, which would turn negative values away.
// Static sources are not searched, unlike in FindDataSourceByUid.
DataSource* Datamodel::SourceOfRowsetUid(int32_t uid) const {
    if (!root_) return nullptr;
    if (uid == root_->Uid()) return root_;
    if (uid == -2) return dataSources_.size() > 1 ? dataSources_[1].get() : nullptr;
    if (uid < 1) return nullptr;
    return FindLoadedSource(uid);
}

void Datamodel::IndexUid(DataSource& source) {
    const int32_t uid = source.Uid();
    // A source without a uid yet stays out of the index until it gets one.
    if (uid == 0) return;
    const auto [it, inserted] = byUid_.emplace(uid, &source);
    // Of several sources with one uid, the one nearest the front answers: if index 4 holds the
    // entry and the source at index 2 has the same uid, the entry moves to the latter.
    if (!inserted && it->second->ListIndex() > source.ListIndex()) it->second = &source;
}

// Keeps each source's list index equal to its position, which SourceUidChanged relies on to
// recognise a listed source.
void Datamodel::ReindexFrom(size_t first) {
    for (size_t i = first; i < dataSources_.size(); ++i) dataSources_[i]->SetListIndex(static_cast<uint32_t>(i));
}

}  // namespace kivnet
