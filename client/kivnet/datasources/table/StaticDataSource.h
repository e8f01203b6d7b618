// A frozen copy of the rows another data source (its origin) shows at one moment. It shares the
// origin's metadata and rows cache; only its list of row ids is its own, and opening never reloads
// it. Static sources chain: one bound to a master static source holds the origin's rows for the
// master static's current row, computed by letting the origin's master show the master static's
// rowset for a moment.
#pragma once

#include <cstdint>
#include <memory>

#include "kivnet/datasources/datamodel/DataSource.h"

namespace kivnet {

class StaticRowset;
class TableDataSource;

class StaticDataSource final : public DataSource {
public:
    // Without a master static: the origin's current rows.
    StaticDataSource(Datamodel& datamodel, DataSource& origin);
    // Bound: the origin's rows for the master static's current row (0 when it has none).
    StaticDataSource(StaticDataSource& masterStatic, DataSource& origin);

    bool IsPersistent() override { return true; }
    // The origin's metadata, virtual flag, rows cache, org uid and link table; a static rowset.
    void InitDataSource() override;
    void AddToCursorKey(CursorKey& key) override { origin_->AddToCursorKey(key); }
    void Open() override {}
    // A bound source over an origin with a relation.
    bool HasRelation() override { return masterStatic_ && origin_->HasRelation(); }
    // With a relation, the row becomes the origin's and the origin initialises it while it and its
    // master show the two static rowsets, the master static at the binding's master row; both get
    // their own rowsets back on every way out. Else nothing.
    bool InitNewRow(kiv::IDbRow* row, int32_t flag, kiv::IError** error) override;
    FieldMessageList GetFieldMessageList() override { return origin_->GetFieldMessageList(); }
    // A row appended here that no cursor took goes to the origin's cursor (14); a row removed from
    // a virtual static source leaves the origin's rowset (11).
    bool OnDataChanged(int32_t kind, double rowId, int32_t rowIndex) override;
    // The based table id with the static rowset's current row.
    void GetLinkInfo(DataSourceLinkInfo& info) override;
    void GetMasterInfo(DataSourceLinkInfo& info) override { info = masterInfo_; }
    int32_t GetSourceType() override { return 4; }
    void WriteLinkParams(adt::MemoryBuffer& buffer) override { origin_->WriteLinkParams(buffer); }
    // The base's order, then the own list sorted anew on the client.
    bool SetSort(const kiv::TSortFieldInfo* items, int32_t count, kiv::IError** error) noexcept override;

    // The source's current rows become the static rows, in order.
    void CopyFromSource(DataSource& source);
    // The origin's rows for the master static's current row; each level of a chain lends its
    // static rowset to its origin while the levels above it are positioned, and every origin gets
    // its own rowset, state and position back on every way out.
    void CopyRows(StaticDataSource* masterStatic);
    // The clipboard copy of the listed rows stays the base's.
    using DataSource::CopyRows;
    // IRelationDataLoader's operations on the static sources of the two rowsets.
    bool AttachTo(StaticDataSource& other);
    bool LoadRelation(StaticDataSource& other, int32_t relationId);

    DataSource& Origin() const noexcept { return *origin_; }
    StaticDataSource* MasterStatic() const noexcept { return masterStatic_.Get(); }
    double MasterRowId() const noexcept { return masterRowId_; }
    int32_t RelationId() const noexcept { return relationId_; }
    TableDataSource* RelationSource() const noexcept { return relationSource_; }
    // The static rowset, also while it is lent to another source.
    StaticRowset& StaticRows() const noexcept { return *rows_; }

protected:
    // The last release: the source leaves the datamodel's static list and its parent's dependants
    // and is deleted (unlike the other kinds, it does not live as long as its datamodel).
    void Destroy() noexcept override;

private:
    class LentPlace;

    // The origin's rows for the positioned masters, computed in this source's rowset lent to it.
    void CopyReselected(DataSource& source);
    // The pending preferred index or 0 (none when empty) becomes current; kind 3 on a change.
    void ResetCurrentIndex();
    // The origin's master info with the master row id of the binding.
    void TakeMasterInfo();

    DataSourceLinkInfo masterInfo_;
    int32_t relationId_ = 0;
    kiv::ComPtr<DataSource> origin_;
    // Held: a bound source copies through its master static for as long as it lives.
    kiv::ComPtr<StaticDataSource> masterStatic_;
    double masterRowId_ = 0;
    TableDataSource* relationSource_ = nullptr;
    StaticRowset* rows_ = nullptr;
};

// The static kind's entry of the datamodel's kinds table.
void RegisterStaticDataSource();

}  // namespace kivnet
