/*
 * Asks for one value in a modal window with an editable combo box: the caller fills it with Init,
 * runs exec and, if that returns Accepted, reads the text with Value.
 */
#include "rtl/gui/dialogs/ComboBoxDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "rtl/gui/forms/AppUi.h"

namespace kiv {

TComboBoxForm::TComboBoxForm(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("ComboBoxForm"));
    setWindowFlags(windowFlags() &
                   ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 11, 13, 10);
    ComboBox = new QComboBox(this);
    ComboBox->setObjectName(QStringLiteral("ComboBox"));
    ComboBox->setEditable(true);
    ComboBox->setMinimumWidth(225);
    column->addWidget(ComboBox);
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    for (QPushButton* b : {OkButton, CancelButton}) {
        b->setMinimumSize(75, 25);
        // Neither button answers Enter or Esc by itself.
        b->setAutoDefault(false);
        b->setDefault(false);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    // Cancel ends with mrAbort, while Esc and the close button end with Rejected, so callers
    // should test for Accepted rather than compare with one cancel code.
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(mrAbort); });
    setTabOrder(ComboBox, OkButton);
    setTabOrder(OkButton, CancelButton);
    setMinimumSize(254, 94);
    // Each dimension takes the larger value: a layout hint of 260 by 80 opens at 260 by 94.
    resize(minimumSizeHint().expandedTo(QSize(254, 94)));
}

void TComboBoxForm::Init(const QStringList& items, const QString& caption) {
    // addItems appends, so a second Init needs the clear. The first item then becomes current and
    // is what Value returns until the user changes it.
    ComboBox->clear();
    ComboBox->addItems(items);
    setWindowTitle(caption);
}

QString TComboBoxForm::Value() const { return ComboBox->currentText(); }

int TComboBoxForm::exec() {
    AppUi::CentreOnOwner(this);
    return QDialog::exec();
}

}  // namespace kiv
