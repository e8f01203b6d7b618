// kva's user accounts through the wire: who may store and load which settings, every item of a
// store read back by both generations' loads and by entry id, passwords set through a store, and
// malformed bodies refused with nothing stored.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "TreeClient.h"
#include "agent/Database.h"
#include "kivnet/auth/PasswordHash.h"

namespace kva::test {
namespace {

using Kind = Outcome::Kind;

constexpr double kEveryone = 20, kAdmins = 21, kAdminNode = 30, kUserNode = 40;
constexpr char kThirdPassword[] = "third secret";
constexpr char kBad[] = "Неверный формат параметров запроса";
constexpr char kAdminsOnly[] = "Операция доступна только администраторам";

std::string B(bool v) { return std::string(1, v ? '\1' : '\0'); }
std::string I(int32_t v) { return std::string(RawOf(v)); }
// A node reference: an empty item of the field's tag, then the id.
std::string Ref(uint8_t tag, double id) { return Body({{tag, ""}, {151, D(id)}}); }
// Items written one after another.
std::string Cat(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) out += p;
    return out;
}

// kva on the demo database with a third user, who is a member of the group of all users only.
class KvaUsers : public ::testing::Test {
protected:
    void SetUp() override { Start({}); }
    void Start(const std::vector<std::string>& arguments) {
        KvaProcess::Settings settings;
        settings.arguments = arguments;
        kva_ = std::make_unique<KvaProcess>(settings);
        ASSERT_EQ(RunWithInput({KvaPath(), "--add-user", "third", "--db", kva_->Database()},
                               std::string(kThirdPassword) + "\n"),
                  0);
        admin_ = std::make_unique<TreeClient>(*kva_, "admin");
        user_ = std::make_unique<TreeClient>(*kva_, "user");
        third_ = std::make_unique<TreeClient>(*kva_, "third", kThirdPassword);
    }
    void TearDown() override {
        admin_.reset();
        user_.reset();
        third_.reset();
        EXPECT_EQ(kva_->Stop(), 0) << "kva did not stop cleanly";
    }
    TreeClient& Client(const std::string& who) { return who == "admin" ? *admin_ : who == "user" ? *user_ : *third_; }
    double ThirdNode() const { return third_->UserId(); }
    // The generation-2 load with the hash items, as an administrator sees it.
    std::string Load(double node) {
        const Outcome o = admin_->Call(115, node, Body({{1, ""}, {2, ""}}));
        EXPECT_EQ(o.kind, Kind::Data) << o.error;
        return o.data;
    }

    std::unique_ptr<KvaProcess> kva_;
    std::unique_ptr<TreeClient> admin_, user_, third_;
};

// {request, caller, target} → data, an empty reply, or a refusal with its text.
TEST_F(KvaUsers, EachRequestFollowsTheRightsOfItsCaller) {
    const std::string personal = Body({{42, Body({{1, Ansi("Новое имя")}})}, {52, B(false)}});
    struct Row {
        const char* what;
        const char* caller;
        uint32_t code;
        std::function<double()> target;
        std::string body;
        Kind expect;
        std::string error = {};
    };
    auto at = [](double id) { return [id] { return id; }; };
    const auto third = [this] { return ThirdNode(); };
    const Row rows[] = {
        // 4, by item group
        {"4 own personal block", "user", 4, at(kUserNode), personal, Kind::Empty},
        {"4 own constants", "user", 4, at(kUserNode), Body({{37, Body({{19, I(2)}, {13, I(9)}})}}), Kind::Empty},
        {"4 own database logins", "user", 4, at(kUserNode),
         Body({{45, Body({{1, D(101)}, {3, "a"}, {4, "b"}, {2, ""}})}}), Kind::Empty},
        {"4 own role", "user", 4, at(kUserNode), Body({{38, I(1)}}), Kind::Refused, kAdminsOnly},
        {"4 own rights", "user", 4, at(kUserNode), Body({{88, B(true)}}), Kind::Refused, kAdminsOnly},
        {"4 own lock", "user", 4, at(kUserNode), Body({{52, B(true)}}), Kind::Refused, kAdminsOnly},
        {"4 own groups", "user", 4, at(kUserNode), Body({{34, D(kAdmins)}}), Kind::Refused, kAdminsOnly},
        {"4 another's personal block", "user", 4, at(kAdminNode), personal, Kind::Refused},
        {"4 third on user", "third", 4, at(kUserNode), personal, Kind::Refused},
        {"4 third's own personal block", "third", 4, third, personal, Kind::Empty},
        {"4 admin on user's rights", "admin", 4, at(kUserNode), Body({{89, B(false)}, {88, B(true)}}), Kind::Empty},
        {"4 admin on a group", "admin", 4, at(kEveryone), Body({{98, B(false)}, {97, B(true)}, {52, B(false)}}),
         Kind::Empty},
        {"4 user on a group", "user", 4, at(kEveryone), Body({{97, B(true)}}), Kind::Refused},
        // 115: the user's own (2), the default user's (no 2), a group's effective settings (3)
        {"115 own", "user", 115, at(kUserNode), Body({{2, ""}}), Kind::Data},
        {"115 own with hash", "user", 115, at(kUserNode), Body({{1, ""}, {2, ""}}), Kind::Data},
        {"115 another's", "user", 115, at(kAdminNode), Body({{2, ""}}), Kind::Refused, kAdminsOnly},
        {"115 third on user", "third", 115, at(kUserNode), Body({{1, ""}, {2, ""}}), Kind::Refused, kAdminsOnly},
        {"115 admin on user", "admin", 115, at(kUserNode), Body({{1, ""}, {2, ""}}), Kind::Data},
        {"115 default user", "user", 115, at(kUserNode), "", Kind::Data},
        {"115 default user for another", "third", 115, at(kUserNode), "", Kind::Refused, kAdminsOnly},
        {"115 own group's effective", "third", 115, at(kEveryone), Body({{3, ""}}), Kind::Data},
        {"115 another group's effective", "user", 115, at(kAdmins), Body({{3, ""}}), Kind::Refused, kAdminsOnly},
        {"115 admin on a role", "admin", 115, at(kAdmins), Body({{3, ""}}), Kind::Data},
        // 1: the record for everyone who sees the node, the settings only for the user and admins
        {"1 own", "user", 1, at(kUserNode), "", Kind::Data},
        {"1 third on user", "third", 1, at(kUserNode), "", Kind::Data},
        {"1 admin on user", "admin", 1, at(kUserNode), "", Kind::Data},
        // 15, 14
        {"15 own", "user", 15, at(kUserNode), "", Kind::Data},
        {"15 another's", "third", 15, at(kUserNode), "", Kind::Refused, kAdminsOnly},
        {"15 admin on user", "admin", 15, at(kUserNode), "", Kind::Data},
        {"15 without group values", "admin", 15, at(kAdmins), "", Kind::Empty},
        {"14 member", "third", 14, at(kEveryone), "", Kind::Data},
        {"14 not a member", "user", 14, at(kAdmins), "", Kind::Refused, kAdminsOnly},
        {"14 admin", "admin", 14, at(kEveryone), "", Kind::Data},
        // 122
        {"122 own", "user", 122, at(0), Body({{4, D(kUserNode)}}), Kind::Data},
        {"122 another's", "third", 122, at(0), Body({{4, D(kUserNode)}}), Kind::Refused, kAdminsOnly},
        {"122 admin", "admin", 122, at(0), Body({{4, D(kUserNode)}}), Kind::Data},
        {"122 without an entry", "admin", 122, at(0), "", Kind::Refused, kBad},
        // 539
        {"539 free login", "admin", 539, at(0), Body({{1, D(kUserNode)}, {2, "nobody"}}), Kind::Empty},
        {"539 own login", "admin", 539, at(0), Body({{1, D(kUserNode)}, {2, Ansi("Пользователь")}}), Kind::Empty},
        {"539 another's login in other case", "admin", 539, at(0),
         Body({{1, D(kAdminNode)}, {2, Ansi("пОЛЬЗОВАТЕЛЬ")}}), Kind::Refused,
         "Пользователь с именем пОЛЬЗОВАТЕЛЬ уже существует"},
        {"539 ASCII case", "admin", 539, at(0), Body({{1, D(kUserNode)}, {2, "THIRD"}}), Kind::Refused,
         "Пользователь с именем THIRD уже существует"},
        {"539 by a user", "user", 539, at(0), Body({{1, D(kUserNode)}, {2, "nobody"}}), Kind::Refused, kAdminsOnly},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Outcome o = Client(row.caller).Call(row.code, row.target(), row.body);
        EXPECT_EQ(o.kind, row.expect) << o.error;
        if (!row.error.empty()) {
            EXPECT_EQ(o.error, row.error);
        }
    }
}

// What the user items of 1 hold for whom: secrets (database logins) only for the user and admins.
TEST_F(KvaUsers, TheRecordCarriesSettingsOnlyForTheUserAndAdministrators) {
    for (const char* who : {"user", "admin", "third"}) {
        SCOPED_TRACE(who);
        const std::string data = Client(who).Call(1, kUserNode).data;
        EXPECT_EQ(Item(data, 4), std::optional<std::string>("user"));
        EXPECT_EQ(Item(data, 45).has_value(), std::string(who) != "third");
        EXPECT_EQ(Item(data, 42).has_value(), std::string(who) != "third");
    }
    // With options the record stays as the tree gives it: 42 is the display name there.
    const std::string withUser = admin_->Call(1, kUserNode, Body({{22, U(0x200)}})).data;
    EXPECT_EQ(ItemsOf(*Item(withUser, 42)).front(), (std::pair<uint8_t, std::string>{1, Ansi("Пользователь")}));
    EXPECT_FALSE(Item(withUser, 45).has_value());
}

// The demo: the user's own value, its group's values, and its database login.
TEST_F(KvaUsers, TheDemoAccountsHoldTheirSettings) {
    const std::string data = Load(kUserNode);
    EXPECT_EQ(*Item(data, 37), Body({{19, I(2)}, {13, I(7)}}));
    EXPECT_EQ(*Item(data, 84), Body({{19, I(1)}, {15, Ansi("Москва")}, {19, I(2)}, {13, I(42)}}));
    EXPECT_EQ(*Item(data, 45), Body({{1, D(101)}, {3, "orders"}, {4, "demo-orders"}, {2, ""}}));
    EXPECT_EQ(*Item(data, 97), B(true));       // its own right
    EXPECT_EQ(*Item(data, 98), B(false));      // not inherited
    EXPECT_EQ(*Item(data, 89), B(true));       // the others are
    EXPECT_FALSE(Item(data, 35).has_value());  // its own start-up settings: start node 105, command 0, script 42
    EXPECT_EQ(Item(*Item(data, 83), 3), std::optional<std::string>(I(0)));
    EXPECT_EQ(Item(data, 115)->size(), 32u);
    EXPECT_EQ(Item(data, 116)->size(), 16u);
    EXPECT_EQ(user_->Call(15, kUserNode).data, *Item(data, 84));
    EXPECT_EQ(user_->Call(14, kEveryone).data, *Item(data, 84));
    // The administrator inherits nothing: generation 1 gets the old settings block.
    const std::string admin = admin_->Call(1, kAdminNode).data;
    EXPECT_EQ(*Item(admin, 39), Body({{1, B(true)}, {2, B(true)}, {4, ""}, {5, ""}}));
    EXPECT_FALSE(Item(admin, 44).has_value());
    // The display fields of the demo constants, readable by all, written by administrators.
    const Outcome fields = third_->Call(10, 3);
    ASSERT_EQ(fields.kind, Kind::Data) << fields.error;
    EXPECT_EQ(ItemsOf(fields.data).front().first, 10);
    EXPECT_EQ(third_->Call(11, 3, "x").kind, Kind::Refused);
    EXPECT_EQ(admin_->Call(3, 3).kind, Kind::Refused);
}

// A group's effective settings: its start-up block with the script as a plain double, its
// rights, and the defaults of those it inherits itself.
TEST_F(KvaUsers, AGroupGivesItsEffectiveSettings) {
    const std::string data = user_->Call(115, kEveryone, Body({{3, ""}})).data;
    EXPECT_EQ(*Item(data, 83), Cat({Ref(1, 0), Ref(2, 100), Body({{3, I(1)}}), Ref(12, 0), Body({{100, D(0)}})}));
    const std::pair<uint8_t, bool> rights[] = {{88, true},   {90, false},  {95, true},   {97, false},  {99, false},
                                               {102, false}, {104, false}, {106, false}, {108, false}, {111, true}};
    for (const auto& [tag, value] : rights) EXPECT_EQ(Item(data, tag), std::optional<std::string>(B(value))) << +tag;
    EXPECT_FALSE(Item(data, 92).has_value());
    EXPECT_EQ(*Item(data, 93), I(0) + I(9) + I(10));
    // The role inherits its creation right: the default, any node.
    EXPECT_EQ(*Item(admin_->Call(115, kAdmins, Body({{3, ""}})).data, 92), B(true));
}

// Every item of a store body, stored by an administrator and read back by 115, 1 and 122.
class KvaUsersRoundTrip : public KvaUsers, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        // The older generation's client: kva answers it from the same rows.
        Start(GetParam() ? std::vector<std::string>{"--announce-version", "4.12.100"} : std::vector<std::string>{});
    }
};

TEST_P(KvaUsersRoundTrip, EveryItemOfAStoreIsReadBack) {
    const std::string startup = Cat({Ref(1, 100), Ref(2, 101), Body({{3, I(4)}}), Ref(4, 102), Ref(12, 103)});
    const std::string personal = Body({{1, Ansi("Петров")},
                                       {2, Ansi("Склад")},
                                       {3, Ansi("Кладовщик")},
                                       {4, "+7 000"},
                                       {5, "p@example.org"},
                                       {6, "T-17"},
                                       {7, D(0.4)}});
    const std::u16string wide = u"Юникод";
    const std::string constants =
        Cat({Body({{19, I(5)}, {15, Ansi("текст")}, {30, Ansi("заметка")}, {35, I(3)}}),
             Body({{19, I(6)}, {22, D(12)}}), Ref(24, 301), Body({{25, I(2)}}), Body({{19, I(7)}, {17, ""}}),
             Body({{19, I(8)}, {27, I(3)}}), Body({{19, I(9)}, {34, {reinterpret_cast<const char*>(wide.data()), 12}}}),
             Body({{19, I(10)}, {26, ""}}), Body({{19, I(11)}, {14, D(2.5)}}), Body({{19, I(12)}, {16, D(46000.5)}}),
             Body({{19, I(13)}, {28, D(77)}}), Body({{19, I(14)}, {13, I(-3)}})});
    const std::string logins = Body(
        {{1, D(101)}, {3, "db-user"}, {4, "db-pass"}, {2, ""}, {1, D(102)}, {5, "props"}, {3, "x"}, {4, "y"}, {2, ""}});
    const int32_t ip = 0x0100007F, unresolved = -1;
    const std::string addresses = Body({{2, I(ip)}, {2, I(unresolved)}, {3, "server.example.org"}});
    const std::string md5(16, '\x5a'), md5Salt(8, '\x33');
    const std::string rights = Body({{89, B(false)},
                                     {88, B(true)},
                                     {91, B(true)},
                                     {94, B(false)},
                                     {93, I(9) + I(10)},
                                     {96, B(false)},
                                     {95, B(true)},
                                     {98, B(true)},
                                     {107, B(false)},
                                     {106, B(true)},
                                     {112, B(true)},
                                     {109, B(false)},
                                     {108, B(false)},
                                     {103, B(false)},
                                     {102, B(true)},
                                     {105, B(true)}});
    const std::string body = Cat({Body({{38, I(1)},
                                        {33, Ansi("Третий")},
                                        {30, md5},
                                        {31, md5Salt},
                                        {82, B(true)},
                                        {114, B(true)},
                                        {34, D(kEveryone) + D(kAdmins)},
                                        {42, personal},
                                        {37, constants}}),
                                  rights,
                                  Body({{45, logins},
                                        {80, "\xff"},
                                        {110, I(3)},
                                        {81, "\xff"},
                                        {51, B(false)},
                                        {50, addresses},
                                        {52, B(false)},
                                        {83, startup}})});
    const Outcome stored = admin_->Call(4, ThirdNode(), body);
    ASSERT_EQ(stored.kind, Kind::Empty) << stored.error;

    const std::string data = Load(ThirdNode());
    const std::map<uint8_t, std::string> expected = {
        {4, Ansi("Третий")}, {30, md5},
        {31, md5Salt},       {82, B(true)},
        {114, B(true)},      {34, D(kEveryone) + D(kAdmins)},
        {42, personal},      {37, constants},
        {45, logins},        {80, "\xff"},
        {110, I(3)},         {81, "\xff"},
        {51, B(false)},      {50, Body({{2, I(ip)}, {3, "server.example.org"}})},
        {52, B(false)},      {83, startup},
        {38, I(1)},          {88, B(true)},
        {89, B(false)},      {91, B(true)},
        {94, B(false)},      {93, I(9) + I(10)},
        {95, B(true)},       {96, B(false)},
        {97, B(false)},      {98, B(true)},
        {106, B(true)},      {107, B(false)},
        {111, B(true)},      {112, B(true)},
        {108, B(false)},     {109, B(false)},
        {102, B(true)},      {103, B(false)},
        {104, B(false)},     {105, B(true)}};
    for (const auto& [tag, bytes] : expected) EXPECT_EQ(Item(data, tag), std::optional<std::string>(bytes)) << +tag;
    EXPECT_FALSE(Item(data, 35).has_value()) << "own start-up settings";
    EXPECT_FALSE(Item(data, 92).has_value());

    // Generation 1: the same common items after the record, and the rights in the old block.
    const std::string record = admin_->Call(1, ThirdNode()).data;
    for (uint8_t tag : {30, 34, 37, 38, 42, 45, 50, 51, 52, 80, 81, 82, 110, 114}) {
        if (tag == 30) continue;  // the hash only by 115
        EXPECT_EQ(Item(record, tag), Item(data, tag)) << +tag;
    }
    EXPECT_EQ(*Item(record, 39), Body({{1, B(true)}, {2, B(true)}, {3, I(9) + I(10)}, {5, ""}}));
    EXPECT_EQ(Item(record, 4), std::optional<std::string>("third")) << "the record's name";

    // By entry id: the settings content and the attributes.
    const std::string entry = admin_->Call(122, 0, Body({{4, D(ThirdNode())}})).data;
    const std::string content = *Item(entry, 1), attributes = *Item(entry, 2);
    EXPECT_EQ(content.substr(0, startup.size()), startup);
    EXPECT_EQ(*Item(content, 7), personal);
    EXPECT_EQ(*Item(content, 10), logins);
    EXPECT_EQ(*Item(content, 19), I(9) + I(10));
    EXPECT_EQ(*Item(content, 35), I(3));
    EXPECT_EQ(*Item(content, 38), B(true));
    const auto contentItems = ItemsOf(content);
    const auto six = std::find_if(contentItems.begin(), contentItems.end(), [](auto& i) { return i.first == 6; });
    ASSERT_NE(six, contentItems.end());
    EXPECT_EQ((six + 1)->second, constants);
    EXPECT_EQ(*Item(attributes, 105), D(kEveryone) + D(kAdmins));
    EXPECT_EQ(*Item(attributes, 108), I(1));
    EXPECT_EQ(*Item(attributes, 116), "\xff");
    EXPECT_EQ(*Item(attributes, 119), B(true));

    // Role 2 is kept as 0; 35 gives the start-up settings back to the groups.
    ASSERT_EQ(admin_->Call(4, ThirdNode(), Body({{38, I(2)}, {35, B(true)}})).kind, Kind::Empty);
    const std::string after = Load(ThirdNode());
    EXPECT_EQ(*Item(after, 38), I(0));
    EXPECT_EQ(*Item(after, 35), B(true));
    // The MD5 pair changes no login key: the old password still logs in.
    EXPECT_NO_THROW(TreeClient(*kva_, "third", kThirdPassword));
}

INSTANTIATE_TEST_SUITE_P(Generations, KvaUsersRoundTrip, ::testing::Bool());

// A password set by a store: the salted key becomes the login's, under the realm's rule.
TEST_F(KvaUsers, ASaltedKeyStoredSetsTheLoginsPassword) {
    const std::string salt(16, 's');
    std::string key;
    ASSERT_TRUE(MakeStoredKey("third", salt, "новый пароль", key));
    ASSERT_EQ(admin_->Call(4, ThirdNode(), Body({{115, key}, {116, salt}, {52, B(false)}})).kind, Kind::Empty);
    EXPECT_NO_THROW(TreeClient(*kva_, "third", "новый пароль"));
    EXPECT_THROW(TreeClient(*kva_, "third", kThirdPassword), std::runtime_error);
    EXPECT_EQ(*Item(Load(ThirdNode()), 115), key);
    // A user stores no key of his own by 4 (106 is his password change).
    EXPECT_EQ(third_->Call(4, ThirdNode(), Body({{115, key}, {116, salt}})).error, kAdminsOnly);
    // Half a pair, or a pair on a group, is refused.
    EXPECT_EQ(admin_->Call(4, ThirdNode(), Body({{115, key}})).error, kBad);
    EXPECT_EQ(admin_->Call(4, kEveryone, Body({{115, key}, {116, salt}})).error, "Узел 20 не пользователь");
}

// The last administrator that can log in neither drops his role nor locks himself; once another
// administrator exists, he may.
TEST_F(KvaUsers, TheLastAdministratorStaysOne) {
    constexpr char kLast[] = "Нельзя лишить прав последнего администратора";
    const std::string before = Load(kAdminNode);
    EXPECT_EQ(admin_->Call(4, kAdminNode, Body({{38, I(0)}})).error, kLast);
    EXPECT_EQ(admin_->Call(4, kAdminNode, Body({{52, B(true)}})).error, kLast);
    EXPECT_EQ(admin_->Call(4, kAdminNode, Body({{38, I(2)}, {42, Body({{1, "changed"}})}})).error, kLast);
    EXPECT_EQ(Load(kAdminNode), before);
    // A locked administrator is none: the user made one, locked, leaves admin the last.
    ASSERT_EQ(admin_->Call(4, kUserNode, Body({{38, I(1)}, {52, B(true)}})).kind, Kind::Empty);
    EXPECT_EQ(admin_->Call(4, kAdminNode, Body({{38, I(0)}})).error, kLast);
    ASSERT_EQ(admin_->Call(4, kUserNode, Body({{52, B(false)}})).kind, Kind::Empty);
    EXPECT_EQ(admin_->Call(4, kAdminNode, Body({{38, I(0)}})).kind, Kind::Empty);
    // Now the user is the last one.
    EXPECT_EQ(user_->Call(4, kUserNode, Body({{52, B(true)}})).error, kLast);
    EXPECT_EQ(user_->Call(4, kAdminNode, Body({{38, I(1)}})).kind, Kind::Empty);
}

// Malformed items in every block: refused, and nothing of the body is stored.
TEST_F(KvaUsers, MalformedBodiesStoreNothing) {
    const std::string before = Load(kUserNode);
    const std::string valid = Body({{110, I(9)}, {42, Body({{1, "changed"}})}});
    std::string manyConstants, manyLogins;
    for (int32_t i = 0; i < 100000; ++i) manyConstants += Body({{19, I(i)}, {13, I(i)}});
    for (int i = 0; i < 1001; ++i) manyLogins += Body({{1, D(101)}, {2, ""}});
    const std::string longLogin(5000, 'a');
    const std::string truncatedBlock = Body({{1, "abcdef"}}).substr(0, 4);
    struct Row {
        const char* what;
        std::string items;
        std::string error = kBad;
    };
    const Row rows[] = {
        {"role of 3 bytes", Body({{38, "abc"}})},
        {"lock of 2 bytes", Body({{52, "ab"}})},
        {"groups of 7 bytes", Body({{34, "1234567"}})},
        {"1001 groups", Body({{34, std::string(8008, '\0')}})},
        {"a key without salt", Body({{115, std::string(32, 'k')}})},
        {"a key of 31 bytes", Body({{115, std::string(31, 'k')}, {116, std::string(16, 's')}})},
        {"an MD5 hash of 15 bytes", Body({{30, std::string(15, 'h')}})},
        {"an MD5 salt of 9 bytes", Body({{31, std::string(9, 'h')}})},
        {"a scale of 4 bytes", Body({{42, Body({{7, I(1)}})}})},
        {"a scale that is no number", Body({{42, Body({{7, D(std::nan(""))}})}})},
        {"an infinite scale", Body({{42, Body({{7, D(HUGE_VAL)}})}})},
        {"a truncated personal block", Body({{42, truncatedBlock}})},
        {"a constant id of 2 bytes", Body({{37, Body({{19, "ab"}})}})},
        {"a double value of 4 bytes", Body({{37, Body({{19, I(1)}, {14, I(1)}})}})},
        {"a null value with data", Body({{37, Body({{19, I(1)}, {17, "x"}})}})},
        {"an odd UTF-16 value", Body({{37, Body({{19, I(1)}, {34, "abc"}})}})},
        {"a selection node without its id", Body({{37, Body({{19, I(1)}, {24, ""}})}})},
        {"a truncated constants block", Body({{37, truncatedBlock}})},
        {"100,000 constants", Body({{37, manyConstants}})},
        {"a database of 4 bytes", Body({{45, Body({{1, I(1)}, {2, ""}})}})},
        {"1001 database logins", Body({{45, manyLogins}})},
        {"an address of 8 bytes", Body({{50, Body({{2, D(1)}})}})},
        {"a truncated address block", Body({{50, truncatedBlock}})},
        {"a start node of 4 bytes", Body({{83, Body({{2, ""}, {151, I(1)}})}})},
        {"a root node without its id", Body({{83, Body({{1, ""}})}})},
        {"a start node that is no number", Body({{83, Body({{2, ""}, {151, D(std::nan(""))}})}})},
        {"a database that is no number", Body({{45, Body({{1, D(std::nan(""))}, {2, ""}})}})},
        {"a right of 4 bytes", Body({{88, I(1)}})},
        {"node types of 6 bytes", Body({{93, "abcdef"}})},
        {"a session flag of 4 bytes", Body({{80, I(1)}})},
        {"a login count of 1 byte", Body({{110, "x"}})},
        {"a login of 5,000 bytes", Body({{33, longLogin}}), "Слишком длинный текст в параметрах запроса"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Outcome o = admin_->Call(4, kUserNode, valid + row.items);
        EXPECT_EQ(o.kind, Kind::Refused);
        EXPECT_EQ(o.error, row.error);
    }
    // A body cut inside its last item.
    const std::string whole = valid + Body({{42, Body({{1, "x"}})}});
    EXPECT_EQ(admin_->Call(4, kUserNode, whole.substr(0, whole.size() - 2)).error, kBad);
    EXPECT_EQ(Load(kUserNode), before);
}

// A user added to the demo works where the demo's own working user does: it makes, renames,
// moves, deletes and changes the nodes of the projects and their tables, does not see the closed
// folder, and meets a refusal in the reference books, which it only reads.
TEST_F(KvaUsers, AnAddedUserOfTheDemoWorksAsItsWorkingUserDoes) {
    constexpr uint32_t kView = 0x1, kInsert = 0x10000000, kDelete = 0x20000000, kModify = 0x40000000;
    constexpr uint32_t kChange = kInsert | kDelete | kModify;
    const struct {
        const char* what;
        double node;
        bool seen;
        uint32_t has, hasNot;
    } rows[] = {
        {"the projects", 100, true, kView | kChange, 0},
        {"a table in them", 101, true, kView | kChange, 0},
        {"a nested folder", 105, true, kView | kChange, 0},
        {"a table in it", 107, true, kView | kChange, 0},
        {"the reference books: read only", 300, true, kView, kChange},
        {"a reference book", 301, true, kView, kChange},
        {"the closed folder", 200, false, 0, 0},
        {"the root", 0, true, kView, kChange},
    };
    auto mask = [](TreeClient& who, double node) -> std::optional<uint32_t> {
        const Outcome o = who.Call(1, node);
        if (o.kind != Kind::Data) return std::nullopt;
        const std::optional<std::string> item = RecordItem(o.data, node, 18);
        return item ? std::optional(As<uint32_t>(*item)) : std::nullopt;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::optional<uint32_t> third = mask(*third_, row.node);
        EXPECT_EQ(third, mask(*user_, row.node)) << "as the demo's working user";
        ASSERT_EQ(third.has_value(), row.seen);
        if (!third) continue;
        EXPECT_EQ(*third & row.has, row.has) << std::hex << *third;
        EXPECT_EQ(*third & row.hasNot, 0u) << std::hex << *third;
    }
}

// The account's "change password at the next login" flag: each login gets the empty 81 just
// before the login answer, until the user's 106 sets a new password.
TEST_F(KvaUsers, ADemandedNewPasswordIsAnnouncedBeforeTheLoginAnswerUntil106) {
    const auto demanded = [](const LoginResult& login) {
        return login.tags.size() >= 2 && login.tags[login.tags.size() - 2] == 81;
    };
    EXPECT_FALSE(demanded(user_->Login())) << "the demo's user needs no new password";
    ASSERT_EQ(admin_->Call(4, kUserNode, Body({{81, "\xff"}})).kind, Kind::Empty);
    for (int login = 0; login < 2; ++login) {
        TreeClient again(*kva_, "user");
        EXPECT_TRUE(demanded(again.Login())) << login;
        EXPECT_EQ(again.Login().tags.back(), 10);
    }
    TreeClient user(*kva_, "user");
    // The same password under a new salt meets the demand as well as another would.
    const std::string salt = "0123456789ABCDEF";
    const kivnet::Sha256Digest key = kivnet::MakePasswordHashSHA256("user", salt, kUserPassword);
    const std::string keyBytes(reinterpret_cast<const char*>(key.data()), key.size());
    ASSERT_EQ(user.Call(106, user.UserId(), Body({{33, "user"}, {115, keyBytes}, {116, salt}})).kind, Kind::Empty);
    TreeClient after(*kva_, "user");
    EXPECT_FALSE(demanded(after.Login()));
    EXPECT_EQ(Item(Load(kUserNode), 81), std::optional<std::string>(std::string(1, '\0')));
}

}  // namespace
}  // namespace kva::test
