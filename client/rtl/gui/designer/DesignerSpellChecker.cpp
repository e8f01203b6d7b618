/*
 * Builds the spell-check submenu's common base, handing title and parent to QMenu.
 */
#include "rtl/gui/designer/DesignerSpellChecker.h"

namespace kiv {

TDesignerSpellChecker::TDesignerSpellChecker(const QString& title, QWidget* parent) : QMenu(title, parent) {}

}  // namespace kiv
