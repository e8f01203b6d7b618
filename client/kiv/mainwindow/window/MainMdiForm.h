// The main window: the tabbed frame in which every top-level form of the program lives as a tab.
// A tab dragged off its strip becomes a window of its own or moves to another main window; when
// a window closes, its tabs (as keys the modules reopen them by, never live forms) and its place
// are kept in the per-user topic "FormsConfigs", and the next start brings them back as unloaded
// tabs whose forms are made again when each is first activated.
#pragma once

#include <QDate>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kiv/mainwindow/window/FormsConfigs.h"
#include "platform/ui/KeyCodes.h"
#include "rtl/gui/forms/TopLevelForm.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

class TMainForm;
class TMainTabBar;
class TMainStatusBar;
class TTabSwitcherForm;
class TToolDock;

// The class name of the metadata tree's window: its tab is pinned and first, and the window
// that shows it decides whether the last tab is activated. The tree, above the main window, names
// its window here when its code is loaded; tests name a form of their own. Unset, no form is the
// tree window.
extern const char* TreeWindowClassName;
bool IsTreeWindow(const QObject* form);

// The data of one tab: the key by which its module reopens the form, the form's further state,
// and the form itself (nil while the tab is unloaded). Freeing the data frees its form.
class TTabData final : public TInterfacedObject {
public:
    explicit TTabData(TTabKey key);
    uint32_t _activ_no = 0;  // 0 until the tab's form is first shown
    TTabKey _key;
    std::vector<uint8_t> _advdata;
    QPointer<TTopLevelForm> _form;
    const QObject* _formId = nullptr;  // the form last set, to find its tab when it is destroyed
    void SetForm(TTopLevelForm* form);
    QString _caption;  // the full caption
    QString _shown;    // the caption the tab shows: the full one, shortened beside similar ones

    bool IsTreeForm() const { return IsTreeWindow(_form.data()); }
    bool AllowStoreInConfig() const;
    // Without a live form or with an error form: nothing is lost when the tab goes unasked.
    bool CanEasilyRestore() const;
    // The form, made by its module when the tab has none (an error form when that fails).
    TTopLevelForm* TryRestoreForm(TMainForm* window);

protected:
    ~TTabData() override;
};

// Stands in a tab whose form could not be made: one message, centred.
class TErrorForm final : public TTopLevelForm {
    Q_OBJECT
public:
    TErrorForm(QWidget* parent, const QString& caption, int image, const QString& text);
};

class TMainForm final : public QWidget, public ITopLevelFormContainer {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* owner = nullptr);
    ~TMainForm() override;

    // ITopLevelFormContainer; the count is the window's own and never frees it.
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;
    void AddTopLevelForm(TTopLevelForm* Form) override;
    void CloseTopLevelForm(TTopLevelForm* Form) override;
    void GetTopLevelForms(std::vector<TTopLevelForm*>& Forms) override;
    TTopLevelForm* GetActiveTopLevelForm() override { return _active.data(); }

    // Puts the form into this window's client area below the strip; a restoring tab takes it.
    void PlaceTopLevelForm(TTopLevelForm* form);
    // The form was shown: its tab is found or made and activated.
    void ShowControl(TTopLevelForm* form);
    // The tab of the form: found in this window, in another one, in a saved configuration (which
    // then opens whole), or made here. Its index in the window that holds it.
    int AddFormTab(TTopLevelForm* form);
    // Asks the tab's form and closes the tab; false when the form refused.
    bool CloseTab(int index);
    // May the tab's form close now? (An unloaded tab may.)
    bool QueryCloseForm(int index);
    // Closes the tab without asking: its form is freed, an unloaded tab deleted.
    void DropTab(int index);
    // Closes the tab after the current event has returned; skipped when tab or window are gone.
    void PostCloseTab(TTabData* tab);
    // A tab of this window dragged off its strip and released: target strip and index there (nil:
    // empty space), the drop point's top left.
    void TabDragDrop(int index, QPoint dropPos, TMainTabBar* target, int targetIndex);
    // The saved windows' tabs as this window's unloaded tabs.
    void RestoreFormConfig(const TFormConfig& config);
    // Asks before a window with a live inactive form that cannot simply be made again closes.
    bool QueryCloseWindow();

    TMainTabBar* Tabs() const { return tabs_; }
    // The window's toolbar docks around the forms, by side (top, bottom, left, right).
    TToolDock* Dock(int side) const { return docks_[side]; }
    TMainStatusBar* StatusBar() const { return statusBar_; }
    uint32_t InstanceNo() const { return _inst_no; }
    uint32_t DropNo() const { return _drop_no; }
    // The index of the active tab, -1 when none.
    int ActiveTab() const;
    void ActivateTab(int index);
    // Will the next timer tick activate the last tab (the tree was shown first, over saved tabs)?
    bool WillActivateLastTab() const { return _needActivateLastTab; }
    // The client area the forms fill: below the strip and the top dock, above the bottom dock and
    // the status bar, between the side docks.
    QRect FormArea() const;

    // The shown captions again when a full caption, the tab set or the window's size changed.
    void UpdateTabsCaptions();
    // The tab's caption, image and modified mark from its form.
    void UpdateTabFromForm(int index);
    // The full captions or the tab set changed: the next tick adapts the captions again.
    void TabsChanged() { ++_cap_chno; }
    // The hint over the tab: its full caption, whether it is modified, for administrators its
    // node's path.
    QString TabHint(int index);
    // A key offered before the focused control: the window's own shortcuts, then the active
    // form's; true when taken.
    bool FormShortCut(platform::TVirtualKey key, platform::TShiftState shift);
    // The Ctrl+Tab switcher, made on first use.
    TTabSwitcherForm* TabSwitcher();
    // The New Year icon shown on the tree tab, -1 for the window icon.
    int NewYearIndex() const { return _nyIndex; }
    // Decides the New Year mode as on the date (at creation: today).
    void SetNewYearDate(QDate date);
    // One timer tick: the status bar, the captions and images of the tabs.
    void Tick();

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class TTabData;
    int FindTabForForm(TTopLevelForm* form, const TTabKey& key) const;
    int InsertFormTab(TTopLevelForm* form, const TTabKey& key);
    bool TabChanging(int index);
    void TabChanged(int index);
    void TabDeleted();
    void CurrentChanged(int index);
    void FormGone(QObject* form);
    void SetActive(TTopLevelForm* form);
    void ActivateNextTab(int closedIndex);
    void UpdateNewYearIcon();
    void LoadWindowIcon();
    // The strip and the top dock on top, the bottom dock and the status bar at the bottom, the
    // side docks and the active form between them.
    void ArrangeChildren();
    std::vector<TTabInfo> CollectTabInfos();
    // The window's tabs and place into the saved list, once (at its close, else when it is freed);
    // the last window to do so stores the list.
    void KeepFormConfig();

    TMainTabBar* tabs_ = nullptr;
    TMainStatusBar* statusBar_ = nullptr;
    TToolDock* docks_[4] = {};
    QPointer<TTabSwitcherForm> _tabSwitcher;
    QTimer updateTimer_;
    int _refcnt = 0;
    QPointer<TTopLevelForm> _active;
    const QObject* _activeId = nullptr;  // _active's form, known also while it is destroyed
    bool _loading = false;
    bool _destroying = false;
    bool _configKept = false;
    uint32_t _drop_no = 0;
    uint32_t _inst_no = 0;
    TTabData* _delayedActiveTab = nullptr;
    bool _needActivateLastTab = false;
    bool _wasActiveTabs = false;
    int lastActive_ = -1;
    uint32_t _cap_chno = 1;       // the full captions' change count
    uint32_t _cap_done_chno = 0;  // the count the shown captions were made for
    QPixmap _icon;
    std::vector<QPixmap> _nyIcons;
    bool _nyMode = false;
    int _nyYear = 0;
    int _nyIndex = -1;
};

// The saved windows, read at start-up (stage 160) from the user's configuration.
void LoadFormsConfigs(IKivoraKernel* kernel);
// The saved windows not yet restored.
std::vector<TFormConfig>& FormsConfigs();
// A new main window, placed like the last one closed before when one is saved: the factory of
// TTopLevelForm.
ComPtr<ITopLevelFormContainer> CreateMainWindowContainer();
// Ends the application when no top-level form is left on the screen.
void TerminateIfNoTopLevelForms();
// What ending the application does (quits the event loop); tests put their own.
using TTerminateHook = std::function<void(const char* reason)>;
void SetTerminateHook(TTerminateHook hook);
// The window a second start of the program brings to the front: the active top-level window (the
// one that had the focus last while the program is in the background), else the newest visible
// main window, else a modal dialog; nil when there is none.
QWidget* WindowToRaise();
// Restores the window when minimised, raises it and asks the window system to activate it; where
// the window system lets no program take the focus (Wayland), or when it has not given the focus
// half a second later, the window asks for attention instead. False when there is no window, or
// when the focus was refused at once.
bool RaiseWindow(QWidget* window);
// RaiseWindow(WindowToRaise()): what a second start of the program asks of the first.
bool RaiseProgramWindow();
// Keeps the top-level window that last had the focus for WindowToRaise; made once by the start.
void WatchActiveWindow();
// Every main window on the screen, oldest first.
std::vector<TMainForm*> MainWindows();
// The question before a window (or, for the last one, the program) closes; tests answer it.
using TConfirmCloseHook = std::function<bool(const QString& title, const QString& text)>;
void SetConfirmCloseHook(TConfirmCloseHook hook);

}  // namespace kiv
