// Small documents of the rich-text model for the layout, view and page tests, built item by item,
// and the fonts they are drawn with: the golden DejaVu faces and the Liberation faces that stand
// in for the Windows ones.
#pragma once

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QFontDatabase>
#include <QImage>
#include <memory>
#include <string>

#include "../../../support/GoldenFonts.h"
#include "modules/pagora/rt/RVData.h"
#include "modules/pagora/rt/RVTable.h"
#include "modules/pagora/rtview/RtFonts.h"

namespace pagora::rt::test {

// Returns false when a font set is missing, for the caller to assert on. The Liberation faces are
// registered once in the process, by the initialiser of the static.
inline bool UseDocumentFonts() {
    if (!kiv::test::UseGoldenFonts()) return false;
    static const bool loaded = [] {
        bool ok = true;
        // The call that adds a face stands before ok in the condition, so a face that fails (a
        // negative id) doesn't stop the later ones from being added, while ok stays false from
        // then on.
        for (const char* face : {"LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf", "LiberationSerif-Italic.ttf",
                                 "LiberationSerif-BoldItalic.ttf"})
            ok = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/liberation/") +
                                                   QLatin1String(face)) >= 0 &&
                 ok;
        return ok;
    }();
    // Stands outside the static's initialiser, so a missing font is reported in each test that
    // asks for the fonts and not just in the first.
    EXPECT_TRUE(loaded) << "fonts-liberation (scripts/setup) is missing";
    return loaded;
}

inline TFontInfo Font(const char* name, int32_t size) {
    TFontInfo font;
    font.FontName = name;
    font.Size = size;
    font.Color = clBlack;
    return font;
}

// A document of its own sheet; text style 0 is Times New Roman 12, paragraph style 0 plain.
struct TDoc {
    // The list is built with the address of this sheet, so style has to be declared before data:
    // it is then made first and destroyed last. For the same reason a TDoc is best filled in
    // place, as a copy's list could still refer to the first sheet.
    TRVStyle style;
    TCustomRVData data{&style};

    TDoc() {
        style.TextStyles.push_back(Font("Times New Roman", 12));
        style.ParaStyles.emplace_back();
    }

    // Returns the number the new style is used by. The constructor has taken 0, so the first style
    // added to a fresh document is 1.
    int32_t AddTextStyle(const TFontInfo& font) {
        style.TextStyles.push_back(font);
        return static_cast<int32_t>(style.TextStyles.size() - 1);
    }
    int32_t AddPara(const TParaInfo& para) {
        style.ParaStyles.push_back(para);
        return static_cast<int32_t>(style.ParaStyles.size() - 1);
    }

    // An item that starts a paragraph (newPara) or continues the last one.
    template <class Item>
    Item& Add(std::unique_ptr<Item> item, int32_t para, bool newPara) {
        // The paragraph number and the flag are set before the item goes in, so the list receives
        // it complete. Ownership passes to the list, and the returned reference is for changes
        // after that.
        item->ParaNo = para;
        item->SameAsPrev = !newPara;
        return static_cast<Item&>(data.AddItem(std::move(item)));
    }
    TRVTextItemInfo& Text(const std::string& text, int32_t textStyle = 0, int32_t para = 0, bool newPara = true) {
        auto item = std::make_unique<TRVTextItemInfo>();
        item->StyleNo = textStyle;
        item->SetText(text);
        return Add(std::move(item), para, newPara);
    }
    // A tab continues the paragraph before it, so some item that starts one has to be added first.
    TRVTabItemInfo& Tab(int32_t para = 0) { return Add(std::make_unique<TRVTabItemInfo>(), para, false); }
    // Unlike Text, this continues the last paragraph unless told otherwise. Only the shown size is
    // set; the Image bytes stay empty until the caller fills them, which is enough for tests of
    // layout.
    TRVGraphicItemInfo& Picture(int32_t width, int32_t height, int32_t para = 0, bool newPara = false) {
        auto item = std::make_unique<TRVGraphicItemInfo>();
        item->SetExtraIntProperty(rvepImageWidth, width);
        item->SetExtraIntProperty(rvepImageHeight, height);
        return Add(std::move(item), para, newPara);
    }
    // The marker opens the paragraph, so the text it numbers has to be added after it with newPara
    // false, or it would stand in a paragraph of its own.
    TRVMarkerItemInfo& Marker(int32_t list, int32_t level, int32_t para = 0, bool reset = false, int32_t startFrom = 1) {
        return Add(std::make_unique<TRVMarkerItemInfo>(list, level, startFrom, reset), para, true);
    }
    TRVTableItemInfo& Table(size_t rows, size_t cols, int32_t para = 0) {
        return Add(std::make_unique<TRVTableItemInfo>(rows, cols, &style), para, true);
    }
    // A decimal list "1." ... at marker indent 10 and left indent 40.
    int32_t AddDecimalList() {
        // The list has a single level, so level 0 is the only one its markers can use. The result
        // is the list's number in the sheet, for Marker.
        TRVListInfo list;
        TRVListLevel level;
        level.ListType = rvlstDecimal;
        level.FormatString = "%s.";
        level.MarkerIndent = 10;
        level.LeftIndent = 40;
        level.Font.Name = "DejaVu Sans";
        level.Font.Size = 8;
        list.Levels.push_back(level);
        style.ListStyles.push_back(list);
        return static_cast<int32_t>(style.ListStyles.size() - 1);
    }
};

// A cell's text, as a document body's.
inline TRVTextItemInfo& CellText(TRVTableCellData& cell, const std::string& text, int32_t textStyle = 0) {
    auto item = std::make_unique<TRVTextItemInfo>();
    item->StyleNo = textStyle;
    item->SetText(text);
    return static_cast<TRVTextItemInfo&>(cell.AddItem(std::move(item)));
}

// A page of most of what a document holds: styles, a hyperlink, a list, a tab, a picture, a
// table with a merged cell, hidden borders and a nested table, and a checkpoint.
struct TShowcase {
    TDoc doc;
    TShowcase() {
        TFontInfo heading = Font("Times New Roman", 16);
        heading.Style.set(kiv::fsBold);
        TFontInfo link = Font("Times New Roman", 12);
        link.Jump = true;
        link.Color = clGreen;
        link.Style.set(kiv::fsUnderline);
        TFontInfo marked = Font("Times New Roman", 12);
        marked.BackColor = 0x00FFFF;  // yellow
        TFontInfo super = Font("Times New Roman", 12);
        super.SubSuperScriptType = rvsssSuperScript;
        // Styles are added before the items that use them, since an item stores only the number:
        // in this fresh document the four get 1 to 4 after the constructor's 0.
        const int32_t h = doc.AddTextStyle(heading), l = doc.AddTextStyle(link), m = doc.AddTextStyle(marked),
                      s = doc.AddTextStyle(super);
        TParaInfo centre;
        centre.Alignment = rvaCenter;
        centre.SpaceAfter = 6;
        TParaInfo justify;
        justify.Alignment = rvaJustify;
        justify.FirstIndent = 24;
        const int32_t c = doc.AddPara(centre), j = doc.AddPara(justify);
        doc.Text("Справка", h, c);
        doc.data.AddNamedCheckpointExTag("начало", false, "1");
        doc.Text("Документ показывает ", 0, j);
        doc.Text("ссылку", l, j, false);
        doc.Text(", выделенный ", 0, j, false);
        doc.Text("фон", m, j, false);
        doc.Text(" и степень x", 0, j, false);
        doc.Text("2", s, j, false);
        doc.Text(" в одном абзаце, выровненном по ширине.", 0, j, false);
        const int32_t list = doc.AddDecimalList();
        for (const char* item : {"первый пункт", "второй пункт"}) {
            doc.Marker(list, 0);
            doc.Text(item, 0, 0, false);
        }
        doc.Text("до");
        doc.Tab();
        doc.Text("после табуляции", 0, 0, false);
        // The picture is drawn and encoded here, so the document needs no image file. The buffer
        // has to be open for writing before save, and the PNG bytes are then copied into the item.
        QImage picture(40, 24, QImage::Format_ARGB32);
        picture.fill(QColor(30, 90, 200));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        doc.Text("рисунок ");
        TRVGraphicItemInfo& shown = doc.Picture(40, 24);
        shown.Image.assign(png.begin(), png.end());
        doc.Text(" в строке", 0, 0, false);
        TRVTableItemInfo& table = doc.Table(3, 3);
        table.CellBorderWidth = 1;
        table.CellBorderColor = clBlack;
        // Makes one cell of the upper left two by two positions. Only (0,0) remains of them, so
        // the texts below go to (0,0) and to positions outside the merged block.
        table.MergeCells(0, 0, 2, 2, true);
        CellText(*table.Cell(0, 0), "объединённая");
        CellText(*table.Cell(0, 2), "Б");
        CellText(*table.Cell(1, 2), "В");
        CellText(*table.Cell(2, 0), "Г");
        table.Cell(2, 0)->VisibleBorders = {false, false, false, false};
        // The nested table uses the same sheet as the outer one and is filled before the move,
        // after which inner no longer points to it.
        auto inner = std::make_unique<TRVTableItemInfo>(1, 2, &doc.style);
        inner->CellBorderWidth = 1;
        inner->CellBorderColor = clMaroon;
        CellText(*inner->Cell(0, 0), "в1");
        CellText(*inner->Cell(0, 1), "в2");
        table.Cell(2, 1)->AddItem(std::move(inner));
        table.Cell(2, 2)->Color = 0xE0E0E0;
        CellText(*table.Cell(2, 2), "Д");
        doc.Text("конец.");
        // Done last, when both markers are in the list, so that their display strings follow from
        // the finished document.
        doc.data.Markers().Recount(doc.style);
    }
};

}  // namespace pagora::rt::test
