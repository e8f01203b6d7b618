/*
 * Checks the notification model: binary payloads of tagged items are parsed into topics holding
 * notifications, merged into a model that lives on between payloads, and the postponed ones are
 * written back out as a payload. The helpers build those payloads item by item, so the order of
 * the Put calls in a test is the order the parser meets them. The fixture gives the model a clock
 * the test sets by hand, which makes arrival times and due times exact. Most checks go through the
 * topic list after each call; the last two tests cover the time text and the field comparison
 * without a model.
 */
#include "kiv/mainwindow/notifications/Notifications.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rtl/tools/streams/TaggedIO.h"

namespace kiv::notify {
namespace {

using Bytes = std::vector<uint8_t>;
using Items = std::function<void(TTaggedWriter&)>;

// Runs fill on a fresh memory writer and returns the bytes. It serves for whole payloads and for
// nested streams alike, since both are plain sequences of tagged items.
Bytes Tagged(const Items& fill) {
    TMemoryTaggedWriter w;
    fill(w);
    return w.ToByteArray();
}

// One notification's nested stream.
Bytes Notify(const std::string& key, const std::string& text, const Items& more = {}) {
    return Tagged([&](TTaggedWriter& w) {
        // The empty item 1 opens the notification and has to come first: a nested stream that
        // starts with another item is refused, as the damaged payload test shows.
        w.PutEmpty(1);
        w.PutString(2, key);
        w.PutString(3, text);
        // Extra items land after the text. The default more is an empty function, and calling that
        // would throw std::bad_function_call, hence the check.
        if (more) more(w);
    });
}

// Two lowercase digits per byte, high half first: 0x1c becomes "1c". Comparing such strings makes
// a mismatch readable in the test output.
std::string Hex(const Bytes& b) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

// The reverse of Hex, except that spaces are dropped first, so expected bytes can be written in
// groups: "0a 08" gives the two bytes 0x0a and 0x08.
Bytes FromHex(const std::string& hex) {
    Bytes b;
    std::string clean;
    for (char c : hex)
        if (c != ' ') clean += c;
    // Testing i + 1 keeps substr on whole pairs and also holds for an empty string, where size() -
    // 1 would wrap around.
    for (size_t i = 0; i + 1 < clean.size(); i += 2)
        b.push_back(static_cast<uint8_t>(std::stoi(clean.substr(i, 2), nullptr, 16)));
    return b;
}

class Notifications : public ::testing::Test {
protected:
    double now = 45000.25;  // 15.03.2023 06:00
    // The lambda reads the fixture's now at the moment the model asks, so a test moves the model's
    // time just by changing now.
    TNotifications model{[this] { return now; }};

    // Looks the topic up by position at each call. When a topic is removed the later ones move up,
    // so the same index may then name another topic.
    TTopic& Topic(size_t i) const { return model.Topics().Get(i); }
    TNotify& Note(size_t topic, size_t i) const { return Topic(topic).NOTIFICATIONS.Get(i); }
};

TEST_F(Notifications, APayloadBecomesTopicsWithTheirNotifications) {
    const Bytes payload = Tagged([](TTaggedWriter& w) {
        w.PutDouble(1, 7);
        w.PutString(2, "Заявки");
        w.PutBytes(3, Bytes{0xAA});
        w.PutDouble(4, 501);
        w.PutString(6, "openOrder");
        // A zero sent as an icon asks for the default picture, while an icon item left out leaves
        // the field 0. The two checks on ICON below tell these cases apart.
        w.PutDouble(7, 0);
        w.PutDouble(8, 0);
        w.PutDouble(9, 3);
        // "a" brings no activation items of its own, so it takes node 501, the function and the
        // parameter that the topic has at this point.
        w.PutBytes(5, Notify("a", "первая"));
        w.PutBytes(5, Notify("b", "вторая", [](TTaggedWriter& n) {
                       n.PutBytes(4, Bytes{0xBB});
                       n.PutDouble(5, 0);
                       n.PutDouble(6, 9);
                       n.PutDouble(7, 502);
                       n.PutString(8, "own");
                       n.PutDouble(9, 77);  // not read
                   }));
        // Activation items after a notification reach only the ones that follow.
        w.PutDouble(4, 600);
        // "c" follows the new node 600 but still takes "openOrder" and 0xAA, as those were not
        // sent again. Its item 10 carries a time, which makes it postponed on arrival.
        w.PutBytes(5, Notify("c", "третья", [](TTaggedWriter& n) {
                       n.PutDouble(5, 4000);
                       n.PutDouble(10, 45001.5);
                   }));
        w.PutString(40, "an item of another tag is skipped");
        // Key 7 again opens a second topic. The empty item 10 marks it as a system one; inside a
        // notification the same tag holds the postpone time instead.
        w.PutDouble(1, 7);
        w.PutEmpty(10);
        w.PutBytes(5, Notify("s", "системная"));
    });
    const TTopicsList list = ParseTopics(payload, now);
    ASSERT_EQ(list.Count(), 2u);
    const TTopic& t = list.Get(0);
    EXPECT_EQ(t.KEY, 7);
    EXPECT_EQ(t.TEXT, "Заявки");
    EXPECT_EQ(t.ICON, kTopicImage) << "an icon 0 is the default topic icon";
    EXPECT_EQ(t.ALERT_ICON, kTopicAlertImage);
    EXPECT_EQ(t.ORDER, 3);
    EXPECT_EQ(t.ACTIVATION_NODE, 600) << "the topic keeps its last value";
    EXPECT_FALSE(t.IS_SYSTEM);
    EXPECT_EQ(t.TIME, now);
    ASSERT_EQ(t.NOTIFICATIONS.Count(), 3u);

    struct Expect {
        std::string key, text;
        double icon, order, node;
        std::string func;
        Bytes param;
        TNotifyState state;
        double postpone;
    };
    const Expect expected[] = {
        {"a", "первая", 0, 0, 501, "openOrder", {0xAA}, tnsAcsepted, 0},
        {"b", "вторая", kNotifyImage, 9, 502, "own", {0xBB}, tnsAcsepted, 0},
        {"c", "третья", 4000, 0, 600, "openOrder", {0xAA}, tnsPostponed, 45001.5},
    };
    for (size_t i = 0; i < 3; ++i) {
        const TNotify& n = t.NOTIFICATIONS.Get(i);
        const Expect& e = expected[i];
        SCOPED_TRACE(e.key);
        EXPECT_EQ(n.KEY, e.key);
        EXPECT_EQ(n.TEXT, e.text);
        EXPECT_EQ(n.ICON, e.icon) << "no icon item leaves 0";
        EXPECT_EQ(n.ORDER, e.order);
        EXPECT_EQ(n.ACTIVATION_NODE, e.node);
        EXPECT_EQ(n.ACTIVATION_FUNC, e.func);
        EXPECT_EQ(n.ACTIVATION_PARAM, e.param);
        EXPECT_EQ(n.STATE, e.state);
        EXPECT_EQ(n.POSTPONE_TIME, e.postpone);
        // The back pointer must name the topic object inside the returned list, not one that was
        // used while parsing.
        EXPECT_EQ(n.TOPIC, &t);
        EXPECT_FALSE(n.HasHistory());
    }
    EXPECT_TRUE(list.Get(1).IS_SYSTEM);
    EXPECT_EQ(list.Get(1).ICON, 0) << "no icon item leaves 0";
}

// Add has to be all or nothing: most of these payloads carry a well formed topic or notification
// before or after the damage, and none of it may show up in the model.
TEST_F(Notifications, ADamagedPayloadIsDroppedWholeAndTheModelStaysAsItWas) {
    const Bytes good = Tagged([](TTaggedWriter& w) {
        w.PutDouble(1, 1);
        w.PutBytes(5, Notify("k", "держится"));
    });
    model.Add(good);
    const Bytes kept = model.PostponedPayload();
    struct Case {
        const char* what;
        Bytes payload;
    };
    Bytes cut = Tagged([](TTaggedWriter& w) {
        w.PutDouble(1, 2);
        w.PutBytes(5, Notify("x", "новая"));
        w.PutString(2, "обрезанная тема");
    });
    // Cuts into the last string only. Topic 2 and its notification before it remain whole, so a
    // parser that applied items as it went would already have added them.
    cut.resize(cut.size() - 3);
    const Case cases[] = {
        {"cut short", cut},
        {"a topic item before the first topic", Tagged([](TTaggedWriter& w) {
             w.PutString(2, "ничья");
             w.PutDouble(1, 2);
             w.PutBytes(5, Notify("x", "новая"));
         })},
        {"a notification item before its opening item", Tagged([](TTaggedWriter& w) {
             w.PutDouble(1, 2);
             w.PutBytes(5, Tagged([](TTaggedWriter& n) {
                            n.PutString(3, "без начала");
                            n.PutEmpty(1);
                        }));
         })},
        {"a topic key of four bytes", Tagged([](TTaggedWriter& w) {
             // PutInt writes four bytes where the key is read as an eight-byte double; the wrong
             // size alone is reason to refuse the payload.
             w.PutInt(1, 2);
             w.PutBytes(5, Notify("x", "новая"));
         })},
        {"a postpone time of four bytes", Tagged([](TTaggedWriter& w) {
             w.PutDouble(1, 2);
             w.PutBytes(5, Notify("x", "новая", [](TTaggedWriter& n) { n.PutInt(10, 1); }));
         })},
        {"a system mark with data", Tagged([](TTaggedWriter& w) {
             w.PutDouble(1, 2);
             w.PutBytes(5, Notify("x", "новая"));
             w.PutInt(10, 1);
         })},
        {"a nested stream cut short", Tagged([](TTaggedWriter& w) {
             w.PutDouble(1, 2);
             Bytes n = Notify("x", "новая");
             // The shortened stream is wrapped only afterwards, so the outer item's length is
             // right and the damage can be found only by reading the nested stream.
             n.pop_back();
             w.PutBytes(5, n);
         })},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(model.Add(c.payload), TaggedReaderException) << c.what;
        ASSERT_EQ(model.Topics().Count(), 1u) << c.what;
        EXPECT_EQ(Topic(0).KEY, 1) << c.what;
        EXPECT_EQ(Topic(0).NOTIFICATIONS.Count(), 1u) << c.what;
        EXPECT_EQ(model.PostponedPayload(), kept) << c.what;
    }
}

TEST_F(Notifications, ARepeatedPayloadKeepsStatesAndAChangedNotificationGetsHistory) {
    auto payload = [](const std::string& text) {
        return Tagged([&](TTaggedWriter& w) {
            w.PutDouble(1, 5);
            w.PutString(2, "Тема");
            w.PutDouble(4, 900);
            w.PutBytes(5, Notify("k", text));
            w.PutBytes(5, Notify("other", "как была"));
        });
    };
    EXPECT_TRUE(model.Add(payload("v0")).hasNotifications);
    // This reference is used to the end of the test, across more than twenty Add calls. It stays
    // valid because a changed notification is updated in place rather than replaced.
    TNotify& k = Note(0, 0);
    EXPECT_TRUE(model.MarkRead(k));
    model.Postpone(Note(0, 1), 45002);
    model.Add(payload("v0"));
    ASSERT_EQ(model.Topics().Count(), 1u);
    EXPECT_EQ(&Note(0, 0), &k) << "the kept notification stays";
    EXPECT_EQ(k.STATE, tnsReaded) << "an unchanged notification keeps its state";
    EXPECT_FALSE(k.HasHistory());

    const double received = k.TIME;
    // Half a day passes so that the two arrival times differ: the history entry must keep 45000.25
    // while the changed notification gets 45000.75.
    now += 0.5;
    // Postponed just before the change, so the history entry can be seen to take the old state.
    // The notification itself returns to the new state yet keeps 45003 as its postpone time.
    model.Postpone(k, 45003);
    model.Add(payload("v1"));
    EXPECT_EQ(k.TEXT, "v1");
    EXPECT_EQ(k.STATE, tnsAcsepted) << "a changed notification is new again";
    EXPECT_EQ(k.TIME, now);
    EXPECT_EQ(k.KEY, "k");
    EXPECT_EQ(k.ACTIVATION_NODE, 900);
    EXPECT_EQ(k.POSTPONE_TIME, 45003) << "the postpone time stays";
    ASSERT_EQ(k.HISTORY.Count(), 1u);
    EXPECT_EQ(k.HISTORY.Get(0).TEXT, "v0");
    EXPECT_EQ(k.HISTORY.Get(0).TIME, received);
    EXPECT_EQ(k.HISTORY.Get(0).STATE, tnsPostponed);
    EXPECT_FALSE(k.HISTORY.Get(0).HasHistory());
    EXPECT_EQ(Note(0, 1).STATE, tnsPostponed) << "the unchanged one keeps its state";

    // Each change moves the previous text into the history. With v0 already there, these twenty
    // calls add v1 to v20, which makes 21 entries, one above the limit.
    for (int i = 2; i <= 21; ++i) model.Add(payload("v" + std::to_string(i)));
    ASSERT_EQ(k.HISTORY.Count(), kMaxHistory);
    EXPECT_EQ(k.HISTORY.Get(0).TEXT, "v1") << "the 21st change dropped the oldest entry, v0";
    EXPECT_EQ(k.HISTORY.Last().TEXT, "v20");
    EXPECT_EQ(k.TEXT, "v21");
}

// A topic is identified by its key together with its system mark, so key 3 can stand for two
// topics at once, and both merging and deleting need the pair.
TEST_F(Notifications, TopicsOfOneKeyAreKeptApartBySystemKindAndNewNotificationsJoinTheirTopic) {
    auto payload = [](bool system, const std::string& key) {
        return Tagged([&](TTaggedWriter& w) {
            w.PutDouble(1, 3);
            w.PutString(2, system ? "системная" : "обычная");
            if (system) w.PutEmpty(10);
            w.PutBytes(5, Notify(key, key));
        });
    };
    model.Add(payload(false, "a"));
    model.Add(payload(true, "b"));
    model.Add(payload(false, "c"));
    ASSERT_EQ(model.Topics().Count(), 2u);
    EXPECT_FALSE(Topic(0).IS_SYSTEM);
    EXPECT_TRUE(Topic(1).IS_SYSTEM);
    ASSERT_EQ(Topic(0).NOTIFICATIONS.Count(), 2u);
    EXPECT_EQ(Note(0, 1).KEY, "c");
    EXPECT_EQ(Note(0, 1).TOPIC, &Topic(0)) << "a moved notification names the topic that holds it";
    // The counts are all notifications, those not read, and topics: "a" and "c" in the ordinary
    // topic plus "b" in the system one give 3, 3 and 2.
    EXPECT_EQ(CountNotifications(model.Topics()), (TNotifyCounts{3, 3, 2}));

    // The notification deleted is the one of its own topic, not of the other kind's.
    EXPECT_FALSE(model.DeleteNotify(Note(1, 0)));
    ASSERT_EQ(model.Topics().Count(), 1u) << "a topic left without notifications goes";
    EXPECT_FALSE(Topic(0).IS_SYSTEM);
    // Deleting a topic that is not there changes nothing; the ordinary topic with the same key
    // must survive this call.
    model.DeleteTopic(3, true);
    EXPECT_EQ(model.Topics().Count(), 1u) << "no system topic of that key is left";
    model.DeleteTopic(3, false);
    EXPECT_TRUE(model.Topics().Empty());
}

TEST_F(Notifications, KeptTopicsOfOnlyPostponedNotificationsGoWhenAPayloadDoesNotNameThem) {
    auto topic = [](double key, const char* notification) {
        return Tagged([&](TTaggedWriter& w) {
            w.PutDouble(1, key);
            // With nullptr the payload names the topic but holds no notification for it.
            if (notification) w.PutBytes(5, Notify(notification, "текст"));
        });
    };
    model.Add(topic(1, "n"));
    model.Add(topic(2, "n"));
    model.Add(topic(3, "n"));
    model.Postpone(Note(0, 0), 45010);
    model.Postpone(Note(1, 0), 45010);
    // Topic 2 is named with a new notification and topic 3 has one that is not postponed: both
    // stay; topic 1 held only postponed ones and is not named.
    EXPECT_TRUE(model.Add(topic(2, "m")).hasNotifications);
    // With topic 1 gone, topic 2 is now at index 0 and topic 3 at index 1, which the indexes below
    // rely on.
    ASSERT_EQ(model.Topics().Count(), 2u);
    EXPECT_EQ(Topic(0).KEY, 2);
    EXPECT_EQ(Topic(0).NOTIFICATIONS.Count(), 2u);
    EXPECT_EQ(Topic(1).KEY, 3);
    // A topic named without notifications is dropped from the payload first, so it names nothing.
    model.Postpone(Note(0, 1), 45010);
    // Topic 2 now holds "n" and "m", both postponed. The empty topic in the payload does not count
    // as naming it, so it goes, while topic 3 stays for its notification that is not postponed.
    const TAddResult added = model.Add(topic(2, nullptr));
    EXPECT_FALSE(added.hasNotifications) << "a payload of empty topics announces nothing";
    ASSERT_EQ(model.Topics().Count(), 1u);
    EXPECT_EQ(Topic(0).KEY, 3);
    model.Add(topic(9, nullptr));
    EXPECT_EQ(model.Topics().Count(), 1u) << "a topic with a notification that is not postponed stays";
}

TEST_F(Notifications, PostponedNotificationsFallDueOnceTheirTimeComes) {
    model.Add(Tagged([](TTaggedWriter& w) {
        w.PutDouble(1, 1);
        w.PutBytes(5, Notify("a", "a"));
        w.PutBytes(5, Notify("b", "b"));
    }));
    // Times are counted in days, so 1.0 / 1440 is one minute. Adding the same value to now later
    // gives exactly the same double, which lets the test hit the due moment itself.
    model.Postpone(Note(0, 0), now + 1.0 / 1440);
    model.Postpone(Note(0, 1), now + 2.0 / 1440);
    EXPECT_FALSE(model.MarkRead(Note(0, 0))) << "a postponed notification is not marked read";
    EXPECT_EQ(Note(0, 0).STATE, tnsPostponed);
    EXPECT_TRUE(model.IsNeedAnimate(true)) << "a postponed last notification is not a read one";
    EXPECT_FALSE(model.ShowPostponedNotify());
    now += 1.0 / 1440;
    EXPECT_TRUE(model.ShowPostponedNotify()) << "due at its very moment";
    EXPECT_EQ(Note(0, 0).STATE, tnsAcsepted);
    EXPECT_EQ(Note(0, 1).STATE, tnsPostponed);
    // Falling due turned the first one back into a new notification, so it is not reported again,
    // and the second still has a minute to go.
    EXPECT_FALSE(model.ShowPostponedNotify()) << "once";
    EXPECT_EQ(CountNotifications(model.Topics()), (TNotifyCounts{2, 2, 1})) << "postponed ones count as not read";
}

TEST_F(Notifications, TheTrayBlinksWhileSomeTopicsLastNotificationIsNotRead) {
    EXPECT_FALSE(model.IsNeedAnimate(true)) << "nothing known";
    model.Add(Tagged([](TTaggedWriter& w) {
        w.PutDouble(1, 1);
        w.PutBytes(5, Notify("a", "a"));
        w.PutBytes(5, Notify("b", "b"));
    }));
    EXPECT_TRUE(model.IsNeedAnimate(true));
    EXPECT_FALSE(model.IsNeedAnimate(false)) << "no blinking while balloons are not allowed";
    // "b" is the topic's last notification. Reading it stops the blinking although "a" is still
    // unread.
    model.MarkRead(Note(0, 1));
    EXPECT_FALSE(model.IsNeedAnimate(true)) << "only the last notification of a topic counts";
    model.MarkRead(Note(0, 0));
    EXPECT_EQ(CountNotifications(model.Topics()), (TNotifyCounts{2, 0, 1}));
}

TEST_F(Notifications, TheStoredListHoldsThePostponedNotificationsInTheirOwnItemOrder) {
    model.Add(Tagged([](TTaggedWriter& w) {
        w.PutDouble(1, 7);
        w.PutString(2, "T");
        w.PutBytes(3, Bytes{0xAA});
        w.PutDouble(4, 5);
        w.PutString(6, "f");
        w.PutDouble(7, 0);
        w.PutDouble(8, 0);
        w.PutDouble(9, 1);
        w.PutEmpty(10);
        w.PutBytes(5, Notify("k", "n", [](TTaggedWriter& n) {
                       n.PutDouble(5, 0);
                       n.PutDouble(6, 2);
                   }));
        // "k2" shares the topic with the postponed one and topic 8 has nothing postponed, so
        // neither may appear in the stored bytes.
        w.PutBytes(5, Notify("k2", "not postponed"));
        w.PutDouble(1, 8);
        w.PutBytes(5, Notify("z", "not postponed either"));
    }));
    EXPECT_TRUE(model.PostponedPayload().empty()) << "nothing postponed, nothing stored";
    model.Postpone(Note(0, 0), 45000.5);
    const std::string golden =
        "0108 0000000000001c40  0201 54  0301 aa  0408 0000000000001440  0601 66  0708 000000000048ab40"
        "0808 000000000052ab40  0908 000000000000f03f  0a00"
        "0536  0100  0201 6b  0301 6e  0401 aa  0708 0000000000001440  0801 66  0508 000000000044ab40"
        "0a08 0000000010f9e540  0608 0000000000000040";
    // The expected text goes through bytes and back only to lose its spaces, so both sides have
    // the same form.
    EXPECT_EQ(Hex(model.PostponedPayload()), Hex(FromHex(golden)));

    // Read back, the stored list gives the postponed notification again.
    const TTopicsList back = ParseTopics(model.PostponedPayload(), now);
    ASSERT_EQ(back.Count(), 1u);
    ASSERT_EQ(back.Get(0).NOTIFICATIONS.Count(), 1u);
    const TNotify& n = back.Get(0).NOTIFICATIONS.Get(0);
    EXPECT_EQ(n.STATE, tnsPostponed);
    EXPECT_EQ(n.POSTPONE_TIME, 45000.5);
    EXPECT_TRUE(back.Get(0).IS_SYSTEM);
    // SameNotify ignores state and times, which is why those are checked separately above.
    EXPECT_TRUE(SameNotify(n, Note(0, 0)));

    // The result tells whether a postponed notification was deleted. "k2" still keeps the topic in
    // the model, but the stored list becomes empty.
    EXPECT_TRUE(model.DeleteNotify(Note(0, 0))) << "a postponed one: the stored list is to be written again";
    EXPECT_TRUE(model.PostponedPayload().empty());
}

TEST(NotifyTime, TodayShowsTheTimeOfDayOtherDaysTheDate) {
    struct Case {
        double time, now;
        const char* shown;
    };
    // The whole part of a time is the day and the fraction the time of day: 45001.75 is the day
    // after 15.03.2023 at 0.75 * 24 = 18:00. Only the day decides the form, so 45000.0 seen at
    // 45000.99 is still today, and a later day shows its date just as an earlier one does.
    const Case cases[] = {
        {45000.5, 45000.25, "сегодня в 12:00"},
        {45000.0, 45000.99, "сегодня в 00:00"},
        {45001.75, 45000.5, "16.03.2023 18:00"},
        {44999.5, 45000.5, "14.03.2023 12:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatNotifyTime(c.time, c.now), c.shown) << c.time;
}

TEST(SameNotify, ComparesTheShownFieldsOnly) {
    TNotify a(1), b(2);
    a.TEXT = b.TEXT = "t";
    a.KEY = "x";
    a.ACTIVATION_NODE = 5;
    a.STATE = tnsReaded;
    EXPECT_TRUE(SameNotify(a, b)) << "key, node, time and state are not compared";
    // Each entry alters a single field. The activation function and parameter count as a
    // difference, although the activation node does not.
    const std::function<void(TNotify&)> changes[] = {
        [](TNotify& n) { n.TEXT = "u"; }, [](TNotify& n) { n.ACTIVATION_PARAM = {1}; },
        [](TNotify& n) { n.ICON = 1; },   [](TNotify& n) { n.ALERT_ICON = 1; },
        [](TNotify& n) { n.ORDER = 1; },  [](TNotify& n) { n.ACTIVATION_FUNC = "g"; },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        // A new object for each pass, equal to a in the compared fields until the change is
        // applied, so a failure points to exactly one field.
        TNotify c(1);
        c.TEXT = "t";
        changes[i](c);
        EXPECT_FALSE(SameNotify(a, c)) << i;
    }
}

}  // namespace
}  // namespace kiv::notify
