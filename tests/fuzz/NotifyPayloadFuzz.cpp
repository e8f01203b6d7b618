// A notification payload comes from the server: any bytes either merge or are dropped whole, never
// a crash; merging it again is harmless; and the stored postponed list, once read back, writes the
// same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "kiv/mainwindow/notifications/Notifications.h"
#include "rtl/tools/streams/TaggedIO.h"

using namespace kiv::notify;

namespace {

std::vector<uint8_t> StoredAfterRestart(const std::vector<uint8_t>& stored) {
    TNotifications model([] { return 45000.0; });
    TTopicsList back = ParseTopics(stored, 45000);  // the stored list is always whole
    model.FindAndCompareNotify(back);
    return model.PostponedPayload();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> payload(data, size);
    TNotifications model([] { return 45000.5; });
    try {
        model.Add(payload);
    } catch (const kiv::TaggedReaderException&) {
        if (!model.Topics().Empty()) std::abort();  // nothing half-merged
        return 0;
    }
    model.Add(payload);
    for (const auto& t : model.Topics())
        for (const auto& note : t->NOTIFICATIONS) model.Postpone(*note, 45001);
    const std::vector<uint8_t> once = StoredAfterRestart(model.PostponedPayload());
    if (StoredAfterRestart(once) != once) std::abort();
    return 0;
}
