// The metadata locks the client holds on the server. Each lock and unlock is a request (70 takes,
// 71 releases) waited for on the caller's thread; the queue remembers every lock taken, so that
// after a broken connection all of them are taken again on the new one without the caller
// noticing. The same (node, item) pair may be listed more than once (TryAdd of a listed pair).
// A lock belongs to the connection that took it (the route current when it was taken, see
// RequestRoute.h): the server holds it for that login, so it is looked up, released and taken
// again only on that route. A lock taken with no route current counts for every route, as the
// route's own requests and those not bound yet do.
#pragma once

#include <cstdint>

#include "kivnet/adt/containers/List.h"
#include "kivnet/adt/core/NamedMutex.h"
#include "kivnet/requests/RequestRoute.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kiv {
class IError;
}

namespace kivnet {

struct MetadataLock : adt::ListItem {
    MetadataLock(double node, double item, uint32_t route) noexcept : itemId(item), nodeId(node), route(route) {}
    double itemId;  // 0: the whole node
    double nodeId;
    uint32_t route;
};

class MetadataLocksQueue {
public:
    enum : uint32_t { kLockCommand = 70, kUnlockCommand = 71 };
    // Remove: bit 0 only unlists (the connection is down), bit 1 sends without waiting.
    enum : uint32_t { kUnlistOnly = 1, kNoWait = 2 };

    MetadataLocksQueue() = default;
    MetadataLocksQueue(const MetadataLocksQueue&) = delete;
    MetadataLocksQueue& operator=(const MetadataLocksQueue&) = delete;

    bool LockExists(double node, double item);
    // Locks the pair unless it is listed; a failed request fills error and lists nothing.
    void Add(double node, double item, kiv::IError** error);
    void AddNode(double node, kiv::IError** error) { Add(node, 0, error); }
    // Locks with the holder report: false with info filled in when another session holds it,
    // false with error when the request failed or info is unfit.
    bool TryAdd(double node, double item, kiv::TFailLockNodeInfo* info, kiv::IError** error);
    // Unlists the first equal pair and, when one was listed, releases it on the server.
    void Remove(double node, double item, uint32_t flags, kiv::IError** error);
    // Takes every lock of the route again, in order, without waiting (after its reconnect).
    void ReLockAll(uint32_t route);

private:
    // The listed pair that counts for the current route.
    MetadataLock* FindLocked(double node, double item) const noexcept;
    void Append(double node, double item);

    adt::NamedMutex mutex_{"MetadataLocksQueue"};
    adt::List locks_;
};

// The process's locks, shared by all its sessions; the sending thread takes them again after
// each connect.
MetadataLocksQueue& MetadataLocks();

}  // namespace kivnet
