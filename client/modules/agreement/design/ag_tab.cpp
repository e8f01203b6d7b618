/*
 * Describes the agreement tables as data, turns a description into tagged metadata and creates the
 * tables one after another under the settings node. AgreementTable reads the current ids in the
 * settings and directories for the references, and returns pointers into the same two objects for
 * the ids still to be assigned. CreateAgreementTable writes through those pointers, so each
 * created table supplies the references of the later ones. That makes the creation order in
 * CreateTables part of the logic: a table described too early would refer to node 0.
 */
#include "modules/agreement/design/ag_tab.h"

#include <QApplication>

#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/ID.h"
#include "rtl/tools/text/StringConversions.h"

namespace agreement {

namespace {

// Node types of the metadata tree. The database type is used only to pick where the tables go;
// tables and searches are also the two types the directories dialog offers.
constexpr int32_t kNodeUser = 3;
constexpr int32_t kNodeDatabase = 10;
constexpr int32_t kNodeTable = 12;
constexpr int32_t kNodeFind = 19;
// The length of every string field.
constexpr int32_t kStringLength = 255;
// The item after the table name; the metadata reader skips it.
constexpr int32_t kTableTag49Value = 21;

constexpr std::string_view kName = "Наименование";

// A field that refers to nothing: directory and shown field stay 0 and the node type list empty.
// The target is the address of a settings member, so the settings must outlive the description.
TAgreementField Plain(int32_t id, std::string_view caption, int32_t type, bool notNull, kiv::TDesignFieldID& target) {
    return {id, caption, type, notNull, 0, 0, {}, &target.value};
}
// The directory id is copied at this moment, while the target is a pointer; a later change of the
// referenced table's id does not reach a description already made.
TAgreementField Reference(int32_t id, std::string_view caption, bool notNull, double directory, int32_t shownField,
                          kiv::TDesignFieldID& target) {
    return {id, caption, kAgFieldDirectory, notNull, directory, shownField, {}, &target.value};
}
// The node types keep their given order, and AddField writes them in that order.
TAgreementField Node(int32_t id, std::string_view caption, bool notNull, std::vector<int32_t> nodeTypes,
                     kiv::TDesignFieldID& target) {
    return {id, caption, kAgFieldNode, notNull, 0, 0, std::move(nodeTypes), &target.value};
}

// A directory of one name field, its id into the directories' name member.
TAgreementTable Directory(std::string_view name, double& table, int32_t& nameField,
                          std::vector<TAgreementDirectoryRow> rows) {
    // The name field always gets id 1, and FillDirectory looks its column up by that same 1;
    // change both together.
    return {name, kAgPlainTableKind, &table, {{1, kName, kAgFieldString, true, 0, 0, {}, &nameField}}, std::move(rows)};
}

[[noreturn]] void AssertionFailure() { throw kiv::Exception("Assertion failure (ag_tab)"); }

// The table's node content, through the session's node storage without a change number.
void StoreContent(kiv::IKivoraSession& session, double node, std::string_view name, const std::vector<uint8_t>& bytes) {
    // Raises when the session gives no storage, when the storage reports an error, or when it
    // refuses without one.
    kiv::ComPtr<kiv::INodesStorage> storage;
    session.GetNodesStorage(storage.Put());
    if (!storage) AssertionFailure();
    int64_t stamp = 0;
    kiv::ComPtr<kiv::IError> error;
    const bool stored = storage->SetContent(node, stamp, bytes.data(), static_cast<uint32_t>(bytes.size()), error.Put());
    // An error object is handled first, so its own text wins; the general message below is for a
    // plain false.
    kiv::CheckError(error);
    if (!stored) throw kiv::Exception("the node storage did not take the metadata of table \"" + std::string(name) + "\"");
}

// The directory's rows through a table writer, each record id into its settings member.
void FillDirectory(kiv::IKivoraSession& session, double node, const std::vector<TAgreementDirectoryRow>& rows) {
    kiv::ComPtr<kiv::IDbTableWriter> writer;
    session.CreateTableWriter(node, writer.Put());
    if (!writer) AssertionFailure();
    kiv::ComPtr<kiv::IDbRowsetMetadata> metadata;
    writer->GetMetadata(metadata.Put());
    // Stays -1 both when the writer has no metadata and when field 1 is unknown, so either case
    // raises before a row is appended.
    int32_t column = -1;
    if (metadata) metadata->IndexOfFieldID(1, column);
    if (column < 0) throw kiv::Exception("the directory " + kiv::FormatWholeID(node) + " has no name field");
    for (const TAgreementDirectoryRow& row : rows) {
        // The record ids are fixed by the description rather than handed out by the database, so
        // the settings can take the same number without reading the row back.
        writer->AppendRow(row.recordId);
        writer->SetString(column, kiv::StringToAnsi(row.name));
        *row.target = row.recordId;
    }
    kiv::ComPtr<kiv::IError> error;
    // Posted once after the last row, so the whole directory goes out together.
    writer->Post(error.Put());
    kiv::CheckError(error);
}

}  // namespace

// Only describes: nothing is created or written here, so it may be called again whenever ids have
// changed. The references are values read now, the targets are addresses to be filled later. In
// CreateAgreementTable it runs twice for each table for this reason.
TAgreementTable AgreementTable(TAgreementTableKind kind, TAgreementSettings& s, TAgreementTablesDirectories& d) {
    switch (kind) {
        // The three record ids end up in the settings as the start, intermediate and finish node
        // types: StartNode becomes 1, IntermediateNode 2 and FinishNode 3.
        case TAgreementTableKind::RouteNodesTypes:
            return Directory("Типы пунктов маршрута", d.RouteNodesTypes, d.RouteNodeTypeName,
                             {{1, "Исходный", &s.RouteNodes.StartNode.value},
                              {2, "Промежуточный", &s.RouteNodes.IntermediateNode.value},
                              {3, "Конечный", &s.RouteNodes.FinishNode.value}});
        case TAgreementTableKind::RouteArcsTypes:
            return Directory("Типы дуг маршрута", d.RouteArcsTypes, d.RouteArcTypeName,
                             {{1, "Прямая", &s.RouteArcs.PositiveArc.value},
                              {2, "Обратная", &s.RouteArcs.NegativeArc.value}});
        // The rows are written in the order 2, 1, 3, and it is the id that counts, not the
        // position: DocSent becomes 2 although its row comes first.
        case TAgreementTableKind::Operations:
            return Directory("Операции", d.Operations, d.OperationName,
                             {{2, "Документ отправлен дальше по маршруту", &s.History.DocSent.value},
                              {1, "Документ пришел в пункт маршрута", &s.History.DocReceived.value},
                              {3, "Замечания исправлены", &s.History.CommentsFixed.value}});
        case TAgreementTableKind::RouteNodes: {
            auto& t = s.RouteNodes;
            // Fields 5 and 6: the validity period the route graph reads.
            return {"Пункты маршрута",
                    kAgPlainTableKind,
                    &t.Table.value,
                    {Reference(1, "Вид документа", true, d.DocumentsKinds, d.DocumentKindName, t.DocKindField),
                     Reference(2, "Тип пункта", true, d.RouteNodesTypes, d.RouteNodeTypeName, t.TypeField),
                     Reference(3, "Пункт согласования", true, d.Tokens, d.RouteNodeTokenName, t.TokenField),
                     Node(4, "Настройки ПСов", false, {kNodeFind, kNodeTable}, t.SubjectsConfigurationField),
                     Plain(5, "Дата начала существования", kAgFieldDateTime, false, t.CTimeField),
                     Plain(6, "Дата конца существования", kAgFieldDateTime, false, t.DTimeField)},
                    {}};
        }
        // Both ends of an arc refer to the route nodes table, so that table must have its id by
        // now. The shown field is 0 because the route nodes table has no text field of its own,
        // only references, a node and dates.
        case TAgreementTableKind::RouteArcs: {
            auto& t = s.RouteArcs;
            const double points = s.RouteNodes.Table.value;
            return {"Дуги маршрута",
                    kAgPlainTableKind,
                    &t.Table.value,
                    {Reference(1, "Начальный узел", true, points, 0, t.StartNodeField),
                     Reference(2, "Конечный узел", true, points, 0, t.EndNodeField),
                     Reference(3, "Тип дуги", true, d.RouteArcsTypes, d.RouteArcTypeName, t.TypeField),
                     Reference(4, "Вид документа", true, d.DocumentsKinds, d.DocumentKindName, t.DocKindField),
                     Plain(5, "Дата начала существования", kAgFieldDateTime, false, t.CTimeField),
                     Plain(6, "Дата конца существования", kAgFieldDateTime, false, t.DTimeField)},
                    {}};
        }
        // Creating this table sets DocumentNameField to 2, the field that the passed arcs, the
        // subjects and the history show when they refer to a document.
        case TAgreementTableKind::DocumentsRegistry: {
            auto& t = s.DocumentsRegistry;
            return {"Журнал документов",
                    kAgPlainTableKind,
                    &t.Table.value,
                    {Reference(1, "Вид документа", true, d.DocumentsKinds, d.DocumentKindName, t.DocumentKindField),
                     Plain(2, "Имя документа", kAgFieldString, true, t.DocumentNameField),
                     Plain(3, "Текущая итерация", kAgFieldInteger, true, t.CurIterationField),
                     Plain(4, "Идентификатор документа", kAgFieldFloat, false, t.DocumentNumberField),
                     Plain(5, "Дата создания", kAgFieldDateTime, false, t.CreationDateField),
                     Reference(6, "Филиал", false, d.LPUs, d.LPUName, t.LPUField),
                     Plain(7, "Дата модификации", kAgFieldDateTime, false, t.ModificationDateField)},
                    {}};
        }
        // Needs both the journal and the route arcs. With the journal at node 700, field 1 refers
        // to table 700 and shows its field 2; the arc reference shows no field.
        case TAgreementTableKind::PassedArcs: {
            auto& t = s.PassedArcs;
            const auto& journal = s.DocumentsRegistry;
            return {"Пройденные дуги",
                    kAgPlainTableKind,
                    &t.Table.value,
                    {Reference(1, "Документ", true, journal.Table.value, journal.DocumentNameField.value, t.DocumentField),
                     Reference(2, "Дуга", true, s.RouteArcs.Table.value, 0, t.RouteArcField)},
                    {}};
        }
        // ParentField refers to this very table. In the first description its id is the one from
        // before creation; once the new node, say 500, is stored, the second description carries
        // 500.
        case TAgreementTableKind::Subjects: {
            auto& t = s.Subjects;
            const auto& journal = s.DocumentsRegistry;
            return {"Предметы согласования",
                    kAgPlainTableKind,
                    &t.Table.value,
                    {Reference(1, "Документ", true, journal.Table.value, journal.DocumentNameField.value, t.DocumentField),
                     Node(2, "Таблица", true, {kNodeTable, kNodeFind}, t.TableField),
                     Plain(3, "Запись", kAgFieldFloat, true, t.RecordField),
                     Reference(4, "Вышестоящий предмет", false, t.Table.value, 0, t.ParentField),
                     Plain(5, "Игнорировать", kAgFieldBoolean, false, t.IgnoredField),
                     Plain(6, "Удален", kAgFieldBoolean, false, t.DeletedField)},
                    {}};
        }
        // The table with the most references: journal, route nodes, subjects, contragents and
        // operations. All but the contragents are created by the command beforehand; the
        // contragents come from the directories record, not from the settings, which receive them
        // only after this table is made.
        case TAgreementTableKind::History: {
            auto& t = s.History;
            const auto& journal = s.DocumentsRegistry;
            // The contragent and the operation may be null: the engine writes them so.
            return {"История согласования",
                    kAgPlainTableKind,
                    &t.Table.value,
                    {Reference(1, "Документ", true, journal.Table.value, journal.DocumentNameField.value, t.DocumentField),
                     Plain(2, "Дата события", kAgFieldDateTime, true, t.ActionDate),
                     Reference(3, "Пункт маршрута", true, s.RouteNodes.Table.value, 0, t.RouteNodeField),
                     Node(4, "Пользователь", false, {kNodeUser}, t.PersonField),
                     Reference(5, "Предмет согласования", false, s.Subjects.Table.value, 0, t.SubjectField),
                     Plain(6, "Комментарий", kAgFieldString, false, t.CommentField),
                     Plain(7, "Согласован", kAgFieldBoolean, false, t.AgreedField),
                     Plain(8, "Итерация", kAgFieldInteger, true, t.IterationField),
                     Reference(9, "Контрагент", false, d.Contragents, d.ContragentName, t.ContragentField),
                     Reference(10, "Операция", false, d.Operations, d.OperationName, t.OperationField),
                     Plain(11, "Принадлежность документу", kAgFieldBoolean, false, t.IsDocumentField),
                     Plain(12, "Актуальность", kAgFieldBoolean, false, t.IsActualField)},
                    {}};
        }
        // The one table whose kind is not the plain one; the kind goes out under tag 27.
        case TAgreementTableKind::SubjectsConfiguration: {
            auto& t = s.SubjectsConfiguration;
            return {"Настройки согласуемых предметов",
                    kAgSubjectsConfigurationKind,
                    &t.Table.value,
                    {Node(1, "Таблица", true, {kNodeTable, kNodeFind}, t.TableField),
                     Plain(2, "Запись", kAgFieldFloat, true, t.RecordField)},
                    {}};
        }
        // Refers to the history and shows its operation field, so it follows the history:
        // OperationField holds 10 by then, and tag 17 of field 3 is written with 10.
        case TAgreementTableKind::CommentFiles: {
            auto& t = s.CommentFiles;
            return {"Файлы комментариев",
                    kAgPlainTableKind,
                    &t.Table.value,
                    {Plain(1, "Наименование", kAgFieldString, false, t.CommentFileNameField),
                     Plain(2, "Файл", kAgFieldBlob, false, t.CommentFileField),
                     Reference(3, "Операция", false, s.History.Table.value, s.History.OperationField.value,
                               t.EventField)},
                    {}};
        }
        // Depends only on the document kinds directory, so it could be described at any point once
        // the directories are known.
        case TAgreementTableKind::Schemes: {
            auto& t = s.Schemes;
            return {"Схемы маршрутов",
                    kAgPlainTableKind,
                    &t.Table.value,
                    {Reference(1, "Вид документа", false, d.DocumentsKinds, d.DocumentKindName, t.DocKindField),
                     Plain(2, "Дата создания", kAgFieldDateTime, true, t.CTimeField),
                     Plain(3, "Дата удаления", kAgFieldDateTime, false, t.DTimeField)},
                    {}};
        }
    }
    // Reached only by a value outside the enumeration; the description is then empty and its
    // target null.
    return {};
}

// Node 1234 gives "T1234"; the same name goes into the content under tag 23.
std::string AgreementTableName(double tableId) { return "T" + kiv::FormatWholeID(tableId); }

void AddField(kiv::TTaggedWriter& writer, std::string_view caption, int32_t id, int32_t type, bool notNull,
              double directory, int32_t shownField, std::span<const int32_t> nodeTypes) {
    // Captions are converted from the source text to ANSI once, and the result serves both as
    // caption (13) and as name (19).
    const std::string text = kiv::StringToAnsi(caption);
    writer.PutInt(10, id);
    writer.PutInt(12, type);
    writer.PutAnsi(13, text);
    // The code comes from the id alone, so field 7 is "F7" in whichever table it stands, and ids
    // must be unique within a table.
    writer.PutAnsi(11, "F" + std::to_string(id));
    writer.PutAnsi(19, text);
    if (type == kAgFieldString) writer.PutInt(14, kStringLength);
    // Marked by the item's presence, without a value: nothing is written for a field that may be
    // null.
    writer.PutEmptyIf(26, notNull);
    // The tag repeats once per allowed type, so a field open to searches and tables writes 25
    // twice. Other field types ignore the list even if it is filled.
    if (type == kAgFieldNode)
        for (const int32_t nodeType : nodeTypes) writer.PutInt(25, nodeType);
    if (type == kAgFieldDirectory) {
        // The item itself is empty and the node reference follows directly, so nothing may be
        // written between the two.
        writer.PutEmpty(16);
        writer.PutNodeRef(directory);
        // Left out for 0, as with references to route nodes, arcs and subjects, for which no shown
        // field is named.
        if (shownField != 0) writer.PutInt(17, shownField);
    }
}

void WriteAgreementTableContent(kiv::TTaggedWriter& writer, double databaseId, double tableId,
                                const TAgreementTable& table) {
    // The signature opens the content, and the table's own items precede the field groups. Every
    // field group begins with its id under tag 10.
    writer.PutKivoraMTDSignature();
    writer.PutEmpty(20);
    // Belongs to the empty item just before it, in the same pairing AddField uses for directory
    // references.
    writer.PutNodeRef(databaseId);
    writer.PutInt(27, table.kind);
    writer.PutEmpty(34);
    writer.PutAnsi(23, AgreementTableName(tableId));
    writer.PutInt(49, kTableTag49Value);
    // An empty field list would still give a valid call, with the table's items alone; the order
    // of the list is the order of the groups.
    for (const TAgreementField& f : table.fields)
        AddField(writer, f.caption, f.id, f.type, f.notNull, f.directory, f.shownField, f.nodeTypes);
}

bool AskDirectoriesInDialog(kiv::IKivoraKernel* kernel, TAgreementTablesDirectories& directories) {
    // Parented to the active window, so the modal dialog stays above the designer from which the
    // command was started.
    TAgreemenTablesDirectoriesFrm dialog(QApplication::activeWindow(), kernel);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Copied only on acceptance, and by value, because the dialog's record ends with it. After a
    // cancel the caller's record keeps what it held.
    directories = dialog.Directories;
    return true;
}

void CreateAgreementTable(TAgreementTablesCommand& c, TAgreementTableKind kind, double database) {
    // A missing part ends the call quietly, while a zero id raises. CreateTables has already
    // tested the same four members before it comes here.
    if (!c.kernel || !c.settings || !c.tree || !c.directories) return;
    if (database == 0 || c.settings->NodeID == 0) AssertionFailure();
    const kiv::ComPtr<kiv::IKivoraSession> session = c.kernel->GetKivoraSession();
    if (!session) AssertionFailure();
    // The first description is needed only for the name and the target, since the node has no id
    // yet and references to itself cannot be right.
    TAgreementTable table = AgreementTable(kind, *c.settings, *c.directories);
    const std::string name(table.name);
    const double node = c.tree->CreateNode(c.settings->NodeID, kNodeTable, name, nullptr);
    if (node == 0) throw kiv::Exception("the tree made no node \"" + name + "\"");
    // Stored at once, so that the table's own fields can refer to it.
    *table.target = node;
    // Described anew now that the target holds the node's id; without this the parent reference of
    // the subjects would miss its own table. The targets are the same addresses as before.
    table = AgreementTable(kind, *c.settings, *c.directories);
    kiv::TMemoryTaggedWriter writer;
    WriteAgreementTableContent(writer, database, node, table);
    // Later descriptions read these members as shown fields, for example the journal's document
    // name or the history's operation, so they must be set before the next table is described.
    for (const TAgreementField& f : table.fields) *f.target = f.id;
    StoreContent(*session, node, name, writer.ToByteArray());
    // What the kernel's metadata knows of the node is out of date now.
    const auto factory = kiv::GetKernelComponent<kiv::ITableFactory>(c.kernel, "table_metadata");
    // Notified only after the content is in the storage. When the component or its storage
    // interface is absent the step is skipped and the creation goes on.
    if (const kiv::ComPtr<kiv::IMetadataStorage> storage = factory ? factory.As<kiv::IMetadataStorage>() : nullptr)
        storage->TableMetadataStored(node);
    // Only the three directories bring rows. The table must have its stored content first, since
    // the writer looks the name column up in the metadata.
    if (!table.rows.empty()) FillDirectory(*session, node, table.rows);
}

bool CreateTables(TAgreementTablesCommand& c) {
    if (!c.kernel || !c.settings || !c.tree || !c.directories) return false;
    // A browser given with the command takes precedence over the kernel's own. Without a browser
    // or a selector the assertion below raises, before anything has been created.
    const kiv::ComPtr<kiv::ITreeBrowser> browser =
        c.browser ? kiv::ComPtr<kiv::ITreeBrowser>(c.browser) : kiv::GetKernelComponent<kiv::ITreeBrowser>(c.kernel, "metabase");
    const kiv::ComPtr<kiv::INodeSelector> selector = browser ? browser->GetNodeSelector() : nullptr;
    if (!selector) AssertionFailure();
    selector->Init({kNodeDatabase}, 0, false);
    // A cancelled picker and a picker that returns no node both give 0, and the command ends with
    // the directories record untouched.
    const double database = selector->Execute() ? selector->NodeID() : 0;
    if (database == 0) return false;

    TAgreementTablesDirectories& d = *c.directories;
    // Cleared before asking, so ids from an earlier run cannot pass for a choice made now. A
    // cancel in the next step therefore leaves the record empty.
    d = {};
    if (!c.askDirectories(c.kernel, d)) return false;

    using Kind = TAgreementTableKind;
    // Created only where the user named none. A chosen directory keeps its own records, and the
    // settings members for its node or arc types are not filled here.
    if (d.RouteNodesTypes == 0) CreateAgreementTable(c, Kind::RouteNodesTypes, database);
    if (d.RouteArcsTypes == 0) CreateAgreementTable(c, Kind::RouteArcsTypes, database);
    // The order follows the references: arcs read the route nodes, passed arcs read the journal
    // and the arcs, and the history reads the subjects and the operations. The operations need no
    // test for 0, because the dialog has no row for them.
    for (Kind k : {Kind::RouteNodes, Kind::RouteArcs, Kind::DocumentsRegistry, Kind::PassedArcs, Kind::Subjects,
                   Kind::Operations, Kind::History})
        CreateAgreementTable(c, k, database);
    // No contragents table is created; the chosen one is carried over with its name field, and
    // both stay 0 when the user named none.
    c.settings->Contragents.Table.value = d.Contragents;
    c.settings->Contragents.NameField.value = d.ContragentName;
    // The comment files must come after the history, whose node id and operation field they refer
    // to.
    for (Kind k : {Kind::SubjectsConfiguration, Kind::CommentFiles, Kind::Schemes}) CreateAgreementTable(c, k, database);
    // Set last, so that an exception from any table above leaves the mark as it was.
    c.settings->SetModified(true);
    return true;
}

}  // namespace agreement
