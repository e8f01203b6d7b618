/*
 * Lets a user edit one constant in place. Init copies the element's value into a widget, key and
 * button handlers change only what the widget shows, and SetValue later writes it back and reports
 * whether the element changed. Closing runs through the constant item: Enter, Esc and F5 queue its
 * ClearFocus, and Esc or F5 first put the initial state back so that the commit finds nothing to
 * do. The list of several values is the exception, as it writes to the element at once and leaves
 * a flag for SetValue.
 */
#include "rtl/core/expr/ExpEditorValueEdits.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionFocusRect>
#include <QToolButton>
#include <cmath>

#include "platform/ui/ImageList.h"
#include "rtl/core/expr/ExpEditorControl.h"
#include "rtl/core/expr/ExprVariants.h"
#include "rtl/core/expr/MultiPrm.h"
#include "rtl/gui/images/CommonImages.h"
#include "rtl/gui/dropdowns/DateInputModel.h"
#include "rtl/gui/dropdowns/InpDate.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

bool IsCloseKey(int key) { return key == Qt::Key_Escape || key == Qt::Key_F5; }
bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Gives an empty mask without a format, which lets Init choose its own default for numbers and
// date-times.
std::string FormatMask(IFormat* format) {
    std::string mask;
    if (format) format->GetEditMask(mask);
    return mask;
}

}  // namespace

void PostComplete(QWidget* editor, TConstantItem* label) {
    // The item frees the editor when it closes it: the call goes to the editor control and only
    // while the editor still exists.
    QPointer<QWidget> alive(editor);
    // The owner is the context object of the queued call, so Qt drops the call if that control is
    // destroyed first.
    QMetaObject::invokeMethod(
        label->Owner(),
        [alive, label] {
            if (alive) label->ClearFocus();
        },
        Qt::QueuedConnection);
}

// ---- TValueEdit

TValueEdit::TValueEdit(QWidget* owner) : TNumEdit(owner) {}

// Must run before the button or the list is used, since their handlers read the label and element
// without a check. Only types 1, 2 and 4 get an edit mask; for the others the format's mask is
// ignored.
void TValueEdit::Init(TConstantItem* label, IFormat* format, TConstantExprElement* element) {
    _label = label;
    _element = element;
    _format = ComPtr<IFormat>(format);
    SetTextAlignment(TTextAlignment::taLeft);
    const int32_t type = element->DataType();
    const std::string mask = FormatMask(format);
    if (type == 1 || type == 2) {
        SetEditMask(mask.empty() ? QStringLiteral("$-0") : QtEditMask(mask));
    } else if (type == 4) {
        SetEditMask(QtEditMask(mask.empty() ? kDateTimeMask : mask));
        _dateButton = new QToolButton(this);
        _dateButton->setCursor(Qt::ArrowCursor);
        _dateButton->setIcon(label->Owner()->ImageIcon(label->Images(), kDateButtonImage));
        connect(_dateButton, &QToolButton::clicked, this, &TValueEdit::EditButtonClick);
    }
    setText(element->GetIsNull() ? QString() : QString::fromStdString(element->GetAsText(format)));
    // An element with several values cannot be edited as one text, and SetValue refuses it as
    // well; its values change only through the list.
    setReadOnly(element->GetValueCount() > 1);
    if (IExprEditorHost* host = label->Owner()->Host()) {
        _multiValuePopup = new TMultiParamEditor(this);
        _multiValuePopup->Init(type, format ? format->GetID() : 0, {}, host->GetItemFieldPath(label), kMultiValuePoint,
                               label->Owner()->Kernel().Get());
    }
    // From here on the modified flag stands for a change by the user, and SetValue commits nothing
    // without it.
    setModified(false);
}

void TValueEdit::resizeEvent(QResizeEvent* event) {
    TNumEdit::resizeEvent(event);
    // The square button covers the right end of the edit, so the text margin grows by the same
    // amount. An edit 120 wide and 20 high has its button at x = 100 and keeps 100 pixels for
    // text.
    if (_dateButton) {
        const int side = height();
        _dateButton->setGeometry(width() - side, 0, side, side);
        setTextMargins(0, 0, side, 0);
    }
}

void TValueEdit::ClearFocus() { _label->ClearFocus(); }

void TValueEdit::keyPressEvent(QKeyEvent* event) {
    if (!_element) return TNumEdit::keyPressEvent(event);
    if (IsEnterKey(event->key())) {
        PostComplete(this, _label);
    } else if (IsCloseKey(event->key())) {
        setText(QString::fromStdString(_element->ToText(nullptr)));
        // With the flag cleared, the queued close makes SetValue return false, and the restored
        // text is not parsed back into the element.
        setModified(false);
        PostComplete(this, _label);
    } else if (event->key() == Qt::Key_F4) {
        DoInputMultiValue();
    } else {
        return TNumEdit::keyPressEvent(event);
    }
    event->accept();
}

// An edit of 60 by 20 gives a rectangle of 105 by 20: 60 is raised to 85, then the height of 20 is
// added. One of 100 by 20 gives 120 by 20.
QRect TValueEdit::MultiValueRect() const {
    QRect r = geometry();
    if (r.width() < 85) r.setWidth(85);
    r.setWidth(r.width() + r.height());
    const QPoint topLeft = parentWidget() ? parentWidget()->mapToGlobal(r.topLeft()) : r.topLeft();
    return {topLeft, r.size()};
}

void TValueEdit::DoInputMultiValue() {
    if (!_multiValuePopup || !_label->Owner()->Host()) return;
    QVariant values = _element->GetAllValues();
    const QRect r = MultiValueRect();
    // QRect's right and bottom are the last pixels inside, hence the + 1 for edges that lie just
    // past them. A cancelled list leaves the element as it was.
    if (!_multiValuePopup->Input(TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1}, values)) return;
    _element->SetAllValues(values);
    // The values are already in the element, so SetValue must report a change without looking at
    // the text, which still shows the old value.
    _multiChanged = true;
    PostComplete(this, _label);
}

std::string TValueEdit::DateText(double value) const {
    if (_format) {
        std::string text;
        _format->FormatValue(DateTimeVariant(value), text);
        return text;
    }
    // Shown without its time, a value just before midnight is the next day, not the day it ends:
    // the text is read back as the value.
    if (std::fabs(value - std::round(value)) < kHalfSecond) return FormatDateTime("dd.mm.yyyy", std::round(value));
    return FormatDateTime("dd.mm.yyyy hh:nn:ss", value);
}

void TValueEdit::EditButtonClick() {
    // The dialog starts from the element's stored value, not from text typed since the editor
    // opened.
    double value = _element->GetDateTimeValue();
    const QRect under(mapToGlobal(QPoint(0, 0)), size());
    const bool ok =
        _dateInput ? _dateInput(value, under) : InputDateDialog(value, fDayMonthYearHourMinuteSecond, &under, 0, 0);
    if (!ok) return;
    setText(QString::fromStdString(DateText(value)));
    // Setting the text from code does not count as an edit, so without this SetValue would drop
    // the chosen date. The element itself gets the date only there, read back from the text.
    setModified(true);
    ClearFocus();
}

// Returns true when the element differs from before, not merely when it was written to. Old values
// are read before the setters overwrite them. Leaving null counts as a change whatever the number:
// null edited to 0 returns true, while 5 retyped as 5 returns false.
bool TValueEdit::SetValue() {
    if (_multiChanged) return true;
    if (_element->GetValueCount() > 1 || !isModified()) return false;
    const int32_t type = _element->DataType();
    const bool wasNull = _element->GetIsNull();
    const std::string edited = text().toStdString();
    if (type == 1 || type == 2) {
        const double old = _element->GetNumberValue();
        if (_format) {
            QVariant parsed;
            _format->ParseValue(edited, parsed);
            // Text the format cannot turn into a number, an emptied edit included, makes the
            // constant null.
            if (VarIsNumeric(parsed)) {
                const double number = parsed.toDouble();
                _element->SetNumberValue(number);
                _element->SetIsNull(false);
                return wasNull || number != old;
            }
            _element->SetIsNull(true);
            return !wasNull;
        }
        if (edited.empty()) {
            _element->SetIsNull(true);
            return !wasNull;
        }
        const double number = Value();
        _element->SetNumberValue(number);
        _element->SetIsNull(false);
        return wasNull || number != old;
    }
    if (type == 4) {
        // An emptied masked edit may still hold the mask's dots and colons, so the test for null
        // looks for digits and not for an empty string.
        if (std::none_of(edited.begin(), edited.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            _element->SetIsNull(true);
            return !wasNull;
        }
        const double old = _element->GetDateTimeValue();
        double value = old;
        if (_format) {
            QVariant parsed;
            _format->ParseValue(edited, parsed);
            if (VarIsEmptyOrNull(parsed)) {
                _element->SetIsNull(true);
                return !wasNull;
            }
            value = DateTimeOfVariant(parsed);
        } else if (std::optional<double> read = TextToDateTime(edited)) {
            value = *read;
        }
        _element->SetDateTimeValue(value);
        _element->SetIsNull(false);
        return wasNull || value != old;
    }
    // Text is never written back for type 10.
    if (type == 10) return false;
    // Compared through the same format that Init used to show the value, and before the new text
    // replaces the old one.
    const bool changed = _element->GetAsText(_format.Get()) != edited;
    _element->SetTextValue(edited);
    return changed;
}

// ---- TBoolValueEdit

TBoolValueEdit::TBoolValueEdit(QWidget* owner) : QWidget(owner), _images(GetCheckImageList()) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // A plain QWidget takes no focus by click or Tab, and without focus the closing keys would not
    // arrive here.
    setFocusPolicy(Qt::StrongFocus);
}

void TBoolValueEdit::Init(TConstantItem* label, IFormat*, TConstantExprElement* element) {
    _label = label;
    _element = element;
    // Null is tested first, so the boolean is read only when there is one. The starting index is
    // kept for Esc and for the comparison in SetValue.
    _index = _orgIndex = element->GetIsNull() ? 2 : element->GetBooleanValue() ? 1 : 0;
    update();
}

void TBoolValueEdit::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Steps 0, 1, 2 and back to 0; the element is untouched until SetValue.
    _index = (_index + 1) % 3;
    update();
}

void TBoolValueEdit::keyPressEvent(QKeyEvent* event) {
    if (!_element) return QWidget::keyPressEvent(event);
    if (IsEnterKey(event->key())) {
        PostComplete(this, _label);
    } else if (IsCloseKey(event->key())) {
        _index = _orgIndex;
        update();
        PostComplete(this, _label);
    } else {
        return QWidget::keyPressEvent(event);
    }
    event->accept();
}

void TBoolValueEdit::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    // The index doubles as the picture's number in the check image list, so the two orders must
    // stay the same.
    if (_images) _images->Draw(painter, (width() - _images->Width()) / 2, (height() - _images->Height()) / 2, _index);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

bool TBoolValueEdit::SetValue() {
    // Only the end state counts: three clicks lead back to the start and report no change.
    if (_index == _orgIndex) return false;
    if (_index == 2)
        _element->SetIsNull(true);
    else
        _element->SetBooleanValue(_index == 1);
    return true;
}

// ---- TValueBoolEdit

TValueBoolEdit::TValueBoolEdit(QWidget* owner) : QCheckBox(owner) { setTristate(true); }

// Takes no format and has no SetValue counterpart: whoever uses the box must read its check state
// and store it.
void TValueBoolEdit::Init(TConstantItem* label, TConstantExprElement* element) {
    _label = label;
    _element = element;
    ShowElement();
}

void TValueBoolEdit::ShowElement() {
    setCheckState(_element->GetIsNull()         ? Qt::PartiallyChecked
                  : _element->GetBooleanValue() ? Qt::Checked
                                                : Qt::Unchecked);
}

void TValueBoolEdit::ClearFocus() { _label->ClearFocus(); }

void TValueBoolEdit::keyPressEvent(QKeyEvent* event) {
    if (!_element) return QCheckBox::keyPressEvent(event);
    if (IsEnterKey(event->key())) {
        PostComplete(this, _label);
    } else if (IsCloseKey(event->key())) {
        // Drops the user's clicks by reading the element again, which works because the box never
        // writes to it.
        ShowElement();
        PostComplete(this, _label);
    } else {
        return QCheckBox::keyPressEvent(event);
    }
    event->accept();
}

// ReadOnlyValue gets the same edit as Value, whose Init decides on read-only by the number of
// values. The widget is made without a parent, and the returned pointer owns it.
std::unique_ptr<TConstantValueEditor> CreateConstantValueEditor(TConstantEditorKind kind) {
    if (kind == TConstantEditorKind::Boolean) return std::make_unique<TBoolValueEdit>();
    return std::make_unique<TValueEdit>();
}

}  // namespace kiv
