// The base of every workspace window: a widget that lives either as a tab of a main window (a
// container answering ITopLevelFormContainer) or alone in a frame window of its own
// (TTopLevelFormWindow), and moves between them as the same object. Also the small interfaces
// by which hosts store and reopen tabs, ask a form for status-bar text or for its node, and the
// hook through which the program makes new main windows.
//
// A form resource is a builder registered for a class (code, or the setupUi of a compiled Designer
// form): the base constructor runs the builders of the class handed to it and of its ancestors
// below TTopLevelForm, oldest first, so a builder sees only the TTopLevelForm part and places the
// children, their names, the caption and the size. A descendant hands its own staticMetaObject to
// the base constructor and finds its children by name afterwards.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/KeyCodes.h"
#include "rtl/intf/ComBase.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

class TTopLevelForm;

// A main window that hosts top-level forms as tabs.
class ITopLevelFormContainer : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{0B657C18-AA5A-4D84-BDEE-42A9E7235148}");
    // Docks the form as a new tab.
    virtual void AddTopLevelForm(TTopLevelForm* Form) = 0;
    virtual void CloseTopLevelForm(TTopLevelForm* Form) = 0;
    // Appends every hosted form.
    virtual void GetTopLevelForms(std::vector<TTopLevelForm*>& Forms) = 0;
    // The form of the active tab.
    virtual TTopLevelForm* GetActiveTopLevelForm() = 0;

protected:
    ~ITopLevelFormContainer() = default;
};

// A form whose tab a host can store and reopen at the next start.
class IRestorableTopLevelForm : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{578AB88F-2E88-4E03-8A20-87E1B5167041}");
    virtual bool TryGetRestoreData(std::string& module, std::vector<uint8_t>& keydata,
                                   std::vector<uint8_t>& advdata) noexcept = 0;

protected:
    ~IRestorableTopLevelForm() = default;
};

// A module that reopens a form from stored data.
class ITopLevelFormRestorer : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{DFCD0A4F-1BDD-4BDE-8A0E-F9624BE9EC39}");
    virtual void RestoreForm(const std::vector<uint8_t>& keydata, const std::vector<uint8_t>& advdata) noexcept = 0;

protected:
    ~ITopLevelFormRestorer() = default;
};

// A form that gives the host's status-bar item its caption and hint.
class IStatusBarTextProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{6A0ACFC2-2022-47DD-A784-089C809031D2}");
    virtual void GetStatusBarText(std::string& text, std::string& hint) noexcept = 0;

protected:
    ~IStatusBarTextProvider() = default;
};

// A form that shows a metadata node.
class ITopLevelFormWithNode : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{CDF94970-7DD5-4F67-8D00-A5FC3CBD9A49}");
    virtual double GetNodeID() noexcept = 0;

protected:
    ~ITopLevelFormWithNode() = default;
};

// Makes a new main window and returns its container.
using TTopLevelFormContainerFactory = ComPtr<ITopLevelFormContainer> (*)();
// Nil until the program sets it at start-up.
extern TTopLevelFormContainerFactory TopLevelFormContainerFactory;

// A class without a form resource of its own or of an ancestor.
class EResNotFound : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EResNotFound"; }
};

// A component name that is not an identifier.
class EComponentError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EComponentError"; }
};
// Raises EComponentError unless the name is empty or an identifier.
void CheckComponentName(const QString& NewName);

// Builds the form resource of one class on a new form.
using TFormResource = std::function<void(TTopLevelForm* form)>;
// Registers the resource of the class (its QMetaObject class name); a later one replaces it.
void RegisterFormResource(const QMetaObject& formClass, TFormResource resource);

class TTopLevelForm : public QWidget, public IUnknown {
    Q_OBJECT
    Q_PROPERTY(bool CloseQueryIgnored READ CloseQueryIgnored WRITE SetCloseQueryIgnored)
    Q_PROPERTY(QWidget* ActiveControl READ ActiveControl WRITE SetActiveControl)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(QMenu* PopupMenu READ PopupMenu WRITE SetPopupMenu)
    Q_PROPERTY(QList<QAction*> StatusBarActions READ StatusBarActions WRITE SetStatusBarActions)
    Q_PROPERTY(int ClientWidth READ width WRITE SetClientWidth)
    Q_PROPERTY(int ClientHeight READ height WRITE SetClientHeight)
public:
    // formClass: the most derived class, whose resource and its ancestors' are built; nil or
    // TTopLevelForm itself, or skipDfmLoading, build none and make the form 800 x 600. A
    // descendant without a resource raises EResNotFound "Resource <class> not found".
    explicit TTopLevelForm(QWidget* owner = nullptr, const QMetaObject* formClass = nullptr,
                           bool skipDfmLoading = false);
    ~TTopLevelForm() override;

    // A new form of class T (made with args after its owner, which is none), handed to a host and
    // hidden: the usual way to open a top-level form.
    template <class T, class... Args>
    static T* CreateAsTopLevelForm(Args&&... args) {
        std::unique_ptr<T> form(new T(nullptr, std::forward<Args>(args)...));
        form->MakeTopLevelForm();
        return form.release();
    }

    // Hands the form, hidden, to the first of the screen's forms that is a container, else to a
    // container the factory makes, else to a new frame window of its own.
    void MakeTopLevelForm();
    // Closes the form where it lives: its frame window, or its container's tab.
    void Close();
    // Shows the form; in a frame window the window is shown, restored and activated too.
    void Show();
    // In a frame window: that window is the active one; in a container: the container is active
    // and this is its active form.
    bool IsActiveForm() const;

    bool CloseQueryIgnored() const { return _CloseQueryIgnored; }
    void SetCloseQueryIgnored(bool value) { _CloseQueryIgnored = value; }
    QWidget* ActiveControl() const { return _activeControl.data(); }
    void SetActiveControl(QWidget* Value);
    const QString& Caption() const { return _caption; }
    void SetCaption(const QString& Value);
    int ImageIndex() const { return _imageIndex; }
    // Only stored: a frame window takes the icon when it is initialised or made again.
    void SetImageIndex(int Value) { _imageIndex = Value; }
    QMenu* PopupMenu() const { return _popupMenu.data(); }
    void SetPopupMenu(QMenu* menu) { _popupMenu = menu; }
    QList<QAction*> StatusBarActions() const { return _statusActions; }
    void SetStatusBarActions(const QList<QAction*>& actions) { _statusActions = actions; }
    void SetClientWidth(int w) { resize(w, height()); }
    void SetClientHeight(int h) { resize(width(), h); }
    // Tells the frame window that GetFullCaption changed.
    void FullCaptionChanged();
    // Renames the form (its object name): a name that is not an identifier raises
    // EComponentError; the owner's property of the old name is cleared and that of the new one set.
    void SetName(const QString& NewName);

    // True when the descendant's resource was not to be built.
    const bool SkipDfmLoading;

    // The operations descendants override, in this order.
    // Extra items of the host's status-bar debug menu.
    virtual QList<QAction*> GetCustomStatusBarDebugMenu();
    // May the form be closed now?
    virtual bool CloseQuery();
    // A key offered before the frame and the focused control handle it; true when taken.
    virtual bool ProcessShortCut(platform::TVirtualKey Key, platform::TShiftState Shift);
    // The host reports the control that got the focus.
    virtual bool SetFocusedControl(QWidget* Control);
    virtual bool IsOutOfApplication();
    // The caption frames and tabs show.
    virtual QString GetFullCaption();
    // The data by which a host can reopen this form later.
    virtual bool TryGetKeyData(std::string& module, std::vector<uint8_t>& keydata);
    // Called by the host before it activates the form.
    virtual void BeforeActivate();
    // May the host store this form among the tabs to reopen?
    virtual bool AllowStoreInConfig();

    // A form answers interfaces for its lifetime; references do not keep it.
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void LoadFormResource(const QMetaObject& formClass);

    bool _CloseQueryIgnored = false;
    QPointer<QWidget> _activeControl;
    QString _caption;
    int _imageIndex = -1;
    QPointer<QMenu> _popupMenu;
    QList<QAction*> _statusActions;
};

// The interface I of an object that answers interfaces (a form, or a widget that is also an
// IUnknown); nil when it is none or answers no. A form is asked through its own IUnknown, which
// stays unambiguous when a descendant adds interfaces.
template <class I>
ComPtr<I> SupportsIntf(QObject* object) {
    IUnknown* unknown = nullptr;
    if (auto* form = qobject_cast<TTopLevelForm*>(object))
        unknown = static_cast<IUnknown*>(form);
    else
        unknown = dynamic_cast<IUnknown*>(object);
    return unknown ? ComPtr<IUnknown>(unknown).As<I>() : nullptr;
}

// The screen's active top-level form: the form of the active frame window, or the active form of
// the active window when that window hosts forms; nil when there is none.
TTopLevelForm* GetTopLevelForm();
// The interface I of the active top-level form; nil when there is no such form or it answers no.
template <class I>
ComPtr<I> GetTopFormInterface() {
    TTopLevelForm* form = GetTopLevelForm();
    return form ? SupportsIntf<I>(form) : nullptr;
}

}  // namespace kiv
