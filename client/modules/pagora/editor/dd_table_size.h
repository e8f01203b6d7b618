// The dialog that asks for the size of a new table: the number of columns and of rows, each an
// edit field with an up-down control, 1 to 1000, both 2 at the start. GUI thread only.
#pragma once

#include <cstdint>

#include "modules/pagora/editor/dd_dialog.h"

class QLineEdit;
class QToolButton;

namespace pagora {

class TTableSizeForm : public TEditorDialog {
    Q_OBJECT
    Q_PROPERTY(int RowCount READ RowCount WRITE SetRowCount)
    Q_PROPERTY(int ColCount READ ColCount WRITE SetColCount)

public:
    static constexpr int32_t kMinSize = 1, kMaxSize = 1000, kStartSize = 2;

    explicit TTableSizeForm(QWidget* owner = nullptr);

    // The field's text as a whole number kept inside 1 .. 1000; text that is no number counts as 1.
    int32_t RowCount() const;
    int32_t ColCount() const;
    // A size above 0 (assertion), put into the field as its decimal text.
    void SetRowCount(int32_t value);
    void SetColCount(int32_t value);

    // Shown modally over the owner: true on "OK" with the sizes the fields give.
    static bool Ask(QWidget* owner, int32_t& rows, int32_t& cols);

    QLineEdit* edtCols;
    QLineEdit* edtRows;
    QToolButton* udColsUp;
    QToolButton* udColsDown;
    QToolButton* udRowsUp;
    QToolButton* udRowsDown;
private:
    // The up-down control bound to the field: one step within the limits.
    void Step(QLineEdit* field, int32_t delta);
};

// The text as a size: a whole number kept inside 1 .. 1000, 1 for anything else.
int32_t TableSizeOfText(const QString& text);

}  // namespace pagora
