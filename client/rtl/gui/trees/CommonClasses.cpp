/*
 * Shared helpers for tree grids, designers and menus, the largest being the tree node with a
 * three-state check box. A grid event enters through HandleGridEvent, which finds the nodes
 * concerned and calls their key or mouse methods, and these end in SetChecked. From there a change
 * runs down to the leaves, and SetChecked3 carries the result up by having each parent recount its
 * children. The counter settingChildren_ holds a parent's recount back while its own children are
 * being set in bulk.
 */
#include "rtl/gui/trees/CommonClasses.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <exception>
#include <vector>

#include "platform/ui/ImageList.h"
#include "rtl/core/objects/CoreObjects.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

// ---------------------------------------------------------------------------------------------
// Script names

namespace {

bool IsScriptLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || (c >= u'А' && c <= u'я');
}

}  // namespace

// Returns the message for the first problem found, or an empty string for an acceptable name; an
// empty name is accepted as well. Digits pass the loop at any position, so a leading one is caught
// by the separate test at the end: "1ab" fails there, while "a-b" fails in the loop at position 2
// with code 45.
std::string CheckScriptName(const std::string& Name) {
    const QString name = QString::fromStdString(Name);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if ((c >= u'0' && c <= u'9') || IsScriptLetter(c)) continue;
        // A character beyond the basic plane is shown whole, with the code of its first half.
        const qsizetype width = name[i].isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        return Name + " - обнаружены недопустимые символы.\r\n" + "\"" + name.mid(i, width).toStdString() + "\"" +
               " позиция: " + std::to_string(i + 1) + " код: " + std::to_string(static_cast<int>(c)) +
               "Допустимыми являются только:\r\n" + " - буквы английского и русского алфавитов\r\n" + " - цифры\r\n" +
               " - символ подчеркивания.";
    }
    if (!name.isEmpty() && !IsScriptLetter(name[0].unicode()))
        return "Имя должно начинаться с буквы или символа подчеркивания.";
    return {};
}

// ---------------------------------------------------------------------------------------------
// Constraint violations

int FindConstraintViolation(const TConstraintViolationDynArray& Violations, int32_t datasourceId, int32_t fieldId) {
    // With several violations of the same field the lowest index is returned.
    for (size_t i = 0; i < Violations.size(); ++i)
        if (Violations[i].datasourceId == datasourceId && Violations[i].fieldId == fieldId) return static_cast<int>(i);
    return -1;
}

// Searches the child widgets depth first and returns the first index that is not negative, or -1.
// A widget with a handler answers for everything inside it, so the search does not go below it.
int CheckConstraintViolationInto(QWidget* Control, const TConstraintViolationDynArray& Violations) {
    if (!Control) return -1;
    for (QObject* child : Control->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Child dialogs are separate windows and are left out. isHidden() looks at the widget's
        // own state, so children of a form that is not on screen yet are still searched.
        if (!widget || widget->isWindow() || widget->isHidden()) continue;
        const ComPtr<IConstraintViolationHandler> handler = QueryObject<IConstraintViolationHandler>(widget);
        const int index = handler ? handler->HandleConstraintViolations(Violations)
                                  : CheckConstraintViolationInto(widget, Violations);
        if (index >= 0) return index;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Pages of nodes

bool TryShowPageByNodeID(IKivoraKernel* Kernel, IMultipageDesigner* Designer, double NodeID, bool& Flag) {
    // When the designer shows the page, Flag is left untouched and the kernel is not needed, so
    // the caller must give Flag a value beforehand.
    if (Designer && Designer->ShowPageByNodeID(NodeID)) return true;
    KIV_ASSERT(Kernel != nullptr);
    const ComPtr<ITreeManipulator> metabase = GetKernelComponent<ITreeManipulator>(Kernel, "metabase");
    KIV_ASSERT(metabase);
    const TLockNodeResult r = metabase->TryLockNode(NodeID);
    // Three outcomes leave here: a lock taken gives false with Flag true, a cancelled one gives
    // true with Flag false, and the rest give false with Flag false. A lock that was taken is not
    // released here.
    Flag = r == nlSucceed;
    return r == nlCancelled;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void DrawAlignedText(QPainter& Canvas, const QRect& Rect, const QString& Text, Qt::Alignment Alignment) {
    const QFontMetrics metrics(Canvas.font(), Canvas.device());
    const int free = Rect.width() - metrics.horizontalAdvance(Text);
    int dx = 0;
    if (Alignment & Qt::AlignRight)
        dx = free;
    else if (Alignment & Qt::AlignHCenter)
        dx = free / 2;
    // Text wider than the rectangle starts at its left edge and is cut on the right. With a width
    // of 100, a text of 60 leaves 40 free, so it moves by 40 for right and 20 for centre; a text
    // of 130 gives -30, which becomes 0.
    dx = std::max(0, dx);
    const int top = Rect.top() + std::max(0, Rect.height() - metrics.height()) / 2;
    Canvas.save();
    // Intersecting keeps the clip the caller has already set in force.
    Canvas.setClipRect(Rect, Qt::IntersectClip);
    Canvas.drawText(QPoint(Rect.left() + dx, top + metrics.ascent()), Text);
    Canvas.restore();
}

// ---------------------------------------------------------------------------------------------
// TGridNodeCheck

TGridNodeCheck::TGridNodeCheck(QObject* AOwner, const platform::TImageList* img_list)
    : TGridNodeEx(AOwner), f_Images(img_list) {
    KIV_ASSERT(img_list != nullptr);
}

// The count of exceptions in flight is remembered so that the destructor can tell an exception
// thrown during this batch from one that was already unwinding when it began.
TGridNodeCheck::TChildrenBatch::TChildrenBatch(TGridNodeCheck* node)
    : node_(node), exceptions_(std::uncaught_exceptions()) {
    ++node_->settingChildren_;
}

// Only the outermost batch recounts, and not when the scope is left by an exception. The recount
// calls the fOnCheck handler, which may throw, hence noexcept(false); a throw during unwinding
// would end the program.
TGridNodeCheck::TChildrenBatch::~TChildrenBatch() noexcept(false) {
    if (--node_->settingChildren_ == 0 && std::uncaught_exceptions() == exceptions_) node_->ChildrenStateChanged();
}

// A node with children takes no state directly: the value goes to its children and its own state
// follows from theirs.
void TGridNodeCheck::SetChecked(bool Value) {
    // A childless node owned directly by the grid can only be unchecked this way.
    if (qobject_cast<TTreeGrid*>(Owner()) && Count() == 0) Value = false;
    if (Count() > 0) {
        // The children's own changes would each recount this node; it is recounted once at the end.
        const TChildrenBatch batch(this);
        for (int i = 0; i < Count(); ++i)
            if (auto* child = dynamic_cast<TGridNodeCheck*>(Items(i))) child->SetChecked(Value);
    } else if (AllowCheck) {
        SetChecked3(Value ? csChecked : csUnchecked);
    }
}

void TGridNodeCheck::SetChecked3(TCheckState State) {
    // Stopping on an unchanged state also ends the climb through the parents, as nothing above can
    // differ then. A node without AllowCheck keeps its state and passes nothing up.
    if (State == f_Checked || !AllowCheck) return;
    // Stored before the handler runs, so fOnCheck already sees the new state; the parent is
    // recounted only after it.
    f_Checked = State;
    if (fOnCheck) fOnCheck(this);
    Invalidate();
    if (auto* parent = dynamic_cast<TGridNodeCheck*>(Parent()); parent && parent->settingChildren_ == 0)
        parent->ChildrenStateChanged();
}

// Weighs a checked child as 2 and a half-checked one as 1, then compares the sum with twice the
// child count. Of three children, checked, half and unchecked give 3, which is neither 0 nor 6, so
// the node is half-checked. Without children the sum is 0 and the node becomes unchecked.
void TGridNodeCheck::ChildrenStateChanged() {
    int64_t sum = 0;
    for (int i = 0; i < Count(); ++i)
        if (auto* child = dynamic_cast<TGridNodeCheck*>(Items(i)))
            sum += child->f_Checked == csChecked ? 2 : child->f_Checked == csHalfChecked ? 1 : 0;
    SetChecked3(sum == 0 ? csUnchecked : sum == 2 * static_cast<int64_t>(Count()) ? csChecked : csHalfChecked);
}

void TGridNodeCheck::SetParent(TGridNode* Value) {
    // The base call comes first because the recount reads the new parent's child list.
    TGridNodeEx::SetParent(Value);
    if (auto* parent = dynamic_cast<TGridNodeCheck*>(Value); parent && parent->settingChildren_ == 0)
        parent->ChildrenStateChanged();
}

int TGridNodeCheck::GetImageSize(QPainter&, TGridDrawState) {
    // Must agree with the steps DrawImage makes: one kImageWidth for the check box and one for the
    // node's own image, each only when present.
    return (AllowCheck ? kImageWidth : 0) + (ImageIndex > IMG_NONE ? kImageWidth : 0);
}

void TGridNodeCheck::DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState) {
    const int y = Rect.top() + (Rect.height() - f_Images->Height()) / 2 - 1;
    int x = Rect.left();
    if (AllowCheck) {
        // The state is added to the base index, so the list must hold the check box images side by
        // side in the order of TCheckState.
        f_Images->Draw(Canvas, x, y, IMG_CHECKS_BASE + f_Checked);
        x += kImageWidth;
    }
    if (ImageIndex > IMG_NONE) f_Images->Draw(Canvas, x, y, ImageIndex);
}

void TGridNodeCheck::KeyDown(platform::TVirtualKey& Key, platform::TShiftState) {
    if (Key == platform::VK_RETURN) {
        if (fOnEnter) fOnEnter(this);
    } else if (Key == platform::VK_SPACE) {
        SetChecked(!Checked());
    }
}

void TGridNodeCheck::MouseDown(Qt::MouseButton Button, platform::TShiftState, int X, int) {
    // X counts from the node's left edge. The check zone toggles here, and MouseDblClick takes
    // only the area beyond it, so a double click on the check box does not call fOnEnter.
    if (Button == Qt::LeftButton && X < kCheckZone && AllowCheck) SetChecked(!Checked());
}

void TGridNodeCheck::MouseDblClick(platform::TShiftState, int X, int) {
    if (X >= kCheckZone && fOnEnter) fOnEnter(this);
}

void TGridNodeCheck::HandleGridEvent(QEvent* event) {
    auto* grid = qobject_cast<TTreeGrid*>(Owner());
    if (!grid) return;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const platform::TShiftState shift = platform::ShiftStateFromQt(key->modifiers());
        // The nodes are gathered before any of them is called, so a handler that changes the
        // selection does not disturb the loop.
        std::vector<TGridNodeCheck*> targets;
        if (auto* current = dynamic_cast<TGridNodeCheck*>(grid->SelectedNode())) targets.push_back(current);
        TSelectedNodes& selection = grid->SelectedNodes();
        for (int i = 0; i < selection.Count(); ++i)
            if (auto* node = dynamic_cast<TGridNodeCheck*>(selection.Items(i))) targets.push_back(node);
        for (TGridNodeCheck* node : targets) {
            // Made anew for each node, since KeyDown takes the key by reference and a change by
            // one node must not reach the next.
            platform::TVirtualKey vk = platform::VirtualKeyFromQt(key->key());
            node->KeyDown(vk, shift);
        }
        return;
    }
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) return;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = mouse->position().toPoint();
    TTreeHitTestInfo hit;
    grid->GetHitTestInfoAt(pos.x(), pos.y(), hit);
    auto* node = dynamic_cast<TGridNodeCheck*>(hit.node);
    if (!node) return;
    const platform::TShiftState shift = platform::ShiftStateFromQt(mouse->modifiers(), mouse->buttons());
    // Nodes expect coordinates relative to their own rectangle: a click at 130 on a node starting
    // at 120 arrives as 10.
    const int x = pos.x() - hit.node_rect.left(), y = pos.y() - hit.node_rect.top();
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (mouse->button() == Qt::LeftButton) node->MouseDblClick(shift, x, y);
    } else if (mouse->button() == Qt::LeftButton) {
        node->MouseDown(Qt::LeftButton, shift, x, y);
    } else if (mouse->button() == Qt::RightButton) {
        // A right click selects the node and makes it current before the node hears of it.
        grid->SelectedNodes().Add(node);
        grid->SetSelectedNode(node);
        node->MouseDown(Qt::RightButton, shift, x, y);
    }
}

// ---------------------------------------------------------------------------------------------
// TMenuModifier

TMenuModifier::TMenuModifier(QMenu* menu_items) : f_Items(menu_items) { KIV_ASSERT(menu_items != nullptr); }

void TMenuModifier::AddMenuItem(const std::string& Caption, TClickEvent OnClick, int32_t ImageIndex) {
    auto* item = new QAction(QString::fromStdString(Caption), f_Items);
    item->setProperty(kImageIndexProperty, ImageIndex);
    // An item without a handler is shown disabled. The action is a child of the menu and goes away
    // with it, as addAction takes no ownership.
    item->setEnabled(static_cast<bool>(OnClick));
    if (OnClick) QObject::connect(item, &QAction::triggered, item, [item, OnClick] { OnClick(item); });
    f_Items->addAction(item);
}

void TMenuModifier::AddSeparator() { f_Items->addSeparator(); }

void TMenuModifier::AddSubmenu(const std::string& Caption, ComPtr<IDesignMenuModifier>& SubMenu, int32_t ImageIndex) {
    // addMenu does not take ownership, so the parent given here is what frees the submenu.
    auto* sub = new QMenu(QString::fromStdString(Caption), f_Items);
    sub->menuAction()->setProperty(kImageIndexProperty, ImageIndex);
    f_Items->addMenu(sub);
    SubMenu = ComPtr<IDesignMenuModifier>(new TMenuModifier(sub));
}

// ---------------------------------------------------------------------------------------------
// List markers

ComPtr<THolder> GetMarkerFont(const TRichTextMarkerSource& data, int markerIndex) {
    // Looks past the marker for the item whose style it should follow. The first item with a style
    // is only a fallback, and the first one that also has text wins: after a marker at 3, with no
    // style at 4, an empty text at 5 and "abc" at 6, item 6 is chosen.
    int chosen = -1;
    for (int i = markerIndex + 1; i < data.ItemCount(); ++i) {
        if (data.ItemStyleNo(i) < 0) continue;
        if (chosen < 0) chosen = i;
        if (!data.ItemText(i).isEmpty()) {
            chosen = i;
            break;
        }
    }
    // The list level's own font is lent, not owned, so the holder must not free it, and the holder
    // must not be used after that font is gone. The font built below belongs to its holder.
    if (chosen < 0) return ComPtr<THolder>(new THolder(data.ListLevelFont(markerIndex), false));
    const TRichTextFont& style = data.TextStyleFont(data.ItemStyleNo(chosen));
    auto* font = new TRichTextFont;
    font->font.setFamily(style.font.family());
    // QFont reports a point size of -1 when the size was set in pixels, so the pixel size is
    // copied in that case.
    if (style.font.pointSizeF() > 0)
        font->font.setPointSizeF(style.font.pointSizeF());
    else
        font->font.setPixelSize(style.font.pixelSize());
    font->font.setBold(style.font.bold());
    font->font.setItalic(style.font.italic());
    font->color = style.color;
    font->charset = style.charset;
    return ComPtr<THolder>(new THolder(font, true));
}

// ---------------------------------------------------------------------------------------------
// THolder, TProcAction

THolder::~THolder() {
    // free_ is called only for an owned object; a lent one is left to its owner.
    if (f_AutoRelease) free_(f_Object);
}

TProcAction::TProcAction(QObject* AOwner, std::function<void()> AProc, const QString& ACaption, const QString& AHint)
    : QAction(ACaption, AOwner), _proc(std::move(AProc)) {
    setToolTip(AHint);
    setStatusTip(AHint);
    connect(this, &QAction::triggered, this, [this] { Execute(); });
}

// Runs both on the triggered signal and when called directly; the result tells whether there was a
// procedure to run.
bool TProcAction::Execute() {
    if (!_proc) return false;
    _proc();
    return true;
}

}  // namespace kiv
