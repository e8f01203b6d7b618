/*
 * Runs the edit in one of two modes that SetEditMask chooses: QLineEdit's own input mask, or
 * numeric rules with that mask switched off. In numeric mode KeyPress turns an event into a
 * character through TypedChar and lets FilterNumKey decide its fate, while pastes bypass the
 * filter and go through SetValue. The text is the only store of the number: Value parses it on
 * every call, and SetValue rounds to FDecimals and writes it back.
 */
#include "rtl/gui/inputs/NumEdit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>

namespace kiv {

namespace {
// The currency decimals of the "C" format settings.
constexpr int32_t kDefaultDecimals = 2;
}  // namespace

QChar TypedChar(const QKeyEvent* e) {
    const int key = e->key();
    // Tested before the event's text, so Ctrl+A gives 1 and Ctrl+V gives 22.
    if ((e->modifiers() & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
        return QChar(static_cast<char16_t>(key - Qt::Key_A + 1));
    if (key == Qt::Key_Backspace) return QChar(8);
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return QChar(13);
    if (key == Qt::Key_Escape) return QChar(27);
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return QChar(9);
    const QString t = e->text();
    if (t.size() == 1 && t[0].unicode() >= 32 && t[0].unicode() != 127) return t[0];
    return {};
}

TNumEdit::TNumEdit(QWidget* AOwner) : QLineEdit(AOwner), FDecimals(kDefaultDecimals) {
    setLayoutDirection(Qt::LeftToRight);
    ApplyAlignment();
}

void TNumEdit::SetEditMask(const QString& Mask) {
    if (Mask == FEditMask) return;
    FEditMask = Mask;
    if (IsNumericMask(Mask)) {
        FIsOurMask = true;
        TNumMaskSettings s{FDecimals, maxLength(), FUnsigned};
        // The destructor applies the settings on both ways out, a normal return and an exception
        // from ParseNumMask, so whatever was parsed by then takes effect. It must be declared
        // after s, which it still reads while being destroyed.
        struct Apply {
            TNumEdit& e;
            TNumMaskSettings& s;
            ~Apply() {
                e.FDecimals = s.Decimals;
                e.FUnsigned = s.Unsigned;
                // 32767 is QLineEdit's default length limit, restored when the mask sets none.
                e.setMaxLength(s.MaxLength > 0 ? s.MaxLength : 32767);
                e.setInputMask(QString());
                e.ApplyAlignment();
            }
        } apply{*this, s};
        ParseNumMask(Mask, s);
        return;
    }
    FIsOurMask = false;
    setInputMask(Mask);
    ApplyAlignment();
}

void TNumEdit::SetDecimals(int32_t N) {
    if (N == FDecimals) return;
    FDecimals = N;
    SetValue(Value());
}

void TNumEdit::SetUnsigned(bool B) {
    if (B == FUnsigned) return;
    FUnsigned = B;
    if (B && text().startsWith(QLatin1Char('-'))) setText(text().mid(1));
}

double TNumEdit::Value() const { return NumTextValue(text()); }

void TNumEdit::SetValue(double X) {
    const int pos = cursorPosition();
    setText(FormatNumValue(RoundNumValue(X, FDecimals)));
    // setText moves the caret to the end, so the old position is put back, cut to the new length:
    // caret 6 in a text now 4 long becomes 4.
    setCursorPosition(std::min(pos, static_cast<int>(text().size())));
}

void TNumEdit::SetTextAlignment(TTextAlignment A) {
    FTextAlign = A;
    ApplyAlignment();
}

void TNumEdit::SetDisplayFormat(const QString& S) {
    if (S == FDisplayFormat) return;
    FDisplayFormat = S;
    update();
}

void TNumEdit::SetDisplayZero(bool B) {
    if (B == FDisplayZero) return;
    FDisplayZero = B;
    update();
}

void TNumEdit::ApplyAlignment() {
    Qt::Alignment h = Qt::AlignLeft;
    if (FTextAlign == TTextAlignment::taRight || (FTextAlign == TTextAlignment::taUnassigned && FIsOurMask))
        h = Qt::AlignRight;
    else if (FTextAlign == TTextAlignment::taCenter)
        h = Qt::AlignHCenter;
    setAlignment(h | Qt::AlignVCenter);
}

int32_t TNumEdit::GetTextBuf(char16_t* Buffer, int32_t BufSize) const {
    const QString t = text();
    if (BufSize > 0) {
        // With BufSize 4 and "12345", three characters and the zero are written and 5 is returned,
        // which tells the caller that the text was cut. With BufSize 0 the buffer is not touched.
        const int32_t n = std::min(static_cast<int32_t>(t.size()), BufSize - 1);
        std::copy_n(t.utf16(), n, Buffer);
        Buffer[n] = 0;
    }
    return static_cast<int32_t>(t.size());
}

void TNumEdit::PasteText() {
    _pasted = true;
    // Clears the flag on every return and on an exception, after the change signals of the new
    // text have run.
    struct Reset {
        bool& f;
        ~Reset() { f = false; }
    } reset{_pasted};
    if (!FIsOurMask) {
        paste();
        return;
    }
    const QString clip = QGuiApplication::clipboard()->text();
    if (clip.isEmpty()) return;
    SetValue(PastedNumValue(clip));
    setCursorPosition(static_cast<int>(text().size()));
}

bool TNumEdit::KeyPress(QKeyEvent* e) {
    // Comes before the filter, which would otherwise receive Ctrl+V as character 22.
    if (e->matches(QKeySequence::Paste)) {  // Ctrl+V and Shift+Insert
        PasteText();
        return true;
    }
    // Negative decimals turn the filter off, and keys go straight to QLineEdit.
    if (FIsOurMask && FDecimals >= 0) {
        const QChar ch = TypedChar(e);
        if (ch.isNull()) {
            QLineEdit::keyPressEvent(e);  // a key that types nothing: caret moves, Delete
            return true;
        }
        const TNumKeyResult r =
            FilterNumKey(ch,
                         {text(), static_cast<int32_t>(selectionStart() < 0 ? cursorPosition() : selectionStart()),
                          static_cast<int32_t>(selectedText().size())},
                         FDecimals, FUnsigned);
        if (r.Action == TNumKeyAction::SelectAll) {
            selectAll();
            return true;
        }
        if (r.Action == TNumKeyAction::Drop) return false;
        // The filter put another character in place of the typed one; the event still carries the
        // old one, so the new one is inserted directly, replacing any selection.
        if (r.Key != ch && r.Key.unicode() >= 32) {
            insert(QString(r.Key));
            return true;
        }
    }
    QLineEdit::keyPressEvent(e);
    return true;
}

void TNumEdit::keyPressEvent(QKeyEvent* e) {
    // An accepted event is not passed on to the parent widget, so a dropped character ends here.
    if (!KeyPress(e)) e->accept();
}

QMenu* TNumEdit::CreateEditMenu() {
    QMenu* menu = createStandardContextMenu();
    for (QAction* a : menu->actions()) {
        if (a->objectName() != QLatin1String("edit-paste")) continue;
        // Removes the standard paste connection first; otherwise one click would paste twice.
        a->disconnect();
        connect(a, &QAction::triggered, this, [this] { PasteText(); });
    }
    return menu;
}

void TNumEdit::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = CreateEditMenu();
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

void TNumEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    update();
}

void TNumEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    if (FIsOurMask) update();
}

}  // namespace kiv
