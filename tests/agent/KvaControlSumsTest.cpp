// kva's control sums of a table (529) through the wire, their digests recomputed here straight
// from the database file with SQLite and OpenSSL, and who may ask for them.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <set>

#include "KvaSuite.h"
#include "TreeClient.h"

namespace kva::test {
namespace {

using Kind = Outcome::Kind;

constexpr double kOrders = 101, kCurrencies = 301, kForm = 102, kSecret = 201, kDatabase = 400, kSettings = 5;

std::string Md5Hex(const std::string& bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &n, EVP_md5(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < n; ++i) text += {kHex[out[i] >> 4], kHex[out[i] & 15]};
    return text;
}

// The canonical form of a value: 0 NULL; 1 integer, 2 real (8 bytes little-endian); 3 text, 4 blob
// (u32 length, bytes); 5 the length of a blob file whose content is not stored.
std::string Canonical(sqlite3_stmt* s, int column, int lengthColumn) {
    const int type = column < 0 ? SQLITE_NULL : sqlite3_column_type(s, column);
    std::string out;
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT || (type == SQLITE_NULL && lengthColumn >= 0 &&
                                                           sqlite3_column_type(s, lengthColumn) != SQLITE_NULL)) {
        const int64_t i = sqlite3_column_int64(s, type == SQLITE_NULL ? lengthColumn : column);
        const double d = sqlite3_column_double(s, column);
        out += type == SQLITE_INTEGER ? '\1' : type == SQLITE_FLOAT ? '\2' : '\5';
        out.append(type == SQLITE_FLOAT ? reinterpret_cast<const char*>(&d) : reinterpret_cast<const char*>(&i), 8);
    } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
        const auto n = static_cast<uint32_t>(sqlite3_column_bytes(s, column));
        out += type == SQLITE_TEXT ? '\3' : '\4';
        out.append(reinterpret_cast<const char*>(&n), 4);
        out.append(static_cast<const char*>(sqlite3_column_blob(s, column)), n);
    } else {
        out += '\0';
    }
    return out;
}

struct Sums {
    std::string table;
    std::vector<std::pair<int32_t, std::string>> fields;  // id, digest
    int64_t rows = 0;
};

// The digests of a table from its rows table: fields without a column of their own are NULL.
Sums FromDatabase(const std::string& path, double node, const std::vector<int32_t>& fields) {
    sqlite3* db = nullptr;
    Sums sums;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return sums;
    const std::string table = "rows_" + std::to_string(static_cast<int64_t>(node));
    std::set<std::string> columns;
    sqlite3_stmt* info = nullptr;
    sqlite3_prepare_v2(db, ("PRAGMA table_info(\"" + table + "\")").c_str(), -1, &info, nullptr);
    while (sqlite3_step(info) == SQLITE_ROW) columns.insert(reinterpret_cast<const char*>(sqlite3_column_text(info, 1)));
    sqlite3_finalize(info);
    std::string select = "SELECT \"ID\"";
    std::vector<std::pair<int, int>> at;
    int next = 1;
    for (int32_t f : fields) {
        std::pair<int, int> p{-1, -1};
        if (columns.count("f" + std::to_string(f))) {
            select += ", f" + std::to_string(f);
            p.first = next++;
            if (columns.count("l" + std::to_string(f))) {
                select += ", l" + std::to_string(f);
                p.second = next++;
            }
        }
        at.push_back(p);
    }
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, (select + " FROM \"" + table + "\" ORDER BY \"ID\"").c_str(), -1, &s, nullptr);
    std::string whole;
    std::vector<std::string> perField(fields.size());
    while (sqlite3_step(s) == SQLITE_ROW) {
        ++sums.rows;
        whole += Canonical(s, 0, -1);
        for (size_t i = 0; i < fields.size(); ++i) {
            const std::string v = Canonical(s, at[i].first, at[i].second);
            perField[i] += v;
            whole += v;
        }
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    sums.table = Md5Hex(whole);
    for (size_t i = 0; i < fields.size(); ++i) sums.fields.emplace_back(fields[i], Md5Hex(perField[i]));
    return sums;
}

class KvaControlSums : public KvaSuite {
protected:
    static void SetUpTestSuite() {
        KvaSuite::SetUpTestSuite();
        admin_ = new TreeClient(*kva_, "admin");
        user_ = new TreeClient(*kva_, "user");
    }
    static void TearDownTestSuite() {
        delete admin_;
        delete user_;
        admin_ = user_ = nullptr;
        KvaSuite::TearDownTestSuite();
    }
    static inline TreeClient* admin_ = nullptr;
    static inline TreeClient* user_ = nullptr;
};

TEST_F(KvaControlSums, DigestsMatchTheRowsInTheDatabase) {
    for (const double table : {kCurrencies, kOrders}) {
        const Outcome o = user_->Call(529, table);
        ASSERT_EQ(o.kind, Kind::Data) << o.error;
        const auto items = ItemsOf(o.data);
        // 1 the table's digest, 2 the count n of field rows, 6 the records, then per field 5, 3, 4.
        ASSERT_GE(items.size(), 3u);
        ASSERT_EQ(items[0].first, 1);
        ASSERT_EQ(items[1].first, 2);
        ASSERT_EQ(items[2].first, 6);
        const auto n = static_cast<size_t>(As<int32_t>(items[1].second));
        ASSERT_EQ(items.size(), 3 + 3 * n);
        std::vector<int32_t> fields;
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(items[3 + 3 * i].first, 5);
            EXPECT_EQ(items[4 + 3 * i].first, 3);
            EXPECT_EQ(items[5 + 3 * i].first, 4);
            fields.push_back(As<int32_t>(items[3 + 3 * i].second));
        }
        const Sums expected = FromDatabase(kva_->Database(), table, fields);
        EXPECT_EQ(items[0].second, expected.table) << table;
        EXPECT_EQ(As<int32_t>(items[2].second), expected.rows);
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(items[5 + 3 * i].second, expected.fields[i].second) << fields[i];
    }
    // The currencies' fields in order, with their captions (Windows-1251).
    const auto items = ItemsOf(user_->Call(529, kCurrencies).data);
    EXPECT_EQ(As<int32_t>(items[1].second), 3);
    EXPECT_EQ(As<int32_t>(items[2].second), 20);
    EXPECT_EQ(items[3].second, std::string("\1\0\0\0", 4));
    EXPECT_EQ(items[9].second, std::string("\3\0\0\0", 4));
    for (size_t i = 5; i < items.size(); i += 3) EXPECT_EQ(items[i].second.size(), 32u);
}

TEST_F(KvaControlSums, DigestFollowsAChangedTable) {
    const Outcome made = admin_->Call(60012, kDatabase, Body({{1, D(100)}, {2, Ansi("Суммы")}, {3, U(50)}}));
    ASSERT_EQ(made.kind, Kind::Data) << made.error;
    const double table = As<double>(ItemsOf(made.data).at(0).second);
    const std::string before = *Item(admin_->Call(529, table).data, 1);
    ASSERT_EQ(admin_->Call(60013, table, Body({{1, U(9)}, {2, U(1)}, {3, "EXTRA"}})).kind, Kind::Data);
    const Outcome after = admin_->Call(529, table);
    // A new field of NULLs changes the table's digest and adds a row.
    EXPECT_NE(*Item(after.data, 1), before);
    EXPECT_EQ(As<int32_t>(*Item(after.data, 2)), 5);
    const Sums expected = FromDatabase(kva_->Database(), table, {1, 2, 3, 4, 9});
    EXPECT_EQ(*Item(after.data, 1), expected.table);
    EXPECT_EQ(expected.rows, 50);
}

TEST_F(KvaControlSums, OnlyTablesTheCallerReads) {
    const Outcome made = admin_->Call(60012, kDatabase, Body({{1, D(kSettings)}, {2, Ansi("Без чтения")}, {3, U(1)}}));
    ASSERT_EQ(made.kind, Kind::Data) << made.error;
    const double unread = As<double>(ItemsOf(made.data).at(0).second);
    const std::string unreadText = std::to_string(static_cast<int64_t>(unread));
    struct Case {
        const char* what;
        TreeClient* who;
        double node;
        std::string error;
    } cases[] = {
        {"a form", user_, kForm, "Узел 102 не является таблицей"},
        {"a hidden table", user_, kSecret, "Узел 201 не найден"},
        {"a table without the read bit", user_, unread, "Недостаточно прав для операции над узлом " + unreadText},
        {"no whole number", user_, 0.5, "Узел не найден"},
        {"the administrator on a hidden one", admin_, kSecret, ""},
    };
    for (const Case& c : cases) {
        const Outcome o = c.who->Call(529, c.node);
        EXPECT_EQ(o.error, c.error) << c.what;
        EXPECT_EQ(o.kind, c.error.empty() ? Kind::Data : Kind::Refused) << c.what;
    }
}

}  // namespace
}  // namespace kva::test
