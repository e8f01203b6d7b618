/*
 * Checks the item classes of the expression editor one kind at a time: how they wrap an expression
 * element, load and store it, draw themselves and answer the inspector. Most items live on the
 * stack with the fixture's control as their surface, and setters are followed by a look at the
 * text, the style number, the property options or the element behind the item. Drawing is checked
 * on a small image and through an image list that records which icons were drawn where. Dialogs
 * and in-place editors are replaced by doubles that write into a log owned by the test, since they
 * are destroyed before the checks run.
 */
#include "rtl/core/expr/ExpEditorTypes.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QPainter>

#include "EditorFakes.h"
#include "rtl/core/nodes/core_consts.h"
#include "rtl/core/expr/UniFunctionArgs.h"
#include "rtl/standins/FormatManager.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using test::EditorFixture;

// The bytes an item's Store writes.
std::vector<uint8_t> StoredBytes(IExpEditorItem& item) {
    TMemoryTaggedWriter writer;
    item.Store(writer);
    return writer.ToByteArray();
}

// Asks for a property's flags with a value already in place. A 77 in the result means that the
// item had no rule for the name.
uint32_t Options(IInspectable& item, const std::string& name) {
    TPropOptions options;
    options.flags = 77;  // whatever the inspector had: every rule below sets its own value or keeps it
    item.GetPropOptions(name, options);
    return options.flags;
}

// If a name were listed twice, the later translation would win. Callers look names up with the
// map's [] operator, so a missing one shows as an empty text in the failed comparison.
std::map<std::string, std::string> Translations(IInspectable& item) {
    TTranslationArray pairs;
    item.GetTranslations(pairs);
    std::map<std::string, std::string> out;
    for (const TTranslationItem& p : pairs) out[p.name] = p.translation;
    return out;
}

// An item drawn alone on a white image; what its pixel at p is.
QRgb PixelAfterPaint(TSurfaceItem& item, uint32_t state, QPoint p, QRect R = QRect(0, 0, 120, 30)) {
    // The image is two pixels larger than the item both ways, so pixels on the item's right and
    // bottom edges lie well inside it.
    QImage image(R.size() + QSize(2, 2), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    item.Paint(painter, R, state);
    // The painter must let go of the image before its pixels are read.
    painter.end();
    return image.pixel(p);
}

class ExpEditorTypesTest : public ::testing::Test, public EditorFixture {};

// ---- the base

TEST_F(ExpEditorTypesTest, SetElementAndLoadSetTheLineFlags) {
    // The two ways in treat the line break flag differently. After SetElement, BR is the opposite
    // of the element's flag: true gives SameAsPrev true and BR false. After Load, both follow the
    // flag: true gives true and true, false gives false and false.
    struct Case {
        bool sameIsPrev;
        bool viaLoad;
        bool sameAsPrev, br;
    } cases[] = {
        {true, false, true, false},
        {false, false, false, true},
        {true, true, true, true},
        {false, true, false, false},
    };
    for (const Case& c : cases) {
        TSymbolItem item(control.get());
        if (c.viaLoad) {
            // This element only supplies the bytes; the item under test reads them into an element
            // of its own.
            auto* source = NewElement<TSymbolExprElement>();
            source->SetSameIsPrev(c.sameIsPrev);
            TMemoryTaggedWriter writer;
            source->Store(writer);
            auto bytes = writer.ToByteArray();
            TMemoryTaggedReader reader(bytes.data(), bytes.size());
            item.Load(reader, false);
        } else {
            auto* element = NewElement<TSymbolExprElement>();
            element->SetSameIsPrev(c.sameIsPrev);
            item.SetElement(element);
        }
        EXPECT_EQ(item.SameAsPrev, c.sameAsPrev) << c.sameIsPrev << c.viaLoad;
        EXPECT_EQ(item.BR, c.br) << c.sameIsPrev << c.viaLoad;
    }
}

TEST_F(ExpEditorTypesTest, StoreTakesTheSameAsPreviousFlagFromTheSurface) {
    auto* element = NewElement<TOperationExprElement>();
    element->SetSameIsPrev(false);
    TOperationItem item(control.get());
    item.SetElement(element);
    item.SameAsPrev = true;  // the user joined the two lines
    const auto bytes = StoredBytes(item);
    // A separate element reads the bytes back, so the first check is about what was written. The
    // second shows that Store also brings the item's own element into line with the surface.
    TOperationExprElement loaded(kernel, expression.get());
    TMemoryTaggedReader reader(bytes.data(), bytes.size());
    loaded.Load(reader, false);
    EXPECT_TRUE(loaded.SameIsPrev());
    EXPECT_TRUE(element->SameIsPrev());
}

TEST_F(ExpEditorTypesTest, NameReportsAModificationOnlyWhenItChanges) {
    TOperationItem item(control.get());
    item.SetName("x");
    control->SetModified(false);
    // The change number is compared as well as the flag, because setting the same name again must
    // not count as a step either.
    const uint32_t before = control->ChangeNo();
    item.SetName("x");
    EXPECT_FALSE(control->IsModified());
    EXPECT_EQ(control->ChangeNo(), before);
    item.SetName("y");
    EXPECT_TRUE(control->IsModified());
    EXPECT_EQ(item.GetName(), "y");
    item.SetTag("t");
    EXPECT_EQ(item.Element()->Tag(), "t");
}

TEST_F(ExpEditorTypesTest, AnswersItsInterfacesWithoutOwningItself) {
    TSymbolItem item(control.get());
    for (const GUID& iid : {IExpEditorItem::IID, IInspectable::IID, IDescribable::IID, IUnknown::IID}) {
        void* out = nullptr;
        EXPECT_EQ(item.QueryInterface(iid, &out), S_OK);
        EXPECT_NE(out, nullptr);
        // The item is a local variable, so the releases must not delete it; they only balance the
        // references QueryInterface handed out.
        static_cast<IUnknown*>(out)->Release();
    }
    void* out = nullptr;
    // The answer depends on the kind: a symbol has no list of data types, a constant has one, and
    // an operation answers for its enumerations instead.
    EXPECT_EQ(item.QueryInterface(ISupportedDataTypes::IID, &out), E_NOINTERFACE);
    TConstantItem constant(control.get());
    EXPECT_EQ(constant.QueryInterface(ISupportedDataTypes::IID, &out), S_OK);
    constant.Release();
    TOperationItem operation(control.get());
    EXPECT_EQ(operation.QueryInterface(IEnumPropertyReflection::IID, &out), S_OK);
    operation.Release();
}

TEST_F(ExpEditorTypesTest, BackgroundByStateAndKind) {
    const QColor selection = ItemColor(CL_HIGHLIGH);
    const QColor custom = ItemColor(0x123456);
    // With the drawing state set to selected and the same selColor, the symbol shows the standard
    // selection colour and the function shows selColor. If the item's own selected flag is set,
    // selColor counts for both, and it beats the current-item colour.
    struct Case {
        bool white;  // a function item (white preset) or a symbol item
        uint32_t state;
        bool selected, current;
        TColor selColor;
        QColor expected;
    } cases[] = {
        {false, 0, false, false, CL_HIGHLIGH, Qt::white},  // transparent: the image's white shows
        {false, idsSelected, false, false, 0x123456, selection},
        {false, 0, true, true, 0x123456, custom},  // selected wins over current
        {false, 0, false, true, CL_HIGHLIGH, ItemColor(CL_CURRENT_ITEM)},
        {true, idsSelected, false, false, 0x123456, custom},
        {true, 0, false, false, CL_HIGHLIGH, Qt::white},
        {true, 0, true, true, CL_HIGHLIGH, selection},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TProxyRVLabelItemInfo> item;
        if (c.white)
            item = std::make_unique<TFunctionItem>(control.get());
        else
            item = std::make_unique<TSymbolItem>(control.get());
        item->selected = c.selected;
        item->current = c.current;
        item->selColor = c.selColor;
        // The probed pixel lies near the top right corner, clear of the text and icons that start
        // at the left, so it shows the background.
        EXPECT_EQ(QColor(PixelAfterPaint(*item, c.state, {118, 1})), c.expected)
            << c.white << c.state << c.selected << c.current;
    }
}

TEST_F(ExpEditorTypesTest, ErrorTextIsTheHintAndARedDottedUnderline) {
    TSymbolItem item(control.get());
    const QRect R(0, 0, 120, 30);
    const QColor red = ItemColor(CL_ITEM_ERROR);
    // Counts the red pixels in the item's bottom row. With R 120 wide, they must lie between x = 3
    // and x = 116, so the line stays clear of both ends.
    auto redOnBottom = [&] {
        QImage image(122, 32, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        item.Paint(painter, R, 0);
        painter.end();
        int reds = 0;
        for (int x = 0; x < 122; ++x)
            if (QColor(image.pixel(x, R.bottom())) == red) {
                ++reds;
                EXPECT_GE(x, R.left() + 3);
                EXPECT_LE(x, R.right() - 3);
            }
        return reds;
    };
    EXPECT_EQ(redOnBottom(), 0);
    item.SetError("Ожидается операнд");
    EXPECT_EQ(item.GetHint(), "Ожидается операнд");
    EXPECT_EQ(item.Hint(), QString("Ожидается операнд"));
    // The exact number depends on the dot pattern, so more than ten is enough to tell a line from
    // a stray pixel.
    EXPECT_GT(redOnBottom(), 10);
    // An empty text takes back both signs of an error, the hint and the underline.
    item.SetError("");
    EXPECT_EQ(item.GetHint(), "");
    EXPECT_EQ(redOnBottom(), 0);
}

TEST_F(ExpEditorTypesTest, UnderlinesOfHiddenAndMarkedItems) {
    const QRect R(0, 0, 120, 30);
    auto coloured = [&](TSurfaceItem& item, int y, const QColor& colour) {
        QImage image(122, 32, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        item.Paint(painter, R, 0);
        painter.end();
        int n = 0;
        for (int x = 0; x < 122; ++x) n += QColor(image.pixel(x, y)) == colour;
        return n;
    };
    TDecorationItem decoration(control.get());
    decoration.SetValue("подчёркнуто");
    decoration.StyleNo = tsMarked;
    // The row of the marking underline: 3 pixels of inset above the text, the ascent down to the
    // baseline, and 2 more below it.
    const int textBottom = 3 + QFontMetrics(control->Style(tsMarked).Font()).ascent() + 2;
    EXPECT_GT(coloured(decoration, textBottom, ItemColor(CL_ITEM_ERROR)), 10);  // the dashed red underline
    // Hiding takes the mark's red underline away and puts a black one 3 pixels above the bottom
    // edge in its place; the item never shows both.
    decoration.Hidden = true;
    EXPECT_EQ(coloured(decoration, textBottom, ItemColor(CL_ITEM_ERROR)), 0);
    EXPECT_GT(coloured(decoration, R.bottom() - 3, Qt::black), 10);  // the hidden-text underline
    decoration.Hidden = false;
    EXPECT_EQ(coloured(decoration, R.bottom() - 3, Qt::black), 0);
}

TEST_F(ExpEditorTypesTest, FramesOfTheFramedKinds) {
    const QColor frame = ItemColor(BORDER_COLOR);
    auto framed = [&](TSurfaceItem& item) {
        // The frame's left edge: 3 pixels in, half-way down.
        return QColor(PixelAfterPaint(item, 0, {3, 15})) == frame;
    };
    TGroupItem group(control.get());
    // A group takes its text from its first element and can't be refreshed without one, so it gets
    // a symbol before it is painted.
    auto elements = std::make_unique<TExprElementsList>();
    elements->Add(NewElement<TSymbolExprElement>());
    group.SetElements(std::move(elements));
    TInsertItem insert(control.get());
    TArgumentItem argument(control.get());
    TConstantItem constant(control.get());
    TFunctionItem function(control.get());
    TSymbolItem symbol(control.get());
    EXPECT_TRUE(framed(group));
    EXPECT_TRUE(framed(insert));
    EXPECT_TRUE(framed(argument));
    EXPECT_TRUE(framed(constant));
    // Functions and symbols are drawn without a frame, so the probed pixel keeps the background
    // colour.
    EXPECT_FALSE(framed(function));
    EXPECT_FALSE(framed(symbol));
    EXPECT_EQ(BORDER_COLOR, CL_HIGHLIGH_F);
    EXPECT_EQ(ItemColor(GL_SELECTION), QColor(0xF0, 0xE6, 0x8C));
}

TEST_F(ExpEditorTypesTest, ObjectNamesPrioritiesAndIdOptions) {
    TFunctionItem function(control.get());
    TOperationItem operation(control.get());
    TSymbolItem symbol(control.get());
    TGroupItem group(control.get());
    auto elements = std::make_unique<TExprElementsList>();
    elements->Add(NewElement<TSymbolExprElement>());
    group.SetElements(std::move(elements));
    TDecorationItem decoration(control.get());
    TInsertItem insert(control.get());
    TArgumentItem argument(control.get());
    TConstantItem constant(control.get());
    struct Case {
        TProxyRVLabelItemInfo* item;
        const char* name;
        TUniPriority priority;
        uint32_t idOptions;
    } cases[] = {
        {&function, "Функция", upFunction, 129}, {&operation, "Операция", upAdd, 129},
        {&symbol, "Символ", upBrace, 129},       {&group, "Группа элементов", upNone, 1},
        {&decoration, "Оформление", upNone, 1},  {&insert, "Вставка", upInline, 129},
        {&argument, "Аргумент", upOperand, 129}, {&constant, "Константа", upOperand, 129},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.item->GetObjectName(), c.name);
        // Symbols and groups have a description of their own that SetDescription changes, so for
        // these two it isn't compared with the name of the kind.
        if (c.item != &symbol && c.item != &group) {
            EXPECT_EQ(c.item->GetDescription(), c.name);
        }
        EXPECT_EQ(c.item->GetPriority(), c.priority) << c.name;
        // For groups and decorations the ID gets other flags than for the rest, 1 in place of 129.
        EXPECT_EQ(Options(*c.item, "ID"), c.idOptions) << c.name;
        auto pairs = Translations(*c.item);
        EXPECT_EQ(pairs["KivTag"], "Тэг") << c.name;
        EXPECT_EQ(pairs["Name"], "Имя") << c.name;
    }
    // The style number selects the text style on the surface. These are the values straight after
    // construction; for operations and arguments, later tests show that it changes with the
    // content.
    EXPECT_EQ(function.StyleNo, 6);
    EXPECT_EQ(operation.StyleNo, 7);
    EXPECT_EQ(symbol.StyleNo, 7);
    EXPECT_EQ(group.StyleNo, 9);
    EXPECT_EQ(decoration.StyleNo, 6);
    EXPECT_EQ(insert.StyleNo, 7);
}

// ---- functions

class TestArgs : public TUniFunctionArgs {
public:
    // Reads up to the closing zero tag and skips what it doesn't know. GetBytes has to be called
    // for a foreign tag, as otherwise the reader would stand in the middle of its value.
    void Load(TTaggedReader& reader) override {
        while (TBinTag tag = reader.NextTag())
            if (tag == 5)
                digits = reader.GetInt();
            else
                reader.GetBytes();
    }
    void Store(TTaggedWriter& writer) override { writer.PutInt(5, digits); }
    // The default differs from the 4 set in the test, so a 4 found after loading can only have
    // come from the bytes.
    int32_t digits = 2;
};

TEST_F(ExpEditorTypesTest, FunctionArgumentsFollowTheFunction) {
    TUEFunctionInfo round;
    round.ID = 1;
    round.name = "roundTo";
    round.args = [] { return static_cast<TUniFunctionArgs*>(new TestArgs); };
    TUEFunctionInfo plain;
    plain.ID = 2;
    plain.name = "trim";
    // Both functions must be known to the control first: the item asks there whether a function
    // has an argument object and how to make it.
    control->AddFunctions({round, plain}, "Функции", 0, false, false, false);

    TFunctionItem item(control.get());
    item.SetFunctionID(1);
    ASSERT_NE(item.Args(), nullptr);
    EXPECT_EQ(Options(item, "Args"), kPropShown);
    static_cast<TestArgs*>(item.Args())->digits = 4;
    auto bytes = StoredBytes(item);
    auto* element = static_cast<TFunctionExprElement*>(item.Element());
    // Storing the item has written the object's state into the element's byte field, from where it
    // goes into the stream.
    ASSERT_FALSE(element->_args.empty());

    // Loading the stored form back makes the object anew from the new bytes.
    TFunctionItem loaded(control.get());
    TMemoryTaggedReader reader(bytes.data(), bytes.size());
    loaded.Load(reader, false);
    ASSERT_NE(loaded.Args(), nullptr);
    EXPECT_EQ(static_cast<TestArgs*>(loaded.Args())->digits, 4);

    // Function 2 has no args callback, so the old object goes and the property is hidden. The
    // element's bytes are only looked at after the next store, which empties them.
    item.SetFunctionID(2);
    EXPECT_EQ(item.Args(), nullptr);
    EXPECT_EQ(Options(item, "Args"), kPropHidden);
    StoredBytes(item);
    EXPECT_TRUE(element->_args.empty());
}

TEST_F(ExpEditorTypesTest, AFunctionTheEditorDoesNotKnowKeepsItsArgumentBytes) {
    auto* element = NewElement<TFunctionExprElement>();
    // ID 40 was never registered, so the item can't make an argument object. Storing must then
    // leave the bytes alone, or opening and saving an expression would lose arguments the editor
    // can't read.
    element->FFuncID = 40;
    element->_args = {1, 2, 3};
    TFunctionItem item(control.get());
    item.SetElement(element);
    StoredBytes(item);
    EXPECT_EQ(element->_args, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(ExpEditorTypesTest, FunctionOptionsInBothModes) {
    TFunctionItem item(control.get());
    EXPECT_EQ(Options(item, "FunctionKind"), kPropShown);
    EXPECT_EQ(Options(item, "Name"), kPropShown);
    EXPECT_EQ(Options(item, "KivTag"), kPropShown);
    // A name the item has no rule for is hidden, not left at whatever the inspector had.
    EXPECT_EQ(Options(item, "Other"), kPropHidden);
    EXPECT_EQ(Translations(item)["FunctionKind"], "Тип функции");
    EXPECT_EQ(Translations(item)["Args"], "Параметры");
}

// ---- operations

TEST_F(ExpEditorTypesTest, OperationPopupRows) {
    // For arithmetic the submenu lists table entries 0 to 4. For other operations it starts one
    // entry earlier than the comparisons, at entry 4, so the remainder operation comes first and
    // 16 rows reach up to entry 19.
    struct Case {
        TUEOperation operation;
        std::vector<std::string> first_last;
        int rows;
    } cases[] = {
        {opPlus, {"Сложение(+)", "Модуль от операции деления(%)"}, 5},
        {opEqual, {"Модуль от операции деления(%)", "Вхождение включительно(>=,<=)"}, 16},
    };
    for (const Case& c : cases) {
        TOperationItem item(control.get());
        item.SetOperation(c.operation);
        QMenu menu;
        item.CustomizePopupMenu(&menu);
        ASSERT_EQ(menu.actions().size(), 2);
        QMenu* sub = menu.actions()[0]->menu();
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->title(), QString("Изменить на ..."));
        EXPECT_TRUE(menu.actions()[1]->isSeparator());
        const auto rows = sub->actions();
        ASSERT_EQ(rows.size(), c.rows);
        EXPECT_EQ(rows.front()->text().toStdString(), c.first_last[0]);
        EXPECT_EQ(rows.back()->text().toStdString(), c.first_last[1]);
        // The row's data holds the operation itself, and the popup handler can rely on it without
        // knowing the row's place in the table.
        for (int i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i]->data().toInt(), OperationsInfo[(c.operation < 5 ? 0 : 4) + i].operation);
    }
}

TEST_F(ExpEditorTypesTest, ChangingTheOperationFromThePopup) {
    control->BeginEdit();
    // The operation under test isn't on the surface. The three symbols are there so that the caret
    // has places to stand and its move can be seen.
    for (int i = 0; i < 3; ++i) control->InsertItem(std::make_unique<TSymbolItem>(control.get()));
    control->EndEdit();
    control->SetLinearCaret(2);
    TOperationItem item(control.get());
    QMenu menu;
    item.CustomizePopupMenu(&menu);
    QAction* minus = menu.actions()[0]->menu()->actions()[1];
    minus->trigger();
    EXPECT_EQ(item.GetOperation(), opMinus);
    // Choosing from the menu also moves the caret, here from 2 to 1.
    EXPECT_EQ(control->LinearCaret(), 1);
}

TEST_F(ExpEditorTypesTest, OperationPriorities) {
    const std::pair<TUEOperation, TUniPriority> cases[] = {
        {opPlus, upAdd},
        {opMinus, upAdd},
        {opMulti, upMul},
        {opMod, upMul},
        {opAnd, upAnd},
        {opOr, upOr},
        {opNo, upNot},
        {opLess, upCompare},
        {opEqual, upCompare},
        {opLike, upCompare},
        {opNotLike, upCompare},
        {opStartWith, upCompare},
        {opNotStartWith, upCompare},
        {opBetween, upNone},
        {opBetweenInclusive, upNone},
    };
    // One item serves all cases, so the priority has to follow the present operation and can't be
    // fixed when the item is made.
    TOperationItem item(control.get());
    for (auto [operation, priority] : cases) {
        item.SetOperation(operation);
        EXPECT_EQ(item.GetPriority(), priority) << operation;
    }
}

TEST_F(ExpEditorTypesTest, RangeOptionsFollowWhetherTheOperationTakesARange) {
    TOperationItem item(control.get());
    for (TUEOperation operation : {opPlus, opEqual, opAnd, opLike}) {
        item.SetOperation(operation);
        // Taken from the element, not from the table of expectations: the inspector must show the
        // range properties exactly when the element accepts a range.
        const bool rangable = static_cast<TOperationExprElement*>(item.Element())->IsRangable();
        EXPECT_EQ(rangable, operation == opEqual || operation == opLike);
        const uint32_t expected = rangable ? kPropShown : kPropHidden;
        EXPECT_EQ(Options(item, "OperationRange"), expected) << operation;
        EXPECT_EQ(Options(item, "RangeAny"), expected) << operation;
        EXPECT_EQ(Options(item, "Operation"), kPropShown);
    }
}

TEST_F(ExpEditorTypesTest, OperationsAsTextOrIcon) {
    struct Case {
        TUEOperation operation;
        int style;
        bool icon;
    } cases[] = {
        {opAnd, 13, false}, {opOr, 13, false}, {opNo, 13, false}, {opEqual, 7, true}, {opStartWith, 7, false},
    };
    for (const Case& c : cases) {
        TOperationItem item(control.get());
        item.SetOperation(c.operation);
        EXPECT_EQ(item.StyleNo, c.style) << c.operation;
        // The list goes on growing over all paints of the test, so it is emptied to see this
        // item's icon alone.
        kernel->images16.drawn.clear();
        // Called for the painting only; the returned pixel doesn't matter here.
        PixelAfterPaint(item, 0, {0, 0});
        if (c.icon) {
            ASSERT_EQ(kernel->images16.drawn.size(), 1u) << c.operation;
            // The icon sits 3 pixels in from the left and the top. opStartWith has the same style
            // as opEqual but is drawn as text, so the style alone doesn't decide.
            EXPECT_EQ(kernel->images16.drawn[0],
                      (test::TRecordingImages::Drawn{GetOperationImageIndex(c.operation), 3, 3}));
        } else {
            EXPECT_TRUE(kernel->images16.drawn.empty()) << c.operation;
        }
    }
    // Once logical, the item keeps the logical style.
    TOperationItem item(control.get());
    item.SetOperation(opAnd);
    item.SetOperation(opPlus);
    EXPECT_EQ(item.StyleNo, 13);
}

TEST_F(ExpEditorTypesTest, RangeIconsAfterTheOperation) {
    TOperationItem item(control.get());
    item.SetOperation(opEqual);
    item.SetOperationRange(opDateRangeMY);
    item.SetRangeAny(true);
    kernel->images16.drawn.clear();
    PixelAfterPaint(item, 0, {0, 0});
    // Operation, range and "any" appear as three icons side by side. At 16 pixels each, the third
    // begins at 3 + 32 = 35.
    EXPECT_EQ(kernel->images16.Indexes(), (std::vector<int>{90017, 90025, 90023}));
    EXPECT_EQ(kernel->images16.drawn[2].x, 3 + 32);
    TOperationItem plain(control.get());
    plain.SetOperation(opEqual);
    // Compared with the same operation without a range, the two additional icons make the item 32
    // pixels wider.
    EXPECT_EQ(item.DoUpdateMe().width(), plain.DoUpdateMe().width() + 32);
}

TEST_F(ExpEditorTypesTest, OperationEnumVisibility) {
    TOperationItem item(control.get());
    EXPECT_TRUE(item.IsVisibleEnumItem("OperationRange", 3));
    EXPECT_TRUE(item.IsVisibleEnumItem("Operation", opBetween));
    // An operation item doesn't offer every value: arithmetic is kept out of this list, and so is
    // a number outside the table such as 40.
    EXPECT_FALSE(item.IsVisibleEnumItem("Operation", opPlus));
    EXPECT_FALSE(item.IsVisibleEnumItem("Operation", 40));
    // A new item counts as standard, and a comparison does not.
    EXPECT_TRUE(item.IsStandard());
    item.SetOperation(opEqual);
    EXPECT_FALSE(item.IsStandard());
}

// ---- symbols, groups, decorations, inserts

TEST_F(ExpEditorTypesTest, SymbolsTextsAndPriorities) {
    const std::tuple<TUESymbol, const char*, TUniPriority> cases[] = {
        {symLBrace, " ( ", upBrace}, {symRBrace, " ) ", upCloseBrace}, {symComma, ", ", upComma}};
    // The same item is switched from symbol to symbol, so text and priority must be worked out
    // anew each time. The spaces belong to the text and give the brackets their distance from
    // their neighbours.
    TSymbolItem item(control.get());
    for (auto [symbol, text, priority] : cases) {
        item.SetSymbol(symbol);
        EXPECT_EQ(item.text, text);
        EXPECT_EQ(item.GetPriority(), priority);
    }
    item.SetDescription("итог");
    // What the inspector calls the description is kept in the element's caption field.
    EXPECT_EQ(static_cast<TSymbolExprElement*>(item.Element())->FCaption, "итог");
    EXPECT_EQ(Options(item, "Description"), kPropShown);
    EXPECT_EQ(Options(item, "Other"), kPropHidden);
}

TEST_F(ExpEditorTypesTest, GroupHintAndFirstElement) {
    auto elements = std::make_unique<TExprElementsList>();
    // The opening symbol speaks for the whole group: its caption becomes the group's text and its
    // name the group's name.
    auto* open = NewElement<TSymbolExprElement>();
    open->FCaption = "Сумма";
    open->SetName("g");
    auto* a = NewElement<TDecorationExprElement>();
    a->FText = "a";
    auto* plus = NewElement<TOperationExprElement>();
    auto* b = NewElement<TDecorationExprElement>();
    b->FText = "b";
    for (TBaseExprElement* e : std::initializer_list<TBaseExprElement*>{open, a, plus, b}) elements->Add(e);
    TGroupItem group(control.get());
    group.SetElements(std::move(elements));
    EXPECT_EQ(group.text, "Сумма");
    EXPECT_EQ(group.GetName(), "g");
    // The hint puts the text of each element in square brackets, one space between them. The
    // spaces inside " ( " and " + " are part of those texts.
    EXPECT_EQ(group.GetHint(), "[ ( ] [a] [ + ] [b]");
    group.SetDescription("Итог");
    // Changing the group's description writes to its first element, so it is stored with that
    // element and needs no place of its own.
    EXPECT_EQ(open->FCaption, "Итог");
    kernel->images16.drawn.clear();
    PixelAfterPaint(group, 0, {0, 0});
    EXPECT_EQ(kernel->images16.Indexes(), std::vector<int>{TGroupItem::kGroupIcon});

    TGroupItem empty(control.get());
    // A group without elements has nothing to take its text from, which counts as a programming
    // error and not as an empty group.
    EXPECT_THROW(empty.Refresh(), EAssertionFailed);
    auto wrong = std::make_unique<TExprElementsList>();
    wrong->Add(a);
    // A list that begins with a decoration is turned down by an assertion too, because the first
    // element has to be a symbol.
    EXPECT_THROW(empty.SetElements(std::move(wrong)), EAssertionFailed);
}

TEST_F(ExpEditorTypesTest, DecorationAndInsertValues) {
    TDecorationItem decoration(control.get());
    decoration.SetValue("  ");
    // A text of nothing but blanks is kept as it is, since spacing is a legitimate use of a
    // decoration.
    EXPECT_EQ(decoration.text, "  ");
    EXPECT_EQ(Options(decoration, "Name"), kPropHidden);
    TInsertItem insert(control.get());
    insert.SetValue("sql");
    EXPECT_EQ(insert.text, "sql");
    EXPECT_EQ(Options(insert, "Value"), kPropShown);
    // Measured while no icon is set, as the base for the comparison below.
    const int plain = insert.DoUpdateMe().width();
    kernel->images16.drawn.clear();
    PixelAfterPaint(insert, 0, {0, 0});
    EXPECT_TRUE(kernel->images16.drawn.empty());
    control->Settings().TextInsertIcon = 42;
    // The setting is read again at each measuring, so the existing item grows at once: 16 pixels
    // for the icon and 2 for the gap.
    EXPECT_EQ(insert.DoUpdateMe().width(), plain + 16 + 2);
    PixelAfterPaint(insert, 0, {0, 0});
    EXPECT_EQ(kernel->images16.Indexes(), std::vector<int>{42});
}

TEST_F(ExpEditorTypesTest, AnElementOfAnotherClassIsTheUnknownKindError) {
    TOperationItem operation(control.get());
    EXPECT_NO_THROW(operation.SetElement(NewElement<TOperationExprElement>()));
    TFunctionItem function(control.get());
    // The message is compared as well, so a plain EXPECT_THROW wouldn't do. FAIL ends the test if
    // nothing is thrown.
    try {
        function.SetElement(NewElement<TOperationExprElement>());
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Неизвестный тип элемента выражения [6]");
    }
    TArgumentItem argument(control.get());
    // An argument item takes several kinds of element, such as fields, parameters and global
    // constants, but a literal constant is not among them.
    EXPECT_THROW(argument.SetElement(NewElement<TConstantExprElement>()), Exception);
}

// ---- arguments

TEST_F(ExpEditorTypesTest, FieldPathsShortenAbove16Characters) {
    // The part after the title decides about shortening. With 16 characters it stays whole; with
    // 20 it becomes the first 7, " ... " and the last 7. The title itself doesn't count, or the
    // first text, 21 characters long, would be cut too.
    AddField(1, "Товар", 3, "ABCDEFGHIJKLMNOP");
    AddField(2, "Товар", 3, "ABCDEFGHIJKLMNOPQRST");
    AddField(3, "Цена", 2);
    struct Case {
        int32_t field;
        const char* text;
        const char* hint;
    } cases[] = {
        {1, "ТоварABCDEFGHIJKLMNOP", ""},
        {2, "ТоварABCDEFG ... NOPQRST", "ТоварABCDEFGHIJKLMNOPQRST"},
        {3, "Цена", ""},
        {9,
         "???"
         "/???",
         ""},
    };
    // Field 9 was never registered, so both parts of its path show as question marks. The expected
    // text is written as two literals because some language modes read two question marks and a
    // slash as a trigraph for a backslash. The full path appears in the hint only when the text
    // was shortened.
    for (const Case& c : cases) {
        TArgumentItem item(control.get());
        item.SetDatasourceField(1, {c.field}, 0);
        EXPECT_EQ(item.text, c.text);
        EXPECT_EQ(item.GetHint(), c.hint);
        EXPECT_EQ(item.Valid(), c.field != 9);
        // The style tells a found field from an unknown one, in step with Valid.
        EXPECT_EQ(item.StyleNo, c.field != 9 ? 6 : 8);
    }
}

TEST_F(ExpEditorTypesTest, AnEmptyArgument) {
    TArgumentItem item(control.get());
    EXPECT_TRUE(item.IsEmpty());
    EXPECT_EQ(item.StyleNo, 8);
    EXPECT_EQ(item.GetType(), eekNone);
    EXPECT_EQ(item.GetID(), 0);
    // Without an element there is nothing to write, so an empty argument leaves no trace in the
    // stream, not even a tag.
    EXPECT_TRUE(StoredBytes(item).empty());
    EXPECT_EQ(QColor(PixelAfterPaint(item, 0, {60, 2})), ItemColor(CL_ITEM_INVALID));
}

TEST_F(ExpEditorTypesTest, ChangingTheKindReplacesTheElementAndTheSameKindKeepsIt) {
    AddField(1, "Товар", 3);
    AddField(2, "Цена", 2);
    TConstDescriptor d;
    d.title = "Ставка НДС";
    d.data_type = 2;
    kernel->consts->consts[5] = d;
    TArgumentItem item(control.get());
    item.SetDatasourceField(1, {1}, 0);
    // Kept for comparing addresses only. Once the kind changes, the item has another element, and
    // this pointer must not be followed any more.
    TBaseExprElement* field = item.Element();
    const int32_t id = item.GetID();
    item.SetDatasourceField(1, {2}, 0);
    // Another field is still the same kind of argument, so the element and its ID survive and only
    // the path changes.
    EXPECT_EQ(item.Element(), field);
    EXPECT_EQ(item.GetID(), id);
    EXPECT_EQ(item.text, "Цена");
    item.SetGlobalConst(5);
    EXPECT_NE(item.Element(), field);
    EXPECT_EQ(item.GetType(), eekGlobalConst);
    EXPECT_EQ(item.text, "Ставка НДС");
    EXPECT_EQ(item.ImageIndex(), TArgumentItem::kGlobalConstIcon);
    // The getters of the kinds that no longer apply give 0 and an empty path instead of failing,
    // so callers may ask without checking the kind first.
    EXPECT_EQ(item.GetDatasource(), 0);
    EXPECT_TRUE(item.GetField().empty());
    EXPECT_EQ(Options(item, "ConstValue"), kPropShown);
    EXPECT_EQ(Options(item, "FieldValue"), kPropHidden);
    // A third kind: the property's own number is 7. It has a data type but no icon, which
    // ImageIndex reports as -1.
    item.SetDatasourceProp(1, 7);
    EXPECT_EQ(item.GetDatasourcePropID(), 7);
    EXPECT_EQ(item.DataType(), 2);
    EXPECT_EQ(item.ImageIndex(), -1);
    item.SetDatasourcePropID(8);
    EXPECT_EQ(item.GetDatasourcePropID(), 8);
    EXPECT_EQ(Options(item, "PropID"), kPropShown);
}

TEST_F(ExpEditorTypesTest, ParametersByTheEditorsList) {
    TParametersList params(nullptr, kernel);
    PParamDescriptor p = params.Add(true);
    p->Caption = "Период";
    p->DataType = 4;
    p->Format = 401;
    // The provider only borrows the list, a local of this test, and the pointer is taken back at
    // the end so that nothing reaches for it later.
    provider->parameters = &params;
    TArgumentItem item(control.get());
    item.SetParameter(p->ID);
    EXPECT_EQ(item.text, "Период");
    EXPECT_EQ(item.StyleNo, 12);
    EXPECT_EQ(item.FormatId(), 401);
    EXPECT_EQ(item.ImageIndex(), TArgumentItem::kParamIcon);
    params.Delete(0);
    // The item doesn't notice by itself that the parameter has gone; it looks the parameter up
    // again on Refresh and then turns into an unknown one.
    item.Refresh();
    EXPECT_EQ(item.text, "???");
    EXPECT_EQ(item.StyleNo, 8);
    provider->parameters = nullptr;
}

TEST_F(ExpEditorTypesTest, ArgumentDataTypes) {
    // Several field types fall together in an expression: 1, 5, 6 and -1 become 2, and 12 and 13
    // become 3, while 3 and 4 stay as they are.
    const std::pair<int32_t, int32_t> cases[] = {{1, 2}, {5, 2}, {6, 2}, {-1, 2}, {12, 3}, {13, 3}, {4, 4}, {3, 3}};
    for (auto [field, expected] : cases) {
        AddField(1, "Поле", field);
        TArgumentItem item(control.get());
        item.SetDatasourceField(1, {1}, 0);
        EXPECT_EQ(item.GetArgumentDataType(), expected) << field;
        // The icon goes by the field's own type, not by the reduced one, so fields of types 1 and
        // 5 can look different although both count as 2.
        EXPECT_EQ(item.ImageIndex(), getFieldTypeToImage(field));
    }
}

// Lights up one field and one constant. The test uses the field; the other field on the same data
// source must stay dark.
class TestHighlighter : public IExprHighlighter {
public:
    bool IsFieldHighlightеd(int32_t ds, const std::vector<int32_t>& path) override {
        return ds == 1 && path == std::vector<int32_t>{1};
    }
    bool IsParamHighlightеd(int32_t) override { return false; }
    bool IsGlobalConstHighlightеd(int32_t id) override { return id == 5; }
};

TEST_F(ExpEditorTypesTest, CrossHighlightUnlessSelected) {
    AddField(1, "Товар", 3);
    AddField(2, "Цена", 3);
    TestHighlighter highlighter;
    // The control keeps a plain pointer to this local object, so it is taken off again before the
    // test ends.
    control->SetHighlighter(&highlighter);
    TArgumentItem lit(control.get()), other(control.get());
    lit.SetDatasourceField(1, {1}, 0);
    other.SetDatasourceField(1, {2}, 0);
    const QPoint corner(118, 1);
    EXPECT_EQ(QColor(PixelAfterPaint(lit, 0, corner)), ItemColor(GL_SELECTION));
    EXPECT_EQ(QColor(PixelAfterPaint(other, 0, corner)), QColor(Qt::white));
    lit.selColor = 0x112233;
    // A selected argument shows its selection colour even though it is still highlighted, so the
    // selection stays visible in the text.
    EXPECT_EQ(QColor(PixelAfterPaint(lit, idsSelected, corner)), ItemColor(0x112233));
    control->SetHighlighter(nullptr);
}

class TestTuneDialog : public TArgTuneDialog {
public:
    // Lives in the test and not in the dialog, because the dialog is already destroyed when DoTune
    // returns.
    struct Log {
        bool ok = true;
        std::vector<int32_t> shown;
        bool shownPath = false;
        bool applied = false;
        int destroyed = 0;
    };
    explicit TestTuneDialog(Log& log) : log_(log) {}
    ~TestTuneDialog() override { ++log_.destroyed; }
    // Nothing to set up: the double has no widgets, and its answers come from the log.
    void Init(TArgumentItem*, TExpressionEditorControl*) override {}
    void ShowSelectedPath(const std::vector<int32_t>& path) override {
        log_.shown = path;
        log_.shownPath = true;
    }
    // Stands for the user's answer, true for OK and false for cancel.
    bool Execute() override { return log_.ok; }
    void ApplyChanges(TArgumentItem* item) override {
        log_.applied = true;
        // The chosen field 2 gives the item a text the test can recognise.
        item->SetDatasourceField(1, {2}, 0);
    }
    std::vector<int32_t> GetSelectedPath() override { return {1, 2}; }

private:
    Log& log_;
};

TEST_F(ExpEditorTypesTest, TuningThroughTheDialog) {
    AddField(2, "Цена", 2);
    TestTuneDialog::Log log;
    TArgumentItem item(control.get());
    {
        // With no dialog factory set, the menu gets no entry and DoTune reports false, which means
        // that no dialog was opened.
        QMenu menu;
        item.CustomizePopupMenu(&menu);
        EXPECT_TRUE(menu.actions().isEmpty());  // no dialog to open yet
        EXPECT_FALSE(item.DoTune());
    }
    control->SetArgTuneDialogFactory(
        [&log](TExpressionEditorControl*) { return std::make_unique<TestTuneDialog>(log); });
    // The path of the last argument chosen in this expression; an empty item's dialog is to open
    // there.
    expression->SetLastSelectedArgument({1, 9});

    // The document is laid out again after the dialog, whatever its answer: a narrower surface
    // shows its items on more lines afterwards.
    control->BeginEdit();
    for (int i = 0; i < 20; ++i) control->InsertItem(std::make_unique<TSymbolItem>(control.get()));
    control->EndEdit();
    control->Reformat();
    // Remembered at the old width. The resize alone isn't followed by a check: the larger value
    // further down is put down to the new layout after the dialog.
    const int bottom = control->Item(19)->Rect.bottom();
    control->resize(120, 240);

    log.ok = false;
    // DoTune gives true although the user cancels: the result tells that a dialog was shown, not
    // that something was changed.
    EXPECT_TRUE(item.DoTune());
    EXPECT_GT(control->Item(19)->Rect.bottom(), bottom);
    EXPECT_TRUE(log.shownPath);
    EXPECT_EQ(log.shown, (std::vector<int32_t>{1, 9}));
    EXPECT_FALSE(log.applied);
    EXPECT_TRUE(item.IsEmpty());
    // After a cancel the remembered path must stay, even though the dialog has a selection of its
    // own, {1, 2}.
    EXPECT_EQ(expression->GetLastSelectedArgument(), (std::vector<int32_t>{1, 9}));
    EXPECT_EQ(log.destroyed, 1);

    // Sets the answer back to OK and the counters to 0. The factory holds a reference to this same
    // variable, so the next dialog writes here again.
    log = {};
    QMenu menu;
    item.CustomizePopupMenu(&menu);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), QString("Изменить..."));
    menu.actions()[0]->trigger();
    EXPECT_TRUE(log.applied);
    EXPECT_EQ(item.text, "Цена");
    // Only an accepted dialog replaces the remembered path, here {1, 9} by the dialog's {1, 2}.
    EXPECT_EQ(expression->GetLastSelectedArgument(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(log.destroyed, 1);

    // A set-up item shows no last argument.
    log = {};
    // The item now has a field, so the dialog is left to start from the item and isn't sent to the
    // last argument.
    item.DoTune();
    EXPECT_FALSE(log.shownPath);
}

// ---- constants

class ConstantTest : public ExpEditorTypesTest {
protected:
    // Constants take their formats from this component, so it has to be there before the first
    // item is made.
    void SetUp() override { kernel->components["format_manager"] = CreateStandInFormatManager(); }
};

TEST_F(ConstantTest, ANewConstant) {
    TConstantItem item(control.get());
    EXPECT_EQ(item.GetDatatype(), 3);
    EXPECT_EQ(item.StyleNo, 10);
    EXPECT_EQ(item.MinWidth, 10);
    // The text stands between quotes with a blank on either side. An empty value therefore shows
    // two blanks, and in a later test a word shows one on each side.
    EXPECT_EQ(item.text, "'  '");
    EXPECT_FALSE(item.GetIsNull());
    item.SetDatatype(4);
    EXPECT_EQ(item.StyleNo, 6);
    // The value is the current time and can't be compared directly, so only the length is: 10
    // characters for the date, a blank and 8 for the time.
    EXPECT_EQ(item.text.size(), 19u) << item.text;  // dd.mm.yyyy hh:nn:ss of now
    EXPECT_EQ(item.Format()->GetID(), 410);
}

TEST_F(ConstantTest, ColourTypeOptions) {
    TConstantItem item(control.get());
    control->SetModified(false);
    item.SetDatatype(kExprColorType);
    EXPECT_TRUE(control->IsModified());
    EXPECT_EQ(item.GetWebColor(), clNone);
    EXPECT_EQ(item.GetObjectName(), "Цвет");
    // A colour is edited through its own property alone. Type and null flag are hidden as well, so
    // the inspector can't turn a colour into something else.
    const std::pair<const char*, uint32_t> cases[] = {
        {"Color", kPropShown},     {"Value", kPropHidden},  {"BooleanValue", kPropHidden}, {"FontStyle", kPropHidden},
        {"DataType", kPropHidden}, {"IsNull", kPropHidden}, {"Name", kPropShown},          {"Other", kPropHidden},
    };
    for (auto [name, expected] : cases) EXPECT_EQ(Options(item, name), expected) << name;
    item.SetDatatype(kExprFontStyleType);
    EXPECT_EQ(item.GetObjectName(), "Начертание шрифта");
    EXPECT_EQ(Options(item, "FontStyle"), kPropShown);
    // Two separate bits are set, so the check would notice if only one of them or a plain yes or
    // no were kept.
    item.SetFontStyle(0b1010);
    EXPECT_EQ(item.GetFontStyle(), 0b1010u);
}

TEST_F(ConstantTest, OptionsByTypeAndValue) {
    struct Case {
        int32_t type;
        bool isNull;
        const char* name;
        uint32_t expected;
    } cases[] = {
        {7, false, "BooleanValue", kPropShown}, {7, true, "BooleanValue", kPropHidden},
        {7, false, "Value", kPropHidden},       {2, false, "Value", kPropShown},
        {2, true, "Value", kPropHidden},        {2, false, "BooleanValue", kPropHidden},
        {2, false, "DataType", kPropShown},     {2, false, "IsNull", kPropShown},
        {2, false, "ID", kPropHiddenId},
    };
    // The value has two possible rows in the inspector, one for booleans and one for the rest. A
    // null constant shows neither, while its type and null flag stay visible so that it can be
    // given a value again.
    for (const Case& c : cases) {
        TConstantItem item(control.get());
        item.SetDatatype(c.type);
        item.SetIsNull(c.isNull);
        EXPECT_EQ(Options(item, c.name), c.expected) << c.type << c.isNull << c.name;
    }
}

// Switches on the simplified set of properties. The items ask their control for it, so the mode
// comes with the surface they are made on.
class SimpleControl : public TExpressionEditorControl {
public:
    bool IsSimpleProprties() override { return true; }
};

TEST_F(ConstantTest, SimpleModeOptionsAndLinks) {
    SimpleControl simple;
    // A control of its own needs the same start as the fixture's one: the kernel first, then the
    // expression.
    simple.Init(kernel);
    simple.SetExpression(expression.get());
    TConstantItem item(&simple);
    EXPECT_EQ(Options(item, "DataType"), 8u);
    EXPECT_EQ(Options(item, "Name"), kPropHidden);
    EXPECT_EQ(Options(item, "KivTag"), kPropHidden);

    AddField(1, "Дата", 4, "", 452);
    TArgumentItem argument(&simple);
    argument.SetDatasourceField(1, {1}, 0);
    TOperationItem operation(&simple);
    operation.SetOperation(opEqual);
    // Comes before the operation is linked: the range set below is worked out from this argument's
    // format.
    item.SetLinkArgumentItem(&argument);
    EXPECT_EQ(item.LinkArgumentItem(), &argument);
    EXPECT_EQ(item.GetDatatype(), 4);
    item.SetLinkOpearion(&operation);
    // Format 452 of the linked field shows month and year, so the operation is narrowed to that
    // range, and the constant itself changes to format 402.
    EXPECT_EQ(operation.GetOperationRange(), opDateRangeMY);
    ASSERT_TRUE(item.Format());
    EXPECT_EQ(item.Format()->GetID(), 402);

    // Outside simple mode the link is not kept, the type is still taken.
    TConstantItem plain(control.get());
    TArgumentItem number(control.get());
    AddField(2, "Сумма", 1);
    number.SetDatasourceField(1, {2}, 0);
    // The constant still takes over the type, number for field type 1, but keeps no pointer to the
    // argument.
    plain.SetLinkArgumentItem(&number);
    EXPECT_EQ(plain.LinkArgumentItem(), nullptr);
    EXPECT_EQ(plain.GetDatatype(), 2);
    EXPECT_EQ(plain.StyleNo, 11);
}

TEST_F(ConstantTest, RangeFormatsFromTheArgument) {
    // Different formats can lead to the same range: 401 and 412 both give day, month and year.
    // Format 410 asks for no narrowing and leaves the default.
    const std::pair<int32_t, TUEOperationRange> cases[] = {
        {401, opDateRangeDMY}, {412, opDateRangeDMY}, {402, opDateRangeMY}, {452, opDateRangeMY},
        {403, opDateRangeY},   {411, opDateRangeQY},  {410, opRangeDefault}};
    SimpleControl simple;
    simple.Init(kernel);
    simple.SetExpression(expression.get());
    // Argument, operation and constant are made anew for each format, so no range is left over
    // from the turn before.
    for (auto [format, range] : cases) {
        AddField(1, "Дата", 4, "", format);
        TArgumentItem argument(&simple);
        argument.SetDatasourceField(1, {1}, 0);
        TOperationItem operation(&simple);
        operation.SetOperation(opEqual);
        TConstantItem item(&simple);
        item.SetLinkArgumentItem(&argument);
        item.SetLinkOpearion(&operation);
        EXPECT_EQ(operation.GetOperationRange(), range) << format;
    }
}

TEST_F(ConstantTest, WidthsByType) {
    const int image = 16;
    TConstantItem boolean(control.get());
    boolean.SetDatatype(7);
    // A boolean is as wide as its icon, with 1 pixel beside it and 10 for the borders: 27 in all.
    EXPECT_EQ(boolean.DoUpdateMe().width(), image + 1 + 10);
    EXPECT_EQ(boolean.text, "null");
    EXPECT_EQ(boolean.StyleNo, 13);
    TConstantItem number(control.get());
    number.SetDatatype(2);
    number.SetIsNull(true);
    EXPECT_EQ(number.text, "null");
    // There is a minimum width for values: 2 * 16 + 6 + 16 = 54 is below 60, so 60 counts, and the
    // 10 for the borders make it 70.
    EXPECT_EQ(number.DoUpdateMe().width(), std::max(2 * image + 6 + image, 60) + 10);
}

TEST_F(ConstantTest, BooleanIconsAndTypeIcon) {
    struct Case {
        bool isNull, value;
        int icon;
    } cases[] = {{true, false, 1072}, {false, false, 1070}, {false, true, 1071}};
    for (const Case& c : cases) {
        TConstantItem item(control.get());
        item.SetDatatype(7);
        item.SetConstantBooleanValue(c.value);
        // Null is set after the value, so it has the last word in the case where both apply.
        item.SetIsNull(c.isNull);
        kernel->images16.drawn.clear();
        PixelAfterPaint(item, 0, {0, 0});
        // One of three icons stands for the value itself, null included. The whole list is
        // compared, so a second icon for the type would fail the test.
        EXPECT_EQ(kernel->images16.drawn, (std::vector<test::TRecordingImages::Drawn>{{c.icon, 6, 3}}));
    }
    TConstantItem text(control.get());
    kernel->images16.drawn.clear();
    PixelAfterPaint(text, 0, {0, 0});
    EXPECT_EQ(kernel->images16.drawn, (std::vector<test::TRecordingImages::Drawn>{{getFieldTypeToImage(3), 8, 3}}));
}

TEST_F(ConstantTest, SupportedTypesAndTranslations) {
    TConstantItem item(control.get());
    // The 99 shows what happens to a list that already has entries: a foreign property name leaves
    // it alone, and DataType replaces it completely.
    std::vector<int32_t> types{99};
    item.GetSupportedDataTypes("Other", types);
    EXPECT_EQ(types, std::vector<int32_t>{99});
    item.GetSupportedDataTypes("DataType", types);
    EXPECT_EQ(types, (std::vector<int32_t>{2, 3, 4, 7}));
    auto pairs = Translations(item);
    EXPECT_EQ(pairs["IsNull"], "Null-значение");
    EXPECT_EQ(pairs["fsStrikeOut"], "Зачеркнутый");
}

// An in-place editor that writes a chosen text on commit, or fails.
class TestValueEditor : public TConstantValueEditor {
public:
    // Outlives the editors, which the item frees when it loses the focus; made and freed can thus
    // be compared afterwards.
    struct Log {
        std::vector<TConstantEditorKind> made;
        int freed = 0;
        bool fail = false;
        std::string commit;  // empty: nothing changed
        IFormat* format = nullptr;
        int multi = 0;
    };
    TestValueEditor(Log& log, TConstantEditorKind kind) : log_(log) { log.made.push_back(kind); }
    ~TestValueEditor() override { ++log_.freed; }
    QWidget* Widget() override { return &widget_; }
    void Init(TConstantItem*, IFormat* format, TConstantExprElement* element) override {
        log_.format = format;
        element_ = element;
    }
    // Covers the three outcomes an item has to deal with: an error, nothing changed, and a new
    // value written straight into the constant's element before true is returned.
    bool SetValue() override {
        if (log_.fail) throw Exception("Неверное значение");
        if (log_.commit.empty()) return false;
        element_->SetTextValue(log_.commit);
        return true;
    }
    void DoInputMultiValue() override { ++log_.multi; }

private:
    Log& log_;
    QWidget widget_;
    TConstantExprElement* element_ = nullptr;
};

TEST_F(ConstantTest, InPlaceEditingIsOffUnlessSwitchedOn) {
    TestValueEditor::Log log;
    control->SetConstantEditorFactory(
        [&log](TConstantEditorKind kind) { return std::make_unique<TestValueEditor>(log, kind); });
    control->BeginEdit();
    // This item has to be part of the surface, because the editor takes its parent and its place
    // from there.
    control->InsertItem(std::make_unique<TConstantItem>(control.get()));
    control->EndEdit();
    // The item gets its rectangle from the layout, and the geometry of the open editor is compared
    // with it below.
    control->Reformat();
    auto* item = static_cast<TConstantItem*>(control->Item(0));
    EXPECT_FALSE(item->GetBoolValueEx(rvbpAllowsFocus));
    // Permission is off by default, so a focus request must not even ask the factory.
    item->Focusing();
    EXPECT_TRUE(log.made.empty());

    item->SetCanFocusing(true);
    EXPECT_TRUE(item->GetBoolValueEx(rvbpAllowsFocus));
    EXPECT_FALSE(item->GetBoolValueEx(rvbpXORFocus));
    item->Focusing();
    ASSERT_EQ(log.made, std::vector<TConstantEditorKind>{TConstantEditorKind::Value});
    QWidget* widget = item->EditorWidget();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget(), control->viewport());
    EXPECT_EQ(widget->geometry(), control->ItemViewRect(0));
    EXPECT_TRUE(item->GetBoolValue(rvbpImmediateControlOwner));
    EXPECT_TRUE(item->OwnsControl(widget));
    EXPECT_EQ(log.format, item->Format().Get());
    // A child widget counts as visible only when its parents are shown, so the control has to be
    // on screen for the next checks.
    control->show();
    ASSERT_TRUE(widget->isVisible());
    item->DoInputMultiValues();
    EXPECT_EQ(log.multi, 1);
    widget->hide();
    item->DoInputMultiValues();  // only an editor the user sees
    EXPECT_EQ(log.multi, 1);
    control->hide();

    // A commit that changes the value reports it and shows it.
    control->SetModified(false);
    log.commit = "новое";
    item->ClearFocus();
    EXPECT_EQ(log.freed, 1);
    // The editor is gone as soon as the focus is, so the pointer in widget must not be used until
    // it is set again further down.
    EXPECT_EQ(item->EditorWidget(), nullptr);
    EXPECT_TRUE(control->IsModified());
    EXPECT_EQ(item->text, "' новое '");
    EXPECT_FALSE(item->GetBoolValue(rvbpImmediateControlOwner));

    // Focusing again closes nothing twice; a failed commit still frees the editor.
    item->Focusing();
    log.fail = true;
    // The error goes on to the caller, but only after the editor has been freed; otherwise a wrong
    // entry would leave an editor behind that nobody closes.
    EXPECT_THROW(item->ClearFocus(), Exception);
    EXPECT_EQ(log.freed, 2);
    EXPECT_EQ(item->EditorWidget(), nullptr);
    // The editors opened below are closed as well, and would throw again if the switch stayed on.
    log.fail = false;

    // Booleans and metadata nodes get their own kinds of editor.
    item->SetDatatype(7);
    item->Focusing();
    item->SetDatatype(10);
    item->Focusing();
    // The first two entries come from the two openings above. Type 7 then asks for the boolean
    // editor and type 10 for the read-only one.
    EXPECT_EQ(log.made,
              (std::vector<TConstantEditorKind>{TConstantEditorKind::Value, TConstantEditorKind::Value,
                                                TConstantEditorKind::Boolean, TConstantEditorKind::ReadOnlyValue}));
    // Taken out of the surface, the open editor leaves the viewport.
    widget = item->EditorWidget();
    // Leaving the surface only detaches and hides the widget. The editor itself stays alive, so
    // the same widget comes back when the item is inserted again.
    item->Inserting(nullptr, true);
    EXPECT_EQ(widget->parentWidget(), nullptr);
    EXPECT_FALSE(widget->isVisible());
    item->Inserting(control.get(), false);
    EXPECT_EQ(widget->parentWidget(), control->viewport());
    // An edit of the program commits the open editor of the current item first.
    ASSERT_EQ(control->CurItemNo(), 0);
    control->BeginEdit();
    // The fourth to be freed: one after the commit, one after the error, the boolean editor when
    // type 10 took over, and now the last one.
    EXPECT_EQ(log.freed, 4);
    control->EndEdit();
}

TEST_F(ConstantTest, ThePlainConstant) {
    TPlainConstantItem item(control.get());
    // Unlike the other items, this one starts on the line of its predecessor without being told
    // to.
    EXPECT_TRUE(item.SameAsPrev);
    EXPECT_EQ(item.GetType(), eekConst);
    EXPECT_EQ(item.StyleNo, 10);
    item.SetIsNull(true);
    EXPECT_EQ(item.text, QString("null"));
    // Null has a style of its own. It is given up again as soon as an element with a value is set.
    EXPECT_EQ(item.StyleNo, 13);
    auto* element = NewElement<TConstantExprElement>();
    element->SetDataType(2);
    element->SetNumberValue(5);
    item.SetElement(element);
    // The style stays the same for a number as for a text, whereas TConstantItem has a separate
    // one for numbers.
    EXPECT_EQ(item.StyleNo, 10);
    EXPECT_EQ(item.text, QString("5"));
    EXPECT_GT(item.GetID(), 0);
    // Here too an element of another class is refused with an error, and the item can't end up
    // showing a symbol as a constant.
    EXPECT_THROW(item.SetElement(NewElement<TSymbolExprElement>()), Exception);
}

}  // namespace
}  // namespace kiv
