#include "kivnet/caches/TrackingFilesThread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/host/DateTime.h"
#include "kivnet/adt/streams/File.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "platform/posix/PosixCalls.h"

namespace kivnet {
namespace {

constexpr uint32_t kRoundMs = 100;
constexpr int kTransferAttempts = 16;
constexpr uint32_t kRetryStepMs = 50;
constexpr uint32_t kRetryMaxMs = 1000;
constexpr uint32_t kRetrySliceMs = 500;
constexpr uint64_t kMaxBlobSize = uint64_t{1} << 32;

template <class T>
void PutLittleEndian(uint8_t*& out, T value) noexcept {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    // The hosts we build for are little-endian; the form is the same bytes on the wire of any.
    if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(out, bytes, sizeof(T));
    out += sizeof(T);
}

std::string NumberText(double value) {
    adt::StringBuilder text;
    text.AppendDouble(value);
    return text.c_str();
}

std::string SystemText(int code) {
    char buffer[256];
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return text ? text : "";
}

}  // namespace

PackedTrackingKey PackTrackingKey(const kiv::TTrackingFileKey& key) noexcept {
    PackedTrackingKey bytes{};
    uint8_t* out = bytes.data();
    PutLittleEndian(out, key.nodeId);
    PutLittleEndian(out, key.datamodelId);
    PutLittleEndian(out, key.tableId);
    PutLittleEndian(out, key.uid);
    PutLittleEndian(out, key.fieldId);
    PutLittleEndian(out, key.rowId);
    return bytes;
}

uint32_t TrackingKeyHash(const PackedTrackingKey& bytes) noexcept {
    uint32_t h = 0;
    for (uint8_t b : bytes) h = ((h << 3) | (h >> 29)) ^ b;
    return h;
}

struct TrackingFilesThread::Record final : adt::HashListItem {
    uint32_t HashCode() const override { return hash; }

    PackedTrackingKey packed{};
    uint32_t hash = 0;
    kiv::ITrackingFileListener* listener = nullptr;
    kiv::TTrackingFileKey key;
    std::string fileName;
    // The file's state when it was last looked at (none: it was not there).
    bool seen = false;
    kiv::platform::FileState lastSeen;
    double formId = 0;
    std::string source;
    std::string caption;
    bool changed = false;
    bool pending = false;
    // The watch of the file's opens, and whether some program opened it since it was tracked.
    int watch = -1;
    bool opened = false;

    void RefreshLastSeen() { seen = kiv::platform::GetRegularFileState(fileName.c_str(), lastSeen); }
    bool DiffersFromLastSeen(bool exists, const kiv::platform::FileState& now) const {
        return exists != seen || !(now == lastSeen);
    }
};

struct TrackingFilesThread::PendingFile {
    PackedTrackingKey packed;
    kiv::TTrackingFileKey key;
    std::string fileName;
};

struct TrackingFilesThread::Notice {
    kiv::ITrackingFileListener* listener;
    kiv::TTrackingFileKey key;
    std::string fileName;
    bool first;
};

namespace {
std::atomic<bool> g_instanceStarted{false};
}  // namespace

TrackingFilesThread& TrackingFilesThread::Instance() {
    static TrackingFilesThread* instance = [] {
        // Marked first, so that no caller ever starts a second one.
        g_instanceStarted.store(true);
        auto* thread = new TrackingFilesThread;
        thread->Start();
        return thread;
    }();
    return *instance;
}

bool TrackingFilesThread::InstanceStarted() noexcept { return g_instanceStarted.load(); }

TrackingFilesThread::TrackingFilesThread(Pause pause, FileRead read)
    : pause_(std::move(pause)), read_(std::move(read)) {}

TrackingFilesThread::~TrackingFilesThread() {
    Stop();
    // The hash list deletes the records.
    records_.clear();
}

double TrackingFilesThread::FileTimeToDateTime(const timespec& time) {
    double value = 0;
    adt::TryFileTimeToDateTime(time, value);
    return value;
}

void TrackingFilesThread::Wait(uint32_t ms) {
    if (pause_)
        pause_(ms);
    else
        Sleep(ms);
}

TrackingFilesThread::Record* TrackingFilesThread::Find(const PackedTrackingKey& key) {
    const uint32_t hash = TrackingKeyHash(key);
    adt::HashListItem* previous = nullptr;
    for (adt::HashListItem* item = index_.Chain(hash); item; previous = item, item = item->Next()) {
        auto* record = static_cast<Record*>(item);
        if (record->hash == hash && record->packed == key) {
            index_.MoveToFront(record, previous);
            return record;
        }
    }
    return nullptr;
}

void TrackingFilesThread::Remove(Record* record) {
    records_.erase(std::find(records_.begin(), records_.end(), record));
    const int watch = record->watch;
    index_.Remove(record);
    if (std::none_of(records_.begin(), records_.end(), [watch](const Record* r) { return r->watch == watch; }))
        opens_.Remove(watch);
}

void TrackingFilesThread::NoteOpens() {
    for (const int watch : opens_.TakeOpened())
        for (Record* record : records_)
            if (record->watch == watch) record->opened = true;
}

bool TrackingFilesThread::InItsEditor(const std::string& fileName, bool opened) {
    // A program holding the file open or locked; or one that opened it since it was tracked (its
    // opening seen, though it closed the file again) and still names it, as an editor started for
    // the file does. The check's own open is seen too: the name decides then.
    return kiv::platform::IsFileInUse(fileName.c_str()) ||
           (opened && kiv::platform::IsNamedByAnotherProgram(fileName.c_str()));
}

void TrackingFilesThread::AwaitListenerCalls(kiv::ITrackingFileListener* listener) {
    std::unique_lock<std::mutex> hold(callMutex_);
    callDone_.wait(hold, [&] { return calling_ != listener || callingThread_ == adt::CurrentThreadId(); });
}

bool TrackingFilesThread::IsTrackFile(const kiv::TTrackingFileKey& key) {
    adt::MutexLock hold(lock_, "TrackingFilesThread::IsTrackFile");
    return Find(PackTrackingKey(key)) != nullptr;
}

void TrackingFilesThread::TrackFile(kiv::ITrackingFileListener* listener, const std::string& fileName,
                                    const kiv::TTrackingFileKey& key, const std::string& source,
                                    const std::string& caption, double formId) {
    if (IsTrackFile(key)) return;
    auto* record = new Record;
    record->packed = PackTrackingKey(key);
    record->hash = TrackingKeyHash(record->packed);
    record->listener = listener;
    record->key = key;
    record->fileName = fileName;
    record->source = source;
    record->caption = caption;
    record->formId = formId;
    record->RefreshLastSeen();
    adt::MutexLock hold(lock_, "TrackingFilesThread::TrackFile");
    if (Find(record->packed)) {
        delete record;
        return;
    }
    // Opened from now on: the host wrote the file before it asked for the tracking.
    record->watch = opens_.Add(fileName.c_str());
    index_.Add(record);
    records_.push_back(record);
}

void TrackingFilesThread::UntrackFile(const kiv::TTrackingFileKey& key) {
    kiv::ITrackingFileListener* listener = nullptr;
    {
        adt::MutexLock hold(lock_, "TrackingFilesThread::UntrackFile");
        Record* record = Find(PackTrackingKey(key));
        if (!record) return;
        listener = record->listener;
        Remove(record);
    }
    AwaitListenerCalls(listener);
}

void TrackingFilesThread::Untrack(kiv::ITrackingFileListener* listener) {
    {
        adt::MutexLock hold(lock_, "TrackingFilesThread::Untrack");
        for (size_t i = records_.size(); i-- > 0;)
            if (records_[i]->listener == listener) Remove(records_[i]);
    }
    AwaitListenerCalls(listener);
}

void TrackingFilesThread::MoveTracking(kiv::ITrackingFileListener* from, kiv::ITrackingFileListener* to) {
    {
        adt::MutexLock hold(lock_, "TrackingFilesThread::MoveTracking");
        for (Record* record : records_)
            if (record->listener == from) record->listener = to;
    }
    // A notice to the old listener under way on another thread ends before it may go.
    AwaitListenerCalls(from);
}

bool TrackingFilesThread::UntrackDatamodel(kiv::ITrackingFileListener* listener, bool force, int32_t& keptCount,
                                           std::string& namesText, std::string& messageText) {
    struct Entry {
        PackedTrackingKey packed;
        kiv::TTrackingFileKey key;
        std::string fileName, source, caption;
        double formId;
        bool opened;
    };
    std::vector<Entry> entries;
    {
        adt::MutexLock hold(lock_, "TrackingFilesThread::UntrackDatamodel");
        NoteOpens();
        for (size_t i = records_.size(); i-- > 0;) {
            const Record& r = *records_[i];
            if (r.listener == listener)
                entries.push_back({r.packed, r.key, r.fileName, r.source, r.caption, r.formId, r.opened});
        }
    }
    // The files are looked at and deleted without the lock; the records go afterwards.
    bool result = true;
    std::vector<const Entry*> kept;
    for (const Entry& e : entries) {
        kiv::platform::FileState state;
        if (!kiv::platform::GetRegularFileState(e.fileName.c_str(), state)) continue;
        int failure = 0;
        // A file still open in its program is kept, as a system that refuses to delete it would.
        if (InItsEditor(e.fileName, e.opened))
            failure = EBUSY;
        else if (unlink(e.fileName.c_str()) != 0 && errno != ENOENT)
            failure = errno;
        if (!failure) continue;
        if (!namesText.empty()) namesText += ", ";
        namesText += e.source + " (" + e.caption + ")";
        if (!messageText.empty()) messageText += "\n";
        messageText += "Запись: " + NumberText(e.key.rowId) + " Источник: " + e.source + " (" +
                       std::to_string(e.key.uid) + ") Поле: " + std::to_string(e.key.fieldId) +
                       " Форма: " + NumberText(e.formId) + " Файл: " + e.fileName +
                       " Дополнительно: " + SystemText(failure);
        result = force;
        if (!force) {
            ++keptCount;
            kept.push_back(&e);
        }
    }
    {
        adt::MutexLock hold(lock_, "TrackingFilesThread::UntrackDatamodel");
        for (const Entry& e : entries) {
            if (std::find(kept.begin(), kept.end(), &e) != kept.end()) continue;
            if (Record* record = Find(e.packed)) Remove(record);
        }
    }
    AwaitListenerCalls(listener);
    return result;
}

bool TrackingFilesThread::DeleteRow(double tableId, const std::vector<double>& rowIds,
                                    std::vector<double>& deletedRowIds, double& firstBlockedRowId,
                                    std::string& messageText) {
    struct Entry {
        PackedTrackingKey packed;
        kiv::TTrackingFileKey key;
        std::string fileName, source;
        double formId;
        bool opened;
    };
    std::vector<Entry> entries;
    {
        adt::MutexLock hold(lock_, "TrackingFilesThread::DeleteRow");
        NoteOpens();
        for (size_t i = records_.size(); i-- > 0;) {
            const Record& r = *records_[i];
            if (r.key.tableId == tableId && std::find(rowIds.begin(), rowIds.end(), r.key.rowId) != rowIds.end())
                entries.push_back({r.packed, r.key, r.fileName, r.source, r.formId, r.opened});
        }
    }
    bool result = true;
    bool blocked = false;
    std::vector<const Entry*> noted;
    for (const Entry& e : entries) {
        kiv::platform::FileState state;
        if (!kiv::platform::GetRegularFileState(e.fileName.c_str(), state)) continue;
        if (InItsEditor(e.fileName, e.opened)) {
            if (!blocked) firstBlockedRowId = e.key.rowId;
            blocked = true;
            messageText += "\n Запись: " + NumberText(e.key.rowId) + " Источник: " + e.source + " (" +
                           std::to_string(e.key.uid) + ") Поле: " + std::to_string(e.key.fieldId) +
                           " Форма: " + NumberText(e.formId) + " Файл: " + e.fileName;
            result = false;
            continue;
        }
        noted.push_back(&e);
        deletedRowIds.push_back(e.key.rowId);
    }
    if (blocked) return result;
    // The records of the files that are gone go even when a later deletion fails; that failure
    // is raised afterwards.
    const Entry* failed = nullptr;
    int failure = 0;
    std::vector<const Entry*> gone;
    for (const Entry* e : noted) {
        if (unlink(e->fileName.c_str()) != 0 && errno != ENOENT) {
            failed = e;
            failure = errno;
            break;
        }
        gone.push_back(e);
    }
    {
        adt::MutexLock hold(lock_, "TrackingFilesThread::DeleteRow");
        for (const Entry* e : gone)
            if (Record* record = Find(e->packed)) Remove(record);
    }
    if (failed) {
        errno = failure;
        adt::ThrowFileError(failed->fileName.c_str());
    }
    return result;
}

bool TrackingFilesThread::GetTrackingFileName(const kiv::TTrackingFileKey& key, std::string& name) {
    adt::MutexLock hold(lock_, "TrackingFilesThread::GetTrackingFileName");
    Record* record = Find(PackTrackingKey(key));
    if (!record) return false;
    name = record->fileName;
    // The state at this moment becomes the base of change detection.
    if (!record->changed && !record->pending) record->RefreshLastSeen();
    return true;
}

bool TrackingFilesThread::GetTrackingFileInfo(const kiv::TTrackingFileKey& key, kiv::TTrackingFileInfo* info) {
    if (!info) return false;
    adt::MutexLock hold(lock_, "TrackingFilesThread::GetTrackingFileInfo");
    Record* record = Find(PackTrackingKey(key));
    if (!record) return false;
    kiv::platform::FileState now;
    if (!kiv::platform::GetRegularFileState(record->fileName.c_str(), now)) return false;
    info->key = key;
    info->dateTime = FileTimeToDateTime(now.writeTime);
    info->size = now.size;
    info->modified = record->DiffersFromLastSeen(true, now);
    info->uncommited = record->pending;
    return true;
}

bool TrackingFilesThread::SetFileCommited(const kiv::TTrackingFileKey& key, const kiv::TTrackingFileInfo& info) {
    adt::MutexLock hold(lock_, "TrackingFilesThread::SetFileCommited");
    Record* record = Find(PackTrackingKey(key));
    if (!record) return false;
    kiv::platform::FileState now;
    if (!kiv::platform::GetRegularFileState(record->fileName.c_str(), now)) return false;
    if (info.dateTime != FileTimeToDateTime(now.writeTime) || info.size != now.size) return false;
    record->changed = false;
    record->pending = false;
    record->seen = true;
    record->lastSeen = now;
    return true;
}

bool TrackingFilesThread::HasTrackingFiles() {
    adt::MutexLock hold(lock_, "TrackingFilesThread::HasTrackingFiles");
    return !records_.empty();
}

bool TrackingFilesThread::HasModifiedFile(int32_t datamodelId, int32_t uid, double rowId) {
    adt::MutexLock hold(lock_, "TrackingFilesThread::NotifyTrackingListeners");
    for (const Record* record : records_)
        if ((record->changed || record->pending) && record->key.datamodelId == datamodelId && record->key.uid == uid &&
            record->key.rowId == rowId)
            return true;
    return false;
}

bool TrackingFilesThread::Track() {
    adt::MutexLock hold(lock_, "TrackingFilesThread::Track");
    NoteOpens();
    bool any = false;
    for (Record* record : records_) {
        if (!record->changed) {
            kiv::platform::FileState now;
            if (kiv::platform::GetRegularFileState(record->fileName.c_str(), now) &&
                record->DiffersFromLastSeen(true, now))
                record->changed = true;
        }
        any = any || record->changed;
    }
    return any;
}

void TrackingFilesThread::NotifyTrackingListeners() {
    std::vector<Notice> notices;
    {
        adt::MutexLock hold(lock_, "TrackingFilesThread::NotifyTrackingListeners");
        for (Record* record : records_) {
            if (!record->changed) continue;
            record->RefreshLastSeen();
            record->changed = false;
            notices.push_back({record->listener, record->key, record->fileName, !record->pending});
            record->pending = true;
        }
    }
    for (const Notice& notice : notices) {
        {
            // A listener untracked meanwhile is not called; one being untracked waits for this call.
            adt::MutexLock hold(lock_, "TrackingFilesThread::NotifyTrackingListeners");
            if (!Find(PackTrackingKey(notice.key))) continue;
            std::lock_guard<std::mutex> calling(callMutex_);
            calling_ = notice.listener;
            callingThread_ = adt::CurrentThreadId();
        }
        struct Done {
            TrackingFilesThread& self;
            ~Done() {
                {
                    std::lock_guard<std::mutex> calling(self.callMutex_);
                    self.calling_ = nullptr;
                    self.callingThread_ = 0;
                }
                self.callDone_.notify_all();
            }
        } done{*this};
        if (notice.first) notice.listener->OnTrackedFileChanged(notice.key, notice.fileName);
        notice.listener->OnTrackedFileChanged(notice.key, notice.fileName);
    }
}

bool TrackingFilesThread::ReadBack(const PendingFile& copy, int32_t datamodelId, TrackedFileTransfer& transfer) {
    const char* name = copy.fileName.c_str();
    for (int attempt = 1; attempt <= kTransferAttempts; ++attempt) {
        if (attempt > 1) {
            for (uint32_t left = std::min(kRetryStepMs * (attempt - 1), kRetryMaxMs); left > 0;) {
                const uint32_t slice = std::min(left, kRetrySliceMs);
                CheckTerminate();
                Wait(slice);
                left -= slice;
            }
        }
        kiv::platform::UniqueFd fd = kiv::platform::OpenFile(name, O_RDONLY);
        struct stat opened {};
        if (fd && (fstat(fd.Get(), &opened) != 0 || !S_ISREG(opened.st_mode))) {
            fd.Reset();
            errno = EISDIR;
        }
        if (!fd) {
            const std::string main = std::string("Невозможно открыть файл '") + name;
            throw adt::DetailedException(main.c_str(), ("(" + SystemText(errno) + ")").c_str());
        }
        transfer = TrackedFileTransfer{};
        transfer.tableId = copy.key.tableId;
        transfer.uid = copy.key.uid;
        transfer.rowId = copy.key.rowId;
        transfer.fieldId = copy.key.fieldId;
        transfer.foreignDatamodel = copy.key.datamodelId != datamodelId;
        const std::string accessText = std::string("Невозможно получить доступ к файлу '") + name;
        kiv::platform::FileState before, after;
        if (!kiv::platform::GetRegularFileState(name, before))
            throw adt::DetailedException(accessText.c_str(), ("(" + SystemText(errno) + ")").c_str());
        if (before.size >= kMaxBlobSize) throw adt::Exception("Blob size too big");
        transfer.bytes.resize(before.size);
        const ssize_t got = read_ ? read_(fd.Get(), transfer.bytes.data(), transfer.bytes.size())
                                  : kiv::platform::ReadFull(fd.Get(), transfer.bytes.data(), transfer.bytes.size());
        if (got < 0) throw adt::DetailedException(accessText.c_str(), ("(" + SystemText(errno) + ")").c_str());
        if (!kiv::platform::GetRegularFileState(name, after))
            throw adt::DetailedException(accessText.c_str(), ("(" + SystemText(errno) + ")").c_str());
        if (before == after && static_cast<uint64_t>(got) == before.size) return true;
    }
    return false;
}

void TrackingFilesThread::TransferTo(TrackedFileReceiver& receiver) {
    std::vector<PendingFile> pending;
    {
        adt::MutexLock hold(lock_, "TrackingFilesThread::TransferTo");
        for (const Record* r : records_)
            if (r->pending) pending.push_back({r->packed, r->key, r->fileName});
    }
    for (const PendingFile& copy : pending) {
        TrackedFileTransfer transfer;
        if (!ReadBack(copy, receiver.DatamodelId(), transfer)) continue;
        receiver.Receive(transfer);
        adt::MutexLock hold(lock_, "TrackingFilesThread::TransferTo");
        if (Record* record = Find(copy.packed); record && record->fileName == copy.fileName) record->pending = false;
    }
}

void TrackingFilesThread::ThreadBody() {
    adt::LogWrite(adt::kLogInfo, "Start Tracking Files thread");
    try {
        while (!StopRequested()) {
            try {
                if (Track()) NotifyTrackingListeners();
            } catch (const std::exception& e) {
                adt::LogWrite(adt::kLogError, e.what());
            }
            CheckTerminate();
            Wait(kRoundMs);
        }
        adt::LogWrite(adt::kLogInfo, "Tracking Files thread normal exit");
    } catch (const adt::ThreadDeath&) {
        adt::LogWrite(adt::kLogError, "Tracking Files thread death");
        throw;
    }
}

}  // namespace kivnet
