/*
 * Builds a small search form and moves it between two hosts: a floating dock panel made once and a
 * modal dialog that lives for one call. The search itself is a callback: the button and Enter both
 * end in btSearchClick, which hands the frame to OnFind, and the handler reads the text and option
 * bits from it. Execute remembers the focused control before the panel takes the focus, and
 * leaving the panel by Escape or by closing it gives the focus back.
 */
#include "rtl/gui/find/find_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDockWidget>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "rtl/gui/forms/AppUi.h"

namespace kiv {

TFindPanel::TFindPanel(QWidget* AOwner) : QFrame(AOwner), owner_(AOwner) {
    setObjectName(QStringLiteral("FindPanel"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    edText = new QLineEdit(this);
    edText->setObjectName(QStringLiteral("edText"));
    edText->setMinimumWidth(207);
    btSearch = new QPushButton(QStringLiteral("найти"), this);
    btSearch->setObjectName(QStringLiteral("btSearch"));
    btSearch->setMinimumSize(75, 25);
    // In a QDialog push buttons are auto-default unless told otherwise; switched off, Enter is
    // left to keyPressEvent in both hosts.
    btSearch->setAutoDefault(false);
    cbWholeWord = new QCheckBox(QStringLiteral("только слово целиком"), this);
    cbWholeWord->setObjectName(QStringLiteral("cbWholeWord"));
    cbCaseSensitive = new QCheckBox(QStringLiteral("с учётом регистра"), this);
    cbCaseSensitive->setObjectName(QStringLiteral("cbCaseSensitive"));
    rbUp = new QRadioButton(QStringLiteral("вверх"), this);
    rbUp->setObjectName(QStringLiteral("rbUp"));
    rbDown = new QRadioButton(QStringLiteral("вниз"), this);
    rbDown->setObjectName(QStringLiteral("rbDown"));
    // Radio buttons under one parent exclude each other, so Options need only look at this one.
    rbDown->setChecked(true);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(6);
    grid->addWidget(edText, 0, 0, 1, 2);
    grid->addWidget(btSearch, 0, 2, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(cbWholeWord, 1, 0);
    grid->addWidget(rbUp, 1, 1);
    grid->addWidget(rbDown, 1, 2);
    grid->addWidget(cbCaseSensitive, 2, 0);
    grid->setColumnStretch(0, 1);

    setTabOrder(edText, cbCaseSensitive);
    setTabOrder(cbCaseSensitive, cbWholeWord);
    setTabOrder(cbWholeWord, btSearch);
    setTabOrder(btSearch, rbDown);
    setTabOrder(rbDown, rbUp);
    connect(btSearch, &QPushButton::clicked, this, &TFindPanel::btSearchClick);
    resize(sizeHint().expandedTo(QSize(300, 91)));
    hide();
}

QString TFindPanel::FindText() const { return edText->text(); }
void TFindPanel::SetFindText(const QString& text) { edText->setText(text); }

// The upward direction has no bit of its own: it is the absence of frDown. Down with case
// sensitivity gives 0x01 | 0x20 = 0x21.
TFindOptions TFindPanel::Options() const {
    TFindOptions o = 0;
    if (rbDown->isChecked()) o |= frDown;
    if (cbWholeWord->isChecked()) o |= frWholeWord;
    if (cbCaseSensitive->isChecked()) o |= frMatchCase;
    return o;
}

void TFindPanel::CreateDockablePanel() {
    QWidget* host = owner_ ? owner_->window() : nullptr;
    _dkPanel = new QDockWidget(QStringLiteral("Поиск"), host);
    _dkPanel->setObjectName(QStringLiteral("FindDockablePanel"));
    _dkPanel->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetFloatable);
    // The close event goes to the dock widget, not to this frame, so the frame has to watch it.
    _dkPanel->installEventFilter(this);
    // Taken before setWidget, after which the dock's layout decides the frame's size.
    const QSize frame = size();
    _dkPanel->setFloating(true);
    _dkPanel->setWidget(this);
    show();
    // Not resizable: the frame's size and the title bar above it.
    _dkPanel->setFixedSize(_dkPanel->sizeHint().expandedTo(frame));
    if (owner_) {
        QPoint at(owner_->x() + (owner_->width() - frame.width()) / 2,
                  owner_->y() + (owner_->height() - frame.height()) / 2);
        // x() and y() of a child count from its parent and must be mapped to the screen; a
        // window's own are screen positions already.
        if (QWidget* p = owner_->parentWidget()) at = p->mapToGlobal(at);
        _dkPanel->move(at);
    }
}

void TFindPanel::Execute() {
    _focused = QApplication::focusWidget();
    if (!_dkPanel) CreateDockablePanel();
    // Comes before the focus moves, because it picks the screen by the control that has the focus
    // now.
    AppUi::ShowDockablePanelInOwnerFormScreen(_dkPanel);
    _dkPanel->activateWindow();
    edText->setFocus();
    edText->selectAll();
}

int TFindPanel::ShowModal() {
    QWidget* before = parentWidget();
    QDialog form(owner_ ? owner_->window() : nullptr);
    form.setWindowTitle(QStringLiteral("Поиск"));
    form.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(&form);
    layout->setContentsMargins(0, 0, 0, 0);
    // This makes the stack-allocated dialog the frame's parent. The frame must get another parent
    // before the function returns, or the dialog's destructor would delete it.
    layout->addWidget(this);
    show();
    layout->setSizeConstraint(QLayout::SetFixedSize);
    const int result = form.exec();
    // Only ends the layout's hold; the frame remains the dialog's child until setWidget or
    // setParent below.
    layout->removeWidget(this);
    if (_dkPanel)
        _dkPanel->setWidget(this);
    else
        setParent(before ? before : owner_.data());
    if (!_dkPanel) hide();
    return result;
}

void TFindPanel::ReturnFocus() {
    if (!_focused) return;
    _focused->window()->activateWindow();
    _focused->setFocus();
}

void TFindPanel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            btSearch->click();
            event->accept();
            return;
        case Qt::Key_Escape:
            // Elsewhere Escape falls through to the base class, which ignores it, so it travels up
            // and a modal dialog closes itself. Hiding raises no close event, hence the direct
            // call of ReturnFocus.
            if (_dkPanel && _dkPanel->isFloating() && _dkPanel->widget() == this) {
                _dkPanel->hide();
                ReturnFocus();
                event->accept();
                return;
            }
            break;
        default: break;
    }
    QFrame::keyPressEvent(event);
}

bool TFindPanel::eventFilter(QObject* watched, QEvent* event) {
    // The type first: while the panel is being destroyed it is no longer a dock widget to compare.
    if (event->type() == QEvent::Close && watched == _dkPanel) ReturnFocus();
    return QFrame::eventFilter(watched, event);
}

// The guard gives the focus back on each way out of OnFind, an exception included. The handler may
// destroy or disable the control meanwhile, so it is held in a QPointer and tested again at the
// end.
void TFindPanel::btSearchClick() {
    QPointer<QWidget> active = QApplication::focusWidget();
    struct TGiveBack {
        QPointer<QWidget>& control;
        ~TGiveBack() {
            if (control && control->isEnabled() && control->isVisible() && control->focusPolicy() != Qt::NoFocus)
                control->setFocus();
        }
    } giveBack{active};
    if (OnFind) OnFind(this);
}

}  // namespace kiv
