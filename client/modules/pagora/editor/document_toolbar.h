// The toolbar items a document form control offers, generated from its toolbar properties over
// the editor's commands: per checked group a separator and the group's buttons, picker combo boxes
// (in control items, with their drop-down, choice and text-change handlers), colour submenus
// (a palette, "Другие цвета..." and "Взять с экрана...") and the list submenu.
//
// The generator stands here, above the properties' model, since it reaches the editor's actions
// and pickers; the model itself knows nothing of the editor.
#pragma once

#include <functional>

class QAction;

namespace pagora {

class TDocumentCoreActioned;
class TDocumentToolbarProps;

// Takes each toolbar item made, in order, with the caller's data; the item is the editor's child
// until the taker puts it elsewhere.
using TPushItemProc = std::function<void(QAction* item, void* data)>;

// The kinds of toolbar items.
enum class TToolbarItemKind { Separator, Button, ComboBox, ColorSubmenu, ListSubmenu };

// Every checked group of the properties in their order: a separator, then the group's items.
void GenerateItems(const TDocumentToolbarProps& props, TDocumentCoreActioned& editor, const TPushItemProc& push,
                   void* data);

}  // namespace pagora
