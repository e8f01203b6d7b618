#include "modules/agreement/model/md_agreement.h"

#include <array>
#include <type_traits>
#include <variant>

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

bool TAgreementSettings::CommentFilesExist() const {
    return CommentFiles.Table.value != 0 && CommentFiles.CommentFileNameField.value != 0 &&
           CommentFiles.CommentFileField.value != 0 && CommentFiles.EventField.value != 0;
}

}  // namespace agreement
