#include "rtl/standins/TableMetadata.h"

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/gui/fields/FieldMultiSelector.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/objects/ZvSystem.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

// The items of a table node's content that the rowset metadata does not hand out.
// The id under which a table's key field is asked for.
constexpr int32_t kKeyFieldId = -1;
constexpr TBinTag kTagDatabase = 20;
constexpr TBinTag kTagRelations = 45;
constexpr TBinTag kTagNodeReference = 151;
constexpr TBinTag kTagNested = 202;
// The items of one relation of the relations block.
constexpr TBinTag kTagRelationStart = 1;
constexpr TBinTag kTagRelatedTable = 3;
constexpr TBinTag kTagRelationName = 4;
constexpr TBinTag kTagRelationMark = 20;  // one per mark (i32), repeated

// The relations of a relations block in their stored order; a malformed block raises the
// reader's error.
TLinkDescriptorDynArray ReadRelations(const std::vector<uint8_t>& block) {
    TLinkDescriptorDynArray links;
    TMemoryTaggedReader reader(block.data(), block.size());
    for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag == kTagRelationStart) {
            links.emplace_back().id = reader.GetInt();
            continue;
        }
        if (links.empty()) {
            reader.Skip();
            continue;
        }
        TLinkDescriptor& link = links.back();
        switch (tag) {
            case kTagRelatedTable:
                reader.Skip();
                link.linking_table_id = reader.GetDouble(kTagNodeReference);
                break;
            case kTagRelationName: link.name = reader.GetString(); break;
            case kTagRelationMark: link.tags.push_back(reader.GetInt()); break;
            default: reader.Skip(); break;
        }
    }
    return links;
}

// One table: its fields from the rowset metadata, its relations and database from its node's
// content, read on the first ask for either.
class TStandInTableMetadata final : public TImplements<TInterfacedObject, ITableMetadata> {
public:
    TStandInTableMetadata(ComPtr<IDbRowsetMetadata> metadata, ComPtr<IKivoraSession> session, double tableId)
        : metadata_(std::move(metadata)), session_(std::move(session)), tableId_(tableId) {}

    double GetTableID() noexcept override { return tableId_; }
    // The title as the server stores it (8-bit, 1251 unless marked), else the table's name.
    void GetTableName(std::string& name) noexcept override {
        std::string title;
        metadata_->GetTableTitle(title);
        name = FromCompactString(title);
        if (name.empty()) metadata_->GetTableName(name);
    }
    TTableType GetTableType() noexcept override { return ttInternal; }
    int32_t GetFieldCount() noexcept override { return metadata_->GetFieldCount(); }
    void GetFieldByIndex(int32_t index, TFieldDescriptor& field) noexcept override {
        if (index < 0 || index >= metadata_->GetFieldCount()) return;
        Describe(index, field);
    }
    bool GetFieldByID(int32_t fieldId, TFieldDescriptor& field) noexcept override {
        int32_t index = -1;
        metadata_->IndexOfFieldID(fieldId, index);
        if (fieldId == kKeyFieldId && (index < 0 || index >= metadata_->GetFieldCount())) return DescribeKey(field);
        if (index < 0 || index >= metadata_->GetFieldCount()) return false;
        Describe(index, field);
        return true;
    }
    void GetLinksTo(TLinkDescriptorDynArray& links, double otherTableId) noexcept override {
        links.clear();
        ReadContent();
        for (const TLinkDescriptor& link : links_)
            if (link.linking_table_id == otherTableId) links.push_back(link);
    }
    double GetDatabaseID() noexcept override {
        ReadContent();
        return databaseId_;
    }

private:
    // The table's key: the field marked as the key, else the row's own id ("ID", a number).
    bool DescribeKey(TFieldDescriptor& f) noexcept {
        for (int32_t i = 0; i < metadata_->GetFieldCount(); ++i) {
            if ((metadata_->GetFieldFlags(i) & 1) == 0) continue;
            Describe(i, f);
            return true;
        }
        f = {};
        f.ID = kKeyFieldId;
        f.Name = f.Identifier = f.RawName = "ID";
        f.DataType = 2;
        f.PrimaryKey = true;
        return true;
    }
    void Describe(int32_t index, TFieldDescriptor& f) noexcept {
        f = {};
        metadata_->GetFieldID(index, f.ID);
        metadata_->GetFieldCaption(index, f.Name);
        metadata_->GetFieldName(index, f.Identifier);
        metadata_->GetFieldCode(index, f.RawName);
        // A field without a caption is shown by its name, else by its code.
        if (f.Name.empty()) f.Name = !f.Identifier.empty() ? f.Identifier : f.RawName;
        f.DataType = metadata_->GetFieldType(index);
        f.Size = metadata_->GetFieldSize(index);
        f.Format = metadata_->GetFieldFormatID(index);
        TReferenceInfo reference;
        metadata_->GetReferenceInfo(index, reference);
        f.DirectoryID = reference.table_id;
        f.ReferenceFieldID = reference.display_field_id;
        f.Kind = metadata_->GetFieldCalcKind(index) != 0 ? datamodel_intf::Calculated : datamodel_intf::Native;
        f.PrimaryKey = (metadata_->GetFieldFlags(index) & 1) != 0;
        f.scale = metadata_->GetFieldScale(index);
    }

    // Once per object: a content that cannot be had leaves no relations and no database; a
    // malformed relations block leaves no relations and is logged.
    void ReadContent() noexcept {
        if (contentRead_) return;
        contentRead_ = true;
        ComPtr<INodesStorage> storage;
        session_->GetNodesStorage(storage.Put());
        if (!storage) return;
        int64_t stamp = 0;
        uint32_t checksum = 0;
        std::vector<uint8_t> content;
        ComPtr<IError> error;
        if (!storage->GetContent(tableId_, stamp, content, error.Put(), checksum) || error) return;
        try {
            TMemoryTaggedReader reader(content.data(), content.size());
            for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
                if (tag == kTagDatabase) {
                    reader.Skip();
                    databaseId_ = reader.GetDouble(kTagNodeReference);
                } else if (tag == kTagRelations) {
                    reader.Skip();
                    links_ = ReadRelations(reader.GetBytes(kTagNested));
                } else {
                    reader.Skip();
                }
            }
        } catch (const std::exception& e) {
            links_.clear();
            Put(TLogLevel::WARN, "Связи таблицы " + FloatToStr(tableId_) + " не прочитаны: " + e.what());
        }
    }

    ComPtr<IDbRowsetMetadata> metadata_;
    ComPtr<IKivoraSession> session_;
    double tableId_;
    bool contentRead_ = false;
    double databaseId_ = 0;
    TLinkDescriptorDynArray links_;
};

class TStandInTableFactory final : public TImplements<TInterfacedObject, ITableFactory, IMetadataStorage> {
public:
    explicit TStandInTableFactory(IKivoraKernel* kernel) : kernel_(kernel) {}

    void GetTableMetadata(ITableMetadata** metadata, double tableId) noexcept override {
        *metadata = nullptr;
        const ComPtr<IKivoraSession> session = Session();
        if (!session) return;
        IDbRowsetMetadata* rowset = nullptr;
        ComPtr<IError> error;
        if (!session->GetTableMetadata(tableId, &rowset, error.Put()) || !rowset) return;
        *metadata = new TStandInTableMetadata(ComPtr<IDbRowsetMetadata>::Attach(rowset), session, tableId);
        (*metadata)->AddRef();
    }
    void CreateFieldSelector(ITableFieldSelectorCh** selector) noexcept override {
        auto* dialog = new TFormFieldSelectorCh;
        dialog->Init(kernel_);
        *selector = dialog;
        dialog->AddRef();
    }
    // The session reads the table's metadata and content again on their next asks.
    void TableMetadataStored(double tableId) noexcept override {
        const ComPtr<IKivoraSession> session = Session();
        if (!session) return;
        ComPtr<INodesStorage> storage;
        session->GetNodesStorage(storage.Put());
        if (storage) storage->SetContentOutOfDate(tableId);
        if (const ComPtr<ILocalChangesNotificator> notificator = session.As<ILocalChangesNotificator>())
            notificator->SetTableMetadataOutOfDate(tableId);
    }

private:
    ComPtr<IKivoraSession> Session() const noexcept { return kernel_ ? kernel_->GetKivoraSession() : nullptr; }

    IKivoraKernel* kernel_;
};

}  // namespace

ComPtr<ITableFactory> CreateStandInTableFactory(IKivoraKernel* kernel) {
    return ComPtr<ITableFactory>(new TStandInTableFactory(kernel));
}

}  // namespace kiv
