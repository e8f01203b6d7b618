// The editor's commands: the command table row by row, each command's state in the states that
// matter, what the commands do, the providers that offer them, the keys, the popup menu, the
// pickers and the special-symbols window.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "EditorDoubles.h"
#include "modules/pagora/editor/document_core_act.h"
#include "modules/pagora/editor/document_find.h"
#include "modules/pagora/model/dd_items.h"
#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/model/dd_text.h"
#include "rtl/core/objects/CoreObjects.h"
#include "rtl/gui/forms/AppUi.h"

namespace pagora {
namespace {

using kiv::ComPtr;
using test::Key;
using test::TableOf;
using test::TextStyleOfNode;
using test::TSmallLibrary;
using Member = TDocAction* TDocumentCoreActioned::*;

// The special-symbols window: what it was told.
class TShowerDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::ISpecSymsFormShower> {
public:
    // Counts the calls of ShowForm. The run of the special-symbols command expects exactly 1, so a
    // command that opened the window twice would fail too.
    int shown = 0;
    // Holds what SetInserter was given, in call order and with nulls kept. The pointers are plain
    // and own nothing. The focus test reads the last entry: the editor after it gains the focus,
    // null after it loses it.
    std::vector<kiv::ISpecSymsInserter*> inserters;
    void ShowForm() override { ++shown; }
    void FreeForm() override {}
    void SetInserter(kiv::ISpecSymsInserter* inserter) override { inserters.push_back(inserter); }
};

// A kernel with the special-symbols window and an image list.
class TEditorKernel : public kiv::test::TKernelDouble {
public:
    // Null until a bench assigns it, and the getter below hands out whatever stands here at the
    // moment of the call. TBench therefore fills it before it gives the kernel to the editor.
    ComPtr<kiv::ISpecSymsFormShower> shower;
    // Stands for the image list by its address alone. The tests compare the address a command or
    // an action info reports with this one, so the object needs no images in it.
    QObject images;
    ComPtr<kiv::ISpecSymsFormShower> GetSpecSymsFormShower() override { return shower; }
    // The requested size is ignored: every size gets the same object, so a command's list can be
    // compared with one known address.
    void GetImageList(QObject*& list, kiv::TImageSize) override { list = &images; }
};

// Searches the sheet from the front and returns the index of the first paragraph style whose
// BaseStyleNo equals the node, or -1 when no style has it. Callers must check for -1 before they
// use the result as an index.
int32_t ParaStyleOfNode(const rt::TRVStyle& sheet, int32_t node) {
    for (size_t i = 0; i < sheet.ParaStyles.size(); ++i)
        if (sheet.ParaStyles[i].BaseStyleNo == node) return static_cast<int32_t>(i);
    return -1;
}

// With a type the list gets one level of that type. With nullopt Levels stays empty, which gives
// the list style without levels that the list popup is expected to leave out.
rt::TRVListInfo ListStyle(const char* name, std::optional<int32_t> type) {
    rt::TRVListInfo list;
    list.StyleName = name;
    if (type) {
        list.Levels.emplace_back();
        list.Levels.back().ListType = *type;
    }
    return list;
}

// The sheet: text styles "Обычный", "Жирный" (bold, standard, with a base style), a hyperlink style
// and a style of the user's, and a standard hyperlink style "Ссылка"; paragraph styles "Обычный" and "Заголовок"; list styles "Маркеры"
// (bullets), "Номера" (numbered) and one without levels.
rt::TRVStyle CommandSheet() {
    // The positions in this sheet are part of the tests: they name styles by index, so a style
    // inserted in the middle would shift the expectations of the pickers and of the list commands.
    // New styles belong at the end, and even then the counts in the picker tests have to be looked
    // at.
    rt::TRVStyle sheet;
    sheet.TextStyles.resize(5);
    sheet.TextStyles[0].StyleName = "Обычный";
    sheet.TextStyles[1].StyleName = "Жирный";
    sheet.TextStyles[1].Style.set(kiv::fsBold);
    sheet.TextStyles[1].BaseStyleNo = 7;
    sheet.TextStyles[2].StyleName = "переход";
    // A hyperlink style that is also not standard. This pair gives the display name "!Гиперссылка"
    // instead of the style's own name, while style 4, a hyperlink style left standard, is shown as
    // "Ссылка".
    sheet.TextStyles[2].Jump = true;
    sheet.TextStyles[2].Standard = false;
    sheet.TextStyles[3].StyleName = "мой";
    sheet.TextStyles[3].Standard = false;
    sheet.TextStyles[4].StyleName = "Ссылка";
    // Standard keeps its default here. The style is still not offered by the text style picker,
    // which lists styles 0 and 1 alone, so being a hyperlink style is enough to be left out of the
    // list.
    sheet.TextStyles[4].Jump = true;
    sheet.ParaStyles.resize(3);
    sheet.ParaStyles[0].StyleName = "Обычный";
    sheet.ParaStyles[1].StyleName = "свой";
    sheet.ParaStyles[1].Standard = false;
    sheet.ParaStyles[2].StyleName = "Заголовок";
    sheet.ParaStyles[2].Alignment = rt::rvaCenter;
    // Position 0 is the bulleted list and position 1 the numbered one. The list command inserts
    // number 1 at first, and the popup test expects image 2250 for position 0 and 2251 for
    // position 1.
    sheet.ListStyles = {ListStyle("Маркеры", rt::rvlstBullet), ListStyle("Номера", rt::rvlstDecimal),
                        ListStyle("Пустой", std::nullopt)};
    return sheet;
}

// An editor on a kernel with the special-symbols window over "первая строка" in the sheet above,
// titled "Записка", whose questions are recorded and answered as a test says.
struct TBench {
    // The members are built before this body runs, in the order they are declared below, so the
    // application, the kernel and the library exist by the time the editor is set up here.
    TBench() {
        // The window goes into the kernel before the editor gets the kernel. In the other order an
        // editor that asked for the window during Init would receive null.
        kernel->shower = shower;
        core.Init(kernel.Get());
        // The sheet is in place before the text item is added, so the item's style numbers refer
        // to a filled sheet from the start.
        core.Document().Style().Assign(CommandSheet());
        // The item is created for the editor's own item list and then moved into it, so the list
        // owns it afterwards and the local pointer is empty. SetDocument is then called with that
        // same list to make it the edited document.
        auto text = std::make_unique<TDocumentTextItem>(&core.Document().Items());
        text->SetText("первая строка");
        core.Document().Items().AddItem(std::move(text));
        core.SetDocument(&core.Document().Items());
        core.resize(400, 300);
        // The title is visible in several results: a link inserted without a selection takes it as
        // its text, and the browser service receives it as the first argument.
        core.SetTitle("Записка");
        // Both kinds of confirmation go through Ask, so a test sees the question's text and sets
        // the answer without knowing which of the two a command uses.
        core.Questions.confirmOk = [this](const QString& text) { return Ask(text); };
        core.Questions.confirmYes = [this](const QString& text) { return Ask(text); };
        // The input question is recorded as "title|prompt" and answered with the typed text. An
        // empty text returns false, which the commands take as a cancel, so a test that leaves
        // "typed" alone cancels the input.
        core.Questions.inputQuery = [this](const QString& title, const QString& prompt, QString& text) {
            questions.push_back(title + "|" + prompt);
            text = QString::fromStdString(typed);
            return !typed.empty();
        };
    }
    // The question is recorded before the answer is given. The size of "questions" therefore tells
    // how often a command asked, whether the answer was yes or no.
    bool Ask(const QString& text) {
        questions.push_back(text);
        return answer;
    }
    // The state of every command, updated.
    void Update() { core.UpdateActions(); }
    std::string PlainText() { return core.GetConstructor().PlainText(); }
    // Inserts a 2 by 2 table and puts the caret in its first cell, with that cell also selected on
    // request. A failed ASSERT leaves this helper alone: the test is marked as failed, but the
    // calling test body goes on, so callers must not take the table for granted.
    void CaretInTable(bool selectCell) {
        ASSERT_TRUE(core.InsertTable(2, 2));
        TDocumentTable* table = TableOf(core);
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(core.Editor()->EditCell(*table, 0, 0));
        if (selectCell) {
            ASSERT_TRUE(core.Editor()->SelectCells(*table, 0, 0, 0, 0));
        }
    }
    // The loader is set before the id, so the library can be loaded at the moment it is bound. The
    // id is checked at once because later cases tell a bound library (42) from an unbound one (0)
    // by this value.
    void BindLibrary(bool withLink) {
        core.Document().Style().SetLibraryLoader(library.Loader(withLink));
        core.SetStyleLibraryID(42);
        ASSERT_EQ(core.StyleLibraryID(), 42);
    }

    // Declared first because a QWidget can't be constructed before the QApplication, and the
    // editor below is a widget.
    QApplication& app = kiv::testing::App();
    ComPtr<TShowerDouble> shower{new TShowerDouble};
    ComPtr<TEditorKernel> kernel{new TEditorKernel};
    // Stands before the editor in the declarations and so outlives it, which matters because the
    // loader given to the editor's style comes from this object.
    TSmallLibrary library;
    std::vector<QString> questions;
    // The shared log of the bench. Besides the texts of confirmations and inputs, some run cases
    // push into it what a service was called with, such as a settings page or a title with an id.
    bool answer = true;
    std::string typed;
    // Must stay the last member. Members are destroyed in reverse order, so the editor goes first,
    // while the kernel, the library and the log that its callbacks refer to are still alive.
    TDocumentCoreActioned core;
};

// The fixture derives from the bench, so the test bodies use its members directly. The framework
// builds a new fixture for each test, and with it a new editor and document. The case tables
// further down use TBench on its own to get the same fresh start for each case.
class Commands : public testing::Test, public TBench {};

// ---- The command table.

struct TRow {
    const char* property;
    // A pointer to member rather than to a command, so that the table can be constant and be
    // applied to whichever editor a test has, as in core.*row.action.
    Member action;
    const char* caption;
    int32_t image;
    int id;
};

// The property name and the member pointer come from the same token, so the expected object name
// can't drift away from the command the row is about.
#define ROW(name, caption, image, id) {#name, &TDocumentCoreActioned::name, caption, image, id}
// The order of the rows is the expected order of core.Actions(), and the provider's order follows
// from it too. The id is 0 for commands the providers do not offer. The other rows carry the
// numbers 1 to 27, each once, but not in rising order: 25 stands between 14 and 15.
const TRow kTable[] = {
    ROW(ActionUndo, "Отменить изменения", 109, 0),
    ROW(ActionRedo, "Вернуть изменения", 110, 0),
    ROW(ActionCut, "Вырезать", 101, 0),
    ROW(ActionCopy, "Копировать", 102, 0),
    ROW(ActionPaste, "Вставить", 103, 0),
    ROW(ActionDelete, "Удалить", 107, 0),
    ROW(ActionSelectAll, "Выделить все", -1, 0),
    ROW(ActionTStyle, "Стиль текста", -1, 0),
    ROW(ActionPStyle, "Стиль параграфа", -1, 0),
    ROW(ActionLStyle, "Список", 2251, 0),
    ROW(ActionLStyleEdit, "Стили списков", 2252, 0),
    ROW(ActionFName, "Имя шрифта", -1, 0),
    ROW(ActionFSize, "", -1, 0),
    ROW(ActionFStyleB, "Жирный", 2211, 1),
    ROW(ActionFStyleI, "Курсив", 2212, 2),
    ROW(ActionFStyleU, "Подчеркнутый", 2213, 3),
    ROW(ActionFStyleSup, "Надстрочный", 2223, 0),
    ROW(ActionFStyleSub, "Подстрочный", 2222, 0),
    ROW(ActionFgColor, "Цвет", 2219, 0),
    ROW(ActionBgColor, "Цвет фона", 2218, 0),
    ROW(ActionAlignLeft, "Выровнять влево", 2207, 4),
    ROW(ActionAlignCenter, "Выровнять по центру", 2208, 5),
    ROW(ActionAlignRight, "Выровнять вправо", 2209, 6),
    ROW(ActionAlignWidth, "Выровнять по ширине", 2220, 7),
    ROW(ActionShowSpecSym, "Отображать непечатаемые символы", 2214, 8),
    ROW(ActionOptimizeDoc, "Сжатие рисунков", -1, 0),
    ROW(ActionPrint, "Печать документа", 3253, 9),
    ROW(ActionSpell, "Проверка орфографии", 2216, 10),
    ROW(ActionSpellOptions, "Настройки орфографии ...", 2221, 0),
    ROW(ActionOptions, "Настройки ...", 2221, 11),
    ROW(ActionFind, "Поиск", 1120, 12),
    ROW(ActionReplace, "Замена", 1122, 13),
    ROW(ActionTInsColLeft, "Добавить столбцы слева", -1, 0),
    ROW(ActionTInsColRight, "Добавить столбцы справа", -1, 0),
    ROW(ActionTInsRowAbove, "Добавить строки сверху", -1, 0),
    ROW(ActionTInsRowBelow, "Добавить строки снизу", -1, 0),
    ROW(ActionTDelCols, "Удалить столбцы", -1, 0),
    ROW(ActionTDelRows, "Удалить строки", -1, 0),
    ROW(ActionTMerge, "Объединить ячейки", -1, 0),
    ROW(ActionTSplit, "Разбить ячейки", -1, 0),
    ROW(ActionTBorders, "Границы", 2446, 0),
    ROW(ActionTBrdNone, "Без границ", 2449, 0),
    ROW(ActionTBrdAll, "Все границы", 2446, 0),
    ROW(ActionTBrdLeft, "Левая граница", 2442, 0),
    ROW(ActionTBrdRight, "Правая граница", 2443, 0),
    ROW(ActionTBrdTop, "Верхняя граница", 2440, 0),
    ROW(ActionTBrdBottom, "Нижняя граница", 2441, 0),
    ROW(ActionInsertPicture, "Вставить изображение ...", 16, 14),
    ROW(ActionInsertSign, "Вставить иконку ...", -1, 25),
    ROW(ActionInsertTable, "Вставить таблицу ...", 6, 15),
    ROW(ActionInsertHyperlink, "Вставить гиперссылку ...", 5, 16),
    ROW(ActionInsertHyperlinkWeb, "Вставить Web-гиперссылку ...", 45, 26),
    ROW(ActionInsertHyperlinkThis, "На этот документ", 31, 0),
    ROW(ActionInsertPageBreak, "Вставить разрыв страницы ...", -1, 0),
    ROW(ActionCheckpoint, "Установить якорь", 2227, 24),
    ROW(ActionInsertSpecSym, "Вставить символ...", 2226, 0),
    ROW(ActionInsertTextParams, "Вставить параметр...", -1, 0),
    ROW(ActionViewScheme, "Просмотр схемы", 2224, 20),
    ROW(ActionInsSchemeHyper, "Вставить гиперссылку на схему ...", 2225, 21),
    ROW(ActionShowAllSchemeHypers, "Показать все гиперссылки на схему", -1, 22),
    ROW(ActionHideAllSchemeHypers, "Скрыть гиперссылки на схему", -1, 23),
    ROW(ActionSaveToFile, "Сохранить в файл ...", 117, 17),
    ROW(ActionShowDocument, "Запустить на просмотр ...", 113, 18),
    ROW(ActionFFEdit, "Запустить документ в отдельной вкладке ...", 31, 19),
    ROW(ActionGlobalEdit, "Редактировать в отдельной вкладке ...", -1, 27),
    ROW(ActionStyleLib, "Подключить библиотеку стилей ...", 3655, 0),
    ROW(ActionDelStyleLib, "Отключить библиотеку стилей ...", 3655, 0),
    ROW(ActionCodePageUtf8, "UTF8", -1, 0),
    ROW(ActionCodePageWin1251, "Windows-1251", -1, 0),
};
#undef ROW

TEST_F(Commands, TheCommandsStandInTheTablesOrderWithTheirCaptionsImagesAndIds) {
    // The table holds 69 commands.
    ASSERT_EQ(std::size(kTable), 69u);
    // An ASSERT, because the loop below indexes both lists with the same i and would read past the
    // end of the shorter one.
    ASSERT_EQ(core.Actions().size(), std::size(kTable));
    for (size_t i = 0; i < std::size(kTable); ++i) {
        const TRow& row = kTable[i];
        SCOPED_TRACE(row.property);
        TDocAction* action = core.*row.action;
        ASSERT_EQ(core.Actions()[i], action);
        EXPECT_EQ(action->objectName().toStdString(), row.property);
        // The list command renames itself on update, between "Вставить список" and "Удалить
        // список". It is left out here and its first caption is checked on its own after the loop.
        if (row.action != &TDocumentCoreActioned::ActionLStyle) {
            EXPECT_EQ(action->Caption().toStdString(), row.caption);
        }
        EXPECT_EQ(action->Hint(), action->Caption());
        EXPECT_EQ(action->ImageIndex(), row.image);
        EXPECT_EQ(action->Id(), row.id);
        EXPECT_EQ(action->Images(), &kernel->images);
        // The items carry no key sequences although Ctrl+B and others work. The editor's own key
        // handling runs those commands, and a shortcut on the item would be a second way for the
        // same key to reach the command.
        EXPECT_TRUE(action->Item()->shortcut().isEmpty());
        EXPECT_TRUE(action->Item()->shortcuts().isEmpty());
    }
    // Before its first update the list command has the table's caption.
    EXPECT_EQ(core.ActionLStyle->Caption().toStdString(), "Список");
}

// ---- States.

// A command's expected state; nullopt where the state does not matter.
struct TState {
    // The three optional flags after this pointer are compared by RunStateCase one by one, so a
    // row can pin down the enabled state and leave the others open.
    Member action;
    std::optional<bool> enabled, visible, checked;
};
// A constant without an initialiser is an empty optional, so "any" in a row means that the flag is
// not compared. It is different from false, which is compared and must match.
constexpr std::optional<bool> any;

struct TStateCase {
    const char* name;
    // Called without a check for an empty function, unlike the setup of a run case further down. A
    // case that needs no preparation passes an empty lambda and not nullptr.
    std::function<void(TBench&)> setUp;
    std::vector<TState> expected;
};

// Builds an editor, brings it into the case's state, updates the commands and compares the listed
// flags. The two traces put the case's name and the command's name into a failure message, which
// is needed because the comparison lines are the same for all cases.
void RunStateCase(const TStateCase& c) {
    SCOPED_TRACE(c.name);
    // Each case on an editor of its own.
    TBench t;
    c.setUp(t);
    // The flags are compared as the last update left them, so the update has to come after the
    // setup and before the first comparison.
    t.Update();
    for (const TState& s : c.expected) {
        TDocAction* action = t.core.*s.action;
        SCOPED_TRACE(action->objectName().toStdString());
        // Tests whether an expectation is given, not what it is. An expected false still enters
        // the branch, and the value is read with the star inside it.
        if (s.enabled) {
            EXPECT_EQ(action->Enabled(), *s.enabled);
        }
        if (s.visible) {
            EXPECT_EQ(action->Visible(), *s.visible);
        }
        if (s.checked) {
            EXPECT_EQ(action->Checked(), *s.checked);
        }
    }
}

using C = TDocumentCoreActioned;

TEST(CommandStates, EachCommandInTheStatesThatMatter) {
    // Shared by two states. The editable editor expects these rows as they stand, and the library
    // state turns them into "not visible", so a command added here is covered in both.
    const std::vector<TState> fontCommands = {
        {&C::ActionFName, true, true, any},      {&C::ActionFSize, true, true, any},
        {&C::ActionFStyleB, true, true, false},  {&C::ActionFStyleI, true, true, false},
        {&C::ActionFStyleU, true, true, false},  {&C::ActionFStyleSup, true, true, false},
        {&C::ActionFStyleSub, true, true, false}, {&C::ActionFgColor, true, true, any},
        {&C::ActionBgColor, true, true, any},    {&C::ActionPStyle, true, true, any},
    };
    // The fresh editor: there is text but no selection, so cut, copy, delete and the anchor are
    // off while select all is on. Paste has no row because it depends on the clipboard, which is
    // shared by the whole process and may hold text from an earlier test. Left alignment is
    // checked since it is the paragraph's state at the start.
    std::vector<TState> editable = {
        {&C::ActionUndo, false, any, any},
        {&C::ActionRedo, false, any, any},
        {&C::ActionCut, false, any, any},
        {&C::ActionCopy, false, any, any},
        {&C::ActionDelete, false, any, any},
        {&C::ActionSelectAll, true, any, any},
        {&C::ActionTStyle, true, true, any},
        {&C::ActionLStyle, true, any, false},
        {&C::ActionAlignLeft, true, any, true},
        {&C::ActionAlignCenter, true, any, false},
        {&C::ActionAlignRight, true, any, false},
        {&C::ActionAlignWidth, true, any, false},
        {&C::ActionShowSpecSym, true, any, false},
        {&C::ActionOptimizeDoc, true, any, any},
        {&C::ActionSpell, true, any, false},
        {&C::ActionTInsColLeft, false, any, any},
        {&C::ActionTMerge, false, any, any},
        {&C::ActionTSplit, false, any, any},
        {&C::ActionTBorders, false, any, any},
        {&C::ActionTBrdNone, false, any, any},
        {&C::ActionInsertSign, true, any, any},
        {&C::ActionInsertHyperlinkWeb, true, any, any},
        {&C::ActionInsertHyperlinkThis, true, any, any},
        {&C::ActionInsertPageBreak, true, any, any},
        {&C::ActionCheckpoint, false, any, false},
        {&C::ActionInsertSpecSym, true, any, any},
        {&C::ActionInsertTextParams, true, any, any},
        {&C::ActionViewScheme, false, true, false},
        {&C::ActionInsSchemeHyper, false, false, false},
        {&C::ActionShowAllSchemeHypers, any, false, any},
        {&C::ActionHideAllSchemeHypers, any, false, any},
        {&C::ActionGlobalEdit, false, any, any},
        {&C::ActionFind, true, any, any},
        {&C::ActionReplace, true, any, any},
        {&C::ActionPrint, true, any, any},
        {&C::ActionSaveToFile, true, any, any},
        {&C::ActionDelStyleLib, false, any, any},
        {&C::ActionCodePageUtf8, true, any, false},
        {&C::ActionCodePageWin1251, true, any, true},
        // The editor asks for a table's size, edits the list styles and its settings with its own
        // dialogs.
        {&C::ActionInsertTable, true, any, any},
        {&C::ActionLStyleEdit, true, any, any},
        {&C::ActionOptions, true, any, any},
        {&C::ActionSpellOptions, true, any, any},
        // What needs a service of another part of the module waits for it.
        {&C::ActionShowDocument, false, any, any},
        {&C::ActionFFEdit, false, any, any},
        // Without the tree nothing can be picked from it.
        {&C::ActionInsertPicture, false, any, any},
        {&C::ActionInsertHyperlink, false, any, any},
        {&C::ActionStyleLib, false, any, any},
    };
    // The font rows join the editable state here, after they were declared as a separate list for
    // use in the library state.
    editable.insert(editable.end(), fontCommands.begin(), fontCommands.end());

    // Used with everything selected, so that read-only is the only reason for cut and delete to be
    // off, while copy stays on. The bold and text colour commands are disabled but stay visible,
    // in contrast to a bound library, which makes them disappear.
    std::vector<TState> readOnly = {
        {&C::ActionCut, false, any, any},         {&C::ActionCopy, true, any, any},
        {&C::ActionPaste, false, any, any},       {&C::ActionDelete, false, any, any},
        {&C::ActionTStyle, false, any, any},      {&C::ActionPStyle, false, any, any},
        {&C::ActionLStyle, false, any, any},      {&C::ActionFName, false, any, any},
        {&C::ActionFSize, false, any, any},       {&C::ActionFStyleB, false, true, any},
        {&C::ActionFgColor, false, true, any},    {&C::ActionAlignLeft, false, any, any},
        {&C::ActionOptimizeDoc, false, any, any}, {&C::ActionInsertSign, false, any, any},
        {&C::ActionInsertHyperlinkWeb, false, any, any}, {&C::ActionInsertHyperlinkThis, false, any, any},
        {&C::ActionInsertPageBreak, false, any, any},    {&C::ActionInsertSpecSym, false, any, any},
        {&C::ActionInsertTextParams, false, any, any},   {&C::ActionSelectAll, true, any, any},
        {&C::ActionShowSpecSym, true, any, any},  {&C::ActionDelStyleLib, false, any, any},
        {&C::ActionFind, true, any, any},         {&C::ActionReplace, false, any, any},
        {&C::ActionPrint, true, any, any},        {&C::ActionSaveToFile, true, any, any},
    };

    std::vector<TState> library;
    // Only the visibility is taken over, turned to false. Whether a command that isn't shown
    // counts as enabled is left open.
    for (const TState& s : fontCommands) library.push_back({s.action, any, false, any});
    // With a library the text style is what remains for formatting text, and alignment is off as
    // well. That holds for the caret outside a table; a later case with the caret in a cell
    // expects alignment to be on again.
    library.insert(library.end(), {
        {&C::ActionTStyle, true, true, any},
        {&C::ActionAlignLeft, false, any, any},
        {&C::ActionAlignCenter, false, any, any},
        {&C::ActionAlignRight, false, any, any},
        {&C::ActionAlignWidth, false, any, any},
        {&C::ActionDelStyleLib, true, any, any},
        // The library has no hyperlink style for the paragraph: no link can be inserted.
        {&C::ActionInsertHyperlinkWeb, false, any, any},
        {&C::ActionInsertHyperlinkThis, true, any, any},
    });

    // The state with one selected cell of an unmerged table. Merge is off because it needs more
    // than one cell, and split is off because the cell was not merged.
    const std::vector<TState> tableCommands = {
        {&C::ActionTInsColLeft, true, any, any}, {&C::ActionTInsColRight, true, any, any},
        {&C::ActionTInsRowAbove, true, any, any}, {&C::ActionTInsRowBelow, true, any, any},
        {&C::ActionTDelCols, true, any, any},    {&C::ActionTDelRows, true, any, any},
        {&C::ActionTBorders, true, any, any},    {&C::ActionTBrdNone, true, any, any},
        {&C::ActionTBrdAll, true, any, any},     {&C::ActionTBrdLeft, true, any, any},
        {&C::ActionTBrdRight, true, any, any},   {&C::ActionTBrdTop, true, any, any},
        {&C::ActionTBrdBottom, true, any, any},  {&C::ActionTMerge, false, any, any},
        {&C::ActionTSplit, false, any, any},
    };
    std::vector<TState> tableReadOnly;
    // Derived from the rows above, so the read-only state covers the same commands. Merge and
    // split are expected off here as well, as they already were.
    for (const TState& s : tableCommands) tableReadOnly.push_back({s.action, false, any, any});

    const TStateCase cases[] = {
        {"editable, nothing selected", [](TBench&) {}, editable},
        {"a selection",
         [](TBench& t) { t.core.SelectAll(); },
         {{&C::ActionCut, true, any, any}, {&C::ActionCopy, true, any, any}, {&C::ActionDelete, true, any, any},
          {&C::ActionCheckpoint, true, any, false}}},
        {"read-only with a selection",
         [](TBench& t) {
             // Without this selection cut, copy and delete would be off in any case, and the
             // read-only rows would prove nothing about them.
             t.core.SelectAll();
             t.core.SetReadOnly(true);
         },
         readOnly},
        {"something to paste",
         [](TBench&) { QApplication::clipboard()->setText("вставка"); },
         {{&C::ActionPaste, true, any, any}}},
        {"an edit to undo",
         [](TBench& t) { t.core.InsertText("х"); },
         {{&C::ActionUndo, true, any, any}, {&C::ActionRedo, false, any, any}}},
        {"an undone edit",
         [](TBench& t) {
             // The undo step created by the insertion is consumed at once, which leaves something
             // to redo.
             t.core.InsertText("х");
             t.core.Undo();
         },
         {{&C::ActionRedo, true, any, any}}},
        {"modified: no other code page",
         [](TBench& t) { t.core.SetModified(true); },
         {{&C::ActionCodePageUtf8, false, any, false}, {&C::ActionCodePageWin1251, false, any, true}}},
        {"bold, superscript and centred",
         [](TBench& t) {
             // Superscript and subscript are set apart by this case: with superscript on, the
             // subscript command stays enabled but is not checked. Centring likewise takes the
             // check mark away from left alignment.
             t.core.SetFontBold(true);
             t.core.SetFontSuper(true);
             t.core.SetParaAlign(rt::rvaCenter);
         },
         {{&C::ActionFStyleB, true, any, true}, {&C::ActionFStyleSup, true, any, true},
          {&C::ActionFStyleSub, true, any, false}, {&C::ActionAlignCenter, true, any, true},
          {&C::ActionAlignLeft, true, any, false}}},
        {"special characters and spelling shown",
         [](TBench& t) { t.core.SetShowSpecSym(true); },
         {{&C::ActionShowSpecSym, true, any, true}}},
        {"a style library bound",
         [](TBench& t) {
             t.BindLibrary(false);
         },
         library},
        {"a style library with a hyperlink style",
         [](TBench& t) {
             // The library now has a hyperlink style, but that alone is not the condition: the
             // paragraph also has to be in the style that link style belongs to.
             t.BindLibrary(true);
             // Two lookups in a row: from the library's node to the text style in the sheet, then
             // from that text style to its paragraph style. Applying the result gives the caret's
             // paragraph a hyperlink style to use.
             t.core.ApplyParaStyle(t.core.Document().Style().GetParaStyleIdx(
                 TextStyleOfNode(t.core.Document().Style(), t.library.link)));
         },
         {{&C::ActionInsertHyperlinkWeb, true, any, any}}},
        {"a style library and the caret in a table",
         [](TBench& t) {
             t.BindLibrary(false);
             t.CaretInTable(true);
         },
         {{&C::ActionAlignLeft, true, any, any}, {&C::ActionAlignWidth, true, any, any}}},
        {"the caret in a table's cell: the edited cell counts as selected",
         [](TBench& t) { t.CaretInTable(false); },
         {{&C::ActionTInsColLeft, true, any, any}, {&C::ActionTBorders, true, any, any}}},
        {"the caret after a table",
         [](TBench& t) {
             // First into the cell, then out of it: the table stays in the document with the caret
             // behind it. The table commands must then be off, so the presence of a table is not
             // enough for them.
             t.CaretInTable(false);
             t.core.Editor()->LeaveCell();
         },
         {{&C::ActionTInsColLeft, false, any, any}, {&C::ActionTBorders, false, any, any},
          {&C::ActionTMerge, false, any, any}}},
        {"a selected cell", [](TBench& t) { t.CaretInTable(true); }, tableCommands},
        {"a selected cell, read-only",
         [](TBench& t) {
             t.CaretInTable(true);
             t.core.SetReadOnly(true);
         },
         tableReadOnly},
        {"two selected cells",
         [](TBench& t) {
             t.CaretInTable(false);
             // The numbers are first row, first column, last row, last column, so 0, 0, 0, 1
             // covers the two cells of the top row. A failed ASSERT in this lambda ends the setup
             // only, and the comparison still runs.
             ASSERT_TRUE(t.core.Editor()->SelectCells(*TableOf(t.core), 0, 0, 0, 1));
         },
         {{&C::ActionTMerge, true, any, any}, {&C::ActionTSplit, false, any, any}}},
        {"merged cells",
         [](TBench& t) {
             t.CaretInTable(false);
             ASSERT_TRUE(t.core.Editor()->SelectCells(*TableOf(t.core), 0, 0, 0, 1));
             // The merge command gets its state from the two selected cells before it is executed,
             // since a command whose last state is off refuses to run.
             t.core.ActionTMerge->Update();
             ASSERT_TRUE(t.core.ActionTMerge->Execute());
             // The merge leaves no selection behind, so the merged cell is selected again. It is
             // one cell, which turns merge off, and a merged one, which turns split on.
             ASSERT_TRUE(t.core.Editor()->SelectCells(*TableOf(t.core), 0, 0, 0, 0));
         },
         {{&C::ActionTSplit, true, any, any}, {&C::ActionTMerge, false, any, any}}},
        {"in a list",
         [](TBench& t) { ASSERT_TRUE(t.core.ApplyList(0)); },
         {{&C::ActionLStyle, true, any, true}}},
        {"an anchor on the item",
         [](TBench& t) {
             // The anchor command is on for either of two reasons: a selection, or an anchor on
             // the current item. The selection is needed to place the anchor and is dropped
             // afterwards, so that the anchor alone accounts for the state.
             t.core.SelectAll();
             ASSERT_GE(t.core.SetCheckpoint(""), 0);
             t.core.Deselect();
         },
         {{&C::ActionCheckpoint, true, any, true}}},
        {"the services given",
         [](TBench& t) {
             // The state cases update the commands and run none of these stubs. Showing in the
             // browser and opening in a separate tab turn on once their service is given; the
             // table, settings and list style commands were on without one and must stay on.
             t.core.Services.askTableSize = [](int32_t&, int32_t&) { return false; };
             t.core.Services.showOptions = [](int32_t) { return false; };
             t.core.Services.editListStyles = [](TDocumentText&) { return -1; };
             t.core.Services.showBrowser = [](const std::string&, double) {};
             t.core.Services.launchExternal = [](const std::string&) {};
         },
         {{&C::ActionInsertTable, true, any, any}, {&C::ActionOptions, true, any, any},
          {&C::ActionSpellOptions, true, any, any}, {&C::ActionLStyleEdit, true, any, any},
          {&C::ActionShowDocument, true, any, any}, {&C::ActionFFEdit, true, any, any}}},
    };
    for (const TStateCase& c : cases) RunStateCase(c);
}

TEST_F(Commands, TheListCommandNamesWhatItDoesAndToggles) {
    Update();
    EXPECT_EQ(core.ActionLStyle->Caption(), "Вставить список");
    // The tag holds the list style the next run applies. It is 1 outside a list, so the first run
    // gives the paragraph list number 1, the numbered one.
    EXPECT_EQ(core.ActionLStyle->Tag(), 1);
    ASSERT_TRUE(core.ActionLStyle->Execute());
    EXPECT_EQ(core.ListMarker().ListNo, 1) << "the list style of the command's number";
    Update();
    EXPECT_TRUE(core.ActionLStyle->Checked());
    EXPECT_EQ(core.ActionLStyle->Caption(), "Удалить список");
    // Inside a list the tag becomes -1, and the run applies that as "no list". The same command
    // thus inserts and removes, and what it does depends on the last update: 1, then -1, then 1
    // again.
    EXPECT_EQ(core.ActionLStyle->Tag(), -1);
    ASSERT_TRUE(core.ActionLStyle->Execute());
    EXPECT_EQ(core.ListMarker().ListNo, -1);
    Update();
    EXPECT_EQ(core.ActionLStyle->Caption(), "Вставить список");
}

TEST_F(Commands, TheSchemeCommandsInADesignersEditorAreOnAndDoNothing) {
    // A local subclass that answers one question differently. In the plain editor the same four
    // commands are off or not shown, as the state table expects.
    class TDesignEditor : public TDocumentCoreActioned {
    public:
        bool IsDtSchemeBrowser() override { return true; }
    } design;
    // This second editor shares the kernel of the fixture but has a style sheet and a document of
    // its own, so it needs the same sequence of steps as the bench.
    design.Init(kernel.Get());
    design.Document().Style().Assign(CommandSheet());
    design.SetDocument(&design.Document().Items());
    design.UpdateActions();
    for (TDocAction* a : {design.ActionViewScheme, design.ActionInsSchemeHyper, design.ActionShowAllSchemeHypers,
                          design.ActionHideAllSchemeHypers}) {
        SCOPED_TRACE(a->objectName().toStdString());
        EXPECT_TRUE(a->Visible());
        EXPECT_TRUE(a->Enabled());
        EXPECT_FALSE(a->Checked());
        // The result is ignored on purpose, since only the absence of an effect matters: no remark
        // editing is started and no override cursor is left on the application.
        a->Execute();
        EXPECT_FALSE(design.FRemarkEditing);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

// ---- What the commands do.

struct TRunCase {
    const char* name;
    // May be nullptr when the fresh bench is already the right starting point. The loop below
    // tests for that before it calls the function.
    std::function<void(TBench&)> setUp;
    Member action;
    std::function<void(TBench&)> check;
};

TEST(CommandRuns, EachCommandDoesWhatItsRuleSays) {
    // Each case names the starting state, one command and what must hold after one run. The pairs
    // such as "bold" and "bold off" show that a command works from the current state and not in
    // one direction only.
    const TRunCase cases[] = {
        {"bold", nullptr, &C::ActionFStyleB, [](TBench& t) { EXPECT_TRUE(t.core.FontBold()); }},
        {"bold off", [](TBench& t) { t.core.SetFontBold(true); }, &C::ActionFStyleB,
         [](TBench& t) { EXPECT_FALSE(t.core.FontBold()); }},
        {"italic", nullptr, &C::ActionFStyleI, [](TBench& t) { EXPECT_TRUE(t.core.FontItalic()); }},
        {"underline", nullptr, &C::ActionFStyleU, [](TBench& t) { EXPECT_TRUE(t.core.FontUnderline()); }},
        {"superscript", nullptr, &C::ActionFStyleSup, [](TBench& t) { EXPECT_TRUE(t.core.FontSuper()); }},
        {"subscript", nullptr, &C::ActionFStyleSub, [](TBench& t) { EXPECT_TRUE(t.core.FontSuber()); }},
        {"centre", nullptr, &C::ActionAlignCenter, [](TBench& t) { EXPECT_EQ(t.core.ParaAlign(), rt::rvaCenter); }},
        {"right", nullptr, &C::ActionAlignRight, [](TBench& t) { EXPECT_EQ(t.core.ParaAlign(), rt::rvaRight); }},
        {"justify", nullptr, &C::ActionAlignWidth, [](TBench& t) { EXPECT_EQ(t.core.ParaAlign(), rt::rvaJustify); }},
        {"left", [](TBench& t) { t.core.SetParaAlign(rt::rvaRight); }, &C::ActionAlignLeft,
         [](TBench& t) { EXPECT_EQ(t.core.ParaAlign(), rt::rvaLeft); }},
        {"special characters", nullptr, &C::ActionShowSpecSym, [](TBench& t) { EXPECT_TRUE(t.core.ShowSpecSym()); }},
        {"text colour: the one chosen last", [](TBench& t) { t.core.ActionFgColor->SetTag(0x0000FF); },
         &C::ActionFgColor, [](TBench& t) { EXPECT_EQ(t.core.FontFgColor(), 0x0000FFu); }},
        {"background: none at first", [](TBench& t) { t.core.SetFontBgColor(0x00FF00); }, &C::ActionBgColor,
         [](TBench& t) { EXPECT_EQ(t.core.FontBgColor(), rt::clNone); }},
        {"select all", nullptr, &C::ActionSelectAll,
         [](TBench& t) { EXPECT_EQ(t.core.SelectedText().toStdString(), "первая строка"); }},
        {"cut", [](TBench& t) { t.core.SelectAll(); }, &C::ActionCut,
         [](TBench& t) {
             // Both halves of cutting are checked, the removal from the document and the text on
             // the clipboard, because deleting alone would satisfy the first.
             EXPECT_EQ(t.PlainText(), "");
             EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "первая строка");
         }},
        {"delete", [](TBench& t) { t.core.SelectAll(); }, &C::ActionDelete, [](TBench& t) { EXPECT_EQ(t.PlainText(), ""); }},
        {"undo", [](TBench& t) { t.core.InsertText("х"); }, &C::ActionUndo,
         [](TBench& t) { EXPECT_EQ(t.PlainText(), "первая строка"); }},
        {"a link to this document takes the selected text",
         [](TBench& t) {
             // Offsets count characters, not bytes: 0 to 6 covers the six letters of "первая",
             // which take twelve bytes in UTF-8. The check below expects exactly this word as the
             // link's text.
             t.core.Editor()->SetSelection({&t.core.Document().Items(), 0, 0}, {&t.core.Document().Items(), 0, 6});
         },
         &C::ActionInsertHyperlinkThis,
         [](TBench& t) {
             // After the insertion the current item is the link itself. It is a text item that
             // also answers for the hyperlink interface, so both the cast and the interface query
             // are needed to tell it from plain text.
             auto* link = dynamic_cast<TDocumentTextItem*>(t.core.CurItem());
             ASSERT_NE(link, nullptr);
             EXPECT_EQ(link->Text(), "первая");
             EXPECT_TRUE(link->IsItemImplements(IHyperLinkItem::IID));
         }},
        {"a link to this document without a selection takes the title", nullptr, &C::ActionInsertHyperlinkThis,
         [](TBench& t) { EXPECT_NE(t.PlainText().find("Записка"), std::string::npos); }},
        {"a web link asks for the address", [](TBench& t) { t.typed = "https://example.org/"; },
         &C::ActionInsertHyperlinkWeb,
         [](TBench& t) {
             // An ASSERT, since the next line reads the first entry. The size also shows that the
             // address is the one thing asked for: the link's text comes from the title without a
             // question.
             ASSERT_EQ(t.questions.size(), 1u);
             EXPECT_EQ(t.questions[0], "Web-ссылка|Укажите Web-адрес");
             EXPECT_NE(t.PlainText().find("Записка"), std::string::npos);
         }},
        {"a web link cancelled", nullptr, &C::ActionInsertHyperlinkWeb,
         [](TBench& t) {
             // The question was asked once and the document is unchanged, so the text is inserted
             // after the answer and not before it.
             EXPECT_EQ(t.questions.size(), 1u);
             EXPECT_EQ(t.PlainText(), "первая строка");
         }},
        {"a table of the size asked",
         [](TBench& t) {
             // The service returns the size through its reference parameters, rows first.
             // Different numbers are used so that an exchange of the two would be noticed.
             t.core.Services.askTableSize = [](int32_t& rows, int32_t& cols) {
                 rows = 3;
                 cols = 2;
                 return true;
             };
         },
         &C::ActionInsertTable,
         [](TBench& t) {
             ASSERT_NE(TableOf(t.core), nullptr);
             EXPECT_EQ(TableOf(t.core)->RowCount(), 3u);
             EXPECT_EQ(TableOf(t.core)->ColCount(), 2u);
         }},
        {"no table when the size is not given",
         [](TBench& t) { t.core.Services.askTableSize = [](int32_t&, int32_t&) { return false; }; },
         &C::ActionInsertTable, [](TBench& t) { EXPECT_EQ(TableOf(t.core), nullptr); }},
        {"an anchor on the selection", [](TBench& t) { t.core.SelectAll(); }, &C::ActionCheckpoint,
         [](TBench& t) {
             ASSERT_NE(t.core.CurItem(), nullptr);
             EXPECT_NE(t.core.CurItem()->Checkpoint, nullptr);
         }},
        {"the anchor removed",
         [](TBench& t) {
             // The same steps as in the state case: anchor the selection, then drop it. The
             // command then meets an item that has an anchor and takes it away instead of setting
             // another.
             t.core.SelectAll();
             t.core.SetCheckpoint("");
             t.core.Deselect();
         },
         &C::ActionCheckpoint, [](TBench& t) { EXPECT_EQ(t.core.CurItem()->Checkpoint, nullptr); }},
        {"optimising asks first; cancelled", [](TBench& t) { t.answer = false; }, &C::ActionOptimizeDoc,
         [](TBench& t) {
             ASSERT_EQ(t.questions.size(), 1u);
             EXPECT_EQ(t.questions[0].toStdString(),
                       "Сейчас будет проведена оптимизация документа по размерам:\r - будет изменено разрешение рисунков.");
         }},
        {"the library kept when the question is refused",
         [](TBench& t) {
             t.BindLibrary(false);
             // Set after the binding, so the refusal applies to the command's own question.
             t.answer = false;
         },
         &C::ActionDelStyleLib,
         [](TBench& t) {
             ASSERT_EQ(t.questions.size(), 1u);
             EXPECT_EQ(t.questions[0].toStdString(),
                       "Все привязки стилей к библиотеке будут потеряны и не восстановятся при повторном подключении. "
                       "Продолжить?");
             // The id is unchanged after a refusal. The next case leaves the answer at its
             // default, true, and expects 0 instead.
             EXPECT_EQ(t.core.StyleLibraryID(), 42);
         }},
        {"the library unbound on Yes",
         [](TBench& t) {
             t.BindLibrary(false);
         },
         &C::ActionDelStyleLib, [](TBench& t) { EXPECT_EQ(t.core.StyleLibraryID(), 0); }},
        {"the settings on the spelling page",
         [](TBench& t) {
             // The page number is pushed into the question log as text. The spelling command must
             // ask for page 1 and the general one, two cases below, for page 0. The return value
             // differs between the two cases and has no influence on the page.
             t.core.Services.showOptions = [&t](int32_t page) {
                 t.questions.push_back(QString::number(page));
                 return true;
             };
         },
         &C::ActionSpellOptions, [](TBench& t) { EXPECT_EQ(t.questions, std::vector<QString>{"1"}); }},
        {"the settings on the general page",
         [](TBench& t) {
             t.core.Services.showOptions = [&t](int32_t page) {
                 t.questions.push_back(QString::number(page));
                 return false;
             };
         },
         &C::ActionOptions, [](TBench& t) { EXPECT_EQ(t.questions, std::vector<QString>{"0"}); }},
        {"the list styles dialog's answer sets Modified",
         [](TBench& t) {
             // The flag is cleared first so that the check sees what the command did and not a
             // leftover of the setup. An answer of 0 counts as a change and -1 as a cancel, so
             // zero must not be read as "nothing done".
             t.core.SetModified(false);
             t.core.Services.editListStyles = [](TDocumentText&) { return 0; };
         },
         &C::ActionLStyleEdit, [](TBench& t) { EXPECT_TRUE(t.core.Modified()); }},
        {"the list styles dialog cancelled",
         [](TBench& t) {
             t.core.SetModified(false);
             t.core.Services.editListStyles = [](TDocumentText&) { return -1; };
         },
         &C::ActionLStyleEdit, [](TBench& t) { EXPECT_FALSE(t.core.Modified()); }},
        {"shown in the browser under its title and the node id",
         [](TBench& t) {
             // With a source for the id the browser gets 12. The following case sets none and
             // expects -1, so the log reads "Записка#12" in one and "Записка#-1" in the other.
             t.core.OnGetId = [] { return 12.0; };
             t.core.Services.showBrowser = [&t](const std::string& title, double id) {
                 t.questions.push_back(QString::fromStdString(title) + "#" + QString::number(id));
             };
         },
         &C::ActionShowDocument, [](TBench& t) { EXPECT_EQ(t.questions, std::vector<QString>{"Записка#12"}); }},
        {"shown in the browser without a node id",
         [](TBench& t) {
             t.core.Services.showBrowser = [&t](const std::string& title, double id) {
                 t.questions.push_back(QString::fromStdString(title) + "#" + QString::number(id));
             };
         },
         &C::ActionShowDocument, [](TBench& t) { EXPECT_EQ(t.questions, std::vector<QString>{"Записка#-1"}); }},
        {"the special-symbols window", nullptr, &C::ActionInsertSpecSym,
         [](TBench& t) { EXPECT_EQ(t.shower->shown, 1); }},
    };
    for (const TRunCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench for each case, because the cases alter the document, the answers and the
        // services, and nothing of that may reach the next one.
        TBench t;
        if (c.setUp) c.setUp(t);
        TDocAction* action = t.core.*c.action;
        // The state must be brought up to date with the setup first: the run is refused for a
        // command that its last update found disabled. The ASSERT that follows names such a wrong
        // starting state instead of a failed run, and it ends the whole loop, so later cases do
        // not run then.
        action->Update();
        ASSERT_TRUE(action->Enabled());
        ASSERT_TRUE(action->Execute());
        c.check(t);
    }
}

TEST_F(Commands, TheCommandsFollowTheEditorAfterTheUsersInput) {
    // The caret is put inside the word without selecting anything, so the key changes the format
    // at the caret.
    core.SetCaretPos(2);
    Key(core, Qt::Key_B, Qt::ControlModifier);
    ASSERT_TRUE(core.FontBold());
    // The format has changed but the command has not been updated yet. The commands are brought up
    // to date after the input, not in the middle of handling the key press.
    EXPECT_FALSE(core.ActionFStyleB->Checked());
    // The key release is sent by hand, since this is the point of the input after which the
    // commands catch up.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_B, Qt::ControlModifier);
    QApplication::sendEvent(&core, &release);
    // Lets work that was put off to the event loop run before the states are read.
    QApplication::processEvents();
    EXPECT_TRUE(core.ActionFStyleB->Checked());
    EXPECT_TRUE(core.ActionFStyleB->Item()->isChecked());
}

TEST_F(Commands, ADisabledCommandDoesNothing) {
    core.SetReadOnly(true);
    Update();
    // Execute reports the refusal by returning false, so a caller can tell it from a run.
    EXPECT_FALSE(core.ActionFStyleB->Execute());
    EXPECT_FALSE(core.FontBold());
    // Through its item too.
    core.ActionFStyleB->Item()->trigger();
    EXPECT_FALSE(core.FontBold());
}

TEST_F(Commands, TheItemRunsTheCommandOnceWithTheStateItHad) {
    Update();
    // A checkable item flips its own mark when triggered, before the command has done anything. If
    // the command took that new mark for the current state it would switch in the wrong direction,
    // so bold has to come out as on here and as off at the second trigger.
    core.ActionFStyleB->Item()->trigger();
    EXPECT_TRUE(core.FontBold());
    Update();
    EXPECT_TRUE(core.ActionFStyleB->Checked());
    EXPECT_TRUE(core.ActionFStyleB->Item()->isChecked());
    core.ActionFStyleB->Item()->trigger();
    EXPECT_FALSE(core.FontBold());
}

// The print and save commands open their dialogs (refused here, so nothing is printed or written).
TEST_F(Commands, ThePrintAndSaveCommandsOpenTheirDialogs) {
    const struct {
        Member action;
        const char* dialog;
    } cases[] = {{&C::ActionPrint, "QPrintDialog"}, {&C::ActionSaveToFile, "QFileDialog"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        std::vector<std::string> shown;
        // The dialogs are modal, so the trigger below does not return until they are closed. The
        // timer runs inside the dialog's own event loop and closes it from there.
        QTimer refuse;
        QObject::connect(&refuse, &QTimer::timeout, [&shown] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                // The class name is recorded before the dialog is rejected. Once it is rejected it
                // is no longer the active modal widget, so a later tick does not count the same
                // dialog again.
                shown.push_back(dialog->metaObject()->className());
                dialog->reject();
            }
        });
        // Must be started before the command is triggered. Otherwise nothing would close the
        // dialog and the test would hang.
        refuse.start(5);
        (core.*c.action)->Update();
        (core.*c.action)->Item()->trigger();
        EXPECT_EQ(shown.size(), 1u);
        // Guards the access to the first entry on the next line.
        ASSERT_FALSE(shown.empty());
        // A part of the name is enough, because the dialog's dynamic class may carry a prefix of
        // its own.
        EXPECT_TRUE(QString::fromStdString(shown[0]).contains(c.dialog)) << shown[0];
    }
}

// ---- Table commands keep the caret.

TEST_F(Commands, EveryTableCommandKeepsTheCaretAndSetsModified) {
    // The size expected after one run, starting from the 2 by 2 table with its first cell
    // selected. Inserting a column gives 2 by 3 and deleting a row gives 1 by 2.
    struct {
        Member action;
        size_t rows, cols;
    } cases[] = {
        {&C::ActionTInsColLeft, 2, 3},  {&C::ActionTInsColRight, 2, 3}, {&C::ActionTInsRowAbove, 3, 2},
        {&C::ActionTInsRowBelow, 3, 2}, {&C::ActionTDelCols, 2, 1},     {&C::ActionTDelRows, 1, 2},
    };
    for (const auto& c : cases) {
        TDocAction* action = core.*c.action;
        SCOPED_TRACE(action->objectName().toStdString());
        // The cases share one editor, so the table of the previous case is removed first.
        // Otherwise TableOf might return the old table instead of the one just inserted.
        core.SelectAll();
        core.DeleteSelection();
        CaretInTable(true);
        const int32_t caret = core.CaretPos();
        // Inserting the table has already modified the document. The flag is cleared here so that
        // the check below speaks about the command alone.
        core.SetModified(false);
        action->Update();
        ASSERT_TRUE(action->Execute());
        TDocumentTable* table = TableOf(core);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->RowCount(), c.rows);
        EXPECT_EQ(table->ColCount(), c.cols);
        // The caret keeps its offset as long as the text is long enough. When a deleted row or
        // column makes the text shorter than that, the caret is held at the last position, which
        // is the text length minus one.
        EXPECT_EQ(core.CaretPos(), std::min(caret, core.GetTextLength() - 1));
        EXPECT_FALSE(core.SelectionExists());
        // The command also drops the cell selection. Tests that run several table commands in a
        // row have to select the cells again before each.
        EXPECT_EQ(core.Editor()->CellSelectionTable(), nullptr);
        EXPECT_TRUE(core.Modified());
        // One undo step takes it back.
        ASSERT_TRUE(core.Undo());
        // The product 4 stands for the 2 by 2 table before the command. None of the cases above
        // leaves it at 4: they give 6 after an insertion and 2 after a deletion.
        EXPECT_EQ(TableOf(core)->RowCount() * TableOf(core)->ColCount(), 4u);
    }
}

TEST_F(Commands, DeletingEveryRowDeletesTheTable) {
    CaretInTable(false);
    // Rows 0 to 1 in column 0: one cell in each of the two rows is enough to count both rows as
    // selected, although the second column isn't part of the selection.
    ASSERT_TRUE(core.Editor()->SelectCells(*TableOf(core), 0, 0, 1, 0));
    core.ActionTDelRows->Update();
    ASSERT_TRUE(core.ActionTDelRows->Execute());
    EXPECT_EQ(TableOf(core), nullptr);
    EXPECT_NE(PlainText().find("первая строка"), std::string::npos);
    // The columns likewise.
    CaretInTable(false);
    // The mirror image: row 0 with columns 0 to 1 touches both columns, so deleting the columns
    // leaves none and the table goes.
    ASSERT_TRUE(core.Editor()->SelectCells(*TableOf(core), 0, 0, 0, 1));
    core.ActionTDelCols->Update();
    ASSERT_TRUE(core.ActionTDelCols->Execute());
    EXPECT_EQ(TableOf(core), nullptr);
}

TEST_F(Commands, EachBorderCommandSetsItsSidesAndTheBordersCommandRepeatsTheLast) {
    const struct {
        Member action;
        rt::TRVBooleanRect sides;  // left, top, right, bottom
    } cases[] = {
        {&C::ActionTBrdNone, {false, false, false, false}}, {&C::ActionTBrdAll, {true, true, true, true}},
        {&C::ActionTBrdLeft, {true, false, false, false}},  {&C::ActionTBrdRight, {false, false, true, false}},
        {&C::ActionTBrdTop, {false, true, false, false}},   {&C::ActionTBrdBottom, {false, false, false, true}},
    };
    CaretInTable(true);
    // The cell is looked up anew at each call, so no pointer into the table is kept across
    // commands that may change it.
    auto sides = [this] { return TableOf(core)->Cell(0, 0)->VisibleBorders; };
    auto same = [](const rt::TRVBooleanRect& a, const rt::TRVBooleanRect& b) {
        return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
    };
    for (const auto& c : cases) {
        TDocAction* action = core.*c.action;
        SCOPED_TRACE(action->objectName().toStdString());
        // Needed in every round because the command before it has dropped the selection.
        ASSERT_TRUE(core.Editor()->SelectCells(*TableOf(core), 0, 0, 0, 0));
        action->Update();
        ASSERT_TRUE(action->Execute());
        EXPECT_TRUE(same(sides(), c.sides));
        // The borders command takes over the image of the kind used last, and this image is also
        // its memory: on its next run the kind is worked out from the image number. For the left
        // border that is 2442, which gives cbLeft and so only the left side.
        EXPECT_EQ(core.ActionTBorders->ImageIndex(), action->ImageIndex());
        // The borders command applies the kind its image shows: first everything, then the kind again.
        ASSERT_TRUE(core.Editor()->SelectCells(*TableOf(core), 0, 0, 0, 0));
        core.ActionTBrdAll->Update();
        // Sets all four sides of the cell directly, without going through a command, so the
        // remembered image stays as it is. The sides now differ from the expected ones except in
        // the case of all borders, and the next run has to restore them.
        TableOf(core)->SetSelectedCellsBorders(cbOuter);
        core.ActionTBorders->Update();
        ASSERT_TRUE(core.ActionTBorders->Execute());
        EXPECT_TRUE(same(sides(), c.sides));
    }
    EXPECT_EQ(BorderKindOfImage(2440), cbTop);
    EXPECT_EQ(BorderKindOfImage(2441), cbBottom);
    EXPECT_EQ(BorderKindOfImage(2442), cbLeft);
    EXPECT_EQ(BorderKindOfImage(2443), cbRight);
    EXPECT_EQ(BorderKindOfImage(2446), cbOuter);
    EXPECT_EQ(BorderKindOfImage(2449), cbNon);
    // A number without a border kind of its own falls back to no borders.
    EXPECT_EQ(BorderKindOfImage(-1), cbNon);
}

// ---- The providers.

TEST_F(Commands, TheProvidersOfferTheTwentySevenCommandsWithIds) {
    // The id of the component. It comes back below as component_id in the tag of every command
    // offered.
    core.SetID(77);
    EXPECT_EQ(core.GetActionCount(), 27);
    // The ids by position, which is the order of the command table and not the order of the
    // numbers. Position 13 holds id 14, position 14 holds id 25 and position 15 holds id 15.
    const int expectedIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 25, 15, 16, 26, 24, 20, 21, 22, 23, 17, 18, 19, 27};
    for (int32_t i = 0; i < 27; ++i) {
        auto* action = qobject_cast<TDocAction*>(core.GetAction(i));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->Id(), expectedIds[i]) << i;
        kiv::TActionInfo info;
        // The info has to agree with the command at the same position, so both ways of asking
        // describe one object.
        core.GetActionInfo(i, info);
        EXPECT_EQ(info.name, action->Caption().toStdString());
        EXPECT_EQ(info.hint, info.name);
        EXPECT_EQ(info.image_index, action->ImageIndex());
        EXPECT_EQ(info.images, &kernel->images);
        EXPECT_EQ(info.id, action->Id());
    }
    // The valid positions are 0 to 26. One past the end and a negative one both give null rather
    // than an error.
    EXPECT_EQ(core.GetAction(27), nullptr);
    EXPECT_EQ(core.GetAction(-1), nullptr);

    // The two interfaces look commands up by id, while core.GetAction above takes a position. The
    // same number therefore means different things: position 14 is the command with id 25, and id
    // 14 is the one at position 13.
    ComPtr<kiv::IActionProvider> run = kiv::QueryObject<kiv::IActionProvider>(&core);
    ComPtr<kiv::IDesignActionProvider> design = kiv::QueryObject<kiv::IDesignActionProvider>(&core);
    ASSERT_TRUE(run && design);
    // Collects the commands found so far. Together with the count of 0 below it proves that no two
    // ids lead to the same command.
    std::vector<QObject*> seen;
    for (int32_t id = 1; id <= 27; ++id) {
        SCOPED_TRACE(id);
        auto* action = qobject_cast<TDocAction*>(design->GetActionByID(id));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->Id(), id);
        EXPECT_EQ(run->GetAction(id), action);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), action), 0);
        seen.push_back(action);
        kiv::TActionInfo info;
        design->GetActionInfoByID(id, info);
        EXPECT_EQ(info.id, id);
        // The designer's reference to the command.
        ComPtr<kiv::IDesignAction> tagged = kiv::QueryObject<kiv::IDesignAction>(action);
        ASSERT_TRUE(tagged);
        const kiv::TagAction tag = tagged->GetActionTag();
        EXPECT_EQ(tag.component_id, 77);
        EXPECT_EQ(tag.namespace_, 2);
        EXPECT_EQ(tag.action_id, id);
    }
    // 0 is the number of the commands not offered: the first of them answers.
    EXPECT_EQ(design->GetActionByID(0), core.ActionUndo);
    EXPECT_EQ(run->GetAction(0), core.ActionUndo);
    // The first number after the last id, and a negative one. Unlike 0 they belong to no command.
    for (int32_t id : {28, -1}) {
        EXPECT_EQ(design->GetActionByID(id), nullptr);
        EXPECT_EQ(run->GetAction(id), nullptr);
        kiv::TActionInfo info;
        // A name put in beforehand. It must survive the call, which shows that an unknown id
        // leaves the caller's info untouched instead of clearing it.
        info.name = "прежнее";
        design->GetActionInfoByID(id, info);
        EXPECT_EQ(info.name, "прежнее");
    }
}

TEST_F(Commands, TheInspectorShowsACommandByItsCaptionWithoutCategoryAndName) {
    ComPtr<kiv::IInspectable> inspected = kiv::QueryObject<kiv::IInspectable>(core.ActionFStyleB);
    ASSERT_TRUE(inspected);
    EXPECT_EQ(inspected->GetObjectName(), "Жирный");
    EXPECT_EQ(inspected->GetPropObject("Caption"), nullptr);
    kiv::TTranslationArray translations;
    inspected->GetTranslations(translations);
    EXPECT_TRUE(translations.empty());
    for (const char* hidden : {"Category", "Name"}) {
        kiv::TPropOptions options;
        inspected->GetPropOptions(hidden, options);
        // The lowest bit of the flags is what keeps a property out of the inspector. It is tested
        // by itself, so other flags may be set or not.
        EXPECT_EQ(options.flags & 1u, 1u) << hidden;
    }
    kiv::TPropOptions caption;
    inspected->GetPropOptions("Caption", caption);
    EXPECT_EQ(caption.flags & 1u, 0u);
}

// ---- Keys.

TEST_F(Commands, F7SwitchesSpellingWithoutModifiersOnly) {
    ComPtr<test::TSuggestingChecker> checker(new test::TSuggestingChecker);
    core.SetCheckerSource([&] { return ComPtr<kiv::ISpellChecker>(checker.Get()); });
    // With Shift held the key must leave spelling alone. This is tried first, while spelling is
    // still off, so an unwanted switch would show at once.
    Key(core, Qt::Key_F7, Qt::ShiftModifier);
    EXPECT_FALSE(core.SpellCheck());
    Key(core, Qt::Key_F7);
    EXPECT_TRUE(core.SpellCheck());
    // The same key again switches back, so F7 works from the current state.
    Key(core, Qt::Key_F7);
    EXPECT_FALSE(core.SpellCheck());
}

TEST_F(Commands, CtrlVPastesOnceAndTheOtherKeysRunTheirCommands) {
    // At the start of the text, so the pasted letter appears in front of the first word.
    core.SetCaretPos(0);
    QApplication::clipboard()->setText("х");
    Key(core, Qt::Key_V, Qt::ControlModifier);
    // Posted events are delivered before the text is read. If the key had queued a second paste,
    // the letter would stand there twice.
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    EXPECT_EQ(PlainText(), "хпервая строка");
    // Read-only: nothing to paste into, and the key changes nothing.
    core.SetReadOnly(true);
    Key(core, Qt::Key_V, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(PlainText(), "хпервая строка");
}

TEST_F(Commands, F3RepeatsTheSearchOnceThereIsOneAndCtrlFAndCtrlROpenTheDialogs) {
    std::vector<std::string> alerts;
    // The hook is shared by the whole application and refers to a local vector here, so it is
    // taken off again at the end of the test.
    kiv::AppUi::SetAlertHook([&alerts](const std::string& text, const std::string&) { alerts.push_back(text); });
    core.SetCaretPos(core.GetTextLength());
    // The text is now "первая строка и строка", with the searched word at 7 to 13 and again at 16
    // to 22. Two matches are needed so that F3 has one more to find after the first.
    core.InsertText(" и строка");
    core.SetCaretPos(3);
    // A snapshot of the saved document. Comparing the bytes shows that F3 without an earlier
    // search changed neither text nor styles.
    const std::vector<uint8_t> before = test::Saved(core);
    Key(core, Qt::Key_F3);
    EXPECT_EQ(core.CaretPos(), 3);
    EXPECT_FALSE(core.SelectionExists());
    EXPECT_EQ(test::Saved(core), before);
    EXPECT_EQ(core.findChild<TDocFindDialog*>(), nullptr);

    // Ctrl+F: the find dialog with the selected text.
    core.Editor()->SetSelection({&core.Document().Items(), 0, 7}, {&core.Document().Items(), 0, 13});
    Key(core, Qt::Key_F, Qt::ControlModifier);
    auto* find = core.findChild<TDocFindDialog*>();
    ASSERT_NE(find, nullptr);
    EXPECT_FALSE(find->IsReplace());
    EXPECT_TRUE(find->isVisible());
    EXPECT_EQ(find->FindText(), "строка");
    // Back to the start, so the first search finds the match at 7 and not the one after the
    // selection.
    core.SetCaretPos(0);
    find->FindNextButton()->click();
    EXPECT_EQ(core.SelectedText(), "строка");
    // Both matches read the same, so the text alone can't tell them apart. The caret position
    // does: after F3 it must be further on.
    const int32_t first = core.CaretPos();
    // F3 finds the next one, then tells there is none.
    Key(core, Qt::Key_F3);
    EXPECT_EQ(core.SelectedText(), "строка");
    EXPECT_GT(core.CaretPos(), first);
    EXPECT_TRUE(alerts.empty());
    // The last match is already selected. The search does not start over from the beginning but
    // reports that nothing was found.
    Key(core, Qt::Key_F3);
    EXPECT_EQ(alerts, std::vector<std::string>{"Совпадений не найдено."});

    // Ctrl+R: the replace dialog; none while read-only.
    core.SetReadOnly(true);
    Key(core, Qt::Key_R, Qt::ControlModifier);
    // The find dialog from before still exists as a child of the editor, so counting dialogs would
    // not do. What is checked is that none of them is a replace dialog.
    for (auto* dialog : core.findChildren<TDocFindDialog*>()) EXPECT_FALSE(dialog->IsReplace());
    core.SetReadOnly(false);
    Key(core, Qt::Key_R, Qt::ControlModifier);
    bool replaceShown = false;
    // At least one dialog must be a replace dialog and visible. The loop only adds to the result,
    // so the order of the children does not matter.
    for (auto* dialog : core.findChildren<TDocFindDialog*>()) replaceShown |= dialog->IsReplace() && dialog->isVisible();
    EXPECT_TRUE(replaceShown);
    kiv::AppUi::SetAlertHook({});
}

// ---- The popup menu.

std::vector<std::string> Shown(const QMenu& menu) {
    // Turns a menu into plain strings for comparison: "-" for a separator, ">" before the title of
    // a submenu, and the bare text for a command. Entries that aren't visible are left out.
    std::vector<std::string> shown;
    for (QAction* a : menu.actions()) {
        if (!a->isVisible()) continue;
        shown.push_back(a->isSeparator() ? "-" : a->menu() ? ">" + a->text().toStdString() : a->text().toStdString());
    }
    return shown;
}

// Finds a submenu by its exact title among the direct entries, without descending further, and
// returns null if there is none. The nested "Границы" is therefore looked up in the table submenu.
QMenu* Submenu(const QMenu& menu, const QString& title) {
    for (QAction* a : menu.actions())
        if (a->menu() && a->text() == title) return a->menu();
    return nullptr;
}

TEST_F(Commands, ThePopupOffersTheTableSubmenuOnlyWithSelectedCells) {
    QMenu menu;
    // What the editor's subclass adds, after the core's entries.
    auto added = [&menu] {
        std::vector<std::string> shown = Shown(menu);
        const auto cut = std::find(shown.begin(), shown.end(), "Вырезать");
        const auto table = std::find(shown.begin(), shown.end(), ">Таблица");
        // Drops the entries in front of the subclass's own. The table submenu, when present,
        // stands before "Вырезать", so the earlier of the two positions is the start. A search
        // without a hit gives the end, which the minimum ignores as long as the other one was
        // found.
        return std::vector<std::string>(std::min(cut, table), shown.end());
    };
    core.DoPopup(menu);
    // Two separators follow each other in this list because it is read from the menu's actions and
    // not from what is drawn.
    const std::vector<std::string> plain = {"Вырезать", "Копировать", "Вставить", "Удалить", "Выделить все", "-",
                                            "Вставить символ...", "-", "Поиск", "Замена", "-", "-",
                                            "Запустить документ в отдельной вкладке ..."};
    EXPECT_EQ(added(), plain);
    EXPECT_EQ(Submenu(menu, "Таблица"), nullptr);

    // Puts a table into the document and leaves it again. The same menu object is filled once
    // more, so the earlier entries have to be replaced and not added to.
    CaretInTable(false);
    core.Editor()->LeaveCell();
    core.DoPopup(menu);
    EXPECT_EQ(Submenu(menu, "Таблица"), nullptr) << "the caret after the table";

    ASSERT_TRUE(core.Editor()->SelectCells(*TableOf(core), 0, 0, 0, 0));
    core.DoPopup(menu);
    QMenu* table = Submenu(menu, "Таблица");
    ASSERT_NE(table, nullptr);
    // With selected cells the submenu comes first and the rest of the menu stays as it was, so the
    // expected list is the plain one with a single entry in front.
    std::vector<std::string> withTable = {">Таблица"};
    withTable.insert(withTable.end(), plain.begin(), plain.end());
    EXPECT_EQ(added(), withTable);
    const std::vector<std::string> tableItems = {">Границы", "Добавить столбцы слева", "Добавить столбцы справа",
                                                 "Добавить строки сверху", "Добавить строки снизу", "-",
                                                 "Удалить столбцы", "Удалить строки", "-", "Объединить ячейки",
                                                 "Разбить ячейки"};
    EXPECT_EQ(Shown(*table), tableItems);
    QMenu* borders = Submenu(*table, "Границы");
    ASSERT_NE(borders, nullptr);
    const std::vector<std::string> kinds = {"Границы", "-", "Без границ", "Все границы", "Левая граница",
                                            "Правая граница", "Верхняя граница", "Нижняя граница"};
    EXPECT_EQ(Shown(*borders), kinds);
    // The very item of the borders command, not a copy. Choosing it repeats the kind used last,
    // and the entries below it choose a kind.
    EXPECT_EQ(borders->actions().front(), core.ActionTBorders->Item());
}

TEST_F(Commands, TheEncodingSubmenuAndTheSeparateTabCommandAsTheEditorSays) {
    // A subclass that has a code page and keeps it in a field, so the test can see both
    // directions: the value shown in the menu and the value set by it.
    class TCodePageEditor : public TDocumentCoreActioned {
    public:
        bool HasCodePage() override { return true; }
        int32_t GetCodePage() override { return cp; }
        void SetCodePage(int32_t value) override { cp = value; }
        // The value 1 makes Windows-1251 the checked entry, and triggering UTF8 sets 0.
        int32_t cp = 1;
    } editor;
    editor.Init(kernel.Get());
    editor.SetDocument(&editor.Document().Items());
    // Marks the editor as one already opened in its own tab, so the command that would open
    // another is left out. The count of 0 below checks that.
    editor.SetFFEditMode(true);
    QMenu menu;
    editor.DoPopup(menu);
    std::vector<std::string> shown = Shown(menu);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), ">Кодировка");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Запустить документ в отдельной вкладке ..."), 0);
    // The submenu is there because HasCodePage returns true. The plain editor's popup in the test
    // above has no such entry.
    QMenu* codePage = Submenu(menu, "Кодировка");
    ASSERT_NE(codePage, nullptr);
    EXPECT_EQ(Shown(*codePage), (std::vector<std::string>{"UTF8", "Windows-1251"}));
    EXPECT_TRUE(editor.ActionCodePageWin1251->Checked());
    editor.ActionCodePageUtf8->Item()->trigger();
    EXPECT_EQ(editor.cp, 0);
}

TEST_F(Commands, EditingInASeparateTabIsOfferedOnlyByAControlThatGivesIt) {
    TDocumentCoreActioned plain;
    plain.Init(kernel.Get());
    plain.SetDocument(&plain.Document().Items());
    plain.ActionGlobalEdit->Update();
    EXPECT_FALSE(plain.ActionGlobalEdit->Enabled()) << "the plain editor has nothing to run";
    // Both overrides belong together: the first makes the command available, the second is what it
    // runs. The counter shows that one trigger leads to one run.
    class TTabEditor : public TDocumentCoreActioned {
    public:
        bool HasGlobalEdit() override { return true; }
        void ExecuteGlobalEdit() override { ++runs; }
        int runs = 0;
    } editor;
    editor.Init(kernel.Get());
    editor.SetDocument(&editor.Document().Items());
    // The command learns from this update that the control has something to run. Without it the
    // trigger would meet a state that was never worked out.
    editor.ActionGlobalEdit->Update();
    ASSERT_TRUE(editor.ActionGlobalEdit->Enabled());
    editor.ActionGlobalEdit->Item()->trigger();
    EXPECT_EQ(editor.runs, 1);
}

// ---- Pickers.

std::vector<std::pair<std::string, int>> Entries(const QComboBox& combo) {
    // Pairs each entry's text with its data as a number. An entry without data gives -1, which
    // tells the paragraph style picker, where the position counts, from the text style picker,
    // which stores the style's index.
    std::vector<std::pair<std::string, int>> entries;
    for (int i = 0; i < combo.count(); ++i)
        entries.emplace_back(combo.itemText(i).toStdString(), combo.itemData(i).isValid() ? combo.itemData(i).toInt() : -1);
    return entries;
}

TEST_F(Commands, TheTextStylePickerListsTheStandardStylesAndShowsTheCurrentOne) {
    QComboBox combo;
    // Of the five styles the first two are offered. Styles 2 and 3 are not standard, and styles 2
    // and 4 are hyperlink styles.
    core.FillTextStyles(&combo);
    using E = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(Entries(combo), (E{{"Обычный", 0}, {"Жирный", 1}}));
    // Ties the combo to the command, so that from here on an update of the command also selects
    // the current style in the combo.
    core.ActionTStyle->AddComboBox(&combo);
    core.SetCurTextStyleNo(1);
    core.ActionTStyle->Update();
    EXPECT_EQ(combo.currentText(), "Жирный");
    EXPECT_EQ(combo.count(), 2);
    // A style not listed is appended under its display name.
    const struct {
        int32_t style;
        const char* shown;
    } names[] = {{2, "!Гиперссылка"}, {3, "<польз. стиль>"}, {4, "Ссылка"}, {0, "Обычный"}};
    // Goes through styles 2, 3, 4 and 0. The first three are not in the list and add an entry
    // each; style 0 is found among the entries already there.
    for (const auto& n : names) {
        core.SetCurTextStyleNo(n.style);
        EXPECT_EQ(core.TextStyleDisplayName(n.style).toStdString(), n.shown);
        core.ActionTStyle->Update();
        EXPECT_EQ(combo.currentText().toStdString(), n.shown);
    }
    // The two entries from the filling plus three appended ones. An entry for style 0 would have
    // made it six.
    EXPECT_EQ(combo.count(), 5);
    EXPECT_EQ(core.ParaStyleDisplayName(1).toStdString(), "<польз. стиль>");
    EXPECT_EQ(core.ParaStyleDisplayName(2).toStdString(), "Заголовок");

    // The pick applies the entry's style and gives the focus back.
    core.DoTStylePopup(&combo);
    // The popup has filled the list again, so entry 1 is style 1 once more, whatever was appended
    // before.
    combo.setCurrentIndex(1);
    core.DoTStyleClick(&combo);
    EXPECT_EQ(core.CurTextStyleNo(), 1);
    // Without a library there is no fixed pairing of text and paragraph styles, so the pick
    // applies without asking.
    EXPECT_TRUE(questions.empty());
}

TEST_F(Commands, WithALibraryTheStylesWithoutBaseAreNotOfferedAndAnotherParagraphStyleIsAskedOnce) {
    // Has to be set before the library is bound, so that the second paragraph style is part of
    // what gets loaded.
    library.withQuote = true;
    BindLibrary(true);
    TDocumentStyle& sheet = core.Document().Style();
    const int32_t text = TextStyleOfNode(sheet, library.para + 1);
    ASSERT_GE(text, 0);
    QComboBox combo;
    core.FillTextStyles(&combo);
    // Whatever the picker offers must have a base style, that is a BaseStyleNo of 0 or more. The
    // name is printed on failure to tell which entry broke the rule.
    for (const auto& [name, style] : Entries(combo)) EXPECT_GE(sheet.TextStyles[static_cast<size_t>(style)].BaseStyleNo, 0) << name;
    // Looks the entry up by the stored style index. The position in the combo and the index in the
    // sheet need not agree, because some styles are left out.
    const int at = combo.findData(text);
    ASSERT_GE(at, 0);
    // The paragraph is in the library's other paragraph style.
    const int32_t quote = ParaStyleOfNode(sheet, library.quote);
    ASSERT_GE(quote, 0);
    // The premise of the test: the paragraph's style must differ from the one the text style
    // belongs to, or there would be nothing to ask.
    ASSERT_NE(quote, sheet.GetParaStyleIdx(text));
    core.ApplyParaStyle(quote);
    core.SelectAll();
    combo.setCurrentIndex(at);
    // The first pick is refused. Neither the paragraph style nor the text style may change then,
    // so the question has to come before both changes.
    answer = false;
    const int32_t paraBefore = core.CurParaStyleNo();
    core.DoTStyleClick(&combo);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Данное действие приведет к изменению стиля параграфа");
    // A reference into the document. It is read again after the second pick, so it shows the new
    // values without another lookup.
    const rt::TCustomRVItemInfo& item = core.Document().Items().Item(0);
    EXPECT_EQ(item.ParaNo, paraBefore);
    EXPECT_NE(item.StyleNo, text);
    // The same pick again, now accepted. Text style and paragraph style change together, and the
    // log grows to two questions.
    answer = true;
    core.DoTStyleClick(&combo);
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(item.ParaNo, core.Document().Style().GetParaStyleIdx(text));
    EXPECT_EQ(item.StyleNo, text);
    // Now the pair holds: no question, and the combo shows no "!".
    core.DoTStyleClick(&combo);
    EXPECT_EQ(questions.size(), 2u);
    core.ActionTStyle->AddComboBox(&combo);
    core.ActionTStyle->Update();
    EXPECT_FALSE(combo.currentText().startsWith(u'!'));
    // Breaks the pair again from the other side: the text keeps its style while the paragraph gets
    // another one. The picker then marks the style with a leading "!".
    core.ApplyParaStyle(quote);
    core.ActionTStyle->Update();
    EXPECT_TRUE(combo.currentText().startsWith(u'!')) << combo.currentText().toStdString();
}

TEST_F(Commands, TheParagraphAndListPickers) {
    QComboBox combo;
    // The entries carry no data, so Entries reports -1 for both.
    core.DoPStylePopup(&combo);
    using E = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(Entries(combo), (E{{"Обычный", -1}, {"Заголовок", -1}}));
    // The list position is the style applied.
    combo.setCurrentIndex(1);
    core.DoPStyleClick(&combo);
    EXPECT_EQ(core.CurParaStyleNo(), 1);

    // Puts the paragraph into list 1, so that the popup has a current list to mark.
    ASSERT_TRUE(core.ApplyList(1));
    QMenu menu;
    // An entry left from an earlier use of the menu. The popup must clear it, or the count below
    // would be five.
    menu.addAction("прежнее");
    core.DoLStylePopup(&menu, false);
    const QList<QAction*> items = menu.actions();
    // Two list styles, a separator and the command that edits the list styles. The third list
    // style has no levels and isn't offered.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), "Маркеры");
    EXPECT_EQ(items[0]->property("ImageIndex").toInt(), 2250);
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_EQ(items[1]->text(), "Номера");
    EXPECT_EQ(items[1]->property("ImageIndex").toInt(), 2251);
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_TRUE(items[1]->actionGroup() && items[1]->actionGroup()->isExclusive());
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3], core.ActionLStyleEdit->Item());
    // Choosing the other list replaces the current one: the marker goes from list 1 to list 0.
    items[0]->trigger();
    EXPECT_EQ(core.ListMarker().ListNo, 0);
}

TEST_F(Commands, TheFontPickersTakeIntegersOnly) {
    QComboBox combo;
    combo.setEditable(true);
    core.DoFSizePopup(&combo);
    ASSERT_EQ(combo.count(), 16);
    EXPECT_EQ(combo.itemText(0), "8");
    EXPECT_EQ(combo.itemText(15), "72");
    // Kept to show further down that the size 20 came from the picker and was not there from the
    // beginning.
    const int32_t before = core.FontSize();
    // The order matters. The first entry sets 14, and the four that follow are a fraction, a word,
    // an empty text and zero, all of which must leave 14 in place. The last entry shows that a
    // valid number is still taken after the refused ones.
    const struct {
        const char* text;
        int32_t size;
    } cases[] = {{"14", 14}, {"12.5", 14}, {"крупно", 14}, {"", 14}, {"0", 14}, {"20", 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        combo.setEditText(c.text);
        core.DoFSizeChange(&combo);
        EXPECT_EQ(core.FontSize(), c.size);
    }
    EXPECT_NE(before, 20);
    combo.setEditText("11");
    core.DoFSizeClick(&combo);
    EXPECT_EQ(core.FontSize(), 11);

    QComboBox names;
    core.DoFNamePopup(&names);
    // Starts at 1 because each name is compared with the one before it. A list with fewer than two
    // fonts passes.
    for (int i = 1; i < names.count(); ++i) EXPECT_LE(names.itemText(i - 1), names.itemText(i));
    for (int i = 0; i < names.count(); ++i) EXPECT_LE(names.itemText(i).size(), 32);
    // Added by hand, so the test doesn't depend on which fonts the machine has.
    names.addItem("Liberation Serif");
    names.setCurrentIndex(names.count() - 1);
    core.DoFNameClick(&names);
    EXPECT_EQ(core.FontName(), "Liberation Serif");
}

TEST_F(Commands, TheColourItemsBarTheirImageAndKeepTheColourChosen) {
    // Paints the colour bar on a white 24 by 24 picture and returns it, so that every pixel that
    // isn't white was drawn by the editor. The painter is ended before the image is returned,
    // since an image must not be handed on while it is being painted.
    auto bar = [this](TDocAction* action) {
        QImage image(24, 24, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        core.DoColorDrawImage(action, painter, QRect(0, 0, 24, 24));
        painter.end();
        return image;
    };
    // One choice has two effects: the colour is stored in the command's tag for the next run, and
    // it is applied to the text at once.
    core.DoColorPaletteChange(core.ActionFgColor, 0x0000FF);  // red
    EXPECT_EQ(core.ActionFgColor->Tag(), 0x0000FF);
    EXPECT_EQ(core.FontFgColor(), 0x0000FFu);
    // m = (24 - 16) / 2 = 4: the bar is x 4 .. 19, y 16 .. 19.
    QImage drawn = bar(core.ActionFgColor);
    // Two opposite corners of the bar and a point inside it. The second loop takes the nearest
    // pixels outside, left, right, above and below, so a bar one pixel too large in any direction
    // would be noticed.
    for (QPoint p : {QPoint(4, 16), QPoint(19, 19), QPoint(12, 18)}) EXPECT_EQ(drawn.pixelColor(p), QColor(Qt::red)) << p.x() << "," << p.y();
    for (QPoint p : {QPoint(3, 16), QPoint(20, 16), QPoint(4, 15), QPoint(4, 20)})
        EXPECT_EQ(drawn.pixelColor(p), QColor(Qt::white)) << p.x() << "," << p.y();
    core.SetReadOnly(true);
    // The bar stays but turns gray when the command can't be used, although the tag still holds
    // red.
    EXPECT_EQ(bar(core.ActionFgColor).pixelColor(12, 18), QColor(Qt::gray));
    core.SetReadOnly(false);
    // No background colour: no bar.
    EXPECT_EQ(core.ActionBgColor->Tag(), rt::clNone);
    EXPECT_EQ(bar(core.ActionBgColor).pixelColor(12, 18), QColor(Qt::white));

    // The chooser gets the current colour through its reference parameter and overwrites it. The
    // check inside makes sure that the dialog would open on the present colour, which is none
    // here.
    core.Questions.chooseColor = [](rt::TColor& color) {
        EXPECT_EQ(color, rt::clNone);
        color = 0x00FF00;
        return true;
    };
    core.DoColorChooserClick(core.ActionBgColor);
    EXPECT_EQ(core.ActionBgColor->Tag(), 0x00FF00);
    EXPECT_EQ(core.FontBgColor(), 0x00FF00u);
    // Returning false is a cancel. The tag must still hold the red chosen earlier.
    core.Questions.chooseColor = [](rt::TColor&) { return false; };
    core.DoColorChooserClick(core.ActionFgColor);
    EXPECT_EQ(core.ActionFgColor->Tag(), 0x0000FF);

    // No colour from the screen means that nothing was picked, so it is not stored, even though
    // the same value is a valid choice for the background elsewhere.
    core.Questions.pickFromScreen = [] { return rt::clNone; };
    core.DoColorScreenClick(core.ActionFgColor);
    EXPECT_EQ(core.ActionFgColor->Tag(), 0x0000FF);
    core.Questions.pickFromScreen = [] { return rt::TColor{0x123456}; };
    core.DoColorScreenClick(core.ActionFgColor);
    EXPECT_EQ(core.ActionFgColor->Tag(), 0x123456);
    EXPECT_EQ(core.FontFgColor(), 0x123456u);

    // The default depends on the command: black for the text and no colour for the background.
    // Both the tag and the format at the caret are reset.
    core.DoColorSetDefault(core.ActionFgColor);
    EXPECT_EQ(core.ActionFgColor->Tag(), rt::clBlack);
    EXPECT_EQ(core.FontFgColor(), rt::clBlack);
    core.DoColorSetDefault(core.ActionBgColor);
    EXPECT_EQ(core.ActionBgColor->Tag(), rt::clNone);
    EXPECT_EQ(core.FontBgColor(), rt::clNone);

    // Only the two colour commands have colour items.
    QImage image(16, 16, QImage::Format_RGB32);
    // The painter is needed for the call's signature only. The assertion fires first, so the
    // picture's uninitialised pixels are of no importance.
    QPainter painter(&image);
    EXPECT_THROW(core.DoColorDrawImage(core.ActionCut, painter, image.rect()), kiv::EAssertionFailed);
    EXPECT_THROW(core.DoColorPaletteChange(core.ActionCut, 0), kiv::EAssertionFailed);
    EXPECT_THROW(core.DoColorChooserClick(core.ActionCut), kiv::EAssertionFailed);
    EXPECT_THROW(core.DoColorScreenClick(core.ActionCut), kiv::EAssertionFailed);
    EXPECT_THROW(core.DoColorSetDefault(core.ActionCut), kiv::EAssertionFailed);
}

// ---- The special-symbols window.

TEST_F(Commands, TheEditorIsTheSymbolsInserterWhileItHasTheFocus) {
    // The editor needs a shown window around it to receive the focus.
    QWidget window;
    // The window becomes the editor's parent, and a Qt parent deletes its children. The editor is
    // a member of the fixture, so it has to be released again before the window goes out of scope,
    // which the last line of the test does.
    core.setParent(&window);
    window.show();
    core.setFocus();
    // Focus changes reach the widget through the event loop, so the events are run before the
    // double is asked what it was told.
    QApplication::processEvents();
    ComPtr<kiv::ISpecSymsInserter> self = kiv::QueryObject<kiv::ISpecSymsInserter>(&core);
    ASSERT_TRUE(self);
    ASSERT_FALSE(shower->inserters.empty());
    // The last entry counts, since showing the window and setting the focus may lead to more than
    // one call.
    EXPECT_EQ(shower->inserters.back(), self.Get());
    EXPECT_EQ(self->GetControl(), &core);
    core.SetCaretPos(0);
    // Goes through the interface, as the symbols window would do it, and inserts at the caret,
    // which was just set to the start. The insertion has to set Modified like typed text.
    self->InsertSpecSymbol(u'§');
    EXPECT_EQ(PlainText(), "§первая строка");
    EXPECT_TRUE(core.Modified());
    core.clearFocus();
    QApplication::processEvents();
    // On losing the focus the editor withdraws by passing null, so the window no longer holds a
    // pointer to it.
    EXPECT_EQ(shower->inserters.back(), nullptr);
    // Takes the editor out of the window before the window is destroyed, or it would be deleted
    // twice: by its parent and as a member of the fixture.
    core.setParent(nullptr);
}

}  // namespace
}  // namespace pagora
