// The agreement demo of `kva --init-demo --demo-agreement` against kva on loopback: the settings
// node's stored items walked one by one, the route of contracts read back with the validity
// condition, the rights of the points' users, the test commands that add route versions and
// members, and the demo's fixed ids whichever other demo options come with it.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../kivnet/KvaDatabaseValue.h"
#include "AgreementDefinitions.h"
#include "CommitItems.h"
#include "DatabaseFile.h"
#include "KvaDatabaseSuite.h"

namespace kva::test {
namespace {

using namespace agreement;
using Kind = Outcome::Kind;

constexpr double kDatabase = kDemoDatabase, kFolder = 19000, kSettings = 19001, kPoints = 19004, kArcs = 19005,
                 kJournal = 19006, kSchemes = 19013, kLawyers = 19021;

class KvaAgreementDemo : public KvaDatabaseSuite {
protected:
    static void SetUpTestSuite() {
        Start({"--demo-agreement"});
        OpenDatabase();
    }
    // The ids of the rows of table valid at moment for a document kind: kind = K, created <= T
    // and (deleted > T or deleted empty), as the engine asks for a route's points and arcs.
    static Outcome Valid(TreeClient& who, double table, int32_t kindField, int32_t createdField, int32_t deletedField,
                         double kind, double moment) {
        const std::string params = It(1, U(1)) + It(4, D(kind)) + It(1, U(2)) + It(5, D(moment)) + It(1, U(3)) +
                                   It(2, "");
        const std::string tree = AndOf({T(kindField, kEq, 1), T(createdField, kLe, 2),
                                        OrOf({T(deletedField, kGt, 2), T(deletedField, kEq, 3)})});
        const std::string search = It(1, "") + It(151, D(table)) + It(92, tree);
        return who.Call(31, table, It(5, D(table)) + It(14, search) + It(15, params));
    }
    static std::vector<double> ValidIds(TreeClient& who, double table, double kind, double moment) {
        const bool arcs = table == kArcs, schemes = table == kSchemes;
        const Outcome o = Valid(who, table, arcs ? 4 : 1, schemes ? 2 : 5, schemes ? 3 : 6, kind, moment);
        EXPECT_EQ(o.kind == Kind::Refused ? o.error : "", "");
        return RecordIds(o.data);
    }
    // When the demo's route was made: the creation time of its first point.
    static double Created() { return DatabaseFile(db_).Number("SELECT F5 FROM rows_19004 WHERE ID = 1"); }
};

// What an item of the settings' stored format holds.
enum class Holds { Table, Field, Record, Colour, Constant, Absent };
struct StoredItem {
    uint8_t tag;
    Holds holds;
    // Table: the node's name (nullptr: not set); Field: the field's caption in the table of the
    // group; Record: the directory's node name; Constant: none.
    const char* names;
    const char* record = nullptr;  // Record: the row's name
    uint32_t colour = 0;           // Colour: the default; Constant: the id
};

// The stored format of the settings, in its order: each table reference an empty item and 151.
const StoredItem kStoredFormat[] = {
    {1, Holds::Table, "Пункты маршрута"},
    {2, Holds::Field, "Вид документа"},
    {3, Holds::Field, "Тип пункта"},
    {4, Holds::Field, "Пункт согласования"},
    {9, Holds::Field, "Дата начала существования"},
    {8, Holds::Field, "Дата конца существования"},
    {5, Holds::Record, "Типы пунктов маршрута", "Исходный"},
    {6, Holds::Record, "Типы пунктов маршрута", "Промежуточный"},
    {7, Holds::Record, "Типы пунктов маршрута", "Конечный"},
    {10, Holds::Field, "Настройки ПСов"},
    {15, Holds::Table, "Дуги маршрута"},
    {16, Holds::Field, "Начальный узел"},
    {17, Holds::Field, "Конечный узел"},
    {18, Holds::Field, "Тип дуги"},
    {23, Holds::Field, "Дата начала существования"},
    {22, Holds::Field, "Дата конца существования"},
    {19, Holds::Record, "Типы дуг маршрута", "Прямая"},
    {20, Holds::Record, "Типы дуг маршрута", "Обратная"},
    {21, Holds::Field, "Вид документа"},
    {30, Holds::Colour, nullptr, nullptr, 0x0000FFFF},
    {31, Holds::Colour, nullptr, nullptr, 0x00FFFFFF},
    {32, Holds::Colour, nullptr, nullptr, 0x00F5F5F5},
    {33, Holds::Colour, nullptr, nullptr, 0x00F5F5F5},
    {34, Holds::Colour, nullptr, nullptr, 0x0000FFFF},
    {24, Holds::Table, "Настройки согласуемых предметов"},
    {25, Holds::Field, "Таблица"},
    {26, Holds::Field, "Запись"},
    {40, Holds::Table, "Журнал документов"},
    {41, Holds::Field, "Вид документа"},
    {42, Holds::Field, "Имя документа"},
    {43, Holds::Field, "Текущая итерация"},
    {44, Holds::Field, "Идентификатор документа"},
    {45, Holds::Field, "Дата создания"},
    {47, Holds::Field, "Дата модификации"},
    {46, Holds::Field, "Филиал"},
    {55, Holds::Table, "Пройденные дуги"},
    {56, Holds::Field, "Документ"},
    {57, Holds::Field, "Дуга"},
    {65, Holds::Table, "История согласования"},
    {66, Holds::Field, "Документ"},
    {67, Holds::Field, "Дата события"},
    {68, Holds::Field, "Пункт маршрута"},
    {69, Holds::Field, "Пользователь"},
    {70, Holds::Field, "Предмет согласования"},
    {71, Holds::Field, "Комментарий"},
    {170, Holds::Field, "Полный комментарий"},
    {72, Holds::Field, "Согласован"},
    {74, Holds::Field, "Итерация"},
    {75, Holds::Field, "Контрагент"},
    {76, Holds::Field, "Операция"},
    {77, Holds::Record, "Операции", "Документ отправлен дальше по маршруту"},
    {78, Holds::Record, "Операции", "Документ пришел в пункт маршрута"},
    {79, Holds::Record, "Операции", "Замечания исправлены"},
    {180, Holds::Field, "Принадлежность документу"},
    {181, Holds::Field, "Актуальность"},
    {80, Holds::Table, "Предметы согласования"},
    {81, Holds::Field, "Документ"},
    {82, Holds::Field, "Таблица"},
    {83, Holds::Field, "Запись"},
    {84, Holds::Field, "Вышестоящий предмет"},
    {85, Holds::Field, "Игнорировать"},
    {86, Holds::Field, "Удален"},
    {95, Holds::Table, "Аудит"},
    {110, Holds::Table, "Контрагенты"},
    {111, Holds::Field, "Наименование"},
    // The name path of the contragents, written only when it has an element.
    {112, Holds::Absent, nullptr},
    {150, Holds::Table, "Файлы комментариев"},
    {151, Holds::Field, "Наименование"},
    {152, Holds::Field, "Файл"},
    {153, Holds::Field, "Операция"},
    {140, Holds::Table, "Схемы маршрутов"},
    {141, Holds::Field, "Дата создания"},
    {142, Holds::Field, "Дата удаления"},
    {143, Holds::Field, "Вид документа"},
    // The demo has no image list: the one reference left unset, and its picture index with it.
    {125, Holds::Table, nullptr},
    {126, Holds::Colour, nullptr, nullptr, 0},
    {230, Holds::Constant, nullptr, nullptr, 12},
};

TEST_F(KvaAgreementDemo, TheSettingsNodeHoldsTheStoredFormatItemByItem) {
    ASSERT_EQ(std::size(kStoredFormat), 77u);
    const Outcome o = user_->Call(10, kSettings);
    ASSERT_EQ(o.kind, Kind::Data) << o.error;
    const auto items = ItemsOf(o.data);
    const DatabaseFile file(db_);
    size_t at = 0;
    double table = 0;  // the table of the group being read
    for (const StoredItem& want : kStoredFormat) {
        SCOPED_TRACE("tag " + std::to_string(want.tag));
        if (want.holds == Holds::Absent) {
            EXPECT_TRUE(at == items.size() || items[at].first != want.tag);
            continue;
        }
        ASSERT_LT(at, items.size());
        ASSERT_EQ(items[at].first, want.tag);
        const std::string& data = items[at++].second;
        switch (want.holds) {
        case Holds::Table: {
            EXPECT_EQ(data, "");
            ASSERT_LT(at, items.size());
            ASSERT_EQ(items[at].first, 151);
            ASSERT_EQ(items[at].second.size(), 8u);
            table = As<double>(items[at++].second);
            if (!want.names) {
                EXPECT_EQ(table, 0);
                break;
            }
            EXPECT_NE(table, 0);
            EXPECT_EQ(file.One("SELECT id FROM nodes WHERE name = ?1", Ansi(want.names)), NodeText(table));
            // A table the engine reads: kva keeps it (the audit table as well).
            EXPECT_EQ(file.One("SELECT count(*) FROM data_tables WHERE node = " + NodeText(table)), "1");
            break;
        }
        case Holds::Field:
            ASSERT_EQ(data.size(), 4u);
            EXPECT_NE(As<int32_t>(data), 0);
            EXPECT_EQ(file.One("SELECT caption FROM data_fields WHERE table_node = " + NodeText(table) +
                               " AND id = " + std::to_string(As<int32_t>(data))),
                      want.names);
            break;
        case Holds::Record: {
            ASSERT_EQ(data.size(), 8u);
            const std::string directory = file.One("SELECT id FROM nodes WHERE name = ?1", Ansi(want.names));
            EXPECT_EQ(file.One("SELECT F1 FROM rows_" + directory + " WHERE ID = " + NodeText(As<double>(data))),
                      want.record);
            break;
        }
        case Holds::Colour:
        case Holds::Constant:
            ASSERT_EQ(data.size(), 4u);
            EXPECT_EQ(As<uint32_t>(data), want.colour);
            break;
        case Holds::Absent:
            break;
        }
    }
    EXPECT_EQ(at, items.size()) << "items after the last one of the format";
}

// The tables as the settings designer's command creates them, with the route schemes and the
// validity fields it leaves to be made, and the history's "Контрагент" and "Операция" nullable:
// per field id:type, "!" for not null, ">" and the referenced table.
TEST_F(KvaAgreementDemo, TheTablesHaveTheFieldsOfTheirDefinitions) {
    const char* directory = "1:3!";
    const std::pair<const char*, const char*> tables[] = {
        {"Типы пунктов маршрута", directory},
        {"Типы дуг маршрута", directory},
        {"Операции", directory},
        {"Виды документов", directory},
        {"Контрагенты", directory},
        {"Филиалы", directory},
        {"Пункты согласования", "1:3!,2:10"},
        {"Пункты маршрута", "1:6!>19014,2:6!>19002,3:6!>19015,4:10,5:4,6:4"},
        {"Дуги маршрута", "1:6!>19004,2:6!>19004,3:6!>19003,4:6!>19014,5:4,6:4"},
        {"Журнал документов", "1:6!>19014,2:3!,3:1!,4:2,5:4,6:6>19017,7:4"},
        {"Пройденные дуги", "1:6!>19006,2:6!>19005"},
        {"Предметы согласования", "1:6!>19006,2:10!,3:2!,4:6>19008,5:7,6:7"},
        {"История согласования", "1:6!>19006,2:4!,3:6!>19004,4:10,5:6>19008,6:3,7:7,8:1!,9:6>19016,10:6>19009,11:7,12:7,13:8"},
        {"Настройки согласуемых предметов", "1:10!,2:2!"},
        {"Файлы комментариев", "1:3,2:8,3:6>19010"},
        {"Схемы маршрутов", "1:6>19014,2:4!,3:4"},
    };
    const DatabaseFile file(db_);
    for (const auto& [name, fields] : tables) {
        SCOPED_TRACE(name);
        const std::string node = file.One("SELECT id FROM nodes WHERE name = ?1 AND parent = 19001", Ansi(name));
        EXPECT_EQ(file.One("SELECT group_concat(f, ',') FROM (SELECT id || ':' || type || "
                           "CASE WHEN required THEN '!' ELSE '' END || "
                           "CASE WHEN ref_table <> 0 THEN '>' || CAST(ref_table AS INTEGER) ELSE '' END AS f "
                           "FROM data_fields WHERE table_node = " + node + " ORDER BY ord)"),
                  fields);
    }
    EXPECT_EQ(file.One("SELECT count(*) FROM nodes WHERE parent = 19001"), std::to_string(std::size(tables)));
    EXPECT_EQ(file.One("SELECT kind FROM data_tables WHERE node = 19011"), "2");
}

// The constant the settings name: 12 "LPU", a reference to the branches, valued 1.
TEST_F(KvaAgreementDemo, TheInstitutionConstantNamesTheBranches) {
    const Outcome definitions = user_->Call(10, 3);
    ASSERT_EQ(definitions.kind, Kind::Data) << definitions.error;
    const auto items = ItemsOf(definitions.data);
    const int32_t head[2] = {12, 6};
    const std::string start(reinterpret_cast<const char*>(head), 8);
    size_t at = 0;
    while (at < items.size() && !(items[at].first == 10 && items[at].second == start)) ++at;
    ASSERT_LT(at + 4, items.size()) << "no constant 12 of type 6";
    EXPECT_EQ(items[at + 1], (std::pair<uint8_t, std::string>{11, "LPU"}));
    EXPECT_EQ(items[at + 3], (std::pair<uint8_t, std::string>{23, I(1)}));
    const std::string branches = DatabaseFile(db_).One("SELECT id FROM nodes WHERE name = ?1", Ansi("Филиалы"));
    EXPECT_EQ(NodeText(As<double>(items[at + 4].second)), branches);
    const Outcome values = user_->Call(14, 0);
    ASSERT_EQ(values.kind, Kind::Data) << values.error;
    const std::string lpu = It(19, I(12)) + It(14, D(1));
    ASSERT_GE(values.data.size(), lpu.size());
    EXPECT_EQ(values.data.substr(values.data.size() - lpu.size()), lpu);
}

TEST_F(KvaAgreementDemo, TheRouteOfContractsReadsBackByTheValidityCondition) {
    TreeClient lawyer(*kva_, "lawyer");
    const double created = Created();
    struct Case {
        const char* what;
        double table, kind, moment;
        std::vector<double> ids;
    };
    const Case cases[] = {
        {"the points of contracts", kPoints, 1, created, {1, 2, 3, 4, 5}},
        {"the arcs of contracts", kArcs, 1, created + 1, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"the scheme of contracts", kSchemes, 1, created, {1}},
        {"before the route was made", kPoints, 1, created - 1, {}},
        {"the memos have no route", kPoints, 2, created + 1, {}},
        {"nor a scheme", kSchemes, 2, created + 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ValidIds(lawyer, c.table, c.kind, c.moment), c.ids);
    }
    // The graph: a fork out of the start, a join before the finish, a way back from each point
    // between; forward arcs are of type 1, backward of type 2.
    const auto arcs = DatabaseFile(db_).Rows("SELECT F1, F2, F3 FROM rows_19005 ORDER BY ID");
    const std::vector<std::vector<std::string>> want = {
        {"1.0", "2.0", "1.0"}, {"1.0", "3.0", "1.0"}, {"2.0", "4.0", "1.0"}, {"3.0", "4.0", "1.0"},
        {"4.0", "5.0", "1.0"}, {"2.0", "1.0", "2.0"}, {"3.0", "1.0", "2.0"}, {"4.0", "1.0", "2.0"}};
    EXPECT_EQ(arcs, want);
    EXPECT_EQ(DatabaseFile(db_).Rows("SELECT F2, F3 FROM rows_19004 ORDER BY ID"),
              (std::vector<std::vector<std::string>>{
                  {"1.0", "1.0"}, {"2.0", "2.0"}, {"2.0", "3.0"}, {"2.0", "4.0"}, {"3.0", "5.0"}}));
}

// Each point's user reads and changes the agreement tables' rows through the group of its point;
// none of them makes nodes there.
TEST_F(KvaAgreementDemo, ThePointsUsersReadAndChangeTheAgreementRows) {
    for (const char* name : {"user", "lawyer", "accountant", "chief"}) {
        SCOPED_TRACE(name);
        TreeClient who(*kva_, name);
        const Outcome block = who.Call(118, 0);
        ASSERT_EQ(block.kind, Kind::Data);
        const double row = As<double>(ItemsOf(block.data).at(0).second) + 1;
        const Outcome read = who.Call(31, kJournal, It(5, D(kJournal)));
        EXPECT_EQ(read.kind == Kind::Refused ? read.error : "", "");
        Items values;
        values.Field(1, 12, D(1)).Field(2, 13, Ansi(std::string("Договор ") + name)).Field(3, 11, U(1));
        const Outcome stored = who.Call(32, kDatabase, Items().Append(kJournal, 2, row, values).Bytes(), {}, 0xFFFFFFFF);
        EXPECT_NE(stored.kind, Kind::Refused) << stored.error;
        EXPECT_EQ(DatabaseFile(db_).One("SELECT F2 FROM rows_19006 WHERE ID = " + NodeText(row)),
                  std::string("Договор ") + name);
        // The audit row names the session's user.
        EXPECT_EQ(DatabaseFile(db_).One("SELECT CAST(F5 AS INTEGER) FROM rows_19018 WHERE F2 = 19006 AND F3 = " +
                                        NodeText(row)),
                  NodeText(who.Login().userId));
        const Outcome made = who.Call(2, 0, It(2, I(12)) + It(3, D(kSettings)) + It(4, Ansi("Своя таблица")));
        EXPECT_EQ(made.kind, Kind::Refused);
    }
}

TEST_F(KvaAgreementDemo, TheTestCommandsAddARouteVersionAndAMember) {
    const double created = Created(), moment = created + 10;
    const Outcome version = admin_->Call(60041, 0, It(1, U(1)) + It(2, D(moment)));
    ASSERT_EQ(version.kind, Kind::Data) << version.error;
    const double scheme = As<double>(*Item(version.data, 1));
    struct Case {
        const char* what;
        double table, at;
        std::vector<double> ids;
    };
    const std::vector<double> newPoints = {6, 7, 8, 9, 10}, newArcs = {9, 10, 11, 12, 13, 14, 15, 16};
    const Case cases[] = {
        {"the old points before the moment", kPoints, moment - 1, {1, 2, 3, 4, 5}},
        {"the new points from the moment on", kPoints, moment, newPoints},
        {"the old arcs before it", kArcs, moment - 0.5, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"the new arcs after it", kArcs, moment + 1, newArcs},
        {"the new scheme", kSchemes, moment, {scheme}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ValidIds(*user_, c.table, 1, c.at), c.ids);
    }
    // The new arcs join the new points.
    EXPECT_EQ(DatabaseFile(db_).One("SELECT count(*) FROM rows_19005 WHERE ID >= 9 AND F1 >= 6 AND F2 >= 6"), "8");

    const double accountant = 19031;
    struct Member {
        const char* what;
        TreeClient* who;
        double user, group;
        std::string error;
    };
    const Member members[] = {
        {"by a user", user_.get(), accountant, kLawyers, "Нет прав на изменение состава групп"},
        {"into another group", admin_.get(), accountant, 20, "Узел 20 не является группой пунктов согласования"},
        {"of a node that is no user", admin_.get(), kFolder, kLawyers, "Узел 19000 не найден"},
        {"the accountant joins the lawyers", admin_.get(), accountant, kLawyers, ""},
    };
    for (const Member& m : members) {
        SCOPED_TRACE(m.what);
        const Outcome o = m.who->Call(60042, 0, It(1, D(m.user)) + It(2, D(m.group)));
        EXPECT_EQ(o.error, m.error);
    }
    EXPECT_EQ(DatabaseFile(db_).One("SELECT groups FROM tree_users WHERE node = 19031"), "20,19022,19021,");
    // A version of a kind outside the demo's is refused.
    EXPECT_EQ(admin_->Call(60041, 0, It(1, U(3)) + It(2, D(moment))).kind, Kind::Refused);
}

// The long route for loads: n points and 3n arcs of the kind from the moment on, the kind's rows
// before it ended there; sizes outside its bounds, another kind and a reader without the change
// right are refused.
TEST_F(KvaAgreementDemo, TheLongRouteCommandMakesALadderOfTheSizeAsked) {
    const double moment = Created() + 3;
    const auto Number = [](double v) { return kivtest::KvaNumberText(v); };
    const Outcome made = admin_->Call(60043, 0, It(1, U(1)) + It(2, D(moment)) + It(3, U(40)));
    ASSERT_EQ(made.kind, Kind::Data) << made.error;
    const DatabaseFile file(db_);
    const struct {
        const char* what;
        std::string sql, count;
    } counts[] = {
        {"points in force", "SELECT COUNT(*) FROM rows_19004 WHERE F1 = 1 AND F6 IS NULL AND F5 = " + Number(moment), "40"},
        {"starts", "SELECT COUNT(*) FROM rows_19004 WHERE F6 IS NULL AND F2 = 1", "1"},
        {"finishes", "SELECT COUNT(*) FROM rows_19004 WHERE F6 IS NULL AND F2 = 3", "1"},
        {"arcs in force", "SELECT COUNT(*) FROM rows_19005 WHERE F4 = 1 AND F6 IS NULL", "120"},
        {"backward arcs", "SELECT COUNT(*) FROM rows_19005 WHERE F6 IS NULL AND F3 = 2", "38"},
        {"the demo's points ended", "SELECT COUNT(*) FROM rows_19004 WHERE F6 = " + Number(moment), "5"},
        {"schemes in force", "SELECT COUNT(*) FROM rows_19013 WHERE F1 = 1 AND F3 IS NULL", "1"},
    };
    for (const auto& c : counts) EXPECT_EQ(file.One(c.sql), c.count) << c.what;
    const struct {
        const char* what;
        TreeClient* who;
        std::string body;
    } refused[] = {
        {"3 points", admin_.get(), It(1, U(1)) + It(2, D(moment)) + It(3, U(3))},
        {"100,001 points", admin_.get(), It(1, U(1)) + It(2, D(moment)) + It(3, U(100001))},
        {"kind 3", admin_.get(), It(1, U(3)) + It(2, D(moment)) + It(3, U(10))},
        {"no moment", admin_.get(), It(1, U(1)) + It(3, U(10))},
    };
    for (const auto& c : refused) EXPECT_EQ(c.who->Call(60043, 0, c.body).kind, Kind::Refused) << c.what;
}

// The demo made with the other options, in either order, has the same nodes; without the option
// there is none of it, and its users' passwords are not made up when missing.
TEST(KvaAgreementDemoOptions, TheNodesAreTheSameWhateverComesWithThem) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kva-agreement-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string passwords = std::string(kAdminPassword) + "\n" + kUserPassword + "\n";
    for (const auto& [name, password] : kAgreementUsers) passwords += std::string(password) + "\n";
    const std::string nodes =
        "SELECT id, parent, type, hex(name) FROM nodes WHERE id BETWEEN 19000 AND 19099 ORDER BY id";
    const std::string rows = "SELECT ID, F1, F2, F3, F4 FROM rows_19005 ORDER BY ID";
    struct Case {
        const char* what;
        std::vector<std::string> options;
    };
    const Case cases[] = {{"alone", {"--demo-agreement"}},
                          {"before the build-up", {"--demo-agreement", "--demo-buildup"}},
                          {"after the build-up and a folder", {"--demo-buildup", "--demo-folder", "3", "--demo-agreement"}},
                          {"with the documents", {"--demo-documents", "--demo-agreement", "--demo-buildup"}}};
    std::vector<std::vector<std::string>> first, firstRows;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string db = (folder / ("demo" + std::to_string(++n) + std::string(kiv::kAgentDatabaseSuffix))).string();
        std::vector<std::string> args{KvaPath(), "--init-demo", db};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::string output;
        ASSERT_EQ(RunWithInput(args, passwords, &output), 0);
        const DatabaseFile file(db);
        const auto made = file.Rows(nodes);
        ASSERT_EQ(made.size(), 27u);
        if (first.empty()) {
            first = made;
            firstRows = file.Rows(rows);
        }
        EXPECT_EQ(made, first);
        EXPECT_EQ(file.Rows(rows), firstRows);
        EXPECT_EQ(file.One("SELECT count(*) FROM users WHERE name IN ('lawyer', 'accountant', 'chief')"), "3");
    }
    {
        const std::string db = (folder / ("plain" + std::string(kiv::kAgentDatabaseSuffix))).string();
        ASSERT_EQ(RunWithInput({KvaPath(), "--init-demo", db}, passwords), 0);
        const DatabaseFile file(db);
        EXPECT_EQ(file.Rows(nodes).size(), 0u);
        EXPECT_EQ(file.One("SELECT count(*) FROM users"), "2");
    }
    const std::string db = (folder / ("short" + std::string(kiv::kAgentDatabaseSuffix))).string();
    EXPECT_NE(RunWithInput({KvaPath(), "--init-demo", db, "--demo-agreement"},
                           std::string(kAdminPassword) + "\n" + kUserPassword + "\n"),
              0);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kva::test
