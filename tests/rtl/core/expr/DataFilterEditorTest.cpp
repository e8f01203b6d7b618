/*
 * Tests the filter editor, which shows a data filter as a row of text items and writes it back as
 * bytes. The fixture builds a filter with TFilterBuilder, stores it to bytes and loads these into
 * the editor; the tests then compare items, styles, caret and stored bytes. Item 0 is the
 * placeholder, so the filter's own items start at 1, and many expected numbers depend on that.
 * Further tests build conditions through the editor's commands, undo them, copy parts to the
 * clipboard and send a key press. Messages and connector texts are compared literally, so changing
 * a wording breaks them.
 */
#include "rtl/core/expr/DataFilterEditor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include "../../../QtTestApp.h"
#include "FilterFakes.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using test::TFakeValueProvider;
using test::TFilterBuilder;

// Columns 1 a (number), 2 b (number), 3 c (text) of data source 1; an editor over them.
class DataFilterEditorTest : public ::testing::Test {
protected:
    // The filter and the editor get the same provider, so both resolve field ids against the same
    // three columns. Any other id, such as 9, is an unknown field to them.
    DataFilterEditorTest() {
        provider = ComPtr<TFakeValueProvider>(new TFakeValueProvider);
        provider->columns[1] = {"a", 2};
        provider->columns[2] = {"b", 2};
        provider->columns[3] = {"c", 3};
        filter = std::make_unique<TDataFilterExpression>(nullptr, nullptr);
        filter->SetDataProvider(ComPtr<IExprDataProvider>(provider));
        editor.resize(600, 100);
        editor.Init(nullptr);
        editor.SetValueProvider(provider);
    }
    // Serialises the fixture's filter as it is now. The editor is loaded from these bytes rather
    // than from the filter itself, so later changes to the filter do not reach the editor until
    // the next load.
    std::vector<uint8_t> FilterBytes() {
        TMemoryTaggedWriter writer;
        filter->Store(writer);
        return writer.ToByteArray();
    }
    // Each item as class letter and text: B begin, E end, F field, C comparison, V value,
    // O connector, S symbol; the placeholder is left out.
    std::string Describe() {
        std::string out;
        for (int i = 0; i < editor.ItemCount(); ++i) {
            TSurfaceItem* item = editor.Item(i);
            // The first cast that succeeds decides the letter. A new item class needs a line here,
            // or its items silently drop out of the description.
            const char* kind = dynamic_cast<TDFRVBeginBlock*>(item) ? "B"
                               : dynamic_cast<TDFRVEndBlock*>(item) ? "E"
                               : dynamic_cast<TDFRVField*>(item)    ? "F"
                               : dynamic_cast<TDFRVCompare*>(item)  ? "C"
                               : dynamic_cast<TDFRVValue*>(item)    ? "V"
                               : dynamic_cast<TDFRVOperator*>(item) ? "O"
                               : dynamic_cast<TDFRVSymbol*>(item)   ? "S"
                                                                    : nullptr;
            // No letter means the placeholder. The cast below is unchecked and relies on the
            // lettered classes all being text items.
            if (!kind) continue;
            out += std::string(out.empty() ? "" : "|") + kind + ":" +
                   static_cast<TSurfaceTextItem*>(item)->text.toStdString();
        }
        return out;
    }
    // ( a > 1 or b = 2 ) and c like "x" (stored with a range the text field does not show).
    void BuildBracketFilter() {
        // Gives 19 items after the placeholder: 1 the opening bracket, 2-6 the first condition, 7
        // "or", 8-12 the second condition, 13 the closing bracket, 14 "and", 15-19 the last
        // condition. Each condition takes five: begin, field, comparison, value, end. Tests below
        // use these numbers.
        TFilterBuilder build{*filter};
        build.Symbol(symLBrace);
        build.Condition(1, opMore, 2, {1.0});
        build.Connector(opOr);
        build.Condition(2, opEqual, 2, {2.0}, opDateRangeMY);
        build.Symbol(symRBrace);
        build.Connector(opAnd);
        build.Condition(3, opLike, 3, {QString("x")}, opStringCaseInsensitive);
    }

    // Members are constructed in the order declared, and Qt needs the application object to exist
    // before any widget, so this has to stay above editor.
    QApplication& app = testing::App();  // before the editor
    // Destruction runs in reverse: the editor goes first, then the filter, then the fixture's hold
    // on the provider. Keep the order, so that the provider outlives both users.
    ComPtr<TFakeValueProvider> provider;
    std::unique_ptr<TDataFilterExpression> filter;
    TDataFilterEditor editor;
};

TEST_F(DataFilterEditorTest, StyleSheet) {
    // The styles are reached by number, and the tests below expect these numbers on items, so the
    // count is asserted before any of them is read.
    ASSERT_EQ(editor.StyleCount(), 26);
    const QColor navy(0, 0, 128), red(255, 0, 0), grey(0xE0, 0xE0, 0xE0);
    struct Case {
        int no;
        QColor color;
        bool bold, grey;
    } cases[] = {{6, Qt::black, false, false}, {11, Qt::black, false, true},  {12, navy, true, false},
                 {13, navy, true, true},       {14, Qt::black, false, false}, {16, navy, false, false},
                 {18, navy, true, false},      {21, Qt::black, false, true},  {22, navy, true, false},
                 {24, red, false, false},      {25, red, false, true}};
    for (const Case& c : cases) {
        const TSurfaceTextStyle& s = editor.Style(c.no);
        EXPECT_EQ(s.face.toStdString(), "Tahoma") << c.no;
        EXPECT_EQ(s.size, 8) << c.no;
        EXPECT_EQ(s.color, c.color) << c.no;
        EXPECT_EQ(s.bold, c.bold) << c.no;
        // A default QColor is invalid and stands for no background at all, which differs from
        // white.
        EXPECT_EQ(s.background, c.grey ? grey : QColor()) << c.no;
    }
}

TEST_F(DataFilterEditorTest, AnEmptyFilterLeavesThePlaceholderAndStoresNothing) {
    BuildBracketFilter();
    editor.LoadBinary(FilterBytes());
    // Makes sure there was something to clear; otherwise the expectations after the empty load
    // would prove nothing.
    ASSERT_GT(editor.ItemCount(), 1);
    editor.LoadBinary({});
    EXPECT_EQ(editor.ItemCount(), 1);
    // The item that remains is the placeholder, which is no filter item and therefore gives null.
    EXPECT_EQ(editor.FilterItem(0), nullptr);
    EXPECT_TRUE(editor.StoreBinary().empty());
    // Loading counts as a fresh start, not as an edit, even though it replaced a filter.
    EXPECT_FALSE(editor.Modified());
}

TEST_F(DataFilterEditorTest, ShowsItemsInOrderAndStoresBackWithTheComputedRange) {
    BuildBracketFilter();
    editor.LoadBinary(FilterBytes());
    EXPECT_EQ(Describe(),
              "S: ( |B: (|F:a|C: > |V:1|E:) |O:ИЛИ|B: (|F:b|C: = |V:2|E:) |S: ) |O:И|B: (|F:c|C: СОД. |V:' x '|E:) ")
        << "texts as the elements give them";
    // Items 3, 4 and 5 are the field, comparison and value of the first condition, 7 is "or", 1
    // the bracket and 2 the beginning of the block. Each kind has its own style number.
    EXPECT_EQ(editor.FilterItem(3)->StyleNo, 16);
    EXPECT_EQ(editor.FilterItem(4)->StyleNo, 18);
    EXPECT_EQ(editor.FilterItem(5)->StyleNo, 14);
    EXPECT_EQ(editor.FilterItem(7)->StyleNo, 12);
    EXPECT_EQ(editor.FilterItem(1)->StyleNo, 22);
    EXPECT_EQ(editor.FilterItem(2)->StyleNo, 20);
    // The number block's stored range goes (no range applies to it); the text block keeps its own.
    // The editor writes every element as continuing the line.
    for (TBaseExprElement* e : filter->Elements().Items()) {
        // The fixture's filter is changed into what the editor is expected to write, and its bytes
        // then serve as the expected result. The only block with opEqual is "b = 2", so just that
        // one loses its range.
        e->SetSameIsPrev(true);
        if (TDFEConditionBlock* block = ConditionBlockOf(e); block && block->BlockOperation() == opEqual)
            block->SetRange(opRangeDefault);
    }
    EXPECT_EQ(editor.StoreBinary(), FilterBytes());
}

TEST_F(DataFilterEditorTest, AnUnknownFieldShowsErrorInRed) {
    TFilterBuilder build{*filter};
    // Field 9 is not among the provider's columns. The filter still loads, and the problem shows
    // in the field's text and style.
    build.Condition(9, opEqual, 2, {1.0});
    editor.LoadBinary(FilterBytes());
    // Without a bracket the items are 1 begin, 2 field, 3 comparison, 4 value, 5 end.
    TDataFilterRVItem* field = editor.FilterItem(2);
    ASSERT_NE(dynamic_cast<TDFRVField*>(field), nullptr);
    EXPECT_EQ(field->text.toStdString(), "Ошибка");
    EXPECT_EQ(field->StyleNo, 24);
    EXPECT_EQ(editor.Style(24).color, QColor(255, 0, 0));
}

// An order comparison is an error when all its values are null; one real value among them is
// enough, and equality with null is allowed. The error is shown on the comparison at load and
// thrown by CheckForError.
TEST_F(DataFilterEditorTest, OrderComparisonsWithOnlyNullsAreRefused) {
    struct Case {
        TUEOperation op;
        std::vector<QVariant> values;
        bool error;
    } cases[] = {
        {opLess, {QVariant()}, true},       {opMoreEqual, {QVariant(), QVariant()}, true},
        {opLess, {QVariant(), 1.0}, false}, {opEqual, {QVariant()}, false},
        {opLessEqual, {3.0}, false},
    };
    for (const Case& c : cases) {
        // The filter is shared by all passes, so the previous condition has to go before the next
        // is built; otherwise item 3 would still belong to the first case.
        filter->Elements().Clear();
        TFilterBuilder build{*filter};
        build.Condition(1, c.op, 2, c.values);
        editor.LoadBinary(FilterBytes());
        // Style 24 is the red error style, 18 the ordinary one for comparisons.
        EXPECT_EQ(editor.FilterItem(3)->StyleNo, c.error ? 24 : 18) << c.op;
        if (c.error) {
            try {
                editor.CheckForError();
                // Reached only if CheckForError did not throw. The failure is recorded without an
                // exception, so the handler below does not swallow it.
                ADD_FAILURE() << "no error";
            } catch (const std::exception& e) {
                EXPECT_STREQ(e.what(), "Недопустимо сравнивать со значенеим null");
            }
            // The check also moves the caret behind the offending comparison, so the user sees
            // where the error is.
            EXPECT_EQ(editor.Caret(), (TSurfacePlace{3, 1}));
        } else {
            EXPECT_NO_THROW(editor.CheckForError());
        }
    }
}

// Before a condition is inserted, the caret moves to a place where one may stand, and the flags
// tell on which side it needs a connector. With the caret in "a > 1" it goes behind item 6, the
// end of that condition, and a connector is needed before the new one.
TEST_F(DataFilterEditorTest, InsertionFlagsFollowTheItemAtTheCaret) {
    BuildBracketFilter();
    editor.LoadBinary(FilterBytes());
    struct Case {
        int item;
        bool before, after;
        TSurfacePlace place;
    } cases[] = {
        {1, false, true, {1, 0}},                              // an opening bracket: before it, a connector after
        {7, false, true, {7, 1}},                              // a connector: after it, a connector after
        {13, true, false, {13, 1}},                            // a closing bracket: after it, a connector before
        {14, false, true, {14, 1}}, {3, true, false, {6, 1}},  // a condition: after its run, a connector before
    };
    for (const Case& c : cases) {
        editor.SetCaret(c.item, 1);
        // Both flags start as true, so an expected false shows that the call really cleared the
        // flag.
        bool before = true, after = true;
        editor.SetConditionInsertionPosition(before, after);
        EXPECT_EQ(before, c.before) << c.item;
        EXPECT_EQ(after, c.after) << c.item;
        EXPECT_EQ(editor.Caret(), c.place) << c.item;
    }
    int start = 0, end = 0;
    TDFEConditionBlock* block = nullptr;
    // Behind "or" the caret belongs to the condition that follows: "b = 2", items 8 to 12.
    editor.SetCaret(7, 1);
    ASSERT_TRUE(editor.DetermineCurrentCoditionBlock(start, end, block));
    EXPECT_EQ(start, 8);
    EXPECT_EQ(end, 12);
    EXPECT_EQ(block->BlockOperation(), opEqual);
}

// SetUndoPoint stores the current content on a stack, and Undo takes back the newest. Here the
// first filter and then the extended one are stored, and the content is emptied. One Undo gives
// the extended filter, the next gives the first, and a third finds nothing and changes nothing.
TEST_F(DataFilterEditorTest, OwnUndoRestoresSavedStatesNewestFirst) {
    TFilterBuilder build{*filter};
    build.Condition(1, opEqual, 2, {1.0});
    editor.LoadBinary(FilterBytes());
    const std::vector<uint8_t> first = editor.StoreBinary();
    editor.SetUndoPoint();
    // The caret goes behind the last item so that the connector and new condition are appended.
    editor.SetCaret(editor.ItemCount() - 1, 1);
    editor.InsertOperator(opAnd);
    TDFFieldDesc desc;
    desc.datasourceID = 1;
    desc.fieldPath = {2};
    desc.columnID = 2;
    desc.dataType = 2;
    editor.InsertCondition(editor.CreateConditionValue(desc, opMore, 5.0));
    const std::vector<uint8_t> second = editor.StoreBinary();
    // If the insertion had changed nothing, the two undo steps could not be told apart.
    ASSERT_NE(second, first);
    editor.SetUndoPoint();
    // Loading replaces the content but keeps the stored undo points, as the next expectation
    // shows.
    editor.LoadBinary({});
    EXPECT_TRUE(editor.CanUndo());
    editor.Undo();
    EXPECT_EQ(editor.StoreBinary(), second);
    editor.Undo();
    EXPECT_EQ(editor.StoreBinary(), first);
    EXPECT_FALSE(editor.CanUndo());
    editor.Undo();
    EXPECT_EQ(editor.StoreBinary(), first);
}

// Builds three conditions with the insertion commands alone, without loading a filter first, then
// stores them into a second expression to see that fields and blocks survive the transfer.
TEST_F(DataFilterEditorTest, CommandsBuildConditionsTheFilterReadsBack) {
    TDFFieldDesc a, b, c;
    a.datasourceID = b.datasourceID = c.datasourceID = 1;
    a.fieldPath = {1};
    a.columnID = 1;
    a.dataType = 2;
    b.fieldPath = {2};
    b.columnID = 2;
    c.fieldPath = {3};
    c.columnID = 3;
    // A range condition puts the tested field in the middle and its bounds on either side, hence
    // five elements; the comparison of two fields has three.
    editor.InsertCondition(editor.CreateBeteenValue(a, opBetweenInclusive, 1.0, 9.0));
    editor.InsertOperator(opAnd);
    // The field descriptions are taken, not left for the host to fill.
    editor.InsertCondition(editor.CreateConditionField(a, opNoEqual, b));
    editor.InsertOperator(opOr);
    editor.InsertCondition(editor.CreateBeteenField(a, opBetween, b, c));
    EXPECT_TRUE(editor.Modified());
    // Of the three, only the condition with typed values has begin and end items around it; the
    // two built from fields alone show none.
    EXPECT_EQ(Describe(), "B: (|V:1|C: >= |F:a|C: <= |V:9|E:) |O:И|F:a|C: <> |F:b|O:ИЛИ|F:b|C: > |F:a|C: < |F:c");
    TDataFilterExpression back(nullptr, nullptr);
    editor.StoreExpression(&back);
    // 5 + 1 + 3 + 1 + 5: three conditions and two connectors. Begin and end items exist in the
    // editor and are not stored as elements.
    ASSERT_EQ(back.Elements().Count(), 15);
    auto* between = ConditionBlockOf(back.Elements().GetElement(0));
    ASSERT_NE(between, nullptr);
    EXPECT_EQ(between->BlockOperation(), opBetweenInclusive);
    EXPECT_EQ(between->GetCount(), 5);
    // Elements 0 to 4 are the range, 5 is "and", 6 is a, 7 the comparison, so 8 is field b. The
    // cast is unchecked and relies on this count.
    auto* second = static_cast<TDFEField*>(back.Elements().GetElement(8));
    EXPECT_EQ(second->FFieldPath, std::vector<int32_t>{2});
    EXPECT_EQ(ConditionBlockOf(second)->GetCount(), 3);

    // Finds the item by column and selects it, so the start of the selection leads to the field c.
    // A column the filter does not use leaves the answer false.
    EXPECT_TRUE(editor.SelectColumnByID(3));
    TSurfacePlace start, end;
    editor.GetSelectionBounds(start, end);
    EXPECT_EQ(static_cast<TDFRVField*>(editor.Item(start.item))->text.toStdString(), "c");
    EXPECT_FALSE(editor.SelectColumnByID(7));
}

TEST_F(DataFilterEditorTest, AFieldItemWithoutAFieldGetsOneAndABlock) {
    // The item is created with no filter element behind it, which by itself is shown as an error.
    TDFRVField item(&editor, nullptr);
    item.Refresh();
    EXPECT_EQ(item.text.toStdString(), "Ошибка");
    EXPECT_EQ(item.StyleNo, 24);
    // Creates the field element and the condition block it belongs to, then renews text and style
    // without a separate Refresh.
    item.SetDatasourceField(1, {3}, 3);
    auto* field = dynamic_cast<TDFEField*>(item.Element());
    ASSERT_NE(field, nullptr);
    ASSERT_NE(item.GetConditionBlock(), nullptr);
    EXPECT_EQ(ConditionBlockOf(field), item.GetConditionBlock());
    EXPECT_EQ(item.text.toStdString(), "c");
    EXPECT_EQ(item.StyleNo, 16);
    EXPECT_TRUE(editor.Modified());
    // A second call rewrites the same field.
    item.SetDatasourceField(1, {1}, 1);
    // The same element pointer shows that the field was changed in place, so its place in the
    // condition block is kept.
    EXPECT_EQ(item.Element(), field);
    EXPECT_EQ(item.text.toStdString(), "a");
}

// Edits nest: the notification waits until the outermost EndEdit and then comes once, however many
// inner pairs there were.
TEST_F(DataFilterEditorTest, SelectItemAfterTheOutermostEdit) {
    int calls = 0;
    editor.OnSelectItem = [&](TDataFilterEditor*) { ++calls; };
    editor.BeginEdit();
    editor.BeginEdit();
    editor.EndEdit();
    EXPECT_EQ(calls, 0);
    editor.EndEdit();
    EXPECT_EQ(calls, 1);
    // Read-only restricts the user, not the program's own commands.
    editor.SetReadOnly(true);
    editor.InsertOperator(opAnd);  // a read-only editor is still filled by the program
    EXPECT_TRUE(editor.ReadOnly());
    EXPECT_EQ(Describe(), "O:И");
}

// A selection is widened to whole conditions, then to both operands of any connector it touches,
// and to a complete bracket once it crosses one. If what remains is a single condition or bracket,
// there is nothing to copy.
TEST_F(DataFilterEditorTest, CopyBoundsAreTheSmallestCompleteUnitOnOneLevel) {
    // 1 ( 2-6 a>1 7 or 8-12 b=2 13 ) 14 and 15-19 c like x
    BuildBracketFilter();
    editor.LoadBinary(FilterBytes());
    struct Case {
        TSurfacePlace from, to;
        bool copyable;
        int first, last;
    } cases[] = {
        {{3, 0}, {4, 1}, false, 0, 0},    // inside one condition
        {{3, 0}, {10, 1}, true, 2, 12},   // two conditions inside the bracket
        {{7, 0}, {7, 1}, true, 2, 12},    // a connector alone: its two operands
        {{4, 0}, {16, 1}, true, 1, 19},   // across the bracket: the bracket and the condition after it
        {{1, 0}, {13, 1}, false, 0, 0},   // one bracket
        {{14, 0}, {19, 1}, true, 1, 19},  // from a connector: its left operand on
        {{0, 0}, {0, 1}, false, 0, 0},    // the placeholder only
    };
    for (const Case& c : cases) {
        editor.SetSelection(c.from, c.to);
        // Starting from -1, which is no valid position, shows that the call filled in the results.
        int startItem = -1, startOffset = -1, endOffset = -1, endItem = -1;
        EXPECT_EQ(GetDataFilterSelectionBounds(&editor, startItem, startOffset, endOffset, endItem), c.copyable)
            << c.from.item << "-" << c.to.item;
        EXPECT_EQ(CanCopyDataFilterToClipboard(&editor), c.copyable);
        // For a refused selection the bounds are not part of what is tested, so the zeros in those
        // rows are mere fillers.
        if (!c.copyable) continue;
        EXPECT_EQ(startItem, c.first) << c.from.item << "-" << c.to.item;
        EXPECT_EQ(endItem, c.last) << c.from.item << "-" << c.to.item;
        // Offset 0 at the first item and 1 at the last mean that whole items are taken.
        EXPECT_EQ(startOffset, 0);
        EXPECT_EQ(endOffset, 1);
    }
    // The copied block is a filter of its own: the bracket, "and" and the last condition.
    editor.SetSelection({4, 0}, {16, 1});
    ASSERT_TRUE(CopyDataFilterToClipboard(&editor));
    TClipboardTaggedReader reader(DataFilterFragmentClipboardFormat());
    ASSERT_FALSE(reader.IsEmpty());
    TDataFilterExpression pasted(nullptr, nullptr);
    pasted.Load(reader);
    // Two brackets, three conditions of three elements and two connectors make 13. Element 12 is
    // therefore the value of the last condition, through which its block is reached.
    ASSERT_EQ(pasted.Elements().Count(), 13);
    EXPECT_EQ(pasted.Elements().GetElement(0)->Kind(), eekSymbol);
    EXPECT_EQ(ConditionBlockOf(pasted.Elements().GetElement(12))->BlockOperation(), opLike);
    // Nothing copyable leaves the clipboard as it was.
    editor.SetSelection({3, 0}, {4, 1});
    // The refused copy must not empty the clipboard: the fragment from the successful copy above
    // is still there for the second reader.
    EXPECT_FALSE(CopyDataFilterToClipboard(&editor));
    TClipboardTaggedReader again(DataFilterFragmentClipboardFormat());
    EXPECT_FALSE(again.IsEmpty());
}

TEST_F(DataFilterEditorTest, AnUnclosedBracketIsReported) {
    TFilterBuilder build{*filter};
    build.Symbol(symLBrace);
    build.Condition(1, opEqual, 2, {1.0});
    editor.LoadBinary(FilterBytes());
    // The selection lies within the condition, items 2 to 5, yet the missing closing bracket is
    // still noticed. It is thrown as an error rather than answered with false, unlike a selection
    // that merely cannot be copied.
    editor.SetSelection({2, 0}, {5, 1});
    int a = 0, b = 0, c = 0, d = 0;
    try {
        GetDataFilterSelectionBounds(&editor, a, b, c, d);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "В выражении отсутствует закрывающая скобка");
    }
}

// Key I names the class of the current item in a debug alert, only with the developers' switch.
TEST_F(DataFilterEditorTest, KeyINamesTheCurrentItemOnlyForDevelopers) {
    BuildBracketFilter();
    editor.LoadBinary(FilterBytes());
    int field = 0;
    while (field < editor.ItemCount() && !dynamic_cast<TDFRVField*>(editor.Item(field))) ++field;
    // Stops the test if no field was found, as the caret would otherwise be set past the last
    // item.
    ASSERT_LT(field, editor.ItemCount());
    editor.SetCaret(field, 0);
    const struct {
        bool developer;
        const char* shown;
    } cases[] = {{false, ""}, {true, "current: TDFRVField"}};
    for (const auto& c : cases) {
        AppUi::SetDeveloperAlerts(c.developer);
        std::string shown;
        // The alert is modal, so sendEvent does not return until it is closed. The timer is set
        // beforehand and fires inside the alert's own event loop, where it reads the text and
        // rejects the dialog; without it the test would hang.
        QTimer::singleShot(0, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                shown = dialog->findChild<QLabel*>("content")->text().toStdString();
                dialog->reject();
            }
        });
        QKeyEvent press(QEvent::KeyPress, Qt::Key_I, Qt::NoModifier, "i");
        QApplication::sendEvent(&editor, &press);
        // With the switch off no dialog opens, so the timer is still pending and has to run here.
        // Left until later, it would write to a variable of this pass that no longer exists.
        QCoreApplication::processEvents();
        EXPECT_EQ(shown, c.shown) << c.developer;
    }
    // The switch is global to the program, so it is turned off again for the tests that follow.
    AppUi::SetDeveloperAlerts(false);
}

}  // namespace
}  // namespace kiv
