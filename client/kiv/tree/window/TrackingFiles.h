// The panel of node contents opened in outside programs: one row per tracked file with a mark for
// changes not yet written back, the node's name and the local file name, and the commands to save
// a file (or every changed one) into its node and to close files, deleting the local copies.
// The session's tracking-files system watches the files on its own thread and tells the frame of
// changes; the frame only records them there and picks them up on the GUI thread every 250 ms.
//
// One lock guards the rows and the recorded changes, and only while they are read or changed: no
// question, no file read and no server request runs under it, so the tracking thread never waits
// for the user or the server. A save's repeated reads of a file that is still being written sleep
// on a worker thread while the GUI thread goes on painting.
#pragma once

#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kiv/tree/window/TreeForm.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/sync/DelayedEvents.h"

class QAction;
class QMenu;
class QToolBar;

namespace kiv {

class TGrid;
namespace platform {
class TImageList;
}

// Orders tracking keys field by field, so that every field tells two files apart.
struct TTrackingKeyLess {
    bool operator()(const TTrackingFileKey& a, const TTrackingFileKey& b) const;
};

// One tracked file: its modifier, key and local name, whether it has changes not yet saved, and
// the change number (stamp) of the node's content the file holds (0: not known).
class TTrackingEntry {
public:
    TTrackingEntry(const TTrackingFileKey& key, IExFileModifier* modifier, std::string fileName);
    const TTrackingFileKey key;
    const ComPtr<IExFileModifier> _modifier;
    const std::string fileName;
    bool _modified = false;
    int64_t stamp = 0;
};

// The entries in the order of adding.
class TTrackingList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TTrackingEntry* GetEntry(int index) const;
    int IndexOf(const TTrackingEntry* entry) const;

private:
    friend class TTrackingHashTable;
    std::vector<std::unique_ptr<TTrackingEntry>> items_;
};

// The entries by their whole tracking key: two files of one node under different keys are two
// entries, each with its own modifier.
class TTrackingHashTable {
public:
    // The index of the key's entry: the existing one (its modifier kept), else a new last one.
    int Add(IExFileModifier* modifier, const TTrackingFileKey& key, std::string fileName);
    TTrackingEntry* Find(const TTrackingFileKey& key) const;
    bool Contains(const TTrackingFileKey& key) const { return Find(key) != nullptr; }
    void Remove(TTrackingEntry* entry);
    void Clear();
    TTrackingList _list;

private:
    std::map<TTrackingFileKey, TTrackingEntry*, TTrackingKeyLess> hash_;
};

class TFrameTrakingFile : public QWidget, public TTrackingFrame, public IEventListener, public ITrackingFileListener {
    Q_OBJECT
public:
    TFrameTrakingFile(QWidget* owner, IKivoraKernel* kernel);
    ~TFrameTrakingFile() override;

    // TTrackingFrame
    QWidget* Widget() override { return this; }
    void LoadConfig() override;
    void TrackExternalFile(IExFileModifier* efm) override;
    bool PanelCloseQuery() override;
    void StoreConfig();

    // The commands; errors go to the application's error display.
    void action_saveExecute();
    void action_save_allExecute();
    void action_closeExecute();
    void action_close_allExecute();

    // IEventListener: the periodic update.
    void HandleEvent(int32_t cookie, bool& done) override;
    // ITrackingFileListener, on the tracking-files system's thread.
    void OnTrackedFileChanged(const TTrackingFileKey& key, const std::string& fileName) noexcept override;
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;

    // The rows as they stand: count, and the entry of a data row (nil past the end).
    int EntryCount();
    TTrackingEntry* EntryAt(int index);
    bool IsModified(int index);
    // The node's name, "???" when its record cannot be read.
    std::string NodeCaption(const TTrackingEntry& entry);

    // Seams for the questions: the save question (AppUi's IDYES, IDNO, IDCANCEL) with the node's
    // caption, and whether a locked file leaves the list (the whole question).
    std::function<int(const QString& caption)> AskSave;
    std::function<bool(const QString& question)> AskExclude;
    // What to do with a file whose node got a newer content from someone else after the file was
    // made: the question, and whether the file can take the node's content again.
    enum class TStaleAnswer { Overwrite, Reload, Keep };
    std::function<TStaleAnswer(const QString& question, bool canReload)> AskStale;

    // --- Designed parts
    QToolBar* Toolbar = nullptr;
    TGrid* Grid = nullptr;
    QMenu* GridPopupMenu = nullptr;
    QAction* action_save = nullptr;
    QAction* action_save_all = nullptr;
    QAction* action_close = nullptr;
    QAction* action_close_all = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ITrackingFilesSystem* GetTrackingFilesSystem();
    ITreeManipulator* GetTreeManipulator();
    bool CloseFile(TTrackingEntry* entry, bool Closing);
    bool CloseAllFiles(bool Closing);
    // False when the file was kept unsaved because its node holds a newer content.
    bool SaveFile(TTrackingEntry* entry);
    // The node's content as the server holds it now, with its stamp (the cache's copy dropped).
    static bool CurrentContent(INodesStorage& storage, double nodeId, int64_t& stamp, std::vector<uint8_t>& bytes);
    ComPtr<INodesStorage> NodesStorage();
    // The content written under the stamp (0: whatever the server holds); false with the
    // server's refusal kept for ThrowRefusal.
    bool WriteContent(INodesStorage& storage, double nodeId, int64_t& stamp, const std::vector<uint8_t>& content);
    [[noreturn]] void ThrowRefusal(double nodeId);
    // After the server refused a save over a newer content: the user's choice, carried out.
    bool ResolveStaleSave(TTrackingEntry* entry, INodesStorage& storage, const std::vector<uint8_t>& content,
                          const TTrackingFileInfo& info, int64_t currentStamp, std::vector<uint8_t> current);
    void MarkCommitted(TTrackingEntry* entry, const TTrackingFileInfo& info, int64_t stamp);
    bool IsFileChanged(const TTrackingFileKey& key, const TTrackingFileInfo& info);
    // Asks whether to save a modified entry and saves it: false for cancel.
    bool AskAndSave(TTrackingEntry* entry);
    bool Modified(const TTrackingEntry* entry);
    TTrackingEntry* CurrentEntry();
    void DrawCell(int col, int row, QRect rect);
    void Run(const std::function<void()>& command);

    std::atomic<int32_t> _refCount{0};
    ComPtr<IKivoraKernel> kernel_;
    ComPtr<IConfiguration> _configuration;
    int32_t _changeNo = 0;
    int32_t _lastChangeNo = 0;
    ComPtr<ITreeManipulator> _treeManipulator;
    ComPtr<ITrackingFilesSystem> _trackinFilesSystem;
    bool trackingSystemAsked_ = false;
    TTrackingHashTable _trackingHash;
    TTrackingList& _trackingList = _trackingHash._list;
    std::set<TTrackingFileKey, TTrackingKeyLess> _modifiedList;
    bool _hasModification = false;
    ComPtr<IError> refusal_;
    std::recursive_mutex _mutex;
    platform::TImageList* _images = nullptr;
};

}  // namespace kiv
