// Direct reads against kva's demo: the distinct rates of the currencies of the order lines (two
// links away) under each kind of condition, checked against the demo's own rows; the total; three
// fields in all-column records; a packed body run by an executor; and kva's refusals.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../../LiveConnection.h"
#include "kivnet/datasources/direct/DataDirect.h"
#include "kivnet/requests/SyncExecutor.h"
#include "platform/text/CodePages.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivtest {
namespace {

// The demo: order line r (1 … 100) belongs to order (r + 1) / 2, has QTY r % 5 + 1 and ITEM
// "Товар r"; order o has currency o % 20 + 1, AMOUNT o × 10.25 and no BIG when o % 7 = 3; the
// currency c has RATE 1 + (c - 1) × 2.5.
constexpr double kLines = 107, kOrders = 101, kCurrencies = 301;
const kiv::TDataPathStep kRatePath[] = {{kLines, 1}, {kOrders, 6}, {kCurrencies, 3}};

std::vector<double> RatesOfLines(const std::function<bool(int line, int order)>& keep) {
    std::set<double> rates;
    for (int r = 1; r <= 100; ++r) {
        const int order = (r + 1) / 2;
        if (keep(r, order)) rates.insert(1 + (order % 20) * 2.5);
    }
    return {rates.begin(), rates.end()};
}

std::string Ansi(const std::string& utf8) {
    std::string out(utf8.size(), '\0');
    out.resize(static_cast<size_t>(kiv::platform::Utf8ToSingleByteExact(1251, utf8, out.data(), int(out.size()))));
    return out;
}

class DataDirectAtKva : public LiveKvaSuiteTest {
protected:
    void TearDown() override {
        if (filter_) filter_->Release();
        if (direct_) direct_->Release();
        LiveKvaSuiteTest::TearDown();
    }
    void As(const std::string& user, const std::string& password) {
        Connect(kva_->Port(), user, password);
        direct_ = new kivnet::DataDirect(connection_->Route());
        direct_->CreateFilter(&filter_);
    }
    // The first column of every record.
    static std::vector<double> Doubles(kiv::IValueList* list) {
        std::vector<double> values;
        while (list && list->Next()) {
            double v = 0;
            list->GetFirstDouble(v);
            values.push_back(v);
        }
        if (list) list->Release();
        return values;
    }
    std::vector<double> Rates(kiv::IDataDirectFilter* filter) {
        kiv::IValueList* list = nullptr;
        kiv::IError* error = nullptr;
        direct_->GetDistinctValues(kRatePath, 3, filter, nullptr, &list, &error);
        if (error) {
            ADD_FAILURE() << error->GetMessage();
            error->Release();
        }
        return Doubles(list);
    }

    kivnet::DataDirect* direct_ = nullptr;
    kiv::IDataDirectFilter* filter_ = nullptr;
};

TEST_F(DataDirectAtKva, DistinctValuesTwoLinksAwayUnderEachCondition) {
    As("user", kva::test::kUserPassword);
    const kiv::TDataPathStep qty[] = {{kLines, 3}};
    const kiv::TDataPathStep amount[] = {{kLines, 1}, {kOrders, 2}};
    const kiv::TDataPathStep item[] = {{kLines, 2}};
    const kiv::TDataPathStep order[] = {{kLines, 1}};
    const kiv::TDataPathStep big[] = {{kLines, 1}, {kOrders, 12}};
    const std::string like = Ansi("Товар 1%");
    struct Case {
        const char* name;
        std::function<void(kiv::IDataDirectFilter*)> add;
        std::function<bool(int, int)> keep;
    };
    const Case cases[] = {
        {"none", [](kiv::IDataDirectFilter*) {}, [](int, int) { return true; }},
        {"int =", [&](kiv::IDataDirectFilter* f) { f->AddIntCondition(qty, 1, 1, 1); },
         [](int r, int) { return r % 5 + 1 == 1; }},
        {"float <", [&](kiv::IDataDirectFilter* f) { f->AddFloatCondition(amount, 2, 100.0, 3); },
         [](int, int o) { return o * 10.25 < 100; }},
        {"text like", [&](kiv::IDataDirectFilter* f) { f->AddTextCondition(item, 1, like.c_str(), 7); },
         [](int r, int) { return std::to_string(r).front() == '1'; }},
        {"id =", [&](kiv::IDataDirectFilter* f) { f->AddIdCondition(order, 1, 7, 1); },
         [](int, int o) { return o == 7; }},
        {"id pair between", [&](kiv::IDataDirectFilter* f) { f->AddIdPairCondition(order, 1, 1, 3, 9); },
         [](int, int o) { return o >= 1 && o <= 3; }},
        {"no value: is null", [&](kiv::IDataDirectFilter* f) { f->AddCondition(big, 2, 1); },
         [](int, int o) { return o % 7 == 3; }},
        {"two conditions",
         [&](kiv::IDataDirectFilter* f) {
             f->AddIntCondition(qty, 1, 2, 5);
             f->AddFloatCondition(amount, 2, 200.0, 4);
         },
         [](int r, int o) { return r % 5 + 1 > 2 && o * 10.25 <= 200; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kiv::IDataDirectFilter* filter = nullptr;
        direct_->CreateFilter(&filter);
        c.add(filter);
        const std::vector<double> expected = RatesOfLines(c.keep);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(Rates(filter), expected);
        filter->Release();
    }
}

TEST_F(DataDirectAtKva, AConditionOnAnotherTableKeepsOnlyTheFirst) {
    As("user", kva::test::kUserPassword);
    const kiv::TDataPathStep qty[] = {{kLines, 3}};
    const kiv::TDataPathStep other[] = {{kOrders, 1}};
    filter_->AddIntCondition(qty, 1, 1, 1);
    filter_->AddIntCondition(other, 1, 1, 1);
    filter_->AddIntCondition(qty, 1, 2, 1);
    EXPECT_EQ(Rates(filter_), RatesOfLines([](int r, int) { return r % 5 + 1 == 1; }));
}

TEST_F(DataDirectAtKva, OptionThreeCarriesTheTotal) {
    As("user", kva::test::kUserPassword);
    kiv::IValueList* list = nullptr;
    direct_->GetDistinctValuesOpt3(kRatePath, 3, nullptr, nullptr, &list, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetFirstColumnType(), 2);  // RATE is a number
    ASSERT_TRUE(list->Next());
    double total = 0;
    list->GetTotal(total);
    EXPECT_EQ(total, 20);
    list->Release();
    // Option 0 sends none.
    direct_->GetDistinctValues(kRatePath, 3, nullptr, nullptr, &list, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->Next());
    list->GetTotal(total);
    EXPECT_EQ(total, 0);
    list->Release();
}

TEST_F(DataDirectAtKva, ThreeFieldsComeInAllColumnRecords) {
    As("user", kva::test::kUserPassword);
    const kiv::TDataPathStep qty[] = {{kLines, 3}};
    const kiv::TDataPathStep item[] = {{kLines, 2}};
    const kiv::TDataPathStep note[] = {{kLines, 1}, {kOrders, 3}};
    const kiv::TDataPathStep order[] = {{kLines, 1}};
    const kiv::TDataFieldPath fields[] = {{qty, 1}, {item, 1}, {note, 2}};
    filter_->AddIdCondition(order, 1, 7, 1);
    kiv::IValueList* list = nullptr;
    kiv::IError* error = nullptr;
    direct_->GetFieldValues(fields, 3, filter_, nullptr, &list, &error);
    ASSERT_NE(list, nullptr) << (error ? error->GetMessage() : "");
    EXPECT_EQ(list->GetColumnType(0), 1);
    EXPECT_EQ(list->GetColumnType(1), 3);
    EXPECT_EQ(list->GetColumnType(2), 3);
    for (int line : {13, 14}) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(list->Next());
        EXPECT_EQ(list->GetColumnCount(), 3);
        EXPECT_EQ(list->GetInt(0), line % 5 + 1);
        char text[64];
        list->GetString(1, text, sizeof text);
        EXPECT_EQ(std::string(text), Ansi("Товар " + std::to_string(line)));
        list->GetString(2, text, sizeof text);
        EXPECT_EQ(std::string(text), Ansi("Заказ №7"));
    }
    EXPECT_FALSE(list->Next());
    list->Release();
}

TEST_F(DataDirectAtKva, APackedBodyRunByAnExecutorLoadsAsTheDirectRead) {
    As("user", kva::test::kUserPassword);
    std::vector<uint8_t> body;
    double table = 0;
    kiv::IError* error = nullptr;
    direct_->PackDistinctValuesRequest(kRatePath, 3, {}, nullptr, nullptr, body, &table, &error);
    ASSERT_EQ(error, nullptr);
    auto* executor = new kivnet::SyncExecutor(0, connection_->Route());
    kiv::TRequestHeader header;
    header.RequestID = kivnet::DataDirect::kCommand;
    header.NodeID = table;
    header.SessionID = -1;
    std::vector<uint8_t> answer;
    ASSERT_TRUE(executor->ExecuteBytes(header, body, answer, &error)) << (error ? error->GetMessage() : "");
    executor->Release();
    kiv::IValueList* loaded = nullptr;
    direct_->LoadValueList(answer, &loaded, &error);
    ASSERT_NE(loaded, nullptr);
    kiv::IValueList* read = nullptr;
    direct_->GetDistinctValuesOpt3(kRatePath, 3, nullptr, nullptr, &read, nullptr);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(loaded->GetFirstColumnType(), read->GetFirstColumnType());
    ASSERT_TRUE(loaded->Next());
    ASSERT_TRUE(read->Next());
    double a = 0, b = 0;
    loaded->GetTotal(a);
    read->GetTotal(b);
    EXPECT_EQ(a, b);
    loaded->GetFirstDouble(a);
    read->GetFirstDouble(b);
    EXPECT_EQ(a, b);
    const std::vector<double> rest = Doubles(read);
    EXPECT_EQ(Doubles(loaded), rest);
    EXPECT_EQ(rest.size(), 19u);
}

TEST_F(DataDirectAtKva, KvaRefusesPathsItCannotFollowOrTheUserMayNotRead) {
    As("user", kva::test::kUserPassword);
    const kiv::TDataPathStep wrongLink[] = {{kLines, 1}, {kCurrencies, 3}};
    const kiv::TDataPathStep notALink[] = {{kLines, 3}, {kOrders, 1}};
    const kiv::TDataPathStep secret[] = {{201, 1}};
    const kiv::TDataPathStep noField[] = {{kLines, 99}};
    struct Case {
        const char* name;
        const kiv::TDataPathStep* path;
        int32_t steps;
        const char* message;
    };
    const Case cases[] = {
        {"a link to another table", wrongLink, 2, "Поле 1 таблицы 107 не ведёт к таблице 301"},
        {"a field that is no link", notALink, 2, "Поле 3 таблицы 107 не ведёт к таблице 101"},
        // kva does not tell a table the user may not see from a missing one.
        {"a table the user may not read", secret, 1, "Узел 201 не найден"},
        {"an unknown field", noField, 1, "Поле 99 не найдено в таблице 107"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kiv::IValueList* list = nullptr;
        kiv::IError* error = nullptr;
        direct_->GetDistinctValues(c.path, c.steps, nullptr, nullptr, &list, &error);
        EXPECT_EQ(list, nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error->GetMessage(), c.message);
        error->Release();
    }
}

// Key rows (operation 0 on the row itself): each record follows its row's id in the total; a path
// may end at the row itself; a key condition of any other form is refused.
TEST_F(DataDirectAtKva, KeyRowsNameTheRowOfEachRecordAndOtherKeyConditionsAreRefused) {
    As("user", kva::test::kUserPassword);
    const kiv::TDataPathStep row{kLines, -1};
    filter_->AddIdCondition(&row, 1, 6, 0);
    filter_->AddIdCondition(&row, 1, 5, 0);
    const kiv::TDataPathStep itself[] = {{kLines, -1}};
    kiv::IValueList* list = nullptr;
    kiv::IError* error = nullptr;
    direct_->GetDistinctValuesOpt3(itself, 1, filter_, nullptr, &list, &error);
    ASSERT_EQ(error, nullptr) << error->GetMessage();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetFirstColumnType(), 6) << "a row is a reference to its table";
    std::vector<std::pair<double, double>> records;
    while (list->Next()) {
        double id = 0, value = 0;
        list->GetTotal(id);
        list->GetFirstDouble(value);
        records.emplace_back(id, value);
    }
    list->Release();
    EXPECT_EQ(records, (std::vector<std::pair<double, double>>{{5, 5}, {6, 6}}));

    const kiv::TDataPathStep qty{kLines, 3};
    const kiv::TDataPathStep middle[] = {{kLines, -1}, {kOrders, 2}};
    const struct {
        const char* name;
        std::function<void(kiv::IDataDirectFilter*)> condition;
        const kiv::TDataPathStep* path;
        const char* message;
    } cases[] = {
        {"a key on a field", [&](kiv::IDataDirectFilter* f) { f->AddIdCondition(&qty, 1, 1, 0); }, itself,
         "Неизвестная операция условия 0"},
        {"a key that is no id", [&](kiv::IDataDirectFilter* f) { f->AddTextCondition(&row, 1, "1", 0); }, itself,
         "Неизвестная операция условия 0"},
        {"the row itself inside a path", [](kiv::IDataDirectFilter*) {}, middle, "Поле -1 не найдено в таблице 107"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kiv::IDataDirectFilter* filter = nullptr;
        direct_->CreateFilter(&filter);
        c.condition(filter);
        list = nullptr;
        error = nullptr;
        direct_->GetDistinctValues(c.path, c.path == middle ? 2 : 1, filter, nullptr, &list, &error);
        filter->Release();
        EXPECT_EQ(list, nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error->GetMessage(), c.message);
        error->Release();
    }
}

}  // namespace
}  // namespace kivtest
