/*
 * Wraps the editor's commands in QAction items that copy a command's state whenever it changes and
 * pass clicks back to it or to the editor's handlers. GenerateItems walks the checked groups,
 * makes the items as children of the editor and hands each to the caller's push. From then on an
 * item lives by its signals: it is refreshed by its command's changed signal and deleted when that
 * command, or for a separator the editor, is destroyed. Combo boxes and submenus get their lists
 * just before they open, so their contents are not kept in step in between.
 */
#include "modules/pagora/editor/document_toolbar.h"

#include <QComboBox>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <functional>

#include "modules/pagora/editor/document_core_act.h"
#include "modules/pagora/inspect/dd_tlb_props.h"
#include "rtl/gui/colors/Kivcolorpicker.h"
#include "rtl/gui/style/KivStyle.h"

namespace pagora {

namespace {

// The palette's colours: the preferred colours but the first, "none".
constexpr int kPaletteColumns = 9;
// In pixels, for the palette's swatches and for the image a colour submenu draws itself.
constexpr int kSwatchSize = 16;

// A combo box that lets its owner refill the list before it drops down.
class TPickerComboBox : public QComboBox {
public:
    TPickerComboBox(QWidget* parent, std::function<void(QComboBox*)> popup) : QComboBox(parent), popup_(std::move(popup)) {}

    // The handler runs before the base class opens the list, so the popup is built from the
    // refilled entries.
    void showPopup() override {
        popup_(this);
        QComboBox::showPopup();
    }

private:
    std::function<void(QComboBox*)> popup_;
};

// The palette in the colour menu: a grid of swatches; a click hands the colour on.
class TPaletteItem : public QWidgetAction {
public:
    TPaletteItem(QObject* parent, std::function<void(rt::TColor)> chosen) : QWidgetAction(parent), chosen_(std::move(chosen)) {}

protected:
    QWidget* createWidget(QWidget* parent) override {
        auto* grid = new QWidget(parent);
        auto* layout = new QGridLayout(grid);
        layout->setSpacing(1);
        layout->setContentsMargins(2, 2, 2, 2);
        for (size_t i = 1; i < std::size(kiv::PreferredColors); ++i) {
            const rt::TColor color = kiv::PreferredColors[i];
            auto* swatch = new QToolButton(grid);
            QPixmap face(kSwatchSize, kSwatchSize);
            face.fill(kiv::ColorOfTColor(color));
            swatch->setIcon(QIcon(face));
            swatch->setAutoRaise(true);
            swatch->setToolTip(QString::fromStdString(kiv::SpColorToHTML(color)));
            // The loop starts at 1 to leave out "none", so the cell is one less than the index:
            // colour 10 has cell 9, which is row 1, column 0.
            const int at = static_cast<int>(i) - 1;
            layout->addWidget(swatch, at / kPaletteColumns, at % kPaletteColumns);
            QObject::connect(swatch, &QToolButton::clicked, grid, [this, color] { chosen_(color); });
        }
        return grid;
    }

private:
    std::function<void(rt::TColor)> chosen_;
};

// An item outlives neither its command nor its editor, wherever its taker put it.
void GoesWith(QAction& item, QObject& owner) {
    // The item is also the connection's context: if its taker deletes it first, the connection
    // goes with it and nothing is deleted twice. The signal comes from the owner's QObject
    // destructor, when its derived part is already gone, so an item's destructor must not call its
    // command.
    QObject::connect(&owner, &QObject::destroyed, &item, [&item] { delete &item; });
}

// The one button a command of the groups 7 and 8 gives.
struct TCommandButton {
    kiv::TTag tag;
    // A pointer to member, so the table can be constant and is resolved against a given editor
    // only in GenerateItems.
    TDocAction* TDocumentCoreActioned::*action;
};
constexpr TCommandButton kCommandButtons[] = {
    {8, &TDocumentCoreActioned::ActionShowSpecSym}, {9, &TDocumentCoreActioned::ActionSpell},
    {13, &TDocumentCoreActioned::ActionCheckpoint}, {10, &TDocumentCoreActioned::ActionPrint},
    {11, &TDocumentCoreActioned::ActionSaveToFile},
};

}  // namespace

// ---- Bound items.

TDocBoundItem::TDocBoundItem(TDocAction& action, QObject* parent) : QAction(parent), action_(action) {
    GoesWith(*this, action);
    QAction* face = action.Item();
    connect(face, &QAction::changed, this, [this] { Follow(); });
    connect(this, &QAction::triggered, this, [this] {
        action_.Execute();
        // The command's state may stay as it was while the click toggled this item.
        Follow();
    });
    // Within this constructor the call reaches only this class's Follow, not an override. A
    // derived class that draws more must call its own Follow once it is built, as the colour
    // submenu does.
    Follow();
}

void TDocBoundItem::Follow() {
    const QAction* face = action_.Item();
    setText(face->text());
    setToolTip(face->toolTip());
    setIcon(face->icon());
    setCheckable(face->isCheckable());
    // setChecked emits toggled but not triggered, so copying the state does not run the command
    // again.
    setChecked(face->isChecked());
    setEnabled(face->isEnabled());
    setVisible(face->isVisible());
}

// ---- Combo boxes.

TDocToolbarCombo::TDocToolbarCombo(TDocumentCoreActioned& editor, TDocAction& action, TComboHandler popup,
                                   TComboHandler click, TComboHandler change, QObject* parent)
    : QWidgetAction(parent), editor_(editor), action_(action), popup_(popup), click_(click), change_(change) {
    const auto follow = [this] {
        setText(action_.Item()->text());
        setToolTip(action_.Item()->toolTip());
        setEnabled(action_.Item()->isEnabled());
        setVisible(action_.Item()->isVisible());
    };
    // The combo item does not derive from TDocBoundItem, so it follows the command by itself, and
    // without image or checked state, which a combo box does not show.
    connect(action.Item(), &QAction::changed, this, follow);
    follow();
    GoesWith(*this, action);
}

void TDocToolbarCombo::Run(TComboHandler handler, QComboBox* combo) { std::invoke(handler, editor_, combo); }

// Qt calls this for each container the item is put in, so one item may have several combo boxes;
// the handlers get the very box that was used.
QWidget* TDocToolbarCombo::createWidget(QWidget* parent) {
    auto* combo = new TPickerComboBox(parent, [this](QComboBox* box) { Run(popup_, box); });
    combo->setToolTip(action_.Item()->toolTip());
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    action_.AddComboBox(combo);
    // activated comes only from the user's choice, not from code setting the current index, so an
    // update of the shown value does not apply it again.
    connect(combo, &QComboBox::activated, combo, [this, combo](int) { Run(click_, combo); });
    if (change_) {
        combo->setEditable(true);
        // Unlike activated, this signal also comes when code changes the text, so the change
        // handler must cope with being called during an update.
        connect(combo, &QComboBox::editTextChanged, combo, [this, combo](const QString&) { Run(change_, combo); });
    }
    return combo;
}

// ---- The colour submenu.

TDocToolbarColorMenu::TDocToolbarColorMenu(TDocumentCoreActioned& editor, TDocAction& action, QObject* parent)
    : TDocBoundItem(action, parent), editor_(editor), menu_(new QMenu) {
    // The palette and the two entries below are children of the menu and go with it. A click on a
    // swatch is a click inside a widget, which does not close a menu as a plain entry does, hence
    // the explicit close.
    palette_ = new TPaletteItem(menu_, [this](rt::TColor color) {
        ChoosePaletteColor(color);
        menu_->close();
    });
    menu_->addAction(palette_);
    menu_->addSeparator();
    chooser_ = menu_->addAction(QStringLiteral("Другие цвета..."));
    screen_ = menu_->addAction(QStringLiteral("Взять с экрана..."));
    connect(chooser_, &QAction::triggered, this, [this] {
        editor_.DoColorChooserClick(&Action());
        // The colour bar is no part of the command's QAction state, so a new colour need not raise
        // its changed signal; the image is redrawn here in any case.
        Follow();
    });
    connect(screen_, &QAction::triggered, this, [this] {
        editor_.DoColorScreenClick(&Action());
        Follow();
    });
    setMenu(menu_);
    Follow();
}

TDocToolbarColorMenu::~TDocToolbarColorMenu() {
    // The menu has no parent, so it is deleted here; it is detached first so that the action never
    // holds a pointer to a deleted menu.
    setMenu(static_cast<QMenu*>(nullptr));
    delete menu_;
}

void TDocToolbarColorMenu::ChoosePaletteColor(rt::TColor color) {
    editor_.DoColorPaletteChange(&Action(), color);
    Follow();
}

void TDocToolbarColorMenu::Follow() {
    // The base call sets the command's plain image; the rest replaces it with one that has the
    // colour drawn over it, so the order matters.
    TDocBoundItem::Follow();
    QPixmap face(kSwatchSize, kSwatchSize);
    // A new pixmap has undefined contents; without the fill, stray pixels would show through the
    // transparent parts of the icon.
    face.fill(Qt::transparent);
    QPainter painter(&face);
    Action().Item()->icon().paint(&painter, face.rect());
    editor_.DoColorDrawImage(&Action(), painter, face.rect());
    // Painting must end before the pixmap is shared with the icon.
    painter.end();
    setIcon(QIcon(face));
}

// ---- The list submenu.

TDocToolbarListMenu::TDocToolbarListMenu(TDocumentCoreActioned& editor, TDocAction& action, QObject* parent)
    : TDocBoundItem(action, parent), menu_(new QMenu) {
    // The menu object stays the same and is filled anew at each opening.
    connect(menu_, &QMenu::aboutToShow, this, [this, &editor] { editor.DoLStylePopup(menu_, false); });
    setMenu(menu_);
}

TDocToolbarListMenu::~TDocToolbarListMenu() {
    setMenu(static_cast<QMenu*>(nullptr));
    delete menu_;
}

// ---- Generating.

TToolbarItemKind ToolbarItemKind(const QAction& item) {
    // Both submenu classes derive from TDocBoundItem, so they are tested before it; otherwise they
    // would be taken for buttons. Whatever matches no class here counts as a separator.
    if (dynamic_cast<const TDocToolbarCombo*>(&item)) return TToolbarItemKind::ComboBox;
    if (dynamic_cast<const TDocToolbarColorMenu*>(&item)) return TToolbarItemKind::ColorSubmenu;
    if (dynamic_cast<const TDocToolbarListMenu*>(&item)) return TToolbarItemKind::ListSubmenu;
    if (dynamic_cast<const TDocBoundItem*>(&item)) return TToolbarItemKind::Button;
    return TToolbarItemKind::Separator;
}

TDocAction* ToolbarItemAction(const QAction& item) {
    if (const auto* combo = dynamic_cast<const TDocToolbarCombo*>(&item)) return &combo->Action();
    // This one cast covers plain buttons and both submenus.
    if (const auto* bound = dynamic_cast<const TDocBoundItem*>(&item)) return &bound->Action();
    return nullptr;
}

void GenerateItems(const TDocumentToolbarProps& props, TDocumentCoreActioned& editor, const TPushItemProc& push,
                   void* data) {
    TDocumentCoreActioned& e = editor;
    const auto separator = [&] {
        // A separator has no command, so it is tied to the editor's lifetime instead.
        auto* item = new QAction(&e);
        item->setSeparator(true);
        GoesWith(*item, e);
        push(item, data);
    };
    const auto buttons = [&](std::initializer_list<TDocAction*> actions) {
        for (TDocAction* action : actions) push(new TDocBoundItem(*action, &e), data);
    };
    const auto combo = [&](TDocAction* action, TComboHandler popup, TComboHandler click, TComboHandler change = nullptr) {
        push(new TDocToolbarCombo(e, *action, popup, click, change, &e), data);
    };
    const auto color = [&](TDocAction* action) { push(new TDocToolbarColorMenu(e, *action, &e), data); };

    for (int32_t g = 0; g < props.GroupCount(); ++g) {
        const TDocTlbPropGroup& group = *props.Group(g);
        if (!group.IsChecked()) continue;
        // Pushed before the group's commands are looked at, so a checked group with no checked
        // command still gives its separator.
        separator();
        // The group's checked commands, in their order.
        const auto each = [&](const std::function<void(kiv::TTag)>& make) {
            for (int32_t i = 0; i < group.Count(); ++i)
                if (group.Item(i)->IsChecked()) make(group.Item(i)->Tag());
        };
        // Groups 3, 4, 5, 7 and 8 go through each and honour the check marks of single commands.
        // The others push their full set once the group is checked.
        switch (group.Tag()) {
            case 1:
                buttons({e.ActionCut, e.ActionCopy, e.ActionPaste, e.ActionDelete});
                break;
            case 2:
                buttons({e.ActionUndo, e.ActionRedo});
                break;
            case 3:
                each([&](kiv::TTag tag) {
                    if (tag == 1)
                        combo(e.ActionTStyle, &TDocumentCoreActioned::DoTStylePopup, &TDocumentCoreActioned::DoTStyleClick);
                    else if (tag == 2)
                        combo(e.ActionPStyle, &TDocumentCoreActioned::DoPStylePopup, &TDocumentCoreActioned::DoPStyleClick);
                });
                break;
            case 4:
                each([&](kiv::TTag tag) {
                    switch (tag) {
                        case 3:
                            combo(e.ActionFName, &TDocumentCoreActioned::DoFNamePopup, &TDocumentCoreActioned::DoFNameClick);
                            break;
                        case 4:
                            combo(e.ActionFSize, &TDocumentCoreActioned::DoFSizePopup, &TDocumentCoreActioned::DoFSizeClick,
                                  &TDocumentCoreActioned::DoFSizeChange);
                            break;
                        case 5:
                            // These buttons are set off within the group: with commands 3 and 5
                            // checked, in that order, group 4 gives a separator, the font name
                            // combo, a separator and three buttons.
                            separator();
                            buttons({e.ActionFStyleB, e.ActionFStyleU, e.ActionFStyleI});
                            break;
                        case 12:
                            separator();
                            buttons({e.ActionFStyleSup, e.ActionFStyleSub});
                            break;
                        default:
                            break;
                    }
                });
                break;
            case 5:
                each([&](kiv::TTag tag) {
                    if (tag == 6)
                        color(e.ActionFgColor);
                    else if (tag == 7)
                        color(e.ActionBgColor);
                });
                break;
            case 6:
                buttons({e.ActionAlignLeft, e.ActionAlignCenter, e.ActionAlignRight, e.ActionAlignWidth});
                break;
            case 7:  // command 14, the thin client's object inspector, has no item here
            case 8:
                each([&](kiv::TTag tag) {
                    // The command's tag alone decides, whichever of the two groups holds it: tag
                    // 10 gives the print button, and a tag outside the table gives nothing.
                    for (const TCommandButton& b : kCommandButtons)
                        if (b.tag == tag) buttons({e.*b.action});
                });
                break;
            case 9:
                buttons({e.ActionOptions});
                break;
            case 10:
                buttons({e.ActionFFEdit});
                break;
            case 11:
                push(new TDocToolbarListMenu(e, *e.ActionLStyle, &e), data);
                break;
            case 12:
                buttons({e.ActionViewScheme, e.ActionInsSchemeHyper});
                break;
            default:
                break;
        }
    }
}

}  // namespace pagora
