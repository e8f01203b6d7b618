// Commits (32) against kva on loopback, with bodies written item by item as a client writes them:
// the database after each record kind, the values kva assigns in the reply, every refusal with
// nothing changed, the pushes to another session, personal sessions' own transactions and resent
// commits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <thread>

#include "CommitItems.h"
#include "KvaDatabaseSuite.h"

namespace kva::test {
namespace {

using Kind = Outcome::Kind;

constexpr double kDatabase = 400, kOrders = 101, kLines = 107, kCurrencies = 301, kCountries = 302;
constexpr char kBadParameters[] = "Неверный формат параметров запроса";


std::string Link(double a, double b, double c, double d, int32_t word) { return D(a) + D(b) + D(c) + D(d) + U(word); }

// The reply's server values by modification number: field id -> 8-byte value or text.
struct Assigned {
    std::map<int32_t, double> numbers;
    std::map<int32_t, std::string> texts;
};
std::map<int32_t, Assigned> ReplyOf(const std::string& data) {
    std::map<int32_t, Assigned> out;
    Assigned* current = nullptr;
    int32_t field = 0;
    for (const auto& [tag, d] : ItemsOf(data)) {
        if (tag == 38) current = &out[As<int32_t>(d)];
        if (tag == 39) field = As<int32_t>(d);
        if (tag == 40 && current) current->numbers[field] = As<double>(d);
        if (tag == 41 && current) current->texts[field] = d;
    }
    return out;
}

double NowDays() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count() / 86400.0 + 25569.0;
}

class KvaCommit : public KvaDatabaseSuite {
protected:
    void SetUp() override {
        KvaDatabaseSuite::SetUp();
        const Outcome block = admin_->Call(118, 0);
        ASSERT_EQ(block.kind, Kind::Data);
        base_ = As<double>(ItemsOf(block.data).at(0).second);
    }
    Outcome Commit(const Items& body, uint32_t session = 0xFFFFFFFF) {
        return admin_->Call(32, kDatabase, body.Bytes(), {}, session);
    }
    // The first column of the first row of a statement over the database file (NULL: nothing).
    static std::optional<std::string> Text(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db_) << sql;
        std::optional<std::string> out;
        if (s && sqlite3_step(s) == SQLITE_ROW && sqlite3_column_type(s, 0) != SQLITE_NULL)
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        return out;
    }
    static double Number(const std::string& sql) {
        const std::optional<std::string> t = Text(sql);
        return t ? std::strtod(t->c_str(), nullptr) : NAN;
    }
    static std::string Id(double id) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", id);
        return text;
    }
    // Whether the user's session got the replication entries {row, kind} of table within 20 s.
    bool Pushed(double table, const std::vector<std::pair<double, int32_t>>& entries) {
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             std::chrono::steady_clock::now() < until;) {
            user_->Sync();
            std::vector<std::pair<double, int32_t>> got;
            for (const std::string& n : user_->notifications) {
                for (const kivnet::ChangeEntry& e : kivnet::DecodeChangeNotification(n)) {
                    if (e.kind != kivnet::ChangeEntry::Replications || e.id != table) continue;
                    for (int32_t i = 0; i < e.count; ++i) {
                        double row;
                        int32_t kind;
                        std::memcpy(&row, e.records.data() + i * 32, 8);
                        std::memcpy(&kind, e.records.data() + i * 32 + 28, 4);
                        EXPECT_EQ(e.records.substr(i * 32 + 8, 20), std::string(20, '\0'));
                        got.emplace_back(row, kind);
                    }
                }
            }
            if (got == entries) return true;
        }
        return false;
    }

    double base_ = 0;
};

TEST_F(KvaCommit, AnAppendTakesTheServersValuesAndAnEditAndADeleteFollow) {
    const double id = base_ + 1;
    const double before = NowDays();
    // AUTHOR is the client's claim: kva sets the session's user instead; NUM is left to the sequence.
    const Outcome appended = Commit(Items().Dbl(29, 0).Dbl(28, 0).Append(
        kOrders, 2, id,
        Items().Field(2, 12, D(5.5)).Field(3, 13, Ansi("Новый заказ")).Field(7, 34, "\x01").Field(17, 12, D(999))));
    ASSERT_EQ(appended.kind, Kind::Data) << appended.error;
    const Assigned a = ReplyOf(appended.data).at(2);
    EXPECT_EQ(a.numbers.at(1), 201) << "one above the largest number";
    EXPECT_EQ(a.numbers.at(17), admin_->Login().userId);
    EXPECT_GE(a.numbers.at(16), before - 1e-4) << "the row stamp";
    EXPECT_GE(a.numbers.at(15), before - 1e-4) << "AMOUNT's stamp";
    const std::string row = " FROM rows_101 WHERE ID = " + Id(id);
    EXPECT_EQ(Number("SELECT f2" + row), 5.5);
    EXPECT_EQ(Text("SELECT f3" + row), "Новый заказ");
    EXPECT_EQ(Number("SELECT f7" + row), 1);
    EXPECT_EQ(Number("SELECT f1" + row), 201);
    EXPECT_EQ(Number("SELECT f17" + row), admin_->Login().userId);

    // An edit of NOTE alone leaves AMOUNT's stamp and sets the row stamp; the wide text goes in UTF-16LE.
    const std::u16string wide = u"Юникод";
    const double stamp = Number("SELECT f15" + row);
    const Outcome edited =
        Commit(Items().Edit(kOrders, 4, id,
                            Items()
                                .Field(3, 13, Ansi("Изменён"))
                                .Field(13, 24, std::string(reinterpret_cast<const char*>(wide.data()), 12))));
    ASSERT_EQ(edited.kind, Kind::Data) << edited.error;
    const Assigned e = ReplyOf(edited.data).at(4);
    EXPECT_EQ(e.numbers.count(15), 0u);
    EXPECT_EQ(e.numbers.count(16), 1u);
    EXPECT_EQ(e.numbers.count(17), 0u) << "the author is set on insert only";
    EXPECT_EQ(Text("SELECT f3" + row), "Изменён");
    EXPECT_EQ(Text("SELECT f13" + row), "Юникод");
    EXPECT_EQ(Number("SELECT f15" + row), stamp);

    // A delete with its text: the text is kept, the next record's empty 36 clears it.
    const Outcome deleted = Commit(Items().Start(kOrders).Raw(36, Ansi("Ошибочный")).Dbl(3, id));
    ASSERT_EQ(deleted.kind, Kind::Empty) << deleted.error;
    EXPECT_FALSE(Text("SELECT ID" + row));
    EXPECT_EQ(Text("SELECT text FROM data_deletions WHERE row_id = " + Id(id)), "Ошибочный");
}

TEST_F(KvaCommit, EveryRefusalNamesItsFaultAndChangesNothing) {
    const double fresh = base_ + 2;
    struct Case {
        const char* what;
        Items body;
        std::string error;
        bool asUser = false;
    };
    const Case cases[] = {
        {"an edit of no row", Items().Edit(kOrders, 2, 12345, Items().Field(2, 12, D(1))),
         "Запись 12345 не найдена в таблице 101"},
        {"an append of a used id", Items().Append(kOrders, 2, 60, Items().Field(1, 11, U(1))),
         "Запись 60 уже существует"},
        {"an id no block of the session holds", Items().Append(kOrders, 2, 5000, Items()),
         "Идентификатор записи 5000 не выдан этому сеансу"},
        {"the same new id twice in one commit",
         Items().Append(kOrders, 2, fresh, Items().Field(3, 13, Ansi("a"))).Append(kOrders, 3, fresh, Items()),
         "Запись " + Id(fresh) + " уже существует"},
        {"an integer for a text", Items().Edit(kOrders, 2, 60, Items().Field(3, 11, U(7))),
         "Значение поля \"Примечание\" не соответствует его типу [ид таблицы: 101, ид поля: 3]"},
        {"a double of 4 bytes", Items().Edit(kOrders, 2, 60, Items().Field(2, 12, U(7))),
         "Значение поля \"Сумма\" не соответствует его типу [ид таблицы: 101, ид поля: 2]"},
        {"a text above its length", Items().Edit(kCurrencies, 2, 1, Items().Field(1, 13, Ansi("RUBL"))),
         "Значение поля \"Код\" длиннее 3 символов"},
        {"a variant field", Items().Edit(kOrders, 2, 60, Items().Field(11, 12, D(1))),
         "Попытка сохранения поля \"Значение\", которое не хранится в СУБД"},
        {"an unknown field", Items().Edit(kOrders, 2, 60, Items().Field(99, 12, D(1))),
         "Поле 99 не найдено в таблице 101"},
        {"a required field emptied", Items().Edit(kOrders, 2, 60, Items().Int(4, 1).Empty(10)),
         "Поле \"Номер\" должно содержать значение"},
        {"a label another user changed", Items().Edit(kOrders, 2, 60, Items().Int(4, 2).Dbl(26, 1).Dbl(27, 2)),
         "Запись изменена другим пользователем"},
        {"a referenced row", Items().Delete(kOrders, 1),
         "Запись 1 таблицы 101 нельзя удалить: на неё ссылается запись 1 таблицы 107"},
        {"a row id of 4 bytes", Items().Start(kOrders).Raw(3, U(1)), kBadParameters},
        {"a record before any 30", Items().Dbl(3, 60), kBadParameters},
        {"a link to a row that is no number", Items().Start(kOrders).Raw(6, Link(kOrders, NAN, kCurrencies, 1, 2)),
         kBadParameters},
        {"a table of another database", Items().Raw(55, D(5)).Start(kOrders).Dbl(3, 60), "Узел 101 не найден"},
        {"a second record that fails undoes the first",
         Items().Append(kOrders, 2, fresh, Items().Field(1, 11, U(777))).Edit(kOrders, 4, 12345, Items()),
         "Запись 12345 не найдена в таблице 101"},
        {"no change right", Items().Edit(kCurrencies, 2, 1, Items().Field(3, 12, D(2))),
         "Недостаточно прав для операции над узлом 301", true},
    };
    const std::string count = "SELECT count(*) || '/' || total(f1) || '/' || total(f2) FROM rows_101";
    const std::optional<std::string> orders = Text(count);
    const std::optional<std::string> currencies = Text("SELECT group_concat(f1) || total(f3) FROM rows_301");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = (c.asUser ? user_ : admin_)->Call(32, kDatabase, c.body.Bytes(), {}, 0xFFFFFFFF);
        ASSERT_EQ(o.kind, Kind::Refused);
        EXPECT_EQ(o.error, c.error);
        EXPECT_EQ(Text(count), orders);
    }
    EXPECT_EQ(Text("SELECT group_concat(f1) || total(f3) FROM rows_301"), currencies);
    EXPECT_FALSE(Text("SELECT ID FROM rows_101 WHERE ID = " + Id(fresh)));
}

// A deletion check reads every id it carries; a large one runs beside the others' work instead of
// before it: another user's read of rows is answered while it still runs. An ids list beyond the
// bound is refused with its reason.
// New rows may take ids of every block the session was given, and of no other session's block.
TEST_F(KvaCommit, NewRowsTakeIdsOfEachOfTheSessionsBlocksOnly) {
    const auto block = [](TreeClient& c) { return As<double>(ItemsOf(c.Call(118, 0).data).at(0).second); };
    const double second = block(*admin_), others = block(*user_);
    const Outcome both = Commit(Items()
                                    .Append(kOrders, 2, base_ + 1000, Items().Field(3, 13, Ansi("first")))
                                    .Append(kOrders, 3, second + 1, Items().Field(3, 13, Ansi("second")))
                                    .Append(kOrders, 4, base_ + 1, Items().Field(3, 13, Ansi("first again"))));
    ASSERT_EQ(both.kind, Kind::Data) << both.error;
    EXPECT_EQ(Text("SELECT group_concat(f3, '/') FROM (SELECT f3 FROM rows_101 WHERE ID IN (" + Id(base_ + 1000) +
                   ", " + Id(second + 1) + ", " + Id(base_ + 1) + ") ORDER BY ID)"),
              "first again/first/second");
    const Outcome foreign = Commit(Items().Append(kOrders, 2, others + 1, Items()));
    EXPECT_EQ(foreign.error, "Идентификатор записи " + Id(others + 1) + " не выдан этому сеансу");
}

TEST_F(KvaCommit, ALargeDeletionCheckHoldsUpNoOtherUsersReadAndItsIdsAreBounded) {
    const auto ids = [](size_t n) {
        std::string bytes(n * 8, '\0');
        for (size_t i = 0; i < n; ++i) {
            const double id = static_cast<double>(1000000 + i);
            std::memcpy(bytes.data() + i * 8, &id, 8);
        }
        return bytes;
    };
    TreeClient checker(*kva_, "admin");
    checker.SendWithChunks(35, kOrders, Body({{1, D(kOrders)}, {2, ids(300000)}}), {}, false);
    // Until kva has read the whole body and begun (the check's reply comes only at its end).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Outcome read =
        user_->Call(30, kDatabase, Body({{5, D(kOrders)}, {8, U(1)}, {6, U(1)}, {7, D(60)}}), {}, 0xFFFFFFFF);
    EXPECT_EQ(RecordIds(read.data), std::vector<double>{60}) << read.error;
    EXPECT_EQ(checker.Unread(), 0) << "the read waited for the whole check";
    const Outcome checked = checker.Await();
    EXPECT_EQ(checked.kind, Kind::Data) << checked.error;
    const Outcome beyond = admin_->Call(35, kOrders, Body({{1, D(kOrders)}, {2, ids(1000001)}}));
    EXPECT_EQ(beyond.error, "Слишком много записей для проверки удаления: 1000001 (не больше 1000000)");
}

TEST_F(KvaCommit, AMatchingLabelTakesTheNewValue) {
    const double amount = Number("SELECT f2 FROM rows_101 WHERE ID = 61");
    ASSERT_EQ(Commit(Items().Edit(kOrders, 2, 61, Items().Int(4, 2).Dbl(26, amount).Dbl(27, amount + 1))).kind,
              Kind::Data);
    EXPECT_EQ(Number("SELECT f2 FROM rows_101 WHERE ID = 61"), amount + 1);
}

TEST_F(KvaCommit, AKeyChangeMovesTheRowAndItsReferencesAndIsPushedAsDeleteAndChange) {
    const double to = base_ + 3;
    user_->notifications.clear();
    const Outcome o = Commit(Items()
                                 .Start(kOrders)
                                 .Int(38, 6)
                                 .Dbl(1, 2)
                                 .Dbl(23, to)
                                 .Block(202, Items())
                                 .Raw(20, D(kLines) + U(1) + U(2))
                                 .Dbl(12, to)
                                 .Dbl(12, 2));
    ASSERT_EQ(o.kind, Kind::Data) << o.error;
    EXPECT_FALSE(Text("SELECT ID FROM rows_101 WHERE ID = 2"));
    EXPECT_EQ(Number("SELECT f1 FROM rows_101 WHERE ID = " + Id(to)), 2) << "the row's fields stay";
    EXPECT_EQ(Text("SELECT group_concat(ID) FROM rows_107 WHERE f1 = " + Id(to)), "3.0,4.0");
    EXPECT_TRUE(Pushed(kOrders, {{2, 2}, {to, 0}}));
    EXPECT_TRUE(Pushed(kLines, {{3, 0}, {4, 0}}));
}

TEST_F(KvaCommit, CopiesLinksAndClonesKeepTheirRowsAndLinks) {
    const double copy = base_ + 4, clone = base_ + 5;
    // A copy of row 70 with one value of its own.
    ASSERT_EQ(
        Commit(Items().Start(kOrders).Int(38, 2).Dbl(16, copy).Dbl(17, 70).Block(202, Items().Field(1, 11, U(9070))))
            .kind,
        Kind::Data);
    EXPECT_EQ(Text("SELECT f3 FROM rows_101 WHERE ID = " + Id(copy)), "Заказ №70");
    EXPECT_EQ(Number("SELECT f1 FROM rows_101 WHERE ID = " + Id(copy)), 9070);
    // Links of the three kinds, the second kind by tag 7; then an append with a parent link.
    const Outcome linked = Commit(Items()
                                      .Start(kOrders)
                                      .Raw(6, Link(kOrders, copy, kCurrencies, 1, 2))
                                      .Start(kOrders)
                                      .Raw(7, Link(kOrders, copy, kCurrencies, 2, 2))
                                      .Start(kOrders)
                                      .Raw(6, Link(kOrders, copy, kCurrencies, 3, 1))
                                      .Append(kOrders, 4, clone, Items().Field(1, 11, U(9071)))
                                      .Raw(6, Link(kCurrencies, 4, kOrders, clone, 3)));
    ASSERT_EQ(linked.kind, Kind::Data) << linked.error;
    EXPECT_EQ(Text("SELECT group_concat(linked_row || ':' || kind || ':' || link, ' ') FROM data_row_links WHERE "
                   "row_id = " +
                   Id(copy)),
              "1.0:5:2 2.0:6:2 3.0:7:1");
    EXPECT_EQ(Text("SELECT kind || ':' || link FROM data_row_links WHERE linked_row = " + Id(clone)), "1:3");
    // The clone takes the copied row's links.
    const Outcome cloned =
        Commit(Items().Start(kOrders).Block(18, Items().Raw(1, Link(kOrders, copy, kOrders, clone, 0)).Raw(2, "x")));
    ASSERT_EQ(cloned.kind, Kind::Empty) << cloned.error;
    EXPECT_EQ(Number("SELECT count(*) FROM data_row_links WHERE row_id = " + Id(clone)), 3);
}

TEST_F(KvaCommit, AKeyedDeleteFindsItsRowByTheKeyFields) {
    ASSERT_EQ(Commit(Items().Start(kCountries).Block(33, Items().Int(32, 1).Raw(13, "UZ"))).kind, Kind::Empty);
    EXPECT_FALSE(Text("SELECT ID FROM rows_302 WHERE f1 = 'UZ'"));
    const Outcome notKey = Commit(Items().Start(kCountries).Block(33, Items().Int(32, 2).Raw(13, "Армения")));
    EXPECT_EQ(notKey.error, kBadParameters) << "a field outside the unique key";
    const Outcome none = Commit(Items().Start(kCountries).Block(33, Items().Int(32, 1).Raw(13, "ZZ")));
    EXPECT_EQ(none.error, "Запись по ключу не найдена в таблице 302");
}

TEST_F(KvaCommit, AnotherSessionGetsTheChangedRowsAsReplicationEntries) {
    user_->notifications.clear();
    const Outcome o = Commit(Items()
                                 .Edit(kOrders, 2, 80, Items().Field(3, 13, "x"))
                                 .Append(kOrders, 4, base_ + 6, Items().Field(1, 11, U(9080)))
                                 .Delete(kOrders, 81));
    ASSERT_EQ(o.kind, Kind::Data) << o.error;
    EXPECT_TRUE(Pushed(kOrders, {{80, 0}, {base_ + 6, 0}, {81, 2}}));
}

TEST_F(KvaCommit, AResentCommitIsAnsweredFromMemoryAlsoOnANewConnection) {
    const Items body = Items().Dbl(29, kOrders).Dbl(28, 77).Append(kOrders, 12, base_ + 7, Items());
    const Outcome first = admin_->CallNumbered(1000, 32, kDatabase, body.Bytes(), {}, 0xFFFFFFFF);
    ASSERT_EQ(first.kind, Kind::Data) << first.error;
    const double number = Number("SELECT f1 FROM rows_101 WHERE ID = " + Id(base_ + 7));
    // The client lost the connection and resends on its resumed session under a new number.
    LoginOptions again = TreeClient::Options("admin");
    again.sessionId = admin_->Login().sessionId;
    again.loginValue = admin_->Login().loginValue;
    admin_.reset();
    TreeClient resumed(*kva_, again);
    const Outcome second = resumed.CallNumbered(2000, 32, kDatabase, body.Bytes(), {}, 0xFFFFFFFF);
    ASSERT_EQ(second.kind, Kind::Data) << second.error;
    EXPECT_EQ(second.data, first.data);
    EXPECT_EQ(Number("SELECT f1 FROM rows_101 WHERE ID = " + Id(base_ + 7)), number);
    EXPECT_EQ(Number("SELECT count(*) FROM data_sequences WHERE table_node = 101 AND value > " + Id(number)), 0)
        << "the sequence moved once";
}

TEST_F(KvaCommit, APersonalSessionsChangesStayItsOwnUntilCommittedAndGoWithARollback) {
    const Outcome personal = admin_->Call(24, kDatabase);
    ASSERT_EQ(personal.kind, Kind::Data);
    const auto session = As<uint32_t>(ItemsOf(personal.data).at(0).second);
    const double kept = base_ + 8, dropped = base_ + 9;
    auto read = [&](TreeClient& c, double id, uint32_t word) {
        const std::string body = Body({{5, D(kOrders)}, {8, U(1)}, {6, U(1)}, {7, D(id)}});
        return RecordIds(c.Call(30, kDatabase, body, {}, word).data);
    };
    user_->notifications.clear();
    ASSERT_EQ(Commit(Items().Append(kOrders, 2, kept, Items().Field(1, 11, U(9100))), session).kind, Kind::Data);
    EXPECT_EQ(read(*admin_, kept, session), std::vector<double>{kept}) << "the session reads its own change";
    EXPECT_TRUE(read(*user_, kept, 0xFFFFFFFF).empty()) << "the others do not";
    EXPECT_FALSE(Text("SELECT ID FROM rows_101 WHERE ID = " + Id(kept)));
    // Another session's commit waits for the open transaction and gives up with a clear error.
    const Outcome waiting = user_->Call(32, kDatabase, Items().Delete(kOrders, 90).Bytes(), {}, 0xFFFFFFFF);
    EXPECT_EQ(waiting.error, "Данные заняты незавершённой транзакцией другого сеанса, повторите позже");
    ASSERT_EQ(admin_->Call(51, 0).kind, Kind::Empty);
    EXPECT_EQ(read(*user_, kept, 0xFFFFFFFF), std::vector<double>{kept});
    EXPECT_TRUE(Pushed(kOrders, {{kept, 0}}));

    const Outcome next = admin_->Call(24, kDatabase);
    const auto second = As<uint32_t>(ItemsOf(next.data).at(0).second);
    ASSERT_EQ(Commit(Items().Append(kOrders, 2, dropped, Items().Field(1, 11, U(9101))), second).kind, Kind::Data);
    EXPECT_EQ(read(*admin_, dropped, second), std::vector<double>{dropped});
    ASSERT_EQ(admin_->Call(52, 0).kind, Kind::Empty);
    EXPECT_TRUE(read(*admin_, dropped, 0xFFFFFFFF).empty());
    EXPECT_FALSE(Text("SELECT ID FROM rows_101 WHERE ID = " + Id(dropped)));
}

TEST_F(KvaCommit, AKvaKilledMidCommitKeepsTheCommitWholeOrNotAtAll) {
    KvaProcess own;
    TreeClient c(own, "admin");
    constexpr int kBlocks = 20;
    Items body;
    int32_t number = 0;
    for (int b = 0; b < kBlocks; ++b) {
        const double base = As<double>(ItemsOf(c.Call(118, 0).data).at(0).second);
        for (int i = 1; i <= 1000; ++i) {
            number += 2;
            body.Append(kOrders, number, base + i, Items().Field(1, 11, U(static_cast<uint32_t>(100000 + number))));
        }
    }
    c.SendWithChunks(32, kDatabase, body.Bytes(), {}, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(kill(own.Pid(), SIGKILL), 0);
    while (own.Alive()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    own.Restart();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(own.Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM rows_101", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    const int64_t rows = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    EXPECT_TRUE(rows == 200 || rows == 200 + kBlocks * 1000) << rows << " rows";
}

TEST_F(KvaCommit, AFailing51RollsThePersonalTransactionBackAndEndsItsSessions) {
    const auto session = As<uint32_t>(ItemsOf(admin_->Call(24, kDatabase).data).at(0).second);
    const double id = base_ + 10;
    ASSERT_EQ(Commit(Items().Append(kOrders, 2, id, Items().Field(1, 11, U(9200))), session).kind, Kind::Data);
    ASSERT_EQ(admin_->Call(60017, 0).kind, Kind::Empty);
    EXPECT_EQ(admin_->Call(51, kOrders, {}, {}, 1).error, "Тестовый отказ фиксации транзакции");
    EXPECT_FALSE(Text("SELECT ID FROM rows_101 WHERE ID = " + Id(id))) << "rolled back";
    EXPECT_EQ(Commit(Items().Delete(kOrders, 90), session).error,
              "Сеанс агента " + std::to_string(session) + " не найден");
    const Outcome later = admin_->Call(51, kOrders, {}, {}, 1);
    EXPECT_EQ(later.kind, Kind::Empty) << "the switch held for one 51; none is left: " << later.error;
    EXPECT_EQ(admin_->Call(52, kOrders, {}, {}, 1).kind, Kind::Empty);
    EXPECT_EQ(user_->Call(32, kDatabase, Items().Delete(kOrders, 90).Bytes(), {}, 0xFFFFFFFF).kind, Kind::Empty)
        << "nothing waits for the rolled-back transaction";
}

TEST_F(KvaCommit, AHeldReplyComesAfterTheChangeAndAResendAfterABreakIsNotAppliedAgain) {
    const Items body = Items().Dbl(29, kOrders).Dbl(28, 78).Append(kOrders, 14, base_ + 11, Items());
    ASSERT_EQ(admin_->Call(60018, 0, Body({{1, U(2000)}})).kind, Kind::Empty);
    admin_->SendWithChunks(32, kDatabase, body.Bytes(), {}, false);
    // The change is applied before the reply goes: the row is there while the reply is held.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Text("SELECT ID FROM rows_101 WHERE ID = " + Id(base_ + 11)) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(Text("SELECT ID FROM rows_101 WHERE ID = " + Id(base_ + 11)));
    const double number = Number("SELECT f1 FROM rows_101 WHERE ID = " + Id(base_ + 11));
    LoginOptions again = TreeClient::Options("admin");
    again.sessionId = admin_->Login().sessionId;
    again.loginValue = admin_->Login().loginValue;
    admin_.reset();  // the reply is lost with the connection
    TreeClient resumed(*kva_, again);
    const Outcome second = resumed.CallNumbered(3000, 32, kDatabase, body.Bytes(), {}, 0xFFFFFFFF);
    ASSERT_EQ(second.kind, Kind::Data) << second.error;
    EXPECT_EQ(ReplyOf(second.data).at(14).numbers.at(1), number) << "the recorded reply";
    EXPECT_EQ(Number("SELECT count(*) FROM data_sequences WHERE table_node = 101 AND value > " + Id(number)), 0)
        << "applied once";
}

TEST(KvaPersonalIdle, AnAbandonedPersonalTransactionIsRolledBackAndLogged) {
    KvaProcess::Settings settings;
    settings.arguments = {"--personal-idle-s", "1"};
    KvaProcess kva(settings);
    TreeClient admin(kva, "admin"), user(kva, "user");
    const double base = As<double>(ItemsOf(admin.Call(118, 0).data).at(0).second);
    const auto session = As<uint32_t>(ItemsOf(admin.Call(24, kDatabase).data).at(0).second);
    const std::string append = Items().Append(kOrders, 2, base + 1, Items().Field(1, 11, U(9300))).Bytes();
    ASSERT_EQ(admin.Call(32, kDatabase, append, {}, session).kind, Kind::Data);
    // The other session's write waits for the open transaction until the limit rolls it back.
    Outcome other;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        other = user.Call(32, kDatabase, Items().Delete(kOrders, 90).Bytes(), {}, 0xFFFFFFFF);
    } while (other.kind != Kind::Empty && std::chrono::steady_clock::now() < until);
    ASSERT_EQ(other.kind, Kind::Empty) << other.error;
    EXPECT_NE(kva.Log().find("the open transaction of personal session " + std::to_string(session) +
                             " was idle too long: rolled back"),
              std::string::npos)
        << kva.Log();
    EXPECT_EQ(admin.Call(51, kOrders, {}, {}, 1).kind, Kind::Empty);
    EXPECT_TRUE(
        RecordIds(user.Call(30, kDatabase, Body({{5, D(kOrders)}, {8, U(1)}, {6, U(1)}, {7, D(base + 1)}})).data)
            .empty())
        << "the abandoned change is gone";
}

}  // namespace
}  // namespace kva::test
