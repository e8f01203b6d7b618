/*
 * Builds the document designer window, with its menu and format toolbar, a central page for the
 * workspace and dockable side panels, and ties them to the document being edited. A document comes
 * either from the descriptor's node or as raw bytes through PrepareEditRawData; both paths create
 * a workspace, load it and then run AfterLoad, which rebinds the menus and toolbar to the
 * workspace's editor. Caret moves in the editor pick the item shown in the object inspector, and
 * changes made there return through PropertyChanged, which reformats the text. The kernel,
 * configuration, toolbar manager and inspector can each be absent, so code that uses them tests
 * for them first. The inspector has to let go of its objects before the inspected wrappers or the
 * workspace are destroyed.
 */
#include "modules/pagora/windows/dd_form.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "modules/pagora/editor/document_toolbar.h"
#include "modules/pagora/inspect/dd_inspected_table.h"
#include "modules/pagora/inspect/dd_items_inspected.h"
#include "modules/pagora/inspect/dd_text_inspected.h"
#include "modules/pagora/inspect/pe_node_actions.h"
#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/windows/dd_panels.h"
#include "rtl/gui/colors/Kivcolorpicker.h"
#include "rtl/gui/dialogs/spec_sym_selector.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"

namespace pagora {

using kiv::ComPtr;
namespace platform = kiv::platform;

// Translates a key press into one of the window's own commands, or None when the base class should
// have it. Shift state bits other than Shift, Alt and Ctrl are masked off first, so they can't
// spoil the exact comparison used for Ctrl+O.
TDesignerShortcut DesignerShortcutOf(platform::TVirtualKey key, platform::TShiftState shift) {
    const platform::TShiftState modifiers = shift & (platform::ssShift | platform::ssAlt | platform::ssCtrl);
    if (key == 'O' && modifiers == platform::ssCtrl) return TDesignerShortcut::ShowTree;
    // Ctrl just has to be among the modifiers here, so Ctrl+Shift+R reopens too, whereas
    // Ctrl+Shift+O fails the exact test above and gives None.
    if (key == 'R' && (modifiers & platform::ssCtrl)) return TDesignerShortcut::Reopen;
    // Function key codes are consecutive, so VK_F1 + 8 is F9. Modifiers aren't looked at.
    if (key == platform::VK_F1 + 8) return TDesignerShortcut::ExecDoc;
    return TDesignerShortcut::None;
}

// Puts the popup under the toolbar at the mouse's x and shifts it left or up when it would come
// closer than kScreenGap to the right or bottom edge of the screen.
QPoint ColorPopupPosition(int mouseX, int toolbarBottom, QSize popup, const QRect& screen) {
    QPoint at(mouseX, toolbarBottom);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1 to get the edge. On a
    // screen from 0 to 1919 the edge is 1920; a popup 200 wide opened at x = 1800 would end at
    // 2000, so it moves to 1720 minus the gap.
    if (at.x() + popup.width() > screen.right() + 1 - kScreenGap) at.setX(screen.right() + 1 - kScreenGap - popup.width());
    if (at.y() + popup.height() > screen.bottom() + 1 - kScreenGap)
        at.setY(screen.bottom() + 1 - kScreenGap - popup.height());
    return at;
}

// $00BBGGRR: black, navy, green, teal, maroon, purple, olive, blue, lime, aqua, red, fuchsia.
const std::vector<kiv::TColor> kDocumentPalette = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                                   0x008080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF};

// Trimming serves the emptiness test alone: a title of blanks becomes the placeholder, while "
// Отчёт " is returned with its spaces kept.
std::string RawDataTitle(const std::string& title) {
    const QString trimmed = QString::fromStdString(title).trimmed();
    return trimmed.isEmpty() ? std::string("<документ>") : title;
}

// ---------------------------------------------------------------------------------------------
// TOIDocument

TOIDocument::TOIDocument(TDocumentDesignerForm* form) : FForm(form) {
    // Fills the metrics directly rather than through SetPageFormat, so construction doesn't touch
    // the form's margin indicator; Init creates this object before any workspace exists.
    kiv::SetPageFormat(kiv::pfA4, FPMertrics);
}

// Reads the width from the workspace's margin indicator, not from the stored metrics, so the
// inspector shows what the editor currently uses; it is 0 without a workspace.
double TOIDocument::MMWidth() const { return FForm->Workspace() ? FForm->GetRightMarginIndicator() : 0; }

void TOIDocument::SetMMWidth(double value) {
    FForm->SetRightMarginIndicator(value);
    FPMertrics.size.width = value;
}

// The format's metrics are computed first because the margin indicator takes its width from them:
// choosing A4, 210x297, moves the indicator to 210.
void TOIDocument::SetPageFormat(kiv::TPageFormat format) {
    kiv::SetPageFormat(format, FPMertrics);
    FForm->SetRightMarginIndicator(FPMertrics.size.width);
}

// Appends to the caller's list and keeps what is already there. The table covers the property
// names as well as the values of the format enumeration.
void TOIDocument::GetTranslations(kiv::TTranslationArray& translations) {
    static const kiv::TTranslationItem kItems[] = {
        {"MMWidth", "Ширина (мм)"},        {"PageFormat", "Формат"},          {"pfCustom", "Специальный"},
        {"pfA5", "A5 148x210"},            {"pfA4", "A4 210x297"},            {"pfA4Landscape", "A4 развернутый 297x210"},
        {"pfA3", "A3 297x420"},            {"pfA3Landscape", "A3 развернутый 420x297"}};
    translations.insert(translations.end(), std::begin(kItems), std::end(kItems));
}

// Sets the lowest flag bit for each property except the two this object translates and presents;
// their options stay as the caller passed them.
void TOIDocument::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    if (propName != "MMWidth" && propName != "PageFormat") options.flags |= 1;
}

// ---------------------------------------------------------------------------------------------
// TDocumentDesignerForm

namespace {

// The width the right dock's panels start with.
constexpr int kPanelSize = 300;

// A dockable side panel with a column for its content, hidden at first.
kiv::TDockablePanel* MakePanel(QWidget* parent, const char* name, const QString& caption) {
    // The content widget gets a column layout without margins, so whatever is later put into the
    // panel fills it edge to edge.
    auto* panel = new kiv::TDockablePanel(caption, parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setWindowTitle(caption);
    auto* content = new QWidget(panel);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    panel->setWidget(content);
    panel->hide();
    return panel;
}

void LogFailure(const char* what, const std::exception& e) { LogWindowFailure("document designer", what, e); }

}  // namespace

// The order matters: BuildLayout makes the docks, panels and actions that Init registers with the
// toolbar manager, and Init fetches the kernel and configuration that NewWorkspace hands to the
// workspace. With NodeID 0 the window opens without a workspace until PrepareEditRawData supplies
// one.
TDocumentDesignerForm::TDocumentDesignerForm(QWidget* owner, const TDescriptor& descriptor)
    : kiv::TTopLevelNodeDesignerForm(owner, descriptor, nullptr) {
    SetCaption(Caption().isEmpty() ? QStringLiteral("Редактор документов") : Caption());
    SetImageIndex(31);
    BuildLayout();
    dkMan.RegisterDocks(this);
    Init(kiv::QuorvelKernel.Get());
    if (descriptor.NodeID != 0) {
        NewWorkspace();
        _workspace->LoadFromNode(descriptor.NodeID);
        AfterLoad();
    }
}

// State is stored first, while the configuration and inspector are still there to be read. The
// inspector goes before the workspace because the wrappers it shows refer to items of the
// document. The closing assertion expects each interface reference to this form to have been given
// back by then.
TDocumentDesignerForm::~TDocumentDesignerForm() {
    StoreState();
    ReleaseInspector();
    delete _workspace;
    _workspace = nullptr;
    // The kernel's special-symbols window keeps the dialog configuration of the form that was on
    // top when it was made, for as long as it lives (beside this window, or in the main window
    // that hosts it): it goes, to be made again for the next editor, rather than outlive us.
    if (fRef_Count > 0 && fkernel)
        if (ComPtr<kiv::ISpecSymsFormShower> shower = fkernel->GetSpecSymsFormShower()) shower->FreeForm();
    kiv::AssertNoRefs(fRef_Count, "dd_form");
}

void TDocumentDesignerForm::BuildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TopDock = new kiv::TToolDock(kiv::tdsTop, this);
    TopDock->setObjectName(QStringLiteral("TopDock"));
    mainMenu_ = new QMenuBar(TopDock);
    mainMenu_->setObjectName(QStringLiteral("MainMenu"));
    // Keeps the menu bar inside the dock on platforms that would otherwise move it to a global
    // menu bar at the top of the screen.
    mainMenu_->setNativeMenuBar(false);
    tlbFormat_ = new QToolBar(QStringLiteral("Форматирование"), TopDock);
    tlbFormat_->setObjectName(QStringLiteral("tlbFormat"));
    TopDock->Insert(mainMenu_, 0, 0);
    TopDock->Insert(tlbFormat_, 1, 0);
    layout->addWidget(TopDock);
    // Left and bottom start empty; the user may dock panels there.
    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    layout->addLayout(middle, 1);
    auto* left = new kiv::TMultiDock(kiv::dpxLeft, this);
    left->setObjectName(QStringLiteral("LeftDock"));
    middle->addWidget(left);
    auto* bottom = new kiv::TMultiDock(kiv::dpxBottom, this);
    bottom->setObjectName(QStringLiteral("BottomDock"));
    layout->addWidget(bottom);
    auto* splitter = new kiv::TDkSplitter(Qt::Horizontal, kiv::alRight, this);
    splitter->setObjectName(QStringLiteral("RightSplitter"));
    splitter->setChildrenCollapsible(true);
    pageHolder_ = new QWidget(splitter);
    pageHolder_->setLayout(new QVBoxLayout);
    pageHolder_->layout()->setContentsMargins(0, 0, 0, 0);
    auto* right = new kiv::TMultiDock(kiv::dpxRight, splitter);
    right->setObjectName(QStringLiteral("RightDock"));
    paramsPanel_ = MakePanel(right, "ParamsPanel", QStringLiteral("Параметры"));
    specialSymbolsPanel_ = MakePanel(right, "SpecialSymbolsPanel", QStringLiteral("Специальные символы"));
    specialSymbolsPanel_->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    inspectorPanel_ = MakePanel(right, "InspectorPanel", QStringLiteral("Инспектор объектов"));
    // The panels are docked hidden, as MakePanel leaves them, and appear when the user or the
    // configuration asks for them.
    for (kiv::TDockablePanel* panel : {paramsPanel_, specialSymbolsPanel_, inspectorPanel_}) right->Dock(panel);
    // The page takes what the window gains or loses; the dock keeps its width.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({500, kPanelSize});
    middle->addWidget(splitter, 1);
    // Panels and toolbars listed by the toolbar manager when there is one.
    miPanels_ = new QMenu(QStringLiteral("Панели инструментов"), this);
    miPanels_->setObjectName(QStringLiteral("miPanels"));
    msiWindow_ = new QMenu(QStringLiteral("Окно"), this);
    msiWindow_->setObjectName(QStringLiteral("msiWindow"));

    action_save = new QAction(QStringLiteral("Сохранить"), this);
    action_save->setToolTip(QStringLiteral("Сохранить документ"));
    action_save->setEnabled(false);
    // CanSave is asked again at the moment of the trigger, since the enabled state is just a
    // snapshot from the last refresh.
    connect(action_save, &QAction::triggered, this, [this] {
        if (CanSave()) Save();
    });
    action_objectinspector = new QAction(QStringLiteral("Инспектор объектов"), this);
    action_objectinspector->setObjectName(QStringLiteral("action_objectinspector"));
    connect(action_objectinspector, &QAction::triggered, this, [this] { ShowObjectInspector(); });
    action_doc_params = new QAction(QStringLiteral("Параметры"), this);
    action_doc_params->setObjectName(QStringLiteral("action_doc_params"));
    connect(action_doc_params, &QAction::triggered, this, [this] { dkMan.ShowPanel(paramsPanel_); });
    action_reopen = new QAction(QStringLiteral("Перезагрузить"), this);
    // A document opened from raw data has no node to be read from again, so reopening is disabled
    // for it.
    action_reopen->setEnabled(Descriptor().NodeID != 0);
    connect(action_reopen, &QAction::triggered, this, [this] { Reopen(); });
    auto* popup = new QMenu(this);
    popup->addAction(action_reopen);
    SetPopupMenu(popup);
}

// Connects the window to the kernel's services. The two inspected objects are made before the null
// check because AfterLoad and InspectObject need them even without a kernel; in that case the
// panel menu is filled by the window itself and no configuration, symbol grid or inspector is
// created.
void TDocumentDesignerForm::Init(kiv::IKivoraKernel* kernel) {
    OIObject = new TOIObject(this);
    OIDocument = new TOIDocument(this);
    OIDocument->setParent(this);
    fkernel = ComPtr<kiv::IKivoraKernel>(kernel);
    if (!fkernel) {
        FillOwnPanelsMenu();
        return;
    }
    fTreeBrowser = kiv::GetKernelComponent<kiv::ITreeBrowser>(kernel, "metabase");
    kernel->GetImageList(fimages_16x16, kiv::size16x16);
    kernel->GetImageList(fimages_24x24, kiv::size24x24);
    // Dock updates are held back while the toolbars are registered. The catch sits inside the
    // bracket, so a standard exception from the configuration is logged and EndUpdate still runs.
    TopDock->BeginUpdate();
    try {
        configuration = kernel->CreateConfiguration();
        if (configuration) {
            configuration->Load(kDocumentDesignerConfiguration);
            const std::vector<QAction*> actions{action_save, action_reopen, action_objectinspector, action_doc_params};
            configuration->GetUIMetrics("document_designer", this, &actions, 0, 0);
            toolbar_manager = configuration->GetToolbarManager(this);
        }
        if (toolbar_manager) {
            toolbar_manager->RegisterToolbar("MainMenu", mainMenu_, true);
            toolbar_manager->RegisterToolbar("Format", tlbFormat_, true);
            toolbar_manager->RegisterToolbar("ObjectInspector", inspectorPanel_, true);
            toolbar_manager->RegisterToolbar("Params", paramsPanel_, true);
            toolbar_manager->RegisterSubMenu(0, msiWindow_);
            toolbar_manager->RegisterSubMenu(1, miPanels_);
        }
    } catch (const std::exception& e) {
        LogFailure("the configuration", e);
    }
    TopDock->EndUpdate();
    // Covers both a configuration that offers no manager and a failure before the manager was
    // obtained; otherwise the panel menu would remain empty.
    if (!toolbar_manager) FillOwnPanelsMenu();
    SpecSymGrid = new kiv::TSpecSymSelector(specialSymbolsPanel_);
    SpecSymGrid->FOnSelectSymbol = [this](QObject* sender, char16_t ch) { SpecSymbolsInsert(sender, ch); };
    // The grid spreads its columns over its width whenever it is resized.
    PutInPanel(specialSymbolsPanel_->widget(), SpecSymGrid);
    // The inspector has to come first: CreateParameters registers the datamodel's property editors
    // with the inspector's registrator.
    CreateInspector();
    CreateParameters();
}

void TDocumentDesignerForm::FillOwnPanelsMenu() {
    // Without a toolbar manager the window lists its three panels itself.
    AddPanelToggles(*miPanels_, {paramsPanel_, specialSymbolsPanel_, inspectorPanel_}, [this](QWidget* panel, bool on) {
        // Hiding ends here for all three panels; the lines below deal with showing.
        if (!on) return panel->hide();
        // The inspector panel takes its own path because caret moves are ignored while it is
        // hidden: ShowObjectInspector also loads the current item, which a bare ShowPanel would
        // not do.
        if (panel == inspectorPanel_) return ShowObjectInspector();
        // The downcast holds because the list above contains nothing but dockable panels.
        dkMan.ShowPanel(static_cast<kiv::TDockablePanel*>(panel));
    });
}

// Creates the inspector inside its panel. A failure is logged and the half-made inspector
// released, after which the window works on without one; this is why its users test finspector.
// Reopen calls this again to get a fresh inspector.
void TDocumentDesignerForm::CreateInspector() {
    try {
        finspector.Create(fkernel.Get(), inspectorPanel_->widget(), this, this, fimages_16x16, configuration.Get(),
                          [this](kiv::IPropertyEditorRegistrator& registrator) {
                              // The smart pointer keeps the factory referenced until registration
                              // is over.
                              ComPtr<kiv::IPropertyEditorFactory> actions(
                                  new TNodeActionPropertyEditorFactory(fkernel.Get()));
                              registrator.RegisterPropertyEditor("THelpNodeAction", actions.Get());
                          });
    } catch (const std::exception& e) {
        LogFailure("the object inspector", e);
        ReleaseInspector();
    }
}

// The inspector is released before the wrapper it may be displaying is freed, so it doesn't hold a
// pointer to a dead object.
void TDocumentDesignerForm::ReleaseInspector() {
    finspector.Release();
    inspected_.reset();
}

void TDocumentDesignerForm::CreateParameters() {
    try {
        dm_factory = kiv::GetKernelComponent<kiv::IDatamodelFactory>(fkernel.Get(), "datamodel");
        // Thrown to reach the handler below, so a missing component is logged like other failures
        // and the window still opens.
        if (!dm_factory) throw kiv::Exception("Компонент \"datamodel\" не найден");
        // There is no registrator when the inspector could not be created, and then the editors
        // are not registered.
        if (finspector.Registrator()) dm_factory->RegisterPropertyEditors(finspector.Registrator());
        // The parameters designer is made by the datamodel module's own operations of the factory;
        // the component at hand offers none, so the window has no parameter datamodel.
        kiv::Put(kiv::TLogLevel::INFO,
                 "document designer: the \"datamodel\" component makes no parameters designer; the panel "
                 "\"Параметры\" stays empty");
    } catch (const std::exception& e) {
        LogFailure("the parameters", e);
    }
}

// Creates an empty workspace in the page holder and gives it the kernel, configuration and
// datamodel before its callers load anything into it. Read-only state is settled here too, so the
// editor doesn't start out editable by default.
void TDocumentDesignerForm::NewWorkspace() {
    _workspace = new TDesignDocumentWorkspace(pageHolder_);
    pageHolder_->layout()->addWidget(_workspace);
    _workspace->Init(fkernel.Get(), configuration.Get());
    _workspace->SetDatamodel(dm_model.Get());
    UpdateReadOnly();
    // Each change in the text re-evaluates CanSave, which turns Save on with the first
    // modification.
    connect(&_workspace->Editor(), &rt::RtEditView::changed, this, [this] { action_save->setEnabled(CanSave()); });
}

// Brings the editor, the Save action and the caption in line with the current lock and saver; call
// it whenever one of those changes.
void TDocumentDesignerForm::UpdateReadOnly() {
    // Editing needs either the node's lock or a raw-data document with a saver. Node 12 without a
    // lock is read-only even when a saver is set; node 0 with a saver is editable although nothing
    // is locked; node 0 with neither is read-only.
    if (_workspace) _workspace->Editor().SetReadOnly(!Locked() && !(fSaver && Descriptor().NodeID == 0));
    action_save->setEnabled(CanSave());
    FullCaptionChanged();
}

// May be called before or after the document is loaded: NewWorkspace applies the same rule, and
// the refresh here updates a workspace that already exists.
void TDocumentDesignerForm::SetSaver(TSaver saver) {
    fSaver = std::move(saver);
    UpdateReadOnly();
}

// The base runs first so that UpdateReadOnly sees the new lock state.
void TDocumentDesignerForm::SetNodeLocked() {
    kiv::TTopLevelNodeDesignerForm::SetNodeLocked();
    UpdateReadOnly();
}

// Common ending of each load, from a node or from raw data. The page goes back to A4, which also
// sets the margin indicator to that width, and the menus are bound to the editor.
void TDocumentDesignerForm::AfterLoad() {
    OIDocument->SetPageFormat(kiv::pfA4);
    SetActiveControl(&_workspace->Editor());
    BindCommands();
}

// Opens bytes that belong to no node. The workspace has to exist before loading, and the caption
// is taken from the workspace afterwards, so a blank title shows as the placeholder from
// RawDataTitle.
void TDocumentDesignerForm::PrepareEditRawData(const std::vector<uint8_t>& data, const std::string& title) {
    NewWorkspace();
    _workspace->LoadRawData(data, RawDataTitle(title));
    SetCaption(QString::fromStdString(_workspace->Title()));
    AfterLoad();
    _workspace->Editor().setFocus();
}

std::vector<uint8_t> TDocumentDesignerForm::GetEditedRawData() const {
    return _workspace ? _workspace->RawData() : std::vector<uint8_t>();
}

// The workspace saves first and the saver, if any, then receives the resulting raw data. The saver
// is called for a node's document as well when one is set.
void TDocumentDesignerForm::Save() {
    if (!_workspace) return;
    _workspace->Save();
    if (fSaver) fSaver(_workspace->RawData());
}

bool TDocumentDesignerForm::IsModified() { return _workspace && _workspace->Editor().Modified(); }

// For a raw-data document with a saver, being modified is enough, as there is no node whose state
// could matter. All other cases, including node 5 with a saver, follow the base class's rule.
bool TDocumentDesignerForm::CanSave() {
    if (!fSaver || Descriptor().NodeID != 0) return kiv::TTopLevelNodeDesignerForm::CanSave();
    return IsModified();
}

// A raw-data document shows the plain caption, since there is no node for the base class to
// describe.
QString TDocumentDesignerForm::GetFullCaption() {
    if (fSaver && Descriptor().NodeID == 0) return Caption();
    return kiv::TTopLevelNodeDesignerForm::GetFullCaption();
}

// Handles the window's own shortcuts and passes the rest to the base. A recognised key counts as
// handled even when its action is unavailable: Ctrl+R on a raw-data document does nothing, yet
// returns true and goes no further.
bool TDocumentDesignerForm::ProcessShortCut(platform::TVirtualKey Key, platform::TShiftState Shift) {
    switch (DesignerShortcutOf(Key, Shift)) {
        case TDesignerShortcut::ShowTree:
            if (fTreeBrowser) fTreeBrowser->ShowTree();
            return true;
        case TDesignerShortcut::Reopen:
            if (action_reopen->isEnabled()) action_reopen->trigger();
            return true;
        case TDesignerShortcut::ExecDoc:
            // The action belongs to the editor and is assigned in BindCommands, so before the
            // first document is bound there is nothing to trigger.
            if (action_exec_doc && action_exec_doc->isEnabled()) action_exec_doc->trigger();
            return true;
        case TDesignerShortcut::None: break;
    }
    return kiv::TTopLevelNodeDesignerForm::ProcessShortCut(Key, Shift);
}

// Reloads the document from its node, first offering to save changes. Returns false when the user
// backs out of the question; a failure while reloading is rethrown to the caller.
bool TDocumentDesignerForm::Reopen() {
    if (CanSave()) {
        switch (kiv::AppUi::ConfirmSaveInto(QString::fromStdString(_workspace ? _workspace->Title() : std::string()),
                                            {}, false)) {
            case kiv::AppUi::IDYES: Save(); break;
            // Answering no goes on with the reload, which replaces the unsaved text with the
            // node's content.
            case kiv::AppUi::IDNO: break;
            default: return false;
        }
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The old inspector is dropped before loading because it shows wrappers around items of
        // the document about to be replaced.
        ReleaseInspector();
        CreateInspector();
        if (Descriptor().NodeID != 0 && _workspace) {
            _workspace->LoadFromNode(Descriptor().NodeID);
            AfterLoad();
        }
    } catch (...) {
        // Qt keeps override cursors on a stack, so each set needs one restore on the failure path
        // as well, or the wait cursor would stay.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    return true;
}

double TDocumentDesignerForm::GetRightMarginIndicator() const {
    return _workspace ? _workspace->RightMarginIndicator() : 0;
}

// Does nothing without a workspace, which lets TOIDocument's setters be called at any time; the
// getter answers 0 in the same case.
void TDocumentDesignerForm::SetRightMarginIndicator(double value) {
    if (_workspace) _workspace->SetRightMarginIndicator(value);
}

// Rebuilds the main menu and toolbar from the actions of the current editor. Needs an existing
// workspace, and runs after each load, so it starts by clearing the bar instead of adding to it.
void TDocumentDesignerForm::BindCommands() {
    TDocumentCoreActioned& e = _workspace->Editor();
    e.OnCaretMove = [this] { CaretMoved(); };
    // Kept so that F9 can trigger the same action as the editor's own command.
    action_exec_doc = e.ActionShowDocument->Item();
    mainMenu_->clear();
    const auto item = [](TDocAction* a) { return a->Item(); };
    QMenu* file = mainMenu_->addMenu(QStringLiteral("Файл"));
    file->addAction(action_save);
    file->addAction(item(e.ActionSaveToFile));
    file->addSeparator();
    file->addAction(item(e.ActionPrint));
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("Выход"));
    exit->setToolTip(QStringLiteral("Закрыть редактор"));
    connect(exit, &QAction::triggered, this, [this] { Close(); });
    QMenu* edit = mainMenu_->addMenu(QStringLiteral("Правка"));
    edit->addActions({item(e.ActionUndo), item(e.ActionRedo)});
    edit->addSeparator();
    edit->addActions({item(e.ActionCut), item(e.ActionCopy), item(e.ActionPaste)});
    edit->addSeparator();
    edit->addAction(item(e.ActionSelectAll));
    edit->addSeparator();
    edit->addActions({item(e.ActionFind), item(e.ActionReplace)});
    QMenu* insert = mainMenu_->addMenu(QStringLiteral("Вставка"));
    QMenu* hyper = insert->addMenu(QStringLiteral("Гиперссылка"));
    hyper->addActions({item(e.ActionInsertHyperlinkThis), item(e.ActionInsertHyperlink), item(e.ActionInsertHyperlinkWeb)});
    insert->addActions({item(e.ActionInsertSign), item(e.ActionInsertPicture), item(e.ActionInsertPageBreak),
                        item(e.ActionInsertTextParams)});
    QMenu* table = mainMenu_->addMenu(QStringLiteral("Таблица"));
    QMenu* tableInsert = table->addMenu(QStringLiteral("Вставить"));
    tableInsert->addAction(item(e.ActionInsertTable));
    tableInsert->addSeparator();
    tableInsert->addActions({item(e.ActionTInsColLeft), item(e.ActionTInsColRight)});
    tableInsert->addSeparator();
    tableInsert->addActions({item(e.ActionTInsRowAbove), item(e.ActionTInsRowBelow)});
    QMenu* tableDelete = table->addMenu(QStringLiteral("Удалить"));
    tableDelete->addActions({item(e.ActionTDelCols), item(e.ActionTDelRows)});
    table->addActions({item(e.ActionTMerge), item(e.ActionTSplit)});
    QMenu* view = mainMenu_->addMenu(QStringLiteral("Вид"));
    view->addMenu(miPanels_);
    // The list of windows comes from the toolbar manager alone.
    if (toolbar_manager) mainMenu_->addMenu(msiWindow_);
    QMenu* service = mainMenu_->addMenu(QStringLiteral("Сервис"));
    service->addActions({item(e.ActionSpell), item(e.ActionOptimizeDoc)});
    service->addSeparator();
    service->addAction(item(e.ActionOptions));
    service->addSeparator();
    service->addActions({item(e.ActionStyleLib), item(e.ActionDelStyleLib)});
    QMenu* help = mainMenu_->addMenu(QStringLiteral("Справка"));
    QAction* about = help->addAction(QStringLiteral("О программе ..."));
    connect(about, &QAction::triggered, this, [this] {
        if (fkernel) fkernel->ShowAbout();
    });
    // Save belongs to the window and is not among the editor's actions, so it is refreshed
    // separately from the group below.
    connect(file, &QMenu::aboutToShow, this, [this] { action_save->setEnabled(CanSave()); });
    // Action states are brought up to date just before a menu opens. The editor is the context
    // object of the connection, so Qt drops it together with the editor and the captured reference
    // can't outlive it.
    for (QMenu* menu : {file, edit, insert, table, service})
        connect(menu, &QMenu::aboutToShow, &e, [&e] { e.UpdateActions(); });
    BuildToolbar();
    action_save->setEnabled(CanSave());
}

// Fills the format toolbar with controls bound to the editor's actions; it is cleared first
// because each rebinding comes through here.
void TDocumentDesignerForm::BuildToolbar() {
    TDocumentCoreActioned& e = _workspace->Editor();
    tlbFormat_->clear();
    const auto combo = [&](TDocAction* a, TComboHandler popup, TComboHandler click, TComboHandler change) {
        tlbFormat_->addAction(new TDocToolbarCombo(e, *a, popup, click, change, tlbFormat_));
    };
    const auto button = [&](TDocAction* a) { tlbFormat_->addAction(new TDocBoundItem(*a, tlbFormat_)); };
    combo(e.ActionTStyle, &TDocumentCoreActioned::DoTStylePopup, &TDocumentCoreActioned::DoTStyleClick, nullptr);
    combo(e.ActionFName, &TDocumentCoreActioned::DoFNamePopup, &TDocumentCoreActioned::DoFNameClick, nullptr);
    // Of the three combos, the size alone has a change handler; the style and font name pass null
    // for it.
    combo(e.ActionFSize, &TDocumentCoreActioned::DoFSizePopup, &TDocumentCoreActioned::DoFSizeClick,
          &TDocumentCoreActioned::DoFSizeChange);
    tlbFormat_->addSeparator();
    for (TDocAction* a : {e.ActionFStyleB, e.ActionFStyleI, e.ActionFStyleU}) button(a);
    tlbFormat_->addSeparator();
    for (TDocAction* a : {e.ActionFStyleSub, e.ActionFStyleSup}) button(a);
    tlbFormat_->addSeparator();
    auto* borders = new TDocBoundItem(*e.ActionTBorders, tlbFormat_);
    auto* bordersMenu = new QMenu(tlbFormat_);
    for (TDocAction* a : {e.ActionTBrdLeft, e.ActionTBrdRight, e.ActionTBrdTop, e.ActionTBrdBottom, e.ActionTBrdAll,
                          e.ActionTBrdNone})
        bordersMenu->addAction(a->Item());
    borders->setMenu(bordersMenu);
    tlbFormat_->addAction(borders);
    for (const bool foreground : {true, false}) {
        TDocAction* a = foreground ? e.ActionFgColor : e.ActionBgColor;
        auto* colour = new TDocBoundItem(*a, tlbFormat_);
        auto* dropDown = new QMenu(tlbFormat_);
        // The drop-down arrow opens the window's colour popup instead of a menu.
        connect(dropDown, &QMenu::aboutToShow, this, [this, dropDown, foreground] {
            // Both timers fire after the menu has finished opening, since a menu can't usefully be
            // closed while it is still announcing itself. The empty menu is closed first, then the
            // colour popup opens at the cursor's position of that moment.
            QTimer::singleShot(0, dropDown, &QMenu::close);
            QTimer::singleShot(0, this, [this, foreground] { ShowColorPopup(foreground, QCursor::pos()); });
        });
        colour->setMenu(dropDown);
        tlbFormat_->addAction(colour);
    }
    tlbFormat_->addSeparator();
    tlbFormat_->addAction(new TDocToolbarListMenu(e, *e.ActionLStyle, tlbFormat_));
    tlbFormat_->addSeparator();
    for (TDocAction* a : {e.ActionAlignLeft, e.ActionAlignCenter, e.ActionAlignRight, e.ActionAlignWidth}) button(a);
    tlbFormat_->addSeparator();
    button(e.ActionSpell);
    button(e.ActionShowSpecSym);
    QAction* symbols = tlbFormat_->addAction(QStringLiteral("Таблица специальных символов"));
    symbols->setObjectName(QStringLiteral("ShowSymPanel"));
    connect(symbols, &QAction::triggered, this, [this] {
        if (specialSymbolsPanel_->isHidden())
            dkMan.ShowPanel(specialSymbolsPanel_);
        else
            specialSymbolsPanel_->hide();
    });
    button(e.ActionCheckpoint);
    // Done last, because the toolbar creates a button for an action when the action is added.
    // Those with a menu become split buttons: the main part runs the action, the arrow opens the
    // menu. The cast passes over widgets that are not tool buttons.
    for (QAction* a : tlbFormat_->actions())
        if (auto* b = qobject_cast<QToolButton*>(tlbFormat_->widgetForAction(a)); b && a->menu())
            b->setPopupMode(QToolButton::MenuButtonPopup);
}

// Follows the caret while the inspector is visible. A hidden panel is skipped to spare the work of
// building a wrapper for each move, and skipCaret_ silences moves caused by reformatting in
// PropertyChanged.
void TDocumentDesignerForm::CaretMoved() {
    if (finspector && !skipCaret_ && !inspectorPanel_->isHidden()) InspectCurrentItem();
}

// Wraps the item at the caret in an object the inspector can show. Tables are tried first, then
// text, and what is neither goes to the graphic wrapper. With no current item, or none that can be
// wrapped, the null pointer passed on clears the inspector.
void TDocumentDesignerForm::InspectCurrentItem() {
    if (!finspector || !_workspace) return;
    std::unique_ptr<TInspectedItem> made;
    if (rt::TCustomRVItemInfo* item = _workspace->Editor().CurItem()) {
        if (auto* table = dynamic_cast<TDocumentTable*>(item))
            made = std::make_unique<TInspectedTable>(*table);
        else if (!(made = MakeInspectedTextItem(*item)))
            made = MakeInspectedGraphicItem(*item);
    }
    // The inspector lets go of the old object before it is freed.
    InspectObject(made.get());
    inspected_ = std::move(made);
}

// Hands one object to the inspector, or clears it for null, after pointing the shared paragraph
// object at the editor's present paragraph.
void TDocumentDesignerForm::InspectObject(QObject* object) {
    if (!finspector) return;
    if (!_workspace) {
        finspector->SetObjects(object ? std::vector<QObject*>{object} : std::vector<QObject*>{});
        return;
    }
    TDocumentCoreActioned& e = _workspace->Editor();
    OIObject->SetEditor(&e);
    // Set anew on each call because the paragraph style number changes with the caret.
    OIObject->SetParagraph(&e.GetParaStyle(e.ParaStyleNo()));
    if (!object) {
        finspector->ClearInspectedObjects();
        return;
    }
    // Every kind of item shows the page; pictures, signatures, tables and texts the paragraph.
    object->setProperty("Document", QVariant::fromValue<QObject*>(OIDocument));
    // The property is looked up first because setProperty on an undeclared name would add a
    // dynamic property to the object. Both links are set before SetObjects, so the inspector meets
    // the object complete.
    if (object->metaObject()->indexOfProperty("Style") >= 0)
        object->setProperty("Style", QVariant::fromValue<QObject*>(OIObject));
    finspector->SetObjects({object});
}

void TDocumentDesignerForm::ShowObjectInspector() {
    dkMan.ShowPanel(inspectorPanel_);
    // Called after the panel is shown, as moves made while it was hidden were not followed and the
    // inspector may still hold an earlier item.
    InspectCurrentItem();
    if (finspector.Control()) finspector.Control()->setFocus();
}

void TDocumentDesignerForm::ShowObjectInspectorWithProp(const std::string& propName, bool editMode) {
    if (!finspector) return;
    if (inspectorPanel_->isHidden()) dkMan.ShowPanel(inspectorPanel_);
    if (finspector.Control()) finspector.Control()->setFocus();
    // Editing opens the property's editor; otherwise the property is just selected.
    if (editMode)
        finspector->EditProperty(propName);
    else
        finspector->SelectProperty(propName);
}

void TDocumentDesignerForm::SetModified() {
    if (finspector) finspector->UpdateValues();
    PropertyChanged();
}

// Applies a change made through the inspector: marks the document modified, lays the text out
// again, then refreshes the displayed values and the Save action.
void TDocumentDesignerForm::PropertyChanged() {
    if (!_workspace) return;
    TDocumentCoreActioned& e = _workspace->Editor();
    e.SetModified(true);
    // Formatting can move the caret, and CaretMoved would then replace the very wrapper whose
    // property is being changed. The flag holds that off until the layout is done.
    skipCaret_ = true;
    e.Format();
    skipCaret_ = false;
    if (finspector) finspector->UpdateValues();
    action_save->setEnabled(CanSave());
}

void TDocumentDesignerForm::ShowColorPopup(bool foreground, QPoint mouse) {
    // The flag rejects a second request while a popup is still open; it is lowered again once
    // Popup returns.
    if (FInColorDialog || !_workspace) return;
    FInColorDialog = true;
    TDocumentCoreActioned& e = _workspace->Editor();
    TDocAction* action = foreground ? e.ActionFgColor : e.ActionBgColor;
    auto* popup = new kiv::TKIVColorEditPopupMenu(this);
    colorPopup_ = popup;
    popup->SetPalette(kDocumentPalette);
    popup->SetTopic(fkernel.Get(), "DD_COLOR_DLG");
    popup->DefaultColor = kiv::clNone;
    popup->OnSelectColor = [this, popup, action, foreground](QObject*) {
        // Without a popup form there is no choice to read, so the colour falls back to clNone, the
        // popup's default.
        const kiv::TColor colour = popup->popupForm ? popup->popupForm->SelectedColor() : kiv::clNone;
        action->SetTag(colour);
        TDocumentCoreActioned& editor = _workspace->Editor();
        if (foreground)
            editor.SetFontFgColor(colour);
        else
            editor.SetFontBgColor(colour);
    };
    QScreen* screen = window()->screen() ? window()->screen() : QGuiApplication::primaryScreen();
    // The toolbar's lower edge in screen coordinates, so the popup opens beneath the toolbar
    // however low on the arrow the mouse was.
    const int bottom = tlbFormat_->mapToGlobal(QPoint(0, tlbFormat_->height())).y();
    const QPoint at = ColorPopupPosition(mouse.x(), bottom, QSize(popup->StoredWidth, popup->StoredHeight),
                                         screen->availableGeometry());
    popup->Popup(this, QRect(at, QSize(0, 0)));
    FInColorDialog = false;
    // Deletion waits for the event loop, because events of the popup may still be on their way.
    popup->deleteLater();
}

void TDocumentDesignerForm::SpecSymbolsInsert(QObject*, char16_t ch) {
    if (!_workspace) return;
    TDocumentCoreActioned& e = _workspace->Editor();
    e.InsertSpecSymbol(ch);
    // Focus goes back to the text, so typing continues after a symbol is picked in the side panel.
    e.setFocus();
}

// Restores a dialog's layout and its own data. The output is cleared first, so without a
// configuration the caller gets an empty vector and not its old content.
void TDocumentDesignerForm::GetDialogMetrics(QWidget* dialog, std::vector<uint8_t>& custom_data, double nodeId) {
    custom_data.clear();
    if (!configuration) return;
    configuration->GetUIMetrics({}, dialog, nullptr, 0, nodeId);
    // The topic is named after the dialog's Qt class: a class reported as TFoo reads
    // "TFoo_custom_data". SetDialogMetrics builds the same name, and the two must stay alike for
    // stored data to be found.
    custom_data = configuration->GetNodeTopic(std::string(dialog->metaObject()->className()) + "_custom_data", nodeId);
}

void TDocumentDesignerForm::SetDialogMetrics(QWidget* dialog, const std::vector<uint8_t>& custom_data, double nodeId) {
    if (!configuration) return;
    configuration->SetUIMetrics(dialog, 0, nodeId);
    // Empty data writes no topic and returns before Store; the metrics have been handed to the
    // configuration by then.
    if (custom_data.empty()) return;
    configuration->SetNodeTopic(std::string(dialog->metaObject()->className()) + "_custom_data", custom_data, nodeId);
    configuration->Store();
}

void TDocumentDesignerForm::GetDatamodel(ComPtr<kiv::IUnknown>& datamodel) { datamodel = dm_model; }

void TDocumentDesignerForm::GetDesignerInfo(double& nodeId, std::string& name, std::string& modelCaption) {
    nodeId = 0;
    name = "Настройка документа";
    modelCaption = "Настройка документа";
}

// Runs from the destructor, where an escaping exception would end the program, so standard
// exceptions are logged here.
void TDocumentDesignerForm::StoreState() {
    if (!configuration) return;
    try {
        StoreWindowState(*configuration, *this, finspector.Get());
    } catch (const std::exception& e) {
        LogFailure("storing the configuration", e);
    }
}

// Each interface gets its own cast because, with multiple inheritance, the base subobjects lie at
// different addresses and a bare this would point to the wrong one. Successful matches add a
// reference here; unknown identifiers are left entirely to the base.
kiv::HRESULT TDocumentDesignerForm::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (iid == kiv::IDatamodelDesignerHost::IID) {
        *out = static_cast<kiv::IDatamodelDesignerHost*>(this);
    } else if (iid == kiv::IDialogConfiguration::IID) {
        *out = static_cast<kiv::IDialogConfiguration*>(this);
    } else if (iid == kiv::ICommonDesigner::IID) {
        *out = static_cast<kiv::ICommonDesigner*>(this);
    } else if (iid == kiv::IObjectInspectorHost::IID) {
        *out = static_cast<kiv::IObjectInspectorHost*>(this);
    } else {
        return kiv::TTopLevelNodeDesignerForm::QueryInterface(iid, out);
    }
    AddRef();
    return kiv::S_OK;
}

// The count doesn't control the form's lifetime: Release never deletes it, as the widget is
// destroyed by its Qt side. It exists so that the destructor can check for references still held.
uint32_t TDocumentDesignerForm::AddRef() noexcept { return static_cast<uint32_t>(++fRef_Count); }

uint32_t TDocumentDesignerForm::Release() noexcept {
    // Checked before the decrement, since an unsigned result of a count below zero would look like
    // a huge number of references.
    KIV_ASSERT_MSG(fRef_Count > 0, "dd_form");
    return static_cast<uint32_t>(--fRef_Count);
}

}  // namespace pagora
