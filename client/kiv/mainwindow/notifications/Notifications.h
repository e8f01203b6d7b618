// The user's notifications as the server pushes them: topics, each with its notifications, their
// states (new, read, postponed), the earlier versions of changed ones, the merging of every new
// payload into what is known, and the postponed ones kept in a per-user configuration topic
// across runs. The payload is server input: it is read whole, with every item's size checked,
// before anything of it is merged. GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rtl/tools/errors/Bugs.h"

namespace kiv::notify {

enum TNotifyState : uint8_t { tnsNone, tnsAcsepted, tnsReaded, tnsDeleted, tnsPostponed };

// Image ids of the kernel's image manager.
inline constexpr int32_t kNotifyImage = 3490;
inline constexpr int32_t kReadNotifyImage = 3491;
inline constexpr int32_t kTopicImage = 3492;
inline constexpr int32_t kClockImage = 3494;
inline constexpr int32_t kTopicAlertImage = 3497;
inline constexpr int32_t kHistoryMarkImage = 3541;
inline constexpr int32_t kPostponedMarkImage = 3591;

// The most earlier versions a notification keeps.
inline constexpr size_t kMaxHistory = 20;

// The configuration topics of the notifications' configuration (kind configPostponedNotify).
inline constexpr const char* kPostponedTopic = "PostponedNotifyTopic";
inline constexpr const char* kViewConfigTopic = "Config_Notify_Topic";

// A list that owns its items; removing an item ends its life.
template <class T>
class TOwnedList {
public:
    size_t Count() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    T& Add(std::unique_ptr<T> item) { return *items_.emplace_back(std::move(item)); }
    T& Get(size_t index) const {
        KIV_ASSERT(index < items_.size());
        return *items_[index];
    }
    T& Last() const { return Get(items_.size() - 1); }
    void Remove(size_t index) {
        KIV_ASSERT(index < items_.size());
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    std::unique_ptr<T> Take(size_t index) {
        KIV_ASSERT(index < items_.size());
        std::unique_ptr<T> item = std::move(items_[index]);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
        return item;
    }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<std::unique_ptr<T>> items_;
};

class TTopic;
class TNotify;
using TNotificationsList = TOwnedList<TNotify>;
using TTopicsList = TOwnedList<TTopic>;

// Date-times are days since 1899-12-30 with the time as the fraction.
using TNotifyClock = std::function<double()>;

class TNotify {
public:
    explicit TNotify(double now) : TIME(now) {}

    std::string KEY;
    TTopic* TOPIC = nullptr;  // the topic whose list holds it
    double ICON = 0;
    double ALERT_ICON = 0;
    double ORDER = 0;
    double TIME;
    TNotifyState STATE = tnsAcsepted;
    double POSTPONE_TIME = 0;
    std::string TEXT;
    std::string ACTIVATION_FUNC;
    double ACTIVATION_NODE = 0;
    std::vector<uint8_t> ACTIVATION_PARAM;
    TNotificationsList HISTORY;  // oldest first

    // A copy of every field but the history, which the copy has empty.
    std::unique_ptr<TNotify> GetNotifyWithoutHistory() const;
    bool HasHistory() const { return !HISTORY.Empty(); }
};

class TTopic {
public:
    explicit TTopic(double now) : TIME(now) {}

    double KEY = 0;
    std::string TEXT;
    double ICON = 0;
    double ALERT_ICON = 0;
    double ORDER = 0;
    double TIME;
    TNotificationsList NOTIFICATIONS;
    std::string ACTIVATION_FUNC;
    double ACTIVATION_NODE = 0;
    std::vector<uint8_t> ACTIVATION_PARAM;
    bool IS_SYSTEM = false;

    bool HasPostponedNotify() const;
    bool HasNotPostponedNotify() const;
    // Moves a notification into this topic's list.
    TNotify& AddNotify(std::unique_ptr<TNotify> notify);
};

// A payload read into a new list; a damaged payload (cut short, an item of a wrong size, a topic's
// or notification's item before its opening item) raises TaggedReaderException and gives nothing.
TTopicsList ParseTopics(std::span<const uint8_t> payload, double now);
// The stored form of the postponed notifications: the topics that have one, each with only its
// postponed notifications.
std::vector<uint8_t> WritePostponedTopics(const TTopicsList& topics);

// True when the shown fields are equal.
bool SameNotify(const TNotify& a, const TNotify& b);

struct TNotifyCounts {
    int total = 0;
    int unread = 0;  // not read; postponed ones count
    int topics = 0;
    friend bool operator==(const TNotifyCounts&, const TNotifyCounts&) = default;
};
TNotifyCounts CountNotifications(const TTopicsList& topics);
bool HasNotifications(const TTopicsList& topics);

// The date-time a notification shows: "сегодня в hh:mm" when it is today, else
// "dd.mm.yyyy hh:mm".
std::string FormatNotifyTime(double time, double now);

// What a merged payload brought.
struct TAddResult {
    bool hasNotifications = false;
    double firstAlertIcon = 0;  // of its first topic that holds a notification
};

// The model of the notification window: every topic known, in arrival order.
class TNotifications {
public:
    explicit TNotifications(TNotifyClock clock);

    const TTopicsList& Topics() const { return topics_; }
    double Now() const { return clock_(); }

    // Merges a payload. A damaged payload raises and changes nothing.
    TAddResult Add(std::span<const uint8_t> payload);
    // Merges a list read elsewhere (the stored postponed list); what is not moved stays in it.
    void FindAndCompareNotify(TTopicsList& list);
    // Every postponed notification whose time has come becomes new; true when any did.
    bool ShowPostponedNotify();
    // Whether the tray icon should blink: balloons allowed and some topic's last notification not
    // read.
    bool IsNeedAnimate(bool canShowHint) const;

    void Postpone(TNotify& notify, double until);
    // A postponed notification stays as it is: false.
    bool MarkRead(TNotify& notify);
    // The first kept topic of that key and kind goes.
    void DeleteTopic(double key, bool isSystem);
    // The notification goes from its topic, and the topic with it when it held nothing else; true
    // when it was postponed (the stored list must be written again).
    bool DeleteNotify(const TNotify& notify);

    std::vector<uint8_t> PostponedPayload() const { return WritePostponedTopics(topics_); }

private:
    void MergeNotifications(TTopic& kept, TTopic& incoming);
    void ActualPostponedNotif(const TTopicsList& list);

    TNotifyClock clock_;
    TTopicsList topics_;
};

}  // namespace kiv::notify
