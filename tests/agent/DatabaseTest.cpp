/*
 * Checks the database file itself: how users are stored and refused, how blocks of ids are handed
 * out, and which files each open mode accepts. Each test works on a file of its own in a temporary
 * folder. Failures come back as a null pointer or false with a text in the error string, so a test
 * asserts on the result before it uses the database.
 */
#include "agent/Database.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../kivnet/adt/TempFolder.h"
#include "kivnet/auth/PasswordHash.h"

namespace kva {
namespace {

using kivtest::TempFolder;

TEST(Database, KeepsUsersAsSaltAndTheLoginKeyOverTheir1251Bytes) {
    TempFolder folder;
    std::string error;
    auto db = Database::Open(folder / "a.db", Database::Mode::CreateNew, error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(db->AddUser("Пётр", "пароль", error)) << error;
    EXPECT_TRUE(std::filesystem::exists(folder / "a.db-wal")) << "the database runs in WAL mode";
    const auto user = db->FindUser("Пётр");
    ASSERT_TRUE(user);
    EXPECT_GT(user->id, 0);
    ASSERT_EQ(user->salt.size(), 16u);
    // The key is computed here from the 1251 bytes of the name and password, CF B8 F2 F0 for Пётр.
    // Had the database hashed the UTF-8 bytes, the two keys would differ.
    const auto key = kivnet::MakePasswordHashSHA256("\xCF\xB8\xF2\xF0", user->salt, "\xEF\xE0\xF0\xEE\xEB\xFC");
    EXPECT_EQ(user->key, std::string(key.begin(), key.end()));

    ASSERT_TRUE(db->AddUser("пётр", "пароль", error)) << "another case is another user";
    EXPECT_NE(db->FindUser("пётр")->salt, user->salt) << "every user has a salt of its own";
    EXPECT_FALSE(db->FindUser("ПЁТР"));
    struct Refused {
        const char* name;
        const char* password;
    };
    // In turn: a name already taken, even with another password; an empty name; a name and then a
    // password with characters that 1251 does not have.
    for (const Refused& r : {Refused{"Пётр", "again"}, Refused{"", "x"}, Refused{"日本", "x"}, Refused{"x", "日本"}}) {
        EXPECT_FALSE(db->AddUser(r.name, r.password, error)) << r.name << "/" << r.password;
    }
    // A name with SQL in it is only a name.
    ASSERT_TRUE(db->AddUser("x'); DROP TABLE users; --", "p", error)) << error;
    // Finding both users shows that the name was stored as given and that the table is still
    // there.
    EXPECT_TRUE(db->FindUser("x'); DROP TABLE users; --"));
    EXPECT_TRUE(db->FindUser("Пётр"));
}

TEST(Database, IdBlocksFollowEachOtherWhateverTheirSizesAndAcrossRestarts) {
    TempFolder folder;
    std::string error;
    std::vector<std::pair<double, double>> blocks;
    {
        auto db = Database::Open(folder / "ids.db", Database::Mode::CreateNew, error);
        ASSERT_TRUE(db) << error;
        for (uint32_t size : {1000u, 10u, 500u}) {
            const double base = db->NextIdBlock(size, 1);
            // The call returns the number before the block, so a block of 10 after base 1000 would
            // be ids 1001 to 1010.
            blocks.push_back({base + 1, base + size});
        }
    }
    // The first database was closed at the end of the block above, so the position has to come
    // from the file.
    auto again = Database::Open(folder / "ids.db", Database::Mode::OpenExisting, error);
    ASSERT_TRUE(again) << error;
    const double base = again->NextIdBlock(7, 2);
    blocks.push_back({base + 1, base + 7});
    // Asks that blocks rise without overlapping; gaps between them are allowed.
    for (size_t i = 1; i < blocks.size(); ++i) EXPECT_GT(blocks[i].first, blocks[i - 1].second) << i;
}

TEST(Database, OpenModesRefuseTheWrongFile) {
    TempFolder folder;
    std::string error;
    EXPECT_FALSE(Database::Open(folder / "none.db", Database::Mode::OpenExisting, error));
    EXPECT_NE(error.find("no database file"), std::string::npos);
    // The returned database is a temporary and closes at the end of this statement, but its file
    // stays, and the next CreateNew must refuse it.
    ASSERT_TRUE(Database::Open(folder / "b.db", Database::Mode::CreateNew, error));
    EXPECT_FALSE(Database::Open(folder / "b.db", Database::Mode::CreateNew, error));
    // Tests the read bit for others alone: 0640 would pass and 0644 would fail.
    EXPECT_EQ(std::filesystem::status(folder / "b.db").permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::none);
}

}  // namespace
}  // namespace kva
