// The table-creation command over doubles of the tree, the node storage and the table writers: the
// order the tables are made in, what each node gets, the directories' rows and the settings.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../rtl/tools/CountedDouble.h"
#include "../../../support/NullNodesStorageOperations.h"
#include "../../../support/NullSessionOperations.h"
#include "../../../support/NullTreeOperations.h"
#include "../../../rtl/core/params/RowLookupDoubles.h"
#include "../../buildup/DesignerDoubles.h"
#include "modules/agreement/design/ag_tab.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace agreement {
namespace {

using kiv::ComPtr;
using Kind = TAgreementTableKind;

// The first is the database the picker answers with, the second the node under which the tables
// must be made.
constexpr double kDatabase = 400, kSettingsNode = 5000;

// Gives node ids from 7001 on, in the order asked; refuses (0) the node of the name given.
class TreeDouble : public kivtest::NullTreeOperations<kiv::TImplements<kiv::TInterfacedObject, kiv::ITreeManipulator>> {
public:
    std::vector<std::pair<std::string, int32_t>> made;  // name and type
    std::vector<double> parents;
    std::string refuse;
    double CreateNode(double parent, int32_t type, const std::string& name, const kiv::TCreateNodeParams*) override {
        // Refused before anything is recorded, so a refused name uses up no number.
        if (name == refuse) return 0;
        made.emplace_back(name, type);
        parents.push_back(parent);
        // Counted after the node is added: the first gets 7001 and the twelfth 7012. The ids
        // expected in the tests follow from the order of creation.
        return 7000 + static_cast<double>(made.size());
    }
};

// Keeps the last content written for each node and the stamp of each write. Reading finds nothing.
class StorageDouble : public kivtest::NullNodesStorageOperations<kiv::TImplements<kiv::TInterfacedObject, kiv::INodesStorage>> {
public:
    std::map<double, std::vector<uint8_t>> contents;
    std::vector<int64_t> stamps;
    bool GetContent(double, int64_t&, std::vector<uint8_t>&, kiv::IError**, uint32_t&) noexcept override { return false; }
    bool SetContent(double node, int64_t& stamp, const void* data, uint32_t size, kiv::IError**) noexcept override {
        stamps.push_back(stamp);
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The bytes are copied because the caller's buffer is only lent for the call.
        contents[node].assign(bytes, bytes + size);
        return true;
    }
};

// Records the rows appended with their names; its table's one column is field 1.
struct WrittenRow {
    double table, id;
    std::string name;
    // Compares table, id and name, which lets a test check the whole list of rows in one step.
    bool operator==(const WrittenRow&) const = default;
};
// Writes into the session's row list and counter by reference, so the results remain after the
// command has released the writer. The session must therefore outlive it.
class WriterDouble : public kiv::test::CountedDouble<kiv::IDbTableWriter> {
public:
    WriterDouble(double t, std::vector<WrittenRow>& r, int& p) : table(t), rows(r), posts(p) {}
    void GetMetadata(kiv::IDbRowsetMetadata** out) noexcept override {
        *out = new kiv::test::RowsMetadataDouble(columns);
        (*out)->AddRef();
    }
    // Field id 1 is at position 0; -1 says that the table has no such field.
    int32_t IndexOfField(int32_t id) noexcept override { return id == 1 ? 0 : -1; }
    // Gives 0, so the ids 1, 2 and 3 that the tests expect have to be chosen by the command and
    // not asked for here.
    void GenerateRowId(double& id) noexcept override { id = 0; }
    void DeleteRow(double) noexcept override {}
    // The row is recorded at once with an empty name, without waiting for Post. SetString fills
    // the name in afterwards.
    void AppendRow(double id) noexcept override { rows.push_back({table, id, {}}); }
    void EditRow(double) noexcept override {}
    bool SetInt(int32_t, int32_t) noexcept override { return false; }
    bool SetDouble(int32_t, double) noexcept override { return false; }
    bool SetString(int32_t column, const std::string& text) noexcept override {
        // A text is taken only for the one column and only after a row was appended; it goes to
        // the latest row.
        if (column != 0 || rows.empty()) return false;
        // Converted from the Ansi form the writer receives, so that the tests can compare with
        // ordinary literals.
        rows.back().name = kiv::AnsiToString(text);
        return true;
    }
    bool SetDateTime(int32_t, double) noexcept override { return false; }
    bool SetNull(int32_t) noexcept override { return false; }
    bool SetWideString(int32_t, const std::u16string&) noexcept override { return false; }
    bool SetBlobBytes(int32_t, const std::vector<uint8_t>&) noexcept override { return false; }
    // Counts over all writers of the session, since they share one counter.
    void Post(kiv::IError**) noexcept override { ++posts; }
    void NotifyDatamodel(kiv::IDatamodel*) noexcept override {}

private:
    double table;
    std::vector<WrittenRow>& rows;
    int& posts;
    // Its field id 1 must agree with IndexOfField, which answers position 0 for it.
    kiv::test::TTableRows columns{{{1, 3}}, {}};
};

// Holds what the command leaves behind: the stored contents, the appended rows and the number of
// posts.
class SessionDouble : public kivtest::NullSessionOperations<kiv::TImplements<kiv::TInterfacedObject, kiv::IKivoraSession>> {
public:
    ComPtr<StorageDouble> storage{new StorageDouble};
    std::vector<WrittenRow> rows;
    int posts = 0;
    // The reference added here belongs to the caller, who releases it; the session keeps its own.
    void GetNodesStorage(kiv::INodesStorage** out) noexcept override {
        *out = storage.Get();
        (*out)->AddRef();
    }
    // Each call makes a new writer that knows its table, while all of them append to the same
    // list. The order of rows across tables is therefore kept.
    void CreateTableWriter(double table, kiv::IDbTableWriter** out) noexcept override {
        *out = new WriterDouble(table, rows, posts);
        (*out)->AddRef();
    }
};

// Sets up a command that succeeds as it stands: a database is picked, the dialog is confirmed and
// every part is present. Each test then changes the one thing it is about.
class CreateTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        kiv::testing::App();
        kernel->session = session;
        settings.NodeID = kSettingsNode;
        browser->picker->chosen = kDatabase;
        // The command holds plain pointers to the fixture's settings and directories, so the tests
        // read the results there. The callback takes the place of the dialog.
        command = {kernel.Get(), &settings, tree.Get(), &directories, browser.Get(),
                   [this](kiv::IKivoraKernel*, TAgreementTablesDirectories& d) {
                       ++asked;
                       EXPECT_EQ(d.Operations, 0) << "cleared before the dialog";
                       // The choices are written even when the answer is false, so a cancelled
                       // dialog is told by its return value alone.
                       d = chosen;
                       return answer;
                   }};
        // Two directories are chosen. Those of the node and arc types stay 0, which makes the
        // command create them.
        chosen.DocumentsKinds = 501;
        chosen.DocumentKindName = 11;
        chosen.Contragents = 503;
        chosen.ContragentName = 13;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& [name, type] : tree->made) names.push_back(name);
        return names;
    }

    ComPtr<kiv::test::TKernelDouble> kernel{new kiv::test::TKernelDouble};
    ComPtr<SessionDouble> session{new SessionDouble};
    ComPtr<TreeDouble> tree{new TreeDouble};
    ComPtr<buildup::test::PickingBrowser> browser{new buildup::test::PickingBrowser};
    TAgreementSettings settings{nullptr, nullptr};
    TAgreementTablesDirectories directories, chosen;
    TAgreementTablesCommand command;
    bool answer = true;
    int asked = 0;
};

TEST_F(CreateTablesTest, MakesEveryTableInItsOrderUnderTheSettingsNodeAndMarksTheSettingsModified) {
    ASSERT_TRUE(CreateTables(command));
    // The two type directories come first. The position gives the id: the third table is 7003, the
    // eighth 7008 and the ninth 7009.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Типы пунктов маршрута", "Типы дуг маршрута", "Пункты маршрута",
                                                 "Дуги маршрута", "Журнал документов", "Пройденные дуги",
                                                 "Предметы согласования", "Операции", "История согласования",
                                                 "Настройки согласуемых предметов", "Файлы комментариев",
                                                 "Схемы маршрутов"}));
    for (size_t i = 0; i < tree->made.size(); ++i) {
        EXPECT_EQ(tree->made[i].second, 12) << i;
        EXPECT_EQ(tree->parents[i], kSettingsNode) << i;
    }
    EXPECT_TRUE(settings.Modified());
    EXPECT_EQ(browser->picker->inits.back().first, std::vector<int32_t>{10});
    // The chosen directory of contragents gets no table of its own; its id and name field are
    // carried over into the settings.
    EXPECT_EQ(settings.Contragents.Table.value, 503);
    EXPECT_EQ(settings.Contragents.NameField.value, 13);
    // Every node's content is its table's as the settings and directories stood when it was made.
    EXPECT_EQ(session->storage->contents.size(), 12u);
    for (int64_t stamp : session->storage->stamps) EXPECT_EQ(stamp, 0) << "no change number";
    // The third, ninth, twelfth and eleventh tables made, a sample of the twelve.
    const std::pair<Kind, double> nodes[] = {{Kind::RouteNodes, 7003}, {Kind::History, 7009}, {Kind::Schemes, 7012},
                                             {Kind::CommentFiles, 7011}};
    for (const auto& [kind, node] : nodes) {
        // Built after the command has ended, from the final settings and directories. It can equal
        // the stored bytes only because ids filled in after these tables were made do not change
        // their content.
        const std::vector<uint8_t> expected = kiv::WithTaggedWriter(
            [&](kiv::TTaggedWriter& w) { WriteAgreementTableContent(w, kDatabase, node, AgreementTable(kind, settings, directories)); });
        EXPECT_EQ(session->storage->contents[node], expected) << node;
    }
    EXPECT_EQ(settings.History.Table.value, 7009);
    EXPECT_EQ(directories.Operations, 7008);
    // Field 1 is the column the operations' names were written to.
    EXPECT_EQ(directories.OperationName, 1);
}

TEST_F(CreateTablesTest, TheDirectoriesGetTheirRowsInOrderAndTheSettingsTheirRecordIds) {
    ASSERT_TRUE(CreateTables(command));
    // The rows are expected as they were appended, not sorted by id: the operations come as 2, 1,
    // 3. Ids are unique only within a table, so 1 occurs in all three.
    EXPECT_EQ(session->rows, (std::vector<WrittenRow>{{7001, 1, "Исходный"},
                                                      {7001, 2, "Промежуточный"},
                                                      {7001, 3, "Конечный"},
                                                      {7002, 1, "Прямая"},
                                                      {7002, 2, "Обратная"},
                                                      {7008, 2, "Документ отправлен дальше по маршруту"},
                                                      {7008, 1, "Документ пришел в пункт маршрута"},
                                                      {7008, 3, "Замечания исправлены"}}));
    // One post for each of the directories 7001, 7002 and 7008, not one for each row.
    EXPECT_EQ(session->posts, 3);
    // Listed in the order of the rows above, so the ids read 1, 2, 3 for the nodes, 1, 2 for the
    // arcs and 2, 1, 3 for the operations.
    const double records[] = {settings.RouteNodes.StartNode.value, settings.RouteNodes.IntermediateNode.value,
                              settings.RouteNodes.FinishNode.value, settings.RouteArcs.PositiveArc.value,
                              settings.RouteArcs.NegativeArc.value, settings.History.DocSent.value,
                              settings.History.DocReceived.value,   settings.History.CommentsFixed.value};
    EXPECT_EQ(std::vector<double>(std::begin(records), std::end(records)), (std::vector<double>{1, 2, 3, 1, 2, 2, 1, 3}));
}

TEST_F(CreateTablesTest, ChosenTypeDirectoriesAreUsedAndTheirRecordIdsLeftAlone) {
    // A directory id other than 0 means that the table exists and is used as it is.
    chosen.RouteNodesTypes = 19002;
    chosen.RouteNodeTypeName = 1;
    chosen.RouteArcsTypes = 19003;
    chosen.RouteArcTypeName = 1;
    // Set beforehand to a number the command would not give, so an overwritten record id is
    // noticed.
    settings.RouteNodes.StartNode.value = 77;
    ASSERT_TRUE(CreateTables(command));
    // Twelve tables less the two chosen directories, so the first one made is now that of the
    // route's nodes.
    EXPECT_EQ(tree->made.size(), 10u);
    EXPECT_EQ(Names().front(), "Пункты маршрута");
    EXPECT_EQ(settings.RouteNodes.StartNode.value, 77);
    EXPECT_EQ(settings.RouteArcs.NegativeArc.value, 0);
    EXPECT_EQ(directories.RouteNodesTypes, 19002);
}

TEST_F(CreateTablesTest, ARefusedTableEndsTheCommandThereWithTheEarlierIdsKept) {
    // The fourth table in the order, so three nodes exist by the time the command fails.
    tree->refuse = "Дуги маршрута";
    EXPECT_THROW(CreateTables(command), kiv::Exception);
    EXPECT_EQ(tree->made.size(), 3u);
    EXPECT_EQ(directories.RouteNodesTypes, 7001);
    EXPECT_EQ(directories.RouteArcsTypes, 7002);
    // The ids of the three made tables, 7001 to 7003, stay stored; nothing is rolled back.
    EXPECT_EQ(settings.RouteNodes.Table.value, 7003);
    EXPECT_EQ(settings.RouteArcs.Table.value, 0);
    // Still 0 although the dialog chose 503: the chosen directories reach the settings only after
    // the point of failure.
    EXPECT_EQ(settings.Contragents.Table.value, 0);
    // The mark is set by a complete run only, even though some ids in the settings have already
    // changed.
    EXPECT_FALSE(settings.Modified());
}

TEST_F(CreateTablesTest, CancellingOrAMissingPartCreatesNothing) {
    browser->picker->confirm = false;
    EXPECT_FALSE(CreateTables(command));
    EXPECT_EQ(asked, 0) << "no dialog without a database";
    browser->picker->confirm = true;
    answer = false;
    EXPECT_FALSE(CreateTables(command));
    // The dialog was shown this once and cancelled, after the database had been picked.
    EXPECT_EQ(asked, 1);
    answer = true;
    // A copy, so the command used by the calls below keeps its tree.
    TAgreementTablesCommand noTree = command;
    noTree.tree = nullptr;
    // A missing part gives false, as cancelling does, and not an exception.
    EXPECT_FALSE(CreateTables(noTree));
    EXPECT_TRUE(tree->made.empty());
    EXPECT_FALSE(settings.Modified());
    settings.NodeID = 0;
    // Called directly for a single table, a missing parent node or database throws instead of
    // returning false.
    EXPECT_THROW(CreateAgreementTable(command, Kind::History, kDatabase), kiv::Exception) << "no settings node";
    settings.NodeID = kSettingsNode;
    EXPECT_THROW(CreateAgreementTable(command, Kind::History, 0), kiv::Exception) << "no database";
    // Both throws come before the tree is asked for a node, so no empty node is left behind.
    EXPECT_TRUE(tree->made.empty());
}

}  // namespace
}  // namespace agreement
