// The cell proxy over an editing view: the sizes of the cell the item lies in while the caret
// stands in that cell's table, 0 and hidden elsewhere, and a size written as an edit of the table.
#include "modules/pagora/inspect/dd_oi_cell.h"

#include <gtest/gtest.h>

#include <memory>

#include "../../../QtTestApp.h"
#include "../model/DocumentBuilder.h"
#include "modules/pagora/model/dd_style.h"
#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/rtview/RtEditView.h"

namespace pagora::test {
namespace {

// Each test starts from one line of text followed by a 2x2 table, so the table is the last item of
// the document. Only cell (0, 1) gets explicit sizes; the tests look for them there.
class OICell : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object has to exist before the view is made, because Qt widgets cannot
        // be constructed without one.
        kiv::testing::App();
        RegisterDocumentItemClasses();
        Builder(doc).Text("до таблицы");
        auto made = std::make_unique<TDocumentTable>(&doc.Items());
        made->InitCustomTable(nullptr, &doc, true);
        made->SetRowCount(2);
        made->SetColCount(2);
        table = static_cast<TDocumentTable*>(&doc.Items().AddItem(std::move(made)));
        // Width and height differ, so a proxy that mixed up the two would be noticed.
        table->Cell(0, 1)->BestWidth = 76;
        table->Cell(0, 1)->BestHeight = 38;
        view = std::make_unique<rt::RtEditView>();
        view->resize(400, 300);
        view->SetDocument(&doc.Items());
    }
    // The caret into the cell: the first place whose innermost cell it is.
    bool Into(const rt::TCustomRVData* cell) {
        // Positions are tried one by one because the number of places inside a table is not
        // computed here. The caret stays where the match was found, which is the state the tests
        // go on with.
        for (int32_t pos = 0; pos < 200; ++pos) {
            view->SetCaretPos(pos);
            const auto& chain = view->InplaceChain();
            // The chain is empty while the caret is in the document's own text. With nested tables
            // its last link is the innermost cell, so an outer cell does not match.
            if (!chain.empty() && chain.back().cell == cell) return true;
        }
        return false;
    }
    // The options start fresh on each call, so the result holds nothing from an earlier query.
    uint32_t Flags(const char* prop) {
        kiv::TPropOptions options;
        proxy.GetPropOptions(prop, options);
        return options.flags;
    }

    TDocumentText doc;
    // A plain pointer to an item the document's list owns. The tests look the table up again after
    // a size was written instead of relying on this pointer.
    TDocumentTable* table = nullptr;
    std::unique_ptr<rt::RtEditView> view;
    TOICell proxy;
};

}  // namespace

TEST_F(OICell, SizesOfTheCellAtTheCaretInMillimetres) {
    ASSERT_TRUE(Into(table->Cell(0, 1)));
    proxy.InitRVData(table->Cell(0, 1), view.get());
    // Pixels times the factor give millimetres: 76 pixels read as about 20.015 mm and 38 as about
    // 10.007.
    EXPECT_NEAR(proxy.GetMMWidth(), 76 * 0.26335403726708074538, 1e-9);
    EXPECT_NEAR(proxy.GetMMHeight(), 38 * 0.26335403726708074538, 1e-9);
    EXPECT_EQ(Flags("MMWidth"), 0u);
    EXPECT_EQ(Flags("MMHeight"), 0u);
    for (const char* other : {"objectName", "Name"}) EXPECT_EQ(Flags(other), 1u) << other;

    // Written through the table at the caret: the cell of the table now in the document.
    const struct {
        double mm;
        int32_t pixels;
    } cases[] = {{30, 114}, {10.1, 38}, {0.1, 0}};
    // Millimetres are divided by the factor and rounded to whole pixels: 30 gives 113.9 and so
    // 114, 10.1 gives 38.35 and so 38, 0.1 gives 0.38 and so 0. What is read back is the rounded
    // size, about 30.02 mm for the first row.
    for (const auto& c : cases) {
        proxy.SetMMWidth(c.mm);
        auto* now = dynamic_cast<rt::TRVTableItemInfo*>(doc.Items().Items().back().get());
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->Cell(0, 1)->BestWidth, c.pixels) << c.mm;
        EXPECT_NEAR(proxy.GetMMWidth(), c.pixels * 0.26335403726708074538, 1e-9) << c.mm;
    }
    // 20 mm are 75.94 pixels, stored as 76.
    proxy.SetMMHeight(20);
    auto* now = dynamic_cast<rt::TRVTableItemInfo*>(doc.Items().Items().back().get());
    EXPECT_EQ(now->Cell(0, 1)->BestHeight, 76);
    // A single undo brings back the 38 of the set-up, so the height did not share its undo step
    // with the widths written before.
    EXPECT_TRUE(view->Undo());
    EXPECT_EQ(dynamic_cast<rt::TRVTableItemInfo*>(doc.Items().Items().back().get())->Cell(0, 1)->BestHeight, 38)
        << "each write is one edit";
}

// The sizes need two things at once: the proxy's data is a cell, and the caret stands in the table
// of that cell. Each row breaks at least one of them.
TEST_F(OICell, OutsideTheTableAtTheCaretTheSizesAreZeroHiddenAndNotWritten) {
    const struct {
        const char* where;
        bool caretInTable;
        bool dataIsTheDocuments;
    } cases[] = {
        {"the item outside any table", false, true},
        {"the caret before the table", false, false},
        {"the document's own list with the caret in a cell", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        if (c.caretInTable)
            ASSERT_TRUE(Into(table->Cell(1, 0)));
        else
            view->SetCaretPos(0);
        // The view is handed over after the caret was placed, in the same order as in the test
        // above.
        proxy.InitRVData(c.dataIsTheDocuments ? &doc.Items() : table->Cell(0, 1), view.get());
        EXPECT_EQ(proxy.GetMMWidth(), 0);
        EXPECT_EQ(proxy.GetMMHeight(), 0);
        EXPECT_EQ(Flags("MMWidth"), 1u);
        EXPECT_EQ(Flags("MMHeight"), 1u);
        // 50 mm would be stored as 190 pixels, so the unchanged 76 shows that the write was
        // dropped.
        proxy.SetMMWidth(50);
        EXPECT_EQ(table->Cell(0, 1)->BestWidth, 76);
    }
    // Without an editor, nothing either.
    ASSERT_TRUE(Into(table->Cell(0, 1)));
    // The caret and the cell are the ones that gave sizes before; only the view is absent, so it
    // alone decides here.
    proxy.InitRVData(table->Cell(0, 1), nullptr);
    EXPECT_EQ(proxy.GetMMWidth(), 0);
    EXPECT_EQ(Flags("MMWidth"), 1u);
}

TEST_F(OICell, NameAndTranslations) {
    EXPECT_EQ(proxy.GetObjectName(), "Ячейка");
    kiv::TTranslationArray translations;
    proxy.GetTranslations(translations);
    ASSERT_EQ(translations.size(), 2u);
    EXPECT_EQ(translations[0].name + "=" + translations[0].translation, "MMWidth=Ширина (мм)");
    EXPECT_EQ(translations[1].name + "=" + translations[1].translation, "MMHeight=Высота (мм)");
    // The sizes are plain values, so there is no object behind them for the inspector to open.
    EXPECT_EQ(proxy.GetPropObject("MMWidth"), nullptr);
}

}  // namespace pagora::test
