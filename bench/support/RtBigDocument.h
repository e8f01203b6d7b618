// A document of the rich-text model for the benchmarks of documents: justified body text, numbered
// lists and a 4 x 3 table every 168 paragraphs; 8400 paragraphs come to 500 A4 pages.
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "modules/pagora/rt/RVTable.h"

namespace kivbench {

using namespace pagora::rt;

inline constexpr size_t kBigDocumentParagraphs = 8400;
inline constexpr int32_t kBigDocumentWidth = 683;  // A4 less 20 and 10 mm margins

inline const std::string kWords[] = {"документ", "раздел", "пункт", "таблица", "согласно", "положению", "о", "порядке",
                              "работы", "с", "данными", "и", "их", "хранении", "в", "системе"};

// Word i is kWords[(seed * 7 + i * 3) % 16], so a text depends on its arguments alone and each run
// builds the same document. Seed 1 with 3 words takes indexes 7, 10 and 13. Seeds 16 apart give
// the same text.
inline std::string Sentence(size_t seed, size_t words) {
    std::string out;
    for (size_t i = 0; i < words; ++i) {
        if (i) out += ' ';
        out += kWords[(seed * 7 + i * 3) % std::size(kWords)];
    }
    return out + ".";
}

struct TBigDocument {
    // Declared before data, which is given its address: members are built in this order and
    // destroyed in reverse, so the style outlives the data.
    TRVStyle style;
    TCustomRVData data{&style};
    // Stays 0 when there are no paragraphs or the middle one is a table.
    size_t middle = 0;

    // paragraphs / 8400 of the 500 pages; middle is the item of the paragraph in the middle.
    explicit TBigDocument(size_t paragraphs) {
        TFontInfo text;
        text.FontName = "Times New Roman";
        text.Size = 12;
        style.TextStyles.push_back(text);
        TParaInfo para;
        para.Alignment = rvaJustify;
        para.SpaceAfter = 4;
        style.ParaStyles.push_back(para);
        TRVListInfo list;
        TRVListLevel level;
        level.ListType = rvlstDecimal;
        level.FormatString = "%s.";
        level.MarkerIndent = 10;
        level.LeftIndent = 40;
        list.Levels.push_back(level);
        style.ListStyles.push_back(list);
        for (size_t p = 0; p < paragraphs; ++p) {
            // The table takes the place of the last paragraph in each 168: 8400 give 50 tables and
            // 8350 text paragraphs.
            if (p % 168 == 167) {
                auto table = std::make_unique<TRVTableItemInfo>(4, 3, &style);
                for (size_t r = 0; r < 4; ++r)
                    for (size_t c = 0; c < 3; ++c) {
                        auto cell = std::make_unique<TRVTextItemInfo>();
                        // The seeds run from p to p + 11, fewer than 16 in a row, so the twelve
                        // cells of a table all differ.
                        cell->SetText(Sentence(p + r * 3 + c, 6));
                        table->Cell(r, c)->AddItem(std::move(cell));
                    }
                data.AddItem(std::move(table));
                continue;
            }
            // The first three of every ten paragraphs are list items, each a marker and then its
            // text. Table positions (167, 335, ...) are odd, so a table never replaces the
            // paragraph with p % 10 == 0 that passes true to the marker.
            if (p % 10 < 3) {
                auto marker = std::make_unique<TRVMarkerItemInfo>(0, 0, 1, p % 10 == 0);
                data.AddItem(std::move(marker));
            }
            auto item = std::make_unique<TRVTextItemInfo>();
            // Must hold for the same paragraphs as the marker above, since it joins the text to
            // the marker's line; Texts() also tells list text by it.
            item->SameAsPrev = p % 10 < 3;
            item->SetText(Sentence(p, p % 10 < 3 ? 12 : 45));
            data.AddItem(std::move(item));
            // Taken after the text is added, so in a list paragraph such as 4200 of 8400 it is the
            // text's index and not the marker's.
            if (p == paragraphs / 2) middle = data.ItemCount() - 1;
        }
        // Once, after the loop, when all the markers are in.
        data.Markers().Recount(style);
    }

    // The texts of the paragraphs and cells, each with the width it is laid out at.
    std::vector<std::pair<QString, int32_t>> Texts() const {
        std::vector<std::pair<QString, int32_t>> texts;
        for (size_t i = 0; i < data.ItemCount(); ++i) {
            const TCustomRVItemInfo& item = data.Item(i);
            if (auto* table = dynamic_cast<const TRVTableItemInfo*>(&item)) {
                // Item(0) relies on the constructor having put a text in every cell. The width is
                // 683 / 3 - 8 = 219 in whole numbers.
                for (size_t r = 0; r < table->RowCount(); ++r)
                    for (size_t c = 0; c < table->ColCount(); ++c)
                        texts.emplace_back(QString::fromStdString(table->Cell(r, c)->Item(0).Text()), kBigDocumentWidth / 3 - 8);
            } else if (item.IsTextLike()) {
                // The 40 taken off is the list level's LeftIndent, leaving 643; change both
                // together.
                texts.emplace_back(QString::fromStdString(item.Text()), item.SameAsPrev ? kBigDocumentWidth - 40 : kBigDocumentWidth);
            }
        }
        return texts;
    }
};

}  // namespace kivbench
