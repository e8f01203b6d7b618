// Saved data filters (534) against kva on loopback: store, store again, rename and delete, each
// checked in kva's data_filters table; the filter is the session user's whatever the request
// names, and only its owner (or an administrator) changes it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>

#include "KvaDatabaseSuite.h"

namespace kva::test {
namespace {

using Kind = Outcome::Kind;

// Encodes a single tag and data pair. Because the result is a plain string, items in a row are
// joined with +, and a nested block is made by passing such a joined string as the data of another
// item.
std::string It(uint8_t tag, std::string_view data) { return kivnet::EncodeItems({{tag, data}}); }
std::string Text(const std::string& utf8) { return kivnet::CompactTextFromUtf8(utf8); }
// An element is a pair of items: its kind under 1 and its own item stream under 202. An empty
// stream still writes item 202.
std::string Element(int32_t kind, const std::string& stream) { return It(1, U(kind)) + It(202, stream); }
// name = "x": the marker, one block, the field, the operation and the constant.
const std::string kContent = It(5, "") + It(2, U(1)) + It(3, U(9)) + Element(1, It(14, U(1))) +
                             Element(6, It(4, U(9))) + Element(2, It(21, U(3)) + It(7, Text("x")));

// Mirrors the columns Row selects, in the order of its SELECT; a change to one needs the same
// change in the other, since Row fills the struct by position.
struct Saved {
    double user = 0, owner = 0, control = 0, sort = 0;
    std::string name, content;
};

class KvaSavedFilters : public KvaDatabaseSuite {
protected:
    // The base class goes first, since the values read here come from kva_ and db_.
    void SetUp() override {
        KvaDatabaseSuite::SetUp();
        owner_ = kva_->DemoValue("cursor-staff");
        userId_ = LoginOf("user");
        adminId_ = LoginOf("admin");
        ASSERT_GT(owner_, 0);
        // Both tests tell the two users apart by these ids, so equal ones would prove nothing. The
        // check also fails when both lookups return -1.
        ASSERT_NE(userId_, adminId_);
    }
    // Returns the id of the users row with this name, or -1 when there is no such row.
    static double LoginOf(const char* name) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, "SELECT id FROM users WHERE name = ?", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, name, -1, SQLITE_TRANSIENT);
        const double id = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_double(s, 0) : -1;
        sqlite3_finalize(s);
        return id;
    }
    // Reads one filter straight from kva's database, past the protocol. It gives nullopt both when
    // the row is absent and when the statement cannot be prepared, so a test can only tell
    // "stored" from "not stored".
    static std::optional<Saved> Row(double id) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT user, owner, control, sort, name, content FROM data_filters WHERE id = ?",
                               -1, &s, nullptr) != SQLITE_OK)
            return std::nullopt;  // no filter was ever stored
        sqlite3_bind_double(s, 1, id);
        std::optional<Saved> out;
        if (sqlite3_step(s) == SQLITE_ROW) {
            // SQLite owns the text and blob memory and frees it at finalize, so both are copied
            // into strings first. The blob is copied by its byte count, which keeps zero bytes
            // inside the content.
            out = Saved{sqlite3_column_double(s, 0),
                        sqlite3_column_double(s, 1),
                        sqlite3_column_double(s, 2),
                        sqlite3_column_double(s, 3),
                        reinterpret_cast<const char*>(sqlite3_column_text(s, 4)),
                        std::string(static_cast<const char*>(sqlite3_column_blob(s, 5)),
                                    static_cast<size_t>(sqlite3_column_bytes(s, 5)))};
        }
        sqlite3_finalize(s);
        return out;
    }
    static int64_t Count() {
        sqlite3_stmt* s = nullptr;
        // A statement that cannot be prepared counts as no filters, which lets a test take its
        // starting count before anything was stored. A failed step gives -1, which no real count
        // equals.
        if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM data_filters", -1, &s, nullptr) != SQLITE_OK) return 0;
        const int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        return n;
    }
    // Store's block as the client writes it: 1 only for a stored filter, 2 only when the user is 0.
    std::string StoreBody(double id, double user, const std::string& name, const std::string& content,
                          double sort = 3) const {
        // An id of 0 leaves item 1 out and so asks for a new filter; any other id names the filter
        // to update. A user of 0 leaves item 2 out.
        std::string block;
        if (id != 0) block += It(1, D(id));
        if (user != 0) block += It(2, D(user));
        // The 77 is the control value the first test looks for in the row. The sort defaults to 3,
        // so a test that passes another one can see it change.
        block += It(3, D(owner_)) + It(4, D(77)) + It(5, Text(name)) + It(6, content) + It(7, D(sort));
        return It(2, block);
    }
    // The id of the reply of a store that succeeded.
    static double StoredId(const Outcome& o) {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns
        // void. A malformed reply gives 0 instead, which the callers catch by requiring an id
        // above 0.
        EXPECT_EQ(o.kind, Kind::Data) << o.error;
        const auto items = ItemsOf(o.data);
        if (items.size() != 1 || items[0].first != 1 || items[0].second.size() != 8) return 0;
        double id;
        // Copied byte by byte, as string data has no promised alignment for a double.
        std::memcpy(&id, items[0].second.data(), 8);
        return id;
    }
    double owner_ = 0, userId_ = 0, adminId_ = 0;
};

TEST_F(KvaSavedFilters, StoreRenameDeleteAsTheSessionUser) {
    // A userId that names the administrator still stores the filter as the session user's.
    const double id = StoredId(user_->Call(534, 0, StoreBody(0, adminId_, "Мой фильтр", kContent)));
    ASSERT_GT(id, 0);
    std::optional<Saved> row = Row(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->user, userId_);
    EXPECT_EQ(row->owner, owner_);
    EXPECT_EQ(row->control, 77);
    EXPECT_EQ(row->sort, 3);
    EXPECT_EQ(row->name, "Мой фильтр");
    EXPECT_EQ(row->content, kContent);

    // The second store of the same item updates it.
    const int64_t before = Count();
    // The update names no user and must return the id it was given. Together with the unchanged
    // count this shows that no second row was added.
    EXPECT_EQ(StoredId(user_->Call(534, 0, StoreBody(id, 0, "Мой фильтр 2", kContent, 5))), id);
    EXPECT_EQ(Count(), before);
    row = Row(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, "Мой фильтр 2");
    EXPECT_EQ(row->sort, 5);

    // Rename and delete use items at the top level of the request, not the block under 2 that a
    // store sends: 7 and 8 carry the id and the new name.
    EXPECT_EQ(user_->Call(534, 0, It(7, D(id)) + It(8, Text("Новое имя"))).kind, Kind::Empty);
    row = Row(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, "Новое имя");

    // A top-level 3 deletes the filter with that id; inside a store's block the same tag is the
    // owner.
    EXPECT_EQ(user_->Call(534, 0, It(3, D(id))).kind, Kind::Empty);
    EXPECT_FALSE(Row(id));
    // One row fewer than before the update, so the delete took this filter and no other.
    EXPECT_EQ(Count(), before - 1);
}

TEST_F(KvaSavedFilters, AnotherUsersFilterAndBadStoresAreRefused) {
    // The administrator's filter is what the first three cases below try to change as the ordinary
    // user.
    const double theirs = StoredId(admin_->Call(534, 0, StoreBody(0, 0, "Фильтр администратора", kContent)));
    ASSERT_GT(theirs, 0);
    const int64_t before = Count();
    struct Case {
        const char* what;
        std::string body;
        std::string error;
    };
    // One above the limit of 255; each 'a' is one character and one byte, so the length is the
    // same either way.
    const std::string tooLong(256, 'a');
    const Case cases[] = {
        {"rename another's", It(7, D(theirs)) + It(8, Text("Чужое")), "Нет прав на изменение фильтра"},
        {"delete another's", It(3, D(theirs)), "Нет прав на изменение фильтра"},
        {"store over another's", StoreBody(theirs, 0, "Чужое", kContent), "Нет прав на изменение фильтра"},
        {"a content that does not parse", StoreBody(0, 0, "Плохой", It(5, "") + Element(5, "")),
         "Фильтр данных не разбирается: Неизвестный тип элемента выражения [5]"},
        {"a name of 256 characters", StoreBody(0, 0, tooLong, kContent), "Имя фильтра длиннее 255 символов"},
        {"an owner the user does not see",
         It(2, It(3, D(987654321)) + It(4, D(1)) + It(5, Text("Где")) + It(6, kContent)), "Узел 987654321 не найден"},
        {"a filter that is not there", It(3, D(987654321)), "Фильтр 987654321 не найден"},
        {"no operation", It(9, D(1)), "Неверный формат параметров запроса"},
    };
    // The cases share one session, so each also shows that the refusal before it left the
    // connection usable.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = user_->Call(534, 0, c.body);
        ASSERT_EQ(o.kind, Kind::Refused);
        EXPECT_EQ(o.error, c.error);
    }
    // The count alone would miss a rename or an overwrite, so the row's name and user are checked
    // as well.
    EXPECT_EQ(Count(), before);
    const std::optional<Saved> row = Row(theirs);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, "Фильтр администратора");
    EXPECT_EQ(row->user, adminId_);
    // The administrator may change anybody's.
    const double mine = StoredId(user_->Call(534, 0, StoreBody(0, 0, "Пользователя", kContent)));
    EXPECT_EQ(admin_->Call(534, 0, It(7, D(mine)) + It(8, Text("Переименован"))).kind, Kind::Empty);
    ASSERT_TRUE(Row(mine));
    EXPECT_EQ(Row(mine)->name, "Переименован");
    EXPECT_EQ(admin_->Call(534, 0, It(3, D(mine))).kind, Kind::Empty);
    EXPECT_FALSE(Row(mine));
}

}  // namespace
}  // namespace kva::test
