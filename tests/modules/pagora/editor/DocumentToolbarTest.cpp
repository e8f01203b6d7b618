// The toolbar items generated from the toolbar properties: for the default set and for a full one
// the items in order with their kind, command and handlers; each item acting as the command it is
// bound to (buttons, picker combo boxes, the colour submenu with its palette, the list submenu).
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QComboBox>
#include <QTimer>
#include <QMenu>
#include <QToolBar>
#include <QWidgetAction>

#include "EditorOnKernel.h"
#include "modules/pagora/editor/document_toolbar.h"
#include "modules/pagora/inspect/dd_tlb_props.h"

namespace pagora {
namespace {

using K = TToolbarItemKind;
using E = TDocumentCoreActioned;
using TActionField = TDocAction* E::*;

// What an item is expected to be: its kind, its command and, for a combo box, its handlers.
struct Expected {
    // The one field without a default: an entry has to say at least what kind it is.
    K kind;
    // A pointer to the editor's command field, not the command itself, so the tables can be
    // written without an editor; ExpectItems resolves it with editor.*e.action. Null means that
    // the item is bound to no command, as with separators.
    TActionField action = nullptr;
    // The three handlers stay null for anything but a combo box. A null in a combo box entry is
    // checked as well: the style pickers must have no change handler, while the font size has one.
    TComboHandler popup = nullptr;
    TComboHandler click = nullptr;
    TComboHandler change = nullptr;
};
const Expected kSeparator{K::Separator};
Expected Button(TActionField action) { return {K::Button, action}; }

// Fixture that turns toolbar properties into items for its own editor and compares them with
// tables of Expected. Generate collects the items, ExpectItems checks them one by one, and ItemOf
// picks the item of one command so that a test can operate it.
class DocumentToolbar : public test::EditorOnKernel {
protected:
    // The items made for the properties, in the order they were handed over, each with the data.
    std::vector<QAction*> Generate(const TDocumentToolbarProps& props) {
        std::vector<QAction*> items;
        // Only the address matters: it is passed as the opaque data, and each call of the callback
        // must get the same pointer back.
        int token = 0;
        GenerateItems(
            props, editor,
            [&](QAction* item, void* data) {
                EXPECT_EQ(data, &token);
                // At handover an item is a child of the editor, so a taker that does nothing more
                // leaves its lifetime to the editor.
                EXPECT_EQ(item->parent(), &editor);
                items.push_back(item);
            },
            &token);
        return items;
    }

    void ExpectItems(const std::vector<QAction*>& items, const std::vector<Expected>& expected) {
        // Stops before expected[i] could run past the table. An ASSERT in a helper leaves only the
        // helper, so the calling test still goes on.
        ASSERT_EQ(items.size(), expected.size());
        for (size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE("item " + std::to_string(i));
            const QAction& item = *items[i];
            const Expected& e = expected[i];
            EXPECT_EQ(ToolbarItemKind(item), e.kind);
            EXPECT_EQ(item.isSeparator(), e.kind == K::Separator);
            EXPECT_EQ(ToolbarItemAction(item), e.action ? editor.*e.action : nullptr);
            const auto* combo = dynamic_cast<const TDocToolbarCombo*>(&item);
            // The type and the kind have to agree both ways: a combo box of another kind fails,
            // and so does a ComboBox item of another type.
            ASSERT_EQ(combo != nullptr, e.kind == K::ComboBox);
            if (combo) {
                EXPECT_TRUE(combo->Popup() == e.popup);
                EXPECT_TRUE(combo->Click() == e.click);
                EXPECT_TRUE(combo->Change() == e.change);
            }
            if (e.kind == K::ColorSubmenu || e.kind == K::ListSubmenu) {
                EXPECT_NE(item.menu(), nullptr);
            }
        }
    }
    // The item of that command among the made ones.
    template <class T = QAction>
    T* ItemOf(const std::vector<QAction*>& items, TDocAction* action) {
        // Returns the first match. The result is also null when the command is found but its item
        // is not a T, so callers assert it before use.
        for (QAction* item : items)
            if (ToolbarItemAction(*item) == action) return dynamic_cast<T*>(item);
        return nullptr;
    }

    // Every group and every command checked (checking a group that is checked already leaves its
    // commands as they are).
    void CheckAll() {
        for (int32_t g = 0; g < props.GroupCount(); ++g) {
            TDocTlbPropGroup& group = *props.Group(g);
            // The group goes first because checking it can change its commands; setting each
            // command afterwards makes the outcome certain.
            group.SetChecked(true);
            for (int32_t i = 0; i < group.Count(); ++i) group.Item(i)->SetChecked(true);
        }
    }

    // New for each test and holding the default set until the test changes it.
    TDocumentToolbarProps props;
};

TEST_F(DocumentToolbar, TheDefaultSetGivesItsCheckedGroupsItems) {
    // The numbers beside the rows are group tags. Each checked group opens with a separator, and
    // group 4 has further ones inside: the one before super- and subscript is absent here because
    // neither command is checked.
    ExpectItems(Generate(props),
                {
                    kSeparator, Button(&E::ActionFFEdit),  // 10
                    kSeparator,                            // 3: the text style only
                    {K::ComboBox, &E::ActionTStyle, &E::DoTStylePopup, &E::DoTStyleClick},
                    kSeparator,  // 4: all but super- and subscript
                    {K::ComboBox, &E::ActionFName, &E::DoFNamePopup, &E::DoFNameClick},
                    {K::ComboBox, &E::ActionFSize, &E::DoFSizePopup, &E::DoFSizeClick, &E::DoFSizeChange},
                    kSeparator, Button(&E::ActionFStyleB), Button(&E::ActionFStyleU), Button(&E::ActionFStyleI),
                    kSeparator, Button(&E::ActionAlignLeft), Button(&E::ActionAlignCenter),  // 6
                    Button(&E::ActionAlignRight), Button(&E::ActionAlignWidth),
                    kSeparator, Button(&E::ActionViewScheme), Button(&E::ActionInsSchemeHyper),  // 12
                });
}

TEST_F(DocumentToolbar, AFullSetGivesEveryGroupInItsOrder) {
    CheckAll();
    ExpectItems(Generate(props),
                {
                    kSeparator, Button(&E::ActionCut), Button(&E::ActionCopy), Button(&E::ActionPaste),  // 1
                    Button(&E::ActionDelete),
                    kSeparator, Button(&E::ActionUndo), Button(&E::ActionRedo),  // 2
                    kSeparator, {K::ColorSubmenu, &E::ActionFgColor}, {K::ColorSubmenu, &E::ActionBgColor},  // 5
                    kSeparator, {K::ListSubmenu, &E::ActionLStyle},  // 11
                    kSeparator, Button(&E::ActionShowSpecSym), Button(&E::ActionSpell),  // 7: 14 gives nothing
                    Button(&E::ActionCheckpoint),
                    kSeparator, Button(&E::ActionPrint), Button(&E::ActionSaveToFile),  // 8
                    kSeparator, Button(&E::ActionOptions),                              // 9
                    kSeparator, Button(&E::ActionFFEdit),                               // 10
                    kSeparator,                                                         // 3
                    {K::ComboBox, &E::ActionTStyle, &E::DoTStylePopup, &E::DoTStyleClick},
                    {K::ComboBox, &E::ActionPStyle, &E::DoPStylePopup, &E::DoPStyleClick},
                    kSeparator,  // 4
                    {K::ComboBox, &E::ActionFName, &E::DoFNamePopup, &E::DoFNameClick},
                    {K::ComboBox, &E::ActionFSize, &E::DoFSizePopup, &E::DoFSizeClick, &E::DoFSizeChange},
                    kSeparator, Button(&E::ActionFStyleB), Button(&E::ActionFStyleU), Button(&E::ActionFStyleI),
                    kSeparator, Button(&E::ActionFStyleSup), Button(&E::ActionFStyleSub),
                    kSeparator, Button(&E::ActionAlignLeft), Button(&E::ActionAlignCenter),  // 6
                    Button(&E::ActionAlignRight), Button(&E::ActionAlignWidth),
                    kSeparator, Button(&E::ActionViewScheme), Button(&E::ActionInsSchemeHyper),  // 12
                });
}

TEST_F(DocumentToolbar, AGroupGivesOnlyItsCheckedCommandsAndTheInspectorNone) {
    for (int32_t g = 0; g < props.GroupCount(); ++g) props.Group(g)->SetChecked(false);
    // An unchecked group drops its separator along with its commands.
    EXPECT_TRUE(Generate(props).empty()) << "no checked group, no item";
    // FindGroup looks a group up by its tag, while Group takes a position; the two differ as soon
    // as groups are reordered.
    TDocTlbPropGroup& extra = *props.FindGroup(7);
    extra.SetChecked(true);
    for (kiv::TTag tag : {8, 9, 13}) extra.FindItem(tag)->SetChecked(false);
    // Unchecking these commands must leave the group itself checked, otherwise the lone separator
    // expected next would not come.
    ASSERT_TRUE(extra.IsChecked());
    ExpectItems(Generate(props), {kSeparator});
    extra.FindItem(9)->SetChecked(true);
    ExpectItems(Generate(props), {kSeparator, Button(&E::ActionSpell)});
    // Moved in the inspector, a group's items come in its new place.
    TDocTlbPropGroup& print = *props.FindGroup(8);
    print.SetChecked(true);
    print.FindItem(10)->SetChecked(false);
    const int32_t from = [&] {
        for (int32_t g = 0; g < props.GroupCount(); ++g)
            if (props.Group(g) == &print) return g;
        return -1;
    }();
    // The new place comes first and the present one second. The print group moves to the front, so
    // its items now precede those of group 7, which stands before it in the default order.
    props.MoveItem(0, from);
    ExpectItems(Generate(props), {kSeparator, Button(&E::ActionSaveToFile), kSeparator, Button(&E::ActionSpell)});
}

TEST_F(DocumentToolbar, AButtonShowsAndRunsItsCommand) {
    Paragraphs({"жирный"});
    editor.SelectAll();
    const std::vector<QAction*> items = Generate(props);
    auto* bold = ItemOf<TDocBoundItem>(items, editor.ActionFStyleB);
    ASSERT_NE(bold, nullptr);
    // Text, tooltip and enabled state are read only after UpdateActions, which brings the
    // command's state onto the item.
    editor.UpdateActions();
    EXPECT_EQ(bold->text(), QStringLiteral("Жирный"));
    EXPECT_EQ(bold->toolTip(), editor.ActionFStyleB->Item()->toolTip());
    EXPECT_TRUE(bold->isEnabled());
    EXPECT_FALSE(editor.FontBold());
    bold->trigger();
    EXPECT_TRUE(editor.FontBold());
    // Triggering changes the document at once, but the item's check mark is compared only after
    // another update.
    editor.UpdateActions();
    EXPECT_TRUE(bold->isChecked());
    bold->trigger();
    EXPECT_FALSE(editor.FontBold());
    // The command's state follows onto the item.
    editor.SetReadOnly(true);
    editor.UpdateActions();
    EXPECT_FALSE(bold->isEnabled());
    // An item may be deleted by its taker; the command stays.
    delete bold;
    editor.SetReadOnly(false);
    // Updates again with the item gone: the command must have dropped its link to the deleted item
    // for this to work.
    editor.UpdateActions();
    EXPECT_TRUE(editor.ActionFStyleB->Enabled());
}

TEST_F(DocumentToolbar, AComboBoxIsThePickersAndFillsItselfBeforeDroppingDown) {
    CheckAll();
    const std::vector<QAction*> items = Generate(props);
    QToolBar bar;
    // A combo box item is a widget action: its QComboBox exists for this bar only once the item is
    // added, and widgetForAction then finds it.
    for (QAction* item : items) bar.addAction(item);
    auto* styleItem = ItemOf<TDocToolbarCombo>(items, editor.ActionTStyle);
    ASSERT_NE(styleItem, nullptr);
    auto* styles = qobject_cast<QComboBox*>(bar.widgetForAction(styleItem));
    ASSERT_NE(styles, nullptr);
    EXPECT_FALSE(styles->isEditable());
    // The command keeps a list of the combo boxes showing it, and the one made by the toolbar has
    // to be in that list.
    const std::vector<QComboBox*> bound = editor.ActionTStyle->ComboBoxes();
    EXPECT_NE(std::find(bound.begin(), bound.end(), styles), bound.end()) << "the command's update shows its text there";
    // Dropping down refills the list with the editor's text styles.
    styles->clear();
    // Opening the list runs the popup handler, which refills the box cleared just before; it is
    // closed at once because only the contents matter.
    styles->showPopup();
    styles->hidePopup();
    QComboBox expected;
    editor.FillTextStyles(&expected);
    // Without this, two empty lists would compare as equal and prove nothing.
    ASSERT_GT(expected.count(), 0);
    ASSERT_EQ(styles->count(), expected.count());
    for (int i = 0; i < expected.count(); ++i) EXPECT_EQ(styles->itemText(i), expected.itemText(i));

    // The size's typed text is applied as it changes; a text that is no number is not.
    auto* sizes = qobject_cast<QComboBox*>(bar.widgetForAction(ItemOf(items, editor.ActionFSize)));
    ASSERT_NE(sizes, nullptr);
    EXPECT_TRUE(sizes->isEditable());
    Paragraphs({"размер"});
    editor.SelectAll();
    // Setting the edit text emits the same change signal as typing, so the change handler applies
    // 17 to the selection without Enter.
    sizes->setEditText(QStringLiteral("17"));
    EXPECT_EQ(editor.FontSize(), 17);
    sizes->setEditText(QStringLiteral("x"));
    // "x" does not parse as a number, so the size stays at the 17 applied before.
    EXPECT_EQ(editor.FontSize(), 17);
    // The command's state reaches the combo boxes on the toolbar.
    editor.SetReadOnly(true);
    editor.UpdateActions();
    EXPECT_FALSE(sizes->isEnabled());
    EXPECT_FALSE(styles->isEnabled());
    editor.SetReadOnly(false);
    editor.UpdateActions();
    EXPECT_TRUE(sizes->isEnabled());
}

TEST_F(DocumentToolbar, TheColourSubmenuOffersAPaletteTheDialogAndTheScreen) {
    // The default set leaves the colour group unchecked, so without this no colour item would be
    // made.
    props.FindGroup(5)->SetChecked(true);
    const std::vector<QAction*> items = Generate(props);
    auto* fg = ItemOf<TDocToolbarColorMenu>(items, editor.ActionFgColor);
    ASSERT_NE(fg, nullptr);
    const QList<QAction*> entries = fg->menu()->actions();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0], fg->PaletteItem());
    EXPECT_TRUE(entries[1]->isSeparator());
    EXPECT_EQ(entries[2], fg->ChooserItem());
    EXPECT_EQ(entries[2]->text(), QStringLiteral("Другие цвета..."));
    EXPECT_EQ(entries[3], fg->ScreenItem());
    EXPECT_EQ(entries[3]->text(), QStringLiteral("Взять с экрана..."));

    Paragraphs({"цвет"});
    editor.SelectAll();
    // Taken before any colour is chosen, to show afterwards that the choice redrew the icon.
    const QImage before = fg->icon().pixmap(16, 16).toImage();
    // Colours are held with red in the low byte: 0x0000FF is red, 0x00FF00 green and 0xFF0000
    // blue.
    fg->ChoosePaletteColor(0x0000FF);
    EXPECT_EQ(editor.ActionFgColor->Tag(), 0x0000FF);
    EXPECT_EQ(editor.FontFgColor(), 0x0000FFu);
    // The item's image now carries the colour's bar along its bottom.
    const QImage after = fg->icon().pixmap(16, 16).toImage();
    EXPECT_NE(before, after);
    // Row 15 is the bottom row of the 16 by 16 image and column 8 is near its middle, so the pixel
    // lies within the bar.
    EXPECT_EQ(after.pixelColor(8, 15), QColor(Qt::red));
    // Its main part applies the colour last chosen.
    auto* bg = ItemOf<TDocToolbarColorMenu>(items, editor.ActionBgColor);
    ASSERT_NE(bg, nullptr);
    bg->ChoosePaletteColor(0x00FF00);
    // Resets the text to black, so that red coming back can only be the trigger's doing. The
    // background colour chosen in between shows that each item remembers its own colour.
    editor.SetFontFgColor(0);
    fg->trigger();
    EXPECT_EQ(editor.FontFgColor(), 0x0000FFu);
    EXPECT_EQ(editor.FontBgColor(), 0x00FF00u);
    // "Другие цвета..." asks the colour dialog; its colour is applied and shown on the item.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->setCurrentColor(QColor(0, 0, 255));
        dialog->accept();
    });
    fg->ChooserItem()->trigger();
    // The dialog's QColor(0, 0, 255) comes back as 0xFF0000, since blue sits in the high byte.
    EXPECT_EQ(editor.FontFgColor(), 0xFF0000u);
    EXPECT_EQ(fg->icon().pixmap(16, 16).toImage().pixelColor(8, 15), QColor(0, 0, 255));
}

TEST_F(DocumentToolbar, TheListSubmenuIsFilledByTheListPickerBeforeItShows) {
    props.FindGroup(11)->SetChecked(true);
    const std::vector<QAction*> items = Generate(props);
    auto* lists = ItemOf<TDocToolbarListMenu>(items, editor.ActionLStyle);
    ASSERT_NE(lists, nullptr);
    ASSERT_NE(lists->menu(), nullptr);
    EXPECT_TRUE(lists->menu()->actions().isEmpty());
    // Emitted by hand, so the menu is filled as before a real showing but no popup opens.
    emit lists->menu()->aboutToShow();
    QMenu expected;
    // The reference list comes from the picker's own handler, so the test does not depend on which
    // list styles exist.
    editor.DoLStylePopup(&expected, false);
    ASSERT_FALSE(expected.actions().isEmpty());
    const QList<QAction*> shown = lists->menu()->actions();
    ASSERT_EQ(shown.size(), expected.actions().size());
    for (qsizetype i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i]->text(), expected.actions()[i]->text());
}

TEST_F(DocumentToolbar, ItemsPutElsewhereGoWithTheirEditor) {
    CheckAll();
    QToolBar bar;
    // A toolbar has child actions of its own, such as the one that toggles its visibility; they
    // are counted first and left out of the final comparison.
    const qsizetype own = bar.findChildren<QAction*>(Qt::FindDirectChildrenOnly).size();
    {
        // The inner scope destroys this editor while the bar is still alive.
        TDocumentCoreActioned other;
        other.Init(kernel.Get());
        GenerateItems(
            props, other,
            [&](QAction* item, void*) {
                // Reparenting takes the item out of the editor's children, so QObject ownership
                // alone would no longer delete it with the editor; that must come from its link to
                // the editor.
                item->setParent(&bar);
                bar.addAction(item);
            },
            nullptr);
        // The full set of the order test above: 29 commands and 16 separators, two of them inside
        // group 4 and one more in front of each of the groups.
        EXPECT_EQ(bar.actions().size(), 45);
    }
    EXPECT_TRUE(bar.actions().isEmpty()) << "no item is left bound to a command that is gone";
    EXPECT_EQ(bar.findChildren<QAction*>(Qt::FindDirectChildrenOnly).size(), own) << "the bar's own actions only";
}

}  // namespace
}  // namespace pagora
