// The inspector's proxy of the table cell an item lies in. The designer window gives it the cell's
// size in millimetres; until it does, the proxy is an object with no properties, which the item's
// Cell property shows as an empty row.
#pragma once

#include <QObject>

namespace pagora {

class TOICell : public QObject {
    Q_OBJECT
public:
    explicit TOICell(QObject* owner = nullptr);
};

}  // namespace pagora
