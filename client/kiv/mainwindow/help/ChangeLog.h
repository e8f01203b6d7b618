// The product's list of changes and its legend, compiled into the program; the about box shows
// them. The list carries the revision marker "{$Revision: N $}".
#pragma once

#include <QString>

namespace kiv {

QString ChangeLogText();
QString ChangeLogLegend();

}  // namespace kiv
