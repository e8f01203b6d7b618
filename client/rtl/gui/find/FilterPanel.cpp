#include "rtl/gui/find/FilterPanel.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QToolButton>

#include "rtl/core/nodes/core_consts.h"
#include "rtl/gui/style/KivStyle.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

namespace {
constexpr TColor kClWindowText = 0x000000;
constexpr TColor kGrey = 0x808080;
}  // namespace

void TFilterTerms::SetText(const QString& text) { _terms = QLocale().toUpper(text).split(QLatin1Char(' ')); }

bool TFilterTerms::Accept(const QString& Value) const {
    if (_terms.isEmpty()) return true;
    const QString value = QLocale().toUpper(Value);
    for (const QString& term : _terms)
        if (!term.isEmpty() && !value.contains(term)) return false;
    return true;
}

// The edit: Enter and Down hand the focus back, Esc clears, leaving it empty clears, and a resize
// scrolls the text back to its start.
class TFilterPanel::TFilterEdit final : public QLineEdit {
public:
    explicit TFilterEdit(TFilterPanel* panel) : QLineEdit(panel), panel_(panel) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        switch (e->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Down:
                e->accept();
                panel_->ReturnFocus();
                return;
            case Qt::Key_Escape:
                e->accept();
                panel_->ClearFilter();
                return;
            default: QLineEdit::keyPressEvent(e);
        }
    }
    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        if (text().isEmpty() && !panel_->isHidden()) panel_->ClearFilter();
    }
    void resizeEvent(QResizeEvent* e) override {
        QLineEdit::resizeEvent(e);
        const int start = selectionStart();
        const int length = selectionLength();
        const int cursor = cursorPosition();
        setCursorPosition(0);
        if (start >= 0)
            setSelection(start, length);
        else
            setCursorPosition(cursor);
    }

private:
    TFilterPanel* panel_;
};

TFilterPanel::TFilterPanel(QWidget* AOwner) : QFrame(AOwner), _caller(AOwner) {
    KIV_ASSERT_MSG(AOwner != nullptr, "FilterPanel: the panel needs the control it filters for");
    setObjectName(QStringLiteral("FilterPanel"));
    setFrameShape(QFrame::NoFrame);
    QFont f(QStringLiteral("Tahoma"));
    setFont(f);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorOfTColor(Blend(kClWindowText, kGrey)));
    setPalette(pal);

    _edit = new TFilterEdit(this);
    _edit->setObjectName(QStringLiteral("edit"));
    _edit->setFrame(false);
    connect(_edit, &QLineEdit::textChanged, this, &TFilterPanel::TextChanged);

    _drop = new QToolButton(this);
    _drop->setObjectName(QStringLiteral("drop"));
    _drop->setAutoRaise(true);
    _drop->setFocusPolicy(Qt::NoFocus);
    _drop->setText(QStringLiteral("X"));
    _drop->setToolTip(QStringLiteral("Отменить фильтр (ESC)"));
    QFont bf = _drop->font();
    bf.setBold(true);
    _drop->setFont(bf);
    QPalette bp = _drop->palette();
    bp.setColor(QPalette::Button, palette().color(QPalette::Base));
    bp.setColor(QPalette::ButtonText, ColorOfTColor(kGrey));
    _drop->setPalette(bp);
    connect(_drop, &QToolButton::clicked, this, [this] { ClearFilter(); });

    resize(100, kHeight);
    hide();
}

void TFilterPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // The button on the right with margins 0, 1, 1, 1; the edit fills the rest with 1, 1, 1, 0.
    const int w = width(), h = height();
    _drop->setGeometry(w - 1 - kButtonWidth, 1, kButtonWidth, std::max(0, h - 2));
    _edit->setGeometry(1, 1, std::max(0, _drop->x() - 2), std::max(0, h - 1));
}

void TFilterPanel::Show(QChar Key) {
    setVisible(true);
    raise();
    _edit->setFocus(Qt::OtherFocusReason);
    if (Key.isNull()) return;
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(Key));
    QCoreApplication::sendEvent(_edit, &press);
}

bool TFilterPanel::IsActive() const { return !isHidden() && !_edit->text().isEmpty(); }

void TFilterPanel::TextChanged(const QString& text) {
    terms_.SetText(text);
    if (OnChanged) OnChanged(this);
}

void TFilterPanel::ClearFilter() {
    _edit->clear();
    hide();
    ReturnFocus();
}

void TFilterPanel::ReturnFocus() {
    if (_caller && _caller->isEnabled() && _caller->isVisible() && _caller->focusPolicy() != Qt::NoFocus)
        _caller->setFocus(Qt::OtherFocusReason);
}

}  // namespace kiv
