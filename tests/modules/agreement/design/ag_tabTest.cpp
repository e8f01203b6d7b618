#include "modules/agreement/design/ag_tab.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../../../agent/AgreementDefinitions.h"
#include "../../buildup/StoredBytes.h"

// The expected contents are written item by item from the tables' descriptions (each field's row:
// id, caption, type, not null, reference or node types) by kva's tests' layout writer, never
// taken from the writer under test.
namespace agreement {
namespace {

using buildup::test::Bytes;
using Kind = TAgreementTableKind;

constexpr double kDatabase = 400;
// The node ids kva gives start at 10^15: the table names must still be plain integers.
constexpr double kFirstNode = 1e15;

using Row = kva::test::agreement::FieldSpec;

// What a table node holds: the header and a group per field, as kva's tests define the layout.
Bytes Content(double node, int32_t kind, const std::vector<Row>& rows) {
    std::string s = kva::test::agreement::Header(node, kDatabase, kind);
    for (const Row& r : rows) s += kva::test::agreement::FieldGroup(r);
    return Bytes(s.begin(), s.end());
}

// The directories chosen in the dialog; the two type directories left to be created.
TAgreementTablesDirectories Chosen() {
    TAgreementTablesDirectories d;
    d.DocumentsKinds = 501;
    d.DocumentKindName = 11;
    d.Tokens = 502;
    d.RouteNodeTokenName = 12;
    d.Contragents = 503;
    d.ContragentName = 1;
    d.LPUs = 504;
    d.LPUName = 14;
    return d;
}

constexpr Kind kOrder[] = {Kind::RouteNodesTypes, Kind::RouteArcsTypes, Kind::RouteNodes,      Kind::RouteArcs,
                           Kind::DocumentsRegistry, Kind::PassedArcs,   Kind::Subjects,        Kind::Operations,
                           Kind::History,         Kind::SubjectsConfiguration, Kind::CommentFiles, Kind::Schemes};

double NodeOf(Kind k) { return kFirstNode + 1 + static_cast<int>(k); }

// Each table as the command makes it: its id stored first, its content written, then its field ids
// stored; the contents by kind.
std::map<Kind, Bytes> CreateAll(TAgreementSettings& s, TAgreementTablesDirectories& d) {
    std::map<Kind, Bytes> contents;
    for (Kind k : kOrder) {
        TAgreementTable t = AgreementTable(k, s, d);
        *t.target = NodeOf(k);
        t = AgreementTable(k, s, d);  // its references to itself now hold its id
        contents[k] = buildup::test::Written([&](kiv::TTaggedWriter& w) { WriteAgreementTableContent(w, kDatabase, NodeOf(k), t); });
        for (const TAgreementField& f : t.fields) *f.target = f.id;
    }
    return contents;
}

TEST(AgreementTablesTest, EachTableIsWrittenAsItsDescriptionGivesIt) {
    TAgreementSettings s(nullptr, nullptr);
    TAgreementTablesDirectories d = Chosen();
    const std::map<Kind, Bytes> written = CreateAll(s, d);

    const double nodeTypes = NodeOf(Kind::RouteNodesTypes), arcTypes = NodeOf(Kind::RouteArcsTypes);
    const double points = NodeOf(Kind::RouteNodes), arcs = NodeOf(Kind::RouteArcs);
    const double journal = NodeOf(Kind::DocumentsRegistry), subjects = NodeOf(Kind::Subjects);
    const double operations = NodeOf(Kind::Operations), history = NodeOf(Kind::History);
    const std::vector<Row> directory = {{1, "Наименование", 3, true}};
    const struct {
        Kind kind;
        int32_t tableKind;
        std::vector<Row> rows;
    } cases[] = {
        {Kind::RouteNodesTypes, 0, directory},
        {Kind::RouteArcsTypes, 0, directory},
        {Kind::RouteNodes, 0,
         {{1, "Вид документа", 6, true, 501, 11},
          {2, "Тип пункта", 6, true, nodeTypes, 1},
          {3, "Пункт согласования", 6, true, 502, 12},
          {4, "Настройки ПСов", 10, false, 0, 0, {19, 12}},
          {5, "Дата начала существования", 4, false},
          {6, "Дата конца существования", 4, false}}},
        {Kind::RouteArcs, 0,
         {{1, "Начальный узел", 6, true, points, 0},
          {2, "Конечный узел", 6, true, points, 0},
          {3, "Тип дуги", 6, true, arcTypes, 1},
          {4, "Вид документа", 6, true, 501, 11},
          {5, "Дата начала существования", 4, false},
          {6, "Дата конца существования", 4, false}}},
        {Kind::DocumentsRegistry, 0,
         {{1, "Вид документа", 6, true, 501, 11},
          {2, "Имя документа", 3, true},
          {3, "Текущая итерация", 1, true},
          {4, "Идентификатор документа", 2, false},
          {5, "Дата создания", 4, false},
          {6, "Филиал", 6, false, 504, 14},
          {7, "Дата модификации", 4, false}}},
        {Kind::PassedArcs, 0,
         {{1, "Документ", 6, true, journal, 2}, {2, "Дуга", 6, true, arcs, 0}}},
        {Kind::Subjects, 0,
         {{1, "Документ", 6, true, journal, 2},
          {2, "Таблица", 10, true, 0, 0, {12, 19}},
          {3, "Запись", 2, true},
          {4, "Вышестоящий предмет", 6, false, subjects, 0},
          {5, "Игнорировать", 7, false},
          {6, "Удален", 7, false}}},
        {Kind::Operations, 0, directory},
        {Kind::History, 0, kva::test::agreement::HistoryFields(journal, points, subjects, 503, operations)},
        {Kind::SubjectsConfiguration, 2,
         {{1, "Таблица", 10, true, 0, 0, {12, 19}}, {2, "Запись", 2, true}}},
        {Kind::CommentFiles, 0,
         {{1, "Наименование", 3, false}, {2, "Файл", 8, false}, {3, "Операция", 6, false, history, 10}}},
        {Kind::Schemes, 0,
         {{1, "Вид документа", 6, false, 501, 11}, {2, "Дата создания", 4, true}, {3, "Дата удаления", 4, false}}},
    };
    ASSERT_EQ(std::size(cases), std::size(kOrder));
    for (const auto& c : cases)
        EXPECT_EQ(written.at(c.kind), Content(NodeOf(c.kind), c.tableKind, c.rows)) << static_cast<int>(c.kind);
}

TEST(AgreementTablesTest, NamesAndTargetsFollowTheSettings) {
    TAgreementSettings s(nullptr, nullptr);
    TAgreementTablesDirectories d = Chosen();
    CreateAll(s, d);
    const struct {
        Kind kind;
        const char* name;
        double table;
    } tables[] = {
        {Kind::RouteNodesTypes, "Типы пунктов маршрута", d.RouteNodesTypes},
        {Kind::RouteArcsTypes, "Типы дуг маршрута", d.RouteArcsTypes},
        {Kind::RouteNodes, "Пункты маршрута", s.RouteNodes.Table.value},
        {Kind::RouteArcs, "Дуги маршрута", s.RouteArcs.Table.value},
        {Kind::DocumentsRegistry, "Журнал документов", s.DocumentsRegistry.Table.value},
        {Kind::PassedArcs, "Пройденные дуги", s.PassedArcs.Table.value},
        {Kind::Subjects, "Предметы согласования", s.Subjects.Table.value},
        {Kind::Operations, "Операции", d.Operations},
        {Kind::History, "История согласования", s.History.Table.value},
        {Kind::SubjectsConfiguration, "Настройки согласуемых предметов", s.SubjectsConfiguration.Table.value},
        {Kind::CommentFiles, "Файлы комментариев", s.CommentFiles.Table.value},
        {Kind::Schemes, "Схемы маршрутов", s.Schemes.Table.value},
    };
    for (const auto& t : tables) {
        EXPECT_EQ(AgreementTable(t.kind, s, d).name, t.name);
        EXPECT_EQ(t.table, NodeOf(t.kind)) << t.name;
    }
    const struct {
        const char* what;
        int32_t value, expected;
    } fields[] = {
        {"RouteNodes.DocKindField", s.RouteNodes.DocKindField.value, 1},
        {"RouteNodes.TypeField", s.RouteNodes.TypeField.value, 2},
        {"RouteNodes.TokenField", s.RouteNodes.TokenField.value, 3},
        {"RouteNodes.SubjectsConfigurationField", s.RouteNodes.SubjectsConfigurationField.value, 4},
        {"RouteNodes.CTimeField", s.RouteNodes.CTimeField.value, 5},
        {"RouteNodes.DTimeField", s.RouteNodes.DTimeField.value, 6},
        {"RouteArcs.StartNodeField", s.RouteArcs.StartNodeField.value, 1},
        {"RouteArcs.EndNodeField", s.RouteArcs.EndNodeField.value, 2},
        {"RouteArcs.TypeField", s.RouteArcs.TypeField.value, 3},
        {"RouteArcs.DocKindField", s.RouteArcs.DocKindField.value, 4},
        {"RouteArcs.CTimeField", s.RouteArcs.CTimeField.value, 5},
        {"RouteArcs.DTimeField", s.RouteArcs.DTimeField.value, 6},
        {"DocumentsRegistry.DocumentKindField", s.DocumentsRegistry.DocumentKindField.value, 1},
        {"DocumentsRegistry.DocumentNameField", s.DocumentsRegistry.DocumentNameField.value, 2},
        {"DocumentsRegistry.CurIterationField", s.DocumentsRegistry.CurIterationField.value, 3},
        {"DocumentsRegistry.DocumentNumberField", s.DocumentsRegistry.DocumentNumberField.value, 4},
        {"DocumentsRegistry.CreationDateField", s.DocumentsRegistry.CreationDateField.value, 5},
        {"DocumentsRegistry.LPUField", s.DocumentsRegistry.LPUField.value, 6},
        {"DocumentsRegistry.ModificationDateField", s.DocumentsRegistry.ModificationDateField.value, 7},
        {"PassedArcs.DocumentField", s.PassedArcs.DocumentField.value, 1},
        {"PassedArcs.RouteArcField", s.PassedArcs.RouteArcField.value, 2},
        {"Subjects.DocumentField", s.Subjects.DocumentField.value, 1},
        {"Subjects.TableField", s.Subjects.TableField.value, 2},
        {"Subjects.RecordField", s.Subjects.RecordField.value, 3},
        {"Subjects.ParentField", s.Subjects.ParentField.value, 4},
        {"Subjects.IgnoredField", s.Subjects.IgnoredField.value, 5},
        {"Subjects.DeletedField", s.Subjects.DeletedField.value, 6},
        {"History.DocumentField", s.History.DocumentField.value, 1},
        {"History.ActionDate", s.History.ActionDate.value, 2},
        {"History.RouteNodeField", s.History.RouteNodeField.value, 3},
        {"History.PersonField", s.History.PersonField.value, 4},
        {"History.SubjectField", s.History.SubjectField.value, 5},
        {"History.CommentField", s.History.CommentField.value, 6},
        {"History.AgreedField", s.History.AgreedField.value, 7},
        {"History.IterationField", s.History.IterationField.value, 8},
        {"History.ContragentField", s.History.ContragentField.value, 9},
        {"History.OperationField", s.History.OperationField.value, 10},
        {"History.IsDocumentField", s.History.IsDocumentField.value, 11},
        {"History.IsActualField", s.History.IsActualField.value, 12},
        {"History.CommentFullField (not created)", s.History.CommentFullField.value, 0},
        {"SubjectsConfiguration.TableField", s.SubjectsConfiguration.TableField.value, 1},
        {"SubjectsConfiguration.RecordField", s.SubjectsConfiguration.RecordField.value, 2},
        {"CommentFiles.CommentFileNameField", s.CommentFiles.CommentFileNameField.value, 1},
        {"CommentFiles.CommentFileField", s.CommentFiles.CommentFileField.value, 2},
        {"CommentFiles.EventField", s.CommentFiles.EventField.value, 3},
        {"Schemes.DocKindField", s.Schemes.DocKindField.value, 1},
        {"Schemes.CTimeField", s.Schemes.CTimeField.value, 2},
        {"Schemes.DTimeField", s.Schemes.DTimeField.value, 3},
        {"directory: RouteNodeTypeName", d.RouteNodeTypeName, 1},
        {"directory: RouteArcTypeName", d.RouteArcTypeName, 1},
        {"directory: OperationName", d.OperationName, 1},
        {"directory: DocumentKindName (chosen)", d.DocumentKindName, 11},
    };
    for (const auto& f : fields) EXPECT_EQ(f.value, f.expected) << f.what;
    EXPECT_EQ(s.Audit.Table.value, 0);
    EXPECT_EQ(s.Contragents.Table.value, 0);
}

TEST(AgreementTablesTest, DirectoriesHoldTheirRowsInWritingOrder) {
    TAgreementSettings s(nullptr, nullptr);
    TAgreementTablesDirectories d;
    const struct {
        Kind kind;
        std::vector<std::pair<double, std::string>> rows;
        std::vector<double*> targets;
    } cases[] = {
        {Kind::RouteNodesTypes,
         {{1, "Исходный"}, {2, "Промежуточный"}, {3, "Конечный"}},
         {&s.RouteNodes.StartNode.value, &s.RouteNodes.IntermediateNode.value, &s.RouteNodes.FinishNode.value}},
        {Kind::RouteArcsTypes,
         {{1, "Прямая"}, {2, "Обратная"}},
         {&s.RouteArcs.PositiveArc.value, &s.RouteArcs.NegativeArc.value}},
        {Kind::Operations,
         {{2, "Документ отправлен дальше по маршруту"}, {1, "Документ пришел в пункт маршрута"}, {3, "Замечания исправлены"}},
         {&s.History.DocSent.value, &s.History.DocReceived.value, &s.History.CommentsFixed.value}},
    };
    for (const auto& c : cases) {
        const TAgreementTable t = AgreementTable(c.kind, s, d);
        ASSERT_EQ(t.rows.size(), c.rows.size()) << t.name;
        for (size_t i = 0; i < t.rows.size(); ++i) {
            EXPECT_EQ(t.rows[i].recordId, c.rows[i].first) << t.name << " " << i;
            EXPECT_EQ(t.rows[i].name, c.rows[i].second) << t.name << " " << i;
            EXPECT_EQ(t.rows[i].target, c.targets[i]) << t.name << " " << i;
        }
    }
    for (Kind k : kOrder) {
        const bool directory = k == Kind::RouteNodesTypes || k == Kind::RouteArcsTypes || k == Kind::Operations;
        EXPECT_EQ(AgreementTable(k, s, d).rows.empty(), !directory) << static_cast<int>(k);
    }
}

TEST(AgreementTablesTest, DirectoriesLeftEmptyGiveReferencesWithoutTableOrShownField) {
    TAgreementSettings s(nullptr, nullptr);
    TAgreementTablesDirectories d;  // nothing chosen, nothing created yet
    const TAgreementTable t = AgreementTable(Kind::DocumentsRegistry, s, d);
    const Bytes written = buildup::test::Written([&](kiv::TTaggedWriter& w) { WriteAgreementTableContent(w, kDatabase, 7, t); });
    const Bytes expected = Content(7, 0,
                                   {{1, "Вид документа", 6, true, 0, 0},
                                    {2, "Имя документа", 3, true},
                                    {3, "Текущая итерация", 1, true},
                                    {4, "Идентификатор документа", 2, false},
                                    {5, "Дата создания", 4, false},
                                    {6, "Филиал", 6, false, 0, 0},
                                    {7, "Дата модификации", 4, false}});
    EXPECT_EQ(written, expected);
}

}  // namespace
}  // namespace agreement
