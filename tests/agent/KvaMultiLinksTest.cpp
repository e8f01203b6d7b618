// kva's multiple links request (47) on loopback: for every master row of the body, the child
// departments a cursor load (31) of the departments linked to that row by link kind 3 or 4 gives,
// as 5, 3, 2 after the column list; the rights on both tables; the bodies it refuses.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "KvaDatabaseSuite.h"

namespace kva::test {
namespace {

using Kind = Outcome::Kind;

constexpr double kDatabase = 400;
constexpr char kBadParameters[] = "Неверный формат параметров запроса";

std::string IdText(double id) { return std::to_string(static_cast<int64_t>(id)); }

std::string Items(std::initializer_list<std::pair<uint8_t, std::string_view>> items) {
    return kivnet::EncodeItems(items);
}

// 1 the kind, 2 the detail table, 4 the master table, 5 each master row.
std::string Body(int32_t kind, double detail, double master, const std::vector<double>& masters) {
    std::string out = Items({{1, U(static_cast<uint32_t>(kind))}, {2, D(detail)}, {4, D(master)}});
    for (const double m : masters) out += Items({{5, D(m)}});
    return out;
}

struct DetailRow {
    double id = 0;
    std::string record;
    bool operator==(const DetailRow&) const = default;
};

// The reply's rows by master, in their order, and its column list.
struct Reply {
    std::string columns;
    std::map<double, std::vector<DetailRow>> rows;
};
Reply ReadReply(const std::string& data) {
    Reply out;
    const auto items = ItemsOf(data);
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& [tag, d] = items[i];
        if (tag == 17) out.columns = d;
        if (tag != 5) continue;
        EXPECT_LT(i + 2, items.size() + 0u);
        if (i + 2 >= items.size()) break;
        EXPECT_EQ(items[i + 1].first, 3);
        EXPECT_EQ(items[i + 2].first, 2);
        out.rows[As<double>(d)].push_back({As<double>(items[i + 1].second), items[i + 2].second});
        i += 2;
    }
    return out;
}

class KvaMultiLinks : public KvaDatabaseSuite {
protected:
    void SetUp() override {
        KvaDatabaseSuite::SetUp();
        departments_ = kva_->DemoValue("cursor-departments");
        staff_ = kva_->DemoValue("cursor-staff");
        ASSERT_GT(departments_, 0);
    }
    // The rows of a plain load of the departments under the master row by the link kind.
    std::vector<DetailRow> PlainLoad(int32_t link, double master) {
        const Outcome o =
            user_->Call(31, departments_,
                        Items({{10, ""}, {3, U(static_cast<uint32_t>(link))}, {9, D(departments_)}, {4, D(master)}}));
        EXPECT_NE(o.kind, Kind::Refused) << o.error;
        std::vector<DetailRow> rows;
        const auto items = ItemsOf(o.data);
        for (size_t i = 0; i + 1 < items.size(); ++i) {
            if (items[i].first == 1 && items[i + 1].first == 2)
                rows.push_back({As<double>(items[i].second), items[i + 1].second});
        }
        if (!o.data.empty()) layout_ = Item(o.data, 27).value_or("");
        return rows;
    }
    double departments_ = 0, staff_ = 0;
    std::string layout_;
};

TEST_F(KvaMultiLinks, EachMastersRowsAreThoseOfItsPlainLoad) {
    // Links made by a commit: departments 2 and 3 now hang under department 1.
    std::string edits;
    for (const double id : {2.0, 3.0}) {
        edits += Items({{30, D(0)}, {31, U(0)}, {5, D(departments_)}, {38, U(static_cast<uint32_t>(id))}, {1, D(id)}});
        edits += Items({{202, Items({{4, U(2)}, {12, D(1)}})}});
    }
    const Outcome committed = admin_->Call(32, kDatabase, edits, {}, 0xFFFFFFFF);
    ASSERT_NE(committed.kind, Kind::Refused) << committed.error;

    std::vector<double> masters;
    for (int i = 1; i <= 30; ++i) masters.push_back(i);  // 11 to 30 are no departments
    for (const int32_t kind : {0, 1}) {
        SCOPED_TRACE(kind);
        const Outcome o = user_->Call(47, departments_, Body(kind, departments_, departments_, masters));
        ASSERT_EQ(o.kind, Kind::Data) << o.error;
        ASSERT_EQ(ItemsOf(o.data).front().first, 17) << "the column list comes first";
        const Reply reply = ReadReply(o.data);
        size_t total = 0;
        for (const double m : masters) {
            SCOPED_TRACE(m);
            const std::vector<DetailRow> plain = PlainLoad(kind == 0 ? 3 : 4, m);
            const auto found = reply.rows.find(m);
            EXPECT_EQ(found == reply.rows.end() ? std::vector<DetailRow>{} : found->second, plain);
            total += plain.size();
        }
        EXPECT_EQ(reply.columns, layout_);
        EXPECT_EQ(reply.rows.at(1).size(), 5u) << "4, 7, 10 and the two committed";
        EXPECT_EQ(total, 9u);
    }
    // A master named twice gets each of its rows twice after one 5; a 0 gets none.
    const Outcome twice = user_->Call(47, departments_, Body(0, departments_, departments_, {3, 0, 3}));
    ASSERT_EQ(twice.kind, Kind::Data) << twice.error;
    std::vector<uint8_t> tags;
    for (const auto& [tag, d] : ItemsOf(twice.data)) tags.push_back(tag);
    EXPECT_EQ(tags, (std::vector<uint8_t>{17, 5, 3, 2, 3, 2, 5, 3, 2, 3, 2}));
}

TEST_F(KvaMultiLinks, RightsOnBothTablesAndMalformedBodiesAreRefused) {
    const double payroll = kva_->DemoValue("cursor-payroll");
    const std::string forbidden = "Недостаточно прав для операции над узлом " + IdText(payroll);
    std::vector<double> tooMany(101, 1);
    struct Case {
        const char* what;
        double header;
        std::string body;
        std::string error;
    } const cases[] = {
        {"the detail unreadable", payroll, Body(0, payroll, departments_, {1}), forbidden},
        {"the master unreadable", departments_, Body(0, departments_, payroll, {1}), forbidden},
        {"no kind", departments_, Items({{2, D(departments_)}, {4, D(departments_)}}), kBadParameters},
        {"kind 2", departments_, Body(2, departments_, departments_, {1}), kBadParameters},
        {"no detail table", departments_, Items({{1, U(0)}, {4, D(departments_)}}), kBadParameters},
        {"no master table", departments_, Items({{1, U(0)}, {2, D(departments_)}}), kBadParameters},
        {"the header names another table", staff_, Body(0, departments_, departments_, {1}), kBadParameters},
        {"a master row of 4 bytes", departments_, Body(0, departments_, departments_, {}) + Items({{5, U(1)}}),
         kBadParameters},
        {"a master row no whole number", departments_, Body(0, departments_, departments_, {1.5}), kBadParameters},
        {"a negative master row", departments_, Body(0, departments_, departments_, {-1}), kBadParameters},
        {"more than 100 master rows", departments_, Body(0, departments_, departments_, tooMany), kBadParameters},
        {"an unknown table", 999999, Body(0, 999999, departments_, {1}), "Узел 999999 не найден"},
        {"a detail without a parent field", staff_, Body(0, staff_, departments_, {1}),
         "Таблица " + IdText(staff_) + " не ссылается на таблицу " + IdText(staff_)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = user_->Call(47, c.header, c.body);
        EXPECT_EQ(o.kind, Kind::Refused);
        EXPECT_EQ(o.error, c.error);
    }
    EXPECT_EQ(admin_->Call(47, payroll, Body(0, payroll, departments_, {1})).error,
              "Таблица " + IdText(payroll) + " не ссылается на таблицу " + IdText(payroll))
        << "the administrator reads it: only its missing parent field is refused";
}

}  // namespace
}  // namespace kva::test
