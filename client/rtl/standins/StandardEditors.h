// The property editors the stand-in inspector brings for the shared design types whose value is a
// whole number, a number or a text (a node id, an image index, a file name): the grid shows the
// value as text and takes a typed one. Without them such a property, whose Qt type is the
// distinct type and no text converts to, could be neither read nor set in the grid.
#pragma once

#include "rtl/intf/design/design_intf.h"

namespace kiv {

// Registers the editors by their type names ("TDesignMetatreeNodeID", …) into registrator.
void RegisterStandInEditors(IPropertyEditorRegistrator& registrator);

}  // namespace kiv
