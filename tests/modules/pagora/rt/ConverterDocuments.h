// Documents of the rich-text model that the converters write: formatted paragraphs, lists, a
// table with merged cells, pictures. Each is built item by item on a sheet of its own, as the
// layout tests build theirs, and named for its golden files.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../rtview/RtDocuments.h"
#include "RtfModel.h"
#include "modules/pagora/rt/RVData.h"
#include "modules/pagora/rt/RVStyle.h"
#include "modules/pagora/rt/RVTable.h"

namespace pagora::rt::test {

// The layout tests' documents: text style 0 is Times New Roman 12 in black, paragraph style 0 plain.
using TConverterDocument = TDoc;

inline std::vector<uint8_t> FixtureBytes(const std::string& name) {
    const std::string bytes = ReadFixture(name);
    return {bytes.begin(), bytes.end()};
}

// Fonts, colours and every character format; alignments, indents, spacing and the line spacings;
// tabs, line and page breaks, an empty paragraph, and characters beyond the code page.
inline void BuildParagraphs(TConverterDocument& d) {
    TFontInfo heading = Font("Arial", 16);
    heading.Style[kiv::fsBold] = true;
    heading.Color = 0x800000;  // navy
    TFontInfo marked = Font("Courier New", 10);
    marked.Style[kiv::fsItalic] = marked.Style[kiv::fsUnderline] = marked.Style[kiv::fsStrikeOut] = true;
    marked.Color = 0x0000FF;
    marked.BackColor = 0x00FFFF;
    TFontInfo super = Font("Times New Roman", 12);
    super.SubSuperScriptType = rvsssSuperScript;
    TFontInfo sub = super;
    sub.SubSuperScriptType = rvsssSubscript;
    TFontInfo system = Font("Times New Roman", 12);
    system.Color = clWindowText;
    const int32_t h = d.AddTextStyle(heading), m = d.AddTextStyle(marked), up = d.AddTextStyle(super),
                  down = d.AddTextStyle(sub), sys = d.AddTextStyle(system);
    TParaInfo centred;
    centred.Alignment = rvaCenter;
    centred.SpaceBefore = 16;
    centred.SpaceAfter = 8;
    TParaInfo justified;
    justified.Alignment = rvaJustify;
    justified.LeftIndent = 40;
    justified.RightIndent = 20;
    justified.FirstIndent = -20;
    justified.LineSpacing = 150;
    TParaInfo right;
    right.Alignment = rvaRight;
    right.LineSpacingType = rvlsLineHeightAtLeast;
    right.LineSpacing = 20;
    TParaInfo exact;
    exact.LineSpacingType = rvlsLineHeightExact;
    exact.LineSpacing = 18;
    const int32_t c = d.AddPara(centred), j = d.AddPara(justified), r = d.AddPara(right), e = d.AddPara(exact);
    d.Text("Заголовок документа", h, c);
    d.Text("Обычный текст, ", 0, j);
    d.Text("особый", m, j, false);
    d.Text(" и E=mc", 0, j, false);
    d.Text("2", up, j, false);
    d.Text(", H", 0, j, false);
    d.Text("2", down, j, false);
    d.Text("O {скобки} \\ знаки", 0, j, false);
    d.Text("Колонка", 0, r);
    d.Tab(r).SetTextStyleNo(m);
    d.Text("после табуляции", 0, r, false);
    d.Text("вторая строка", sys, r, false).BR = true;
    d.Text("", 0, 0);
    d.Text("€ ♥ 😀 ё", 0, e).PageBreakBefore = true;
}

// A decimal list of two levels restarted twice (once at 5), and a bullet list.
inline void BuildLists(TConverterDocument& d) {
    TRVListInfo numbered;
    for (int l = 0; l < 2; ++l) {
        TRVListLevel level;
        level.ListType = l == 0 ? rvlstDecimal : rvlstLowerAlpha;
        level.FormatString = l == 0 ? "%s." : "%0:s.%s)";
        level.MarkerIndent = 10 + l * 40;
        level.LeftIndent = 40 + l * 40;
        level.Font.Name = "Arial";
        level.Font.Size = 10;
        numbered.Levels.push_back(level);
    }
    d.style.ListStyles.push_back(numbered);
    TRVListInfo bullets;
    TRVListLevel bullet;
    bullet.ListType = rvlstBullet;
    bullet.FormatString = "\u00B7";
    bullet.MarkerIndent = 12;
    bullet.LeftIndent = 24;
    bullet.Font.Name = "Symbol";
    bullet.Font.Size = 12;
    bullets.Levels.push_back(bullet);
    d.style.ListStyles.push_back(bullets);
    TParaInfo spaced;
    spaced.SpaceAfter = 4;
    const int32_t para = d.AddPara(spaced);
    d.Text("Перечень:");
    for (int i = 0; i < 7; ++i) {
        const int32_t level = i == 2 || i == 3 ? 1 : 0;
        d.Marker(0, level, para, i == 4 || i == 6, i == 6 ? 5 : 1);
        d.Text("пункт " + std::to_string(i), 0, para, false);
    }
    d.Marker(1, 0, 0);
    d.Text("маркер", 0, 0, false);
    d.Marker(1, 0, 0);
    d.Text("ещё маркер", 0, 0, false);
}

// A table of 3 x 3 with a cell merged across, one merged down, borders, shading, widths and
// alignments in cells, between two paragraphs.
inline void BuildTable(TConverterDocument& d) {
    TFontInfo bold = Font("Times New Roman", 12);
    bold.Style[kiv::fsBold] = true;
    const int32_t b = d.AddTextStyle(bold);
    TParaInfo centred;
    centred.Alignment = rvaCenter;
    const int32_t c = d.AddPara(centred);
    d.Text("До таблицы");
    TRVTableItemInfo* table = &d.Table(3, 3);
    table->BorderWidth = 1;
    table->CellBorderWidth = 1;
    table->CellBorderColor = 0xFF0000;
    table->Color = 0xF0F0F0;
    for (size_t row = 0; row < 3; ++row)
        for (size_t col = 0; col < 3; ++col) {
            TRVTableCellData& cell = *table->Cell(row, col);
            cell.BestWidth = 100 + static_cast<int32_t>(col) * 20;
            CellText(cell, "ячейка " + std::to_string(row) + "." + std::to_string(col), row == 0 ? b : 0).ParaNo =
                row == 0 ? c : 0;
        }
    table->Cell(1, 1)->Color = 0xC8C8C8;
    table->Cell(1, 1)->VAlign = rvcMiddle;
    table->Cell(2, 0)->VAlign = rvcBottom;
    table->Cell(2, 0)->BorderColor = 0x00FF00;
    table->Cell(2, 2)->VisibleBorders = {false, true, false, true};
    CellText(*table->Cell(2, 2), "второй абзац");
    EXPECT_TRUE(table->MergeCells(0, 0, 2, 1, false));
    EXPECT_TRUE(table->MergeCells(0, 2, 1, 2, false));
    d.Text("После таблицы");
}

// A PNG between texts at its shown size, and one alone in its paragraph at its own size.
inline void BuildPictures(TConverterDocument& d) {
    d.Text("Рисунок ");
    d.Picture(30, 20).Image = FixtureBytes("dot.png");
    d.Text(" в тексте", 0, 0, false);
    d.Picture(2, 2, 0, true).Image = FixtureBytes("dot.png");
}

struct TNamedDocument {
    const char* name;
    std::function<void(TConverterDocument&)> build;
};

inline const std::vector<TNamedDocument>& ConverterDocuments() {
    static const std::vector<TNamedDocument> documents{
        {"paragraphs", BuildParagraphs}, {"lists", BuildLists}, {"table", BuildTable}, {"pictures", BuildPictures}};
    return documents;
}

}  // namespace pagora::rt::test
