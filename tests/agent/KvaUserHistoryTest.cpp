// kva's per-user requests through the wire: the history of changes to users (124), which kva
// writes itself with each change; a user's start content (116); and a user's own settings by
// number (137, 138).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "KvaUsersSuite.h"

namespace kva::test {
namespace {

using Kind = Outcome::Kind;
using Items = std::vector<std::pair<uint8_t, std::string>>;

// Doubles, because node and group numbers travel as 8-byte doubles through D().
constexpr double kAdminNode = 30, kUserNode = 40, kAdmins = 21, kEveryone = 20;

// The current UTC time in days, with the time of day as the fraction: 1970-01-02 12:00 gives
// 25570.5. It is cut to whole milliseconds, so two calls close together may return the same value.
double NowDays() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()) /
               86400000.0 +
           25569.0;
}

// The four raw bytes of the number in the machine's own order; Ints joins them without separators,
// so Ints({1, 2}) is eight bytes.
std::string I(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string Ints(std::initializer_list<int32_t> v) {
    std::string out;
    for (int32_t i : v) out += I(i);
    return out;
}

// The reply of 124 with every change's time (item 1 of a change) zeroed, as hex.
std::string WithoutTimes(const std::string& reply) {
    std::string out;
    // Only item 7 is opened, as it holds the changes. Each time is replaced by a zero of the same
    // size, so the lengths stay as they were, and the other items are encoded again unchanged.
    for (auto [tag, data] : ItemsOf(reply)) {
        if (tag == 7) {
            std::string mods;
            for (auto [mtag, mdata] : ItemsOf(data)) {
                if (mtag == 1) mdata = D(0);
                mods += kivnet::EncodeItems({{mtag, mdata}});
            }
            data = mods;
        }
        out += kivnet::EncodeItems({{tag, data}});
    }
    return Hex(out);
}

// One change as WithoutTimes leaves it, in hex. The group is left out when there is none, but the
// note is always written, even empty, and stands before the operation (5, then 4).
std::string Change(double author, int32_t operation, std::optional<double> group = {}, const std::string& note = {}) {
    std::string out = Hex(kivnet::EncodeItems({{1, D(0)}, {2, D(author)}}));
    if (group) out += Hex(kivnet::EncodeItems({{3, D(*group)}}));
    return out + Hex(kivnet::EncodeItems({{5, note}, {4, I(operation)}}));
}

class KvaUserHistoryTest : public KvaUsersSuite {
protected:
    // Asks as the administrator, since others are refused.
    static Outcome History(const std::string& body) { return admin_->Call(124, 0, body); }
};

TEST_F(KvaUserHistoryTest, ScriptedChangesAreListedByPeriodAndKind) {
    const double start = NowDays();
    // Times are cut to milliseconds, so the pauses keep successive changes apart.
    auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
    ASSERT_EQ(admin_->Call(4, kUserNode, Body({{52, std::string(1, '\1')}})).kind, Kind::Empty);  // lock
    pause();
    ASSERT_EQ(admin_->Call(4, kUserNode, Body({{34, D(kEveryone) + D(kAdmins)}})).kind, Kind::Empty);  // role
    pause();
    // Has a pause on either side, so the role change falls clearly before this moment and the
    // password change after it.
    const double afterRole = NowDays();
    pause();
    const Outcome password =
        admin_->Call(4, kUserNode, Body({{115, std::string(32, 'k')}, {116, std::string(16, 's')}}));
    ASSERT_EQ(password.kind, Kind::Empty) << password.error;
    pause();
    ASSERT_EQ(admin_->Call(4, kUserNode, Body({{42, Body({{1, Ansi("Петров Пётр")}})}})).kind, Kind::Empty);
    // A day ahead, so that all the changes above lie within the period; the period starting here
    // is used below as one with no changes.
    const double end = NowDays() + 1;

    const std::string target = Hex(kivnet::EncodeItems({{3, D(kUserNode)}, {4, "user"}, {5, I(3)}}));
    const std::string lock = Change(kAdminNode, 3), role = Change(kAdminNode, 2, kAdmins), key = Change(kAdminNode, 5),
                      personal = Change(kAdminNode, 8, {}, Ansi("ФИО, Подразделение"));
    auto expected = [&](const std::string& mods) {
        // Builds the header of item 7 by encoding as many zero bytes as mods has (two hex digits
        // each) and keeping four digits, the tag and a one-byte length. Lock and key together are
        // 56 bytes, so the header is 0738.
        return target + Hex(kivnet::EncodeItems({{7, std::string(mods.size() / 2, '\0')}})).substr(0, 4) + mods;
    };
    // Item 4 of a request lists the kinds wanted, but lock and key come whatever it says, even
    // when it is empty. The role needs 1 and 2 here, the personal data 8. The end of the period
    // (2) and the user (3) may be left out.
    struct Case {
        const char* what;
        std::string body;
        std::string mods;
    } cases[] = {
        {"all kinds", Body({{1, D(start)}, {2, D(end)}, {4, Ints({1, 2, 6, 7, 8})}}), lock + role + key + personal},
        {"from the password on", Body({{1, D(afterRole)}, {2, D(end)}, {4, Ints({1, 2, 6, 7, 8})}}), key + personal},
        {"roles only", Body({{1, D(start)}, {4, Ints({1, 2})}}), lock + role + key},
        {"no kind ticked", Body({{1, D(start)}, {2, D(end)}, {4, ""}}), lock + key},
        {"one user", Body({{1, D(start)}, {3, D(kUserNode)}, {4, Ints({8})}}), lock + key + personal},
    };
    for (const Case& c : cases) {
        const Outcome o = History(c.body);
        ASSERT_EQ(o.kind, Kind::Data) << c.what << ": " << o.error;
        EXPECT_EQ(WithoutTimes(o.data), expected(c.mods)) << c.what;
    }
    // Item 3 selects by the user changed, not by the author: the administrator made all these
    // changes, yet none was made to him.
    EXPECT_EQ(History(Body({{1, D(start)}, {3, D(kAdminNode)}, {4, Ints({1, 2, 6, 7, 8})}})).kind, Kind::Empty);
    EXPECT_EQ(History(Body({{1, D(end)}, {4, ""}})).kind, Kind::Empty);
    // Times come in order, within the period.
    double last = start;
    for (const auto& [tag, data] : ItemsOf(*Item(History(cases[0].body).data, 7))) {
        // The reply is read raw here, as WithoutTimes would have zeroed the very times being
        // checked.
        if (tag != 1) continue;
        EXPECT_GE(As<double>(data), last);
        last = As<double>(data);
    }
    EXPECT_LT(last, end);
    // Undo the role, as the next tests expect the demo user.
    ASSERT_EQ(admin_->Call(4, kUserNode, Body({{34, D(kEveryone)}, {52, std::string(1, '\0')}})).kind, Kind::Empty);
    // end - 1 is the moment end was taken, so the changes listed earlier are left out. Taking the
    // group away is recorded as operation 1, where giving it was 2.
    const std::string undo = *Item(History(Body({{1, D(end - 1)}, {3, D(kUserNode)}, {4, Ints({1})}})).data, 7);
    // undo is wrapped in an item 7 again because WithoutTimes looks for times only there. A
    // search, not an equality, since the same call also unlocked the user.
    EXPECT_NE(WithoutTimes(kivnet::EncodeItems({{7, undo}})).find(Change(kAdminNode, 1, kAdmins)), std::string::npos);
}

TEST_F(KvaUserHistoryTest, HistoryIsForAdministratorsWithWellFormedBodies) {
    // The body is well formed, so the refusal can only come from the rights.
    EXPECT_EQ(user_->Call(124, 0, Body({{1, D(0)}, {4, ""}})).error, "Операция доступна только администраторам");
    const std::string bad = "Неверный формат параметров запроса";
    EXPECT_EQ(History(Body({{4, ""}})).error, bad);
    // Item 4 may be empty but not missing.
    EXPECT_EQ(History(Body({{1, D(0)}})).error, bad);
    EXPECT_EQ(History(Body({{1, "abc"}, {4, ""}})).error, bad);
    // Three bytes make no whole int32; the next case has a node number with a fraction.
    EXPECT_EQ(History(Body({{1, D(0)}, {4, "abc"}})).error, bad);
    EXPECT_EQ(History(Body({{1, D(0)}, {3, D(0.5)}, {4, ""}})).error, bad);
}

TEST_F(KvaUserHistoryTest, OwnPasswordChangeAndConstantsAreRecorded) {
    const double start = NowDays();
    // The user changes his own node, so the author expected below is kUserNode.
    ASSERT_EQ(user_->Call(4, kUserNode, Body({{37, Body({{19, I(2)}, {13, I(9)}})}})).kind, Kind::Empty);
    const Outcome o = History(Body({{1, D(start)}, {3, D(kUserNode)}, {4, Ints({6})}}));
    ASSERT_EQ(o.kind, Kind::Data) << o.error;
    EXPECT_NE(WithoutTimes(o.data).find(Change(kUserNode, 6, {}, Ansi("Константы: 2"))), std::string::npos)
        << WithoutTimes(o.data);
}

TEST_F(KvaUserHistoryTest, StartContentOfAUser) {
    // The user's own start-up settings: start node 105 with command 0, start script 42.
    const Outcome own = user_->Call(116, kUserNode);
    ASSERT_EQ(own.kind, Kind::Data) << own.error;
    // The numbers are little-endian doubles: 0000000000405a40 is 105 and 0000000000004540 is 42,
    // and 030400000000 is item 3 with the int32 0. The administrator's reply below ends after the
    // command, with no script.
    EXPECT_EQ(Hex(own.data),
              "0200"
              "9708"
              "0000000000405a40"
              "030400000000"
              "0400"
              "9708"
              "0000000000004540");
    EXPECT_EQ(admin_->Call(116, kUserNode).data, own.data);
    // The administrator inherits his from the group of all users (start node 100, command 1).
    EXPECT_EQ(Hex(admin_->Call(116, kAdminNode).data),
              "0200"
              "9708"
              "0000000000005940"
              "030401000000");
    // A user may read his own start content but not another's, while the administrator read the
    // user's above.
    EXPECT_EQ(user_->Call(116, kAdminNode).error, "Операция доступна только администраторам");
    EXPECT_EQ(admin_->Call(116, 999).error, "Пользователь 999 не найден");
}

TEST_F(KvaUserHistoryTest, OwnSettingsByNumber) {
    // The literal is split because a hex escape takes every hex digit that follows: joined, the F
    // of Firefox would become part of \x0b.
    const std::string browser = Body({{1,
                                       "\x07\x0b"
                                       "Firefox"},
                                      {2, I(1)}});
    // A setting never stored reads as empty, not as an error.
    EXPECT_EQ(user_->Call(137, 0, Body({{1, I(90)}})).kind, Kind::Empty);
    // For 138 the value is the first body and the setting's number goes in the second; 137 has the
    // number in its first.
    ASSERT_EQ(user_->Call(138, 0, browser, Body({{1, I(90)}})).kind, Kind::Empty);
    EXPECT_EQ(user_->Call(137, 0, Body({{1, I(90)}})).data, browser);
    // Each user has his own; another number is another setting.
    EXPECT_EQ(admin_->Call(137, 0, Body({{1, I(90)}})).kind, Kind::Empty);
    EXPECT_EQ(user_->Call(137, 0, Body({{1, I(91)}})).kind, Kind::Empty);
    // Storing again replaces the whole value: the next read has only item 2, with nothing left of
    // the browser.
    ASSERT_EQ(user_->Call(138, 0, Body({{2, I(2)}}), Body({{1, I(90)}})).kind, Kind::Empty);
    EXPECT_EQ(user_->Call(137, 0, Body({{1, I(90)}})).data, Body({{2, I(2)}}));
    const std::string bad = "Неверный формат параметров запроса";
    EXPECT_EQ(user_->Call(137, 0).error, bad);
    EXPECT_EQ(user_->Call(137, 0, Body({{1, "ab"}})).error, bad);
    // The value alone is not enough: without the second body there is no number to store it under.
    EXPECT_EQ(user_->Call(138, 0, browser).error, bad);
    // 1048577 bytes, one over the limit.
    EXPECT_EQ(user_->Call(138, 0, std::string((1 << 20) + 1, 'v'), Body({{1, I(90)}})).error,
              "Слишком длинное значение настройки пользователя (больше 1 МиБ)");
    // The refused writes must have left the stored value as it was.
    EXPECT_EQ(user_->Call(137, 0, Body({{1, I(90)}})).data, Body({{2, I(2)}}));
}

}  // namespace
}  // namespace kva::test
