#include "kivnet/connection/MetadataLocksQueue.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/Request.h"
#include "kivnet/wire/WireItems.h"

namespace kivnet {
namespace {

class LockRequest final : public Request {
public:
    LockRequest(uint32_t command, double node, std::string body) : body_(std::move(body)) {
        SetCommand(command);
        SetNodeId(node);
        SetSessionId(0);
        SetSynchronous(true);
        SetBody(body_.data(), static_cast<uint32_t>(body_.size()));
    }

private:
    std::string body_;
};

using OwnedRequest = std::unique_ptr<Request, RequestDestroyer>;

std::string_view Raw(const double& v) { return {reinterpret_cast<const char*>(&v), sizeof v}; }

// Item 2, the item id, only for a lock inside the node.
std::string ItemBody(const double& item) { return item == 0 ? std::string() : EncodeItems({{2, Raw(item)}}); }

// Posts a take-again or background request that frees itself once done.
void PostFree(uint32_t command, double node, const std::string& body, bool reportsToCaller) {
    auto* request = new AutoRequest;
    request->SetCommand(command);
    request->SetNodeId(node);
    request->SetSessionId(0);
    request->SetSynchronous(true);
    request->SetReportsToCaller(reportsToCaller);
    request->PostParams(body.data(), static_cast<uint32_t>(body.size()));
}

void SetOut(kiv::IError** out, kiv::IError* error) {
    if (out) {
        *out = error;
    } else if (error) {
        error->Release();
    }
}

// Posts urgently and waits; the error of a failed request goes to out.
bool Execute(Request& request, kiv::IError** out) {
    kiv::IError* error = nullptr;
    const bool done = request.Execute(&error, true);
    SetOut(out, error);
    return done;
}

}  // namespace

MetadataLock* MetadataLocksQueue::FindLocked(double node, double item) const noexcept {
    const uint32_t route = CurrentRequestRoute();
    for (adt::ListItem* i = locks_.First(); i; i = i->Next()) {
        auto* lock = static_cast<MetadataLock*>(i);
        if (lock->nodeId == node && lock->itemId == item && RouteTakes(route, lock->route)) return lock;
    }
    return nullptr;
}

void MetadataLocksQueue::Append(double node, double item) {
    adt::MutexLock lock(mutex_, "MetadataLocksQueue::Add");
    locks_.AddLast(new MetadataLock(node, item, CurrentRequestRoute()));
}

bool MetadataLocksQueue::LockExists(double node, double item) {
    adt::MutexLock lock(mutex_, "MetadataLocksQueue::LockExists");
    return FindLocked(node, item) != nullptr;
}

void MetadataLocksQueue::Add(double node, double item, kiv::IError** error) {
    if (LockExists(node, item)) return;
    OwnedRequest request(new LockRequest(kLockCommand, node, ItemBody(item)));
    if (Execute(*request, error)) Append(node, item);
}

bool MetadataLocksQueue::TryAdd(double node, double item, kiv::TFailLockNodeInfo* info, kiv::IError** error) {
    if (!info || info->size != static_cast<int32_t>(sizeof(kiv::TFailLockNodeInfo)) ||
        (info->userName && info->userNameSize < 16)) {
        adt::StringBuilder text;
        text.Append("Неверный размер параметра(FailLockNodeInfo) при попытке заблокировать узел ").AppendDouble(node);
        SetOut(error, new Error(text.c_str(), "", ""));
        return false;
    }
    info->userId = 0;
    info->obsolete_clientId = 0;
    info->sessionId = 0;
    if (info->userName && info->userNameSize != 0) info->userName[0] = 0;
    if (LockExists(node, item)) {
        Append(node, item);
        return true;
    }
    std::string body = ItemBody(item);
    body += EncodeItems({{3, Raw(item)}});
    OwnedRequest request(new LockRequest(kLockCommand, node, std::move(body)));
    if (!Execute(*request, error)) return false;
    bool refused = false;
    try {
        adt::MemoryBuffer result;
        request->CopyResult(result);
        adt::TaggedBufferReader reader(result);
        for (uint8_t t = reader.NextTag(); reader.Ready(); t = reader.NextTag()) {
            switch (t) {
                case 4: refused = true; break;
                case 5:
                    reader.ReadFixed(&info->userId, 8);
                    refused = true;
                    break;
                case 6: {
                    uint32_t client = 0;
                    reader.ReadFixed(&client, 4);
                    info->obsolete_clientId = static_cast<int32_t>(client);
                    info->sessionId = -1;
                    refused = true;
                    break;
                }
                case 7: {
                    const std::string name = Utf8FromCompactText(ReadItemData(reader, reader.Size()));
                    if (info->userName && info->userNameSize != 0) {
                        const size_t n = std::min<size_t>(name.size(), info->userNameSize - 1);
                        std::memcpy(info->userName, name.data(), n);
                        info->userName[n] = 0;
                    }
                    break;
                }
                case 8:
                    reader.ReadFixed(&info->sessionId, 8);
                    refused = true;
                    break;
                default: break;
            }
        }
    } catch (const std::exception& e) {
        SetOut(error, new Error(e));
        return false;
    }
    if (refused) return false;
    Append(node, item);
    return true;
}

void MetadataLocksQueue::Remove(double node, double item, uint32_t flags, kiv::IError** error) {
    {
        adt::MutexLock lock(mutex_, "MetadataLocksQueue::Remove");
        MetadataLock* listed = FindLocked(node, item);
        if (!listed) return;
        locks_.Remove(listed);
        delete listed;
    }
    if (flags & kUnlistOnly) return;
    if (flags & kNoWait) {
        PostFree(kUnlockCommand, node, ItemBody(item), false);
        return;
    }
    OwnedRequest request(new LockRequest(kUnlockCommand, node, ItemBody(item)));
    Execute(*request, error);
}

void MetadataLocksQueue::ReLockAll(uint32_t route) {
    struct Pair {
        double node, item;
    };
    std::vector<Pair> pairs;
    {
        adt::MutexLock lock(mutex_, "MetadataLocksQueue::ReLockAll");
        for (adt::ListItem* i = locks_.First(); i; i = i->Next()) {
            auto* listed = static_cast<MetadataLock*>(i);
            if (RouteTakes(route, listed->route)) pairs.push_back({listed->nodeId, listed->itemId});
        }
    }
    const RequestRouteScope scope(route);
    for (const Pair& p : pairs) {
        PostFree(kLockCommand, p.node, EncodeItems({{3, ""}}) + ItemBody(p.item), true);
    }
}

MetadataLocksQueue& MetadataLocks() {
    // Like the library's other process-wide objects it lives until the process ends.
    static MetadataLocksQueue& locks = *new MetadataLocksQueue;
    return locks;
}

}  // namespace kivnet
