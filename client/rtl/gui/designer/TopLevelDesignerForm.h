// The base of every node designer window: an editor form that asks whether to save on closing
// and saves on Ctrl+S; a node designer that holds its node's edit lock or is read-only (and says
// so in its caption), takes the lock later through TActionLock, frees it when destroyed and gives
// the key data by which a main window reopens its tab; and TNodeDesigners, the registry that keeps
// one designer per node and asks for the lock before creating it.
//
// Key data: 12 bytes, little-endian: the magic 0x94DBF9DF (u32), then the node id (double). The
// advdata byte is 1 when the designer held the lock, 0 when it was read-only. Key data comes from
// the user's stored configuration, so it is read with bounds and refused when it does not parse.
//
// TTopLevelNodeDesignerFormEx adds the node's content: loaded from the server, counted changes,
// saved with the content's stamp (so that a newer content of another session is refused), and a
// crash-recovery local copy written while changes are unsaved. The copy file is items of the
// tagged format: 1 the server content time it starts from (double), 2 that content's size (u32),
// 3 the CRC-32 of the server's version text (u32), 4 the content bytes.
#pragma once

#include <QObject>
#include <QPointer>
#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rtl/gui/forms/Screen.h"
#include "rtl/gui/forms/TopLevelForm.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/collections/Caches.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

// An editor window with a modified state.
class TTopLevelEditorForm : public TTopLevelForm {
    Q_OBJECT
public:
    using TTopLevelForm::TTopLevelForm;

    // The operations descendants override, in this order.
    virtual QString GetConfirmSaveMessage();
    // Base: IsModified.
    virtual bool CanSave();
    virtual bool IsModified() = 0;
    virtual void Save() = 0;

    // Asks whether to save when CanSave: Cancel refuses, "Сохранить" saves (an error raised by
    // Save passes to the caller and the form stays), "Не сохранять" closes as it is.
    bool CloseQuery() override;
    // Ctrl+S (exactly) saves when CanSave.
    bool ProcessShortCut(platform::TVirtualKey Key, platform::TShiftState Shift) override;

protected:
    // The change stamp of the content as the server last gave it.
    int64_t _contentStamp = 0;
};

// The node service, the module "metabase"; raises when the kernel has none.
ComPtr<ITreeManipulator> DesignerNodeService();

class TTopLevelNodeDesignerForm : public TTopLevelEditorForm,
                                  public ITopLevelFormWithNode,
                                  public IRestorableTopLevelForm {
    Q_OBJECT
public:
    // Equal descriptors mean the same designer. A node designer has RecordID and FieldID 0; the
    // designer of a value kept in a table record has the record and the field. Descriptors are
    // compared bit for bit over the three values, as stored keys are: -0 and 0 are two keys, and
    // a NaN read from a damaged configuration is a key like any other, ordered and equal to
    // itself.
    struct TDescriptor {
        double NodeID = 0;
        double RecordID = 0;
        double FieldID = 0;
        std::array<uint64_t, 3> Bits() const {
            return {std::bit_cast<uint64_t>(NodeID), std::bit_cast<uint64_t>(RecordID),
                    std::bit_cast<uint64_t>(FieldID)};
        }
        friend bool operator<(const TDescriptor& a, const TDescriptor& b) { return a.Bits() < b.Bits(); }
        friend bool operator==(const TDescriptor& a, const TDescriptor& b) { return a.Bits() == b.Bits(); }
    };
    // The server content the designer started from.
    struct TNodeBase {
        uint32_t Size = 0;
        double Date = 0;
    };

    // The action that takes the lock of an open read-only designer.
    class TActionLock : public TUpdatingAction {
    public:
        explicit TActionLock(TTopLevelNodeDesignerForm* AOwner);
        // Reads the node fresh; when its content changed since the designer opened, asks first;
        // then asks for the lock.
        void Execute();
        // Checked while locked, enabled while not; image 3592 locked, 3600 read-only.
        void Update() override;
        TTopLevelNodeDesignerForm* DesignerForm() const;
        int ImageIndex() const { return imageIndex_; }

    private:
        int imageIndex_ = 3600;
    };

    // Reads the node record (cached); a node id above 9 gives the caption. Read-only at first.
    TTopLevelNodeDesignerForm(QWidget* AOwner, const TDescriptor& ADescriptor,
                              const QMetaObject* formClass = &staticMetaObject);
    // Releases a held lock without waiting.
    ~TTopLevelNodeDesignerForm() override;

    // A new designer of class T for the module, handed to a host and hidden.
    template <class T>
    static T* CreateAsTopLevelForm(const std::string& AModuleName, const TDescriptor& ADescriptor) {
        std::unique_ptr<T> form(new T(nullptr, ADescriptor));
        form->_module = AModuleName;
        form->MakeTopLevelForm();
        return form.release();
    }

    // The operation descendants override.
    virtual void SetNodeLocked();

    // The node, 0 for a record-field designer.
    double GetNodeID() noexcept override;
    double NodeID() noexcept { return GetNodeID(); }
    const TDescriptor& Descriptor() const { return _descr; }
    bool Locked() const { return _locked; }
    const TNodeBase& Base() const { return _base; }
    // The content's stamp as the server last gave it.
    int64_t ContentStamp() const { return _contentStamp; }
    const std::string& Module() const { return _module; }

    QString GetConfirmSaveMessage() override;
    QString GetFullCaption() override;
    bool TryGetKeyData(std::string& module, std::vector<uint8_t>& keydata) override;
    bool CanSave() override;
    bool TryGetRestoreData(std::string& module, std::vector<uint8_t>& keydata,
                           std::vector<uint8_t>& advdata) noexcept override;
    // The node type of the key data's node: -1 when it does not parse, -2 when the node cannot be
    // read.
    static int32_t TryGetNodeTypeFromSavedData(const std::vector<uint8_t>& keydata);

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return TTopLevelForm::AddRef(); }
    uint32_t Release() noexcept override { return TTopLevelForm::Release(); }

protected:
    TNodeBase _base;

private:
    std::string _module;
    TDescriptor _descr;
    bool _locked = false;
};

// The millisecond clock of the designers' change timers: monotonic, cut to 32 bits (differences
// are taken across its wrap). An empty source restores the system's.
void SetDesignerTickSource(TTickSource source);
uint32_t DesignerTickCount();

// A node designer whose whole content is one tagged byte stream stored as the node's content.
class TTopLevelNodeDesignerFormEx : public TTopLevelNodeDesignerForm {
    Q_OBJECT
public:
    enum class TSavingOption { Silent };
    // A set of TSavingOption: the server save passes none, the local copy Silent (no questions,
    // no messages while writing).
    using TSavingOptions = uint32_t;

    // A node designer takes the kernel's autosave assistant; a record-field designer keeps no
    // local copies.
    TTopLevelNodeDesignerFormEx(QWidget* AOwner, const TDescriptor& ADescriptor,
                                const QMetaObject* formClass = &staticMetaObject);
    // Every orderly close deletes the local copy, saved or not.
    ~TTopLevelNodeDesignerFormEx() override;

    // The operations descendants override, in this order.
    virtual void LoadContent(const std::vector<uint8_t>& Data) = 0;
    // A change counter of the descendant's own (its undo buffer's, say), added to the designer's.
    virtual uint32_t GetAdvModChNo();
    virtual void SaveRawContent(TSavingOptions Options, std::vector<uint8_t>& Data);
    virtual void SaveContent(TTaggedWriter& Writer, TSavingOptions Options) = 0;

    bool IsModified() override;
    // Stores the content with the stamp it was read with; a refusal passes on and the designer
    // stays modified. Needs the lock and a node designer.
    void Save() override;

    void IncModified() { ++FModChangeNo; }
    uint32_t GetModChangeNo() { return GetAdvModChNo() + FModChangeNo; }
    void ResetChangeNo() { FSavedChangeNo = GetModChangeNo(); }
    // Modified, and not yet in a local copy.
    bool NeedStoreLocalCopy();
    // Loads the content once: from the local copy when there is one and the user takes it, else
    // from the server. Node designers only.
    void LoadNode();
    void TryDeleteLocalCopy();
    // Writes the local copy now; a failure stops further copies and passes on.
    void TrySaveLocalCopy();
    // The savepoint listener: writes the copy when one is due.
    void SaveLocalCopyIfModified();
    // One tick of the one-second timer.
    void WMTimer();

    TActionLock* ActionLock() const { return FActionLock; }
    bool Loaded() const { return FLoaded; }
    bool TimerStarted() const { return FTimerHandle != 0; }
    bool LocalCopiesStopped() const { return FLocalCopyInfo.StopIfFailed; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct TLocalCopyInfo {
        bool StopIfFailed = false;
        uint32_t SavedChangeNo = 0;
        TNodeBase Base;
    };

    bool LoadFromLocalCopy();
    void StartTimer();
    void WriteLocalCopy();

    ComPtr<IAutosaveAssistant> FAssistant;
    uint32_t FModChangeNo = 0;
    uint32_t FSavedChangeNo = 0;
    TLocalCopyInfo FLocalCopyInfo;
    uint32_t FDetectedTick = 0;
    int FTimerHandle = 0;
    TActionLock* FActionLock = nullptr;
    bool FSaveInProgress = false;
    bool FLoaded = false;
    // The copy's content could not be loaded: closing keeps the copy, so no work is lost.
    bool keepLocalCopy_ = false;
};

// The node id of key data; false when it is not 12 bytes or more beginning with the magic, or
// when the id is not a finite number (no node has one).
bool TryParseTopLevelFormSavedData(const std::vector<uint8_t>& keydata, double& NodeID);
// The node id of key data, or DetailedException "Cannot parse for saved data".
double ParseTopLevelFormSavedData(const std::vector<uint8_t>& keydata);
// Whether saved advdata asks for the lock: empty, or a first byte that is not 0.
inline bool SavedDataWantsLock(const std::vector<uint8_t>& advdata) { return advdata.empty() || advdata[0] != 0; }

// A plain container for designer pages.
class TTabCompat : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// The registry of one kind of designer (T, a TTopLevelNodeDesignerForm) in one module: one
// designer per descriptor, each entry living from the designer's creation to its destruction.
template <class T>
class TNodeDesigners : public QObject {
public:
    using TDescriptor = TTopLevelNodeDesignerForm::TDescriptor;

    TNodeDesigners(QObject* AOwner, const std::string& AModuleName) : QObject(AOwner), _module(AModuleName) {}

    // The open designer, shown; else asks for the lock (nil when cancelled) and creates one,
    // locked or read-only as the answer says.
    T* OpenNode(double NodeID, double RecordID, double FieldID) {
        const TDescriptor d{NodeID, RecordID, FieldID};
        if (auto it = _hash.find(d); it != _hash.end()) return ShowExisting(it->second);
        ComPtr<ITreeManipulator> tree = DesignerNodeService();
        const TLockNodeResult lock =
            RecordID == 0 ? tree->TryLockNode(NodeID) : tree->TryLockRecord(NodeID, RecordID, {});
        if (lock == nlCancelled) return nullptr;
        const auto unlock = [&] {
            if (lock != nlSucceed) return;
            if (RecordID == 0)
                tree->UnlockNode(NodeID);
            else
                tree->UnlockRecord(NodeID, RecordID);
        };
        // Opened again while the lock dialog of this opening was showing: that opening's designer
        // stands. The lock taken here goes back, unless that designer holds it: the server keeps
        // one lock per node and session, so it is that designer's too.
        if (auto it = _hash.find(d); it != _hash.end()) {
            if (!(it->second && it->second->Locked())) unlock();
            return nullptr;
        }
        T* designer = Create(d, unlock);
        if (lock == nlSucceed) TakeLockOrDrop(designer, unlock);
        designer->Show();
        return designer;
    }

    // The open designer, or a new read-only one, shown.
    T* OpenNodeForView(double NodeID, double RecordID, double FieldID) {
        const TDescriptor d{NodeID, RecordID, FieldID};
        if (auto it = _hash.find(d); it != _hash.end()) return ShowExisting(it->second);
        T* designer = Create(d, [] {});
        designer->Show();
        return designer;
    }

    T* FindDesigner(double NodeID, double RecordID, double FieldID) const {
        auto it = _hash.find(TDescriptor{NodeID, RecordID, FieldID});
        return it != _hash.end() ? it->second : nullptr;
    }

    std::vector<T*> GetDesigners() const {
        std::vector<T*> out;
        for (const auto& [d, designer] : _hash)
            if (designer) out.push_back(designer);
        return out;
    }

    // The module's one designer of this kind: existing (cleared when it is destroyed), shown, or a
    // new one for node_id, with the lock when lock_need and the user does not cancel.
    static T* Singleton(const std::string& AModuleName, QPointer<T>& existing, double node_id, bool lock_need) {
        if (existing) {
            existing->Show();
            return existing.data();
        }
        ComPtr<ITreeManipulator> tree;
        TLockNodeResult lock = nlFailed;
        if (lock_need) {
            tree = DesignerNodeService();
            lock = tree->TryLockNode(node_id);
            if (lock == nlCancelled) return nullptr;
        }
        const auto unlock = [&] {
            if (lock == nlSucceed) tree->UnlockNode(node_id);
        };
        T* designer = CreateOrUndo(AModuleName, TDescriptor{node_id, 0, 0}, unlock);
        if (lock == nlSucceed) TakeLockOrDrop(designer, unlock);
        existing = designer;
        designer->Show();
        return designer;
    }

    static T* SingletonFromSavedData(const std::string& AModuleName, QPointer<T>& existing,
                                     const std::vector<uint8_t>& keydata, const std::vector<uint8_t>& advdata) {
        const double id = ParseTopLevelFormSavedData(keydata);
        return Singleton(AModuleName, existing, id, SavedDataWantsLock(advdata));
    }

    T* OpenFromSavedData(const std::vector<uint8_t>& keydata, const std::vector<uint8_t>& advdata) {
        const double id = ParseTopLevelFormSavedData(keydata);
        return SavedDataWantsLock(advdata) ? OpenNode(id, 0, 0) : OpenNodeForView(id, 0, 0);
    }

    // Also fills params from the node's record.
    T* OpenFromSavedData(const std::vector<uint8_t>& keydata, const std::vector<uint8_t>& advdata,
                         TNodeDescriptor& params) {
        const double id = ParseTopLevelFormSavedData(keydata);
        TKivNodeInfo info;
        DesignerNodeService()->GetNodeInfo(id, info, SetOf({tmPathNeeded}));
        params = TNodeDescriptor{id, info.NodeTypeID, info.Text, info.NodePath, info.accessMask};
        return OpenFromSavedData(keydata, advdata);
    }

private:
    static T* ShowExisting(T* designer) {
        // An empty entry: that node's designer is being created.
        if (designer) designer->Show();
        return designer;
    }

    // A new designer; when its creation raises, undo runs and the error passes on.
    template <class Undo>
    static T* CreateOrUndo(const std::string& module, const TDescriptor& d, Undo undo) {
        try {
            return TTopLevelNodeDesignerForm::CreateAsTopLevelForm<T>(module, d);
        } catch (...) {
            undo();
            throw;
        }
    }

    // Marks a new designer as holding the lock. When that raises, the designer goes (and its
    // entry with it) and the error passes on; the lock is given back once: by the designer when
    // it already counted itself locked, else by unlock.
    template <class Unlock>
    static void TakeLockOrDrop(T* designer, Unlock unlock) {
        try {
            designer->SetNodeLocked();
        } catch (...) {
            const bool releasedByDesigner = designer->Locked();
            delete designer;
            if (!releasedByDesigner) unlock();
            throw;
        }
    }

    // Creates the designer behind an empty entry; a creation that raises removes the entry, so
    // that the node can be opened later, and calls undo.
    template <class Undo>
    T* Create(const TDescriptor& d, Undo undo) {
        _hash[d] = nullptr;
        T* designer = CreateOrUndo(_module, d, [&] {
            _hash.erase(d);
            undo();
        });
        connect(designer, &QObject::destroyed, this, [this, d] { _hash.erase(d); });
        _hash[d] = designer;
        return designer;
    }

    std::string _module;
    std::map<TDescriptor, T*> _hash;
};

}  // namespace kiv
