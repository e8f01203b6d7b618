// The spell-check submenu of designers: its descendants know the designer it checks and keep
// the menu's commands up to date with it.
#pragma once

#include <QMenu>

#include "rtl/intf/documents/spellcheck_intf.h"

namespace kiv {

class TDesignerSpellChecker : public QMenu {
public:
    explicit TDesignerSpellChecker(const QString& title, QWidget* parent = nullptr);

    // Brings the commands in line with the designer's state.
    virtual void UpdateHandles() = 0;
    // The designer whose texts are checked; nil for none.
    virtual void SetDesigner(ISpellCheckableDesigner* designer) = 0;
};

}  // namespace kiv
