/*
 * Builds the editor's commands and connects them to Qt actions, shortcut keys, the popup menu and
 * the toolbar pickers. A command pairs an update rule, which reads the editor and sets enabled,
 * visible and checked, with a handler that changes the document; Execute trusts the state the rule
 * left, so the rule has to run first. Table changes pass through KeepCaret, which edits a copy and
 * then restores the caret. Questions and Services hold the callbacks that open dialogs, and the
 * Tag of a command carries its current choice, such as a colour. Outside callers reach commands by
 * index or id through the action provider methods.
 */
#include "modules/pagora/editor/document_core_act.h"

#include <algorithm>
#include <optional>

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>

#include "modules/pagora/editor/dd_options.h"
#include "modules/pagora/editor/dd_style_form.h"
#include "modules/pagora/editor/dd_table_size.h"
#include "modules/pagora/editor/document_print.h"
#include "modules/pagora/editor/document_save.h"
#include "modules/pagora/model/dd_items.h"
#include "modules/pagora/model/dd_style.h"
#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/model/dd_text.h"
#include "platform/ui/ImageList.h"
#include "rtl/gui/colors/ColorPicker.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/forms/Screen.h"
#include "rtl/gui/style/KivStyle.h"
#include "rtl/tools/errors/Bugs.h"

namespace pagora {

namespace {

// The Qt face of a command, updated with the other updating actions after the user's input and
// before a menu shows.
class TDocActionItem final : public kiv::TUpdatingAction {
public:
    // The item holds its command by reference, so it must not be updated after the command is
    // gone.
    TDocActionItem(TDocAction& action) : kiv::TUpdatingAction(&action), action_(action) {}
    void Update() override { action_.Update(); }

private:
    TDocAction& action_;
};

constexpr uint32_t kHiddenProperty = 1;
// Counted in QString characters; EditorFontNames cuts longer family names to this length.
constexpr int kMaxFontNameLength = 32;
// Filters for PickNode: the first is used when inserting a picture, the second when attaching a
// style library.
constexpr int32_t kPictureNodeType = 18, kStyleLibraryNodeType = 50;
// Icons for the entries of the list style menu, chosen there by the type of the list's first
// level.
constexpr int32_t kBulletListImage = 2250, kNumberedListImage = 2251;
// Sizes in pixels for DoColorDrawImage: a bar of this height is drawn inside an icon of this size
// centred in the item's rectangle.
constexpr int32_t kColorBarHeight = 4, kColorImageSize = 16;

const char* const kOptimizeQuestion =
    "Сейчас будет проведена оптимизация документа по размерам:\r - будет изменено разрешение рисунков.";
const char* const kUnbindQuestion =
    "Все привязки стилей к библиотеке будут потеряны и не восстановятся при повторном подключении. Продолжить?";
const char* const kParaStyleQuestion = "Данное действие приведет к изменению стиля параграфа";

}  // namespace

// ---- The command.

TDocAction::TDocAction(QObject* owner, TOwnerIdGetter ownerId, uint8_t id)
    : TImplements(owner), ownerId_(std::move(ownerId)), id_(id), item_(new TDocActionItem(*this)) {
    // The signal comes from user activation; setChecked on the item does not emit it, so putting
    // the state back below cannot start the command a second time. Passing this as context ends
    // the connection when the command is destroyed.
    QObject::connect(item_, &QAction::triggered, this, [this] {
        // The Qt action toggles itself before it tells: the rules read the state they had set.
        item_->setChecked(checked_);
        kiv::AppUi::RunGuarded([this] { Execute(); });
    });
}

TDocAction::~TDocAction() = default;

QString TDocAction::Caption() const { return item_->text(); }

// The tool tip is overwritten together with the text, so a rule that changes the caption, as the
// list command does, changes the hint as well.
void TDocAction::SetCaption(const QString& caption) {
    item_->setText(caption);
    item_->setToolTip(caption);
}

QString TDocAction::Hint() const { return item_->toolTip(); }

// The index and the image list arrive at different times: Make sets the index during construction
// and Init supplies the list later. Both setters rebuild the icon, so either order ends with the
// right one.
void TDocAction::SetImageIndex(int32_t index) {
    imageIndex_ = index;
    Refresh();
}

void TDocAction::SetImages(QObject* images) {
    images_ = images;
    Refresh();
}

// The cast gives null when images_ is null or is not an image list, and ImageListIcon is then
// called with that null.
void TDocAction::Refresh() {
    item_->setIcon(kiv::platform::ImageListIcon(dynamic_cast<const kiv::platform::TImageList*>(images_), imageIndex_));
}

bool TDocAction::Enabled() const { return item_->isEnabled(); }
void TDocAction::SetEnabled(bool value) { item_->setEnabled(value); }
bool TDocAction::Visible() const { return item_->isVisible(); }
void TDocAction::SetVisible(bool value) { item_->setVisible(value); }

// checked_ keeps the state the rule decided, apart from the Qt item, which flips itself on a
// click. The triggered handler copies checked_ back into the item before the command runs. Once
// made checkable, the item stays so when the value later becomes false.
void TDocAction::SetChecked(bool value) {
    checked_ = value;
    // Only a command that is ever checked shows a check box.
    if (value) item_->setCheckable(true);
    item_->setChecked(value);
}

// The combos are held through QPointer, so a toolbar may delete its combo without telling the
// command.
void TDocAction::AddComboBox(QComboBox* combo) { combos_.emplace_back(combo); }

// Gives the combos that still exist, in the order they were added; entries of deleted ones are
// skipped but stay in the list.
std::vector<QComboBox*> TDocAction::ComboBoxes() const {
    std::vector<QComboBox*> result;
    for (const QPointer<QComboBox>& combo : combos_)
        if (combo) result.push_back(combo);
    return result;
}

// Makes the combos show the state at the caret, even when the text is not one of their choices.
// With 8, 9 and 10 in the list and a font size of 13, findText gives -1, "13" is appended at index
// 3 and becomes current. The popup handlers clear the list, so such additions last until the next
// opening.
void TDocAction::ShowText(const QString& text) {
    for (QComboBox* combo : ComboBoxes()) {
        int at = combo->findText(text);
        if (at < 0) {
            combo->addItem(text);
            at = combo->count() - 1;
        }
        // While the list is open with an entry current, the index is left alone; otherwise an
        // update during browsing would move the choice away from the user.
        const bool choosing = combo->view() && combo->view()->isVisible() && combo->currentIndex() >= 0;
        if (!choosing && combo->currentIndex() != at) {
            combo->setCurrentIndex(at);
            if (QWidget* holder = combo->parentWidget()) holder->update();
        }
    }
}

void TDocAction::Update() {
    if (OnUpdate) OnUpdate(*this);
}

// Returns false when there is no handler or the command is disabled, which lets HandleKeyDown pass
// the key on. The rule is not run again here, so a caller outside the regular update round has to
// call Update first. Commands made with a null handler, such as the style and font pickers, end
// here with false.
bool TDocAction::Execute() {
    if (!OnExecute || !Enabled()) return false;
    OnExecute(*this);
    return true;
}

// The name reported is the visible caption, not the object name given in Make, so it follows any
// change of caption.
void TDocAction::FillActionInfo(kiv::TActionInfo& info) const {
    info.name = Caption().toStdString();
    info.hint = Hint().toStdString();
    info.images = images_;
    info.image_index = imageIndex_;
    info.id = id_;
}

// The tag is told apart by the action id within its owner, so it identifies a command when the id
// is not 0: many commands share 0, while the ids 1 to 27 are each given once in CreateActions.
kiv::TagAction TDocAction::GetActionTag() {
    kiv::TagAction tag;
    tag.component_id = OwnerId();
    tag.namespace_ = 2;
    tag.action_id = id_;
    return tag;
}

std::string TDocAction::GetObjectName() { return Caption().toStdString(); }

// The flag is added to those already in options, so settings made by the caller survive.
void TDocAction::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    if (propName == "Category" || propName == "Name") options.flags |= kHiddenProperty;
}

// ---- Picker lists and border kinds.

QStringList EditorFontNames() {
    QStringList names;
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::isScalable(family) && !QFontDatabase::isPrivateFamily(family))
            names.append(family.left(kMaxFontNameLength));
    // Two families that differ after the cut length end up as the same string, and removing
    // duplicates after the cut leaves one entry for them.
    names.sort();
    names.removeDuplicates();
    return names;
}

// These are suggestions, not limits: DoFSizeClick accepts any positive whole number, and ShowText
// adds a size that is missing here.
QStringList EditorFontSizes() {
    QStringList sizes;
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72}) sizes.append(QString::number(size));
    return sizes;
}

// Turns the icon of the split borders command back into a border kind, because that command
// remembers the kind applied last by its image index alone. The numbers must match those given to
// the ActionTBrd commands in CreateActions. 2442 gives cbLeft, while 2449, the icon for no
// borders, has no case and reaches cbNon through the default. A new kind without a case here would
// be repeated as no borders.
TCellBorders BorderKindOfImage(int32_t imageIndex) {
    switch (imageIndex) {
        case 2440: return cbTop;
        case 2441: return cbBottom;
        case 2442: return cbLeft;
        case 2443: return cbRight;
        case 2446: return cbOuter;
        default: return cbNon;
    }
}

TDocQuestions ApplicationQuestions() {
    TDocQuestions questions;
    questions.confirmOk = [](const QString& text) { return kiv::AppUi::ConfirmOk(text); };
    questions.confirmYes = [](const QString& text) { return kiv::AppUi::ConfirmYes(text); };
    // On cancel getText returns an empty string, which replaces what the caller passed in, so text
    // may be used only when the result is true.
    questions.inputQuery = [](const QString& title, const QString& prompt, QString& text) {
        bool ok = false;
        text = QInputDialog::getText(kiv::AppUi::GetDialogParentForm(), title, prompt, QLineEdit::Normal, text, &ok);
        return ok;
    };
    questions.chooseColor = [](rt::TColor& color) {
        // clNone has no visible counterpart in the dialog, so choosing starts from white. A
        // cancelled dialog gives an invalid colour, and the caller's value then stays as it was.
        const QColor chosen = QColorDialog::getColor(color == rt::clNone ? QColor(Qt::white) : kiv::ColorOfTColor(color),
                                                     kiv::AppUi::GetDialogParentForm());
        if (!chosen.isValid()) return false;
        // TColor keeps red in the lowest byte, unlike Qt's RGB value. Red 255, green 128 and blue
        // 0 give 255 + 128 * 256 = 33023.
        color = static_cast<rt::TColor>(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
        return true;
    };
    questions.pickFromScreen = [] { return kiv::PickFromScreen(); };
    return questions;
}

// ---- The editor with its commands.

TDocumentCoreActioned::TDocumentCoreActioned(QWidget* parent) : TDocumentCore(parent) {
    // The commands are made before the Services fields below are set. This works because the rules
    // and handlers read those fields when they run, not when they are created.
    CreateActions();
    Services.askTableSize = [this](int32_t& rows, int32_t& cols) { return TTableSizeForm::Ask(this, rows, cols); };
    // The form lives for one edit and needs Init with the kernel before PerformEdit. Its result
    // goes straight to the ActionLStyleEdit handler, which treats a negative number as no edit.
    Services.editListStyles = [this](TDocumentText& document) {
        TStyleForm form(this);
        form.Init(Kernel());
        return form.PerformEdit(document.Items());
    };
    Services.showOptions = [this](int32_t page) { return TfrmOptions::ShowForm(*this, page); };
}

// The symbol form keeps a pointer to its inserter, so it is cleared before this object goes.
// References still counted at this point are reported, since they would refer to a destroyed
// editor.
TDocumentCoreActioned::~TDocumentCoreActioned() {
    if (FSpecSymsForm) FSpecSymsForm->SetInserter(nullptr);
    kiv::ReportLiveReferences(refCount_, this);
}

// The commands exist since the constructor and get their icons here. The base class is initialised
// first, then the symbol form is fetched; until that is set, the insert symbol command stays
// disabled by its rule.
void TDocumentCoreActioned::Init(kiv::IKivoraKernel* kernel) {
    TDocumentCore::Init(kernel);
    FSpecSymsForm = kernel->GetSpecSymsFormShower();
    QObject* images = nullptr;
    kernel->GetImageList(images, kiv::size16x16);
    for (TDocAction* action : FActionList) action->SetImages(images);
}

// The casts before the store in void* matter: with several base classes each interface has its own
// address inside the object. IActionProvider is answered by the FRunActions member, the
// design-time provider by the editor itself. The three branches share the AddRef at the end, while
// other interfaces go to the base class, which answers for them without it.
kiv::HRESULT TDocumentCoreActioned::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (iid == kiv::IUnknown::IID || iid == kiv::ISpecSymsInserter::IID) {
        *out = static_cast<kiv::ISpecSymsInserter*>(this);
    } else if (iid == kiv::IDesignActionProvider::IID) {
        *out = static_cast<kiv::IDesignActionProvider*>(this);
    } else if (iid == kiv::IActionProvider::IID) {
        *out = static_cast<kiv::IActionProvider*>(&FRunActions);
    } else {
        return TDocumentCore::QueryInterface(iid, out);
    }
    AddRef();
    return kiv::S_OK;
}

// The count is kept for checking and does not control lifetime: Release deletes nothing, and the
// destructor reports what is left. The return value is a constant, so callers cannot read the
// count from it.
uint32_t TDocumentCoreActioned::AddRef() noexcept {
    ++refCount_;
    return static_cast<uint32_t>(-1);
}

// The count goes down only when CheckRelease accepts it; a refused release leaves it unchanged.
uint32_t TDocumentCoreActioned::Release() noexcept {
    if (kiv::CheckRelease(refCount_)) --refCount_;
    return static_cast<uint32_t>(-1);
}

// Called by the symbol form while this editor is its inserter. The layout is rebuilt only when
// text was really inserted.
void TDocumentCoreActioned::InsertSpecSymbol(char16_t ch) {
    if (InsertText(QString(QChar(ch)))) Reformat();
}

// Commands with id 0 are for the editor's own use and are left out. The rest keep the order of
// creation, so an index is not an id: index 0 is bold with id 1, while index 3 is left alignment
// with id 4, because the commands made between underline and left alignment have id 0.
std::vector<TDocAction*> TDocumentCoreActioned::Offered() const {
    std::vector<TDocAction*> offered;
    for (TDocAction* action : FActionList)
        if (action->Id() != 0) offered.push_back(action);
    return offered;
}

int32_t TDocumentCoreActioned::GetActionCount() { return static_cast<int32_t>(Offered().size()); }

// For an index out of range GetAction gives null, the cast of null gives null, and info stays as
// the caller filled it.
void TDocumentCoreActioned::GetActionInfo(int32_t index, kiv::TActionInfo& info) {
    if (auto* action = qobject_cast<TDocAction*>(GetAction(index))) action->FillActionInfo(info);
}

void TDocumentCoreActioned::GetActionInfoByID(int32_t id, kiv::TActionInfo& info) {
    if (auto* action = qobject_cast<TDocAction*>(GetActionByID(id))) action->FillActionInfo(info);
}

// The index counts the offered commands, not the positions in FActionList. Negative and too large
// values give null; the sign is tested before the cast to an unsigned type.
QObject* TDocumentCoreActioned::GetAction(int32_t index) {
    const std::vector<TDocAction*> offered = Offered();
    return index >= 0 && static_cast<size_t>(index) < offered.size() ? offered[static_cast<size_t>(index)] : nullptr;
}

// Searches the whole list, including commands that Offered leaves out. An id of 0 names no
// particular command, as it matches the first one made with it.
QObject* TDocumentCoreActioned::GetActionByID(int32_t id) {
    for (TDocAction* action : FActionList)
        if (action->Id() == id) return action;
    return nullptr;
}

void TDocumentCoreActioned::UpdateActions() {
    for (TDocAction* action : FActionList) action->Update();
}

// Creates a command, wraps its rule and appends it to FActionList, whose order decides the order
// of updates and the index seen through GetAction. An id of 0 keeps it out of Offered. Both
// handlers may be null: without a rule Update checks just for a document, and without an execute
// handler Execute returns false.
TDocAction* TDocumentCoreActioned::Make(const char* property, const char* caption, int32_t image, uint8_t id,
                                        TDocAction::THandler update, TDocAction::THandler execute) {
    auto* action = new TDocAction(this, [this] { return ID(); }, id);
    action->setObjectName(property);
    action->SetCaption(QString::fromUtf8(caption));
    action->SetImageIndex(image);
    // Without a document no command can act.
    action->OnUpdate = [this, update = std::move(update)](TDocAction& a) {
        if (!Editor()) {
            a.SetEnabled(false);
            return;
        }
        if (update) update(a);
    };
    action->OnExecute = std::move(execute);
    FActionList.push_back(action);
    return action;
}

// Null unless cells are selected in the outer item. The cast is unchecked and relies on
// SelectedCellCount being positive for a TDocumentTable only.
TDocumentTable* TDocumentCoreActioned::SelectedTable() const {
    rt::TCustomRVItemInfo* item = OuterItem();
    return SelectedCellCount(item) > 0 ? static_cast<TDocumentTable*>(item) : nullptr;
}

// Common path for changes to the selected table. The operation gets the copy that ModifyTable
// supplies and must work on its parameter, not on a table pointer taken earlier. The result is the
// table as it stands in the document afterwards, or null when no cells were selected, in which
// case nothing is touched.
rt::TRVTableItemInfo* TDocumentCoreActioned::KeepCaret(const std::function<void(TDocumentTable&)>& operation) {
    TDocumentTable* table = SelectedTable();
    if (!table) return nullptr;
    // Read before the change, because the modification, Deselect and Format can all move the
    // caret.
    const int32_t caret = CaretPos();
    rt::TRVTableItemInfo* now = ModifyTable(*table, [&operation](rt::TRVTableItemInfo& copy) {
        auto* document = dynamic_cast<TDocumentTable*>(&copy);
        if (!document) return false;
        operation(*document);
        return true;
    });
    // The order counts: the old selection is dropped first, then the new layout is made, and the
    // caret is set in that layout. The text may have become shorter, hence the limit: a caret of
    // 120 in a text that is now 100 long goes to 99.
    Deselect();
    Format();
    SetCaretPos(std::min(caret, GetTextLength() - 1));
    SetModified(true);
    return now;
}

void TDocumentCoreActioned::ApplyBorders(TCellBorders kind) {
    KeepCaret([kind](TDocumentTable& table) { table.SetSelectedCellsBorders(kind); });
}

// Without a style library an editable document accepts links anywhere. With one, the current
// paragraph style must have a link style of its own, and an index of 0 counts as having none.
bool TDocumentCoreActioned::HyperlinkAllowed() {
    if (!Editable()) return false;
    return NoLibrary() || Document().Style().GetHyperStyleIdx(CurParaStyleNo()) != 0;
}

// Makes the selection usable as the one-line text of a link: a run of line or paragraph breaks
// becomes one space, so "a\r\nb" gives "a b". With nothing selected the result is empty.
std::string TDocumentCoreActioned::LinkText() const {
    QString text = SelectedText();
    text.replace(QRegularExpression(QStringLiteral("[\\r\\n\\x{2029}\\x{2028}]+")), QStringLiteral(" "));
    return text.toStdString();
}

// Replaces the normal rule of the scheme commands in a designer: they are shown and enabled there,
// while schemeRun makes their handlers do nothing.
void TDocumentCoreActioned::UpdateScheme(TDocAction& action) {
    action.SetVisible(true);
    action.SetEnabled(true);
    action.SetChecked(false);
}

// Anything but the foreground command is taken as background, so callers must pass one of the two
// colour commands; the DoColor methods assert this.
void TDocumentCoreActioned::ApplyColor(TDocAction& action, rt::TColor color) {
    if (&action == ActionFgColor)
        SetFontFgColor(color);
    else
        SetFontBgColor(color);
}

// The address goes in as text, with -1 in place of a node. A cancelled question inserts nothing.
void TDocumentCoreActioned::AskWebLink() {
    QString address;
    if (Questions.inputQuery(QStringLiteral("Web-ссылка"), QStringLiteral("Укажите Web-адрес"), address))
        InsertHyperLink(LinkText(), address.toStdString(), -1);
}

namespace {

// A node picked in the tree's selector: the filter's types only (none: any), from the start node.
bool PickNode(kiv::IKivoraKernel* kernel, const std::vector<int32_t>& filter, double start, kiv::TKivNodeInfo& info) {
    // Every step may fail: no tree browser, no selector, a refused Init or a cancelled choice. All
    // of them give false before info is written, so callers use info only on true.
    auto browser = kiv::GetKernelComponent<kiv::ITreeBrowser>(kernel, "metabase");
    kiv::ComPtr<kiv::INodeSelector> selector = browser ? browser->GetNodeSelector() : nullptr;
    if (!selector || !selector->Init(filter, start, false) || !selector->Execute()) return false;
    selector->GetNodeInfo(info);
    // Set after GetNodeInfo so that the selector's own id is the one that remains in the
    // structure.
    info.NodeID = selector->NodeID();
    return true;
}

// Looks for the same component as PickNode, which lets the rules disable a command whose picker
// could not open.
bool HasNodePicker(kiv::IKivoraKernel* kernel) {
    return kiv::GetKernelComponent<kiv::ITreeBrowser>(kernel, "metabase") != nullptr;
}

// Any format counts, not just those the editor can paste, so the paste command may be enabled for
// content that Paste does not use.
bool ClipboardHasData() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && !data->formats().isEmpty();
}

// A null item or one that is not text gives false, since the cast then yields null. The interface
// obtained for the test is held by a ComPtr and released on return.
bool IsSchemeLink(rt::TCustomRVItemInfo* item) {
    auto* text = dynamic_cast<TDocumentTextItem*>(item);
    kiv::ComPtr<ISchemeHyperLinkItem> link;
    return text && text->GetItemInterface(ISchemeHyperLinkItem::IID, reinterpret_cast<void**>(link.Put())) && link;
}

}  // namespace

// The shared rules come first, then the commands that use them. Handlers run after this method has
// finished, so a lambda may name a command that is made further down, as border does with
// ActionTBorders. The order of the Make calls is visible outside: putting a command with a nonzero
// id in the middle shifts the index of the later ones in GetAction.
void TDocumentCoreActioned::CreateActions() {
    using A = TDocAction;
    auto editable = [this](A& a) { a.SetEnabled(Editable()); };
    auto editableNoLibrary = [this](A& a) {
        a.SetEnabled(Editable());
        a.SetVisible(NoLibrary());
    };
    auto cutRule = [this](A& a) { a.SetEnabled(SelectionExists() && Editable()); };
    auto tableRule = [this](A& a) { a.SetEnabled(Editable() && SelectedTable()); };
    auto hyperlinkRule = [this](A& a) { a.SetEnabled(HyperlinkAllowed()); };
    // Takes the getter as a member pointer, so one rule serves the five font style commands. They
    // are hidden while a style library is attached, because character formatting then comes from
    // the library's styles.
    auto fontStyle = [this](bool (TRVEditWrapper::*get)() const) {
        return [this, get](A& a) {
            a.SetEnabled(Editable());
            a.SetVisible(NoLibrary());
            a.SetChecked((this->*get)());
        };
    };
    auto align = [this](int32_t alignment) {
        return [this, alignment](A& a) {
            // Alignment stays available when the outer item is a table, whatever the library
            // state; for plain text it needs an editable document without a library.
            a.SetEnabled((Editable() && NoLibrary()) || dynamic_cast<rt::TRVTableItemInfo*>(OuterItem()));
            a.SetChecked(ParaAlign() == alignment);
        };
    };
    auto setAlign = [this](int32_t alignment) { return [this, alignment](A&) { SetParaAlign(alignment); }; };
    // Capturing the parameter by reference binds to the Services field itself, so the rule stays
    // valid after this lambda returns and sees a callback that is set later. The argument must
    // therefore be a field that lives as long as the commands, not a temporary.
    auto service = [](const auto& given) { return [&given](A& a) { a.SetEnabled(static_cast<bool>(given)); }; };
    auto border = [this](TCellBorders kind) {
        return [this, kind](A& a) {
            ApplyBorders(kind);
            // The split item of the borders shows the kind applied last, and its main part applies it.
            ActionTBorders->SetImageIndex(a.ImageIndex());
        };
    };
    auto colorRule = [this](A& a) {
        a.SetEnabled(Editable());
        a.SetVisible(NoLibrary());
    };
    auto optionsRule = [this](A& a) { a.SetEnabled(static_cast<bool>(Services.showOptions)); };
    auto options = [this](int32_t page) {
        return [this, page](A&) {
            // Live spelling is restarted only when the dialog was accepted and spell checking is
            // on, so a checker that is switched off is not started by changing options.
            if (!Services.showOptions(page) || !SpellCheck()) return;
            LiveSpelling().Stop();
            LiveSpelling().Start();
        };
    };
    // The scheme commands do nothing in a designer's editor.
    auto scheme = [this](TDocAction::THandler rule) {
        // The designer test is made at each update, not once when the command is created.
        return [this, rule = std::move(rule)](A& a) {
            if (IsDtSchemeBrowser())
                UpdateScheme(a);
            else
                rule(a);
        };
    };
    auto schemeRun = [this](TDocAction::THandler run) {
        return [this, run = std::move(run)](A& a) {
            if (!IsDtSchemeBrowser()) run(a);
        };
    };

    ActionUndo = Make("ActionUndo", "Отменить изменения", 109, 0, [this](A& a) { a.SetEnabled(CanUndo()); },
                      [this](A&) { Undo(); });
    ActionRedo = Make("ActionRedo", "Вернуть изменения", 110, 0, [this](A& a) { a.SetEnabled(CanRedo()); },
                      [this](A&) { Redo(); });
    ActionCut = Make("ActionCut", "Вырезать", 101, 0, cutRule, [this](A&) { Cut(); });
    ActionCopy = Make("ActionCopy", "Копировать", 102, 0, [this](A& a) { a.SetEnabled(SelectionExists()); },
                      [this](A&) { Copy(); });
    ActionPaste = Make("ActionPaste", "Вставить", 103, 0, [this](A& a) { a.SetEnabled(ClipboardHasData() && Editable()); },
                       [this](A&) { Paste(); });
    ActionDelete = Make("ActionDelete", "Удалить", 107, 0, cutRule, [this](A&) {
        DeleteSelection();
        Reformat();
    });
    ActionSelectAll = Make("ActionSelectAll", "Выделить все", -1, 0, nullptr, [this](A&) { SelectAll(); });
    // With a library a text style belongs to a paragraph style. When that is not the style of the
    // current paragraph, the name is shown with a leading "!", an entry that ShowText adds to the
    // combo if needed. There is no execute handler: the choice itself arrives through
    // DoTStyleClick.
    ActionTStyle = Make("ActionTStyle", "Стиль текста", -1, 0, [this](A& a) {
        QString shown = TextStyleDisplayName(CurTextStyleNo());
        if (!NoLibrary() && Document().Style().GetParaStyleIdx(CurTextStyleNo()) != CurParaStyleNo()) shown.prepend(u'!');
        a.ShowText(shown);
        a.SetEnabled(Editable());
    }, nullptr);
    ActionPStyle = Make("ActionPStyle", "Стиль параграфа", -1, 0, [this](A& a) {
        a.ShowText(ParaStyleDisplayName(CurParaStyleNo()));
        a.SetEnabled(Editable());
        a.SetVisible(NoLibrary());
    }, nullptr);
    // The rule prepares what a click will do. Inside a list the Tag is -1 and ApplyList removes
    // the list; outside it is 1 and the list style with that index is applied. Caption and Tag are
    // set together, so the text matches the action.
    ActionLStyle = Make("ActionLStyle", "Список", 2251, 0, [this](A& a) {
        a.SetEnabled(Editable());
        const bool inList = ListMarker().ListNo >= 0;
        a.SetChecked(inList);
        a.SetCaption(inList ? QStringLiteral("Удалить список") : QStringLiteral("Вставить список"));
        a.SetTag(inList ? -1 : 1);
    }, [this](A& a) { ApplyList(static_cast<int32_t>(a.Tag())); });
    ActionLStyleEdit = Make("ActionLStyleEdit", "Стили списков", 2252, 0, [this](A& a) {
        a.SetEnabled(Editable() && Services.editListStyles);
    }, [this](A&) {
        // A negative result means the form changed nothing, so the document is neither marked as
        // modified nor laid out again.
        if (Services.editListStyles(Document()) < 0) return;
        SetModified(true);
        Format();
    });
    ActionFName = Make("ActionFName", "Имя шрифта", -1, 0, [this, editableNoLibrary](A& a) {
        a.ShowText(QString::fromStdString(FontName()));
        editableNoLibrary(a);
    }, nullptr);
    ActionFSize = Make("ActionFSize", "", -1, 0, [this, editableNoLibrary](A& a) {
        a.ShowText(QString::number(FontSize()));
        editableNoLibrary(a);
    }, nullptr);
    // The handler asks for the opposite of the checked state: on bold text the rule has set
    // checked, so the click calls SetFontBold(false). This depends on the triggered handler
    // restoring the rule's state after Qt has toggled the item.
    ActionFStyleB = Make("ActionFStyleB", "Жирный", 2211, 1, fontStyle(&TRVEditWrapper::FontBold),
                         [this](A& a) { SetFontBold(!a.Checked()); });
    ActionFStyleI = Make("ActionFStyleI", "Курсив", 2212, 2, fontStyle(&TRVEditWrapper::FontItalic),
                         [this](A& a) { SetFontItalic(!a.Checked()); });
    ActionFStyleU = Make("ActionFStyleU", "Подчеркнутый", 2213, 3, fontStyle(&TRVEditWrapper::FontUnderline),
                         [this](A& a) { SetFontUnderline(!a.Checked()); });
    ActionFStyleSup = Make("ActionFStyleSup", "Надстрочный", 2223, 0, fontStyle(&TRVEditWrapper::FontSuper),
                           [this](A& a) { SetFontSuper(!a.Checked()); });
    ActionFStyleSub = Make("ActionFStyleSub", "Подстрочный", 2222, 0, fontStyle(&TRVEditWrapper::FontSuber),
                           [this](A& a) { SetFontSuber(!a.Checked()); });
    // The Tag is the colour the main part of the button applies. The palette, the chooser and the
    // screen picker store their result there, so a later click repeats it.
    ActionFgColor = Make("ActionFgColor", "Цвет", 2219, 0, colorRule,
                         [this](A& a) { SetFontFgColor(static_cast<rt::TColor>(a.Tag())); });
    // Starting values equal to those of DoColorSetDefault; a change to one has to be made in the
    // other.
    ActionFgColor->SetTag(rt::clBlack);
    ActionBgColor = Make("ActionBgColor", "Цвет фона", 2218, 0, colorRule,
                         [this](A& a) { SetFontBgColor(static_cast<rt::TColor>(a.Tag())); });
    ActionBgColor->SetTag(rt::clNone);
    ActionAlignLeft = Make("ActionAlignLeft", "Выровнять влево", 2207, 4, align(rt::rvaLeft), setAlign(rt::rvaLeft));
    ActionAlignCenter =
        Make("ActionAlignCenter", "Выровнять по центру", 2208, 5, align(rt::rvaCenter), setAlign(rt::rvaCenter));
    ActionAlignRight = Make("ActionAlignRight", "Выровнять вправо", 2209, 6, align(rt::rvaRight), setAlign(rt::rvaRight));
    ActionAlignWidth =
        Make("ActionAlignWidth", "Выровнять по ширине", 2220, 7, align(rt::rvaJustify), setAlign(rt::rvaJustify));
    ActionShowSpecSym = Make("ActionShowSpecSym", "Отображать непечатаемые символы", 2214, 8,
                             [this](A& a) { a.SetChecked(ShowSpecSym()); }, [this](A& a) { SetShowSpecSym(!a.Checked()); });
    ActionOptimizeDoc = Make("ActionOptimizeDoc", "Сжатие рисунков", -1, 0, editable, [this](A&) {
        if (Questions.confirmOk(QString::fromUtf8(kOptimizeQuestion))) Optimize();
    });
    ActionPrint = Make("ActionPrint", "Печать документа", 3253, 9, nullptr, [this](A&) { ExecutePrint(*this); });
    ActionSpell = Make("ActionSpell", "Проверка орфографии", 2216, 10, [this](A& a) { a.SetChecked(SpellCheck()); },
                       [this](A& a) { SetSpellCheck(!a.Checked()); });
    // Same dialog as the general options, opened at page 1 instead of page 0.
    ActionSpellOptions = Make("ActionSpellOptions", "Настройки орфографии ...", 2221, 0, optionsRule, options(1));
    ActionOptions = Make("ActionOptions", "Настройки ...", 2221, 11, optionsRule, options(0));
    ActionFind = Make("ActionFind", "Поиск", 1120, 12, nullptr, [this](A&) { FFinder.ShowFind(); });
    ActionReplace = Make("ActionReplace", "Замена", 1122, 13, editable, [this](A&) { FFinder.ShowReplace(); });
    // As many columns are added as are selected: with three selected, three new ones appear to the
    // left. The row commands below count rows in the same way.
    ActionTInsColLeft = Make("ActionTInsColLeft", "Добавить столбцы слева", -1, 0, tableRule, [this](A&) {
        KeepCaret([](TDocumentTable& t) { t.InsertColsLeft(t.SelectedColsCount()); });
    });
    ActionTInsColRight = Make("ActionTInsColRight", "Добавить столбцы справа", -1, 0, tableRule, [this](A&) {
        KeepCaret([](TDocumentTable& t) { t.InsertColsRight(t.SelectedColsCount()); });
    });
    ActionTInsRowAbove = Make("ActionTInsRowAbove", "Добавить строки сверху", -1, 0, tableRule, [this](A&) {
        KeepCaret([](TDocumentTable& t) { t.InsertRowsAbove(t.SelectedRowsCount()); });
    });
    ActionTInsRowBelow = Make("ActionTInsRowBelow", "Добавить строки снизу", -1, 0, tableRule, [this](A&) {
        KeepCaret([](TDocumentTable& t) { t.InsertRowsBelow(t.SelectedRowsCount()); });
    });
    ActionTDelCols = Make("ActionTDelCols", "Удалить столбцы", -1, 0, tableRule, [this](A&) { DeleteTablePart(false); });
    ActionTDelRows = Make("ActionTDelRows", "Удалить строки", -1, 0, tableRule, [this](A&) { DeleteTablePart(true); });
    // The rule asks with the same argument that the merge itself uses, so the two must be changed
    // together.
    ActionTMerge = Make("ActionTMerge", "Объединить ячейки", -1, 0, [this](A& a) {
        auto* table = dynamic_cast<TDocumentTable*>(OuterItem());
        a.SetEnabled(Editable() && table && table->CanMergeSelectedCells(true));
    }, [this](A&) { KeepCaret([](TDocumentTable& t) { t.MergeSelectedCells(true); }); });
    ActionTSplit = Make("ActionTSplit", "Разбить ячейки", -1, 0, [this](A& a) {
        auto* table = dynamic_cast<TDocumentTable*>(OuterItem());
        a.SetEnabled(Editable() && table && table->IsMerged());
    }, [this](A&) { KeepCaret([](TDocumentTable& t) { t.UnmergeSelectedCells(true, true); }); });
    // The icon given here also decides the first action: 2446 maps to cbOuter, so the split item
    // applies the outer borders until another kind has been used.
    ActionTBorders = Make("ActionTBorders", "Границы", 2446, 0, tableRule,
                          [this](A& a) { ApplyBorders(BorderKindOfImage(a.ImageIndex())); });
    ActionTBrdNone = Make("ActionTBrdNone", "Без границ", 2449, 0, tableRule, border(cbNon));
    ActionTBrdAll = Make("ActionTBrdAll", "Все границы", 2446, 0, tableRule, border(cbOuter));
    ActionTBrdLeft = Make("ActionTBrdLeft", "Левая граница", 2442, 0, tableRule, border(cbLeft));
    ActionTBrdRight = Make("ActionTBrdRight", "Правая граница", 2443, 0, tableRule, border(cbRight));
    ActionTBrdTop = Make("ActionTBrdTop", "Верхняя граница", 2440, 0, tableRule, border(cbTop));
    ActionTBrdBottom = Make("ActionTBrdBottom", "Нижняя граница", 2441, 0, tableRule, border(cbBottom));
    ActionInsertPicture = Make("ActionInsertPicture", "Вставить изображение ...", 16, 14, [this](A& a) {
        a.SetEnabled(Editable() && HasNodePicker(Kernel()));
    }, [this](A&) {
        if (kiv::TKivNodeInfo info; PickNode(Kernel(), {kPictureNodeType}, 0, info)) InsertPicture(info.NodeID);
    });
    ActionInsertSign = Make("ActionInsertSign", "Вставить иконку ...", -1, 25, editable, [this](A&) {
        kiv::ComPtr<kiv::IImageSelector> selector = Kernel()->CreateImageSelector();
        int32_t image = 0;
        kiv::TImageSize size = kiv::size16x16;
        if (selector && selector->Execute(image, size)) InsertSign(image, size);
    });
    ActionInsertTable = Make("ActionInsertTable", "Вставить таблицу ...", 6, 15, [this](A& a) {
        a.SetEnabled(Editable() && Services.askTableSize);
    }, [this](A&) {
        // The callback is called without a test here. The rule disables the command when it is
        // empty, and Execute refuses a disabled command, so the check in the rule has to stay.
        if (int32_t rows = 0, cols = 0; Services.askTableSize(rows, cols)) InsertTable(rows, cols);
    });
    // The text of the link is the name of the chosen node, not the selection, unlike the Web link
    // and the link to this document.
    ActionInsertHyperlink = Make("ActionInsertHyperlink", "Вставить гиперссылку ...", 5, 16, [this](A& a) {
        a.SetEnabled(HyperlinkAllowed() && HasNodePicker(Kernel()));
    }, [this](A&) {
        if (kiv::TKivNodeInfo info; PickNode(Kernel(), {}, 0, info)) InsertHyperLink(info.Text, "", info.NodeID);
    });
    ActionInsertHyperlinkWeb = Make("ActionInsertHyperlinkWeb", "Вставить Web-гиперссылку ...", 45, 26, hyperlinkRule,
                                    [this](A&) { AskWebLink(); });
    // Node 0 with an empty address stands for the document itself; the Web link passes -1 with an
    // address instead.
    ActionInsertHyperlinkThis = Make("ActionInsertHyperlinkThis", "На этот документ", 31, 0, editable,
                                     [this](A&) { InsertHyperLink(LinkText(), "", 0); });
    ActionInsertPageBreak = Make("ActionInsertPageBreak", "Вставить разрыв страницы ...", -1, 0, editable,
                                 [this](A&) { InsertPageBreak(); });
    ActionCheckpoint = Make("ActionCheckpoint", "Установить якорь", 2227, 24, [this](A& a) {
        rt::TCustomRVItemInfo* item = CurItem();
        const bool anchored = item && item->Checkpoint;
        a.SetChecked(anchored);
        a.SetEnabled(!Editable() || anchored || SelectionExists());
    }, [this](A& a) {
        // Works as a toggle on the state the rule has set. The item is looked up again, because
        // the pointer the rule saw is not kept and the caret may be on an item without an anchor
        // by now.
        if (!a.Checked()) {
            SetCheckpoint("");
        } else if (rt::TCustomRVItemInfo* item = CurItem(); item && item->Checkpoint) {
            item->Checkpoint.reset();
            SetModified(true);
            Reformat();
        }
        // Refreshes the check mark at once, without waiting for the next update round.
        a.Update();
    });
    // The rule guards the handler, which uses FSpecSymsForm without a test of its own.
    ActionInsertSpecSym = Make("ActionInsertSpecSym", "Вставить символ...", 2226, 0, [this](A& a) {
        a.SetEnabled(Editable() && FSpecSymsForm);
    }, [this](A&) { FSpecSymsForm->ShowForm(); });
    ActionInsertTextParams = Make("ActionInsertTextParams", "Вставить параметр...", -1, 0, editable,
                                  [this](A&) { InsertTextParam(); });
    ActionViewScheme = Make("ActionViewScheme", "Просмотр схемы", 2224, 20, scheme([this](A& a) {
        a.SetVisible(true);
        a.SetEnabled(SchemeBrowserExists());
        a.SetChecked(SchemeBrowserExists() && SchemeBrowserVisible());
    }), schemeRun([this](A& a) {
        ViewScheme();
        // FRemarkEditing goes together with one override cursor. If the scheme is no longer
        // visible after ViewScheme, or the document is not editable, picking ends: the cursor is
        // restored and the flag cleared. Restoring only when the flag was set matters, since Qt
        // keeps override cursors on a stack and an extra restore would take off someone else's.
        const bool picking = FRemarkEditing && Editable() && SchemeBrowserVisible();
        if (FRemarkEditing && !picking) QGuiApplication::restoreOverrideCursor();
        FRemarkEditing = picking;
        a.Update();
    }));
    // The three lines depend on their order: enabled reads the visibility just set, and checked
    // reads the enabled state just set.
    ActionInsSchemeHyper = Make("ActionInsSchemeHyper", "Вставить гиперссылку на схему ...", 2225, 21, scheme([this](A& a) {
        a.SetVisible(SchemeBrowserExists());
        a.SetEnabled(Editable() && a.Visible());
        a.SetChecked(a.Enabled() && FRemarkEditing);
    }), schemeRun([this](A& a) {
        // A second click cancels the picking that the first one began. Both branches keep the flag
        // and the cursor stack in step: one cursor is pushed by starting and one is taken off by
        // stopping.
        if (FRemarkEditing) {
            FRemarkEditing = false;
            QGuiApplication::restoreOverrideCursor();
        } else {
            ViewScheme();
            QGuiApplication::setOverrideCursor(Qt::CrossCursor);
            BeginRemark();
        }
        a.SetChecked(FRemarkEditing);
    }));
    ActionShowAllSchemeHypers = Make("ActionShowAllSchemeHypers", "Показать все гиперссылки на схему", -1, 22,
                                     scheme([this](A& a) { a.SetVisible(SchemeBrowserExists() && !GetAllRemarks().empty()); }),
                                     schemeRun([this](A&) { ShowAllSchemeHyperLinks(GetAllRemarks()); }));
    ActionHideAllSchemeHypers = Make("ActionHideAllSchemeHypers", "Скрыть гиперссылки на схему", -1, 23, scheme([this](A& a) {
        a.SetVisible(SchemeBrowserExists() && SchemeBrowserVisible() && (Editable() || !GetAllRemarks().empty()));
    }), schemeRun([this](A&) { HideAllSchemeHyperLinks(); }));
    ActionSaveToFile = Make("ActionSaveToFile", "Сохранить в файл ...", 117, 17, nullptr, [this](A&) { ExecuteSaveToFile(*this); });
    // Without an OnGetId callback the viewer gets -1 as the document's id.
    ActionShowDocument = Make("ActionShowDocument", "Запустить на просмотр ...", 113, 18, service(Services.showBrowser),
                              [this](A&) { Services.showBrowser(Title(), OnGetId ? OnGetId() : -1); });
    // UpdateFFEdit runs after the enabled state is set, so it can override it.
    ActionFFEdit = Make("ActionFFEdit", "Запустить документ в отдельной вкладке ...", 31, 19, [this](A& a) {
        a.SetEnabled(static_cast<bool>(Services.launchExternal));
        UpdateFFEdit(a);
    }, [this](A&) { Services.launchExternal(Title()); });
    ActionGlobalEdit = Make("ActionGlobalEdit", "Редактировать в отдельной вкладке ...", -1, 27,
                            [this](A& a) { a.SetEnabled(HasGlobalEdit()); }, [this](A&) { ExecuteGlobalEdit(); });
    // The selector opens at the library attached now. Cancelling keeps it, since the id is set
    // only after a successful choice.
    ActionStyleLib = Make("ActionStyleLib", "Подключить библиотеку стилей ...", 3655, 0,
                          [this](A& a) { a.SetEnabled(HasNodePicker(Kernel())); }, [this](A&) {
        if (kiv::TKivNodeInfo info; PickNode(Kernel(), {kStyleLibraryNodeType}, StyleLibraryID(), info))
            SetStyleLibraryID(info.NodeID);
    });
    // A library id of 0 means none, so setting it detaches the current one. The question comes
    // first because the bindings of styles cannot be regained by attaching the library again.
    ActionDelStyleLib = Make("ActionDelStyleLib", "Отключить библиотеку стилей ...", 3655, 0, [this](A& a) {
        a.SetEnabled(!NoLibrary() && Editable());
    }, [this](A&) {
        if (Questions.confirmYes(QString::fromUtf8(kUnbindQuestion))) SetStyleLibraryID(0);
    });
    // Code page 0 is UTF-8 and 1 is Windows-1251. Both commands are disabled while the document
    // has unsaved changes.
    ActionCodePageUtf8 = Make("ActionCodePageUtf8", "UTF8", -1, 0, [this](A& a) {
        a.SetEnabled(!Modified());
        a.SetChecked(GetCodePage() == 0);
    }, [this](A&) { SetCodePage(0); });
    ActionCodePageWin1251 = Make("ActionCodePageWin1251", "Windows-1251", -1, 0, [this](A& a) {
        a.SetEnabled(!Modified());
        a.SetChecked(GetCodePage() == 1);
    }, [this](A&) { SetCodePage(1); });
}

// Deletes the selected rows or columns and, if nothing is left of the table, the table item too.
// The operation reports that through all, captured by reference and read after KeepCaret has
// returned.
void TDocumentCoreActioned::DeleteTablePart(bool rows) {
    bool all = false;
    rt::TRVTableItemInfo* now = KeepCaret([rows, &all](TDocumentTable& t) {
        if (rows)
            t.DeleteSelectedRows(all);
        else
            t.DeleteSelectedCols(all);
    });
    if (!all || !now) return;
    // The table has no cells left: the table item goes.
    rt::TRtEditor& ed = *Editor();
    // Finds the table by address in one list of items. After the change the caret may sit in a
    // nested cell, so the loop below leaves cell after cell until the current list holds the table
    // or the outermost level is reached. If it is not found there either, nothing more is deleted.
    auto holds = [now](const rt::TCustomRVData& list) {
        for (size_t i = 0; i < list.ItemCount(); ++i)
            if (&list.Item(i) == now) return std::optional<size_t>(i);
        return std::optional<size_t>();
    };
    while (!holds(ed.InplaceData()) && !ed.InplaceChain().empty()) ed.LeaveCell();
    if (const std::optional<size_t> at = holds(ed.InplaceData())) {
        // Offsets 0 to 1 span the whole item, so deleting this selection removes the table itself
        // and not the contents of a cell.
        ed.SetSelection({&ed.InplaceData(), *at, 0}, {&ed.InplaceData(), *at, 1});
        DeleteSelection();
        Format();
    }
}

// ---- Keys and the popup menu.


bool TDocumentCoreActioned::HandleKeyDown(QKeyEvent& event) {
    // The keypad flag is dropped so that a key from the numeric pad is compared like the same key
    // elsewhere. The modifiers must match exactly: Ctrl+Shift+F does not start a search.
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    TDocAction* run = nullptr;
    if (mods == Qt::NoModifier) {
        // F3 is consumed only when RepeatFind reports success; otherwise it goes on to the base
        // class.
        if (event.key() == Qt::Key_F3 && FFinder.RepeatFind()) return true;
        if (event.key() == Qt::Key_F7) run = ActionSpell;
    } else if (mods == Qt::ControlModifier) {
        if (event.key() == Qt::Key_F) run = ActionFind;
        if (event.key() == Qt::Key_R) run = ActionReplace;
        if (event.key() == Qt::Key_V) run = ActionPaste;
    }
    if (run) {
        // A key can arrive before any update round, so the rule runs here to give Execute a
        // current state. If the command refuses, the base class gets the key: Ctrl+V with an empty
        // clipboard is handled there.
        run->Update();
        if (run->Execute()) return true;
    }
    return TDocumentCore::HandleKeyDown(event);
}

// The rules run first, because both the choice of submenus and the look of the entries depend on
// the states they set.
void TDocumentCoreActioned::ExtendPopupMenu(QMenu& menu) {
    UpdateActions();
    // The insert, delete and border commands share one rule with this command, so its state stands
    // for them. Merge and split have rules of their own and may appear disabled in the submenu.
    if (ActionTInsColLeft->Enabled()) {
        QMenu* table = menu.addMenu(QStringLiteral("Таблица"));
        // The borders as a submenu shown with the kind applied last: its first entry applies that
        // kind again, the others apply their own.
        QMenu* borders = table->addMenu(ActionTBorders->Item()->icon(), ActionTBorders->Caption());
        borders->addAction(ActionTBorders->Item());
        borders->addSeparator();
        for (TDocAction* kind : {ActionTBrdNone, ActionTBrdAll, ActionTBrdLeft, ActionTBrdRight, ActionTBrdTop, ActionTBrdBottom})
            borders->addAction(kind->Item());
        for (TDocAction* a : {ActionTInsColLeft, ActionTInsColRight, ActionTInsRowAbove, ActionTInsRowBelow})
            table->addAction(a->Item());
        table->addSeparator();
        table->addAction(ActionTDelCols->Item());
        table->addAction(ActionTDelRows->Item());
        table->addSeparator();
        table->addAction(ActionTMerge->Item());
        table->addAction(ActionTSplit->Item());
    }
    // Adding an existing action to a menu does not transfer ownership, so the menu can be
    // destroyed without harming the commands. Commands hidden by their rules are added too, and Qt
    // leaves them out of the display.
    for (TDocAction* a : {ActionCut, ActionCopy, ActionPaste, ActionDelete, ActionSelectAll}) menu.addAction(a->Item());
    menu.addSeparator();
    menu.addAction(ActionInsertSpecSym->Item());
    menu.addSeparator();
    menu.addAction(ActionFind->Item());
    menu.addAction(ActionReplace->Item());
    menu.addSeparator();
    menu.addAction(ActionShowAllSchemeHypers->Item());
    menu.addAction(ActionHideAllSchemeHypers->Item());
    if (HasCodePage()) {
        menu.addSeparator();
        QMenu* codePage = menu.addMenu(QStringLiteral("Кодировка"));
        codePage->addAction(ActionCodePageUtf8->Item());
        codePage->addAction(ActionCodePageWin1251->Item());
    }
    if (!FFEditMode_) {
        menu.addSeparator();
        menu.addAction(ActionFFEdit->Item());
    }
}

// The focused editor receives the symbols chosen in the form, through InsertSpecSymbol. With
// several editors open this moves the target from one to the next, and losing focus withdraws it.
void TDocumentCoreActioned::focusInEvent(QFocusEvent* event) {
    TDocumentCore::focusInEvent(event);
    if (FSpecSymsForm) FSpecSymsForm->SetInserter(this);
}

void TDocumentCoreActioned::focusOutEvent(QFocusEvent* event) {
    TDocumentCore::focusOutEvent(event);
    if (FSpecSymsForm) FSpecSymsForm->SetInserter(nullptr);
}

// ---- Pickers.

QString TDocumentCoreActioned::TextStyleDisplayName(int32_t style) {
    // A standard style shows its own name. For a link style the answer also depends on the caret:
    // if the current item is not a scheme link, the name gets a leading "!". Other styles share
    // one label for user formatting.
    const rt::TFontInfo& info = GetTextStyle(style);
    if (info.Standard) return QString::fromStdString(info.StyleName);
    if (info.Jump) return IsSchemeLink(CurItem()) ? QStringLiteral("Гиперссылка") : QStringLiteral("!Гиперссылка");
    return QStringLiteral("<польз. стиль>");
}

QString TDocumentCoreActioned::ParaStyleDisplayName(int32_t style) {
    const rt::TParaInfo& info = GetParaStyle(style);
    return info.Standard ? QString::fromStdString(info.StyleName) : QStringLiteral("<польз. стиль>");
}

// The style number is stored as item data because skipped styles make rows and numbers differ: if
// style 1 is a link style between standard styles 0 and 2, the second row carries 2. With a
// library attached, styles without a base style are left out.
void TDocumentCoreActioned::FillTextStyles(QComboBox* combo) {
    combo->clear();
    for (int32_t i = 0; i < TextStylesCount(); ++i) {
        const rt::TFontInfo& info = GetTextStyle(i);
        if (info.Standard && !info.Jump && (info.BaseStyleNo >= 0 || NoLibrary()))
            combo->addItem(QString::fromStdString(info.StyleName), i);
    }
}

void TDocumentCoreActioned::DoTStylePopup(QComboBox* combo) { FillTextStyles(combo); }

// Looks at the items of the innermost list being edited, from the start of the selection to its
// end inclusive. Stops at the first item in another paragraph style.
bool TDocumentCoreActioned::SelectionInOtherParaStyle(int32_t paraStyle) const {
    rt::TRtEditor& ed = *Editor();
    const rt::TCustomRVData& list = ed.InplaceData();
    rt::TRtPos start, end;
    ed.GetSelectionBounds(start, end);
    // In an empty list the subtraction wraps to a huge number; the second condition of the loop
    // then keeps it from reading any item.
    const size_t last = std::min(end.item, list.ItemCount() - 1);
    for (size_t i = start.item; i <= last && i < list.ItemCount(); ++i)
        if (list.Item(i).ParaNo != paraStyle) return true;
    return false;
}

void TDocumentCoreActioned::DoTStyleClick(QComboBox* combo) {
    if (!Editor() || combo->currentIndex() < 0) return;
    const int32_t style = combo->currentData().toInt();
    if (style < 0 || style >= TextStylesCount()) return;
    // With a library the text style brings its paragraph style along. If part of the selection has
    // another one, the user is asked, and a refusal leaves both kinds of style unchanged. The
    // paragraph style is applied before the text style, so the chosen text style is the last to
    // take effect.
    if (!NoLibrary()) {
        const int32_t para = Document().Style().GetParaStyleIdx(style);
        if (SelectionInOtherParaStyle(para)) {
            if (!Questions.confirmOk(QString::fromUtf8(kParaStyleQuestion))) return;
            ApplyParaStyle(para);
        }
    }
    ApplyTextStyle(style);
    // Returns the keyboard from the combo to the text, so typing continues with the new style.
    setFocus();
}

void TDocumentCoreActioned::DoPStylePopup(QComboBox* combo) {
    combo->clear();
    for (int32_t i = 0; i < ParaStylesCount(); ++i)
        if (const rt::TParaInfo& info = GetParaStyle(i); info.Standard) combo->addItem(QString::fromStdString(info.StyleName));
}

void TDocumentCoreActioned::DoPStyleClick(QComboBox* combo) {
    const int32_t style = combo->currentIndex();
    if (!Editor() || style < 0 || style >= ParaStylesCount()) return;
    ApplyParaStyle(style);
    setFocus();
}

// Rebuilds the menu at each opening. Clearing deletes the entries the menu owns; the item of
// ActionLStyleEdit belongs to its command and survives. Without a document the styles are left out
// and just the edit entry is shown.
void TDocumentCoreActioned::DoLStylePopup(QMenu* item, bool /*fromLink*/) {
    item->clear();
    if (Editor()) {
        auto* group = new QActionGroup(item);
        // Negative outside a list, in which case no entry is checked.
        const int32_t current = ListMarker().ListNo;
        for (int32_t i = 0; i < ListStylesCount(); ++i) {
            const rt::TRVListInfo& list = GetListStyle(i);
            // A style without levels cannot be shown, as the icon below is chosen from the first
            // level.
            if (list.Levels.empty()) continue;
            QAction* entry = item->addAction(QString::fromStdString(list.StyleName));
            entry->setData(i);
            entry->setCheckable(true);
            entry->setActionGroup(group);
            entry->setChecked(i == current);
            const int32_t image = list.Levels[0].ListType == rt::rvlstDecimal ? kNumberedListImage : kBulletListImage;
            entry->setProperty("ImageIndex", image);
            entry->setIcon(kiv::platform::ImageListIcon(
                dynamic_cast<const kiv::platform::TImageList*>(ActionLStyleEdit->Images()), image));
            // The index is captured by value, so the entry applies its own style after the loop
            // has moved on. Skipped styles do not matter, because i is the style index and not the
            // row.
            connect(entry, &QAction::triggered, this, [this, i] { kiv::AppUi::RunGuarded([this, i] { ApplyList(i); }); });
        }
    }
    item->addSeparator();
    item->addAction(ActionLStyleEdit->Item());
}

void TDocumentCoreActioned::DoFNamePopup(QComboBox* combo) {
    combo->clear();
    combo->addItems(EditorFontNames());
}

void TDocumentCoreActioned::DoFNameClick(QComboBox* combo) {
    if (Editor()) SetFontName(combo->currentText().toStdString());
    setFocus();
}

void TDocumentCoreActioned::DoFSizePopup(QComboBox* combo) {
    combo->clear();
    combo->addItems(EditorFontSizes());
}

// The text may be typed by hand. " 12 " sets 12, while "abc" or "12.5" is not a whole number and
// leaves the font as it is; the focus goes back to the text in both cases.
void TDocumentCoreActioned::DoFSizeClick(QComboBox* combo) {
    bool integer = false;
    const int size = combo->currentText().trimmed().toInt(&integer);
    // A size of no points is no font.
    if (Editor() && integer && size > 0) SetFontSize(size);
    setFocus();
}

void TDocumentCoreActioned::DoFSizeChange(QComboBox* combo) { DoFSizeClick(combo); }

// Paints the current colour as a bar over the lower part of the icon. A background of clNone has
// nothing to show, so no bar is drawn.
void TDocumentCoreActioned::DoColorDrawImage(TDocAction* action, QPainter& painter, const QRect& imageRect) {
    KIV_ASSERT_MSG(action == ActionFgColor || action == ActionBgColor, "not a colour item");
    const auto color = static_cast<rt::TColor>(action->Tag());
    if (color == rt::clNone) return;
    const int m = (imageRect.height() - kColorImageSize) / 2;
    // The bar's right and bottom edges are outside it.
    const int right = imageRect.x() + imageRect.width(), bottom = imageRect.y() + imageRect.height();
    // QRect built from two points includes the second one, hence the -1. For a 24 by 24 rectangle
    // at the origin m is (24 - 16) / 2 = 4, and the bar runs from (4, 16) to (19, 19), which is 16
    // wide and 4 high.
    const QRect bar(QPoint(imageRect.x() + m, bottom - m - kColorBarHeight), QPoint(right - m - 1, bottom - m - 1));
    painter.fillRect(bar, ReadOnly() ? QColor(Qt::gray) : kiv::ColorOfTColor(color));
}

// The colour goes into the Tag before it is applied, so the button's bar and its next click use
// the same value.
void TDocumentCoreActioned::DoColorPaletteChange(TDocAction* action, rt::TColor color) {
    KIV_ASSERT_MSG(action == ActionFgColor || action == ActionBgColor, "not a colour item");
    action->SetTag(color);
    ApplyColor(*action, color);
}

void TDocumentCoreActioned::DoColorChooserClick(TDocAction* action) {
    KIV_ASSERT_MSG(action == ActionFgColor || action == ActionBgColor, "not a colour item");
    auto color = static_cast<rt::TColor>(action->Tag());
    // On cancel neither the Tag nor the text changes.
    if (!Questions.chooseColor(color)) return;
    action->SetTag(color);
    ApplyColor(*action, color);
}

void TDocumentCoreActioned::DoColorScreenClick(TDocAction* action) {
    KIV_ASSERT_MSG(action == ActionFgColor || action == ActionBgColor, "not a colour item");
    // clNone from the screen picker means no colour was taken, so it cannot be used to clear the
    // background; DoColorSetDefault does that.
    const rt::TColor color = Questions.pickFromScreen();
    if (color == rt::clNone) return;
    action->SetTag(color);
    ApplyColor(*action, color);
}

// Resets text to black or background to none, and also the Tag, so the main part of the button
// applies the default from then on.
void TDocumentCoreActioned::DoColorSetDefault(TDocAction* action) {
    KIV_ASSERT_MSG(action == ActionFgColor || action == ActionBgColor, "not a colour item");
    const rt::TColor color = action == ActionFgColor ? rt::clBlack : rt::clNone;
    action->SetTag(color);
    ApplyColor(*action, color);
}

}  // namespace pagora
