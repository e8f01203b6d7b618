// Small documents of the rich-text model for the layout, view and page tests, built item by item,
// and the fonts they are drawn with: the golden DejaVu faces and the Liberation faces that stand
// in for the Windows ones.
#pragma once

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <memory>
#include <string>

#include "../../../support/GoldenFonts.h"
#include "modules/pagora/rt/RVData.h"
#include "modules/pagora/rt/RVTable.h"
#include "modules/pagora/rtview/RtFonts.h"

namespace pagora::rt::test {

inline bool UseDocumentFonts() {
    if (!kiv::test::UseGoldenFonts()) return false;
    static const bool loaded = [] {
        bool ok = true;
        for (const char* face : {"LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf", "LiberationSerif-Italic.ttf",
                                 "LiberationSerif-BoldItalic.ttf"})
            ok = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/liberation/") +
                                                   QLatin1String(face)) >= 0 &&
                 ok;
        return ok;
    }();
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
    TRVStyle style;
    TCustomRVData data{&style};

    TDoc() {
        style.TextStyles.push_back(Font("Times New Roman", 12));
        style.ParaStyles.emplace_back();
    }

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
    TRVTabItemInfo& Tab(int32_t para = 0) { return Add(std::make_unique<TRVTabItemInfo>(), para, false); }
    TRVGraphicItemInfo& Picture(int32_t width, int32_t height, int32_t para = 0, bool newPara = false) {
        auto item = std::make_unique<TRVGraphicItemInfo>();
        item->SetExtraIntProperty(rvepImageWidth, width);
        item->SetExtraIntProperty(rvepImageHeight, height);
        return Add(std::move(item), para, newPara);
    }
    TRVMarkerItemInfo& Marker(int32_t list, int32_t level, int32_t para = 0, bool reset = false, int32_t startFrom = 1) {
        return Add(std::make_unique<TRVMarkerItemInfo>(list, level, startFrom, reset), para, true);
    }
    TRVTableItemInfo& Table(size_t rows, size_t cols, int32_t para = 0) {
        return Add(std::make_unique<TRVTableItemInfo>(rows, cols, &style), para, true);
    }
    // A decimal list "1." ... at marker indent 10 and left indent 40.
    int32_t AddDecimalList() {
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

}  // namespace pagora::rt::test
