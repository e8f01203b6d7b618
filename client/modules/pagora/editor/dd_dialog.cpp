/*
 * Builds the two buttons, wires them to accept and reject, and leaves their row for the derived
 * dialog to place.
 */
#include "modules/pagora/editor/dd_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "rtl/gui/forms/AppUi.h"

namespace pagora {

TEditorDialog::TEditorDialog(QWidget* owner, const QString& okCaption) : QDialog(owner) {
    btnOk = new QPushButton(okCaption, this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnOk);
    row->addWidget(btnCancel);
    buttons_ = row;
}

void TEditorDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    kiv::AppUi::CentreOnOwner(this);
    // Centring comes first because pos() must already be the centred point, which this line then
    // corrects for the screen; in the other order centring would overwrite the correction.
    move(kiv::AppUi::PositionToOwnerFormScreen(pos(), frameGeometry().size(), parentWidget()));
}

}  // namespace pagora
