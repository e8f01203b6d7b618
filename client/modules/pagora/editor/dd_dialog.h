// What the editor's dialogs share: the confirming button (the default) and "Отмена" in a row at
// the bottom right, and the place the dialog takes when shown: over the centre of its owner's
// window, kept inside the work area of the screen that holds that window. GUI thread only.
#pragma once

#include <QDialog>

class QLayout;
class QPushButton;

namespace pagora {

class TEditorDialog : public QDialog {
    Q_OBJECT

public:
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    // okCaption: the confirming button's text, which differs from dialog to dialog.
    TEditorDialog(QWidget* owner, const QString& okCaption);
    // The row of the two buttons, for the dialog's layout to take.
    QLayout* ButtonRow() const { return buttons_; }
    void showEvent(QShowEvent* event) override;

private:
    QLayout* buttons_;
};

}  // namespace pagora
