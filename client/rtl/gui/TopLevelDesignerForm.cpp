/*
 * Gives editor forms their save-on-close and Ctrl+S behaviour, and gives forms bound to a tree
 * node an edit mode that starts with a server lock. A node form remembers the node's modification
 * time when it opens; the lock action compares it with a newly read one, warns when they differ
 * and then tries the lock. Success sets the flag on which saving, the caption suffix and the
 * action's state depend, and the destructor gives the lock back. The node id can also be packed
 * into a small binary key and read back from it.
 */
#include "rtl/gui/TopLevelDesignerForm.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>
#include <cstring>

#include "rtl/gui/AppUi.h"
#include "rtl/tools/SysLog.h"

namespace kiv {

namespace {

// Stored low byte first, so a key begins with the bytes DF F9 DB 94; the parser rejects anything
// else.
constexpr uint32_t kKeyDataMagic = 0x94DBF9DF;
// Four bytes of magic plus the eight bytes of a double. The parser treats this as a minimum and
// ignores extra bytes.
constexpr size_t kKeyDataSize = 12;

// "dd.mm.yyyy hh:nn" of a date-time in days since 1899-12-30.
QString DateTimeText(double days) {
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    // The cast truncates, so half a millisecond is added away from zero first. A value of 1.5
    // becomes 129600000.5 and then 129600000 ms, noon of the day after the epoch; a product a hair
    // too small would otherwise show the minute before.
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
// Both CloseQuery and the shortcut ask this, so an override changes the two together.
bool TTopLevelEditorForm::CanSave() { return IsModified(); }

// False keeps the form open, which happens on Cancel. Any answer other than Cancel or Yes closes
// without saving.
bool TTopLevelEditorForm::CloseQuery() {
    if (!CanSave()) return true;
    const int answer = AppUi::ConfirmSave(GetConfirmSaveMessage(), false);
    if (answer == AppUi::IDCANCEL) return false;
    if (answer == AppUi::IDYES) Save();
    return true;
}

// True means the key was consumed. With nothing to save, Ctrl+S is reported as unhandled.
bool TTopLevelEditorForm::ProcessShortCut(platform::TVirtualKey Key, platform::TShiftState Shift) {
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
    _base.Size = static_cast<uint32_t>(info.Size);
    // Reference point for TActionLock::Execute: another time read later means the node changed
    // after this form opened.
    _base.Date = info.NodeTime.contentModification;
    if (_descr.NodeID > 9) SetCaption(QString::fromStdString(info.Text));
}

// Destructors are noexcept by default, so an exception escaping from the unlock call would
// terminate the program; it is logged instead.
TTopLevelNodeDesignerForm::~TTopLevelNodeDesignerForm() {
    if (!_locked) return;
    try {
        DesignerNodeService()->UnlockAsync(_descr.NodeID, _descr.RecordID);
    } catch (const std::exception& error) {
        // Format 'f' without decimals prints the id in full; the default format would turn
        // 12345678 into 1.23457e+07.
        Put(TLogLevel::ERROR, "designer: the lock of node " + QString::number(_descr.NodeID, 'f', 0).toStdString() +
                                  " was not released: " + exception2string(error));
    }
}

void TTopLevelNodeDesignerForm::SetNodeLocked() {
    // Set before the caption notice, because GetFullCaption reads the flag to choose the read-only
    // suffix.
    _locked = true;
    FullCaptionChanged();
}

// A form on a single record reports 0, so its node is not taken for one opened as a whole.
double TTopLevelNodeDesignerForm::GetNodeID() noexcept { return _descr.RecordID != 0 ? 0 : _descr.NodeID; }

QString TTopLevelNodeDesignerForm::GetConfirmSaveMessage() {
    if (_descr.NodeID >= 9) return QStringLiteral("Сохранить изменения в \"") + Caption() + QStringLiteral("\"?");
    return TTopLevelEditorForm::GetConfirmSaveMessage();
}

QString TTopLevelNodeDesignerForm::GetFullCaption() {
    return _locked ? Caption() : Caption() + QStringLiteral(" <только чтение>");
}

// Without the lock CloseQuery asks nothing and Ctrl+S does nothing, even if the form counts as
// modified.
bool TTopLevelNodeDesignerForm::CanSave() { return _locked && TTopLevelEditorForm::CanSave(); }

// Fails with both outputs empty for a record form, since the key has room for a node id but none
// for a record id.
bool TTopLevelNodeDesignerForm::TryGetKeyData(std::string& module, std::vector<uint8_t>& keydata) {
    module.clear();
    keydata.clear();
    if (_descr.RecordID != 0) return false;
    module = _module;
    keydata.resize(kKeyDataSize);
    for (int i = 0; i < 4; ++i) keydata[i] = static_cast<uint8_t>(kKeyDataMagic >> (8 * i));
    uint64_t bits = 0;
    // Copies the bit pattern instead of converting the number, so the id returns exactly. For 1.0
    // the bits are 3FF0000000000000 in hex, which puts F0 in byte 10 and 3F in byte 11.
    std::memcpy(&bits, &_descr.NodeID, sizeof bits);
    for (int i = 0; i < 8; ++i) keydata[4 + i] = static_cast<uint8_t>(bits >> (8 * i));
    return true;
}

bool TTopLevelNodeDesignerForm::TryGetRestoreData(std::string& module, std::vector<uint8_t>& keydata,
                                                  std::vector<uint8_t>& advdata) noexcept {
    module.clear();
    keydata.clear();
    advdata.clear();
    try {
        if (!TryGetKeyData(module, keydata)) return false;
        ComPtr<ITopLevelFormRestorer> restorer;
        // The restorer is requested just to learn whether the module offers one; it is not called
        // here.
        if (QuorvelKernel)
            QuorvelKernel->GetModule(module, ITopLevelFormRestorer::IID, reinterpret_cast<void**>(restorer.Put()));
        if (!restorer) {
            // Nobody could reopen the tab.
            module.clear();
            keydata.clear();
            return false;
        }
        // One byte: 1 if the form held the lock, else 0. It is filled last, so the failure paths
        // leave it empty.
        advdata.assign(1, _locked ? 1 : 0);
        return true;
    } catch (const std::exception& error) {
        Put(TLogLevel::ERROR, "designer: no restore data: " + exception2string(error));
        module.clear();
        keydata.clear();
        return false;
    }
}

// Returns -1 when the key cannot be parsed and -2 when the key is good but the node's information
// could not be obtained.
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
    // Qt flips a checkable action before it emits triggered. Update therefore runs after success,
    // refusal and error alike, and puts the check mark back to the real lock state.
    connect(this, &QAction::triggered, this, [this] {
        try {
            Execute();
        } catch (const std::exception& error) {
            AppUi::AlertError(exception2string(error));
        }
        Update();
    });
}

TTopLevelNodeDesignerForm* TTopLevelNodeDesignerForm::TActionLock::DesignerForm() const {
    return static_cast<TTopLevelNodeDesignerForm*>(parent());
}

// Must not be called once the form is locked; Update disables the action then, which keeps clicks
// from getting here.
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
            // The user is looked up as a node of the same tree; id 0 skips the lookup.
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
        // Cancel is the default, so Enter does not take the lock by accident.
        box.setDefaultButton(box.addButton(QMessageBox::Cancel));
        box.exec();
        if (box.clickedButton() != take) return;
    }
    // A record form locks its record alone. Any result other than nlSucceed leaves the form
    // read-only.
    const TLockNodeResult lock =
        d.RecordID != 0 ? tree->TryLockRecord(d.NodeID, d.RecordID, {}) : tree->TryLockNode(d.NodeID);
    if (lock == nlSucceed) form->SetNodeLocked();
}

void TTopLevelNodeDesignerForm::TActionLock::Update() {
    const bool locked = DesignerForm()->Locked();
    setChecked(locked);
    setEnabled(!locked);
    imageIndex_ = locked ? 3592 : 3600;
}

// ---------------------------------------------------------------------------------------------
// Key data

bool TryParseTopLevelFormSavedData(const std::vector<uint8_t>& keydata, double& NodeID) {
    // NodeID is written only on success, so a caller's initial value survives a failed parse.
    if (keydata.size() < kKeyDataSize) return false;
    uint32_t magic = 0;
    for (int i = 0; i < 4; ++i) magic |= static_cast<uint32_t>(keydata[i]) << (8 * i);
    if (magic != kKeyDataMagic) return false;
    uint64_t bits = 0;
    // The cast widens the byte first; shifting a plain int by 32 or more bits would be undefined.
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(keydata[4 + i]) << (8 * i);
    std::memcpy(&NodeID, &bits, sizeof NodeID);
    return true;
}

double ParseTopLevelFormSavedData(const std::vector<uint8_t>& keydata) {
    double id = 0;
    if (!TryParseTopLevelFormSavedData(keydata, id)) throw DetailedException("Cannot parse for saved data");
    return id;
}

}  // namespace kiv
