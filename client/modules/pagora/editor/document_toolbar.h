// The toolbar items a document form control offers, generated from its toolbar properties over
// the editor's commands: per checked group a separator and the group's buttons, picker combo boxes
// (in control items, with their drop-down, choice and text-change handlers), colour submenus
// (a palette, "Другие цвета..." and "Взять с экрана...") and the list submenu.
//
// The generator stands here, above the properties' model, since it reaches the editor's actions
// and pickers; the model itself knows nothing of the editor.
#pragma once

#include <QAction>
#include <QWidgetAction>
#include <functional>

#include "modules/pagora/rt/RVStyle.h"

class QComboBox;
class QMenu;

namespace pagora {

class TDocAction;
class TDocumentCoreActioned;
class TDocumentToolbarProps;

// Takes each toolbar item made, in order, with the caller's data. Every item is made as the
// editor's child; the taker may put it elsewhere or delete it, and it goes with its command.
using TPushItemProc = std::function<void(QAction* item, void* data)>;

// The kinds of toolbar items.
enum class TToolbarItemKind { Separator, Button, ComboBox, ColorSubmenu, ListSubmenu };

// A toolbar item bound to an editor command: it shows the command's caption, hint, image,
// enabled, checked and visible state, and a click runs the command.
class TDocBoundItem : public QAction {
    Q_OBJECT

public:
    TDocBoundItem(TDocAction& action, QObject* parent);
    TDocAction& Action() const { return action_; }

protected:
    // Takes the command's state again; the image too unless the item draws its own.
    virtual void Follow();

private:
    TDocAction& action_;
};

// A picker handler of the editor.
using TComboHandler = void (TDocumentCoreActioned::*)(QComboBox* combo);

// A combo box in a control item, bound to a picker command: each combo box it makes is the
// command's (its update shows the current value there), refills its list through the drop-down
// handler before it drops down, and hands the user's choice (and, when given, each change of its
// typed text) to the handlers.
class TDocToolbarCombo : public QWidgetAction {
    Q_OBJECT

public:
    TDocToolbarCombo(TDocumentCoreActioned& editor, TDocAction& action, TComboHandler popup, TComboHandler click,
                     TComboHandler change, QObject* parent);

    TDocAction& Action() const { return action_; }
    TComboHandler Popup() const { return popup_; }
    TComboHandler Click() const { return click_; }
    // Nil for a combo box whose text is not typed.
    TComboHandler Change() const { return change_; }

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    void Run(TComboHandler handler, QComboBox* combo);

    TDocumentCoreActioned& editor_;
    TDocAction& action_;
    TComboHandler popup_;
    TComboHandler click_;
    TComboHandler change_;
};

// A colour command's drop-down submenu: its main part applies the colour last chosen, its image
// carries the editor's colour bar, and its menu holds a colour palette, a separator,
// "Другие цвета..." (the colour dialog) and "Взять с экрана..." (a colour from the screen).
class TDocToolbarColorMenu : public TDocBoundItem {
    Q_OBJECT

public:
    TDocToolbarColorMenu(TDocumentCoreActioned& editor, TDocAction& action, QObject* parent);
    ~TDocToolbarColorMenu() override;

    // The palette's choice, as a click on one of its colours gives it.
    void ChoosePaletteColor(rt::TColor color);
    QAction* ChooserItem() const { return chooser_; }
    QAction* ScreenItem() const { return screen_; }
    // The palette's control item in the menu.
    QWidgetAction* PaletteItem() const { return palette_; }

protected:
    void Follow() override;

private:
    TDocumentCoreActioned& editor_;
    QMenu* menu_;
    QWidgetAction* palette_ = nullptr;
    QAction* chooser_ = nullptr;
    QAction* screen_ = nullptr;
};

// The list command's drop-down submenu: before it drops down, the editor's list picker fills it.
class TDocToolbarListMenu : public TDocBoundItem {
    Q_OBJECT

public:
    TDocToolbarListMenu(TDocumentCoreActioned& editor, TDocAction& action, QObject* parent);
    ~TDocToolbarListMenu() override;

private:
    QMenu* menu_;
};

// The kind of a toolbar item GenerateItems made.
TToolbarItemKind ToolbarItemKind(const QAction& item);
// The command a made item is bound to; nil for a separator.
TDocAction* ToolbarItemAction(const QAction& item);

// Every checked group of the properties in their order: a separator, then the group's items.
void GenerateItems(const TDocumentToolbarProps& props, TDocumentCoreActioned& editor, const TPushItemProc& push,
                   void* data);

}  // namespace pagora
