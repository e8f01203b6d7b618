/*
 * Turns tagged payloads into topics and merges them into the one list that TNotifications keeps.
 * ParseTopics and ReadNotify first build a separate list, so an exception while reading leaves
 * topics_ as it was; Add then drops empty topics, prunes topics_ and merges the rest. Topics and
 * notifications live behind unique pointers, so moving them between lists keeps their addresses,
 * and with them the TOPIC pointers, valid. WritePostponedTopics writes the postponed part back
 * with the same items, so ParseTopics can read it again. Due times are compared with the clock
 * handed to the constructor.
 */
#include "kiv/mainwindow/notifications/Notifications.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv::notify {

namespace {

// The payload's topic items.
enum : TBinTag {
    tagTopicKey = 1,
    tagTopicText = 2,
    tagTopicParam = 3,
    tagTopicNode = 4,
    // The value is a whole nested stream with its own numbering, the second enum: item 2 is a text
    // out here but a key in there.
    tagTopicNotify = 5,
    tagTopicFunc = 6,
    tagTopicIcon = 7,
    tagTopicAlertIcon = 8,
    tagTopicOrder = 9,
    tagTopicSystem = 10,
};
// The items of one notification's nested stream.
enum : TBinTag {
    tagNotifyStart = 1,
    tagNotifyKey = 2,
    tagNotifyText = 3,
    tagNotifyParam = 4,
    tagNotifyIcon = 5,
    tagNotifyOrder = 6,
    tagNotifyNode = 7,
    tagNotifyFunc = 8,
    // There is no 9, and ReadNotify skips that number as it skips those above 10. The presence of
    // this item is what makes a notification postponed; no state is stored.
    tagNotifyPostpone = 10,
};

// Zero stands for no icon: with the fallback 3490, 0 gives 3490 and 12 stays 12. This runs only
// when the icon item is present; without it the field keeps its initial 0.
double IconOrDefault(double icon, int32_t fallback) { return icon == 0 ? fallback : icon; }

// An item of a topic or a notification before its opening item has nowhere to go: the server
// opens every one first, so such a payload is taken as damaged.
[[noreturn]] void NothingOpen(TBinTag tag, const char* what) {
    // For a topic text that comes first the message reads "Notification payload: item 2 before the
    // first topic".
    throw TaggedReaderException("Notification payload: item " + std::to_string(tag) + " before the first " + what);
}

// Appends the notifications of one nested stream to the topic. The loop ends at tag 0. The notify
// pointer survives further additions because a growing list moves its unique pointers, not the
// notifications.
void ReadNotify(std::span<const uint8_t> bytes, TTopic& topic, double now) {
    TMemoryTaggedReader reader(bytes.data(), bytes.size());
    TNotify* notify = nullptr;
    while (const TBinTag tag = reader.NextTag()) {
        if (tag == tagNotifyStart) {
            reader.GetEmpty(tag);
            auto made = std::make_unique<TNotify>(now);
            // The topic's values as read so far become the defaults, which the notification's own
            // node, function and parameter items replace. Topic items that follow the nested
            // stream do not reach notifications already made.
            made->ACTIVATION_NODE = topic.ACTIVATION_NODE;
            made->ACTIVATION_FUNC = topic.ACTIVATION_FUNC;
            made->ACTIVATION_PARAM = topic.ACTIVATION_PARAM;
            notify = &topic.AddNotify(std::move(made));
            continue;
        }
        const bool known = tag <= tagNotifyPostpone && tag != 9;
        // Unknown items are skipped before the check for an open notification, so they are
        // tolerated even ahead of the first start item.
        if (!known) {
            reader.Skip();
            continue;
        }
        if (!notify) NothingOpen(tag, "notification");
        switch (tag) {
            case tagNotifyKey: notify->KEY = reader.GetString(tag); break;
            case tagNotifyText: notify->TEXT = reader.GetString(tag); break;
            case tagNotifyParam: notify->ACTIVATION_PARAM = reader.GetBytes(tag); break;
            case tagNotifyIcon: notify->ICON = IconOrDefault(reader.GetDouble(tag), kNotifyImage); break;
            case tagNotifyOrder: notify->ORDER = reader.GetDouble(tag); break;
            case tagNotifyNode: notify->ACTIVATION_NODE = reader.GetDouble(tag); break;
            case tagNotifyFunc: notify->ACTIVATION_FUNC = reader.GetString(tag); break;
            case tagNotifyPostpone:
                notify->POSTPONE_TIME = reader.GetDouble(tag);
                notify->STATE = tnsPostponed;
                break;
        }
    }
}

// The postpone item is written whatever the state, so anything written here is read back as
// postponed; the caller passes only postponed notifications. TIME and HISTORY are not stored:
// after reading, TIME is the moment given to ParseTopics and the history is empty.
void WriteNotify(TTaggedWriter& w, const TNotify& n) {
    w.PutEmpty(tagNotifyStart);
    w.PutString(tagNotifyKey, n.KEY);
    w.PutString(tagNotifyText, n.TEXT);
    w.PutBytes(tagNotifyParam, n.ACTIVATION_PARAM);
    w.PutDouble(tagNotifyNode, n.ACTIVATION_NODE);
    w.PutString(tagNotifyFunc, n.ACTIVATION_FUNC);
    w.PutDouble(tagNotifyIcon, n.ICON);
    w.PutDouble(tagNotifyPostpone, n.POSTPONE_TIME);
    w.PutDouble(tagNotifyOrder, n.ORDER);
}

}  // namespace

// MergeNotifications stores such a copy as the earlier version. Leaving the history out keeps
// versions from nesting inside versions. The fields are copied by hand because the owning list
// inside makes TNotify uncopyable, so a new field has to be added here as well.
std::unique_ptr<TNotify> TNotify::GetNotifyWithoutHistory() const {
    auto copy = std::make_unique<TNotify>(TIME);
    copy->KEY = KEY;
    copy->TOPIC = TOPIC;
    copy->ICON = ICON;
    copy->ALERT_ICON = ALERT_ICON;
    copy->ORDER = ORDER;
    copy->STATE = STATE;
    copy->POSTPONE_TIME = POSTPONE_TIME;
    copy->TEXT = TEXT;
    copy->ACTIVATION_FUNC = ACTIVATION_FUNC;
    copy->ACTIVATION_NODE = ACTIVATION_NODE;
    copy->ACTIVATION_PARAM = ACTIVATION_PARAM;
    return copy;
}

bool TTopic::HasPostponedNotify() const {
    return std::any_of(NOTIFICATIONS.begin(), NOTIFICATIONS.end(),
                       [](const auto& n) { return n->STATE == tnsPostponed; });
}

// Not the opposite of HasPostponedNotify: a topic with both kinds answers true to both, an empty
// one false to both.
bool TTopic::HasNotPostponedNotify() const {
    return std::any_of(NOTIFICATIONS.begin(), NOTIFICATIONS.end(),
                       [](const auto& n) { return n->STATE != tnsPostponed; });
}

TNotify& TTopic::AddNotify(std::unique_ptr<TNotify> notify) {
    // A moved notification names the topic that now holds it, not the list it came from.
    notify->TOPIC = this;
    return NOTIFICATIONS.Add(std::move(notify));
}

TTopicsList ParseTopics(std::span<const uint8_t> payload, double now) {
    TTopicsList list;
    TMemoryTaggedReader reader(payload.data(), payload.size());
    TTopic* topic = nullptr;
    while (const TBinTag tag = reader.NextTag()) {
        if (tag == tagTopicKey) {
            auto made = std::make_unique<TTopic>(now);
            made->KEY = reader.GetDouble(tag);
            // Every key item opens a new topic, even for a key already seen; FindAndCompareNotify
            // joins the repeats later.
            topic = &list.Add(std::move(made));
            continue;
        }
        // Items with higher numbers are passed over, with or without an open topic.
        if (tag > tagTopicSystem) {
            reader.Skip();
            continue;
        }
        if (!topic) NothingOpen(tag, "topic");
        switch (tag) {
            case tagTopicText: topic->TEXT = reader.GetString(tag); break;
            case tagTopicParam: topic->ACTIVATION_PARAM = reader.GetBytes(tag); break;
            case tagTopicNode: topic->ACTIVATION_NODE = reader.GetDouble(tag); break;
            case tagTopicNotify: ReadNotify(reader.GetBytes(tag), *topic, now); break;
            case tagTopicFunc: topic->ACTIVATION_FUNC = reader.GetString(tag); break;
            case tagTopicIcon: topic->ICON = IconOrDefault(reader.GetDouble(tag), kTopicImage); break;
            case tagTopicAlertIcon: topic->ALERT_ICON = IconOrDefault(reader.GetDouble(tag), kTopicAlertImage); break;
            case tagTopicOrder: topic->ORDER = reader.GetDouble(tag); break;
            case tagTopicSystem:
                reader.GetEmpty(tag);
                topic->IS_SYSTEM = true;
                break;
        }
    }
    return list;
}

std::vector<uint8_t> WritePostponedTopics(const TTopicsList& topics) {
    TMemoryTaggedWriter w;
    for (const auto& t : topics) {
        if (!t->HasPostponedNotify()) continue;
        // The key goes first because ParseTopics opens a topic on it and rejects other known items
        // before it.
        w.PutDouble(tagTopicKey, t->KEY);
        w.PutString(tagTopicText, t->TEXT);
        w.PutBytes(tagTopicParam, t->ACTIVATION_PARAM);
        w.PutDouble(tagTopicNode, t->ACTIVATION_NODE);
        w.PutString(tagTopicFunc, t->ACTIVATION_FUNC);
        w.PutDouble(tagTopicIcon, t->ICON);
        w.PutDouble(tagTopicAlertIcon, t->ALERT_ICON);
        w.PutDouble(tagTopicOrder, t->ORDER);
        w.PutEmptyIf(tagTopicSystem, t->IS_SYSTEM);
        for (const auto& n : t->NOTIFICATIONS) {
            if (n->STATE != tnsPostponed) continue;
            // A fresh writer for each notification, so each becomes its own nested stream in its
            // own notify item.
            TMemoryTaggedWriter nested;
            WriteNotify(nested, *n);
            w.PutBytes(tagTopicNotify, nested.ToByteArray());
        }
    }
    return w.ToByteArray();
}

// State and times are left out on purpose of the merge: a notification that arrives again
// unchanged counts as the same and keeps its read or postponed state.
bool SameNotify(const TNotify& a, const TNotify& b) {
    return a.TEXT == b.TEXT && a.ACTIVATION_PARAM == b.ACTIVATION_PARAM && a.ICON == b.ICON &&
           a.ALERT_ICON == b.ALERT_ICON && a.ORDER == b.ORDER && a.ACTIVATION_FUNC == b.ACTIVATION_FUNC;
}

TNotifyCounts CountNotifications(const TTopicsList& topics) {
    TNotifyCounts counts;
    counts.topics = static_cast<int>(topics.Count());
    for (const auto& t : topics) {
        for (const auto& n : t->NOTIFICATIONS) {
            ++counts.total;
            // One new, one read and one postponed notification give total 3 and unread 2.
            if (n->STATE != tnsReaded) ++counts.unread;
        }
    }
    return counts;
}

bool HasNotifications(const TTopicsList& topics) {
    return std::any_of(topics.begin(), topics.end(), [](const auto& t) { return !t->NOTIFICATIONS.Empty(); });
}

// The whole part of a date-time is the day: 45000.75 seen at 45000.9 gives "сегодня в 18:00", seen
// at 45001.1 the full date. In the format strings nn is minutes, since mm is the month.
std::string FormatNotifyTime(double time, double now) {
    if (std::floor(time) == std::floor(now)) return "сегодня в " + FormatDateTime("hh:nn", time);
    return FormatDateTime("dd.mm.yyyy hh:nn", time);
}

TNotifications::TNotifications(TNotifyClock clock) : clock_(std::move(clock)) {}

TAddResult TNotifications::Add(std::span<const uint8_t> payload) {
    TTopicsList list = ParseTopics(payload, Now());
    // Goes from the back, so a removal shifts only items already checked.
    for (size_t i = list.Count(); i-- > 0;) {
        if (list.Get(i).NOTIFICATIONS.Empty()) list.Remove(i);
    }
    TAddResult result;
    result.hasNotifications = !list.Empty();
    if (result.hasNotifications) result.firstAlertIcon = list.Get(0).ALERT_ICON;
    // Has to come before the merge, which moves new topics out of the list; their keys would then
    // be missing here.
    ActualPostponedNotif(list);
    FindAndCompareNotify(list);
    return result;
}

// Drops the kept topics that the payload does not name and that hold nothing but postponed
// notifications. A topic with at least one other notification stays, named or not.
void TNotifications::ActualPostponedNotif(const TTopicsList& list) {
    // Keys compare as the merge compares them (a NaN names nothing), so no ordered set of them.
    std::vector<double> keys;
    for (const auto& t : list) keys.push_back(t->KEY);
    for (size_t i = topics_.Count(); i-- > 0;) {
        const TTopic& kept = topics_.Get(i);
        const bool named = std::find(keys.begin(), keys.end(), kept.KEY) != keys.end();
        if (!named && !kept.HasNotPostponedNotify()) topics_.Remove(i);
    }
}

// Matches topics by key and system flag together, so a system and an ordinary topic may share a
// key. When a payload repeats a new topic, the first is moved into topics_ and the second is
// merged into it.
void TNotifications::FindAndCompareNotify(TTopicsList& list) {
    for (size_t i = 0; i < list.Count();) {
        TTopic& incoming = list.Get(i);
        bool matched = false;
        for (const auto& kept : topics_) {
            if (kept->KEY != incoming.KEY || kept->IS_SYSTEM != incoming.IS_SYSTEM) continue;
            matched = true;
            kept->TEXT = incoming.TEXT;
            kept->ACTIVATION_PARAM = incoming.ACTIVATION_PARAM;
            kept->TIME = incoming.TIME;
            kept->ICON = incoming.ICON;
            kept->ALERT_ICON = incoming.ALERT_ICON;
            kept->ORDER = incoming.ORDER;
            kept->ACTIVATION_FUNC = incoming.ACTIVATION_FUNC;
            kept->ACTIVATION_NODE = incoming.ACTIVATION_NODE;
            MergeNotifications(*kept, incoming);
        }
        if (matched) {
            // A matched topic stays in the list, so the index advances; Take below closes the gap,
            // so the same index already holds the next topic. Adding to topics_ waits until the
            // loop over it has ended, as growth would invalidate its iterators.
            ++i;
        } else {
            topics_.Add(list.Take(i));
        }
    }
}

// Notifications are matched by key within the topic. Unknown ones are moved over, equal ones
// change nothing, and changed ones are updated in place, so pointers to them stay valid.
void TNotifications::MergeNotifications(TTopic& kept, TTopic& incoming) {
    for (size_t i = 0; i < incoming.NOTIFICATIONS.Count();) {
        TNotify& n = incoming.NOTIFICATIONS.Get(i);
        TNotify* k = nullptr;
        for (const auto& candidate : kept.NOTIFICATIONS) {
            if (candidate->KEY == n.KEY) {
                k = candidate.get();
                break;
            }
        }
        if (!k) {
            kept.AddNotify(incoming.NOTIFICATIONS.Take(i));
            continue;
        }
        ++i;
        if (SameNotify(n, *k)) continue;
        // The old version has to be saved before the fields below are overwritten.
        k->HISTORY.Add(k->GetNotifyWithoutHistory());
        // With 20 versions kept, the 21st pushes out index 0, the oldest.
        if (k->HISTORY.Count() > kMaxHistory) k->HISTORY.Remove(0);
        // Changed content makes the notification new again, even if it was read or postponed.
        k->STATE = tnsAcsepted;
        k->TIME = Now();
        k->TEXT = n.TEXT;
        k->ACTIVATION_PARAM = n.ACTIVATION_PARAM;
        k->ICON = n.ICON;
        k->ALERT_ICON = n.ALERT_ICON;
        k->ORDER = n.ORDER;
        k->ACTIVATION_FUNC = n.ACTIVATION_FUNC;
    }
}

// A due time equal to the present moment counts as reached. A notification that became new here no
// longer matches, so the next call does not report it again.
bool TNotifications::ShowPostponedNotify() {
    const double now = Now();
    bool any = false;
    for (const auto& t : topics_) {
        for (const auto& n : t->NOTIFICATIONS) {
            if (n->STATE == tnsPostponed && n->POSTPONE_TIME <= now) {
                n->STATE = tnsAcsepted;
                any = true;
            }
        }
    }
    return any;
}

bool TNotifications::IsNeedAnimate(bool canShowHint) const {
    if (!canShowHint) return false;
    return std::any_of(topics_.begin(), topics_.end(), [](const auto& t) {
        // The check for an empty list must come first, since Last asserts on one. Only the last
        // notification decides: an unread one followed by a read one does not count.
        return !t->NOTIFICATIONS.Empty() && t->NOTIFICATIONS.Last().STATE != tnsReaded;
    });
}

// The time is an absolute date-time, not a delay; one already past is due at the next
// ShowPostponedNotify.
void TNotifications::Postpone(TNotify& notify, double until) {
    notify.STATE = tnsPostponed;
    notify.POSTPONE_TIME = until;
}

// Marking an already read notification again also gives true.
bool TNotifications::MarkRead(TNotify& notify) {
    if (notify.STATE == tnsPostponed) return false;
    notify.STATE = tnsReaded;
    return true;
}

void TNotifications::DeleteTopic(double key, bool isSystem) {
    for (size_t i = 0; i < topics_.Count(); ++i) {
        const TTopic& t = topics_.Get(i);
        if (t.KEY == key && t.IS_SYSTEM == isSystem) {
            topics_.Remove(i);
            // The reference t died with the removal, so the loop must not go on.
            return;
        }
    }
}

// Finds the notification by address, so a copy, such as an earlier version from a history, is not
// found and gives false. After a successful call the caller's reference is dangling.
bool TNotifications::DeleteNotify(const TNotify& notify) {
    for (size_t ti = 0; ti < topics_.Count(); ++ti) {
        TTopic& t = topics_.Get(ti);
        if (&t != notify.TOPIC) continue;
        for (size_t ni = 0; ni < t.NOTIFICATIONS.Count(); ++ni) {
            if (&t.NOTIFICATIONS.Get(ni) != &notify) continue;
            // Read before the removal, which destroys the notification that the reference names.
            const bool postponed = notify.STATE == tnsPostponed;
            t.NOTIFICATIONS.Remove(ni);
            if (t.NOTIFICATIONS.Empty()) topics_.Remove(ti);
            return postponed;
        }
    }
    return false;
}

}  // namespace kiv::notify
