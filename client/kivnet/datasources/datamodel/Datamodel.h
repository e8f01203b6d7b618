// The datamodel: the object through which a form, a report or a module reads and changes server data.
// It owns a tree of data sources (the root first, holding the parameters, and the others under it),
// hands their rowsets to the host and knows which requests still load rows for it. Datamodels form
// trees: the session makes top datamodels, any datamodel makes children, which share the tree's
// notification list and, without flag 0x10, their holder's transaction.
//
// Used on the host's thread; only the list of running requests is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/host/InterfacedObject.h"
#include "kivnet/adt/core/NamedMutex.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/DatamodelTrackedFiles.h"
#include "kivnet/datasources/datamodel/DatamodelTree.h"
#include "kivnet/datasources/commit/Modifications.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class BaseRootDataSource;
class NodeContentCache;
class Request;

class Datamodel final : public adt::InterfacedObject, public kiv::IDatamodel {
public:
    static constexpr int32_t kSynchronous = 0x1;
    static constexpr int32_t kNoReplications = 0x2;
    static constexpr int32_t kOwnTransaction = 0x10;
    static constexpr int32_t kClearFlags = 0x20;
    static constexpr int32_t kServerTransactions = 0x40;

    // Count 1 (the caller's). cache: the node-content cache of the session's route, for the owner's
    // content stamp (may be nil).
    Datamodel(double ownerNodeId, kiv::IGlobalConstantsResolver* resolver, const char* description,
              const kiv::TDatamodelCreationContext* context, double auditEventId, Datamodel* parent,
              NodeContentCache* cache);
    ~Datamodel() override;

    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return InterfacedObject::AddRef(); }
    uint32_t Release() noexcept override { return InterfacedObject::Release(); }

    // IDatamodel
    void Load(const void* data, int32_t size, kiv::IError** error) noexcept override;
    void SetFlags(int32_t flags) noexcept override;
    int32_t GetFlags(int32_t mask) noexcept override;
    int32_t ChangeLockCount(bool release) noexcept override;
    bool IsModified() noexcept override;
    bool GetActive() noexcept override { return active_; }
    void SetActive(bool active, kiv::IError** error) noexcept override;
    bool InTransaction() noexcept override;
    void StartTransaction(kiv::IError** error) noexcept override;
    void Commit(kiv::IError** error) noexcept override;
    void Rollback(kiv::IError** error) noexcept override;
    void CommitAndContinue(kiv::IError** error) noexcept override;
    void GetParams(kiv::IDatamodelParams** params) noexcept override;
    void GetRowset(int32_t uid, kiv::IDbRowset** rowset) noexcept override;
    void CreateChildRowResolver(int32_t masterUid, int32_t detailUid,
                                kiv::IChildRowResolver** resolver) noexcept override;
    void FindDataSource(const char* identificator, int32_t& uid) noexcept override;
    void CreateChildDatamodel(double ownerNodeId, const char* description,
                              const kiv::TDatamodelCreationContext* context,
                              kiv::IDatamodel** datamodel) noexcept override;
    void CreateStaticDataSource(int32_t uid, kiv::IDbRowset** rowset) noexcept override;
    void BindStaticDataSource(int32_t staticUid, int32_t uid, kiv::IDbRowset** rowset) noexcept override;
    void CreateTableDataSource(double tableId, int32_t filterId, int32_t parentUid, int32_t reserved,
                               kiv::IDbRowset** rowset, kiv::IError** error) noexcept override;
    void CreateFlexibleDataSource(kiv::ITableRowSelector** selector) noexcept override;
    void CreateRowLookup(double tableId, int32_t uid, kiv::IParamListReader* params,
                         kiv::ITableRowLookup** lookup) noexcept override;
    void GetDataSourceBlob(int32_t uid, std::vector<uint8_t>& bytes) noexcept override;
    void SetAccessMask(int32_t mask) noexcept override { accessMask_ = mask; }
    void Refresh(kiv::IError** error) noexcept override;
    void CreateSearchDataSource(kiv::ISearchConditions* search, kiv::IDbRowset** rowset) noexcept override;
    void CreateDirectoryDataSource(double directoryId, const void* value, int32_t parentUid, int32_t reserved,
                                   kiv::IDbRowset** rowset, kiv::IError** error) noexcept override;
    void GetTableDataSource(double tableId, int32_t filterId, int32_t parentUid, bool create, kiv::IDbRowset** rowset,
                            kiv::IError** error) noexcept override;
    void CreateHardChildRowResolver(int32_t uid, kiv::IHardChildRowResolver** resolver) noexcept override;
    void CreateChildSearchDataSource(int32_t filterId, int32_t parentUid, kiv::ISearchConditions* search,
                                     kiv::IDbRowset** rowset) noexcept override;
    void StartServerTransaction(kiv::IError** error) noexcept override;
    int32_t GetServerSessionId(double databaseId) noexcept override;
    int32_t GetRefCount() noexcept override { return static_cast<int32_t>(RefCount()); }
    void* GetModifications() noexcept override;
    int32_t GetRowModificationState(double tableId, double rowId) noexcept override;
    void GetAuditEventId(double& value) noexcept override { value = auditEventId_; }
    void SetAuditEventId(double value) noexcept override { auditEventId_ = value; }
    void CreateLinkedDataSource(int32_t uid, int32_t parentUid, int32_t linkField, kiv::IDbRowset** rowset,
                                kiv::IError** error) noexcept override;
    void ApplyReplications() noexcept override;
    void ClearSourceReplacements() noexcept override;
    void GetOwnerNodeId(double& id) noexcept override { id = ownerNodeId_; }
    void GetProfile(kiv::TDMProfDatamodel* profile) noexcept override;
    void GetRowsetEnumerator(kiv::IRowsetEnumerator** enumerator) noexcept override;
    int32_t GetChildCount() noexcept override { return static_cast<int32_t>(children_.size()); }
    void GetChild(int32_t index, kiv::IDatamodel** child) noexcept override;
    void SetHostValue(int32_t value) noexcept override { hostValue_ = value; }
    void GetHostValue(int32_t& value) noexcept override { value = hostValue_; }
    void GetDescription(std::string& text) noexcept override;
    void GetCreationContext(kiv::TDatamodelCreationContext& context) noexcept override;
    void CreateDirectoryRowLookup(int32_t uid, kiv::ITableRowLookup* lookup, int32_t value,
                                  kiv::IParamListReader* params, kiv::ITableRowLookup** result) noexcept override;
    void PackSelection(int32_t uid, const double* rowIds, int32_t rowCount, const kiv::TSearchTendril* tendrils,
                       int32_t recordCount, std::vector<uint8_t>& bytes) noexcept override;
    bool Unsupported(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) noexcept override { return false; }
    void TrackBlobFile(const std::string& fileName, const std::string& title, kiv::IDbRowset* rowset, kiv::IDbRow* row,
                       int32_t fieldId, std::string& path) noexcept override;
    bool CheckEditedFiles(bool force, kiv::IError** error) noexcept override;
    bool GetTrackedFileName(kiv::IDbRowset* rowset, kiv::IDbRow* row, int32_t fieldId,
                            std::string& path) noexcept override;
    bool HasChangedTrackedFiles() noexcept override { return trackedFiles_.HasChangedTrackedFiles(); }
    bool HasModifiedCursors() noexcept override;
    int32_t GetId() noexcept override { return id_; }
    void ApplyTrackedFileChanges() noexcept override;

    // The library's own operations.
    // -2: the first source after the root; else by uid in the sources, then the static sources.
    DataSource* FindDataSourceByUid(int32_t uid) const;
    // A new uid when it has none; the root becomes its master when it has none.
    DataSource* AddDataSource(std::unique_ptr<DataSource> source);
    // The static list keeps a source made over another.
    DataSource* AddStaticDataSource(std::unique_ptr<DataSource> source);
    // The source out of the static list, handed to the caller; nil when the list does not hold it.
    std::unique_ptr<DataSource> TakeStaticDataSource(DataSource& source) noexcept;
    DataSource* FindTableDataSource(double tableId) const;
    BaseRootDataSource& EnsureRootDataSource();
    // Made, placed and initialised without a rowset handed out; nil with the error on failure.
    DataSource* CreateDirectoryDataSourceInternal(double directoryId, const void* value, int32_t parentUid,
                                                  kiv::IError** error);
    BaseRootDataSource* Root() const noexcept { return root_; }
    // The next uid of the root's counter (the root made when missing).
    int32_t NextUid();
    void RefreshDataSources(int32_t kind);
    void NotifyDataSourcesChanged();
    void InvalidateTableRows(double tableId);
    // A source changed its uid: the index follows.
    void SourceUidChanged(DataSource& source, int32_t oldUid);
    // The resolver of the pair from the cache, else made and cached; a reference for the caller.
    // May throw.
    kiv::IChildRowResolver* GetChildRowResolver(DataSource& master, DataSource& detail);

    Datamodel* GetTransactionHolder() noexcept;
    Datamodel* GetTop() noexcept;
    DatamodelSharedData& GetRootSharedData() noexcept;
    // A top datamodel or a fully isolated child: the tree's block is its own.
    bool HasOwnTree() const noexcept { return sharedData_ != nullptr; }
    int32_t GetTransactionOwnerId() noexcept { return GetTransactionHolder()->id_; }
    DatamodelTrackedFiles& TrackedFiles() noexcept { return trackedFiles_; }
    const std::vector<Datamodel*>& Children() const noexcept { return children_; }
    // The records of this datamodel's own transaction.
    ModificationList& Modifications() noexcept { return modifications_; }
    // The records of the transaction this datamodel's changes go to: its own, or its holder's.
    ModificationList& GetTransactionModifications() noexcept { return GetTransactionHolder()->modifications_; }

    void RegisterRequest(Request* request);
    void UnregisterRequest(Request* request);
    bool HasRuningRequests();
    // The closing steps, once: out of the request and performance logs, out of server mode, the
    // sources' cursor lists detached. A closed datamodel may still wait for its requests.
    void Close();
    bool Closed() const noexcept { return closed_; }
    // Flag 0x40 or a started server transaction.
    bool IsServerTransaction() const noexcept { return (flags_ & kServerTransactions) || serverTransactionStarted_; }
    bool TransactionOpen() noexcept;
    // How often GetModifications handed out a list that was not empty.
    int32_t ModificationReaders() const noexcept { return modificationReaders_; }

    const std::vector<std::unique_ptr<DataSource>>& DataSources() const noexcept { return dataSources_; }
    const std::vector<std::unique_ptr<DataSource>>& StaticDataSources() const noexcept { return staticSources_; }
    int32_t AccessMask() const noexcept { return accessMask_; }
    int32_t Flags() const noexcept { return flags_; }
    Datamodel* Parent() const noexcept { return parent_; }
    Datamodel* IsolatedParent() const noexcept { return isolatedParent_; }
    double OwnerNodeId() const noexcept { return ownerNodeId_; }
    int64_t OwnerContentStamp() const noexcept { return ownerContentStamp_; }
    const adt::String& Description() const noexcept { return description_; }
    double CreationTime() const noexcept { return creationTime_; }
    // 0 until the destruction starts.
    double ShutdownTime() const noexcept { return shutdownTime_; }
    const adt::StringBuilder& LoadErrors() const noexcept { return loadErrors_; }
    adt::StringBuilder& LoadErrorsText() noexcept { return loadErrors_; }
    NodeContentCache* ContentCache() const noexcept { return contentCache_; }
    kiv::IGlobalConstantsResolver* GlobalConstantsResolver() const noexcept { return resolver_; }
    // By uid in the sources alone (no -2, no static sources).
    DataSource* FindLoadedSource(int32_t uid) const;
    // The step-3 of replicated changes for one record: kinds 0-2 reach the listeners of the table.
    void DeliverReplication(int32_t kind, double tableId, double rowId);
    // For the description reader: the first entry of an empty list, which takes no master.
    DataSource* AppendLoadedSource(std::unique_ptr<DataSource> source, DataSource* master);
    void SetRoot(BaseRootDataSource* root) noexcept { root_ = root; }

protected:
    // The last reference went: destroyed now, or closed and delayed while its loads still run.
    void Destroy() noexcept override;

private:
    friend class DatamodelTransaction;
    class RowsetEnumerator;

    // Fails every running request with "закрытие модели данных"; answers how many there were.
    size_t CancelRuningRequests();
    // "Datamodel::Release runing requests detected [...]" at INFO.
    void LogDelayedRelease() const;

    // Under the source of parentUid when it is positive and known, else under the root; the source
    // takes a new uid.
    DataSource* PlaceNewSource(std::unique_ptr<DataSource> source, int32_t parentUid);
    // The source GetRowset answers for uid.
    DataSource* SourceOfRowsetUid(int32_t uid) const;
    void ReindexFrom(size_t first);
    // The rowset of the placed source to out (a reference); opened when the datamodel is active.
    void HandOut(DataSource& source, kiv::IDbRowset** rowset);
    void IndexUid(DataSource& source);

    int32_t id_;
    double ownerNodeId_;
    int64_t ownerContentStamp_ = 0;
    adt::String description_;
    kiv::IGlobalConstantsResolver* resolver_;
    bool active_ = false;
    int32_t lockCount_ = 0;
    int32_t flags_ = 0;
    int32_t accessMask_ = -1;
    double creationTime_ = 0;
    double shutdownTime_ = 0;
    std::vector<std::unique_ptr<DataSource>> dataSources_;
    std::unordered_map<int32_t, DataSource*> byUid_;
    std::vector<std::unique_ptr<DataSource>> staticSources_;
    BaseRootDataSource* root_ = nullptr;
    adt::StringBuilder loadErrors_;
    Datamodel* parent_ = nullptr;
    Datamodel* isolatedParent_ = nullptr;
    std::unique_ptr<DatamodelSharedData> sharedData_;
    adt::NamedMutex mutex_;
    std::vector<Request*> runningRequests_;
    double auditEventId_;
    int32_t hostValue_ = 0;
    int32_t replicationDepth_ = 0;
    int32_t componentId_ = 0;
    int32_t controlType_ = 0;
    int32_t componentType_ = 0;
    adt::String componentName_;
    bool closed_ = false;
    bool transactionOpen_ = false;
    bool serverTransactionStarted_ = false;
    bool serverTransactionSent_ = false;
    int32_t modificationReaders_ = 0;
    std::vector<Datamodel*> children_;
    NodeContentCache* contentCache_;
    ModificationList modifications_;
    // The child-row resolvers made so far, each with the cache's reference.
    struct CachedResolver {
        DataSource* master;
        DataSource* detail;
        kiv::IChildRowResolver* resolver;
    };
    std::vector<CachedResolver> resolvers_;
    DatamodelTrackedFiles trackedFiles_{*this};
};

}  // namespace kivnet
