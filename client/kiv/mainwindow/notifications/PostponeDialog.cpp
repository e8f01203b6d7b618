/*
 * Builds a small fixed-size window around one date-time field and an OK button, and hands the
 * field's value to the caller as a number. Accepting just closes the dialog, so the caller reads
 * the value afterwards.
 */
#include "kiv/mainwindow/notifications/PostponeDialog.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "rtl/gui/dropdowns/InpDate.h"

namespace kiv {

TPostponeDialog::TPostponeDialog(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Выберите интервал времени"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    edit_ = new TKIVDateTimePiker(this);
    edit_->setMaxLength(16);
    // Set before textChanged is connected, since that handler uses ok_, which does not exist yet.
    // The text is a whole moment of exactly 16 characters, so OK starts enabled.
    edit_->setText(QStringLiteral("01.01.2011 08:00"));
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    // A half-typed moment would postpone to the start of the calendar: OK waits for a whole one.
    connect(edit_, &QLineEdit::textChanged, this, [this] { ok_->setEnabled(GetSelectedInterval() != 0); });
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(edit_);
    layout->addWidget(ok_);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

double TPostponeDialog::GetSelectedInterval() const { return edit_->DateTime(); }

}  // namespace kiv
