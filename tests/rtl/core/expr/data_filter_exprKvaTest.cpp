// Saved filters through the real network library against kva on loopback, logged in as "user":
// each operation checked in kva's data_filters table, another user's filter refused and left as it
// was, and a second store of one item updating the filter it stored first.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>

#include "../../../kiv/KvaSession.h"
#include "../params/ParamsDoubles.h"
#include "FilterFakes.h"
#include "rtl/core/expr/data_filter_expr.h"

namespace kiv {
namespace {

using test::KernelOverSession;

// Each test acts through two logged-in kernels and then reads the table over a connection of its
// own, so what it checks is the stored row and not the client's copy. Item methods take the kernel
// as an argument, and that argument alone decides which user is asking.
class SavedFiltersAgainstKva : public test::KvaSuite {
protected:
    void SetUp() override {
        // Read-only, so this connection can't change the table; changes come only through the
        // sessions.
        ASSERT_EQ(sqlite3_open_v2(kva_->Database().c_str(), &db_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        user->session = Login("user", kva::test::kUserPassword);
        admin->session = Login("admin", kva::test::kAdminPassword);
        // A fatal failure here skips the test body, but TearDown still runs, which is why it
        // checks each session for null before closing it.
        ASSERT_TRUE(user->session && admin->session);
        owner = kva_->DemoValue("cursor-staff");
        ASSERT_GT(owner, 0);
        // name = "Бета": a filter as the client's classes store it.
        TDataFilterExpression filter(nullptr, nullptr);
        test::TFilterBuilder(filter).Condition(1, opEqual, 3, {QString::fromUtf8("Бета")});
        content = filter.ToBinary();
    }
    void TearDown() override {
        for (KernelOverSession* k : {user.Get(), admin.Get()})
            if (k->session) k->session->Close();
        // Closing a null handle does nothing, so this also holds when opening failed. SQLite
        // refuses to close while a statement is open, so each helper finalizes its own.
        sqlite3_close(db_);
    }
    // The stored name and user of a filter; none when it is not there.
    std::optional<std::pair<std::string, double>> Row(double id) const {
        sqlite3_stmt* s = nullptr;
        std::optional<std::pair<std::string, double>> out;
        if (sqlite3_prepare_v2(db_, "SELECT name, user, content FROM data_filters WHERE id = ?", -1, &s, nullptr) !=
            SQLITE_OK)
            return out;
        // The id is bound as a double because the client keeps ids that way; SQLite compares
        // numbers by value, so 5.0 finds the row with id 5.
        sqlite3_bind_double(s, 1, id);
        if (sqlite3_step(s) == SQLITE_ROW) {
            // The text pointer lives only until the statement is finalized, so the name is copied
            // into the pair here.
            out.emplace(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), sqlite3_column_double(s, 1));
            const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(s, 2));
            // Each lookup that finds a row also checks its content against the fixture's, so a
            // rename that damaged the filter would fail in any test that calls Row. The check
            // isn't fatal, and the row is still returned.
            EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + sqlite3_column_bytes(s, 2)), content);
        }
        sqlite3_finalize(s);
        return out;
    }
    int64_t Count() const {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM data_filters", -1, &s, nullptr) != SQLITE_OK) return 0;
        const int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        return n;
    }
    double LoginOf(const char* name) const {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, "SELECT id FROM users WHERE name = ?", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, name, -1, SQLITE_TRANSIENT);
        // Gives -1 when no user has the name. The result is a double so that it compares directly
        // with the pair from Row.
        const double id = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_double(s, 0) : -1;
        sqlite3_finalize(s);
        return id;
    }
    // The filterId is left at its default of zero, which marks an item not stored yet.
    TDataFilterItem Item(const char* name) const {
        TDataFilterItem item;
        item.info.ownerId = owner;
        item.info.controlId = 12;
        item.info.name = name;
        item.info.content = content;
        return item;
    }
    // The server's refusal of the call, or "" when it went through.
    template <class F>
    static std::string Refusal(F call) {
        // Turning the exception into text lets several refusals be compared as plain values.
        // Anything not derived from std::exception passes through and fails the test.
        try {
            call();
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }

    sqlite3* db_ = nullptr;
    ComPtr<KernelOverSession> user{new KernelOverSession}, admin{new KernelOverSession};
    double owner = 0;
    std::vector<uint8_t> content;
};

TEST_F(SavedFiltersAgainstKva, StoreTwiceRenameAndDeleteAsTheUser) {
    TDataFilterItem item = Item("Мой фильтр");
    // Counts are compared with this one, so rows already in the database don't matter.
    const int64_t before = Count();
    item.Store(user.Get());
    ASSERT_NE(item.info.filterId, 0) << "the reply's id is kept";
    // A missing row is an empty optional, which never equals a pair, so this checks presence as
    // well as name and user.
    EXPECT_EQ(Row(item.info.filterId), std::make_pair(std::string("Мой фильтр"), LoginOf("user")));

    item.info.name = "Мой фильтр 2";
    const double id = item.info.filterId;
    item.Store(user.Get());
    EXPECT_EQ(item.info.filterId, id);
    EXPECT_EQ(Count(), before + 1) << "the second store updates";
    EXPECT_EQ(Row(id)->first, "Мой фильтр 2");

    item.Rename(user.Get(), "Новое имя");
    EXPECT_EQ(item.info.name, "Новое имя");
    EXPECT_EQ(Row(id)->first, "Новое имя");

    item.Delete(user.Get());
    EXPECT_FALSE(Row(id));
    EXPECT_EQ(Count(), before);
    // With the filter gone, a request would be refused: the same name and a zero id send nothing.
    EXPECT_EQ(Refusal([&] { item.Rename(user.Get(), "Новое имя"); }), "");
    // A different name does go to the server, which has no such row any more. It shows that the
    // item keeps its id after Delete, and that the silence above came from the unchanged name.
    EXPECT_NE(Refusal([&] { item.Rename(user.Get(), "Другое"); }), "");
    TDataFilterItem unsaved = Item("Не сохранён");
    EXPECT_EQ(Refusal([&] { unsaved.Delete(user.Get()); }), "");
}

TEST_F(SavedFiltersAgainstKva, AnotherUsersFilterAndABrokenContentAreRefused) {
    TDataFilterItem theirs = Item("Фильтр администратора");
    theirs.Store(admin.Get());
    ASSERT_NE(theirs.info.filterId, 0);
    const int64_t before = Count();

    // The copy carries the same filterId, so the attempts target the administrator's row while the
    // original item stays intact for the checks below.
    TDataFilterItem taken = theirs;
    // The braced list runs its calls from left to right on the one copy, so each refusal must
    // leave the copy fit for the next attempt.
    for (const auto& refusal : {Refusal([&] { taken.Rename(user.Get(), "Чужое"); }),
                                Refusal([&] { taken.Delete(user.Get()); }), Refusal([&] { taken.Store(user.Get()); })})
        EXPECT_NE(refusal.find("Нет прав на изменение фильтра"), std::string::npos) << refusal;
    EXPECT_EQ(taken.info.name, "Фильтр администратора") << "a refused rename keeps the name";
    EXPECT_EQ(Row(theirs.info.filterId), std::make_pair(std::string("Фильтр администратора"), LoginOf("admin")));

    TDataFilterItem broken = Item("Сломанный");
    // These bytes are the start marker {5, 0}, then tag 1 with four bytes holding 5: an element
    // kind with no element stream after it.
    broken.info.content = {5, 0, 1, 4, 5, 0, 0, 0};
    EXPECT_NE(Refusal([&] { broken.Store(user.Get()); }).find("Фильтр данных не разбирается"), std::string::npos);
    EXPECT_EQ(broken.info.filterId, 0);
    EXPECT_EQ(Count(), before);

    // The same deletion that was refused above succeeds for the user who stored the filter.
    theirs.Delete(admin.Get());
    EXPECT_FALSE(Row(theirs.info.filterId));
}

}  // namespace
}  // namespace kiv
