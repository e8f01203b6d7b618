// The column filter frame on an offscreen display over a host of four columns (a number, a text,
// a converted number and one without caption) and over the client inspector's model: the grid's
// rows, typing, the condition list, the value selector (the real stand-in), the commands, the
// drawing and the floating panel.
#include "rtl/inspect/rq_filter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

#include "../../QtTestApp.h"
#include "../KernelDouble.h"
#include "../standins/ValuesListDriver.h"
#include "platform/ui/ImageList.h"
#include "rtl/gui/docks/Docks.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/gui/grids/InplaceEdit.h"
#include "rtl/inspect/rq_inspector_core.h"
#include "rtl/standins/AvaluableValues.h"

namespace kiv {
namespace {

using Op = TInspectingFilterOp;

// A 16-pixel image list that records the indices drawn and where.
class TDrawnImages : public QObject, public platform::TImageList {
public:
    // The base gets the 16 by 16 size; the rest of the class only notes what is asked of it.
    TDrawnImages() : TImageList(16, 16) {}
    struct Drawn {
        int index;
        QPoint at;
    };
    // Mutable, because Draw is const and still has to add to the record.
    mutable std::vector<Drawn> drawn;
    // Far above the indices drawn in these tests, which run to 90021, so a check of the index
    // against the count would not suppress a drawing.
    int Count() const override { return 1 << 20; }
    void Draw(QPainter&, int x, int y, int index, bool) const override { drawn.push_back({index, {x, y}}); }
};

class TFilterKernel : public test::TKernelDouble {
public:
    TDrawnImages images;
    // The same list for each size asked. It is handed out as a QObject, which is why the class
    // above derives from one beside the image list.
    void GetImageList(QObject*& list, TImageSize) override { list = &images; }
};

// The host: four entries, its calls recorded.
struct Host {
    // Four entries, to match the four captions and the four lists of available values.
    TInspectingFilter filter = TInspectingFilter(4);
    std::vector<std::string> calls;
    // Column 0 ends with a null value, column 2 holds numbers already multiplied by ten, and
    // column 3 has nothing to offer.
    QVariantList available[4] = {{5, 7, QVariant()}, {QString("a"), QString("b")}, {50, 70}, {}};
    // Besides building the calls this sets the data types in the filter, so a test that replaces
    // the filter has to call it again. The lambdas keep a pointer to this Host, which therefore
    // has to outlive the frame and stay where it is.
    TRqFilterCallbacks Callbacks() {
        filter[0].dataType = 2, filter[1].dataType = 3, filter[2].dataType = 2;
        TRqFilterCallbacks c;
        c.currentFilterValue = [this](int col, TInspectingFilterValue& e) {
            calls.push_back("current " + std::to_string(col));
            // The text column gets a text and the others the number 42, so a test can tell an
            // entry filled by the host from one it set itself.
            if (col == 1) e.text = "current";
            else e.number = {42};
        };
        c.getAvailableValues = [this](int col) { return available[col]; };
        c.applyFilter = [this] { calls.push_back("apply"); };
        c.clearFilter = [this](bool clear, int item) {
            calls.push_back(std::string("clear ") + (clear ? "1 " : "0 ") + std::to_string(item));
        };
        c.prepareFilterNumberValue = [](int, double n) { return QString::number(n).toStdString(); };
        // The third column hands the selector ten times its numbers.
        c.getFilterNumberValue = [](int col, double n) { return col == 2 ? n * 10 : n; };
        c.getColumnCaption = [](int col) {
            // The empty last caption is what keeps column 3 out of the menu of columns to add.
            static const char* const captions[] = {"Номер", "Текст запроса", "Время", ""};
            return std::string(captions[col]);
        };
        return c;
    }
};

class RqFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        selector = CreateStandInValuesSelector(kernel.Get());
        // Registered before the frame is made, so the selector can be found whenever the frame
        // asks the kernel for it.
        kernel->components["avaluable_values"] = ComPtr<IUnknown>(static_cast<IUnknown*>(selector.Get()));
        form.resize(600, 400);
        frame = new TRqFilterFrame(&form, kernel.Get());
        frame->SetCallbacks(host.Callbacks());
        frame->SetFilter(&host.filter);
        form.show();
        // Qt gives the keyboard focus to a widget only in the active window, and Type sets the
        // focus on the grid.
        QApplication::setActiveWindow(&form);
    }
    // Replaces the condition, the numbers and the text and leaves the data type alone. It changes
    // only the host's filter; the grid shows it after UpdateFilter.
    void Set(int col, Op op, std::vector<double> numbers, std::string text = {}) {
        host.filter[static_cast<size_t>(col)].cnd = op;
        host.filter[static_cast<size_t>(col)].number = std::move(numbers);
        host.filter[static_cast<size_t>(col)].text = std::move(text);
    }
    // Types into the value cell of row through the grid's editor.
    void Type(int row, const QString& text) {
        // The order counts: the cell is made current before the editor opens on it, and leaving
        // the edit mode is what hands the text over to the entry. Row 0 is the header, so the
        // first condition is in row 1.
        frame->grid->setFocus();
        frame->grid->SetCol(2);
        frame->grid->SetRow(row);
        frame->grid->SetEditorMode(true);
        // An ASSERT in a helper returns from the helper only; the calling test goes on.
        ASSERT_TRUE(frame->grid->InplaceEditor());
        frame->grid->InplaceEditor()->setText(text);
        frame->grid->SetEditorMode(false);
    }

    QApplication& app = testing::App();  // before the form
    ComPtr<TFilterKernel> kernel{new TFilterKernel};
    ComPtr<IAvaluableValuesSelector> selector;
    Host host;
    // Declared after the kernel, the selector and the host. Members are destroyed in reverse
    // order, so the form goes first, while the filter and the calls given to the frame still
    // exist.
    QWidget form;
    TRqFilterFrame* frame = nullptr;
};

TEST_F(RqFilterTest, WithoutConditionOneEmptyRowNothingToApplyOrEdit) {
    frame->UpdateFilter(0);
    // The header and one empty row, which stands for no column and therefore answers -1 below.
    EXPECT_EQ(frame->grid->RowCount(), 2);
    EXPECT_EQ(frame->ColumnOfRow(1), -1);
    EXPECT_FALSE(frame->ApplyButton->isEnabled());
    EXPECT_EQ(frame->grid->Col(), 2);
    EXPECT_EQ(frame->grid->Row(), 1);
    EXPECT_FALSE(frame->grid->CanEditShow());
    EXPECT_EQ(frame->grid->GetEditStyle(2, 1), TEditStyle::esSimple);
    EXPECT_EQ(frame->grid->GetEditStyle(1, 1), TEditStyle::esSimple);
    // An entry counts as unused by its condition alone, so column 3 is here although it has no
    // caption.
    EXPECT_EQ(frame->unused, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(RqFilterTest, RowsFollowTheConditionsInColumnOrderWithTheAskedOneCurrent) {
    // Set in the order 2, 0 to show that the rows do not follow the order of setting.
    Set(2, Op::ifoLess, {3});
    Set(0, Op::ifoEqual, {1, 2});
    // The argument is a column of the filter, not a row: column 2 stands in row 2 here only
    // because column 1 has no condition.
    frame->UpdateFilter(2);
    EXPECT_EQ(frame->columns, (std::vector<int>{0, 2}));
    EXPECT_EQ(frame->unused, (std::vector<int>{1, 3}));
    EXPECT_EQ(frame->grid->RowCount(), 3);
    EXPECT_EQ(frame->grid->Row(), 2);
    EXPECT_EQ(frame->grid->Col(), 2);
    EXPECT_TRUE(frame->ApplyButton->isEnabled());
    EXPECT_EQ(frame->GetText(0), "1; 2");
    // The value cell gets the button that opens the selector, the condition cell a drop-down list.
    EXPECT_EQ(frame->grid->GetEditStyle(2, 1), TEditStyle::esEllipsis);
    EXPECT_EQ(frame->grid->GetEditStyle(1, 1), TEditStyle::esPickList);
    EXPECT_EQ(frame->grid->GetEditText(2, 1), "1; 2");
    frame->UpdateFilter(1);
    EXPECT_EQ(frame->grid->Row(), 1) << "a column without condition makes the first row current";
}

TEST_F(RqFilterTest, TypedValuesBecomeNumbersOrTheLikeText) {
    // Both the semicolon and the comma separate numbers, so the point is the decimal sign: "1.5,2"
    // gives 1.5 and 2. Parts that are no number fall out, as in "5;x;7", and if nothing is left
    // the entry gets a single 0. The word null in either case also counts as 0.
    const struct {
        int col;
        Op op;
        QString typed;
        std::vector<double> numbers;
        std::string text;
    } cases[] = {
        {0, Op::ifoEqual, "5;x;7", {5, 7}, ""},
        {0, Op::ifoEqual, "x", {0}, ""},
        {0, Op::ifoEqual, "null", {0}, ""},
        {0, Op::ifoEqual, "NULL; 3", {0, 3}, ""},
        {0, Op::ifoEqual, "1.5,2", {1.5, 2}, ""},
        {0, Op::ifoEqual, ";;", {0}, ""},
        {0, Op::ifoGrater, " 12 ", {12}, ""},
        {1, Op::ifoLike, "a;b, c", {}, "a;b, c"},
        {1, Op::ifoEqual, "8;y", {8}, ""},
    };
    for (const auto& c : cases) {
        host.filter = TInspectingFilter(4);
        // The new filter has lost its data types; building the calls sets them again.
        frame->SetCallbacks(host.Callbacks());
        // The 99 is a marker. For a contains condition it has to survive, as the typed text goes
        // whole into the text, separators included.
        Set(c.col, c.op, {99});
        frame->UpdateFilter(c.col);
        Type(1, c.typed);
        const TInspectingFilterValue& e = host.filter[static_cast<size_t>(c.col)];
        EXPECT_EQ(e.number, c.text.empty() ? c.numbers : std::vector<double>{99}) << c.typed.toStdString();
        EXPECT_EQ(e.text, c.text) << c.typed.toStdString();
    }
}

TEST_F(RqFilterTest, ADoubleClickOpensTheEditorOfAContainsTextOnly) {
    const struct {
        int col;
        Op op;
        int clickedCol;
        bool opens;
    } cases[] = {
        {1, Op::ifoLike, 2, true},   {1, Op::ifoNotLike, 2, true}, {1, Op::ifoEqual, 2, false},
        {0, Op::ifoEqual, 2, false}, {1, Op::ifoLike, 0, false},
    };
    for (const auto& c : cases) {
        host.filter = TInspectingFilter(4);
        frame->SetCallbacks(host.Callbacks());
        Set(c.col, c.op, {1}, "abc");
        frame->UpdateFilter(c.col);
        // The signal below carries no position, so the current column decides which cell counts as
        // clicked.
        frame->grid->SetCol(c.clickedCol);
        emit frame->grid->DblClick();
        EXPECT_EQ(frame->grid->EditorMode(), c.opens) << c.col << " " << static_cast<int>(c.op);
        if (c.opens) {
            EXPECT_EQ(frame->grid->InplaceEditor()->text(), "abc");
        }
        // Closes the editor, so the next case does not start with one already open.
        frame->grid->SetEditorMode(false);
    }
}

TEST_F(RqFilterTest, TheConditionListOffersFourRowsAndGreaterOrLessKeepTheLastNumber) {
    // The first two choices are the same for each column, and the last two depend on it: greater
    // and less for a number, contains and its opposite for a text. Choosing row 3 on column 0
    // turns 3, 5, 9 into 9 alone, while a change to any of the other conditions keeps all three.
    const struct {
        int col;
        Op from;
        int chosen;
        Op to;
        std::vector<double> after;
    } cases[] = {
        {0, Op::ifoEqual, 3, Op::ifoLess, {9}},     {0, Op::ifoEqual, 2, Op::ifoGrater, {9}},
        {0, Op::ifoGrater, 1, Op::ifoNotEqual, {3, 5, 9}}, {1, Op::ifoEqual, 2, Op::ifoLike, {3, 5, 9}},
        {1, Op::ifoLike, 3, Op::ifoNotLike, {3, 5, 9}},
    };
    for (const auto& c : cases) {
        Set(c.col, c.from, {3, 5, 9});
        frame->UpdateFilter(c.col);
        frame->grid->SetCol(1);
        // An empty character: the list is opened without a typed key.
        frame->grid->DropDownPickList(QChar());
        TPopupGrid* popup = frame->grid->PopupGrid();
        // Checked before the viewer is used, since the lines below go through the popup.
        ASSERT_TRUE(popup && popup->Active());
        auto* list = static_cast<TConditionPickList*>(popup->Viewer());
        EXPECT_EQ(list->GetRowCount(), 4);
        EXPECT_EQ(list->Condition(popup->Row()), c.from) << "the list opens at the entry's condition";
        std::vector<Op> offered;
        for (int r = 0; r < 4; ++r) offered.push_back(list->Condition(r));
        EXPECT_EQ(offered, c.col == 1 ? (std::vector<Op>{Op::ifoEqual, Op::ifoNotEqual, Op::ifoLike, Op::ifoNotLike})
                                      : (std::vector<Op>{Op::ifoEqual, Op::ifoNotEqual, Op::ifoGrater, Op::ifoLess}));
        popup->SetItemIndexPopup(c.chosen);
        // Closing the list puts the chosen condition into the entry, so the entry is read only
        // after this.
        popup->CloseUp();
        const TInspectingFilterValue& e = host.filter[static_cast<size_t>(c.col)];
        EXPECT_EQ(e.cnd, c.to);
        EXPECT_EQ(e.number, c.after);
        // This loop keeps the same filter, so the entry is cleared by hand. Otherwise a later case
        // for another column would have a second row in the grid.
        Set(c.col, Op::ifoNone, {});
    }
}

TEST_F(RqFilterTest, TheValueSelectorOffersTheHostsValuesWithTheCurrentOnesTicked) {
    const struct {
        const char* what;
        int col;
        Op op;
        std::vector<double> numbers;
        std::string text;
        // With check boxes a pick flips the row. From 5 ticked, row 1 adds 7 and gives 5 and 7;
        // from 5 and 7 ticked, row 0 takes 5 away and leaves 7.
        std::vector<int> pick;  // rows ticked (multi) or the one picked; empty: cancel
        bool multi;
        QStringList ticked;
        // For column 2 the entry's 5 reaches the selector as 50 and is ticked there. After 70 is
        // added, the entry holds 50 and 70, the selector's own numbers.
        std::vector<double> afterNumbers;
        std::string afterText;
    } cases[] = {
        {"equal is multi", 0, Op::ifoEqual, {5}, "", {1}, true, {"5"}, {5, 7}, ""},
        {"not equal is multi", 0, Op::ifoNotEqual, {5, 7}, "", {0}, true, {"5", "7"}, {7}, ""},
        {"greater picks one", 0, Op::ifoGrater, {5}, "", {1}, false, {"5"}, {7}, ""},
        {"the selector gets the host's numbers", 2, Op::ifoEqual, {5}, "", {1}, true, {"50"}, {50, 70}, ""},
        {"a text picks one", 1, Op::ifoEqual, {}, "b", {0}, false, {"b"}, {}, "a"},
        {"cancel keeps the entry", 0, Op::ifoEqual, {5}, "", {}, true, {"5"}, {5}, ""},
    };
    for (const auto& c : cases) {
        host.filter = TInspectingFilter(4);
        frame->SetCallbacks(host.Callbacks());
        Set(c.col, c.op, c.numbers, c.text);
        frame->UpdateFilter(c.col);
        bool multi = false;
        QStringList ticked;
        QWidget* parent = nullptr;
        // Arranged before the button is clicked, because it has to act while the list is open. It
        // writes to locals of this pass, which are read once the click has returned.
        test::WhenListShown([&](TAvaluableValuesDialog* dialog) {
            parent = dialog->parentWidget();
            QListWidget* list = dialog->Values();
            // An item has a check state only when the list has check boxes, so the first item
            // tells the two kinds of list apart.
            multi = list->item(0)->data(Qt::CheckStateRole).isValid();
            for (int i = 0; i < list->count(); ++i)
                if (multi ? list->item(i)->checkState() == Qt::Checked : list->item(i)->isSelected())
                    ticked << list->item(i)->text();
            // Leaves before accept, so the entry has to stay as it was.
            if (c.pick.empty()) return dialog->reject();
            for (int row : c.pick) {
                if (!multi) list->setCurrentRow(row);
                else list->item(row)->setCheckState(list->item(row)->checkState() == Qt::Checked ? Qt::Unchecked
                                                                                                 : Qt::Checked);
            }
            dialog->accept();
        });
        frame->grid->SetCol(2);
        frame->grid->EditButtonClick();
        // The list belongs to the window around the frame, not to the frame itself.
        EXPECT_EQ(parent, &form) << c.what;
        EXPECT_EQ(multi, c.multi) << c.what;
        EXPECT_EQ(ticked, c.ticked) << c.what;
        const TInspectingFilterValue& e = host.filter[static_cast<size_t>(c.col)];
        EXPECT_EQ(e.number, c.afterNumbers) << c.what;
        EXPECT_EQ(e.text, c.afterText) << c.what;
    }
}

TEST_F(RqFilterTest, ThePopupAddsDeletesAndClearsConditions) {
    frame->UpdateFilter(-1);
    // Brings the menu up to date with the filter; the tests call it before they look at the items.
    frame->PopupMenuPopup();
    QStringList offered;
    for (QAction* a : frame->AddTBXSubmenuItem->actions()) offered << a->text();
    EXPECT_EQ(offered, (QStringList{"Номер", "Текст запроса", "Время"})) << "no item for an entry without caption";
    EXPECT_TRUE(frame->AddTBXSubmenuItem->isEnabled());
    EXPECT_FALSE(frame->DeleteTBX->isEnabled());

    // Nothing is in use yet, so item 1 of the submenu is still column 1.
    frame->AddTBXSubmenuItem->actions()[1]->trigger();
    // The host is asked for its current value once, for the added column, and the new condition
    // starts as equality with that value.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"current 1"}));
    EXPECT_EQ(host.filter[1].cnd, Op::ifoEqual);
    EXPECT_EQ(host.filter[1].text, "current");
    frame->AddColumn(0);
    frame->AddColumn(2);
    EXPECT_EQ(frame->columns, (std::vector<int>{0, 1, 2}));
    // Column 2 stands in the third row, after columns 0 and 1.
    EXPECT_EQ(frame->grid->Row(), 3) << "the added column is current";
    frame->PopupMenuPopup();
    EXPECT_TRUE(frame->DeleteTBX->isEnabled());
    // Column 3 is still unused, but it has no caption, so the submenu is empty and is switched
    // off.
    EXPECT_EQ(frame->AddTBXSubmenuItem->actions().size(), 0);
    EXPECT_FALSE(frame->AddTBXSubmenuItem->isEnabled());

    // Deleting the last of three rows moves the current one up to row 2. Deleting row 1 of the
    // remaining two leaves row 1 current, which now shows column 1.
    const struct {
        int row;
        std::vector<int> left;
        int current;
    } deletes[] = {{3, {0, 1}, 2}, {1, {1}, 1}};
    for (const auto& d : deletes) {
        frame->grid->SetRow(d.row);
        frame->DeleteTBX->trigger();
        EXPECT_EQ(frame->columns, d.left);
        EXPECT_EQ(frame->grid->Row(), d.current);
    }
    // A deleted entry loses its condition and its 42 but keeps data type 2, so it can be used
    // again.
    EXPECT_EQ(host.filter[0], (TInspectingFilterValue{Op::ifoNone, 2, {}, ""}));
    frame->ClearTBX->trigger();
    EXPECT_TRUE(frame->columns.empty());
    // Clearing does the same for the text entry: data type 3 stays and the text is gone.
    EXPECT_EQ(host.filter[1], (TInspectingFilterValue{Op::ifoNone, 3, {}, ""}));
    EXPECT_EQ(frame->grid->RowCount(), 2);
    EXPECT_FALSE(frame->ApplyButton->isEnabled());
}

TEST_F(RqFilterTest, DropThenApplyRestoresTheConditionsOverTheModel) {
    TRequestInspectorModel model(nullptr);
    for (int no : {1, 2, 3}) {
        TInspecting& item = model.ready.AddNew();
        item.data.requestNo = no;
        // The list of all gets the address of an item kept in ready, so model has to hold both for
        // as long as the items are used.
        model.all.Add(&item);
    }
    model.DoFilter(-1);
    // Keeps the requests whose number is not 2, so 1 and 3 of the three are shown while the filter
    // is in force.
    model.filter[0] = {Op::ifoNotEqual, 2, {2}, ""};
    std::vector<bool> told;
    // A guarded pointer, which turns null by itself when the panel is deleted.
    QPointer<TDockablePanel> panel;
    TRqFilterFrame* f = ShowRequestFilterPanel(&form, panel, model, 0, [&](bool inForce) { told.push_back(inForce); });
    // Copied once the panel is up, so the comparison covers the clicks and not the opening.
    const TInspectingFilter before = model.filter;
    const struct {
        QPushButton* button;
        size_t shown;
        bool inForce;
    } steps[] = {{f->ApplyButton, 2, true}, {f->DropButton, 3, false}, {f->ApplyButton, 2, true}};
    // Drop shows all three requests again but leaves the entries in place, which is why the second
    // Apply gets back to two without any typing.
    for (const auto& s : steps) {
        s.button->click();
        EXPECT_EQ(model.Shown().Count(), s.shown);
        EXPECT_EQ(told.back(), s.inForce);
        EXPECT_EQ(model.filter, before) << "the entries stay";
    }
    // One call per click, so opening the panel made none.
    EXPECT_EQ(told.size(), 3u);
    EXPECT_EQ(f->columns, (std::vector<int>{0}));
    f->PopupMenuPopup();
    EXPECT_EQ(f->AddTBXSubmenuItem->actions().size(), static_cast<qsizetype>(kInspectingColumnCount - 1))
        << "the model's two spare entries are no columns";
}

TEST_F(RqFilterTest, CellsShowCaptionConditionAndValue) {
    Set(0, Op::ifoEqual, {1});
    // A text condition between two number ones, so that rows 1 and 3 draw images and row 2 draws
    // words.
    Set(1, Op::ifoLike, {}, "abc");
    Set(2, Op::ifoLess, {4});
    frame->UpdateFilter(0);
    frame->resize(400, 250);
    // Forgets what was painted when the form was shown, so the record holds the drawings of the
    // grab alone.
    kernel->images.drawn.clear();
    const QImage shot = frame->grid->viewport()->grab().toImage();
    std::vector<int> indices;
    for (const auto& d : kernel->images.drawn) {
        indices.push_back(d.index);
        // The first recorded image belongs to row 1 and the second to row 3, each two pixels in
        // from the corner of its condition cell.
        const QRect cell = frame->grid->CellRect(1, static_cast<int>(indices.size()) == 1 ? 1 : 3);
        EXPECT_EQ(d.at, cell.topLeft() + QPoint(2, 2)) << d.index;
    }
    EXPECT_EQ(indices, (std::vector<int>{90017, 90013}));
    // "Сод." in navy in the condition cell of the text row.
    const QRect like = frame->grid->CellRect(1, 2);
    // One pixel of exactly this colour is enough, since smoothed edges of the letters would be
    // blends with the background.
    bool navy = false;
    for (int y = like.top(); y <= like.bottom(); ++y)
        for (int x = like.left(); x <= like.right(); ++x) navy |= shot.pixelColor(x, y) == QColor(0, 0, 128);
    EXPECT_TRUE(navy);
    EXPECT_EQ(frame->GetText(1), "abc");
    EXPECT_EQ(frame->GetText(2), "4");

    // -1 stands for no image: the two text conditions must not touch the image list.
    const struct {
        Op op;
        int image;
    } images[] = {{Op::ifoEqual, 90017}, {Op::ifoNotEqual, 90021}, {Op::ifoGrater, 90015}, {Op::ifoLess, 90013},
                  {Op::ifoLike, -1},     {Op::ifoNotLike, -1}};
    for (const auto& c : images) {
        QImage canvas(60, 18, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        kernel->images.drawn.clear();
        DrawFilterCondition(p, QRect(0, 0, 60, 18), c.op, &kernel->images);
        // Ends the painting before the canvas it works on goes out of scope.
        p.end();
        EXPECT_EQ(kernel->images.drawn.empty() ? -1 : kernel->images.drawn[0].index, c.image);
    }
}

TEST_F(RqFilterTest, ColumnsAreSizedOnceAndOnlyTheValueColumnFollowsTheFrame) {
    Set(0, Op::ifoEqual, {1});
    // The size is set before the first UpdateFilter, which is the call that measures the columns.
    frame->resize(400, 250);
    frame->UpdateFilter(0);
    const QFontMetrics m(frame->grid->font());
    // All the captions are measured, not just the one in the grid: only column 0 has a condition
    // here, yet the width has to fit columns added later.
    const int widest = std::max({m.horizontalAdvance("Номер"), m.horizontalAdvance("Текст запроса"),
                                 m.horizontalAdvance("Время")});
    EXPECT_EQ(frame->grid->GetColWidths(0), widest + 4);
    EXPECT_EQ(frame->grid->GetColWidths(1), 60);
    // A lambda, because the viewport changes with the frame and the expected width has to be
    // worked out again after the resize.
    const auto rest = [&] {
        return frame->grid->viewport()->width() - frame->grid->GetColWidths(0) - frame->grid->GetColWidths(1) - 4;
    };
    EXPECT_EQ(frame->grid->GetColWidths(2), rest());
    // A width other than the measured one, as if dragged by hand. It has to survive both another
    // UpdateFilter and a resize.
    frame->grid->SetColWidths(0, 77);
    frame->UpdateFilter(0);
    EXPECT_EQ(frame->grid->GetColWidths(0), 77) << "sized once";
    frame->resize(520, 250);
    EXPECT_EQ(frame->grid->GetColWidths(0), 77);
    // The whole change of width goes to the value column.
    EXPECT_EQ(frame->grid->GetColWidths(2), rest());
}

TEST_F(RqFilterTest, ThePanelIsMadeOnceCentredWithItsBottomAtTheFormsMiddle) {
    QWidget hostForm;
    hostForm.setGeometry(100, 80, 800, 600);
    // The panel gets this child as its host but is placed by the window around it.
    auto* hostFrame = new QWidget(&hostForm);
    hostForm.show();
    QPointer<TDockablePanel> panel;
    TRqFilterFrame* first = ShowFilterPanel(hostFrame, panel, &host.filter, host.Callbacks(), 0);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowTitle(), "Фильтр запросов");
    EXPECT_TRUE(panel->isFloating());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->widget(), first);
    const QRect at = hostForm.geometry();
    // With the form at 100, 80 and 800 by 600 in size, a panel 300 wide would start at 100 + 250 =
    // 350. Its bottom edge lies at 80 + 300 = 380, whatever its height.
    EXPECT_EQ(panel->x(), at.left() + (at.width() - panel->width()) / 2);
    EXPECT_EQ(panel->y(), at.top() + at.height() / 2 - panel->height());
    // Hidden, not deleted, so the second call has to find the panel through the guarded pointer
    // and show it again.
    panel->hide();
    Set(1, Op::ifoEqual, {}, "x");
    // A plain copy of the address, to compare with after the second call.
    TDockablePanel* made = panel;
    EXPECT_EQ(ShowFilterPanel(hostFrame, panel, &host.filter, host.Callbacks(), 1), first);
    EXPECT_EQ(panel.data(), made);
    EXPECT_TRUE(panel->isVisible());
    // The second call also refreshes the rows: the condition set while the panel was hidden is
    // there.
    EXPECT_EQ(first->columns, (std::vector<int>{1}));
    EXPECT_FALSE(first->valueSelector) << "the suite's process has no kernel";
    // Without a selector the value cell has no button, while the list of conditions below needs no
    // kernel and stays.
    EXPECT_EQ(first->grid->GetEditStyle(2, 1), TEditStyle::esSimple) << "no button that cannot act";
    EXPECT_EQ(first->grid->GetEditStyle(1, 1), TEditStyle::esPickList);
    // Deleted by hand while its form still lives. Qt takes a deleted child off its parent, so the
    // form does not delete it a second time.
    delete hostFrame;
    EXPECT_FALSE(panel) << "the panel goes with its host";
}

}  // namespace
}  // namespace kiv
