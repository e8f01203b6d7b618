/*
 * Wraps a symbol grid in a fixed-size window and forwards the picked character to the current
 * inserter, if one is set. The top form's dialog configuration, when there is one, is asked for
 * the placement at construction and given it back at closing; without one the closed window
 * deletes itself.
 */
#include "rtl/gui/dialogs/spec_sym_sel_form.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "rtl/gui/forms/TopLevelForm.h"
#include "rtl/gui/dialogs/spec_sym_selector.h"

namespace kiv {

TSpecSymsForm::TSpecSymsForm(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("SpecSymsForm"));
    setWindowTitle(QStringLiteral("Выберите символ"));
    setFont(QFont(QStringLiteral("Tahoma")));
    specSymsGrid = new TSpecSymSelector(this);
    specSymsGrid->SetColCount(20);
    specSymsGrid->SetRowCount(5);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(specSymsGrid);
    // All five rows of twenty: the grid's 30-pixel rows and its frame decide the height.
    const int frame = specSymsGrid->frameWidth() * 2;
    // With one-pixel lines and a one-pixel frame the rows need 5 * 31 + 2 = 157, so the floor of
    // 178 applies.
    setFixedSize(559, std::max(178, 5 * (30 + specSymsGrid->GridLineWidth()) + frame));
    specSymsGrid->FOnSelectSymbol = [this](QObject*, char16_t sym) {
        if (_inserter) _inserter->InsertSpecSymbol(sym);
    };
    if (owner) move(owner->window()->frameGeometry().center() - rect().center());
    config_ = GetTopFormInterface<IDialogConfiguration>();
    std::vector<uint8_t> data;
    // Runs after the centring over the owner, so that a placement from the configuration overrides
    // it.
    if (config_) config_->GetDialogMetrics(this, data, 0);
}

void TSpecSymsForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TSpecSymsForm::closeEvent(QCloseEvent* event) {
    if (config_) {
        config_->SetDialogMetrics(this, {}, 0);
        event->accept();
        return;
    }
    event->accept();
    // Deferred, because the window is still handling its own close event.
    deleteLater();
}

}  // namespace kiv
