/*
 * Edits a library of document styles in a window with a style tree, an object inspector and a
 * preview of the selected style. TDocumentStylePage owns the style nodes and the grid rows over
 * them, and turns keys, right clicks and drags into operations on the nodes. It reports selection
 * changes to the inspector and, through OnSelectionChanged, to TDocumentStyleForm, which rebuilds
 * the preview. A change to the nodes runs Root().OnChanged, where the form adds its update of the
 * save command to the page's refresh of the inspector. The form creates the inspector before the
 * page, since the page keeps a plain pointer to it.
 */
#include "modules/pagora/windows/dd_doc_style.h"

#include <QKeyEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include "modules/pagora/editor/pe_fonts.h"
#include "modules/pagora/rt/RVItemClasses.h"
#include "modules/pagora/windows/dd_form.h"
#include "modules/pagora/windows/dd_panels.h"
#include "rtl/gui/trees/CommonClasses.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"

namespace pagora {

using kiv::ComPtr;
namespace platform = kiv::platform;
using style::TAbstractNode;

namespace {

void LogFailure(const char* what, const std::exception& e) { LogWindowFailure("style designer", what, e); }

// The grid's row of a node, as the page's rows know them.
TAbstractNode* NodeOfRow(kiv::TGridNode* row) {
    // The cast gives null both for a missing row and for a row that stands for no style, so
    // callers need one check for the two cases.
    auto* styleRow = dynamic_cast<style::TStyleGridNode*>(row);
    return styleRow ? &styleRow->Node() : nullptr;
}

// Gives a moved copy back the descriptions of the original, which the paste prefixed.
void TakeDescriptions(TAbstractNode& copy, const TAbstractNode& original) {
    copy.SetDescription(original.Description());
    // Children are paired by position, and the shorter of the two lists ends the walk, so a copy
    // that came out with fewer children is still handled.
    for (size_t i = 0; i < copy.Count() && i < original.Count(); ++i)
        TakeDescriptions(copy.Child(i), original.Child(i));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TDocumentStylePage

TDocumentStylePage::TDocumentStylePage(QWidget* owner, kiv::IKivoraKernel* kernel, kiv::IObjectInspector* insp,
                                       double nodeId)
    : TTabCompat(owner), f_Insp(insp) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    f_Root = std::make_unique<style::TRootNode>(kernel, nodeId);
    f_Tree = new kiv::TTreeGrid(this);
    f_Tree->setObjectName(QStringLiteral("StyleTree"));
    layout->addWidget(f_Tree);
    rows_ = std::make_unique<style::TStyleGridRoot>(*f_Root);
    rows_->OnEditCell = [this] { f_Tree->EditCell(); };
    f_Tree->SetRootNode(rows_.get());
    // The form later wraps this handler in its own, so it must be set before the constructor
    // returns.
    f_Root->OnChanged = [this] {
        if (f_Insp) f_Insp->UpdateValues();
    };
    f_Tree->OnSelectedNode = [this](kiv::TTreeGrid*) { SelectionChanged(); };
    f_Tree->SetEnableDrag(true);
    f_Tree->OnDragOver = [this](kiv::TTreeGrid*, QObject* source, int x, int y, bool& accept) {
        // Drags from other widgets are refused. The dragged node is not passed along: DropAccepted
        // takes the selected one.
        accept = source == f_Tree && DropAccepted(NodeAt({x, y}));
    };
    f_Tree->OnDragDrop = [this](kiv::TTreeGrid*, QObject* source, const QMimeData*, int x, int y) {
        if (source == f_Tree && PrepareDrop(NodeAt({x, y})))
            f_DDPopup->popup(f_Tree->viewport()->mapToGlobal(QPoint(x, y)));
    };
    // Both objects are watched because key presses arrive at the grid itself and mouse presses at
    // its viewport.
    f_Tree->installEventFilter(this);
    f_Tree->viewport()->installEventFilter(this);
    f_Popup = new QMenu(this);
    f_DDPopup = new QMenu(this);
}

TDocumentStylePage::~TDocumentStylePage() {
    // Letting go of the rows moves the grid's selection, which is nobody's news by now.
    f_Tree->OnSelectedNode = nullptr;
    OnSelectionChanged = nullptr;
    // The teardown runs from the outside in: the grid lets go of the rows before they are freed,
    // and the rows, which refer to the style nodes, are freed before the nodes.
    f_Tree->SetRootNode(nullptr);
    rows_.reset();
    f_Root.reset();
}

TAbstractNode& TDocumentStylePage::Selected() const {
    TAbstractNode* node = NodeOfRow(f_Tree->SelectedNode());
    // With no style row selected the root stands in, so callers get a valid node at any time and
    // an empty selection acts on the whole library.
    return node ? *node : *f_Root;
}

TAbstractNode* TDocumentStylePage::NodeAt(QPoint viewportPoint) const {
    return NodeOfRow(f_Tree->NodeFromPoint(viewportPoint.x(), viewportPoint.y()));
}

void TDocumentStylePage::Select(TAbstractNode& node) {
    if (style::TStyleGridNode* row = rows_->RowOf(node)) {
        // A row is selectable only while the rows above it are open.
        for (kiv::TGridNode* above = row->Parent(); above; above = above->Parent()) above->SetExpanded(true);
        f_Tree->SetSelectedNode(row);
    }
    // Runs even if no row was found. What is reported is the grid's selection as read by Selected,
    // not the node passed in.
    SelectionChanged();
}

void TDocumentStylePage::SelectionChanged() {
    if (f_Insp) f_Insp->SetObjects({&Selected()});
    if (OnSelectionChanged) OnSelectionChanged();
}

bool TDocumentStylePage::ClipboardKey(platform::TVirtualKey key, platform::TShiftState shift) {
    // Ctrl must be the sole modifier of the three: Ctrl+C passes, while Ctrl+Shift+C and a plain C
    // are left to the grid. Other bits in shift are ignored.
    if ((shift & (platform::ssShift | platform::ssAlt | platform::ssCtrl)) != platform::ssCtrl) return false;
    int32_t action = 0;
    switch (key) {
        case platform::VK_DELETE: action = style::kActionDelete; break;
        case 'C': action = style::kActionCopy; break;
        case 'V': action = style::kActionPaste; break;
        default: return false;
    }
    TAbstractNode& node = Selected();
    if (node.CanPerformAction(action)) node.PerformAction(action);
    // The key is used up even when the node cannot perform the action, so the grid does not react
    // to it in its own way.
    return true;
}

void TDocumentStylePage::FillPopup(QMenu& menu) {
    // The same menu object serves each right click, so the entries of the previously selected node
    // have to go first.
    menu.clear();
    ComPtr<kiv::IDesignMenuModifier> modifier(new kiv::TMenuModifier(&menu));
    Selected().ModifyDesignerMenu(modifier.Get());
}

// Tests whether the selected node, taken as the dragged one, may be dropped on target. It is asked
// while dragging, at the drop and again when a menu entry is chosen. A null target, as over empty
// space, is refused, and so is dropping a node on itself.
bool TDocumentStylePage::DropAccepted(const TAbstractNode* target) const {
    const TAbstractNode& dragged = Selected();
    return target && target != &dragged && !target->ReadOnly() && target->DragAccept(dragged);
}

// Handles the first half of a drop: it remembers the target and fills the menu, and nothing in the
// tree changes until PerformDrop runs from the chosen entry. A refused target leaves the menu
// empty and f_DDTgt null.
bool TDocumentStylePage::PrepareDrop(TAbstractNode* target) {
    f_DDPopup->clear();
    f_DDTgt = nullptr;
    if (!DropAccepted(target)) return false;
    f_DDTgt = target;
    const auto add = [this](const QString& caption, int32_t image, TStyleDrop what) {
        QAction* item = f_DDPopup->addAction(caption);
        item->setProperty(kiv::TMenuModifier::kImageIndexProperty, image);
        connect(item, &QAction::triggered, this, [this, what] { PerformDrop(what); });
    };
    add(QStringLiteral("перенести"), kDropMoveImage, TStyleDrop::Move);
    add(QStringLiteral("копировать"), kDropCopyImage, TStyleDrop::Copy);
    add(QStringLiteral("создать ярлык"), kDropLinkImage, TStyleDrop::Link);
    return true;
}

void TDocumentStylePage::PerformDrop(TStyleDrop what) {
    TAbstractNode* target = f_DDTgt;
    f_DDTgt = nullptr;
    // The check is repeated because the menu does not block, and the selection that defines the
    // dragged node may have changed since it opened. A target already used up is null and is
    // refused here as well.
    if (!DropAccepted(target)) return;
    TAbstractNode& dragged = Selected();
    if (what == TStyleDrop::Link) {
        target->AddSymLink(dragged);
        return;
    }
    TAbstractNode* copy = target->PasteBytes(dragged.ClipboardBytes());
    // If the paste produced nothing, a move ends here with the original still in place.
    if (what == TStyleDrop::Copy || !copy) return;
    // A move is a paste followed by a deletion. The descriptions must be taken over first, while
    // the original still exists.
    TakeDescriptions(*copy, dragged);
    // The root has no parent and is therefore not removed.
    if (TAbstractNode* parent = dragged.Parent()) parent->DelNode(&dragged);
    Select(*copy);
}

void TDocumentStylePage::ShowPopup(QPoint viewportPoint) {
    FillPopup(*f_Popup);
    if (!f_Popup->isEmpty()) f_Popup->popup(f_Tree->viewport()->mapToGlobal(viewportPoint));
}

bool TDocumentStylePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == f_Tree && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (ClipboardKey(platform::VirtualKeyFromQt(key->key()), platform::ShiftStateFromQt(key->modifiers())))
            return true;
    } else if (watched == f_Tree->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            const QPoint at = mouse->position().toPoint();
            // The row under the pointer is selected before the menu is built, because FillPopup
            // asks the selected node for its entries. A click on empty space keeps the current
            // selection.
            if (TAbstractNode* node = NodeAt(at)) Select(*node);
            ShowPopup(at);
            return true;
        }
    }
    return TTabCompat::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// TDocumentStyleForm

TDocumentStyleForm::TDocumentStyleForm(QWidget* owner, const TDescriptor& descriptor)
    : kiv::TTopLevelNodeDesignerForm(owner, descriptor, nullptr) {
    SetCaption(Caption().isEmpty() ? QStringLiteral("Редактор стилей документов") : Caption());
    // Comes first because the later steps use its results: CreateInspector needs pnlInspector,
    // BuildMenus needs the actions and the page needs pageHolder_.
    BuildLayout();
    f_Kernel = kiv::QuorvelKernel;
    if (f_Kernel) {
        f_TreeBrowser = kiv::GetKernelComponent<kiv::ITreeBrowser>(f_Kernel.Get(), "metabase");
        f_Kernel->GetImageList(f_Images16, kiv::size16x16);
        f_Kernel->GetImageList(f_Images24, kiv::size24x24);
        // A configuration that fails to load costs the window its stored layout but does not keep
        // it from opening.
        try {
            f_Config = f_Kernel->CreateConfiguration();
            if (f_Config) {
                f_Config->Load(kDocumentStyleConfiguration);
                f_Config->GetUIMetrics("docstyle_designer", this, nullptr, 0, 0);
            }
        } catch (const std::exception& e) {
            LogFailure("the configuration", e);
        }
        CreateInspector();
    }
    BuildMenus();
    // A library that cannot be read makes the window fail; the registry then gives the lock back.
    f_Page = new TDocumentStylePage(pageHolder_, f_Kernel.Get(), f_InspectorI.Get(), descriptor.NodeID);
    pageHolder_->layout()->addWidget(f_Page);
    f_Page->OnSelectionChanged = [this] { RebuildPreview(); };
    // The page's own handler is copied before the assignment replaces it, and the new one calls
    // the copy. Without that the inspector would stop following changes to the nodes.
    const auto changed = f_Page->Root().OnChanged;
    f_Page->Root().OnChanged = [this, changed] {
        changed();
        UpdateSave();
    };
    SetActiveControl(&f_Page->Tree());
    // The page was built before OnSelectionChanged was connected, so the first preview has to be
    // made by hand.
    RebuildPreview();
    UpdateSave();
}

TDocumentStyleForm::~TDocumentStyleForm() {
    // Must come before anything is taken apart, as it reads the state of the window and of the
    // inspector.
    StoreState();
    // The page still holds a plain pointer to the inspector at this point. Its destructor
    // disconnects the selection handler first, so that path does not lead back to the released
    // inspector.
    f_InspectorI.Release();
    // The page and the preview go before the preview's text and style sheet, which are members.
    delete f_Page;
    f_Page = nullptr;
    // Members are destroyed before the QWidget base deletes its child widgets, so the view would
    // otherwise outlive the document it points to.
    rvPreview->SetDocument(nullptr);
    kiv::AssertNoRefs(f_RefCount, "dd_doc_style");
}

void TDocumentStyleForm::BuildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mnuMain = new QMenuBar(this);
    mnuMain->setObjectName(QStringLiteral("mnuMain"));
    mnuMain->setWindowTitle(QStringLiteral("Меню"));
    // Keeps the menu bar inside the window on platforms that would move it to a shared system bar.
    mnuMain->setNativeMenuBar(false);
    layout->addWidget(mnuMain);
    auto* vertical = new QSplitter(Qt::Vertical, this);
    auto* horizontal = new QSplitter(Qt::Horizontal, vertical);
    pageHolder_ = new QWidget(horizontal);
    pageHolder_->setLayout(new QVBoxLayout);
    pageHolder_->layout()->setContentsMargins(0, 0, 0, 0);
    pnlInspector = MakeCaptionedPanel(horizontal, "pnlInspector", QStringLiteral("Инспектор объектов"));
    pnlInspector->hide();
    horizontal->setSizes({400, 250});
    pnlPreview = MakeCaptionedPanel(vertical, "pnlPreview", QStringLiteral("Просмотр"));
    rvPreview = new rt::RtView(pnlPreview);
    rvPreview->setObjectName(QStringLiteral("rvPreview"));
    PutInPanel(pnlPreview, rvPreview);
    vertical->setSizes({400, 120});
    layout->addWidget(vertical, 1);

    rt::TFontInfo normal;
    normal.StyleName = "Normal text";
    normal.FontName = "DejaVu Sans Mono";
    normal.Size = 8;
    normal.Color = 0x00FFFF;  // yellow, $00BBGGRR
    normal.BackColor = rt::clBlack;
    // Entry 0 of each style list is the base look. RebuildPreview adds entry 1 for the selected
    // style and leaves entry 0 untouched.
    rvStyle.TextStyles = {normal};
    rt::TParaInfo para;
    para.StyleName = "Paragraph Style";
    rvStyle.ParaStyles = {para};
    rvStyle.ListStyles = {rt::TRVListInfo{}};

    action_objectinspector = new QAction(QStringLiteral("Инспектор объектов"), this);
    connect(action_objectinspector, &QAction::triggered, this, [this] {
        pnlInspector->show();
        // Opening the inspector by this command shows the root's properties, whatever is selected
        // in the tree. The next selection change replaces them.
        if (f_InspectorI && f_Page) f_InspectorI->SetObjects({&f_Page->Root()});
        if (f_InspectorI.Control()) f_InspectorI.Control()->setFocus();
    });
    action_save = new QAction(QStringLiteral("Сохранить"), this);
    connect(action_save, &QAction::triggered, this, [this] {
        if (f_Page) f_Page->Root().SaveToNode();
        UpdateSave();
    });
    action_close = new QAction(QStringLiteral("Выход"), this);
    connect(action_close, &QAction::triggered, this, [this] { Close(); });
}

void TDocumentStyleForm::BuildMenus() {
    QMenu* file = mnuMain->addMenu(QStringLiteral("Файл"));
    file->addAction(action_save);
    file->addSeparator();
    file->addAction(action_close);
    QMenu* view = mnuMain->addMenu(QStringLiteral("Вид"));
    QMenu* panels = view->addMenu(QStringLiteral("Панели инструментов"));
    AddPanelToggles(*panels, {pnlInspector, pnlPreview}, [this](QWidget* panel, bool on) {
        // Showing the inspector goes through its action, so it also gets its object and the focus.
        // Hiding it, and both directions for the preview, just change visibility.
        if (panel == pnlInspector && on) return action_objectinspector->trigger();
        panel->setVisible(on);
    });
    connect(file, &QMenu::aboutToShow, this, [this] { UpdateSave(); });
}

void TDocumentStyleForm::CreateInspector() {
    // A failure is logged and leaves the window without an inspector, which is why the other
    // methods test f_InspectorI before using it.
    try {
        f_InspectorI.Create(f_Kernel.Get(), pnlInspector, this, this, f_Images16, f_Config.Get(),
                            [](kiv::IPropertyEditorRegistrator& registrator) {
                                ComPtr<kiv::IPropertyEditorFactory> names(new TFontNamePropertyEditorFactory);
                                ComPtr<kiv::IPropertyEditorFactory> sizes(new TFontSizePropertyEditorFactory);
                                registrator.RegisterPropertyEditor("TDesignFontName", names.Get());
                                registrator.RegisterPropertyEditor("TDesignFontSize", sizes.Get());
                            });
    } catch (const std::exception& e) {
        LogFailure("the object inspector", e);
    }
}

void TDocumentStyleForm::StoreState() {
    if (!f_Config) return;
    // Called from the destructor, where an escaping exception would end the program, so a failure
    // to store is just logged.
    try {
        StoreWindowState(*f_Config, *this, f_InspectorI.Get());
    } catch (const std::exception& e) {
        LogFailure("storing the configuration", e);
    }
}

void TDocumentStyleForm::UpdateSave() {
    // All three conditions count: the page exists, something was changed and the library is
    // writable. The page test also covers calls made while the window is being built.
    action_save->setEnabled(f_Page && f_Page->Root().Modified() && !f_Page->Root().ReadOnly());
}

void TDocumentStyleForm::SetNodeLocked() {
    // The root is made modifiable before the base class handles the lock, so whatever that call
    // triggers already finds it so.
    if (f_Page) f_Page->Root().CanModify = true;
    kiv::TTopLevelNodeDesignerForm::SetNodeLocked();
}

bool TDocumentStyleForm::IsModified() { return f_Page && f_Page->Root().Modified(); }

void TDocumentStyleForm::Save() {
    if (f_Page) f_Page->Root().SaveToNode();
    UpdateSave();
}

bool TDocumentStyleForm::ProcessShortCut(platform::TVirtualKey Key, platform::TShiftState Shift) {
    // Only the tree's key of the document designer's is this window's too.
    if (DesignerShortcutOf(Key, Shift) == TDesignerShortcut::ShowTree) {
        if (f_TreeBrowser) f_TreeBrowser->ShowTree();
        // The shortcut counts as handled even without a tree browser.
        return true;
    }
    return kiv::TTopLevelNodeDesignerForm::ProcessShortCut(Key, Shift);
}

// Brings a property of the object already in the inspector into view. Unlike the menu command it
// does not change which object is inspected, and without an inspector it does nothing.
void TDocumentStyleForm::ShowObjectInspectorWithProp(const std::string& propName, bool edit) {
    if (!f_InspectorI) return;
    if (pnlInspector->isHidden()) pnlInspector->show();
    if (f_InspectorI.Control()) f_InspectorI.Control()->setFocus();
    f_InspectorI->SelectProperty(propName);
    if (edit) f_InspectorI->EditProperty(propName);
}

// Shows two sample paragraphs in the look of the selected node. The style lists grow from one
// entry to two on the first call; later calls rewrite entry 1.
void TDocumentStyleForm::RebuildPreview() {
    if (!f_Page) return;
    TAbstractNode& node = f_Page->Selected();
    auto* font = node.FindProvider<style::IFontStyleProvider>();
    auto* para = node.FindProvider<style::IParaStyleProvider>();
    while (rvStyle.TextStyles.size() < 2) rvStyle.TextStyles.push_back(rvStyle.TextStyles.front());
    while (rvStyle.ParaStyles.size() < 2) rvStyle.ParaStyles.push_back(rvStyle.ParaStyles.front());
    while (rvStyle.ListStyles.size() < 2) rvStyle.ListStyles.push_back(rvStyle.ListStyles.front());
    // Entry 1 starts again from the base look, so nothing of the previously selected style shows
    // through. A node without a font or paragraph provider keeps the base look for that part.
    rvStyle.TextStyles[1] = rvStyle.TextStyles[0];
    rvStyle.ParaStyles[1] = rvStyle.ParaStyles[0];
    rvStyle.ListStyles[1] = rvStyle.ListStyles[0];
    if (font) font->FillFontStyle(rvStyle.TextStyles[1]);
    if (para) para->FillParaStyle(rvStyle.ParaStyles[1]);
    // The view lets go of the document before its items are freed, and gets it back once the new
    // items are complete.
    rvPreview->SetDocument(nullptr);
    previewData_.Clear();
    for (int i = 0; i < 2; ++i) {
        auto item = rt::CreateTextItem(previewData_);
        item->SetText(kStylePreviewSentence);
        // Index 1 picks the entry filled in above for the text, as the next line does for the
        // paragraph.
        item->StyleNo = 1;
        item->ParaNo = 1;
        // Each sentence is a paragraph of its own, whichever item class the module registered.
        item->SameAsPrev = false;
        previewData_.AddItem(std::move(item));
    }
    rvPreview->SetDocument(&previewData_);
    rvPreview->Format();
}

void TDocumentStyleForm::PropertyChanged() {
    // A read-only library changes by nothing, so nothing of it is to be saved.
    if (f_Page && !f_Page->Root().ReadOnly()) f_Page->Root().SetModified();
    // Inspector, preview and save command are refreshed even for a read-only library, so they show
    // the nodes as they now stand.
    if (f_InspectorI) f_InspectorI->UpdateValues();
    RebuildPreview();
    UpdateSave();
}

void TDocumentStyleForm::GetDesignerInfo(double& nodeId, std::string& name, std::string& modelCaption) {
    nodeId = 0;
    name = "Настройка стиля документа";
    modelCaption = "Настройка стиля документа";
}

kiv::HRESULT TDocumentStyleForm::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (iid == kiv::ICommonDesigner::IID) {
        *out = static_cast<kiv::ICommonDesigner*>(this);
    } else if (iid == kiv::IObjectInspectorHost::IID) {
        *out = static_cast<kiv::IObjectInspectorHost*>(this);
    } else {
        return kiv::TTopLevelNodeDesignerForm::QueryInterface(iid, out);
    }
    // One reference is added for either interface matched above. The base class answers the other
    // ids and returns earlier, so it does its own counting.
    AddRef();
    return kiv::S_OK;
}

uint32_t TDocumentStyleForm::AddRef() noexcept { return static_cast<uint32_t>(++f_RefCount); }

// Counts down without ever deleting the window, whose life does not depend on its references. The
// destructor asserts that none are left.
uint32_t TDocumentStyleForm::Release() noexcept {
    KIV_ASSERT_MSG(f_RefCount > 0, "dd_doc_style");
    return static_cast<uint32_t>(--f_RefCount);
}

}  // namespace pagora
