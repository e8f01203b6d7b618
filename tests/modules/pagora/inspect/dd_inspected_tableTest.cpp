/*
 * Checks how a document table appears in the inspector: which of its properties are shown and
 * under what names, and that edits reach the table. Add() puts one-cell tables into the document
 * or into a cell of another table, and the tests wrap them in TInspectedTable objects. What is
 * shown depends on where the table stands and on a static flag of TDocumentTextItem, which the
 * test that sets it must put back. Once the document is cleared, the object has no table left and
 * gives empty answers.
 */
#include "modules/pagora/inspect/dd_inspected_table.h"

#include <gtest/gtest.h>

#include <memory>

#include "../../../QtTestApp.h"
#include "modules/pagora/inspect/dd_oi_cell.h"
#include "modules/pagora/model/dd_style.h"
#include "modules/pagora/model/dd_text.h"
#include "rtl/standins/ObjectInspector.h"

namespace pagora::test {
namespace {

class InspectedTable : public ::testing::Test {
protected:
    void SetUp() override { kiv::testing::App(); }

    // The list is a parameter because a cell is such a list as well: the same steps make a table
    // in the document or a nested one. The single row and column give the outer table the Cell(0,
    // 0) that the inner one goes into.
    TDocumentTable& Add(rt::TCustomRVData& list) {
        auto table = std::make_unique<TDocumentTable>(&list);
        table->InitCustomTable(nullptr, &doc, true);
        table->SetRowCount(1);
        table->SetColCount(1);
        return static_cast<TDocumentTable&>(list.AddItem(std::move(table)));
    }

    TDocumentText doc;
};

}  // namespace

TEST_F(InspectedTable, NamesAndShowsTheTablesPropertiesAsTheInspectorRulesSay) {
    TDocumentTable& outer = Add(doc.Items());
    TDocumentTable& inner = Add(*outer.Cell(0, 0));
    TInspectedTable shownOuter(outer), shownInner(inner);
    EXPECT_EQ(shownOuter.GetObjectName(), "Таблица");
    kiv::TTranslationArray translations;
    shownOuter.GetTranslations(translations);
    std::vector<std::string> pairs;
    for (const auto& t : translations) pairs.push_back(t.name + "=" + t.translation);
    EXPECT_EQ(pairs, (std::vector<std::string>{"CellBorderColor=Граница", "MMWidth=Ширина (мм)", "Cell=Ячейка",
                                               "Document=Документ"}));
    struct Case {
        const char* prop;
        bool hiddenOutside, hiddenInCell;
    };
    // The editor stands on a table: a table in a cell shows its Cell.
    TDocumentTextItem::SetCurrentItemIsTable(true);
    // Cell is the one property here whose answer depends on nesting: hidden on the outer table,
    // shown on the inner. Style and BorderWidth are hidden on both, and the rest are shown on
    // both.
    for (const Case& c : {Case{"Color", false, false}, Case{"CellBorderColor", false, false}, Case{"MMWidth", false, false},
                          Case{"Document", false, false}, Case{"Paragraph", false, false}, Case{"Style", true, true},
                          Case{"Cell", true, false}, Case{"BorderWidth", true, true}}) {
        SCOPED_TRACE(c.prop);
        kiv::TPropOptions outside, inCell;
        shownOuter.GetPropOptions(c.prop, outside);
        shownInner.GetPropOptions(c.prop, inCell);
        // Masked, so that other flags the table may set do not matter.
        EXPECT_EQ(outside.flags & kPropHidden, c.hiddenOutside ? kPropHidden : 0u);
        EXPECT_EQ(inCell.flags & kPropHidden, c.hiddenInCell ? kPropHidden : 0u);
    }
    // The flag is static and would carry over into later tests of the same process.
    TDocumentTextItem::SetCurrentItemIsTable(false);
    EXPECT_EQ(outer.RefCount(), 0u);
}

TEST_F(InspectedTable, ItsPropertiesReadAndWriteTheTable) {
    TDocumentTable& table = Add(doc.Items());
    QObject document, style;
    table.SetDDocument(&document);
    // What is set as Paragraph is read back below as Style.
    table.SetParagraph(&style);
    TInspectedTable shown(table);
    EXPECT_TRUE(shown.setProperty("Color", 0x00FF00u));
    EXPECT_TRUE(shown.setProperty("CellBorderColor", 0x0000FFu));
    EXPECT_TRUE(shown.setProperty("MMWidth", 100.0));
    EXPECT_EQ(table.Color, 0x00FF00u);
    EXPECT_EQ(table.CellBorderColor, 0x0000FFu);
    EXPECT_EQ(table.BestWidth, MillimetresToPixels(100.0));
    // Compared with the stored pixel width turned back into millimetres, not with 100.0, since the
    // step through pixels can round.
    EXPECT_DOUBLE_EQ(shown.property("MMWidth").toDouble(), PixelsToMillimetres(table.BestWidth));
    EXPECT_EQ(shown.property("Document").value<QObject*>(), &document);
    EXPECT_EQ(shown.property("Style").value<QObject*>(), &style);
    EXPECT_EQ(shown.property("Cell").value<QObject*>(), static_cast<QObject*>(shown.CellProxy()));
}

TEST_F(InspectedTable, LetsGoOfATableThatLeftTheDocument) {
    TDocumentTable& table = Add(doc.Items());
    TInspectedTable shown(table);
    kiv::TStandInObjectInspector inspector(nullptr);
    inspector.SetObjects({&shown});
    ASSERT_NE(inspector.Row("MMWidth"), nullptr);
    EXPECT_EQ(inspector.Row("MMWidth")->text(0), QString("Ширина (мм)"));
    ASSERT_NE(inspector.Row("CellBorderColor"), nullptr);
    EXPECT_EQ(inspector.Row("Style"), nullptr);
    // This table lies in the document itself, not in a cell.
    EXPECT_EQ(inspector.Row("Cell"), nullptr);

    doc.Items().Clear();  // the document reloaded
    EXPECT_EQ(shown.Item(), nullptr);
    EXPECT_EQ(shown.GetObjectName(), "");
    EXPECT_EQ(shown.property("Color").toUInt(), 0u);
    EXPECT_TRUE(shown.setProperty("MMWidth", 5.0));  // goes nowhere
    EXPECT_EQ(shown.property("Cell").value<QObject*>(), nullptr);
    inspector.UpdateValues();
    EXPECT_EQ(inspector.Row("MMWidth"), nullptr);
    inspector.SetObjects({});
}

}  // namespace pagora::test
