/*
 * Runs the program's main windows, whose tabs either hold a live form or just a key from which a
 * module makes the form on activation. A form that becomes visible is noticed by the event filter,
 * matched to a tab by its address, its key or a saved record, and activated through the strip's
 * current index. Closing a tab is posted to the event loop; a window left without tabs closes too,
 * and the last window to go stores the records. The windows share the records, the counters and
 * the tab being restored as plain variables without locks, so all of this belongs to the GUI
 * thread.
 */
#include "kiv/mainwindow/window/MainMdiForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <exception>
#include <random>

#include "kiv/mainwindow/window/Configuration.h"
#include "kiv/mainwindow/window/MainTabBar.h"
#include "kiv/mainwindow/window/NewYearIcon.h"
#include "kiv/mainwindow/window/StatusBar.h"
#include "kiv/mainwindow/window/TabCaptions.h"
#include "kiv/mainwindow/window/TabMenus.h"
#include "kiv/mainwindow/window/TabSwitcher.h"
#include "kiv/mainwindow/window/WindowMetrics.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/images/Images.h"
#include "rtl/gui/mouse/MouseWheel.h"
#include "rtl/gui/forms/Screen.h"
#include "rtl/gui/docks/ToolDock.h"
#include "rtl/gui/designer/TopLevelDesignerForm.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/intf/script/runtime_intf.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

// The main windows' unit makes the main windows for every top-level form that finds none.
namespace {
// The comma expression assigns the factory and yields true, so the registration happens during
// static initialisation without any call.
const bool gFactoryInstalled = (TopLevelFormContainerFactory = &CreateMainWindowContainer, true);
}

const char* TreeWindowClassName = nullptr;

// inherits compares class names through the meta-object, so the tree's class need not be known
// here. While the name is null, no form counts as the tree.
bool IsTreeWindow(const QObject* form) { return form && TreeWindowClassName && form->inherits(TreeWindowClassName); }

namespace {
// The tree browser is the form the user works in: the last tab is not activated over it.
bool TreeBrowserActive() {
    ComPtr<ITreeBrowser> browser = GetKernelComponent<ITreeBrowser>(QuorvelKernel.Get(), "metabase");
    return browser && browser->IsTreeBrowserActive();
}
}  // namespace

namespace {

// The user's configuration type of the main windows' saved tabs.
constexpr int32_t kMdiConfigurationType = 6;
// Period of Tick. Captions, images and the status bar may lag behind the forms by up to a quarter
// of a second.
constexpr int kTimerMs = 250;
constexpr int kMinWidth = 700, kMinHeight = 500;
constexpr platform::TVirtualKey kF4 = platform::VK_F1 + 3;

// Records of windows that are not open: loading and closing add to them, and opening a window from
// a record takes it out. The newest is at the end.
std::vector<TFormConfig> gConfigs;
// Numbers are not given again, so a window may be called "3 - name" after the first two have gone.
uint32_t gInstanceCounter = 0;
uint32_t gDropCounter = 0;
// One counter for all windows, so the numbers stay comparable when a tab moves to another window.
// The higher number is the more recent activation.
uint32_t gActivationCounter = 0;
QPointer<TMainForm> gContainerTarget;
// Set while a module restores a form, so that PlaceTopLevelForm can bind the arriving form to the
// tab that asked for it.
TTabData* gRestoringTab = nullptr;

TTerminateHook& TerminateHook() {
    // Built on first use, so a hook can be set even during the static initialisation of another
    // unit.
    static TTerminateHook hook;
    return hook;
}

TConfirmCloseHook& ConfirmCloseHook() {
    static TConfirmCloseHook hook;
    return hook;
}

// The session's agent icon as a picture, read once per process; a failure is remembered.
QPixmap AgentIcon() {
    static bool tried = false;
    static QPixmap icon;
    // The flag is set before the kernel is looked at, so a first call without a kernel also uses
    // up the one attempt.
    if (std::exchange(tried, true) || !QuorvelKernel) return icon;
    ComPtr<IKivoraSession> session = QuorvelKernel->GetKivoraSession();
    if (!session) return icon;
    std::vector<uint8_t> bytes;
    session->GetAgentIcon(bytes);
    try {
        std::unique_ptr<TGraphic> graphic = CreateGraphicFromBuffer(bytes);
        if (graphic && !graphic->image.isNull()) icon = QPixmap::fromImage(graphic->image);
    } catch (const std::exception& e) {
        PutException(e);  // the window icon stands in
    }
    return icon;
}

// The program's festive pictures "NY00".."NY08".
std::vector<QPixmap> NewYearPictures() {
    std::vector<QPixmap> pictures;
    // A picture's place in the list is its number, so a picture that is null must still keep its
    // place.
    for (int i = 0; i <= 8; ++i) pictures.push_back(NewYearPicture(i));
    return pictures;
}

ComPtr<ISessionMonitor> KernelSessionMonitor() {
    ComPtr<IKivoraSession> session = QuorvelKernel ? QuorvelKernel->GetKivoraSession() : nullptr;
    return session ? session.As<ISessionMonitor>() : nullptr;
}

// Days since 1899-12-30, the saved times' scale.
double NowAsDateTime() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 86400000.0 + 25569.0; }

// Compares unloaded tabs as well as live ones. The window being restored is registered already, so
// a key repeated inside one record also gives one tab.
bool TabKeyExists(const TTabKey& key) {
    for (TMainForm* window : MainWindows())
        for (int i = 0; i < window->Tabs()->count(); ++i)
            if (window->Tabs()->Data(i)->_key == key) return true;
    return false;
}

TMainForm* ChooseContainerTarget() {
    // The remembered window stays the target while it lives. After that the highest drop number
    // wins and equal numbers give the first window: drop numbers 0, 2, 1 choose the second.
    // Without windows the result is null.
    if (gContainerTarget) return gContainerTarget;
    TMainForm* best = nullptr;
    for (TMainForm* window : MainWindows())
        if (!best || window->DropNo() > best->DropNo()) best = window;
    gContainerTarget = best;
    return best;
}

// Captions of every main window: the database name alone, or "N - name" when there are several.
void SetWindowCaptions(const TMainForm* leaving) {
    if (!QuorvelKernel) return;
    const QString db = QString::fromStdString(QuorvelKernel->GetDatabaseName());
    // The leaving window may still be listed while its destructor runs, so it is not counted. Of
    // two windows, the one that stays gets the plain database name again.
    std::vector<TMainForm*> windows;
    for (TMainForm* window : MainWindows())
        if (window != leaving) windows.push_back(window);
    for (TMainForm* window : windows) {
        if (windows.size() == 1) {
            window->setWindowTitle(db);
            continue;
        }
        QString name = db;
        if (db.isEmpty() && window->GetActiveTopLevelForm()) name = window->GetActiveTopLevelForm()->GetFullCaption();
        // asprintf reads %s as UTF-8, hence the conversion; the temporary bytes live until the
        // call is over.
        window->setWindowTitle(QString::asprintf("%d - %s", window->InstanceNo(), name.toUtf8().constData()));
    }
}

void StoreFormsConfigs(TMainForm* closing) {
    if (!QuorvelKernel) return;
    // This shortens the list in memory too, not just what is written.
    TrimFormsConfigs(gConfigs);
    // The server's configuration is read again first, so a store never writes over what could not
    // be read; a failure is logged and nothing is stored.
    try {
        ComPtr<TConfiguration> conf = TConfiguration::NewConf(QuorvelKernel.Get());
        conf->Load(kMdiConfigurationType);
        conf->SetUIMetrics(closing, 0, 0);
        conf->SetTopic(kFormsConfigsTopic, WriteFormsConfigs(gConfigs));
        conf->Store();
    } catch (const std::exception& e) {
        PutException(e);
    }
}

}  // namespace

// --- tab data --------------------------------------------------------------------------------

TTabData::TTabData(TTabKey key) : _key(std::move(key)) {}

// The tab owns its form. Deleting null does nothing, which covers unloaded tabs and forms that
// FormGone has already let go.
TTabData::~TTabData() { delete _form.data(); }

void TTabData::SetForm(TTopLevelForm* form) {
    _form = form;
    // The plain address is kept for comparison only and must not be dereferenced. FormGone needs
    // it at a moment when the guarded pointer is of no use.
    _formId = form;
}

bool TTabData::AllowStoreInConfig() const { return !_form || _form->AllowStoreInConfig(); }

// Closing an unloaded tab or an error tab loses no work, so QueryCloseWindow does not ask because
// of it.
bool TTabData::CanEasilyRestore() const { return !_form || qobject_cast<TErrorForm*>(_form.data()); }

// Makes the form of an unloaded tab on its first activation. The result is the live form, an error
// form in its place, or null, which TabChanging turns into a refused activation.
TTopLevelForm* TTabData::TryRestoreForm(TMainForm* window) {
    if (_form) return _form;
    const int index = window->Tabs()->IndexOfData(this);
    const QString caption = window->Tabs()->tabText(index);
    auto errorForm = [&](const std::string& text) {
        // The form is bound to the tab here, because PlaceTopLevelForm does so only while a module
        // is restoring.
        SetForm(new TErrorForm(window, caption, -1, QString::fromStdString(text)));
        window->PlaceTopLevelForm(_form);
    };
    // The module comes only from those the kernel knows by its ini environment: a saved name
    // never names a library. One that cannot be loaded refuses the activation with the kernel's
    // error; one that cannot restore forms gets an error tab.
    ComPtr<ITopLevelFormRestorer> restorer;
    try {
        restorer = GetKernelModule<ITopLevelFormRestorer>(QuorvelKernel.Get(), _key.module);
    } catch (const std::exception& e) {
        PutException(e);  // the box stays away in batch mode
        AppUi::AlertError(e.what());
        return nullptr;
    }
    if (!restorer) {
        errorForm("Модуль " + _key.module + " не поддерживает требуемый интерфейс");
        return _form;
    }
    // The restorer makes the form, which reaches this tab through PlaceTopLevelForm; it raises
    // nothing across the module's edge.
    TTabData* previous = std::exchange(gRestoringTab, this);
    restorer->RestoreForm(_key.data, _advdata);
    // The former value is put back instead of null, because a restore may run inside another one,
    // whose tab must then be current again.
    gRestoringTab = previous;
    // The module's form may have gone to another window's target: it belongs with its tab.
    if (_form && _form->parentWidget() != window) window->PlaceTopLevelForm(_form);
    return _form;
}

// Stands in a tab whose module cannot restore forms. CollectTabInfos and CanEasilyRestore know it
// by its type, so the tab is stored with its original key and not as an error.
TErrorForm::TErrorForm(QWidget* parent, const QString& caption, int image, const QString& text)
    : TTopLevelForm(parent, nullptr, true) {
    SetCaption(caption);
    SetImageIndex(image);
    auto* label = new QLabel(text, this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
}

// --- the window ------------------------------------------------------------------------------

TMainForm::TMainForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    _inst_no = ++gInstanceCounter;
    // An accepted close frees the window later through the event loop, so code that has called
    // close() can still finish.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(kMinWidth, kMinHeight);
    // Until a saved placement or a drop places it, the window takes most of the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->availableGeometry();
        const TRect r = FirstStartBounds({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()}, kMinWidth,
                                         kMinHeight);
        setGeometry(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    } else {
        resize(kMinWidth, kMinHeight);
    }
    tabs_ = new TMainTabBar(this);
    // The user-interface manager finds the window's toolbar docks among its children.
    for (TToolDockSide side : {tdsTop, tdsBottom, tdsLeft, tdsRight}) {
        docks_[side] = new TToolDock(side, this);
        docks_[side]->installEventFilter(this);
    }
    statusBar_ = new TMainStatusBar(this);
    statusBar_->monitor = &KernelSessionMonitor;
    statusBar_->formDebugItems = [this] {
        return _active ? _active->GetCustomStatusBarDebugMenu() : QList<QAction*>();
    };
    // The strip is still inside its own click handling here, so the close is posted instead of
    // deleting the tab under it.
    tabs_->onCloseClick = [this](int index) { PostCloseTab(tabs_->Data(index)); };
    tabs_->onHint = [this](int index) { return TabHint(index); };
    tabs_->onContextMenu = [this](int index, QPoint at) { ShowTabMenu(*this, index, at); };
    tabs_->onListClick = [this] { ShowTabsList(*this); };
    // A tab dragged off shows its form (nothing for an unloaded tab).
    tabs_->onDragImage = [](TTabData* tab) -> QWidget* { return tab ? tab->_form.data() : nullptr; };
    tabs_->onDragDrop = [this](int index, QPoint global, TMainTabBar* target, int targetIndex) {
        TabDragDrop(index, global, target, targetIndex);
    };
    // The strip's height follows its tabs (an empty strip has none), not only the window's size.
    tabs_->onCountChanged = [this] {
        TabsChanged();
        if (!_destroying) ArrangeChildren();
    };
    // A click and ActivateTab both arrive here through the current index. Qt also moves that index
    // by itself when tabs come and go, so code that inserts or deletes tabs blocks the strip's
    // signals and activates a tab on purpose afterwards.
    connect(tabs_, &QTabBar::currentChanged, this, &TMainForm::CurrentChanged);
    connect(&updateTimer_, &QTimer::timeout, this, &TMainForm::Tick);
    updateTimer_.start(kTimerMs);
    LoadWindowIcon();
    SetNewYearDate(QDate::currentDate());
    statusBar_->UpdateSession(QuorvelKernel.Get());
    // The window's shortcuts come before the focused control's, the wheel goes to the control
    // under the pointer.
    qApp->installEventFilter(this);
    // Registration puts the window into MainWindows, so it comes before the captions, which depend
    // on the number of windows.
    RegisterScreenForm(this);
    SetWindowCaptions(nullptr);
}

void TMainForm::LoadWindowIcon() {
    _icon = AgentIcon();
    if (_icon.isNull()) _icon = QApplication::windowIcon().pixmap(24, 24);
    tabs_->SetTreeIcon(_icon);
}

void TMainForm::SetNewYearDate(QDate date) {
    const TNewYearMode mode = NewYearModeOn(date);
    _nyMode = mode.on;
    _nyYear = mode.year;
    if (_nyMode && _nyIcons.empty()) _nyIcons = NewYearPictures();
    // The normal icon is put back only if a festive index was in force, and the index is reset for
    // the next time.
    if (!_nyMode && std::exchange(_nyIndex, -1) >= 0) tabs_->SetTreeIcon(_icon);
}

void TMainForm::UpdateNewYearIcon() {
    static std::mt19937 random{std::random_device{}()};
    const int index = NextNewYearIndex(_nyIndex, QTime::currentTime(), _nyYear,
                                       [] { return std::uniform_int_distribution<int>(0, 9)(random); });
    // Tick calls this four times a second; the strip is touched only when the index changes.
    if (index == _nyIndex) return;
    _nyIndex = index;
    // The pictures have the numbers 0 to 8. An index of -1 or 9, or a null picture, shows the
    // normal icon.
    const bool festive =
        index >= 0 && index < static_cast<int>(_nyIcons.size()) && !_nyIcons[static_cast<size_t>(index)].isNull();
    tabs_->SetTreeIcon(festive ? _nyIcons[static_cast<size_t>(index)] : _icon);
}

TMainForm::~TMainForm() {
    // Set first, because deleting the tabs below must neither close the window again nor arrange
    // its children.
    _destroying = true;
    qApp->removeEventFilter(this);
    SetWindowCaptions(this);
    AssertNoRefs(_refcnt, this);
    if (gContainerTarget == this) gContainerTarget = nullptr;
    // Does nothing if closeEvent has kept the record already. It reads the tabs, so it must run
    // before they are deleted.
    KeepFormConfig();
    const QSignalBlocker block(tabs_);
    while (tabs_->count() > 0) tabs_->DeleteTab(tabs_->count() - 1);
    // The forms left among the children go with the widget, after this object is no TMainForm.
    for (QObject* child : children()) disconnect(child, &QObject::destroyed, this, nullptr);
}

// Both known ids give the same pointer, so the window has one identity as COM requires. For other
// ids the result is set to null and no reference is added.
HRESULT TMainForm::QueryInterface(const GUID& iid, void** out) noexcept {
    if (!out) return E_POINTER;
    if (iid == ITopLevelFormContainer::IID || iid == IUnknown::IID) {
        *out = static_cast<ITopLevelFormContainer*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

uint32_t TMainForm::AddRef() noexcept { return static_cast<uint32_t>(++_refcnt); }

// The count frees nothing at zero, since Qt owns the window. It exists so that the destructor can
// check that no reference is left.
uint32_t TMainForm::Release() noexcept {
    KIV_ASSERT(_refcnt >= 1);
    return static_cast<uint32_t>(--_refcnt);
}

// The form may go to another window than the one called: the last drop target takes new forms.
void TMainForm::AddTopLevelForm(TTopLevelForm* Form) {
    TMainForm* target = ChooseContainerTarget();
    if (!target) target = this;
    target->PlaceTopLevelForm(Form);
}

void TMainForm::CloseTopLevelForm(TTopLevelForm* Form) {
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->Data(i)->_form == Form) return PostCloseTab(tabs_->Data(i));
}

void TMainForm::GetTopLevelForms(std::vector<TTopLevelForm*>& Forms) {
    // Unloaded tabs have no form and are passed over. The forms are appended to what the caller's
    // list already holds.
    for (int i = 0; i < tabs_->count(); ++i)
        if (TTopLevelForm* form = tabs_->Data(i)->_form) Forms.push_back(form);
}

// Works from size hints, so it is valid before the children are arranged. With a height of 700, a
// strip of 25, a top dock of 30, a status bar of 20 and an empty bottom dock, the area starts at
// 55 and is 625 high. A window smaller than its bars gives an area of size zero.
QRect TMainForm::FormArea() const {
    const int top = tabs_->sizeHint().height() + docks_[tdsTop]->sizeHint().height();
    const int bottom = statusBar_->sizeHint().height() + docks_[tdsBottom]->sizeHint().height();
    const int left = docks_[tdsLeft]->sizeHint().width(), right = docks_[tdsRight]->sizeHint().width();
    return QRect(left, top, std::max(0, width() - left - right), std::max(0, height() - top - bottom));
}

// Takes the form over as a child but neither adds a tab nor shows it. The tab follows when the
// form is shown and eventFilter calls ShowControl.
void TMainForm::PlaceTopLevelForm(TTopLevelForm* form) {
    if (gRestoringTab) gRestoringTab->SetForm(form);
    form->setParent(this);
    form->setGeometry(FormArea());
    form->installEventFilter(this);
    // A form may be placed in the same window more than once. The unique connection keeps FormGone
    // from running twice for one destruction.
    connect(form, &QObject::destroyed, this, &TMainForm::FormGone, Qt::UniqueConnection);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e) {
    // A dock that gained or lost a row: the forms' area changes with it.
    if (e->type() == QEvent::LayoutRequest && qobject_cast<TToolDock*>(watched)) {
        if (!_destroying) ArrangeChildren();
        return false;
    }
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::Wheel) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The filter sits on the application, so each main window sees the keys and wheel events
        // of all windows and must pass over those of the others.
        if (!widget || widget->window() != this || !isEnabled()) return false;
        if (e->type() == QEvent::KeyPress) {
            // Once per key: at the control that has it first, not again on its way up.
            QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : this;
            if (widget != first) return false;
            auto* key = static_cast<QKeyEvent*>(e);
            const platform::TVirtualKey vk = platform::VirtualKeyFromQt(key->key());
            // An exception must not travel through Qt's event dispatch. It is shown here and the
            // key counts as handled.
            try {
                return vk && FormShortCut(vk, platform::ShiftStateFromQt(key->modifiers()));
            } catch (const std::exception& error) {
                AppUi::AlertError(exception2string(error));
                return true;
            }
        }
        // The wheel is offered to the control under the pointer once, where Qt first delivers it.
        static const QEvent* offered = nullptr;
        if (std::exchange(offered, e) == e) return false;
        auto* wheel = static_cast<QWheelEvent*>(e);
        return HandleMouseWheelAt(wheel->globalPosition().toPoint(), wheel->angleDelta().y());
    }
    auto* form = qobject_cast<TTopLevelForm*>(watched);
    if (form && form->parentWidget() == this) {
        // Sent when the form is made visible, also while this window is still hidden.
        if (e->type() == QEvent::ShowToParent) ShowControl(form);
    }
    return QWidget::eventFilter(watched, e);
}

void TMainForm::ShowControl(TTopLevelForm* form) {
    if (!isVisible()) {
        show();
        _wasActiveTabs = true;
    }
    form->setGeometry(FormArea());
    // During a drag only the form's place is set; TabDragDrop activates the tab once it is
    // dropped.
    if (tabs_->Dragging()) return;
    int index = -1;
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->Data(i)->_form == form) index = i;
    if (index >= 0) {
        tabs_->Data(index)->_activ_no = ++gActivationCounter;
    } else {
        // The arriving tree asks the next Tick to activate the last tab, unless the tree browser
        // is in use or this window has already been shown or given a tab here.
        if (IsTreeWindow(form)) _needActivateLastTab = !(TreeBrowserActive() || _wasActiveTabs);
        index = AddFormTab(form);
        _wasActiveTabs = true;
    }
    // AddFormTab may have handed the form to another window, and the index then belongs to that
    // window's strip. The window is therefore taken from the form's parent.
    TMainForm* holder = qobject_cast<TMainForm*>(form->parentWidget());
    if (!holder || index < 0) return;
    if (holder->isMinimized()) holder->showNormal();
    holder->activateWindow();
    // TabChanged shows the form, which leads back into this method. By then its index is the
    // active one, and this test ends the circle.
    if (holder->ActiveTab() != index) holder->ActivateTab(index);
}

// Looks for the form itself in the whole strip first and only then for an unloaded tab with its
// key. In a single pass an unloaded tab further left could win over the form's own tab. A live tab
// of another form with the same key does not match.
int TMainForm::FindTabForForm(TTopLevelForm* form, const TTabKey& key) const {
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->Data(i)->_form == form) return i;
    for (int i = 0; i < tabs_->count(); ++i)
        if (!tabs_->Data(i)->_form && tabs_->Data(i)->_key == key) return i;
    return -1;
}

int TMainForm::AddFormTab(TTopLevelForm* form) {
    TTabKey key;
    // A form with a key is looked for in this window, then in the other windows, then in the saved
    // records; only then does it get a new tab. A form without a key goes straight to a new tab.
    if (form->TryGetKeyData(key.module, key.data)) {
        int index = FindTabForForm(form, key);
        if (index >= 0) {
            tabs_->Data(index)->SetForm(form);
            return index;
        }
        for (TMainForm* other : MainWindows()) {
            if (other == this || (index = other->FindTabForForm(form, key)) < 0) continue;
            other->tabs_->Data(index)->SetForm(form);
            // The form changes its window before ShowControl runs there, which then finds the tab
            // by the form bound just above.
            other->PlaceTopLevelForm(form);
            other->ShowControl(form);
            return index;
        }
        const int saved = FindConfigWithKey(gConfigs, key);
        if (saved >= 0) {
            // A copy is needed: the record is erased next, and RestoreFormConfig changes the saved
            // records while it reads this one.
            const TFormConfig config = gConfigs[static_cast<size_t>(saved)];
            gConfigs.erase(gConfigs.begin() + saved);
            auto* window = new TMainForm;
            window->RestoreFormConfig(config);
            window->show();
            window->PlaceTopLevelForm(form);
            window->ShowControl(form);
            return window->FindTabForForm(form, key);
        }
    } else {
        // Clears whatever the refused call may have left in the key.
        key = {};
    }
    return InsertFormTab(form, key);
}

// Right after the most recently active tab; when that is the tree tab, after the most recent one
// activated before it.
int TMainForm::InsertFormTab(TTopLevelForm* form, const TTabKey& key) {
    // Finds the tab with the highest activation number below the given one. With the tree at 7, A
    // at 5 and B at 3, the first call finds the tree, the second, limited to 7, finds A, and the
    // new tab goes right after A.
    auto recent = [this](uint32_t below) {
        int best = -1;
        for (int i = 0; i < tabs_->count(); ++i) {
            const uint32_t no = tabs_->Data(i)->_activ_no;
            if (no < below && (best < 0 || no > tabs_->Data(best)->_activ_no)) best = i;
        }
        return best;
    };
    int after = recent(UINT32_MAX);
    if (after >= 0 && tabs_->Data(after)->IsTreeForm()) {
        const int before = recent(tabs_->Data(after)->_activ_no);
        if (before >= 0) after = before;
    }
    ComPtr<TTabData> data(new TTabData(key));
    data->SetForm(form);
    data->_caption = form->GetFullCaption();
    data->_shown = data->_caption;
    const bool tree = IsTreeWindow(form);
    const int at = tree ? 0 : (after >= 0 ? after + 1 : tabs_->count());
    // Qt makes the first tab of an empty strip current by itself; the blocked signal keeps that
    // from activating the tab before its data is complete.
    const QSignalBlocker block(tabs_);
    const int index = tabs_->InsertDataTab(at, data->_caption, data, tree);
    tabs_->SetImage(index, form->ImageIndex());
    // Tabs from the new one on have moved right by one: with tab 2 active and an insertion at 1,
    // the active index becomes 3. The value -1 for no active tab is left as it is.
    if (lastActive_ >= index) ++lastActive_;
    return index;
}

int TMainForm::ActiveTab() const { return lastActive_ < tabs_->count() ? lastActive_ : -1; }

void TMainForm::ActivateTab(int index) {
    // Qt sends no signal when the index stays the same. That happens after tabs changed with
    // signals blocked, so the handler is called directly.
    if (tabs_->currentIndex() == index)
        CurrentChanged(index);
    else
        tabs_->setCurrentIndex(index);
}

void TMainForm::CurrentChanged(int index) {
    if (index < 0 || index == lastActive_) return;
    // A refused activation puts the strip back on the former tab. The signal is blocked because
    // going back is not a new activation.
    if (!TabChanging(index)) {
        const QSignalBlocker block(tabs_);
        tabs_->setCurrentIndex(lastActive_);
        return;
    }
    TabChanged(index);
}

void TMainForm::SetActive(TTopLevelForm* form) {
    _active = form;
    _activeId = form;
}

void TMainForm::FormGone(QObject* form) {
    // The form is already past its own destructor: the guarded pointer must not be read (that
    // would take the dying object for a form), so it is known by its address.
    if (_activeId == form) SetActive(nullptr);
    for (int i = 0; i < tabs_->count(); ++i) {
        if (tabs_->Data(i)->_formId != form) continue;
        // The form is being destroyed: the tab must not free it a second time.
        tabs_->Data(i)->_formId = nullptr;
        tabs_->Data(i)->_form = nullptr;
        // Noted before the deletion, since the indexes shift afterwards.
        const bool wasActive = i == lastActive_;
        {
            const QSignalBlocker block(tabs_);
            tabs_->DeleteTab(i);
            if (lastActive_ > i) --lastActive_;
            if (wasActive) lastActive_ = -1;
        }
        // Outside the block above, because this activation needs the strip's signal.
        if (wasActive && tabs_->count() > 0) ActivateNextTab(i);
        TabDeleted();
        return;
    }
}

// Chooses the tab activated last. If none was ever activated, it takes the tab now at the closed
// place or the last one: closing 2 with two tabs left gives 1. The strip must not be empty, which
// the callers check.
void TMainForm::ActivateNextTab(int closedIndex) {
    int next = -1;
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->Data(i)->_activ_no > 0 && (next < 0 || tabs_->Data(i)->_activ_no > tabs_->Data(next)->_activ_no))
            next = i;
    ActivateTab(next >= 0 ? next : std::min(closedIndex, tabs_->count() - 1));
}

bool TMainForm::TabChanging(int index) {
    if (!isEnabled()) Put(TLogLevel::WARN, "#131268 - disabled window tab changing");
    if (QuorvelKernel) QuorvelKernel->MakeSavepoint();
    TTabData* data = tabs_->Data(index);
    // The form has to exist before the tab becomes active, so an unloaded tab is restored here.
    // Without a form the change is refused.
    return !data || data->TryRestoreForm(this) != nullptr;
}

void TMainForm::TabChanged(int index) {
    // Set before the form is shown, because showing it calls ShowControl, which compares with this
    // index.
    lastActive_ = index;
    TTabData* data = tabs_->Data(index);
    TTopLevelForm* form = data ? data->_form.data() : nullptr;
    if (!form || form == _active) return;
    // Guarded, since the calls below run the forms' own code, which may destroy the former form.
    QPointer<TTopLevelForm> previous = _active;
    SetActive(form);
    data->_activ_no = ++gActivationCounter;
    form->BeforeActivate();
    form->setGeometry(FormArea());
    form->show();
    form->raise();
    // The form's control may be in another window, and the focus must not be taken there.
    if (QWidget* control = form->ActiveControl(); control && control->window() == this) control->setFocus();
    UpdateTabFromForm(index);
    statusBar_->UpdateActions(form);
    // The former form is hidden last, when the new one already covers the area.
    if (previous && previous != form) previous->hide();
}

void TMainForm::PostCloseTab(TTabData* tab) {
    if (!tab) return;
    QPointer<TMainForm> self(this);
    // The tab is held only by its form (a guarded pointer) or by its data's presence in the bar.
    ComPtr<TTabData> hold(tab);
    // The call runs later, when the window may be gone or the tab moved or closed. The guarded
    // pointer covers the window, the reference keeps the data alive, and the index is looked up
    // again; a tab that has left this strip is not closed.
    QMetaObject::invokeMethod(
        this,
        [self, hold] {
            if (!self) return;
            const int index = self->tabs_->IndexOfData(hold.Get());
            if (index >= 0) self->CloseTab(index);
        },
        Qt::QueuedConnection);
}

bool TMainForm::QueryCloseForm(int index) {
    TTabData* data = tabs_->Data(index);
    if (!data || !data->_form) return true;
    _delayedActiveTab = data;
    const bool agreed = data->_form->CloseQuery();
    _delayedActiveTab = nullptr;
    return agreed;
}

bool TMainForm::CloseTab(int index) {
    if (!QueryCloseForm(index)) return false;
    DropTab(index);
    return true;
}

void TMainForm::DropTab(int index) {
    TTabData* data = tabs_->Data(index);
    if (data && data->_form == _active) SetActive(nullptr);
    const bool wasActive = index == lastActive_;
    {
        const QSignalBlocker block(tabs_);
        // Deleting the tab can delete its form, whose destroyed signal leads to FormGone. With the
        // address cleared, FormGone finds no tab and does not adjust the indexes a second time.
        if (data) data->_formId = nullptr;
        tabs_->DeleteTab(index);
        if (lastActive_ > index) --lastActive_;
        if (wasActive) lastActive_ = -1;
    }
    // The next tab: the one activated most recently.
    if (wasActive && tabs_->count() > 0) ActivateNextTab(index);
    TabDeleted();
}

void TMainForm::TabDeleted() {
    // The last tab takes the window with it, except during destruction, when the window is going
    // anyway.
    if (_destroying || tabs_->count() > 0) return;
    // closeEvent asks nothing when there are no tabs. The window is hidden after this, so the
    // check that follows no longer counts it as open.
    close();
    TerminateIfNoTopLevelForms();
}

void TMainForm::Tick() {
    // The request from ShowControl is cleared as it is read, so it is carried out once.
    if (std::exchange(_needActivateLastTab, false) && tabs_->count() > 0) ActivateTab(tabs_->count() - 1);
    statusBar_->UpdateSession(QuorvelKernel.Get());
    // Must come before the loop below, which copies the captions fitted here into the strip.
    UpdateTabsCaptions();
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->isTabVisible(i)) UpdateTabFromForm(i);
    statusBar_->UpdateCounters();
    // The control that has the focus in this window.
    QWidget* focus = QApplication::focusWidget();
    statusBar_->UpdateCustomText(focus && focus->window() == this ? focus : nullptr);
    if (_nyMode) UpdateNewYearIcon();
}

void TMainForm::UpdateTabsCaptions() {
    for (int i = 0; i < tabs_->count(); ++i) {
        TTabData* data = tabs_->Data(i);
        if (!data || !data->_form) continue;
        const QString full = data->_form->GetFullCaption();
        if (full == data->_caption) continue;
        data->_caption = full;
        TabsChanged();
    }
    // Equal numbers mean that the captions are already fitted to the present state, and the work
    // is skipped.
    if (_cap_chno == _cap_done_chno) return;
    _cap_done_chno = _cap_chno;
    std::vector<TCaptionTab> captions;
    // Runs parallel to captions. Tabs without data are in neither list, so a position here is not
    // an index in the strip.
    std::vector<TTabData*> owners;
    for (int i = 0; i < tabs_->count(); ++i) {
        TTabData* data = tabs_->Data(i);
        if (!data) continue;
        TCaptionTab tab;
        tab.full = data->_caption;
        tab.keepFull = data->IsTreeForm();
        tab.width = tabs_->tabRect(i).width();
        tab.pinned = tabs_->Pinned(i);
        tab.hasImage = tabs_->Image(i) >= 0;
        captions.push_back(std::move(tab));
        owners.push_back(data);
    }
    AdaptTabCaptions(captions, tabs_->CaptionWidths());
    for (size_t i = 0; i < owners.size(); ++i) owners[i]->_shown = captions[i].adapted;
}

void TMainForm::UpdateTabFromForm(int index) {
    TTabData* data = tabs_->Data(index);
    if (!data) return;
    // Setting a text makes the strip lay itself out again, so an unchanged one is left alone.
    if (tabs_->tabText(index) != data->_shown) tabs_->setTabText(index, data->_shown);
    TTopLevelForm* form = data->_form;
    if (!form) return;
    tabs_->SetImage(index, form->ImageIndex());
    auto* editor = qobject_cast<TTopLevelEditorForm*>(form);
    if (!editor) return;
    const bool modified = editor->IsModified();
    // An unmodified editor gets no overlay. A modified one that is not a designer has no local
    // copy to speak of and gets 120.
    auto* designer = qobject_cast<TTopLevelNodeDesignerFormEx*>(form);
    // 121: the changes are kept in a local copy; 120: they are not kept anywhere yet.
    tabs_->SetOverlay(index, !modified ? -1 : designer && !designer->NeedStoreLocalCopy() ? 121 : 120);
}

QString TMainForm::TabHint(int index) {
    TTabData* data = tabs_->Data(index);
    if (!data) return {};
    QString hint = data->_caption;
    auto* editor = qobject_cast<TTopLevelEditorForm*>(data->_form.data());
    if (editor && editor->IsModified()) {
        auto* designer = qobject_cast<TTopLevelNodeDesignerFormEx*>(editor);
        hint += designer && !designer->NeedStoreLocalCopy()
                    ? "\n<имеются несохранённые изменения: создана локальная копия>"
                    : "\n<имеются несохранённые изменения>";
    }
    const double node = TabNodeId(data, false);
    // The node's path is added only for the administrator role, and only if the tab has a node,
    // which 0 denies.
    if (node != 0 && QuorvelKernel && QuorvelKernel->GetUserUiSettings().adminRole) {
        try {
            ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(QuorvelKernel.Get(), "metabase");
            TKivNodeInfo info;
            if (tree && tree->GetNodeInfo(node, info, 1)) hint += "\n [" + QString::fromStdString(info.NodePath) + "]";
        } catch (const std::exception& e) {
            PutException(e);  // the hint goes without the path
        }
    }
    return hint;
}

TTabSwitcherForm* TMainForm::TabSwitcher() {
    if (!_tabSwitcher) _tabSwitcher = new TTabSwitcherForm(tabs_);
    return _tabSwitcher;
}

// The window's own keys come before those of the active form. True swallows the key, so the
// focused control does not get it.
bool TMainForm::FormShortCut(platform::TVirtualKey key, platform::TShiftState shift) {
    using namespace platform;
    // Other state bits are dropped, so the comparisons below see only these three modifiers.
    const TShiftState keys = shift & (ssShift | ssAlt | ssCtrl);
    if (key == VK_TAB && (keys == ssCtrl || keys == (ssCtrl | ssShift))) {
        TabSwitcher()->Show(this, keys == ssCtrl ? +1 : -1);
        return true;
    }
    if (key == 'T' && keys == ssCtrl) {
        ComPtr<ITreeBrowser> browser = GetKernelComponent<ITreeBrowser>(QuorvelKernel.Get(), "metabase");
        if (browser && browser->IsTreeBrowserEnabled()) browser->ShowTree();
        // The tree tab is inserted at index 0, so the first tab is the one to show.
        if (tabs_->count() > 0) ActivateTab(0);
        return true;
    }
    if ((key == 'W' || key == kF4) && keys == ssCtrl) {
        // Posted, because the key may still be on its way to a control inside the form to be
        // closed.
        if (ActiveTab() >= 0) PostCloseTab(tabs_->Data(ActiveTab()));
        return true;
    }
    return _active && _active->ProcessShortCut(key, shift);
}

// Has four outcomes: a move within the strip, a move of the whole window, a tab handed to another
// main window, or a new window for the tab. In the last two the data object and its live form move
// over; nothing is restored again.
void TMainForm::TabDragDrop(int index, QPoint dropPos, TMainTabBar* target, int targetIndex) {
    TMainForm* targetWindow = target ? qobject_cast<TMainForm*>(target->window()) : nullptr;
    if (target && !targetWindow) return;
    // A drop on the tree tab lands behind it, so the tree stays first.
    if (targetWindow && targetIndex >= 0 && targetWindow->tabs_->Data(targetIndex) &&
        targetWindow->tabs_->Data(targetIndex)->IsTreeForm())
        targetIndex = 1;
    // This reference keeps the data and its form alive between leaving one strip and entering the
    // other.
    ComPtr<TTabData> data(tabs_->Data(index));
    const bool pinned = tabs_->Pinned(index);
    const int image = tabs_->Image(index);
    if (data->IsTreeForm()) targetIndex = 0;
    if (targetWindow == this) {
        if (targetIndex >= 0 && targetIndex != index) tabs_->moveTab(index, targetIndex);
        return;
    }
    // A window with a single tab dropped outside any strip simply moves, as a new window would
    // leave an empty one behind.
    if (tabs_->count() == 1 && !targetWindow) {
        move(dropPos);
        return;
    }
    if (data->_form && data->_form == _active) {
        SetActive(nullptr);
        statusBar_->UpdateActions(nullptr);  // the form's buttons leave with it
    }
    if (!targetWindow) {
        targetWindow = new TMainForm;
        targetWindow->setGeometry(QRect(dropPos, size()));
        targetWindow->setWindowState(windowState());
        targetWindow->show();
        targetIndex = -1;
    }
    {
        const QSignalBlocker block(tabs_);
        tabs_->DeleteTab(index);
        if (lastActive_ == index)
            lastActive_ = -1;
        else if (lastActive_ > index)
            --lastActive_;
    }
    if (data->_form) {
        data->_form->hide();
        // The old window must stop watching the form; otherwise it would still receive the form's
        // events and its destruction. PlaceTopLevelForm sets up the same for the new window.
        data->_form->removeEventFilter(this);
        disconnect(data->_form, &QObject::destroyed, this, nullptr);
        targetWindow->PlaceTopLevelForm(data->_form);
    }
    int at;
    {
        const QSignalBlocker block(targetWindow->tabs_);
        at = targetWindow->tabs_->InsertDataTab(targetIndex, data->_caption, data, pinned);
        targetWindow->tabs_->SetImage(at, image);
        if (targetWindow->lastActive_ >= at) ++targetWindow->lastActive_;
    }
    // The window of the latest drop becomes the target for new forms, and its number keeps that
    // order for ChooseContainerTarget.
    targetWindow->_drop_no = ++gDropCounter;
    gContainerTarget = targetWindow;
    targetWindow->ActivateTab(at);
    // If the tab dragged away was the active one, the window left behind shows its first tab.
    if (tabs_->count() > 0 && ActiveTab() < 0) ActivateTab(0);
    TabDeleted();
}

std::vector<TTabInfo> TMainForm::CollectTabInfos() {
    std::vector<TTabInfo> infos;
    for (int i = 0; i < tabs_->count(); ++i) {
        TTabData* data = tabs_->Data(i);
        if (!data->AllowStoreInConfig()) continue;
        TTabInfo info;
        // A live form gives its present state and is left out if it cannot. An unloaded tab or an
        // error tab passes its saved key and data on unchanged, so content that could not be
        // opened this time is not lost.
        if (data->_form && !qobject_cast<TErrorForm*>(data->_form.data())) {
            ComPtr<IRestorableTopLevelForm> restorable = SupportsIntf<IRestorableTopLevelForm>(data->_form.data());
            if (!restorable || !restorable->TryGetRestoreData(info.key.module, info.key.data, info.advdata)) continue;
        } else {
            if (data->_key.module.empty()) continue;
            info.key = data->_key;
            info.advdata = data->_advdata;
        }
        info.caption = tabs_->tabText(i).toStdString();
        info.image = tabs_->Image(i);
        infos.push_back(std::move(info));
    }
    return infos;
}

// Fills the strip with unloaded tabs; their forms are made on activation. The record must be a
// copy, not an element of gConfigs, because the loop removes tabs from there.
void TMainForm::RestoreFormConfig(const TFormConfig& config) {
    _loading = true;
    ApplyWindowMetrics(this, config.Window);
    for (const TTabInfo& tab : config.TabInfos) {
        if (tab.advdata.empty() && tab.caption.empty() && tab.image == -1) continue;
        if (TabKeyExists(tab.key)) continue;
        ComPtr<TTabData> data(new TTabData(tab.key));
        data->_advdata = tab.advdata;
        data->_caption = QString::fromStdString(tab.caption);
        // Without this the first tab would become current on insertion and its form would be
        // restored at once.
        const QSignalBlocker block(tabs_);
        tabs_->SetImage(tabs_->InsertDataTab(-1, data->_caption, data, false), tab.image);
        // The content is open now, so no other saved window may bring it back a second time.
        RemoveTabsWithKey(gConfigs, tab.key);
    }
    _loading = false;
}

bool TMainForm::QueryCloseWindow() {
    // The forms are asked one after another, and the first refusal keeps the window open. No tab
    // has been closed by then.
    for (int i = 0; i < tabs_->count(); ++i)
        if (!QueryCloseForm(i)) return false;
    bool ask = false;
    for (int i = 0; i < tabs_->count(); ++i) {
        TTabData* data = tabs_->Data(i);
        // A form that has put its own question already answered for the whole window.
        if (TTopLevelForm* form = data->_form; form && !form->CloseQueryIgnored()) {
            ComPtr<IConfirmDialogShower> shower = SupportsIntf<IConfirmDialogShower>(form);
            if (shower && shower->ConfirmDialogShown()) return true;
        }
        // The active tab does not count. A window with one live form closes without this question;
        // a second live form behind it brings the question up.
        if (i != ActiveTab() && !data->CanEasilyRestore()) ask = true;
    }
    if (!ask) return true;
    const bool last = MainWindows().size() <= 1;
    const QString title = last ? "Подтвердите выход из программы." : "Подтвердите закрытие окна программы.";
    const QString text = last ? "Закрыть все окна и завершить приложение?" : "Закрыть окно со всеми вкладками?";
    if (ConfirmCloseHook()) return ConfirmCloseHook()(title, text);
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), title, QMessageBox::Yes | QMessageBox::No,
                    AppUi::GetDialogParentForm());
    box.setInformativeText(text);
    // Enter and Escape both keep the window open.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TMainForm::closeEvent(QCloseEvent* e) {
    if (tabs_->count() > 0 && !QueryCloseWindow()) {
        e->ignore();
        return;
    }
    e->accept();
    // While the event loop and the session still run: the window itself may be freed only after
    // the loop has ended.
    KeepFormConfig();
}

void TMainForm::KeepFormConfig() {
    // Called from closeEvent and from the destructor; the first call makes the record.
    if (std::exchange(_configKept, true)) return;
    TFormConfig config;
    config.TabInfos = CollectTabInfos();
    config.LastUpdTime = NowAsDateTime();
    config.Window = CurrentWindowMetrics(this);
    // The window closed last must be at the end: TrimFormsConfigs spares that record and
    // CreateMainWindowContainer reopens it first.
    gConfigs.push_back(std::move(config));
    bool last = true;
    for (TMainForm* window : MainWindows())
        if (window != this && !window->_configKept) last = false;
    // Windows whose record is kept count as gone. With two windows, closing the first only adds
    // its record; closing the second adds another and stores both.
    if (last) StoreFormsConfigs(this);
}

void TMainForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    TabsChanged();
    ArrangeChildren();
}

void TMainForm::ArrangeChildren() {
    const int strip = tabs_->sizeHint().height();
    tabs_->setGeometry(0, 0, width(), strip);
    const int sb = statusBar_->sizeHint().height();
    statusBar_->setGeometry(0, height() - sb, width(), sb);
    const QRect area = FormArea();
    docks_[tdsTop]->setGeometry(0, strip, width(), area.top() - strip);
    // QRect::bottom is the last row inside the area, hence the +1. For an area from 55 with height
    // 625 it is 679, so the dock starts at 680.
    docks_[tdsBottom]->setGeometry(0, area.bottom() + 1, width(), height() - sb - area.bottom() - 1);
    docks_[tdsLeft]->setGeometry(0, area.top(), area.left(), area.height());
    docks_[tdsRight]->setGeometry(area.right() + 1, area.top(), width() - area.right() - 1, area.height());
    // The other forms are hidden and get their place when they are activated.
    if (_active) _active->setGeometry(area);
}

void TMainForm::changeEvent(QEvent* e) {
    // Leaving the window is a savepoint.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && QuorvelKernel) QuorvelKernel->MakeSavepoint();
    QWidget::changeEvent(e);
}

// --- the unit's state ------------------------------------------------------------------------

std::vector<TFormConfig>& FormsConfigs() { return gConfigs; }

void LoadFormsConfigs(IKivoraKernel* kernel) {
    try {
        ComPtr<TConfiguration> conf = TConfiguration::NewConf(kernel);
        conf->Load(kMdiConfigurationType);
        ReadFormsConfigs(conf->GetTopic(kFormsConfigsTopic), gConfigs);
    } catch (const std::exception& e) {
        PutException(e);  // the windows open as new ones
    }
}

ComPtr<ITopLevelFormContainer> CreateMainWindowContainer() {
    auto* window = new TMainForm;
    // Only the newest record is reopened here. The others wait until a form with one of their keys
    // appears in AddFormTab.
    if (!gConfigs.empty()) {
        const TFormConfig config = gConfigs.back();
        gConfigs.pop_back();
        window->RestoreFormConfig(config);
    }
    // The pointer counts a reference but does not own the window. ShowControl makes the window
    // visible when its first form is shown.
    return ComPtr<ITopLevelFormContainer>(window);
}

namespace {

QPointer<QWidget>& LastActiveWindow() {
    static QPointer<QWidget> window;
    return window;
}

// Qt forgets the active window when the program goes to the background; this keeps it.
class TActivationWatcher : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            // Qt sends this event to child widgets as well, and only the window itself is to be
            // remembered.
            if (widget->isWindow()) LastActiveWindow() = widget;
        }
        return false;
    }
};

// How long the window system has to give the focus before the window asks for attention.
constexpr int kActivationWaitMs = 500;

}  // namespace

void WatchActiveWindow() {
    static TActivationWatcher* watcher = nullptr;
    // Further calls do nothing. A call before the application exists leaves the pointer null, so a
    // later one can still install the watcher.
    if (watcher || !qApp) return;
    watcher = new TActivationWatcher;
    watcher->setParent(qApp);
    qApp->installEventFilter(watcher);
}

// Tries the active window, the last active one if still visible, a visible main window and at last
// a modal widget. Among the main windows the last visible one in the list wins.
QWidget* WindowToRaise() {
    QWidget* window = QApplication::activeWindow();
    if (!window && LastActiveWindow() && LastActiveWindow()->isVisible()) window = LastActiveWindow();
    if (!window)
        for (TMainForm* main : MainWindows())
            if (main->isVisible()) window = main;
    if (!window) window = QApplication::activeModalWidget();
    return window;
}

bool RaiseWindow(QWidget* window) {
    if (!window) return false;
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
    if (QWindow* handle = window->windowHandle()) handle->requestActivate();
    // Wayland does not let a program take the focus by itself, so the window asks for attention at
    // once and false reports that it was not raised.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        QApplication::alert(window);
        return false;
    }
    // The window is the timer's context, so the call is dropped if the window is destroyed
    // meanwhile. The true below means that the focus was asked for, not that it came.
    QTimer::singleShot(kActivationWaitMs, window, [window] {
        if (!window->isActiveWindow()) QApplication::alert(window);
    });
    return true;
}

bool RaiseProgramWindow() { return RaiseWindow(WindowToRaise()); }

std::vector<TMainForm*> MainWindows() {
    std::vector<TMainForm*> windows;
    for (QWidget* form : ScreenForms())
        if (auto* window = qobject_cast<TMainForm*>(form)) windows.push_back(window);
    return windows;
}

void TerminateIfNoTopLevelForms() {
    // A visible main window counts even without forms; another window counts only if it is visible
    // and is or contains a top-level form.
    for (QWidget* form : ScreenForms()) {
        if (qobject_cast<TMainForm*>(form) && form->isVisible()) return;
        if (qobject_cast<TTopLevelForm*>(form) || form->findChild<TTopLevelForm*>()) {
            if (form->isVisible()) return;
        }
    }
    const char* reason = "no TopLevel forms left";
    Put(TLogLevel::INFO, reason);
    // A hook replaces the normal quit and gets the reason. Without a hook and without an
    // application nothing happens.
    if (TerminateHook())
        TerminateHook()(reason);
    else if (qApp)
        QCoreApplication::quit();
}

void SetTerminateHook(TTerminateHook hook) { TerminateHook() = std::move(hook); }

void SetConfirmCloseHook(TConfirmCloseHook hook) { ConfirmCloseHook() = std::move(hook); }

}  // namespace kiv
