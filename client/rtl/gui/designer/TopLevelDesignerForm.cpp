/*
 * Carries a node's editor tab from loading through autosaving to saving and closing. The form is
 * read-only until the node's lock is taken, and asking to save on closing needs both the lock and
 * a change. Content comes from the server or from a local copy the user accepts; after that a
 * one-second timer and the kernel's savepoints write newer changes to the local copy. These
 * decisions compare change numbers: the current one, the one last saved and the one last copied.
 * The node's id also travels as key data, from which a tab can be restored.
 */
#include "rtl/gui/designer/TopLevelDesignerForm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>
#include <QTimerEvent>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/posix/PosixCalls.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/zip/ZipLib.h"

namespace kiv {

namespace {

constexpr uint32_t kKeyDataMagic = 0x94DBF9DF;
constexpr size_t kKeyDataSize = 12;

// "dd.mm.yyyy hh:nn" of a date-time in days since 1899-12-30.
QString DateTimeText(double days) {
    // The half added before the cast rounds to the nearest millisecond, away from zero on both
    // sides, because the cast itself cuts off the fraction. For example, 1.5 days become 129600000
    // ms and give "31.12.1899 12:00".
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return epoch.addMSecs(static_cast<qint64>(days * 86400000.0 + (days < 0 ? -0.5 : 0.5)))
        .toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

}  // namespace

ComPtr<ITreeManipulator> DesignerNodeService() {
    ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(QuorvelKernel.Get(), "metabase");
    KIV_ASSERT_MSG(tree, "the node service \"metabase\" is missing");
    return tree;
}

// ---------------------------------------------------------------------------------------------
// TTopLevelEditorForm

QString TTopLevelEditorForm::GetConfirmSaveMessage() { return QStringLiteral("Сохранить изменения?"); }
bool TTopLevelEditorForm::CanSave() { return IsModified(); }

// Returning true lets the form close. Answering "no" also returns true, dropping the changes,
// while an exception from Save passes through, so a failed save never reports that closing is
// fine. CanSave is asked rather than IsModified, so that a form without the lock closes without a
// question it could not honour.
bool TTopLevelEditorForm::CloseQuery() {
    if (!CanSave()) return true;
    const int answer = AppUi::ConfirmSave(GetConfirmSaveMessage(), false);
    if (answer == AppUi::IDCANCEL) return false;
    if (answer == AppUi::IDYES) Save();
    return true;
}

bool TTopLevelEditorForm::ProcessShortCut(platform::TVirtualKey Key, platform::TShiftState Shift) {
    // The shift state must equal Ctrl exactly, so Ctrl+Shift+S does not match. With nothing to
    // save the key is reported as not handled.
    if (Key == 'S' && Shift == platform::ssCtrl && CanSave()) {
        Save();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// TTopLevelNodeDesignerForm

TTopLevelNodeDesignerForm::TTopLevelNodeDesignerForm(QWidget* AOwner, const TDescriptor& ADescriptor,
                                                     const QMetaObject* formClass)
    : TTopLevelEditorForm(AOwner, formClass), _descr(ADescriptor) {
    TKivNodeInfo info;
    DesignerNodeService()->GetNodeInfo(_descr.NodeID, info, 0);
    // Size and date describe the server's content this form starts from. The lock action later
    // compares the date with a fresh one to notice changes made by others.
    _base.Size = static_cast<uint32_t>(info.Size);
    _base.Date = info.NodeTime.contentModification;
    if (_descr.NodeID > 9) SetCaption(QString::fromStdString(info.Text));
}

TTopLevelNodeDesignerForm::~TTopLevelNodeDesignerForm() {
    if (!_locked) return;
    // An exception must not leave a destructor, as that would end the program, so a failed unlock
    // is logged instead. A derived destructor's body has already run by now, so the local copy is
    // dealt with while the lock is still held.
    try {
        DesignerNodeService()->UnlockAsync(_descr.NodeID, _descr.RecordID);
    } catch (const std::exception& error) {
        Put(TLogLevel::ERROR, "designer: the lock of node " + QString::number(_descr.NodeID, 'f', 0).toStdString() +
                                  " was not released: " + exception2string(error));
    }
}

// The caption is refreshed because GetFullCaption drops its read-only suffix once the lock is
// held.
void TTopLevelNodeDesignerForm::SetNodeLocked() {
    _locked = true;
    FullCaptionChanged();
}

// A designer of a record answers 0, so it is not taken for the designer of the node that holds the
// record.
double TTopLevelNodeDesignerForm::GetNodeID() noexcept { return _descr.RecordID != 0 ? 0 : _descr.NodeID; }

QString TTopLevelNodeDesignerForm::GetConfirmSaveMessage() {
    if (_descr.NodeID >= 9) return QStringLiteral("Сохранить изменения в \"") + Caption() + QStringLiteral("\"?");
    return TTopLevelEditorForm::GetConfirmSaveMessage();
}

QString TTopLevelNodeDesignerForm::GetFullCaption() {
    return _locked ? Caption() : Caption() + QStringLiteral(" <только чтение>");
}

// Without the lock, changes do not count as savable, which keeps both Ctrl+S and the closing
// question away from Save, whose first check is the lock.
bool TTopLevelNodeDesignerForm::CanSave() { return _locked && TTopLevelEditorForm::CanSave(); }

// Packs the id into 12 bytes: 4 of mark, then the 8 of the double, each low byte first whatever
// the machine's byte order. Id 10 has the bits 0x4024000000000000, so its part ends in the bytes
// 24 40. TryParseTopLevelFormSavedData reads the same layout, so the two must change together. A
// record yields false and empty outputs, since the layout has no room for a record id.
bool TTopLevelNodeDesignerForm::TryGetKeyData(std::string& module, std::vector<uint8_t>& keydata) {
    module.clear();
    keydata.clear();
    if (_descr.RecordID != 0) return false;
    module = _module;
    keydata.resize(kKeyDataSize);
    for (int i = 0; i < 4; ++i) keydata[i] = static_cast<uint8_t>(kKeyDataMagic >> (8 * i));
    uint64_t bits = 0;
    std::memcpy(&bits, &_descr.NodeID, sizeof bits);
    for (int i = 0; i < 8; ++i) keydata[4 + i] = static_cast<uint8_t>(bits >> (8 * i));
    return true;
}

// Because of noexcept, an escaping exception would end the program, so failures are logged and
// become false. On false all three outputs are empty: advdata is filled last, after the checks
// that can refuse. Its single byte is 1 for a locked form and 0 for a read-only one.
bool TTopLevelNodeDesignerForm::TryGetRestoreData(std::string& module, std::vector<uint8_t>& keydata,
                                                  std::vector<uint8_t>& advdata) noexcept {
    module.clear();
    keydata.clear();
    advdata.clear();
    try {
        if (!TryGetKeyData(module, keydata)) return false;
        ComPtr<ITopLevelFormRestorer> restorer;
        if (QuorvelKernel)
            QuorvelKernel->GetModule(module, ITopLevelFormRestorer::IID, reinterpret_cast<void**>(restorer.Put()));
        if (!restorer) {
            // Nobody could reopen the tab.
            module.clear();
            keydata.clear();
            return false;
        }
        advdata.assign(1, _locked ? 1 : 0);
        return true;
    } catch (const std::exception& error) {
        Put(TLogLevel::ERROR, "designer: no restore data: " + exception2string(error));
        module.clear();
        keydata.clear();
        return false;
    }
}

// Two negative results tell the failures apart: -1 means that the bytes are not valid key data, -2
// that the node was not found or the service raised an error. Otherwise the node's type id is
// returned.
int32_t TTopLevelNodeDesignerForm::TryGetNodeTypeFromSavedData(const std::vector<uint8_t>& keydata) {
    double id = 0;
    if (!TryParseTopLevelFormSavedData(keydata, id)) return -1;
    try {
        TKivNodeInfo info;
        if (DesignerNodeService()->GetNodeInfo(id, info, 0)) return info.NodeTypeID;
    } catch (const std::exception& error) {
        Put(TLogLevel::ERROR, "designer: node " + QString::number(id, 'f', 0).toStdString() +
                                  " of saved data: " + exception2string(error));
    }
    return -2;
}

// The casts are needed because each interface base can lie at its own address within the form;
// handing out plain this could make the caller use the wrong method table.
HRESULT TTopLevelNodeDesignerForm::QueryInterface(const GUID& iid, void** out) noexcept {
    if (!out) return E_POINTER;
    if (iid == ITopLevelFormWithNode::IID) {
        *out = static_cast<ITopLevelFormWithNode*>(this);
        return S_OK;
    }
    if (iid == IRestorableTopLevelForm::IID) {
        *out = static_cast<IRestorableTopLevelForm*>(this);
        return S_OK;
    }
    return TTopLevelEditorForm::QueryInterface(iid, out);
}

// ---------------------------------------------------------------------------------------------
// TActionLock

TTopLevelNodeDesignerForm::TActionLock::TActionLock(TTopLevelNodeDesignerForm* AOwner) : TUpdatingAction(AOwner) {
    setText(QStringLiteral("Режим редактирования"));
    setToolTip(QStringLiteral("Заблокировать узел и включить режим редактирования"));
    setCheckable(true);
    // The exception is caught here because Qt does not support exceptions thrown out of a slot.
    // Update runs after success, refusal and failure alike: Qt has already flipped the check mark
    // of a checkable action on the click, and it must show the real lock state again.
    connect(this, &QAction::triggered, this, [this] {
        try {
            Execute();
        } catch (const std::exception& error) {
            AppUi::AlertError(exception2string(error));
        }
        Update();
    });
}

// The cast is unchecked, so the action must keep the form it was created with as its parent.
TTopLevelNodeDesignerForm* TTopLevelNodeDesignerForm::TActionLock::DesignerForm() const {
    return static_cast<TTopLevelNodeDesignerForm*>(parent());
}

// Takes the lock in two steps: first it compares the node's fresh modification time with the time
// the form's content is based on, and asks the user if they differ; then it tries the lock. Asking
// first means that backing out leaves no lock behind.
void TTopLevelNodeDesignerForm::TActionLock::Execute() {
    TTopLevelNodeDesignerForm* form = DesignerForm();
    KIV_ASSERT(!form->Locked());
    const TDescriptor& d = form->Descriptor();
    ComPtr<ITreeManipulator> tree = DesignerNodeService();
    TKivNodeInfo info;
    tree->GetNodeInfo(d.NodeID, info, SetOf({tmOnlyFresh}));
    if (info.NodeTime.contentModification != form->Base().Date) {
        QString content =
            QStringLiteral("С момента открытия узла, его содержимое на сервере успело измениться:\n  дата:    ") +
            DateTimeText(info.NodeTime.contentModification);
        TKivNodeInfo author;
        bool authorKnown = false;
        try {
            // The author is a courtesy in the warning: a zero user id skips the lookup, and a
            // failed lookup must not stop the user from taking the lock.
            authorKnown = info.ModUserID != 0 && tree->GetNodeInfo(info.ModUserID, author, 0);
        } catch (const std::exception&) {
            authorKnown = false;  // the author line is left out
        }
        if (authorKnown) content += QStringLiteral("\n  автор: ") + QString::fromStdString(author.Text);
        content += QStringLiteral("\n\nВозможны конфликты!");
        QMessageBox box(QMessageBox::Warning, AppUi::GetDialogCaption(),
                        QStringLiteral("Включение режима редактирования"), QMessageBox::NoButton,
                        AppUi::GetDialogParentForm());
        box.setInformativeText(content);
        QPushButton* take = box.addButton(QStringLiteral("Включить режим редактирования"), QMessageBox::AcceptRole);
        // Cancel is the default button, so a hasty Enter does not accept the risk of conflicts.
        // The test after exec looks for the accepting button itself, so closing the box any other
        // way counts as a refusal.
        box.setDefaultButton(box.addButton(QMessageBox::Cancel));
        box.exec();
        if (box.clickedButton() != take) return;
    }
    // A record designer locks its record and a node designer the whole node. Any result but
    // nlSucceed leaves the form read-only.
    const TLockNodeResult lock =
        d.RecordID != 0 ? tree->TryLockRecord(d.NodeID, d.RecordID, {}) : tree->TryLockNode(d.NodeID);
    if (lock == nlSucceed) form->SetNodeLocked();
}

// Once the lock is held the action is checked and disabled, so it cannot be triggered again and
// run into the assertion in Execute.
void TTopLevelNodeDesignerForm::TActionLock::Update() {
    const bool locked = DesignerForm()->Locked();
    setChecked(locked);
    setEnabled(!locked);
    imageIndex_ = locked ? 3592 : 3600;
}

// ---------------------------------------------------------------------------------------------
// TTopLevelNodeDesignerFormEx

namespace {

constexpr uint32_t kCopyDelayMs = 10000;
constexpr int kTimerPeriodMs = 1000;

// The function-local static is created on first use, so the source can be set or read even during
// the start-up of other static objects.
TTickSource& DesignerTicks() {
    static TTickSource source;
    return source;
}

std::string NodeText(double id) { return QString::number(id, 'f', 0).toStdString(); }

// Adds a slash just where one is missing: "/a" and "/a/" with "b" both give "/a/b". An empty
// folder gives the bare name rather than a path from the root.
std::string CopyPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The error number is a parameter because errno may change before the message is built, for
// instance through a clean-up call.
[[noreturn]] void RaiseFileError(const std::string& what, const std::string& path, int error) {
    throw DetailedException(what + " " + path + ": " + std::strerror(error));
}

// A file's modification time in local days since 1899-12-30; 0 when it cannot be read.
double FileTimeOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return 0;
    const qint64 ms = static_cast<qint64>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    // The local wall-clock time is relabelled as UTC before subtracting, so neither the zone
    // offset nor a daylight-saving shift enters the count. A file changed at noon local time on 2
    // January 1970 gives 25570.5.
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return static_cast<double>(epoch.msecsTo(QDateTime(local.date(), local.time(), Qt::UTC))) / 86400000.0;
}

// The whole of a plain file, read without following a link in its last place.
std::vector<uint8_t> ReadCopyFile(const std::string& path, double& fileTime) {
    platform::UniqueFd fd = platform::OpenFile(path.c_str(), O_RDONLY, 0, platform::Links::NoFollow);
    if (!fd) RaiseFileError("Не удалось открыть файл", path, errno);
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) RaiseFileError("Не удалось прочитать файл", path, errno);
    // The type is checked on the open descriptor, not on the path, so the check, the time and the
    // bytes all concern the same file even if the path is replaced meanwhile.
    if (!S_ISREG(st.st_mode)) throw DetailedException("Не является файлом: " + path);
    fileTime = FileTimeOf(fd.Get());
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    const ssize_t got = platform::ReadFull(fd.Get(), bytes.data(), bytes.size());
    if (got < 0) RaiseFileError("Не удалось прочитать файл", path, errno);
    // If the file became shorter after its size was taken, the buffer is cut to the bytes really
    // read, so no zero tail passes for content.
    bytes.resize(static_cast<size_t>(got));
    return bytes;
}

// Hands the items straight to a file descriptor: a long item's data is written from where it
// lies, never copied.
class TDescriptorTaggedWriter : public TTaggedWriter {
public:
    TDescriptorTaggedWriter(int fd, const std::string& path) : fd_(fd), path_(path) {}
    void Write(const void* data, size_t size) override {
        if (!platform::WriteAll(fd_, data, size)) RaiseFileError("Не удалось записать файл", path_, errno);
    }

private:
    int fd_;
    // This is a reference, so the path given to the constructor must outlive the writer.
    const std::string& path_;
};

// Writes the items to a new private file beside the path and renames it over the path, so that
// a reader never sees half a copy and a planted link is never written through.
void WritePrivateFile(const std::string& path, const std::function<void(TTaggedWriter&)>& items) {
    const std::string temp = path + ".tmp";
    platform::UniqueFd fd =
        platform::OpenFile(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600, platform::Links::NoFollow);
    // O_EXCL refuses an existing name, so a leftover is removed and the creation tried once more.
    // A second refusal is reported as an error rather than looped on.
    if (!fd && errno == EEXIST) {
        // Left by a write that did not finish.
        ::unlink(temp.c_str());
        fd = platform::OpenFile(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600, platform::Links::NoFollow);
    }
    if (!fd) RaiseFileError("Не удалось создать файл", temp, errno);
    try {
        TDescriptorTaggedWriter writer(fd.Get(), temp);
        items(writer);
        // The order matters: Flush hands the writer's remaining data to the descriptor, Sync
        // pushes it to the disk, and the rename comes last. Renaming earlier could leave an
        // incomplete file under the final name after a crash.
        writer.Flush();
        if (platform::Sync(fd.Get()) != 0) RaiseFileError("Не удалось записать файл", temp, errno);
    } catch (...) {
        fd.Reset();
        ::unlink(temp.c_str());
        throw;
    }
    fd.Reset();
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        // Saved before unlink, which may overwrite errno and hide why the rename failed.
        const int error = errno;
        ::unlink(temp.c_str());
        RaiseFileError("Не удалось записать файл", path, error);
    }
}

}  // namespace

void SetDesignerTickSource(TTickSource source) { DesignerTicks() = std::move(source); }

// An empty source falls back to the system's tick count, so setting an empty one undoes an earlier
// replacement.
uint32_t DesignerTickCount() {
    const TTickSource& source = DesignerTicks();
    return source ? source() : GetTickCount();
}

TTopLevelNodeDesignerFormEx::TTopLevelNodeDesignerFormEx(QWidget* AOwner, const TDescriptor& ADescriptor,
                                                         const QMetaObject* formClass)
    : TTopLevelNodeDesignerForm(AOwner, ADescriptor, formClass) {
    IKivoraKernel* kernel = QuorvelKernel.Get();
    KIV_ASSERT_MSG(kernel, "designers need the kernel");
    kernel->RegisterSavepointListener(
        TSavepointListener::Of<&TTopLevelNodeDesignerFormEx::SaveLocalCopyIfModified>(this));
    // Record designers get no assistant. The autosave paths test FAssistant, so leaving it empty
    // switches local copies off for them.
    if (ADescriptor.RecordID == 0) FAssistant = kernel->GetAutosaveAssistant();
    FActionLock = new TActionLock(this);
}

// The listener is removed first, with the same method and object it was registered with, so that a
// savepoint cannot call into a form being destroyed. The local copy is then deleted, unless
// keepLocalCopy_ says that its content was never brought into the form.
TTopLevelNodeDesignerFormEx::~TTopLevelNodeDesignerFormEx() {
    if (IKivoraKernel* kernel = QuorvelKernel.Get())
        kernel->UnregisterSavepointListener(
            TSavepointListener::Of<&TTopLevelNodeDesignerFormEx::SaveLocalCopyIfModified>(this));
    if (keepLocalCopy_) return;
    try {
        TryDeleteLocalCopy();
    } catch (const std::exception& error) {
        Put(TLogLevel::ERROR,
            "designer: the local copy of node " + NodeText(NodeID()) + " was not deleted: " + exception2string(error));
    }
}

uint32_t TTopLevelNodeDesignerFormEx::GetAdvModChNo() { return 0; }

void TTopLevelNodeDesignerFormEx::SaveRawContent(TSavingOptions Options, std::vector<uint8_t>& Data) {
    TMemoryTaggedWriter writer;
    SaveContent(writer, Options);
    Data = writer.ToByteArray();
}

// Numbers are compared for inequality, not order. With 5 saved, 7 copied and 7 current, the form
// is modified but needs no new copy; a further change to 8 makes NeedStoreLocalCopy true as well.
bool TTopLevelNodeDesignerFormEx::IsModified() { return GetModChangeNo() != FSavedChangeNo; }

bool TTopLevelNodeDesignerFormEx::NeedStoreLocalCopy() {
    const uint32_t now = GetModChangeNo();
    return now != FSavedChangeNo && now != FLocalCopyInfo.SavedChangeNo;
}

void TTopLevelNodeDesignerFormEx::LoadNode() {
    KIV_ASSERT_MSG(Descriptor().RecordID == 0, "LoadNode is for node designers only");
    // While this is false, neither the timer nor a savepoint writes a copy, so half-loaded content
    // cannot replace a good one. It stays false if loading throws.
    FLoaded = false;
    if (LoadFromLocalCopy()) return;
    ComPtr<ITreeManipulator> tree = DesignerNodeService();
    TKivNodeInfo info;
    tree->GetNodeInfo(NodeID(), info, 0);
    std::vector<uint8_t> bytes;
    tree->OpenNode(NodeID(), _contentStamp, bytes);
    // The date was read before the content. If someone saves between the two calls, the date is
    // too old and taking the lock warns needlessly; the other order could miss the change.
    FLocalCopyInfo.Base.Date = info.NodeTime.contentModification;
    LoadContent(bytes);
    FLocalCopyInfo.Base.Size = static_cast<uint32_t>(bytes.size());
    _base = FLocalCopyInfo.Base;
    // Read after LoadContent, so that any change numbers used up by loading do not make a freshly
    // opened node look modified.
    FSavedChangeNo = GetModChangeNo();
    FLoaded = true;
    StartTimer();
}

// True when the content came from the local copy. A copy that cannot be read is left alone and
// the server's content loads instead.
bool TTopLevelNodeDesignerFormEx::LoadFromLocalCopy() {
    if (!FAssistant) return false;
    std::string folder, name;
    if (!FAssistant->LocalCopyExists(folder, name, NodeID())) return false;
    const std::string path = CopyPath(folder, name);
    double fileTime = 0, storedTime = 0;
    std::vector<uint8_t> content;
    bool hasContent = false;
    try {
        const std::vector<uint8_t> file = ReadCopyFile(path, fileTime);
        TMemoryTaggedReader reader(file.data(), file.size());
        while (TBinTag tag = reader.NextTag()) {
            if (tag == 1) {
                storedTime = reader.GetDouble();
            } else if (tag == 4) {
                content.resize(reader.CurrentTagSize());
                reader.GetRaw(content.data(), content.size());
                // A flag is needed because a copy may hold an empty content, which is valid, while
                // a file without tag 4 is not usable. Reading stops at tag 4, so the stored time
                // must come before it in the file.
                hasContent = true;
                break;
            }
        }
    } catch (const std::exception& error) {
        Put(TLogLevel::WARN, "designer: the local copy " + path +
                                 " cannot be read, the server's content loads: " + exception2string(error));
        return false;
    }
    if (!hasContent) return false;
    if (!FAssistant->ShowLocalCopyConfirm(fileTime, storedTime, NodeID())) return false;

    // The stamp of the server's content now: a content saved by another after this point makes
    // the save refused instead of overwritten.
    // Until the copy's content is in, a failure keeps the copy for a later opening.
    keepLocalCopy_ = true;
    std::vector<uint8_t> serverBytes;
    DesignerNodeService()->OpenNode(NodeID(), _contentStamp, serverBytes);
    // The date is that of the server content the copy was based on, not today's. If the node has
    // changed since, the lock action finds the dates different and warns.
    FLocalCopyInfo.Base.Date = storedTime;
    LoadContent(content);
    keepLocalCopy_ = false;
    FLocalCopyInfo.Base.Size = static_cast<uint32_t>(content.size());
    // Recovered content is not yet on the server, so the form must count as modified. The copied
    // number is taken after this step; otherwise the timer would soon rewrite the copy just read.
    IncModified();
    FLocalCopyInfo.SavedChangeNo = GetModChangeNo();
    StartTimer();
    _base = FLocalCopyInfo.Base;
    FLoaded = true;
    return true;
}

// Stores the content under the stamp received when the node was opened, and updates the form's
// state after success alone. If storing fails, the form stays modified and the local copy remains.
void TTopLevelNodeDesignerFormEx::Save() {
    KIV_ASSERT_MSG(Locked(), "Save needs the node's lock");
    KIV_ASSERT_MSG(Descriptor().RecordID == 0, "Save is for node designers only");
    ComPtr<IKivoraSession> session = QuorvelKernel->GetKivoraSession();
    KIV_ASSERT_MSG(session, "Save needs the session");
    ComPtr<INodesStorage> storage;
    session->GetNodesStorage(storage.Put());
    KIV_ASSERT_MSG(storage, "Save needs the node storage");
    std::vector<uint8_t> bytes;
    SaveRawContent(0, bytes);
    IError* error = nullptr;
    const bool stored =
        storage->SetContent(NodeID(), _contentStamp, bytes.data(), static_cast<uint32_t>(bytes.size()), &error);
    // The raw pointer gets an owner before CheckError, which may throw, so the error object is
    // released either way. The specific error is checked ahead of the general "not saved" message.
    ComPtr<IError> held = ComPtr<IError>::Attach(error);
    CheckError(held);
    if (!stored) throw DetailedException("Содержимое узла " + NodeText(NodeID()) + " не сохранено");
    FSavedChangeNo = GetModChangeNo();
    FLocalCopyInfo.Base.Size = static_cast<uint32_t>(bytes.size());
    if (FAssistant) {
        FAssistant->GetNodeModificationTime(FLocalCopyInfo.Base.Date, NodeID());
    } else {
        // Without an assistant the fresh record gives the new time, so that taking the lock later
        // does not take this save for another's change.
        try {
            TKivNodeInfo info;
            if (DesignerNodeService()->GetNodeInfo(NodeID(), info, SetOf({tmOnlyFresh})))
                FLocalCopyInfo.Base.Date = info.NodeTime.contentModification;
        } catch (const std::exception& error) {
            Put(TLogLevel::WARN,
                "designer: node " + NodeText(NodeID()) + " saved, its new time unread: " + exception2string(error));
        }
    }
    // The lock action compares against this base, so it must follow the new time, or the user's
    // own save would look like a foreign change.
    _base = FLocalCopyInfo.Base;
    keepLocalCopy_ = false;
    if (FAssistant) FAssistant->DeleteLocalCopy(NodeID());
}

void TTopLevelNodeDesignerFormEx::TryDeleteLocalCopy() {
    if (FAssistant) FAssistant->DeleteLocalCopy(NodeID());
}

// Guards WriteLocalCopy against re-entry: a nested call is logged and skipped, since two writes
// would share one temporary file. After a failure StopIfFailed ends further copies from timer and
// savepoints, so the same error does not return every few seconds; the exception still reaches the
// caller.
void TTopLevelNodeDesignerFormEx::TrySaveLocalCopy() {
    if (FSaveInProgress) {
        WriteCallStackToLog("Nested TrySaveLocalCopy()", TLogLevel::WARN);
        return;
    }
    FSaveInProgress = true;
    try {
        WriteLocalCopy();
        FSaveInProgress = false;
    } catch (...) {
        FSaveInProgress = false;
        std::string_view className = metaObject()->className();
        // Strips the namespace for the log: in "kiv::TForm" the last colon is at index 4, so 5
        // characters go and "TForm" remains. A name without a colon is kept whole.
        className.remove_prefix(className.rfind(':') == std::string_view::npos ? 0 : className.rfind(':') + 1);
        PutFmt(TLogLevel::WARN, "%s.SaveLocalCopy(%.0f) failed", std::string(className).c_str(), NodeID());
        FLocalCopyInfo.StopIfFailed = true;
        throw;
    }
}

void TTopLevelNodeDesignerFormEx::WriteLocalCopy() {
    KIV_ASSERT_MSG(FAssistant, "local copies need the autosave assistant");
    std::string folder, name;
    FAssistant->CreateAutosaveFilePath(folder, name, NodeID());
    std::string version;
    FAssistant->GetServerVersion(version);
    std::vector<uint8_t> content;
    SaveRawContent(SetOf({TSavingOption::Silent}), content);
    WritePrivateFile(CopyPath(folder, name), [&](TTaggedWriter& file) {
        // Tag 1 has to precede tag 4, because LoadFromLocalCopy stops at the content. It passes
        // over tags 2 and 3.
        file.PutDouble(1, FLocalCopyInfo.Base.Date);
        file.PutUint(2, FLocalCopyInfo.Base.Size);
        file.PutUint(3, crc32(0, version.data(), version.size()));
        file.PutBytes(4, content);
    });
    // Reached after the file is in place, so a failed write leaves the change still counted as not
    // copied.
    FLocalCopyInfo.SavedChangeNo = GetModChangeNo();
}

// Called at the kernel's savepoints and writes at once, without the timer's ten-second delay.
// FLoaded keeps a form whose content never arrived from writing an empty copy.
void TTopLevelNodeDesignerFormEx::SaveLocalCopyIfModified() {
    if (FAssistant && !FLocalCopyInfo.StopIfFailed && FLoaded && NeedStoreLocalCopy()) TrySaveLocalCopy();
}

void TTopLevelNodeDesignerFormEx::StartTimer() {
    // Zero means no timer, so repeated calls do not start a second one. Qt also returns 0 when a
    // timer cannot be started, which leaves a later call free to try again.
    if (FTimerHandle == 0) FTimerHandle = startTimer(kTimerPeriodMs);
}

void TTopLevelNodeDesignerFormEx::timerEvent(QTimerEvent* event) {
    // Timers with other ids belong to the base classes or Qt and are passed on.
    if (FTimerHandle == 0 || event->timerId() != FTimerHandle) return TTopLevelNodeDesignerForm::timerEvent(event);
    try {
        WMTimer();
    } catch (const std::exception& error) {
        // The failure is logged and further copies are off; the user keeps working.
        Put(TLogLevel::ERROR, "designer: " + exception2string(error));
    }
}

// Runs once a second and copies changes after a delay instead of at every edit. The first tick
// that sees an uncopied change notes the time; a change noticed at 5000 ms is copied on the first
// tick at 15000 ms or later. Further edits do not restart the wait, so steady typing cannot
// postpone the copy forever.
void TTopLevelNodeDesignerFormEx::WMTimer() {
    FActionLock->setEnabled(!Locked());
    // Without an assistant there is nowhere to keep a copy.
    if (!FAssistant || FLocalCopyInfo.StopIfFailed || !FLoaded || FSaveInProgress) return;
    const uint32_t now = GetModChangeNo();
    if (now == FSavedChangeNo || now == FLocalCopyInfo.SavedChangeNo) {
        // The change was saved, copied or taken back meanwhile, so the wait is cancelled and the
        // next change starts a full one.
        FDetectedTick = 0;
        return;
    }
    // The unsigned difference stays right when the 32-bit counter wraps: from 4294967000 to 9704
    // it gives 10000. A tick of exactly 0 looks like "not noted" and just delays the start to the
    // next timer event.
    const uint32_t tick = DesignerTickCount();
    if (FDetectedTick == 0)
        FDetectedTick = tick;
    else if (static_cast<uint32_t>(tick - FDetectedTick) >= kCopyDelayMs) {
        // A change made before the next tick waits its own ten seconds.
        FDetectedTick = 0;
        TrySaveLocalCopy();
    }
}

// ---------------------------------------------------------------------------------------------
// Key data

bool TryParseTopLevelFormSavedData(const std::vector<uint8_t>& keydata, double& NodeID) {
    // At least 12 bytes are required and extra ones are ignored. NodeID is written on success
    // alone, so callers keep their own value after a false.
    if (keydata.size() < kKeyDataSize) return false;
    uint32_t magic = 0;
    for (int i = 0; i < 4; ++i) magic |= static_cast<uint32_t>(keydata[i]) << (8 * i);
    if (magic != kKeyDataMagic) return false;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(keydata[4 + i]) << (8 * i);
    const double id = std::bit_cast<double>(bits);
    // Any 8 bytes form some double, so infinities and NaN are refused here before they can reach
    // the node service as an id.
    if (!std::isfinite(id)) return false;
    NodeID = id;
    return true;
}

// For callers that cannot go on without an id: bad key data raises an exception instead of
// returning false.
double ParseTopLevelFormSavedData(const std::vector<uint8_t>& keydata) {
    double id = 0;
    if (!TryParseTopLevelFormSavedData(keydata, id)) throw DetailedException("Cannot parse for saved data");
    return id;
}

}  // namespace kiv
