#include "modules/pagora/inspect/dd_oi_cell.h"

namespace pagora {

TOICell::TOICell(QObject* owner) : QObject(owner) {}

}  // namespace pagora
