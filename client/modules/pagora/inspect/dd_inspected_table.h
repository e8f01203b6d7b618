// A document table as the object inspector shows it: its colours, its width in millimetres, the
// document and style objects the designer gave it, and the proxy of the cell it lies in.
#pragma once

#include <QObject>

#include "modules/pagora/inspect/dd_inspected.h"
#include "modules/pagora/model/dd_table.h"

namespace pagora {

class TInspectedTable : public TInspectedItem {
    Q_OBJECT
    Q_PROPERTY(uint Color READ GetColor WRITE SetColor)
    Q_PROPERTY(uint CellBorderColor READ GetCellBorderColor WRITE SetCellBorderColor)
    Q_PROPERTY(double MMWidth READ GetMMWidth WRITE SetMMWidth)
    Q_PROPERTY(QObject* Document READ GetDocument)
    Q_PROPERTY(QObject* Style READ GetStyle)
    Q_PROPERTY(QObject* Cell READ GetCell)

public:
    explicit TInspectedTable(TDocumentTable& table, QObject* owner = nullptr) : TInspectedItem(table, owner) {}

    uint GetColor() const;
    void SetColor(uint value);
    uint GetCellBorderColor() const;
    void SetCellBorderColor(uint value);
    double GetMMWidth() const;
    void SetMMWidth(double value);
    QObject* GetDocument() const;
    QObject* GetStyle() const;

private:
    TDocumentTable* Table() const { return ItemAs<TDocumentTable>(); }
};

}  // namespace pagora
