// The small window "Выберите символ" that shows the special symbols and sends the picked one to
// the text control that last had the focus. It is a tool window of its owner form, so it stays
// above the application's windows only.
#pragma once

#include <QWidget>

#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

class TSpecSymSelector;

class TSpecSymsForm : public QWidget {
    Q_OBJECT

public:
    // owner: the form of the inserter's control; the placement comes from the top form's dialog
    // configuration when it has one.
    explicit TSpecSymsForm(QWidget* owner = nullptr);

    TSpecSymSelector* specSymsGrid;
    ISpecSymsInserter* Inserter() const { return _inserter.Get(); }
    void SetInserter(ISpecSymsInserter* inserter) { _inserter = ComPtr<ISpecSymsInserter>(inserter); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Stores the placement; with a configuration the window is only hidden, else it goes.
    void closeEvent(QCloseEvent* event) override;

private:
    ComPtr<ISpecSymsInserter> _inserter;
    ComPtr<IDialogConfiguration> config_;
};

}  // namespace kiv
