// The blob values of a datamodel that the host opened in outside programs: the host writes a value
// to a file and has it tracked; the process's tracking thread tells this part when the file changed,
// and the commit writes the file's bytes back into the blob field inside the transaction. A closing
// datamodel's files go to its transaction holder; a rollback and the destruction stop the tracking.
//
// Only files inside the user's private temporary or cache folder are tracked: the check of edited
// files deletes them, so a name from elsewhere could otherwise have a file deleted outside them.
//
// Used on the host's thread; the change notice comes from the tracking thread and only sets a mark
// and passes the notice on.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "kivnet/caches/TrackingFilesThread.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class Datamodel;

class DatamodelTrackedFiles final : public kiv::ITrackingFileListener, public TrackedFileReceiver {
public:
    explicit DatamodelTrackedFiles(Datamodel& datamodel) noexcept : datamodel_(datamodel) {}
    DatamodelTrackedFiles(const DatamodelTrackedFiles&) = delete;
    DatamodelTrackedFiles& operator=(const DatamodelTrackedFiles&) = delete;
    ~DatamodelTrackedFiles() = default;

    // A part of the datamodel: its references are the datamodel's.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;
    void OnTrackedFileChanged(const kiv::TTrackingFileKey& key, const std::string& fileName) noexcept override;

    // The host's operations. TrackBlobFile answers the name the key is tracked under (the first
    // one given for it), or an empty path when the file lies outside the private folders.
    void TrackBlobFile(const std::string& fileName, const std::string& title, kiv::IDbRowset* rowset, kiv::IDbRow* row,
                       int32_t fieldId, std::string& path);
    bool CheckEditedFiles(bool force, kiv::IError** error);
    bool GetTrackedFileName(kiv::IDbRowset* rowset, kiv::IDbRow* row, int32_t fieldId, std::string& path);
    bool HasChangedTrackedFiles() const noexcept { return changed_.load(); }
    bool HasTrackedFiles() const noexcept { return hasFiles_.load(); }
    void ApplyTrackedFileChanges();

    // The commit's write-back: the children first, whatever their marks, then this one's files.
    void TransferTrackedFiles();
    // Closing: the files go to the transaction holder's part.
    void MoveToHolder();
    // Rollback and destruction: the tracking stops, nothing is written back.
    void Untrack();

    // An absolute name whose folder lies inside the user's private temporary or cache folder, and
    // that is no link.
    static bool IsPrivateFile(const std::string& fileName);

private:
    // TrackedFileReceiver: one changed file into its blob field.
    int32_t DatamodelId() const override;
    void Receive(TrackedFileTransfer& transfer) override;

    kiv::TTrackingFileKey KeyOf(kiv::IDbRowset* rowset, kiv::IDbRow* row, int32_t fieldId) const;
    // The sharing child's holder, or nil when the datamodel holds its own transaction.
    DatamodelTrackedFiles* OtherHolder() const;
    void CheckEdited(bool force, bool& result, std::string& list, std::string& details);

    Datamodel& datamodel_;
    std::atomic<bool> hasFiles_{false};
    std::atomic<bool> changed_{false};
};

}  // namespace kivnet
