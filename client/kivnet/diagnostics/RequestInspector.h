// The process-wide registry of requests for the host's request-inspector window: which requests
// were made (created), which went on the wire (executed) and which finished (ready), with their
// times, sizes, parameters and texts, plus marker items (labels 9001, server traces 9002). The
// ready list is bounded by a count and by the memory its items hold; cleared items are kept for
// reuse in a free list no longer than the count limit. The host reads a snapshot that does not
// change afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kivnet/adt/core/NamedMutex.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace adt {
class StringBuilder;
}

namespace kivnet {

// The list of an item, as the snapshot's state field and the dump lines give it.
enum InspectorList : int32_t { kInspectorCreated = 0, kInspectorExecuted = 1, kInspectorReady = 2 };

class RequestInspector {
public:
    static constexpr int32_t kLabelId = 9001;
    static constexpr int32_t kServerTraceId = 9002;
    static constexpr int32_t kUnlimited = 2147483647;

    RequestInspector();
    RequestInspector(const RequestInspector&) = delete;
    RequestInspector& operator=(const RequestInspector&) = delete;
    ~RequestInspector();

    void RequestCreated(const kiv::TRequestInspecting& record);
    // kept: the parameter copy the request keeps; params and extra: its parameter and extra
    // blocks, kept only when every request's parameters are asked for.
    void RequestExecuted(const kiv::TRequestInspecting& record, std::string_view kept, std::string_view params,
                         std::string_view extra, std::string_view note, double nodeId);
    void RequestReady(const kiv::TRequestInspecting& record, std::string_view kept, std::string_view message,
                      std::string_view note, std::string_view secondNote, double nodeId);
    // A request destroyed before it finished: listed as ready with its last record.
    void RequestRemoved(const kiv::TRequestInspecting& record, double nodeId);
    void RequestNotSended(const kiv::TRequestInspecting& record);
    void RequestUpdateNote(int32_t requestNo, std::string_view text);
    void AddLabel(std::string_view text);
    void AddServerTrace(std::string_view data);
    void AddWarning(double owner, double nodeId, std::string_view text);

    // Answers limit when it is above 0 (and makes it the count limit), else the present rqLimit.
    int32_t SetLimit(int32_t limit);
    // True when every request is kept (the ready list is emptied then).
    bool SetSettings(const kiv::TRqInspectorSettings& settings);
    kiv::TRqInspectorSettings GetSettings() const;
    void Clear();

    // A snapshot with one reference for the caller.
    kiv::IRequestInspector* Snapshot();
    // The dump lines: at most 50 items, newest first, their age taken against now.
    void AppendDebugLines(adt::StringBuilder& text, uint32_t now);

    // The requests of one data source of one datamodel in the three lists: how many, their time from
    // start to the end of receipt, and the rows they loaded.
    struct RequestTotals {
        uint32_t count = 0;
        uint32_t time = 0;
        uint32_t rows = 0;
    };
    RequestTotals SumRequests(int32_t datamodel, int32_t uid);
    // Every request of the created, executed and ready lists in that order, under one hold of the
    // lock; visit must not call back into the inspector.
    template <class Visit>
    void ForEachRequest(Visit visit) {
        adt::MutexLock lock(lock_, "RequestInspector::EnumRequests");
        for (const ItemList* list : {&created_, &executed_, &ready_})
            for (const auto& item : *list) visit(RecordOf(*item));
    }

    // For tests and the dumps.
    int32_t Count(InspectorList list);
    int32_t FreeCount();
    uint64_t MemoryTotal();

private:
    struct Item;
    using ItemList = std::deque<std::unique_ptr<Item>>;

    static const kiv::TRequestInspecting& RecordOf(const Item& item) noexcept;
    std::unique_ptr<Item> TakeItem();
    std::unique_ptr<Item> Pop(int32_t requestNo, ItemList& list);
    void FreeItem(std::unique_ptr<Item> item);
    // Under the lock: to the ready list, counted, then trimmed.
    void AddReadyLocked(std::unique_ptr<Item> item);
    void AddMarker(std::unique_ptr<Item> item);
    std::unique_ptr<Item> NewMarker(int32_t id);

    adt::NamedMutex lock_;
    ItemList created_;
    ItemList executed_;
    ItemList ready_;
    std::vector<std::unique_ptr<Item>> free_;
    uint64_t memoryTotal_ = 0;
    kiv::TRqInspectorSettings settings_;
    std::atomic<int32_t> countLimit_;
    std::atomic<int32_t> memoryLimitMb_;
    std::atomic<int32_t> markerCounter_{0};
};

RequestInspector& TheRequestInspector();

}  // namespace kivnet
