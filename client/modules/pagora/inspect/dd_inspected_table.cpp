/*
 * Forwards each inspector property of a table to the model, looking the table up again on every
 * call so that a table gone in between gives 0 or nil. The colours are plain fields of the model,
 * while the width goes through its methods; document and style can only be read.
 */
#include "modules/pagora/inspect/dd_inspected_table.h"

#include "modules/pagora/inspect/dd_oi_cell.h"

namespace pagora {

uint TInspectedTable::GetColor() const { return Table() ? Table()->Color : 0; }

void TInspectedTable::SetColor(uint value) {
    if (TDocumentTable* table = Table()) table->Color = value;
}

uint TInspectedTable::GetCellBorderColor() const { return Table() ? Table()->CellBorderColor : 0; }

void TInspectedTable::SetCellBorderColor(uint value) {
    if (TDocumentTable* table = Table()) table->CellBorderColor = value;
}

double TInspectedTable::GetMMWidth() const { return Table() ? Table()->MMWidth() : 0; }

void TInspectedTable::SetMMWidth(double value) {
    if (TDocumentTable* table = Table()) table->SetMMWidth(value);
}

QObject* TInspectedTable::GetDocument() const { return Table() ? Table()->DDocument() : nullptr; }

QObject* TInspectedTable::GetStyle() const { return Table() ? Table()->Paragraph() : nullptr; }

}  // namespace pagora
