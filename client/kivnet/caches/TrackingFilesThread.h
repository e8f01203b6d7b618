// The files that a user opened in outside programs (a blob field's document or picture): the host
// writes the value to a file and asks for it to be tracked; one thread per process looks at the
// tracked files every 100 ms and tells the owning datamodel when one changed; on request the
// changed files are read back for the datamodel to write into its fields; files of deleted rows
// and of closing datamodels are deleted, unless a program still holds them or, having opened one
// since it was tracked, still names it (an editor that read the file and closed it).
//
// One lock guards the records. It is never held across a sleep, a file read or a listener call:
// a listener may call back, and the host's IsTrackFile must answer while a file is being read
// back. A record's listener is not referenced; removing a listener's records waits until a
// notice to that listener in progress on another thread is through, so a listener that untracks
// before it goes is never called afterwards.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "kivnet/adt/containers/HashList.h"
#include "kivnet/adt/core/NamedMutex.h"
#include "kivnet/adt/core/Thread.h"
#include "platform/posix/FileOpenWatch.h"
#include "platform/posix/FileUse.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

// The key's form that identifies it: its fields little-endian in their order, without padding.
constexpr size_t kTrackingKeySize = 36;
using PackedTrackingKey = std::array<uint8_t, kTrackingKeySize>;
PackedTrackingKey PackTrackingKey(const kiv::TTrackingFileKey& key) noexcept;
// h = 0, then for each byte h = (h rotated left by 3) XOR byte.
uint32_t TrackingKeyHash(const PackedTrackingKey& bytes) noexcept;

// A changed file's bytes on the way to its blob field.
struct TrackedFileTransfer {
    std::vector<uint8_t> bytes;
    double tableId = 0;
    int32_t uid = 0;
    double rowId = 0;
    int32_t fieldId = 0;
    // The file was tracked for another datamodel.
    bool foreignDatamodel = false;
};

// What TransferTo writes the files into (the datamodel).
class TrackedFileReceiver {
public:
    virtual int32_t DatamodelId() const = 0;
    virtual void Receive(TrackedFileTransfer& transfer) = 0;

protected:
    ~TrackedFileReceiver() = default;
};

class TrackingFilesThread final : public adt::Thread {
public:
    // One wait of the thread between its rounds and between the attempts of TransferTo; the
    // default sleeps in the thread's slices.
    using Pause = std::function<void(uint32_t ms)>;
    // The whole read of a file that TransferTo writes back; the default reads it to its end.
    using FileRead = std::function<ssize_t(int fd, void* data, size_t size)>;

    // The process's thread, started by the first call.
    static TrackingFilesThread& Instance();
    // Whether Instance has started the process's thread.
    static bool InstanceStarted() noexcept;

    explicit TrackingFilesThread(Pause pause = nullptr, FileRead read = nullptr);
    ~TrackingFilesThread() override;

    bool IsTrackFile(const kiv::TTrackingFileKey& key);
    // Nothing when the key is tracked already.
    void TrackFile(kiv::ITrackingFileListener* listener, const std::string& fileName, const kiv::TTrackingFileKey& key,
                   const std::string& source, const std::string& caption, double formId);
    void UntrackFile(const kiv::TTrackingFileKey& key);
    void Untrack(kiv::ITrackingFileListener* listener);
    // Every file of from is told to to from now on (a closing datamodel's files go to its holder).
    void MoveTracking(kiv::ITrackingFileListener* from, kiv::ITrackingFileListener* to);
    // Deletes the listener's files and forgets them; a file that cannot be deleted is named in
    // the texts, makes the result force and, without force, stays tracked and counted.
    bool UntrackDatamodel(kiv::ITrackingFileListener* listener, bool force, int32_t& keptCount, std::string& namesText,
                          std::string& messageText);
    // Deletes the files of those rows of the table, all or none: false, with the first row whose
    // file a program holds and the texts, when any is held.
    bool DeleteRow(double tableId, const std::vector<double>& rowIds, std::vector<double>& deletedRowIds,
                   double& firstBlockedRowId, std::string& messageText);
    bool GetTrackingFileName(const kiv::TTrackingFileKey& key, std::string& name);
    bool GetTrackingFileInfo(const kiv::TTrackingFileKey& key, kiv::TTrackingFileInfo* info);
    bool SetFileCommited(const kiv::TTrackingFileKey& key, const kiv::TTrackingFileInfo& info);
    bool HasTrackingFiles();
    // A file of that datamodel, source and row was seen changed and is not committed yet.
    bool HasModifiedFile(int32_t datamodelId, int32_t uid, double rowId);
    // The change scan of one round: true when a record has a change not yet told.
    bool Track();
    void NotifyTrackingListeners();
    // Reads the files whose change was told back into the receiver. A file that is still being
    // written (its state moves while it is read) is tried again, 16 times at most.
    void TransferTo(TrackedFileReceiver& receiver);

    // The file-time conversion of GetTrackingFileInfo (UTC, days since 1899-12-30).
    static double FileTimeToDateTime(const timespec& time);

protected:
    void ThreadBody() override;

private:
    struct Record;
    struct PendingFile;
    struct Notice;

    // The record of a key (moved to the front of its chain), or null; the lock is held.
    Record* Find(const PackedTrackingKey& key);
    void Remove(Record* record);
    // Marks the records whose file was opened since the last look; the lock is held.
    void NoteOpens();
    static bool InItsEditor(const std::string& fileName, bool opened);
    // After a listener's records went: waits until a notice to it running elsewhere is through.
    void AwaitListenerCalls(kiv::ITrackingFileListener* listener);
    void Wait(uint32_t ms);
    bool ReadBack(const PendingFile& copy, int32_t datamodelId, TrackedFileTransfer& transfer);

    adt::NamedMutex lock_{"TrackingFilesThread"};
    std::vector<Record*> records_;
    adt::HashList index_;
    kiv::platform::FileOpenWatch opens_;
    Pause pause_;
    FileRead read_;

    std::mutex callMutex_;
    std::condition_variable callDone_;
    kiv::ITrackingFileListener* calling_ = nullptr;
    uint32_t callingThread_ = 0;
};

}  // namespace kivnet
