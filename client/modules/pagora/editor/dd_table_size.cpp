/*
 * Builds the modal dialog that asks for a table's columns and rows and turns what was typed into
 * numbers. The fields hold plain text, and a size exists only once TableSizeOfText has read it:
 * the getters, the arrow buttons and Ask all go through that function, so the limits hold however
 * the text got there.
 */
#include "modules/pagora/editor/dd_table_size.h"

#include <algorithm>

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "rtl/tools/errors/Bugs.h"

namespace pagora {

// Parsed with 64 bits, so 5000000000 is still a number and comes out as 1000, while digits too
// long even for that fail to parse and come out as 1.
int32_t TableSizeOfText(const QString& text) {
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // Zero and negative sizes would reach the table's own assertion, so they are held at the limits.
    if (!ok) return TTableSizeForm::kMinSize;
    return static_cast<int32_t>(std::clamp<qlonglong>(value, TTableSizeForm::kMinSize, TTableSizeForm::kMaxSize));
}

TTableSizeForm::TTableSizeForm(QWidget* owner) : TEditorDialog(owner, QStringLiteral("OK")) {
    setObjectName(QStringLiteral("TableSizeForm"));
    setWindowTitle(QStringLiteral("Вставка таблицы"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFont(QFont(QStringLiteral("Tahoma")));

    auto* group = new QGroupBox(QStringLiteral("Размер таблицы"), this);
    auto* grid = new QGridLayout(group);
    auto field = [this, group, grid](int row, const QString& caption, QLineEdit*& edit, QToolButton*& up,
                                     QToolButton*& down) {
        auto* label = new QLabel(caption, group);
        edit = new QLineEdit(QString::number(kStartSize), group);
        label->setBuddy(edit);
        up = new QToolButton(group);
        up->setArrowType(Qt::UpArrow);
        up->setAutoRepeat(true);
        down = new QToolButton(group);
        down->setArrowType(Qt::DownArrow);
        down->setAutoRepeat(true);
        // The handler keeps its own copy of the field pointer, since the parameter is gone by the
        // time a button is clicked.
        connect(up, &QToolButton::clicked, this, [this, e = edit] { Step(e, 1); });
        connect(down, &QToolButton::clicked, this, [this, e = edit] { Step(e, -1); });
        auto* spin = new QVBoxLayout;
        spin->setSpacing(0);
        spin->addWidget(up);
        spin->addWidget(down);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addLayout(spin, row, 2);
    };
    field(0, QStringLiteral("Количество столбцов"), edtCols, udColsUp, udColsDown);
    field(1, QStringLiteral("Количество строк"), edtRows, udRowsUp, udRowsDown);
    edtCols->setObjectName(QStringLiteral("edtCols"));
    edtRows->setObjectName(QStringLiteral("edtRows"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(ButtonRow());
    resize(268, 111);
}

int32_t TTableSizeForm::RowCount() const { return TableSizeOfText(edtRows->text()); }
int32_t TTableSizeForm::ColCount() const { return TableSizeOfText(edtCols->text()); }

void TTableSizeForm::SetRowCount(int32_t value) {
    // Only the lower limit is checked: 5000 is shown as it is, but RowCount then reads it as 1000.
    KIV_ASSERT(value > 0);
    edtRows->setText(QString::number(value));
}

void TTableSizeForm::SetColCount(int32_t value) {
    KIV_ASSERT(value > 0);
    edtCols->setText(QString::number(value));
}

void TTableSizeForm::Step(QLineEdit* field, int32_t delta) {
    // The sum is at most 1001, which is held back to 1000. From text that is no number, an up step
    // gives 1 + 1 = 2.
    field->setText(QString::number(std::clamp(TableSizeOfText(field->text()) + delta, kMinSize, kMaxSize)));
}

bool TTableSizeForm::Ask(QWidget* owner, int32_t& rows, int32_t& cols) {
    TTableSizeForm form(owner);
    // The caller's rows and cols are written only after OK; on cancel they keep their values.
    if (form.exec() != QDialog::Accepted) return false;
    rows = form.RowCount();
    cols = form.ColCount();
    return true;
}

}  // namespace pagora
