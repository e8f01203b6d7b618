#include "kivnet/diagnostics/RequestInspector.h"

#include <algorithm>

#include "kivnet/Startup.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/requests/RequestSettings.h"
#include "platform/text/CodePages.h"

namespace kivnet {

struct RequestInspector::Item {
    kiv::TRequestInspecting record;
    double nodeId = 0;
    std::string params;
    std::string extra;
    std::string message;
    std::string note;

    uint64_t Cost() const noexcept { return message.size() + note.size() + extra.size() + params.size() + 224; }
    void ClearTexts() noexcept {
        std::string().swap(params);
        std::string().swap(extra);
        std::string().swap(message);
        std::string().swap(note);
    }
};

namespace {

constexpr int32_t kDefaultCountLimit = 8096;
constexpr int32_t kDefaultMemoryLimitMb = 64;
constexpr size_t kDumpLines = 50;

kiv::TRqInspectorSettings DefaultSettings() {
    kiv::TRqInspectorSettings s;
    s.rqLimit = kDefaultCountLimit;
    s.allRq = false;
    s.allRqParams = false;
    s.memLimitInMegabytes = kDefaultMemoryLimitMb;
    return s;
}

// The records and texts of one moment; never changes after it is made.
class InspectorSnapshot final : public kiv::IRequestInspector {
public:
    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        if (out) *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return ++count_; }
    uint32_t Release() noexcept override {
        const uint32_t left = --count_;
        if (left == 0) delete this;
        return left;
    }
    int32_t GetCreatedCount() noexcept override { return Count(0); }
    void GetCreated(int32_t index, kiv::TRequestInspecting& record) noexcept override { Get(0, index, record); }
    int32_t GetExecutedCount() noexcept override { return Count(1); }
    void GetExecuted(int32_t index, kiv::TRequestInspecting& record) noexcept override { Get(1, index, record); }
    int32_t GetReadyCount() noexcept override { return Count(2); }
    void GetReady(int32_t index, kiv::TRequestInspecting& record) noexcept override { Get(2, index, record); }
    bool GetParams(int32_t requestNo, std::vector<uint8_t>& bytes) noexcept override {
        return GiveBytes(Find(requestNo, &Texts::params), bytes);
    }
    bool GetExtraParams(int32_t requestNo, std::vector<uint8_t>& bytes) noexcept override {
        return GiveBytes(Find(requestNo, &Texts::extra), bytes);
    }
    bool GetMessage(int32_t requestNo, std::string& text) noexcept override {
        return GiveText(Find(requestNo, &Texts::message), text);
    }
    bool GetNote(int32_t requestNo, std::string& text) noexcept override {
        return GiveText(Find(requestNo, &Texts::note), text);
    }

    // The texts of the items that have some, in list order.
    struct Texts {
        int32_t requestNo = 0;
        std::string params, extra, message, note;
    };
    std::vector<kiv::TRequestInspecting> lists[3];
    std::vector<Texts> texts;

private:
    int32_t Count(int list) const noexcept { return static_cast<int32_t>(lists[list].size()); }
    void Get(int list, int32_t index, kiv::TRequestInspecting& record) const noexcept {
        if (static_cast<uint32_t>(index) < lists[list].size()) record = lists[list][static_cast<uint32_t>(index)];
    }
    // The text of the first item of that number that has one.
    const std::string* Find(int32_t requestNo, std::string Texts::*field) const noexcept {
        for (const Texts& t : texts)
            if (t.requestNo == requestNo && !(t.*field).empty()) return &(t.*field);
        return nullptr;
    }
    static bool GiveBytes(const std::string* data, std::vector<uint8_t>& bytes) noexcept {
        kiv::IByteDynArrayManager* arrays = ByteDynArrayManager();
        if (!data || !arrays) return false;
        arrays->Assign(bytes, data->data(), static_cast<int32_t>(data->size()));
        return true;
    }
    // The registry keeps the texts as the library has them (UTF-8); the snapshot hands them out
    // in code page 1251, as the inspector reads them (a character 1251 lacks becomes "?").
    static bool GiveText(const std::string* text, std::string& out) noexcept {
        kiv::IStringManager* strings = StringManager();
        if (!text || !strings) return false;
        const std::u16string wide = kiv::platform::Utf8ToUtf16(*text);
        std::string bytes(wide.size(), '\0');
        const int length = kiv::platform::WideToMultiByte(1251, wide, bytes.data(), static_cast<int>(bytes.size()));
        bytes.resize(length > 0 ? static_cast<size_t>(length) : 0);
        strings->FromPCharLen(out, bytes.data(), static_cast<int32_t>(bytes.size()));
        return true;
    }

    std::atomic<uint32_t> count_{1};
};

}  // namespace

RequestInspector::RequestInspector()
    : settings_(DefaultSettings()), countLimit_(kDefaultCountLimit), memoryLimitMb_(kDefaultMemoryLimitMb) {}

RequestInspector::~RequestInspector() = default;

std::unique_ptr<RequestInspector::Item> RequestInspector::TakeItem() {
    {
        adt::MutexLock lock(lock_, "RequestInspector::TakeItem");
        if (!free_.empty()) {
            std::unique_ptr<Item> item = std::move(free_.back());
            free_.pop_back();
            return item;
        }
    }
    return std::make_unique<Item>();
}

std::unique_ptr<RequestInspector::Item> RequestInspector::Pop(int32_t requestNo, ItemList& list) {
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const auto& item) { return item->record.requestNo == requestNo; });
    if (it == list.end()) return nullptr;
    std::unique_ptr<Item> item = std::move(*it);
    list.erase(it);
    return item;
}

void RequestInspector::FreeItem(std::unique_ptr<Item> item) {
    if (free_.size() > static_cast<size_t>(countLimit_.load())) return;  // deleted
    item->ClearTexts();
    free_.push_back(std::move(item));
}

void RequestInspector::RequestCreated(const kiv::TRequestInspecting& record) {
    std::unique_ptr<Item> item = TakeItem();
    item->record = record;
    adt::MutexLock lock(lock_, "RequestInspector::RequestCreated");
    created_.push_back(std::move(item));
}

void RequestInspector::RequestExecuted(const kiv::TRequestInspecting& record, std::string_view kept,
                                       std::string_view params, std::string_view extra, std::string_view note,
                                       double nodeId) {
    std::unique_ptr<Item> item;
    {
        adt::MutexLock lock(lock_, "RequestInspector::PopExecuted");
        item = Pop(record.requestNo, created_);
    }
    if (!item) item = TakeItem();
    item->nodeId = nodeId;
    item->record = record;
    if (!kept.empty()) {
        item->params.assign(kept);
    } else if (settings_.allRqParams) {
        item->params.assign(params);
        item->extra.assign(extra);
    }
    item->note.assign(note);
    adt::MutexLock lock(lock_, "RequestInspector::RequestExecuted");
    executed_.push_back(std::move(item));
}

void RequestInspector::RequestReady(const kiv::TRequestInspecting& record, std::string_view kept,
                                    std::string_view message, std::string_view note, std::string_view secondNote,
                                    double nodeId) {
    std::unique_ptr<Item> item;
    {
        adt::MutexLock lock(lock_, "RequestInspector::PopExecuted");
        item = Pop(record.requestNo, executed_);
        if (!item) item = Pop(record.requestNo, created_);
        if (!item) {
            item = Pop(record.requestNo, ready_);
            if (item) memoryTotal_ -= item->Cost();
        }
    }
    if (!item) item = TakeItem();
    item->nodeId = nodeId;
    item->record = record;
    if (item->params.empty()) item->params.assign(kept);
    item->message.assign(message);
    item->note.assign(note);
    if (!secondNote.empty()) {
        if (!item->note.empty()) item->note.append("\n");
        item->note.append(secondNote);
    }
    adt::MutexLock lock(lock_, "RequestInspector::RequestReady");
    AddReadyLocked(std::move(item));
}

void RequestInspector::RequestRemoved(const kiv::TRequestInspecting& record, double nodeId) {
    adt::MutexLock lock(lock_, "RequestInspector::RequestRemoved");
    std::unique_ptr<Item> item = Pop(record.requestNo, created_);
    if (!item) item = Pop(record.requestNo, executed_);
    if (!item) return;
    item->record = record;
    item->nodeId = nodeId;
    AddReadyLocked(std::move(item));
}

void RequestInspector::RequestNotSended(const kiv::TRequestInspecting& record) {
    adt::MutexLock lock(lock_, "RequestInspector::RequestNotSended");
    if (std::unique_ptr<Item> item = Pop(record.requestNo, created_)) FreeItem(std::move(item));
}

void RequestInspector::RequestUpdateNote(int32_t requestNo, std::string_view text) {
    adt::MutexLock lock(lock_, "RequestInspector::RequestUpdateNote");
    const auto it = std::find_if(ready_.begin(), ready_.end(),
                                 [&](const auto& item) { return item->record.requestNo == requestNo; });
    if (it == ready_.end()) return;
    Item& item = **it;
    memoryTotal_ -= item.Cost();
    if (!item.note.empty()) item.note.append(" ,");
    item.note.append(text);
    memoryTotal_ += item.Cost();
}

std::unique_ptr<RequestInspector::Item> RequestInspector::NewMarker(int32_t id) {
    std::unique_ptr<Item> item = TakeItem();
    const uint32_t now = RequestClock();
    item->record = kiv::TRequestInspecting{};
    item->nodeId = 0;
    item->record.requestNo = ++markerCounter_;
    item->record.id = id;
    item->record.createTime = item->record.startTime = item->record.startSend = now;
    item->record.endSend = item->record.startReceive = item->record.endReceive = now;
    return item;
}

void RequestInspector::AddMarker(std::unique_ptr<Item> item) {
    adt::MutexLock lock(lock_, "RequestInspector::RequestReady");
    AddReadyLocked(std::move(item));
}

void RequestInspector::AddLabel(std::string_view text) {
    std::unique_ptr<Item> item = NewMarker(kLabelId);
    item->note.assign(text);
    AddMarker(std::move(item));
}

void RequestInspector::AddServerTrace(std::string_view data) {
    std::unique_ptr<Item> item = NewMarker(kServerTraceId);
    item->params.assign(data);
    AddMarker(std::move(item));
}

void RequestInspector::AddWarning(double owner, double nodeId, std::string_view text) {
    std::unique_ptr<Item> item = NewMarker(kLabelId);
    item->record.owner = owner;
    item->record.flags = 1;
    item->nodeId = nodeId;
    item->message.assign(text);
    AddMarker(std::move(item));
}

void RequestInspector::AddReadyLocked(std::unique_ptr<Item> item) {
    memoryTotal_ += item->Cost();
    ready_.push_back(std::move(item));
    // Computed in 64 bits: a 32-bit product of the megabytes would wrap to 0 at 4,096 MB.
    const uint64_t memoryLimit = static_cast<uint64_t>(static_cast<uint32_t>(memoryLimitMb_.load())) * 1048576u;
    while (!ready_.empty() && (ready_.size() > static_cast<size_t>(countLimit_.load()) || memoryTotal_ > memoryLimit)) {
        std::unique_ptr<Item> oldest = std::move(ready_.front());
        ready_.pop_front();
        memoryTotal_ -= oldest->Cost();
        FreeItem(std::move(oldest));
    }
}

int32_t RequestInspector::SetLimit(int32_t limit) {
    if (limit <= 0) return settings_.rqLimit;
    settings_.rqLimit = limit;
    countLimit_.store(limit);
    return limit;
}

bool RequestInspector::SetSettings(const kiv::TRqInspectorSettings& settings) {
    settings_ = settings;
    if (settings.allRq) {
        countLimit_.store(kUnlimited);
        memoryLimitMb_.store(kUnlimited);
        Clear();
        return true;
    }
    countLimit_.store(settings.rqLimit);
    memoryLimitMb_.store(settings.memLimitInMegabytes);
    return false;
}

kiv::TRqInspectorSettings RequestInspector::GetSettings() const { return settings_; }

void RequestInspector::Clear() {
    adt::MutexLock lock(lock_, "RequestInspector::RequestReady");
    while (!ready_.empty()) {
        FreeItem(std::move(ready_.front()));
        ready_.pop_front();
    }
    memoryTotal_ = 0;
}

kiv::IRequestInspector* RequestInspector::Snapshot() {
    auto* snapshot = new InspectorSnapshot;
    adt::MutexLock lock(lock_, "RequestInspector::GetRequestInspector");
    const ItemList* lists[3] = {&created_, &executed_, &ready_};
    for (int32_t list = 0; list < 3; ++list) {
        snapshot->lists[list].reserve(lists[list]->size());
        for (const auto& item : *lists[list]) {
            kiv::TRequestInspecting r = item->record;
            const int32_t no = r.requestNo;
            int32_t flags = 0;
            if (item->record.flags & 1) flags |= 1;
            if (item->record.state != 0) flags |= 2;  // the request's cache mark
            if (!item->params.empty()) flags |= 4;
            if (!item->extra.empty()) flags |= 8;
            if (!item->message.empty()) flags |= 0x11;
            if (!item->note.empty()) flags |= 0x20;
            if (flags & (4 | 8 | 0x10 | 0x20))
                snapshot->texts.push_back({no, item->params, item->extra, item->message, item->note});
            r.nodeId = item->nodeId;
            r.state = list;
            r.flags = flags;
            snapshot->lists[list].push_back(r);
        }
    }
    return snapshot;
}

void RequestInspector::AppendDebugLines(adt::StringBuilder& text, uint32_t now) {
    struct Line {
        uint32_t number, command, list, createTime;
        double nodeId, owner;
        int32_t datasource;
    };
    std::vector<Line> lines;
    {
        adt::MutexLock lock(lock_, "RequestInspector::GetRequests");
        const ItemList* lists[3] = {&created_, &executed_, &ready_};
        for (uint32_t list = 0; list < 3; ++list)
            for (const auto& item : *lists[list]) {
                const kiv::TRequestInspecting& r = item->record;
                lines.push_back({static_cast<uint32_t>(r.requestNo), static_cast<uint32_t>(r.id), list, r.createTime,
                                 item->nodeId, r.owner, r.datasource});
            }
    }
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.createTime != b.createTime ? a.createTime > b.createTime : a.number > b.number;
    });
    if (lines.size() > kDumpLines) lines.resize(kDumpLines);
    for (const Line& l : lines) {
        text.Append("id:").AppendUnsigned(l.number).Append(", rq:").AppendUnsigned(l.command);
        text.Append(", s:").AppendUnsigned(l.list).Append(", ct:-").AppendUnsigned(now - l.createTime).Append("ms");
        if (l.nodeId != 0) text.Append(", n:").AppendDouble(l.nodeId);
        if (l.owner != 0) {
            text.Append(", o:").AppendDouble(l.owner);
            if (l.datasource != 0) text.Append(", ds:").AppendInt(l.datasource);
        }
        text.Append("\n");
    }
}

const kiv::TRequestInspecting& RequestInspector::RecordOf(const Item& item) noexcept { return item.record; }

RequestInspector::RequestTotals RequestInspector::SumRequests(int32_t datamodel, int32_t uid) {
    RequestTotals totals;
    adt::MutexLock lock(lock_, "RequestInspector::EnumRequests");
    for (const ItemList* list : {&created_, &executed_, &ready_}) {
        for (const auto& item : *list) {
            const kiv::TRequestInspecting& r = item->record;
            if (r.datamodel != datamodel || r.uid != uid) continue;
            ++totals.count;
            totals.time += r.endReceive - r.startTime;
            totals.rows += r.recordCount;
        }
    }
    return totals;
}

int32_t RequestInspector::Count(InspectorList list) {
    adt::MutexLock lock(lock_, "RequestInspector::Count");
    const ItemList& l = list == kInspectorCreated ? created_ : list == kInspectorExecuted ? executed_ : ready_;
    return static_cast<int32_t>(l.size());
}

int32_t RequestInspector::FreeCount() {
    adt::MutexLock lock(lock_, "RequestInspector::Count");
    return static_cast<int32_t>(free_.size());
}

uint64_t RequestInspector::MemoryTotal() {
    adt::MutexLock lock(lock_, "RequestInspector::Count");
    return memoryTotal_;
}

RequestInspector& TheRequestInspector() {
    // Like the library's other process-wide objects it lives until the process ends.
    static RequestInspector& inspector = *new RequestInspector;
    return inspector;
}

}  // namespace kivnet
