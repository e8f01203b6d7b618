// The source that follows a link field of its parent into a directory table: its rowset shows the
// one directory record the link field of the parent's current row names (none for an empty field),
// built on the client without a cursor request of its own, while an inner plain table source over
// the whole directory, sorted by the link's display field, is the host's list of choices.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "kivnet/datasources/table/TableDataSource.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class DirectoryDataSource final : public TableDataSource, public kiv::IDbDirectory {
public:
    DirectoryDataSource(Datamodel& datamodel, double tableId, int32_t linkFieldId);

    // IDbDirectory and the group actions; anything else is the datamodel's answer.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return TableDataSource::AddRef(); }
    uint32_t Release() noexcept override { return TableDataSource::Release(); }

    void GetLinkedRowset(kiv::IDbRowset** rowset) noexcept override;
    void GetParentRowset(kiv::IDbRowset** rowset) noexcept override;
    void GetLinkFieldId(int32_t& id) noexcept override { id = linkFieldId_; }
    int32_t GetLinkedSourceUid() noexcept override { return inner_ ? inner_->Uid() : 0; }

    // The data-source operations a directory answers its own way.
    RowsCache* GetRowsCache() override;
    void InitDataSource() override;
    // The table, "::directory::" and the link field.
    void AddToCursorKey(CursorKey& key) override;
    void Load(uint8_t tag, adt::TaggedReader& reader) override;
    // The link value of the parent's current row; false without a loaded row or with an empty field.
    bool MakeCursorKey(CursorKey& key) override;
    bool ReplaceWith(DataSource& source, bool keep, kiv::IError** error) override;
    int32_t GetSourceType() override { return 3; }
    // The link field: what a sort through this directory joins on.
    int32_t GetLink() override { return linkFieldId_; }
    // The own caption, else the parent field's, with the table's node name in brackets.
    void GetCaption(adt::String& text) override;
    std::unique_ptr<DataSource> CreateEmptyCopy() override;
    void StartCursorLoad() override { OpenCursor(); }
    void ReloadCursor() override { OpenCursor(); }
    // A disabled source has no data; else the cursor is selected again and the dependants hear of
    // it; the content stamp follows.
    void Open() override;
    // The table source's remapping, then the display sort once more.
    void RemapSourceUids(const std::vector<std::pair<DataSource*, DataSource*>>& pairs) override;
    // From another directory only: its table, link field and field list; then initialised with the
    // other's rows.
    void CopySearchFrom(DataSource& source, int32_t initialise) override;
    // The directory records the parent's rows around the current one (120 each way) name that this
    // source's cache does not hold yet: at most 60.
    void GetRowIds(std::vector<double>& ids, int32_t flag) override;
    // While the parent waits for its row, whether the parent's rowset is not loaded; else the
    // cursor is opened and asked.
    bool IsCurrentCursorEmpty() override;

    // The rowset follows the parent's current row: the record of its link value, or none.
    void OpenCursor();
    // The rowset bound to the one-record cursor of that record, shared by every directory source
    // of the datamodel that shows it.
    void ShowRecord(double recordId);

    int32_t LinkFieldId() const noexcept { return linkFieldId_; }
    TableDataSource* Inner() const noexcept { return inner_; }

private:
    // The link value of the parent's current row: 1 found, 0 none (no row, no field, null),
    // -1 the row is not loaded yet. The row's record id goes to rowId.
    int32_t LinkValue(double& value, double& rowId) const;
    // The inner source sorted by the link's display field, once.
    void ApplyDisplaySort();
    void ShowNothing();
    // The index kept or reset after the rows changed; kind 3 to the dependants when it moved.
    void KeepCurrentIndex(int32_t before);
    // Key relations: the rowset shows the one record without a cursor of its own.
    void ShowOnly(double recordId);

    int32_t linkFieldId_ = 0;
    TableDataSource* inner_ = nullptr;
    bool displaySortDone_ = false;
};

// The directory kind's entry of the datamodel's kinds table.
void RegisterDirectoryDataSource();

}  // namespace kivnet
