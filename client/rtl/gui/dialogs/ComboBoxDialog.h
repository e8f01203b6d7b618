// A small modal dialog that asks for one value from an editable combo box.
#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QPushButton;

namespace kiv {

class TComboBoxForm : public QDialog {
    Q_OBJECT

public:
    // The abort result of Cancel: a caller that tests for OK takes it as cancelled.
    static constexpr int mrAbort = 3;

    explicit TComboBoxForm(QWidget* owner = nullptr);
    // The combo box takes a copy of the items; the caption becomes the window's title.
    void Init(const QStringList& items, const QString& caption);
    // The combo box's text, which may be typed and not among the items.
    QString Value() const;
    // Shown over the centre of the owner form.
    int exec() override;

    QComboBox* ComboBox;
    QPushButton* OkButton;
    QPushButton* CancelButton;
};

}  // namespace kiv
