/*
 * Implements the text editor that a grid lays over one of its cells. The grid supplies the mask,
 * length limit and text for the cell, and user edits go back to it through UpdateEditingText. A
 * key enters at keyPressEvent, is sorted in KeyDown into navigation for the grid or editing, and
 * then reaches CharPress, where the grid has first claim on the character and an attached pick
 * list may complete it. Calls into the grid that may end in a refused commit run through its
 * Guarded.
 */
#include "rtl/gui/grids/InplaceEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>

#include "platform/ui/KeyCodes.h"
#include "rtl/gui/grids/GridsKx.h"
#include "rtl/gui/grids/PickLists.h"
#include "rtl/gui/forms/TopLevelForm.h"

namespace kiv {

using namespace platform;

TInplaceEdit::TInplaceEdit(QWidget* AOwner) : TNumEdit(AOwner) {
    setFrame(false);
    // Tab traversal cannot land here; the editor gets the focus by a click or from PlaceAt.
    setFocusPolicy(Qt::ClickFocus);
    setVisible(false);
    menu_ = new QMenu(this);
    miCut = menu_->addAction(QStringLiteral("Вырезать\tCtrl+X"), this, [this] {
        if (EditCanModify()) cut();
    });
    miCopy = menu_->addAction(QStringLiteral("Копировать\tCtrl+C"), this, [this] { copy(); });
    miPaste = menu_->addAction(QStringLiteral("Вставить\tCtrl+V"), this, [this] {
        if (EditCanModify()) PasteText();
    });
    // textEdited fires for user edits but not for setText, so loading a cell in UpdateContents is
    // not reported to the grid as an edit.
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (FGrid) FGrid->UpdateEditingText();
    });
}

TInplaceEdit::~TInplaceEdit() {
    // Uses the field rather than SpecSymsFormShower(), so destruction does not start a lookup.
    if (f_specSymsFormShower) f_specSymsFormShower->SetInserter(nullptr);
}

HRESULT TInplaceEdit::QueryInterface(const GUID& iid, void** obj) noexcept {
    if (iid == ISpecSymsInserter::IID || iid == IUnknown::IID) {
        *obj = static_cast<ISpecSymsInserter*>(this);
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

// Looks the service up at most once: the flag is set before the query, so a failed lookup is
// remembered as null. Without a grid the flag stays clear, and a later call can still ask.
ISpecSymsFormShower* TInplaceEdit::SpecSymsFormShower() {
    if (!specSymsAsked_ && FGrid) {
        specSymsAsked_ = true;
        if (ComPtr<IKernelProvider> provider = SupportsIntf<IKernelProvider>(FGrid))
            if (ComPtr<IKivoraKernel> kernel = provider->GetKernel())
                f_specSymsFormShower = kernel->GetSpecSymsFormShower();
    }
    return f_specSymsFormShower.Get();
}

void TInplaceEdit::AddSpecSymMenuItem() {
    if (miSpecSyms) return;
    miSpecSyms = menu_->addAction(QStringLiteral("Вставить специальный символ"), this, [this] {
        ISpecSymsFormShower* shower = SpecSymsFormShower();
        if (!shower) return;
        // Showing the form may take the focus from the editor. While the flag is down,
        // focusOutEvent leaves the inserter registered; the destructor raises the flag again even
        // if ShowForm throws.
        deleteInserter = false;
        struct TRestore {
            bool& flag;
            ~TRestore() { flag = true; }
        } restore{deleteInserter};
        shower->SetInserter(this);
        shower->ShowForm();
    });
}

void TInplaceEdit::InsertSpecSymbol(char16_t ch) {
    const int at = hasSelectedText() ? selectionStart() : cursorPosition();
    QString t = text();
    t.insert(at, QChar(ch));
    // setText puts the caret at the end, resets the modified flag and emits no textEdited, so the
    // three steps after it are done by hand. With the caret at 2 in "abcd", the symbol lands
    // between b and c and the caret goes to 3.
    setText(t);
    setCursorPosition(at + 1);
    setModified(true);
    if (FGrid) FGrid->UpdateEditingText();
}

bool TInplaceEdit::EditCanModify() const { return FGrid ? FGrid->CanEditModify() : !isReadOnly(); }

void TInplaceEdit::SetMultiLine(bool v) {
    if (v == FMultiLine) return;
    FMultiLine = v;
    if (FGrid && FGrid->EditorMode()) FGrid->UpdateEdit(false);
}

// InplaceCol and InplaceRow must already name the cell. Mask and limit are set before the text
// because they shape what setText keeps, and initialText is read back so that it holds the text as
// the editor accepted it. A limit of 0 or less becomes 32767.
void TInplaceEdit::UpdateContents() {
    canceled = false;
    if (!FGrid) return;
    const int32_t col = FGrid->InplaceCol(), row = FGrid->InplaceRow();
    SetEditMask(FGrid->GetEditMask(col, row));
    const int32_t limit = FGrid->GetEditLimit();
    setMaxLength(limit > 0 ? limit : 32767);
    clear();
    setText(FGrid->GetEditText(col, row));
    initialText = text();
}

void TInplaceEdit::BoundsChanged() { setTextMargins(2, 2, 2, 0); }

void TInplaceEdit::Deselect() {
    deselect();
    setCursorPosition(static_cast<int>(text().size()));
}

void TInplaceEdit::Hide() {
    if (!isVisible()) return;
    // Read before hiding, because a hidden widget loses the focus.
    const bool hadFocus = hasFocus();
    if (FGrid) FGrid->viewport()->update(geometry());
    setVisible(false);
    if (hadFocus && FGrid) {
        // Raised just around setFocus, so the grid can tell this focus change from one made by the
        // user.
        FGrid->focusFromEditor_ = true;
        FGrid->setFocus(Qt::OtherFocusReason);
        FGrid->focusFromEditor_ = false;
    }
}

// An empty rectangle hides the editor. The old area is invalidated before the geometry changes, so
// the cell being left is repainted. Focus is taken only from the grid itself, never from another
// control.
void TInplaceEdit::PlaceAt(const QRect& Rect, bool Redraw) {
    if (Rect.isEmpty()) {
        Hide();
        return;
    }
    const bool wasHidden = !isVisible();
    if (FGrid) FGrid->viewport()->update(geometry());
    setGeometry(Rect);
    setVisible(true);
    BoundsChanged();
    if (wasHidden || Redraw) update();
    if (FGrid && FGrid->hasFocus()) setFocus(Qt::OtherFocusReason);
}

void TInplaceEdit::Move(const QRect& Rect) { PlaceAt(Rect, true); }
void TInplaceEdit::UpdateLoc(const QRect& Rect) { PlaceAt(Rect, false); }

// Strips trailing line breaks before pasting, so "12\r\n" goes in as "12". The shortened text sits
// on the clipboard only during the base paste; Restore puts the previous text back, also on an
// exception.
void TInplaceEdit::PasteText() {
    if (!EditCanModify()) return;
    QClipboard* clip = QApplication::clipboard();
    const QString previous = clip->text();
    QString shortened = previous;
    while (shortened.endsWith(QLatin1Char('\r')) || shortened.endsWith(QLatin1Char('\n'))) shortened.chop(1);
    if (shortened == previous) {
        TNumEdit::PasteText();
        return;
    }
    clip->setText(shortened);
    struct Restore {
        QClipboard* c;
        const QString& t;
        ~Restore() { c->setText(t); }
    } restore{clip, previous};
    TNumEdit::PasteText();
}

void TInplaceEdit::keyPressEvent(QKeyEvent* e) {
    // Blocks re-entry while a key is still being handled. KeyDown and CharPress use FGrid
    // unchecked and rely on this test.
    if (FProcessingKey || !FGrid) {
        e->ignore();
        return;
    }
    FProcessingKey = true;
    struct Reset {
        bool& f;
        ~Reset() { f = false; }
    } reset{FProcessingKey};
    KeyDown(e);
}

void TInplaceEdit::KeyDown(QKeyEvent* e) {
    if (FSkipKeyEvents) {
        e->accept();
        return;
    }
    TVirtualKey key = VirtualKeyFromQt(e->key());
    const TShiftState shift = ShiftStateFromQt(e->modifiers()) & (ssShift | ssAlt | ssCtrl);
    // The event is accepted even when the grid refuses a commit, so it does not travel on to the
    // parent as a second key press.
    const auto toGrid = [&] {
        FGrid->Guarded([&] { FGrid->KeyDown(key, shift); });
        e->accept();
    };
    const int len = static_cast<int>(text().size());
    const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    const int selEnd = selStart + static_cast<int>(selectedText().size());
    // In "abcd", a caret at 0 gives atLeft, a caret at 4 gives atRight, and the whole text
    // selected gives both; a selection of 1 to 3 gives neither.
    const bool atLeft = selStart == 0 && (selEnd == 0 || selEnd == len);
    const bool atRight = (selStart == 0 || selEnd == selStart) && selEnd == len;
    // Home, End, Left and Right leave the cell at the text's edges only when the editor is always
    // shown; otherwise they move the caret, unless FSmartArrows sends Left and Right on.
    const bool forward = (FGrid->Options() & goAlwaysShowEditor) != 0;
    const bool ctrl = (shift & ssCtrl) != 0;
    switch (key) {
        case VK_TAB:
            if (!(shift & ssAlt)) return toGrid();
            break;
        case VK_RETURN:
            if (shift == ssCtrl && FMultiLine) return toGrid();
            break;
        case VK_ESCAPE:
        case VK_PRIOR:
        case VK_NEXT: return toGrid();
        case VK_UP:
        case VK_DOWN:
            if (!FMultiLine) return toGrid();
            break;
        case VK_HOME:
            if (forward && (ctrl || atLeft)) return toGrid();
            break;
        case VK_END:
            if (forward && (ctrl || atRight)) return toGrid();
            break;
        case VK_LEFT:
            if (forward && (ctrl || atLeft)) return toGrid();
            if (FSmartArrows) {
                // In the first data column there is no cell to the left, so the mode ends and the
                // key moves the caret instead.
                if (FGrid->Col() == FGrid->FixedCols())
                    FSmartArrows = false;
                else
                    return toGrid();
            }
            break;
        case VK_RIGHT:
            if (forward && (ctrl || atRight)) return toGrid();
            if (FSmartArrows) {
                if (FGrid->Col() == FGrid->ColCount() - 1) {
                    FGrid->Guarded([&] { FGrid->SetEditorMode(false); });
                    e->accept();
                    return;
                }
                return toGrid();
            }
            break;
        case VK_INSERT:
            if (shift == 0) return toGrid();
            if (shift == ssShift) PasteText();
            if (shift == ssCtrl) copy();
            e->accept();
            return;
        case VK_F2:
            Deselect();
            e->accept();
            return;
        case VK_DELETE:
            if (!FGrid->CanEditModify()) {
                e->accept();
                return;
            }
            break;
        default: break;
    }
    CharPress(e);
}

void TInplaceEdit::CharPress(QKeyEvent* e) {
    e->accept();
    const QChar ch = TypedChar(e);
    if (ch.isNull()) {
        TNumEdit::KeyPress(e);
        e->accept();
        return;
    }
    bool taken = false;
    // The grid comes first because it may take the character itself, as with Enter opening or
    // closing the editor.
    FGrid->Guarded([&] { taken = FGrid->KeyPress(ch); });
    if (taken) return;
    const char16_t c = ch.unicode();
    // Control characters skip this test, so Backspace and Enter are not refused as unacceptable
    // input.
    if (c >= 32 && !FGrid->CanEditAcceptKey(ch)) {
        QApplication::beep();
        return;
    }
    // With a pick list attached, typing and Backspace search its rows instead of editing the text
    // directly.
    if (FAvailData && (c >= 32 || c == 8)) return CompleteFromPickList(ch);
    if (c == 9 || c == 27) return;
    if (c == 13 && !FMultiLine) {
        // Enter toggles between everything selected and the caret at the end.
        if (selectedText().size() == text().size() && !text().isEmpty())
            Deselect();
        else
            selectAll();
        return;
    }
    if (!FGrid->CanEditModify() && (c == 8 || c == 22 || c == 24 || (c >= 32 && c <= 0x44F))) return;
    TNumEdit::KeyPress(e);
    e->accept();  // what the grid should see it was handed above
}

TPickListViewer* TInplaceEdit::AvailData() const { return FAvailData; }

void TInplaceEdit::CompleteFromPickList(QChar Ch) {
    // FSearchWordPos counts from 1. With "Moscow" shown, position 1 and the caret at 2, typing "s"
    // searches for "MOS".
    const int start = std::max(FSearchWordPos, 1) - 1;
    const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
    QString word = text().mid(start, std::max(caret - start, 0));
    if (Ch.unicode() == 8) {
        word.chop(1);
        // Cleared first, so the editor ends up empty when the shortened word is empty or matches
        // no row.
        clear();
    } else {
        word += Ch;
    }
    TakePickListRow(word.toUpper());
}

// Word must be upper case, as the rows are compared in upper case. A row starting with it wins at
// once; otherwise the earliest occurrence does, the upper row on a tie. For "AN", "Oman" matches
// at 2 and "Canada" at 1, so "Canada" is taken, FSearchWordPos becomes 2 and the caret 3. Without
// a match the text stays as it was.
bool TInplaceEdit::TakePickListRow(const QString& Word) {
    if (Word.isEmpty() || !FAvailData) return false;
    int found = -1, at = -1;
    for (int r = 0; r < FAvailData->GetRowCount(); ++r) {
        const int pos = static_cast<int>(FAvailData->GetRowText(r).toUpper().indexOf(Word));
        if (pos == 0) {
            found = r;
            at = 0;
            break;
        }
        if (pos > 0 && (at < 0 || pos < at)) {
            found = r;
            at = pos;
        }
    }
    if (found < 0) return false;
    FSearchWordPos = at + 1;
    FAvailData->ItemIndex = found;
    FAvailData->ItemSelectedPreliminary();
    FPreferredPickListIndex = found;
    setText(FAvailData->GetRowText(found));
    setCursorPosition(at + static_cast<int>(Word.size()));
    return true;
}

void TInplaceEdit::mouseDoubleClickEvent(QMouseEvent* e) {
    TNumEdit::mouseDoubleClickEvent(e);
    if (FGrid) emit FGrid->DblClick();
}

void TInplaceEdit::contextMenuEvent(QContextMenuEvent* e) {
    if (FGrid && FGrid->DefaultEditMenu()) {
        TNumEdit::contextMenuEvent(e);
        return;
    }
    miCut->setEnabled(hasSelectedText() && EditCanModify());
    miCopy->setEnabled(hasSelectedText());
    miPaste->setEnabled(EditCanModify());
    menu_->popup(e->globalPos());
}

void TInplaceEdit::focusInEvent(QFocusEvent* e) {
    TNumEdit::focusInEvent(e);
    if (ISpecSymsFormShower* shower = SpecSymsFormShower()) shower->SetInserter(this);
}

void TInplaceEdit::focusOutEvent(QFocusEvent* e) {
    TNumEdit::focusOutEvent(e);
    // Another window taking the activation (the special-symbols window among them) is no exit
    // from the editor: the editor keeps its text and stays the inserter.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
    if (deleteInserter && f_specSymsFormShower) f_specSymsFormShower->SetInserter(nullptr);
    if (!FGrid) return;
    // Focus returning to the grid, as Hide arranges, does not count as leaving it.
    if (QApplication::focusWidget() == FGrid) return;
    FGrid->Guarded([this] { FGrid->DoExit(); });
}

bool TInplaceEdit::focusNextPrevChild(bool next) {
    // Refusing the traversal makes Qt deliver Tab as a key press, which KeyDown hands to the grid.
    if (FGrid && (FGrid->Options() & goTabs)) return false;
    return TNumEdit::focusNextPrevChild(next);
}

}  // namespace kiv
