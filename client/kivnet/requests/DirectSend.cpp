#include "kivnet/requests/DirectSend.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "kivnet/requests/Request.h"
#include "kivnet/requests/RequestLocks.h"
#include "kivnet/requests/RequestRoute.h"

namespace kivnet {
namespace {

struct Senders {
    // Held while a sender writes, so that a sender is never withdrawn in the middle of a write.
    std::mutex lock;
    std::vector<std::pair<uint32_t, DirectSender*>> list;
};

// Never destroyed: sending threads may end after the statics.
Senders& TheSenders() {
    static Senders* senders = new Senders;
    return *senders;
}

}  // namespace

void OfferDirectSend(uint32_t route, DirectSender& sender) {
    Senders& s = TheSenders();
    std::lock_guard<std::mutex> lock(s.lock);
    s.list.emplace_back(route, &sender);
}

void WithdrawDirectSend(uint32_t route) {
    Senders& s = TheSenders();
    std::lock_guard<std::mutex> lock(s.lock);
    s.list.erase(std::remove_if(s.list.begin(), s.list.end(), [route](const auto& e) { return e.first == route; }),
                 s.list.end());
}

bool TrySendDirect(Request& request) {
    uint32_t route;
    {
        adt::MutexLock lock(QueueLock(), "TrySendDirect");
        route = request.Route();
    }
    Senders& s = TheSenders();
    std::lock_guard<std::mutex> lock(s.lock);
    for (const auto& [own, sender] : s.list)
        if (route == kAnyRoute || route == own) return sender->SendNow(request);
    return false;
}

}  // namespace kivnet
