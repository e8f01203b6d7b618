/*
 * Shows externally opened node files in a grid and writes their changed contents back to the
 * nodes. TrackExternalFile registers a file, and the tracking system reports changes through
 * OnTrackedFileChanged, which only records the key under _mutex. HandleEvent, run periodically,
 * turns those records into row marks and button states. Saving reads the file on a worker thread,
 * converts it through the file's modifier on the GUI thread and writes it with the stamp of the
 * content it was made from, so that newer node content is noticed. Closing a file asks about
 * unsaved changes, deletes it from disk, ends its tracking and then drops its row.
 */
#include "kiv/tree/window/TrackingFiles.h"

#include <QAction>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <tuple>

#include "platform/ui/ImageList.h"
#include "platform/ui/TaskDialog.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

constexpr int kRowHeight = 18;
// SaveFile sleeps attempt * 50 ms before each read, so attempt 0 does not wait and attempt 16
// waits 800 ms. If every attempt is used, the pauses add up to 50 * (0 + 1 + ... + 16) = 6800 ms.
constexpr int kSaveAttempts = 17;
constexpr int kAttemptPauseStepMs = 50;
constexpr int kMinColumnWidth = 20;
constexpr uint32_t kUpdatePeriodMs = 250;
constexpr int kModifiedImage = 112;
const char* const kColumnsTopic = "cols";

// One read of a tracked file between two looks at its tracking state.
struct TFileRead {
    // Set when neither the row's mark nor the tracking system reports a change; bytes then stays
    // empty and the file is not opened.
    bool nothingToSave = false;
    bool changedMeanwhile = false;
    // Taken before the bytes are read, so comparing it with a later look covers the whole time of
    // the read.
    TTrackingFileInfo info;
    std::vector<uint8_t> bytes;
};

// Keys have only an ordering, so two of them count as equal when neither is less than the other.
bool SameInfo(const TTrackingFileInfo& a, const TTrackingFileInfo& b) {
    return !TTrackingKeyLess{}(a.key, b.key) && !TTrackingKeyLess{}(b.key, a.key) && a.dateTime == b.dateTime &&
           a.size == b.size && a.modified == b.modified && a.uncommited == b.uncommited;
}

// Runs work on a worker thread; the GUI thread meanwhile serves everything but the user's input,
// so painting and the periodic update go on. The work's error is raised here. The worker only
// sets a flag that the GUI thread looks at every few milliseconds: it hands nothing to Qt from
// its own thread, whose bookkeeping of a posted call would outlive the loop it was posted to.
template <class T>
T RunOffGuiThread(const std::function<T()>& work) {
    QEventLoop loop;
    // The worker writes result and error, and the GUI thread reads them only after the join. T
    // must be default constructible, because the value exists before the work has run.
    T result{};
    std::exception_ptr error;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            result = work();
        } catch (...) {
            error = std::current_exception();
        }
        done.store(true, std::memory_order_release);
    });
    // Polling also covers work that ends before exec starts: a quit called before the loop runs
    // would be lost, whereas the timer fires inside the loop and still finds done set.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done.load(std::memory_order_acquire)) loop.quit();
    });
    poll.start(5);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The worker uses this function's locals by reference, so it has to end before they go out of
    // scope. The join also makes its writes to result and error visible here.
    worker.join();
    if (error) std::rethrow_exception(error);
    return result;
}

// Raises when the file cannot be opened or a read fails, so a partial read is not taken for the
// content. An empty file gives an empty vector without an error.
std::vector<uint8_t> ReadWholeFile(const std::string& fileName) {
    std::ifstream in(std::filesystem::path(fileName), std::ios::binary);
    if (!in) throw Exception("Не удалось открыть файл " + fileName);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Exception("Не удалось прочитать файл " + fileName);
    return bytes;
}

}  // namespace

// Compares field by field in the listed order: two keys that differ only in rowId are ordered by
// rowId, while a different nodeId decides at once. A field left out here would make distinct files
// share one row, since both the hash lookup and SameInfo rely on this order.
bool TTrackingKeyLess::operator()(const TTrackingFileKey& a, const TTrackingFileKey& b) const {
    return std::tie(a.nodeId, a.datamodelId, a.tableId, a.uid, a.fieldId, a.rowId) <
           std::tie(b.nodeId, b.datamodelId, b.tableId, b.uid, b.fieldId, b.rowId);
}

TTrackingEntry::TTrackingEntry(const TTrackingFileKey& key_, IExFileModifier* modifier, std::string fileName_)
    : key(key_), _modifier(modifier), fileName(std::move(fileName_)) {}

// An index outside the list gives null, and callers depend on it. With one fixed row, the header
// gives index -1, and the blank row of an empty grid gives index 0 with a count of 0.
TTrackingEntry* TTrackingList::GetEntry(int index) const {
    return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

int TTrackingList::IndexOf(const TTrackingEntry* entry) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<size_t>(i)].get() == entry) return i;
    return -1;
}

// Returns the row index of the key. A key already present keeps its existing entry, and the
// modifier and file name passed in are not used. The list owns the entries and the hash holds
// plain pointers to them; these stay valid when the vector grows, because only the unique_ptrs
// move.
int TTrackingHashTable::Add(IExFileModifier* modifier, const TTrackingFileKey& key, std::string fileName) {
    if (TTrackingEntry* existing = Find(key)) return _list.IndexOf(existing);
    _list.items_.push_back(std::make_unique<TTrackingEntry>(key, modifier, std::move(fileName)));
    hash_[key] = _list.items_.back().get();
    return _list.Count() - 1;
}

TTrackingEntry* TTrackingHashTable::Find(const TTrackingFileKey& key) const {
    auto it = hash_.find(key);
    return it == hash_.end() ? nullptr : it->second;
}

void TTrackingHashTable::Remove(TTrackingEntry* entry) {
    // The hash goes first because the key is read from the entry itself, which the erase from the
    // list destroys. The caller's pointer is dangling afterwards.
    hash_.erase(entry->key);
    auto& items = _list.items_;
    items.erase(std::remove_if(items.begin(), items.end(), [entry](const auto& e) { return e.get() == entry; }),
                items.end());
}

void TTrackingHashTable::Clear() {
    hash_.clear();
    _list.items_.clear();
}

// A null kernel is accepted: the frame then has no icons, configuration or tracking system, and
// SaveFile has nothing to do.
TFrameTrakingFile::TFrameTrakingFile(QWidget* owner, IKivoraKernel* kernel) : QWidget(owner), kernel_(kernel) {
    setObjectName("FrameTrakingFile");
    resize(450, 200);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Toolbar = new QToolBar(this);
    Toolbar->setObjectName("Toolbar");
    layout->addWidget(Toolbar);
    Grid = new TGrid(this);
    Grid->setObjectName("Grid");
    layout->addWidget(Grid, 1);

    auto makeAction = [this](const char* name, const char* caption) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(name);
        return a;
    };
    action_save = makeAction("action_save", "Сохранить");
    action_save_all = makeAction("action_save_all", "Сохранить все");
    action_close = makeAction("action_close", "Закрыть");
    action_close_all = makeAction("action_close_all", "Закрыть все");
    connect(action_save, &QAction::triggered, this, [this] { Run([this] { action_saveExecute(); }); });
    connect(action_save_all, &QAction::triggered, this, [this] { Run([this] { action_save_allExecute(); }); });
    connect(action_close, &QAction::triggered, this, [this] { Run([this] { action_closeExecute(); }); });
    connect(action_close_all, &QAction::triggered, this, [this] { Run([this] { action_close_allExecute(); }); });
    Toolbar->addAction(action_save);
    Toolbar->addAction(action_save_all);
    Toolbar->addSeparator();
    Toolbar->addAction(action_close);
    Toolbar->addAction(action_close_all);
    GridPopupMenu = new QMenu(this);
    GridPopupMenu->setObjectName("GridPopupMenu");
    GridPopupMenu->addActions({action_save, action_save_all, action_close, action_close_all});
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { GridPopupMenu->popup(Grid->mapToGlobal(at)); });
    // Nothing is tracked yet; HandleEvent enables the actions as files appear and change.
    for (QAction* a : {action_save, action_save_all, action_close, action_close_all}) a->setEnabled(false);

    Grid->SetColCount(3);
    Grid->SetFixedCols(0);
    Grid->SetFixedRows(1);
    // One header row and one blank row: the grid keeps a blank data row even when no file is
    // tracked, and HandleEvent and CloseAllFiles keep to the same minimum.
    Grid->SetRowCount(2);
    Grid->SetDefaultRowHeight(kRowHeight);
    Grid->SetColWidths(0, kRowHeight);
    Grid->SetOptions(static_cast<TGridOptions>(kDefaultGridOptions | goColSizing));
    Grid->SetDefaultDrawing(false);
    Grid->OnDrawCell = [this](TGrid*, int col, int row, QRect rect, TGridDrawState) { DrawCell(col, row, rect); };
    Grid->installEventFilter(this);
    // The panel that holds the frame closes only when the files are dealt with.
    if (owner) owner->installEventFilter(this);

    AskSave = [](const QString& caption) {
        return AppUi::ConfirmSaveInto(caption, QStringLiteral("внешние файлы"), false);
    };
    AskExclude = [](const QString& question) { return AppUi::ConfirmYes(question, platform::TaskDialogIcon::Warning); };
    AskStale = [](const QString& question, bool canReload) {
        platform::TaskDialogSpec spec;
        spec.title = AppUi::GetDialogCaption();
        spec.instruction = question;
        spec.icon = platform::TaskDialogIcon::Warning;
        spec.buttons.push_back({"Перезаписать", static_cast<int>(TStaleAnswer::Overwrite)});
        // A file whose form is not the content itself cannot take the content back.
        if (canReload) spec.buttons.push_back({"Перечитать", static_cast<int>(TStaleAnswer::Reload)});
        spec.buttons.push_back({"Оставить", static_cast<int>(TStaleAnswer::Keep)});
        spec.defaultAnswer = static_cast<int>(TStaleAnswer::Keep);
        return static_cast<TStaleAnswer>(platform::ExecuteTaskDialog(AppUi::GetDialogParentForm(), spec));
    };

    if (kernel_) {
        _configuration = kernel_->CreateConfiguration();
        if (_configuration) _configuration->Load(configTrackingFiles);
        QObject* list = nullptr;
        kernel_->GetImageList(list, size16x16);
        _images = dynamic_cast<platform::TImageList*>(list);
        QObject* toolList = nullptr;
        kernel_->GetImageList(toolList, size24x24);
        // The cast gives null when the kernel supplies no list or one of another type. The icons
        // then come from the smaller list, or are left out if that is missing too.
        auto* toolImages = dynamic_cast<platform::TImageList*>(toolList);
        const std::pair<QAction*, int> icons[] = {
            {action_save, 112}, {action_save_all, 9071}, {action_close, 9069}, {action_close_all, 9070}};
        for (const auto& [action, image] : icons) {
            if (toolImages)
                action->setIcon(QIcon(toolImages->Image(image)));
            else if (_images)
                action->setIcon(QIcon(_images->Image(image)));
        }
    }
}

TFrameTrakingFile::~TFrameTrakingFile() {
    // Both sources of callbacks are cut off before the members they use are destroyed. Untrack
    // also has to come before the assertion, which expects that nobody holds a reference to the
    // frame any more.
    RemoveDelayedEvent(this);
    if (_trackinFilesSystem) _trackinFilesSystem->Untrack(this);
    assert(_refCount == 0);
}

HRESULT TFrameTrakingFile::QueryInterface(const GUID& iid, void** out) noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Both interfaces are answered with the same pointer, as COM requires a stable IUnknown
    // identity for an object. A successful query adds a reference that the caller must release.
    if (iid == IEventListener::IID)
        *out = static_cast<IEventListener*>(this);
    else if (iid == IUnknown::IID)
        *out = static_cast<IEventListener*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

uint32_t TFrameTrakingFile::AddRef() noexcept { return static_cast<uint32_t>(++_refCount); }

uint32_t TFrameTrakingFile::Release() noexcept {
    KIV_ASSERT(_refCount > 0);
    // The references never free the frame: its owner widget does.
    return static_cast<uint32_t>(--_refCount);
}

// The session is asked once only. The flag is set before the request, so a failed one is not
// repeated and later calls return null. GetTreeManipulator, in contrast, tries again until it gets
// its component.
ITrackingFilesSystem* TFrameTrakingFile::GetTrackingFilesSystem() {
    if (!trackingSystemAsked_ && kernel_) {
        trackingSystemAsked_ = true;
        if (ComPtr<IKivoraSession> session = kernel_->GetKivoraSession())
            session->GetTrackingFilesSystem(_trackinFilesSystem.Put());
    }
    return _trackinFilesSystem.Get();
}

ITreeManipulator* TFrameTrakingFile::GetTreeManipulator() {
    if (!_treeManipulator && kernel_)
        _treeManipulator = GetKernelComponent<ITreeManipulator>(kernel_.Get(), "metabase");
    return _treeManipulator.Get();
}

std::string TFrameTrakingFile::NodeCaption(const TTrackingEntry& entry) {
    TKivNodeInfo info;
    ITreeManipulator* manipulator = GetTreeManipulator();
    try {
        if (manipulator && manipulator->GetNodeInfo(entry.key.nodeId, info, tmOptions{})) return info.Text;
    } catch (const std::exception&) {
        // A node that cannot be read is named as unknown.
    }
    return "???";
}

int TFrameTrakingFile::EntryCount() {
    std::lock_guard lock(_mutex);
    return _trackingList.Count();
}

// The lock covers the lookup only, not the later use of the pointer. The entry stays valid until
// CloseFile or CloseAllFiles removes it, so do not keep the pointer across a call that may close
// files.
TTrackingEntry* TFrameTrakingFile::EntryAt(int index) {
    std::lock_guard lock(_mutex);
    return _trackingList.GetEntry(index);
}

bool TFrameTrakingFile::IsModified(int index) { return Modified(EntryAt(index)); }

bool TFrameTrakingFile::Modified(const TTrackingEntry* entry) {
    std::lock_guard lock(_mutex);
    return entry && entry->_modified;
}

TTrackingEntry* TFrameTrakingFile::CurrentEntry() { return EntryAt(Grid->Row() - Grid->FixedRows()); }

// Commands report failure by raising, and an exception must not escape into Qt's signal delivery,
// so it ends here in the application's error display. The grid is repainted either way, since a
// command may have changed some rows before it failed.
void TFrameTrakingFile::Run(const std::function<void()>& command) {
    try {
        command();
    } catch (...) {
        AppUi::HandleApplicationException(std::current_exception());
    }
    Grid->viewport()->update();
}

void TFrameTrakingFile::TrackExternalFile(IExFileModifier* efm) {
    ITrackingFilesSystem* files = GetTrackingFilesSystem();
    if (!files || !efm) return;
    const std::string fileName = efm->GetFileName();
    TTrackingFileKey key;
    efm->GetTrackingKey(key);
    int index = 0;
    bool added = false;
    {
        std::lock_guard lock(_mutex);
        // Looked up before Add, whose result does not tell a new row from an existing one. The
        // stamp is read for a new row only; a file tracked again keeps the stamp it already has.
        added = !_trackingHash.Contains(key);
        index = _trackingHash.Add(efm, key, fileName);
        ++_changeNo;
    }
    // The file was made from the node's content as the node storage has it now: its stamp is what
    // a save writes over (0 when it cannot be read: the server is not asked to compare then).
    if (added) {
        int64_t stamp = 0;
        std::vector<uint8_t> bytes;
        ComPtr<IError> error;
        uint32_t checksum = 0;
        ComPtr<INodesStorage> storage = NodesStorage();
        if (storage && storage->GetContent(key.nodeId, stamp, bytes, error.Put(), checksum)) {
            // The storage is read without the lock, so the entry is looked up again by key before
            // the stamp is stored.
            std::lock_guard lock(_mutex);
            if (TTrackingEntry* entry = _trackingHash.Find(key)) entry->stamp = stamp;
        }
    }
    // The tracking thread opens the file by this name: the file system's own (UTF-8) names.
    files->TrackFile(this, fileName, key);
    Grid->SetRowCount(Grid->FixedRows() + EntryCount());
    Grid->SetRow(Grid->FixedRows() + index);
    action_save->setEnabled(false);
    // Starts the periodic update, which HandleEvent reports as done once the list is empty. Each
    // newly tracked file therefore has to arm it again.
    SetDelayedEvent(this, 0, kUpdatePeriodMs);
}

// May run on the tracking thread, so it touches neither the grid nor the entries and leaves the
// marking to HandleEvent. It records the key rather than an entry pointer; a key without a row is
// simply dropped at the next update.
void TFrameTrakingFile::OnTrackedFileChanged(const TTrackingFileKey& key, const std::string&) noexcept {
    std::lock_guard lock(_mutex);
    _modifiedList.insert(key);
    ++_changeNo;
}

void TFrameTrakingFile::HandleEvent(int32_t, bool& done) {
    bool hasFiles = false;
    bool currentModified = false;
    int rows = 0;
    {
        std::lock_guard lock(_mutex);
        hasFiles = _trackingList.Count() > 0;
        rows = Grid->FixedRows() + std::max(_trackingList.Count(), 1);
        TTrackingEntry* current = _trackingList.GetEntry(Grid->Row() - Grid->FixedRows());
        currentModified = current && current->_modified;
    }
    done = !hasFiles;
    // Set on every tick, before the change check below, because the user can move to another row
    // without any change to _changeNo.
    action_save->setEnabled(currentModified);
    {
        std::lock_guard lock(_mutex);
        // _changeNo grows with each change to the rows or their marks. When it still equals the
        // value seen at the last update, there is nothing to merge or repaint. Code that changes
        // rows or marks must increment it, or the grid and buttons stay as they were.
        if (_changeNo == _lastChangeNo) return;
        bool any = false;
        for (int i = 0; i < _trackingList.Count(); ++i) {
            TTrackingEntry* entry = _trackingList.GetEntry(i);
            if (_modifiedList.count(entry->key)) entry->_modified = true;
            any = any || entry->_modified;
        }
        _modifiedList.clear();
        _lastChangeNo = _changeNo;
        _hasModification = any;
    }
    action_save_all->setEnabled(_hasModification);
    action_close->setEnabled(hasFiles);
    action_close_all->setEnabled(hasFiles);
    if (Grid->RowCount() != rows) Grid->SetRowCount(rows);
    Grid->viewport()->update();
}

// A file the tracking system cannot describe counts as changed, so SaveFile never takes such a
// read as settled. It uses the member rather than GetTrackingFilesSystem because it also runs on
// the worker thread, where the session must not be asked for the system; SaveFile obtains it
// beforehand.
bool TFrameTrakingFile::IsFileChanged(const TTrackingFileKey& key, const TTrackingFileInfo& info) {
    TTrackingFileInfo now;
    if (!_trackinFilesSystem || !_trackinFilesSystem->GetTrackingFileInfo(key, &now)) return true;
    return !SameInfo(now, info);
}

// Returns true when the content was saved, when the file was reloaded from the node or when there
// was nothing to save, and false when the user leaves the file unsaved over newer content. Other
// failures raise. It runs a nested event loop, so it must not be called with _mutex held: painting
// and HandleEvent need that lock meanwhile.
bool TFrameTrakingFile::SaveFile(TTrackingEntry* entry) {
    if (!kernel_ || !entry) return true;
    ITrackingFilesSystem* files = GetTrackingFilesSystem();
    if (!files) return true;
    TTrackingFileKey key;
    ComPtr<IExFileModifier> modifier;
    std::string fileName;
    bool entryModified = false;
    int64_t madeFrom = 0;
    {
        // Everything the worker needs is copied under the lock. The ComPtr copy keeps the modifier
        // alive for the whole save.
        std::lock_guard lock(_mutex);
        key = entry->key;
        modifier = entry->_modifier;
        fileName = entry->fileName;
        entryModified = entry->_modified;
        madeFrom = entry->stamp;
    }
    std::vector<uint8_t> content;
    TTrackingFileInfo info;
    for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
        // The pauses and the read go to a worker: the file may still be being written.
        TFileRead read = RunOffGuiThread<TFileRead>([&, attempt]() {
            TFileRead r;
            std::this_thread::sleep_for(std::chrono::milliseconds(attempt * kAttemptPauseStepMs));
            const bool known = files->GetTrackingFileInfo(key, &r.info);
            // Either sign of a change is enough: the row's mark, or the tracking system's own
            // flag, which may be set before HandleEvent has marked the row.
            if (!entryModified && !(known && r.info.modified)) {
                r.nothingToSave = true;
                return r;
            }
            r.bytes = ReadWholeFile(fileName);
            r.changedMeanwhile = IsFileChanged(key, r.info);
            return r;
        });
        if (read.nothingToSave) return true;
        if (read.changedMeanwhile) continue;
        info = read.info;
        content.clear();
        modifier->FileToContent(read.bytes.data(), static_cast<int64_t>(read.bytes.size()), content);
        // The second check covers a change made during the conversion, which the worker's check
        // could not see. Leaving the loop here means that info and content describe the same state
        // of the file.
        if (!IsFileChanged(key, info)) break;
    }
    // Content is empty when no attempt got a steady read or when the conversion gave nothing. In
    // both cases the save is refused, so the node's content is not replaced with an empty one.
    if (content.empty()) {
        std::string text = "Невозможно сохранить файл в узел";
        TKivNodeInfo node;
        ITreeManipulator* manipulator = GetTreeManipulator();
        if (manipulator && manipulator->GetNodeInfo(key.nodeId, node, tmOptions{})) {
            char id[64];
            std::snprintf(id, sizeof id, "%.0f", key.nodeId);
            text += " " + node.Text + " [" + id + "]";
        }
        throw DetailedException(text, "Файл: " + fileName);
    }
    ComPtr<INodesStorage> storage = NodesStorage();
    if (!storage) throw Exception("Невозможно сохранить файл в узел: нет хранилища узлов");
    // The server refuses to write over a content newer than the one the file was made from.
    int64_t stamp = madeFrom;
    // stamp goes in as the version the file was made from, and the value it holds afterwards is
    // recorded as the entry's new stamp.
    if (!WriteContent(*storage, key.nodeId, stamp, content)) {
        int64_t current = 0;
        std::vector<uint8_t> bytes;
        // A refusal counts as a conflict only if the original stamp is known and the node's
        // present one differs: made from 7 with 9 now in the node asks the user, while 7 and 7
        // means another reason, which is raised.
        if (madeFrom != 0 && CurrentContent(*storage, key.nodeId, current, bytes) && current != madeFrom)
            return ResolveStaleSave(entry, *storage, content, info, current, std::move(bytes));
        ThrowRefusal(key.nodeId);
    }
    MarkCommitted(entry, info, stamp);
    return true;
}

ComPtr<INodesStorage> TFrameTrakingFile::NodesStorage() {
    ComPtr<INodesStorage> storage;
    if (!kernel_) return storage;
    if (ComPtr<IKivoraSession> session = kernel_->GetKivoraSession()) session->GetNodesStorage(storage.Put());
    return storage;
}

bool TFrameTrakingFile::WriteContent(INodesStorage& storage, double nodeId, int64_t& stamp,
                                     const std::vector<uint8_t>& content) {
    // The error is kept in refusal_ instead of being raised at once, because SaveFile must first
    // find out whether newer content caused the refusal. The old value is cleared so that an
    // earlier error is not reported for this write.
    refusal_ = ComPtr<IError>();
    return storage.SetContent(nodeId, stamp, content.data(), static_cast<uint32_t>(content.size()), refusal_.Put());
}

void TFrameTrakingFile::ThrowRefusal(double nodeId) {
    // Moved out so that the error does not linger in the member after it is raised. This method
    // never returns normally.
    ComPtr<IError> error = std::move(refusal_);
    CheckError(error);
    // A refusal without the server's text is a refusal all the same: the mark stays.
    throw Exception("Невозможно сохранить файл в узел [" + std::to_string(static_cast<int64_t>(nodeId)) + "]");
}

// The node is marked out of date before the read because the caller compares the stamp with an
// older one and needs the node's present state. The read has its own error object, which leaves
// the pending refusal_ untouched.
bool TFrameTrakingFile::CurrentContent(INodesStorage& storage, double nodeId, int64_t& stamp,
                                       std::vector<uint8_t>& bytes) {
    storage.SetContentOutOfDate(nodeId);
    ComPtr<IError> error;
    uint32_t checksum = 0;
    return storage.GetContent(nodeId, stamp, bytes, error.Put(), checksum);
}

bool TFrameTrakingFile::ResolveStaleSave(TTrackingEntry* entry, INodesStorage& storage,
                                         const std::vector<uint8_t>& content, const TTrackingFileInfo& info,
                                         int64_t currentStamp, std::vector<uint8_t> current) {
    // The file's form is the content itself when the modifier gives the content back unchanged:
    // only then can the file take the node's content.
    std::vector<uint8_t> back;
    entry->_modifier->FileToContent(current.data(), static_cast<int64_t>(current.size()), back);
    // Tested on the node's present bytes: a modifier that returns them as they are allows a
    // reload, while one that changes even a single byte does not, and the dialog then leaves that
    // choice out.
    const bool canReload = back == current;
    const QString question = QStringLiteral("Содержимое узла \"") + QString::fromStdString(NodeCaption(*entry)) +
                             QStringLiteral("\" изменено другим пользователем после того, как был создан файл ") +
                             QString::fromStdString(entry->fileName) +
                             QStringLiteral(".\nПерезаписать содержимое узла этим файлом, перечитать файл из узла или "
                                            "оставить файл несохранённым?");
    const TStaleAnswer answer = AskStale(question, canReload);
    if (answer == TStaleAnswer::Overwrite) {
        // The overwrite names the version the user was asked about. If the file came from 7 and
        // the node was at 9, it writes over 9; should the node have moved on to 10 during the
        // question, the refusal is raised and not asked about again.
        int64_t stamp = currentStamp;
        if (!WriteContent(storage, entry->key.nodeId, stamp, content)) ThrowRefusal(entry->key.nodeId);
        MarkCommitted(entry, info, stamp);
        return true;
    }
    if (answer == TStaleAnswer::Reload && canReload) {
        {
            // The inner block closes the stream before the tracking system is asked about the
            // file, so that the info describes the file as fully written. Committing that info
            // keeps the reload from counting as an unsaved edit.
            std::ofstream out(std::filesystem::path(entry->fileName), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(current.data()), static_cast<std::streamsize>(current.size()));
            if (!out) throw Exception("Не удалось записать файл " + entry->fileName);
        }
        TTrackingFileInfo now;
        ITrackingFilesSystem* files = GetTrackingFilesSystem();
        if (files && files->GetTrackingFileInfo(entry->key, &now)) MarkCommitted(entry, now, currentStamp);
        return true;
    }
    // Kept: the file and its mark stay for a later save.
    return false;
}

// The row's mark is cleared only if the tracking system accepts info as the committed state;
// otherwise the file stays marked for another save. The stamp is updated in both cases, or the
// next save would take this one for another user's change.
void TFrameTrakingFile::MarkCommitted(TTrackingEntry* entry, const TTrackingFileInfo& info, int64_t stamp) {
    ITrackingFilesSystem* files = GetTrackingFilesSystem();
    const bool committed = files && files->SetFileCommited(entry->key, info);
    std::lock_guard lock(_mutex);
    // The node holds the content of this stamp now, whether or not the file moved on since.
    entry->stamp = stamp;
    if (!committed) return;
    entry->_modified = false;
    _modifiedList.erase(entry->key);
    ++_changeNo;
}

// Returns whether the close may go on. Answering no also returns true: the changes are given up
// and the caller goes on to delete the file.
bool TFrameTrakingFile::AskAndSave(TTrackingEntry* entry) {
    const int answer = AskSave(QString::fromStdString(NodeCaption(*entry)));
    if (answer == AppUi::IDCANCEL) return false;
    // A file kept unsaved over a newer content stays, as a cancel keeps it.
    if (answer == AppUi::IDYES) return SaveFile(entry);
    return true;
}

// Closing means that CloseAllFiles has already asked about unsaved changes, so they are not asked
// about again. False leaves the file tracked and its row in place.
bool TFrameTrakingFile::CloseFile(TTrackingEntry* entry, bool Closing) {
    if (!Closing && Modified(entry) && !AskAndSave(entry)) return false;
    std::error_code ec;
    // The file is deleted before any tracking state changes, so declining the exclusion leaves
    // everything as it was. If the user agrees to exclude a locked file, it stays on disk and only
    // its row and tracking go.
    std::filesystem::remove(std::filesystem::path(entry->fileName), ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        const QString question = QStringLiteral("Невозможно закрыть внешний файл ") +
                                 QString::fromStdString(NodeCaption(*entry)) +
                                 QStringLiteral(
                                     ", так как он заблокирован внешним приложением. Исключить этот "
                                     "файл из списка?");
        if (!AskExclude(question)) return false;
    }
    // The tracking system waits for a notice in progress to this frame: never under the lock.
    if (ITrackingFilesSystem* files = GetTrackingFilesSystem()) files->UntrackFile(entry->key);
    std::lock_guard lock(_mutex);
    ++_changeNo;
    // Must precede Remove, which destroys the entry this key belongs to.
    _modifiedList.erase(entry->key);
    _trackingHash.Remove(entry);
    return true;
}

bool TFrameTrakingFile::CloseAllFiles(bool Closing) {
    // The questions first, over a copy of the rows: none is asked under the lock.
    std::vector<TTrackingEntry*> entries;
    {
        std::lock_guard lock(_mutex);
        for (int i = 0; i < _trackingList.Count(); ++i) entries.push_back(_trackingList.GetEntry(i));
    }
    for (TTrackingEntry* entry : entries)
        if (Modified(entry) && !AskAndSave(entry)) return false;
    // Each pointer in the copy is used once, since CloseFile destroys its entry. A refusal part
    // way through stops here, and the files closed before it stay closed.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (!CloseFile(*it, Closing)) return false;
    if (ITrackingFilesSystem* files = GetTrackingFilesSystem()) files->Untrack(this);
    {
        std::lock_guard lock(_mutex);
        _modifiedList.clear();
        _trackingHash.Clear();
        _hasModification = false;
        ++_changeNo;
    }
    Grid->SetRowCount(Grid->FixedRows() + 1);
    return true;
}

void TFrameTrakingFile::action_closeExecute() {
    if (TTrackingEntry* entry = CurrentEntry()) CloseFile(entry, false);
}

void TFrameTrakingFile::action_close_allExecute() { CloseAllFiles(false); }

// With no file on the current row the entry is null, which SaveFile accepts as nothing to save.
void TFrameTrakingFile::action_saveExecute() { SaveFile(CurrentEntry()); }

void TFrameTrakingFile::action_save_allExecute() {
    std::vector<TTrackingEntry*> modified;
    {
        std::lock_guard lock(_mutex);
        for (int i = 0; i < _trackingList.Count(); ++i)
            if (_trackingList.GetEntry(i)->_modified) modified.push_back(_trackingList.GetEntry(i));
    }
    // The pointers were collected first so that the lock is free during the saves. An error in one
    // file ends the loop, and the files after it keep their marks for a later save.
    for (TTrackingEntry* entry : modified) SaveFile(entry);
    std::lock_guard lock(_mutex);
    ++_changeNo;
}

// An error while closing the files leaves the answer false, so the panel stays open. The
// configuration is stored whatever the answer.
bool TFrameTrakingFile::PanelCloseQuery() {
    bool canClose = false;
    try {
        canClose = CloseAllFiles(true);
    } catch (...) {
        AppUi::HandleApplicationException(std::current_exception());
    }
    StoreConfig();
    return canClose;
}

void TFrameTrakingFile::LoadConfig() {
    // Columns 1 and 2 share the width left by column 0 and the grid lines. With a 450-pixel
    // viewport and 1-pixel lines, 450 - 18 - 3 = 429 is split into 214 and 215; taking the second
    // part as a remainder loses no pixel to rounding.
    const int rest = Grid->viewport()->width() - Grid->GetColWidths(0) - Grid->GridLineWidth() * Grid->ColCount();
    Grid->SetColWidths(1, rest / 2);
    Grid->SetColWidths(2, rest - rest / 2);
    if (!_configuration) return;
    _configuration->GetUIMetrics({}, window(), nullptr, 0, 0);
    const std::vector<uint8_t> topic = _configuration->GetTopic(kColumnsTopic);
    if (topic.empty()) return;
    TMemoryTaggedReader reader(topic);
    while (TBinTag tag = reader.NextTag()) {
        // The tag is the column index, matching what StoreConfig writes. A stored width below the
        // minimum, such as 5, becomes 20, so the column can still be seen and dragged.
        if (tag == 1 || tag == 2) Grid->SetColWidths(static_cast<int>(tag), std::max(reader.GetInt(), kMinColumnWidth));
    }
}

void TFrameTrakingFile::StoreConfig() {
    if (!_configuration) return;
    _configuration->SetUIMetrics(window(), 0, 0);
    TMemoryTaggedWriter writer;
    writer.PutInt(1, Grid->GetColWidths(1));
    writer.PutInt(2, Grid->GetColWidths(2));
    _configuration->SetTopic(kColumnsTopic, writer.ToByteArray());
    _configuration->Store();
}

void TFrameTrakingFile::DrawCell(int col, int row, QRect rect) {
    QPainter* canvas = Grid->Canvas();
    if (!canvas) return;
    static const char* const titles[] = {"", "Узел", "Имя файла"};
    if (row < Grid->FixedRows()) {
        canvas->fillRect(rect, Grid->FixedColor());
        const QString title = QString::fromUtf8(titles[col]);
        canvas->drawText(rect, Qt::AlignCenter, canvas->fontMetrics().elidedText(title, Qt::ElideRight, rect.width()));
        return;
    }
    canvas->fillRect(rect, Grid->Color());
    // Painting must not wait for the lock, so a failed attempt leaves the cell with its background
    // only and queues a repaint. A direct update call would come in the middle of the current
    // paint.
    std::unique_lock lock(_mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        // The tracking thread holds the rows for a moment: paint this cell later.
        QMetaObject::invokeMethod(Grid->viewport(), qOverload<>(&QWidget::update), Qt::QueuedConnection);
        return;
    }
    TTrackingEntry* entry = _trackingList.GetEntry(row - Grid->FixedRows());
    if (!entry) return;
    if (col == 0) {
        if (entry->_modified && _images)
            _images->Draw(*canvas, rect.left() + 1, rect.top() + (rect.height() - _images->Height()) / 2,
                          kModifiedImage);
        return;
    }
    const std::string fileName = entry->fileName;
    // Released before NodeCaption, which calls the tree component and may take a while. The file
    // name was copied under the lock for the same reason.
    lock.unlock();
    const QRect text = rect.adjusted(2, 0, -2, 0);
    const QString value = col == 1 ? QString::fromStdString(NodeCaption(*entry)) : QString::fromStdString(fileName);
    canvas->drawText(
        text, Qt::AlignLeft | Qt::AlignVCenter,
        canvas->fontMetrics().elidedText(value, col == 1 ? Qt::ElideRight : Qt::ElideMiddle, text.width()));
}

bool TFrameTrakingFile::eventFilter(QObject* watched, QEvent* event) {
    // PanelCloseQuery is the last condition because it asks questions and closes files, so it must
    // run only for the owner's close event. Returning true keeps the ignored event from reaching
    // the owner.
    if (watched == parent() && event->type() == QEvent::Close && !PanelCloseQuery()) {
        event->ignore();
        return true;
    }
    if (watched == Grid && event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        if (e->key() == Qt::Key_C && (e->modifiers() & Qt::ControlModifier)) {
            TTrackingEntry* entry = CurrentEntry();
            if (entry && Grid->Col() == 1)
                ReplaceClipboardText(NodeCaption(*entry));
            else if (entry && Grid->Col() == 2)
                ReplaceClipboardText(entry->fileName);
            // Ctrl+C is consumed for every column, even when there was nothing to copy, so the
            // grid's own key handling does not see it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kiv
