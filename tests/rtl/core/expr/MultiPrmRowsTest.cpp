#include "rtl/core/expr/MultiPrmRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/core/params/VarKinds.h"

namespace kiv {
namespace {

QVariant Text(const char* s) { return QVariant(QString::fromUtf8(s)); }

// The rows as "value[*]" with * for a used row, "<null>" for Null and "<empty>" for unassigned.
std::vector<std::string> Shown(const TOptionalVariants& rows) {
    std::vector<std::string> out;
    for (const TOptionalVariant& r : rows) {
        std::string v = VarIsNull(r.value)    ? "<null>"
                        : VarIsEmpty(r.value) ? "<empty>"
                                              : r.value.toString().toStdString();
        out.push_back(v + (r.unused ? "" : "*"));
    }
    return out;
}

TEST(MultiPrmRowsTest, OfferedValuesComeUncheckedAndTheCurrentOnesAreMatchedByText) {
    const QVariantList offered = {1, 2.0, 3};
    EXPECT_EQ(Shown(RowsFromValues(QVariant(2), offered)), (std::vector<std::string>{"1", "2*", "3"}));
    EXPECT_EQ(Shown(RowsFromValues(QVariant(QVariantList{3, 7}), offered)),
              (std::vector<std::string>{"1", "2", "3*", "7*"}));
    EXPECT_EQ(Shown(RowsFromValues(Text("б"), {Text("а"), Text("б"), Text("б")})),
              (std::vector<std::string>{"а", "б*", "б"}));  // the first of the same text only
    EXPECT_EQ(Shown(RowsFromValues(QVariant(5), {})), std::vector<std::string>{"5*"});
    EXPECT_EQ(Shown(RowsFromValues(VarNull(), {})), std::vector<std::string>{"<null>*"});
    const TOptionalVariants rows = RowsFromValues(QVariant(4), {4});
    EXPECT_EQ(rows[0].display, QVariant(4));
}

TEST(MultiPrmRowsTest, OneRowGivesItsValueTwoOrMoreGiveAnArray) {
    struct Case {
        const char* name;
        TOptionalVariants rows;
        QVariant value;
        QVariantList all;  // as given back; {-1} stands for untouched
    };
    const QVariantList untouched = {-1};
    const std::vector<Case> cases = {
        {"none", {}, VarNull(), untouched},
        {"one used", {{7, 7, false}}, QVariant(7), untouched},
        {"one unused", {{7, 7, true}}, VarNull(), untouched},
        {"two, one used", {{7, 7, false}, {8, 8, true}}, QVariant(QVariantList{7}), {7, 8}},
        {"two, none used", {{7, 7, true}, {8, 8, true}}, QVariant(QVariantList{}), {7, 8}},
        {"trailing blank dropped",
         {{VarNull(), VarNull(), false}, {9, 9, false}, {VarNull(), VarNull(), false}},
         QVariant(QVariantList{VarNull(), 9}),
         {VarNull(), 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariant value = Text("прежнее");
        QVariantList all = untouched;
        ResultOfRows(c.rows, value, all);
        EXPECT_EQ(VarKind(value), VarKind(c.value));
        EXPECT_EQ(VarArrayItems(value), VarArrayItems(c.value));
        if (!VarIsArray(c.value) && !VarIsNull(c.value)) {
            EXPECT_EQ(value, c.value);
        }
        EXPECT_EQ(all.size(), c.all.size());
        for (qsizetype i = 0; i < std::min(all.size(), c.all.size()); ++i)
            EXPECT_EQ(VarKind(all[i]), VarKind(c.all[i])) << i;
    }
}

TEST(MultiPrmRowsTest, LastIsOtherNullNeedsABlankLastRowAndAnotherBlank) {
    const QVariant n = VarNull();
    EXPECT_FALSE(LastIsOtherNull({{n, n, false}}));
    EXPECT_FALSE(LastIsOtherNull({{1, 1, false}, {n, n, false}}));
    EXPECT_TRUE(LastIsOtherNull({{Text(""), {}, false}, {1, 1, false}, {n, n, false}}));
    EXPECT_TRUE(LastIsOtherNull({{n, n, false}, {Text(""), {}, false}}));
    EXPECT_FALSE(LastIsOtherNull({{n, n, false}, {1, 1, false}}));
}

TEST(MultiPrmRowsTest, TrailingBlankRowsCollapseToTheFirstOfThem) {
    const QVariant n = VarNull();
    TOptionalVariants rows = {{1, 1, false}, {n, n, false}, {n, n, false}};
    TrimTrailingRows(rows, 1);
    EXPECT_EQ(Shown(rows), (std::vector<std::string>{"1*", "<null>*"}));

    // The first Null row of the list stays even in the middle; later trailing ones go.
    rows = {{n, n, false}, {2, 2, false}, {n, n, false}, {n, n, false}};
    TrimTrailingRows(rows, 1);
    EXPECT_EQ(Shown(rows), (std::vector<std::string>{"<null>*", "2*"}));

    // Strings: rows of empty text go too, but never the first of them.
    rows = {{Text("а"), {}, false}, {Text(""), {}, false}, {Text(""), {}, false}, {n, n, false}};
    TrimTrailingRows(rows, 3);
    EXPECT_EQ(Shown(rows), (std::vector<std::string>{"а*", "*"}));
    // For other types an empty text is a value.
    rows = {{Text("а"), {}, false}, {Text(""), {}, false}, {Text(""), {}, false}};
    TrimTrailingRows(rows, 13);
    EXPECT_EQ(rows.size(), 3u);
}

TEST(MultiPrmRowsTest, PastedValuesFillTheOnlyBlankRowThenAppend) {
    TOptionalVariants rows = {{VarNull(), VarNull(), true}};
    EXPECT_EQ(PasteValues(rows, {1, 2, 3}), (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(Shown(rows), (std::vector<std::string>{"1*", "2*", "3*"}));
    EXPECT_EQ(PasteValues(rows, {4}), std::vector<size_t>{3});
    rows = {{5, 5, true}};
    PasteValues(rows, {6});
    EXPECT_EQ(Shown(rows), (std::vector<std::string>{"5", "6*"}));
}

TEST(MultiPrmRowsTest, TypedFloatsAreCutBeforeTheSecondFullStop) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1.2.3", "1.2"}, {"..1.2.3", "1.2"}, {".5", ".5"},   {"1.25", "1.25"},
        {"12", "12"},     {"...", "..."},     {"1..2", "1."}, {"", ""},
    };
    for (const auto& [typed, converted] : cases) EXPECT_EQ(FloatTextToConvert(typed), converted) << typed;
}

TEST(MultiPrmRowsTest, DirectoryRowsMustAllHoldValuesAndBooleansToggle) {
    EXPECT_TRUE(AllRowsHoldValues({{1, 1, false}, {2, 2, true}}));
    EXPECT_FALSE(AllRowsHoldValues({{1, 1, false}, {VarNull(), VarNull(), false}}));
    EXPECT_FALSE(AllRowsHoldValues({{QVariant(), {}, false}}));
    EXPECT_EQ(ToggledBoolean(VarNull()), QVariant(1));
    EXPECT_EQ(ToggledBoolean(QVariant(1)), QVariant(0));
    EXPECT_EQ(ToggledBoolean(QVariant(true)), QVariant(0));
    EXPECT_EQ(ToggledBoolean(QVariant(0)), QVariant(1));
    EXPECT_EQ(ToggledBoolean(QVariant(-2)), QVariant(1));
}

TEST(MultiPrmRowsTest, TheWindowOpensBelowTheCellOrAboveItNearTheBottom) {
    const TRect work{0, 0, 1000, 800};
    struct Case {
        const char* name;
        TRect place;
        int32_t height;
        TRect placed;
    };
    const std::vector<Case> cases = {
        {"below", {100, 100, 400, 120}, 300, {100, 120, 400, 420}},
        {"near the right edge", {900, 100, 1200, 120}, 300, {750, 120, 1000, 420}},
        {"left of the work area", {-50, 100, 300, 120}, 300, {0, 120, 300, 420}},
        {"near the bottom", {100, 700, 400, 720}, 300, {100, 400, 400, 700}},
        {"near the bottom, little room above", {100, 150, 400, 620}, 300, {100, 0, 400, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRect r = PlaceValueList(c.place, work, 250, 200, c.height);
        EXPECT_EQ(r.Left, c.placed.Left);
        EXPECT_EQ(r.Top, c.placed.Top);
        EXPECT_EQ(r.Right, c.placed.Right);
        EXPECT_EQ(r.Bottom, c.placed.Bottom);
    }
    EXPECT_EQ(ValueListClientHeight(18, 1, 4, 40, 900), 19 * 4 + 40 + 12);
    EXPECT_EQ(ValueListClientHeight(18, 1, 400, 40, 900), 600);
}

}  // namespace
}  // namespace kiv
