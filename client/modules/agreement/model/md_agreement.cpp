#include "modules/agreement/model/md_agreement.h"

#include <array>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "rtl/gui/images/Images.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace agreement {

namespace {

// "An empty item, then the node reference" and the two items of the name path's element are
// followed by a reference that must be there.
constexpr const char* kBadTag = "Неверный тэг";
// The tags of the name path's nested stream.
constexpr kiv::TBinTag kPathTable = 1;
constexpr kiv::TBinTag kPathField = 2;
constexpr kiv::TBinTag kNameShowField = 112;

// Where an item of the stored format lives in the settings; its kind tells how it is stored: a
// table reference as an empty item and a node reference, a field or constant reference or an
// index as an integer, a record reference as a double, a colour as a 32-bit value, the name path
// as an empty item and a nested stream.
using TMember = std::variant<kiv::TDesignMetatreeNodeID*, kiv::TDesignFieldID*, kiv::TDesignConstID*, int32_t*,
                             kiv::TDesignRecordID*, TColor*, kiv::TTableFieldPath*>;

struct TStoredItem {
    kiv::TBinTag tag;
    TMember (*member)(TAgreementSettings& settings);
};

#define AG_ITEM(tag, path) \
    TStoredItem { tag, [](TAgreementSettings& s) -> TMember { return &s.path; } }

// The stored items in the one order Store writes them; Load takes them in any order. There is no
// tag 73; 151 is also the node reference that follows every table reference, which the reference's
// reader consumes before the next top-level item.
const std::array<TStoredItem, 77> kStoredItems = {
    AG_ITEM(1, RouteNodes.Table),
    AG_ITEM(2, RouteNodes.DocKindField),
    AG_ITEM(3, RouteNodes.TypeField),
    AG_ITEM(4, RouteNodes.TokenField),
    AG_ITEM(9, RouteNodes.CTimeField),
    AG_ITEM(8, RouteNodes.DTimeField),
    AG_ITEM(5, RouteNodes.StartNode),
    AG_ITEM(6, RouteNodes.IntermediateNode),
    AG_ITEM(7, RouteNodes.FinishNode),
    AG_ITEM(10, RouteNodes.SubjectsConfigurationField),
    AG_ITEM(15, RouteArcs.Table),
    AG_ITEM(16, RouteArcs.StartNodeField),
    AG_ITEM(17, RouteArcs.EndNodeField),
    AG_ITEM(18, RouteArcs.TypeField),
    AG_ITEM(23, RouteArcs.CTimeField),
    AG_ITEM(22, RouteArcs.DTimeField),
    AG_ITEM(19, RouteArcs.PositiveArc),
    AG_ITEM(20, RouteArcs.NegativeArc),
    AG_ITEM(21, RouteArcs.DocKindField),
    AG_ITEM(30, Representation.CommentRequiredColor),
    AG_ITEM(31, Representation.CommentEditableColor),
    AG_ITEM(32, Representation.CommentReadonlyColor),
    AG_ITEM(33, Representation.HasCommentColor),
    AG_ITEM(34, Representation.HasUnconsideredCommentColor),
    AG_ITEM(24, SubjectsConfiguration.Table),
    AG_ITEM(25, SubjectsConfiguration.TableField),
    AG_ITEM(26, SubjectsConfiguration.RecordField),
    AG_ITEM(40, DocumentsRegistry.Table),
    AG_ITEM(41, DocumentsRegistry.DocumentKindField),
    AG_ITEM(42, DocumentsRegistry.DocumentNameField),
    AG_ITEM(43, DocumentsRegistry.CurIterationField),
    AG_ITEM(44, DocumentsRegistry.DocumentNumberField),
    AG_ITEM(45, DocumentsRegistry.CreationDateField),
    AG_ITEM(47, DocumentsRegistry.ModificationDateField),
    AG_ITEM(46, DocumentsRegistry.LPUField),
    AG_ITEM(55, PassedArcs.Table),
    AG_ITEM(56, PassedArcs.DocumentField),
    AG_ITEM(57, PassedArcs.RouteArcField),
    AG_ITEM(65, History.Table),
    AG_ITEM(66, History.DocumentField),
    AG_ITEM(67, History.ActionDate),
    AG_ITEM(68, History.RouteNodeField),
    AG_ITEM(69, History.PersonField),
    AG_ITEM(70, History.SubjectField),
    AG_ITEM(71, History.CommentField),
    AG_ITEM(170, History.CommentFullField),
    AG_ITEM(72, History.AgreedField),
    AG_ITEM(74, History.IterationField),
    AG_ITEM(75, History.ContragentField),
    AG_ITEM(76, History.OperationField),
    AG_ITEM(77, History.DocSent),
    AG_ITEM(78, History.DocReceived),
    AG_ITEM(79, History.CommentsFixed),
    AG_ITEM(180, History.IsDocumentField),
    AG_ITEM(181, History.IsActualField),
    AG_ITEM(80, Subjects.Table),
    AG_ITEM(81, Subjects.DocumentField),
    AG_ITEM(82, Subjects.TableField),
    AG_ITEM(83, Subjects.RecordField),
    AG_ITEM(84, Subjects.ParentField),
    AG_ITEM(85, Subjects.IgnoredField),
    AG_ITEM(86, Subjects.DeletedField),
    AG_ITEM(95, Audit.Table),
    AG_ITEM(110, Contragents.Table),
    AG_ITEM(111, Contragents.NameField),
    AG_ITEM(kNameShowField, Contragents.NameShowField),
    AG_ITEM(150, CommentFiles.Table),
    AG_ITEM(151, CommentFiles.CommentFileNameField),
    AG_ITEM(152, CommentFiles.CommentFileField),
    AG_ITEM(153, CommentFiles.EventField),
    AG_ITEM(140, Schemes.Table),
    AG_ITEM(141, Schemes.CTimeField),
    AG_ITEM(142, Schemes.DTimeField),
    AG_ITEM(143, Schemes.DocKindField),
    AG_ITEM(125, Pictures.ImageListNode),
    AG_ITEM(126, Pictures.ChildrenHaveCommentsImg),
    AG_ITEM(230, LPUConst),
};

#undef AG_ITEM

// The item of each tag, nil for a tag the format does not know.
const std::array<const TStoredItem*, 256>& ItemsByTag() {
    static const std::array<const TStoredItem*, 256> index = [] {
        std::array<const TStoredItem*, 256> byTag{};
        for (const TStoredItem& item : kStoredItems) byTag[item.tag] = &item;
        return byTag;
    }();
    return index;
}

template <class... F>
struct TOverloaded : F... {
    using F::operator()...;
};

// The node reference that must follow an empty reference item: the reader stands on the empty
// item.
double ReadNodeRef(kiv::TTaggedReader& reader) {
    reader.Skip();
    if (reader.NextTag() != kiv::TagNodeRef) throw kiv::TaggedReaderException(kBadTag);
    return reader.GetDouble();
}

void StoreNamePath(kiv::TTaggedWriter& writer, const kiv::TTableFieldPath& path) {
    if (path.empty()) return;
    kiv::TMemoryTaggedWriter nested;
    for (const kiv::TFieldPathItem& element : path) {
        nested.PutEmpty(kPathTable);
        nested.PutNodeRef(element.table_id);
        nested.PutInt(kPathField, element.field_id);
    }
    writer.PutEmpty(kNameShowField);
    writer.PutStream(nested);
}

// The reader stands on the empty item 112; the nested stream must follow. What was read before a
// failure stays in the path.
void LoadNamePath(kiv::TTaggedReader& reader, kiv::TTableFieldPath& path) {
    reader.Skip();
    std::unique_ptr<kiv::TMemoryTaggedReader> nested;
    reader.GetStream(kiv::TagStream, nested);
    path.clear();
    while (const kiv::TBinTag tag = nested->NextTag()) {
        if (tag == kPathTable) {
            path.push_back({ReadNodeRef(*nested), 0});
        } else if (tag == kPathField) {
            // A field before any table is a damaged stream: the reader's tag error says so.
            if (path.empty()) nested->CheckTag(kPathTable);
            path.back().field_id = nested->GetInt();
        }
    }
}

// What the settings take for granted of their surroundings (the form's datamodel, the session, the
// "table_metadata" component) fails as an error of the settings, never as a broken process.
[[noreturn]] void SettingsAssumptionFailed() { throw kiv::Exception("Assertion failure (md_agreement)"); }

// The node's content through the kernel's session and its node storage; false without a kernel,
// a session or a storage. A read the storage refuses raises its error.
bool ReadNodeContent(kiv::IKivoraKernel* kernel, double nodeId, std::vector<uint8_t>& bytes) {
    if (!kernel) return false;
    const kiv::ComPtr<kiv::IKivoraSession> session = kernel->GetKivoraSession();
    if (!session) return false;
    kiv::ComPtr<kiv::INodesStorage> storage;
    session->GetNodesStorage(storage.Put());
    if (!storage) return false;
    int64_t stamp = 0;
    uint32_t checksum = 0;
    kiv::ComPtr<kiv::IError> error;
    const bool read = storage->GetContent(nodeId, stamp, bytes, error.Put(), checksum);
    kiv::CheckError(error);
    if (!read) throw kiv::Exception("Не удалось прочитать содержимое узла согласования");
    return true;
}

// One group of the configuration that OpenDatasources checks, with the text of its absence.
struct TConfigurationGroup {
    const char* missing;
    bool complete;
};

template <class... Refs>
bool AllSet(const Refs&... refs) {
    return ((refs.value != 0) && ...);
}

}  // namespace

TAgreementSettings::TAgreementSettings(QObject* owner, kiv::IKivoraKernel* kernel)
    : QObject(owner), kernel_(kernel) {}

TAgreementSettings::~TAgreementSettings() = default;

void TAgreementSettings::SetModified(bool value) {
    modified_ = value;
    // The designer refreshes its caption on every set, also when nothing changed.
    if (OnModifiedChanged) OnModifiedChanged(this);
}

void TAgreementSettings::ReadTag(kiv::TTaggedReader& reader, const kiv::TTagInfo& tag) {
    const TStoredItem* item = ItemsByTag()[tag.tag];
    if (!item) return;
    std::visit(TOverloaded{
                   [&](kiv::TDesignMetatreeNodeID* table) { table->value = ReadNodeRef(reader); },
                   [&](kiv::TDesignFieldID* field) { field->value = reader.GetInt(); },
                   [&](kiv::TDesignConstID* constant) { constant->value = reader.GetInt(); },
                   [&](int32_t* index) { *index = reader.GetInt(); },
                   [&](kiv::TDesignRecordID* record) { record->value = reader.GetDouble(); },
                   [&](TColor* colour) { *colour = reader.GetColor(); },
                   [&](kiv::TTableFieldPath* path) { LoadNamePath(reader, *path); },
               },
               item->member(*this));
}

void TAgreementSettings::Load(kiv::TTaggedReader& reader) {
    kiv::TTagInfo info;
    while (reader.NextTag(info) != kiv::TagEof) ReadTag(reader, info);
}

void TAgreementSettings::Store(kiv::TTaggedWriter& writer) const {
    // The members are only read: the table serves Load as well.
    auto& self = const_cast<TAgreementSettings&>(*this);
    for (const TStoredItem& item : kStoredItems) {
        std::visit(TOverloaded{
                       [&](kiv::TDesignMetatreeNodeID* table) {
                           writer.PutEmpty(item.tag);
                           writer.PutNodeRef(table->value);
                       },
                       [&](kiv::TDesignFieldID* field) { writer.PutInt(item.tag, field->value); },
                       [&](kiv::TDesignConstID* constant) { writer.PutInt(item.tag, constant->value); },
                       [&](int32_t* index) { writer.PutInt(item.tag, *index); },
                       [&](kiv::TDesignRecordID* record) { writer.PutDouble(item.tag, record->value); },
                       [&](TColor* colour) { writer.PutColor(item.tag, *colour); },
                       [&](kiv::TTableFieldPath* path) { StoreNamePath(writer, *path); },
                   },
                   item.member(self));
    }
}

void TAgreementSettings::LoadNode(double nodeId) {
    NodeID = nodeId;
    LoadNode();
}

void TAgreementSettings::LoadNode() {
    std::vector<uint8_t> bytes;
    if (!ReadNodeContent(kernel_.Get(), NodeID, bytes)) return;
    kiv::TMemoryTaggedReader reader(std::move(bytes));
    Load(reader);
}

bool TAgreementSettings::CommentFilesExist() const {
    return CommentFiles.Table.value != 0 && CommentFiles.CommentFileNameField.value != 0 &&
           CommentFiles.CommentFileField.value != 0 && CommentFiles.EventField.value != 0;
}

void TAgreementSettings::OpenDatasources(kiv::IRuntimeDatamodel* AParentDatamodel, int32_t OverrideHistoryDS,
                                         kiv::TDatamodelCreationContext& dmc) {
    // 1. The configuration, group by group, before anything is made.
    const auto& n = RouteNodes;
    const auto& a = RouteArcs;
    const auto& j = DocumentsRegistry;
    const auto& p = PassedArcs;
    const auto& s = Subjects;
    const auto& h = History;
    const TConfigurationGroup groups[] = {
        {"В узле согласования не настроена таблица узлов маршрута",
         AllSet(n.Table, n.DocKindField, n.TypeField, n.TokenField, n.CTimeField, n.DTimeField, n.StartNode,
                n.IntermediateNode, n.FinishNode)},
        {"В узле согласования не настроена таблица дуг маршрута",
         AllSet(a.Table, a.DocKindField, a.StartNodeField, a.EndNodeField, a.TypeField, a.CTimeField, a.DTimeField,
                a.NegativeArc, a.PositiveArc)},
        {"В узле согласования не настроена таблица журнала документов",
         AllSet(j.Table, j.DocumentKindField, j.DocumentNameField, j.CurIterationField, j.DocumentNumberField,
                j.CreationDateField, j.LPUField, j.ModificationDateField)},
        {"В узле согласования не настроена таблица пройденных дуг маршрута",
         AllSet(p.Table, p.DocumentField, p.RouteArcField)},
        {"В узле согласования не настроена таблица предметов согласования",
         AllSet(s.Table, s.DocumentField, s.TableField, s.RecordField, s.ParentField, s.IgnoredField, s.DeletedField)},
        {"В узле согласования не настроена таблица контрагентов", AllSet(Contragents.Table, Contragents.NameField)},
        {"В узле согласования не настроена таблица схем маршрутов",
         AllSet(Schemes.Table, Schemes.CTimeField, Schemes.DTimeField, Schemes.DocKindField)},
        {"В узле согласования не настроена таблица истории согласования",
         AllSet(h.Table, h.DocumentField, h.ActionDate, h.RouteNodeField, h.ContragentField, h.PersonField,
                h.SubjectField, h.CommentField, h.AgreedField, h.IterationField, h.IsDocumentField, h.IsActualField)},
        {"В узле согласования не настроена константа ЛПУ", AllSet(LPUConst)},
    };
    for (const TConfigurationGroup& group : groups)
        if (!group.complete) throw kiv::Exception(group.missing);

    // 2. The agreement datamodel, a child of the form's.
    if (!AParentDatamodel) SettingsAssumptionFailed();
    kiv::ComPtr<kiv::IDatamodel> parent;
    AParentDatamodel->GetDatamodel(parent.Put());
    if (!parent) SettingsAssumptionFailed();
    dmc.fullyIsolated = false;
    kiv::ComPtr<kiv::IDatamodel> datamodel;
    parent->CreateChildDatamodel(NodeID, "Модель данных согласования", &dmc, datamodel.Put());
    if (!datamodel) throw kiv::Exception("Не удалось создать модель данных компонента согласования");
    // The rowsets of an earlier datamodel go with it.
    datamodel_ = datamodel;
    for (kiv::ComPtr<kiv::IDbRowset>* rowset :
         {&RouteNodes.Rowset, &RouteArcs.Rowset, &DocumentsRegistry.Rowset, &PassedArcs.Rowset, &Subjects.Rowset,
          &Audit.Rowset, &CommentFiles.Rowset, &Schemes.Rowset, &History.Rowset})
        rowset->Reset();
    Contragents.RowLookup.Reset();

    // 3.
    kiv::ComPtr<kiv::IError> error;
    datamodel->SetActive(true, error.Put());
    kiv::CheckError(error);

    // 4. The tables' data sources, in this order.
    const auto open = [&](const kiv::TDesignMetatreeNodeID& table, kiv::ComPtr<kiv::IDbRowset>& rowset) {
        datamodel->CreateTableDataSource(table.value, 0, 0, 0, rowset.Put(), error.Put());
        return error;
    };
    for (auto [table, rowset] : {std::pair{&RouteNodes.Table, &RouteNodes.Rowset},
                                 std::pair{&RouteArcs.Table, &RouteArcs.Rowset},
                                 std::pair{&DocumentsRegistry.Table, &DocumentsRegistry.Rowset},
                                 std::pair{&PassedArcs.Table, &PassedArcs.Rowset},
                                 std::pair{&Subjects.Table, &Subjects.Rowset}, std::pair{&Audit.Table, &Audit.Rowset}})
        kiv::CheckError(open(*table, *rowset));
    if (const kiv::ComPtr<kiv::IKivoraSession> session = kernel_ ? kernel_->GetKivoraSession() : nullptr)
        session->CreateTableRowLookup(Contragents.Table.value, NodeID, Contragents.RowLookup.Put());
    // Comment files are optional: a table that cannot be opened leaves them out.
    if (CommentFiles.Table.value != 0) kiv::IsError(open(CommentFiles.Table, CommentFiles.Rowset));
    kiv::CheckError(open(Schemes.Table, Schemes.Rowset));

    // 5. The history: its table, or the form's data source that stands for it.
    if (OverrideHistoryDS == 0) {
        kiv::CheckError(open(History.Table, History.Rowset));
    } else {
        kiv::ComPtr<kiv::IRuntimeDatasource> source;
        AParentDatamodel->GetDatasourceByID(OverrideHistoryDS, source.Put());
        if (!source) throw kiv::Exception("Не найден переназначенный источник данных истории согласования.");
        source->GetRowset(History.Rowset.Put());
    }

    // 6. The audit fields by their names; a name the table lacks keeps its member.
    kiv::ComPtr<kiv::ITableFactory> tables;
    if (kernel_) kernel_->GetComponent("table_metadata", kiv::ITableFactory::IID, reinterpret_cast<void**>(tables.Put()));
    if (!tables) SettingsAssumptionFailed();
    kiv::ComPtr<kiv::ITableMetadata> audit;
    tables->GetTableMetadata(audit.Put(), Audit.Table.value);
    const std::pair<const char*, kiv::TDesignFieldID*> auditFields[] = {{"OP_CODE", &Audit.OpCodeField},
                                                                         {"TABLE_ID", &Audit.TableIDField},
                                                                         {"RECORD_ID", &Audit.RecordIDField},
                                                                         {"OP_TIME", &Audit.OpTimeField}};
    const int32_t count = audit ? audit->GetFieldCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        kiv::TFieldDescriptor field;
        audit->GetFieldByIndex(i, field);
        for (const auto& [name, member] : auditFields)
            if (field.Name == name) member->value = field.ID;
    }

    // 7. Every data source is there.
    const std::pair<bool, const char*> made[] = {
        {RouteNodes.Rowset != nullptr, "Не найдена таблица узлов маршрута согласования"},
        {RouteArcs.Rowset != nullptr, "Не найдена таблица дуг маршрута согласования"},
        {DocumentsRegistry.Rowset != nullptr, "Не найдена таблица журнала документов"},
        {PassedArcs.Rowset != nullptr, "Не найдена таблица пройденных дуг маршрутов согласования"},
        {Subjects.Rowset != nullptr, "Не найдена таблица предметов согласования"},
        {History.Rowset != nullptr, "Не найдена таблица истории согласования"},
        {Schemes.Rowset != nullptr, "Не найдена таблица схем маршрутов согласования"},
        {Contragents.RowLookup != nullptr, "Не найдена таблица контрагентов согласования"},
        {CommentFiles.Table.value == 0 || CommentFiles.Rowset != nullptr, "Не найдена таблица файлов комментариев"},
    };
    for (const auto& [there, missing] : made)
        if (!there) throw kiv::Exception(missing);
}

void TAgreementSettings::OpenImageLists() {
    if (!(Pictures.ImageListNode.value > 0)) return;
    std::vector<uint8_t> bytes;
    if (!ReadNodeContent(kernel_.Get(), Pictures.ImageListNode.value, bytes)) SettingsAssumptionFailed();
    Pictures.ImageList = kiv::CreateImageListFromBuffer(bytes);
}

}  // namespace agreement
