/*
 * Lets Qt parse HTML into a QTextDocument and walks its frame tree, appending model items. Frames
 * lead to blocks and tables, and tables to the contents of their cells, which go into the cell's
 * own list. Styles are found in the sheet or appended to it as they are met, and items refer to
 * them by number. Item and cell totals run over the whole import, nesting included. Passing a
 * bound sends false back up the calls, after which the list is cleared and the sheet restored.
 */
#include "modules/pagora/rtview/RtHtmlPaste.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <algorithm>
#include <map>

#include "modules/pagora/rt/RVItemClasses.h"
#include "modules/pagora/rt/RVTable.h"
#include "modules/pagora/rt/RtClip.h"

namespace pagora::rt {

namespace {

// Red goes into the low byte: red 0x12, green 0x34, blue 0x56 give 0x00563412. Alpha is dropped.
TColor ToColor(const QColor& c) {
    return static_cast<TColor>(c.red()) | (static_cast<TColor>(c.green()) << 8) | (static_cast<TColor>(c.blue()) << 16);
}

class TImporter {
public:
    TImporter(TRVStyle& sheet) : sheet_(sheet) {}

    // Appends the frame's contents in document order. False means a bound was passed and into is
    // left half filled, so the caller has to discard it.
    bool Frame(QTextFrame* frame, TCustomRVData& into, int depth) {
        if (depth > kRtClipMaxDepth) return false;
        for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame()) {
                if (auto* table = qobject_cast<QTextTable*>(child)) {
                    // A table takes the frame's own depth, because it adds the level itself when
                    // it goes into its cells.
                    if (!Table(table, into, depth)) return false;
                } else if (!Frame(child, into, depth + 1)) {
                    return false;
                }
            } else if (!Block(it.currentBlock(), into)) {
                return false;
            }
        }
        return true;
    }

private:
    // Counts before comparing, so exactly kRtClipMaxItems items still pass. Markers, texts, empty
    // paragraphs and tables count one each.
    bool Count() { return ++items_ <= kRtClipMaxItems; }

    // Starts from the model's default font and overrides what the format states, so HTML that
    // names no font or size keeps the defaults.
    int32_t TextStyle(const QTextCharFormat& f) {
        TFontInfo font;
        const QStringList families = f.fontFamilies().toStringList();
        if (!families.isEmpty()) font.FontName = families.front().toStdString();
        // Adding 0.5 before the cast rounds to whole points: 10.5 becomes 11. A format without a
        // point size reports 0 and is passed over.
        if (f.fontPointSize() > 0) font.Size = std::clamp(static_cast<int32_t>(f.fontPointSize() + 0.5), 1, 1638);
        font.Style.set(kiv::fsBold, f.fontWeight() >= QFont::Bold);
        font.Style.set(kiv::fsItalic, f.fontItalic());
        font.Style.set(kiv::fsUnderline, f.fontUnderline());
        font.Style.set(kiv::fsStrikeOut, f.fontStrikeOut());
        // Without a brush the format has no colour of its own, and reading one would turn default
        // text into explicitly coloured text.
        if (f.foreground().style() != Qt::NoBrush) font.Color = ToColor(f.foreground().color());
        if (f.background().style() != Qt::NoBrush) font.BackColor = ToColor(f.background().color());
        if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) font.SubSuperScriptType = rvsssSuperScript;
        if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) font.SubSuperScriptType = rvsssSubscript;
        const int32_t found = sheet_.FindSuchStyle(0, font);
        if (found >= 0) return found;
        font.StyleName = "<html>";
        font.Standard = false;
        sheet_.TextStyles.push_back(font);
        return static_cast<int32_t>(sheet_.TextStyles.size()) - 1;
    }

    // Same scheme as TextStyle: equal paragraphs share one sheet entry. Fractions of margins are
    // cut off, and only the first line indent may be negative.
    int32_t ParaStyle(const QTextBlockFormat& f) {
        TParaInfo para;
        const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
        para.Alignment = a & Qt::AlignRight ? rvaRight : a & Qt::AlignHCenter ? rvaCenter : a & Qt::AlignJustify ? rvaJustify : rvaLeft;
        para.LeftIndent = std::clamp(static_cast<int32_t>(f.leftMargin()), 0, kMaxIndent);
        para.RightIndent = std::clamp(static_cast<int32_t>(f.rightMargin()), 0, kMaxIndent);
        para.FirstIndent = std::clamp(static_cast<int32_t>(f.textIndent()), -kMaxIndent, kMaxIndent);
        para.SpaceBefore = std::clamp(static_cast<int32_t>(f.topMargin()), 0, kMaxIndent);
        para.SpaceAfter = std::clamp(static_cast<int32_t>(f.bottomMargin()), 0, kMaxIndent);
        const int32_t found = sheet_.FindSuchStyle(0, para);
        if (found >= 0) return found;
        para.StyleName = "<html>";
        para.Standard = false;
        sheet_.ParaStyles.push_back(para);
        return static_cast<int32_t>(sheet_.ParaStyles.size()) - 1;
    }

    // One QTextList gives one list style however many blocks belong to it, so its items share a
    // ListNo. The map is keyed by pointer, which holds while the parsed document lives.
    int32_t ListStyle(QTextList* list) {
        auto it = lists_.find(list);
        if (it != lists_.end()) return it->second;
        const QTextListFormat f = list->format();
        TRVListInfo info;
        info.StyleName = "<html>";
        info.Standard = false;
        const bool numbered = f.style() == QTextListFormat::ListDecimal || f.style() == QTextListFormat::ListLowerAlpha ||
                              f.style() == QTextListFormat::ListUpperAlpha || f.style() == QTextListFormat::ListLowerRoman ||
                              f.style() == QTextListFormat::ListUpperRoman;
        // The style gets all nine levels at once, because a marker may refer to any of 0 to 8.
        // Level 2, for instance, has its marker at 48 and its text at 72.
        for (int level = 0; level < 9; ++level) {
            TRVListLevel l;
            l.ListType = numbered ? rvlstDecimal : rvlstBullet;
            l.FormatString = numbered ? "%s." : "\xE2\x80\xA2";
            l.LeftIndent = 24 * (level + 1);
            l.MarkerIndent = 24 * level;
            info.Levels.push_back(l);
        }
        sheet_.ListStyles.push_back(info);
        const auto n = static_cast<int32_t>(sheet_.ListStyles.size()) - 1;
        lists_.emplace(list, n);
        return n;
    }

    // Turns one block into one paragraph of items. The first item starts the paragraph with
    // SameAsPrev false and the later ones join it: a bold "a" followed by a plain "b" gives false,
    // then true.
    bool Block(const QTextBlock& block, TCustomRVData& into) {
        const int32_t para = ParaStyle(block.blockFormat());
        bool first = true;
        if (QTextList* list = block.textList()) {
            if (!Count()) return false;
            // Qt counts list indents from 1 and the model's levels from 0: indent 1 becomes level
            // 0, and anything from 9 up becomes level 8.
            auto marker = std::make_unique<TRVMarkerItemInfo>(ListStyle(list), std::clamp(list->format().indent() - 1, 0, 8),
                                                              1, false);
            marker->ParaNo = para;
            into.AddItem(std::move(marker)).SameAsPrev = false;
            first = false;
        }
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid() || frag.charFormat().isImageFormat()) continue;
            QString text = frag.text();
            // A line break inside a block arrives as a line separator; as a space it keeps the
            // words apart within one text item.
            text.replace(QChar::LineSeparator, QLatin1Char(' '));
            text.remove(QChar::ObjectReplacementCharacter);
            if (text.isEmpty()) continue;
            if (!Count()) return false;
            std::unique_ptr<TCustomRVItemInfo> item = CreateTextItem(into);
            item->StyleNo = TextStyle(frag.charFormat());
            item->ParaNo = para;
            item->SetText(text.toStdString());
            TCustomRVItemInfo& added = into.AddItem(std::move(item));
            added.SameAsPrev = !first;
            first = false;
        }
        // Reached only when neither a marker nor a text was added; an empty list entry is already
        // held by its marker.
        if (first) {
            // An empty paragraph keeps its place.
            if (!Count()) return false;
            std::unique_ptr<TCustomRVItemInfo> item = CreateTextItem(into);
            item->StyleNo = 0;
            item->ParaNo = para;
            into.AddItem(std::move(item)).SameAsPrev = false;
        }
        return true;
    }

    bool Table(QTextTable* table, TCustomRVData& into, int depth) {
        const int rows = table->rows(), cols = table->columns();
        if (rows <= 0 || cols <= 0) return true;
        // Widened before multiplying, so a large table can't overflow int. Nested tables add to
        // the same total: a 3 by 4 table holding a 2 by 2 one counts 16.
        cells_ += static_cast<size_t>(rows) * static_cast<size_t>(cols);
        if (cells_ > kRtClipMaxTableCells || depth + 1 > kRtClipMaxDepth || !Count()) return false;
        auto item = std::make_unique<TRVTableItemInfo>(static_cast<size_t>(rows), static_cast<size_t>(cols), into.Style());
        struct TSpan {
            int r, c, rs, cs;
        };
        std::vector<TSpan> spans;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                // A position covered by a span answers with the cell that owns it, so contents are
                // read only at the cell's top left corner and not repeated.
                if (cell.row() != r || cell.column() != c) continue;
                if (cell.rowSpan() > 1 || cell.columnSpan() > 1) spans.push_back({r, c, cell.rowSpan(), cell.columnSpan()});
                TRVTableCellData* data = item->Cell(static_cast<size_t>(r), static_cast<size_t>(c));
                for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
                    if (QTextFrame* child = it.currentFrame()) {
                        auto* inner = qobject_cast<QTextTable*>(child);
                        if (inner ? !Table(inner, *data, depth + 1) : !Frame(child, *data, depth + 1)) return false;
                    } else if (!Block(it.currentBlock(), *data)) {
                        return false;
                    }
                }
            }
        // Merged after all cells are filled, in the order met. The column span goes before the row
        // span: a cell at row 0, column 1 spanning 2 rows and 3 columns is passed as 0, 1, 3, 2.
        for (const TSpan& s : spans) item->MergeCells(s.r, s.c, s.cs, s.rs, true);
        into.AddItem(std::move(item)).SameAsPrev = false;
        return true;
    }

    static constexpr int32_t kMaxIndent = 2000;
    TRVStyle& sheet_;
    std::map<QTextList*, int32_t> lists_;
    size_t items_ = 0;
    size_t cells_ = 0;
};

}  // namespace

bool ImportHtml(const QString& html, TCustomRVData& into, TRVStyle& sheet) {
    // Checked before parsing, so oversized input costs no parse and leaves into and sheet
    // untouched.
    if (html.size() > kMaxPastedHtml) return false;
    QTextDocument doc;
    doc.setHtml(html);
    // Styles are added during the walk, so a failure halfway needs the whole sheet back.
    const TRVStyle saved = sheet;
    TImporter importer(sheet);
    if (!importer.Frame(doc.rootFrame(), into, 0)) {
        // This also drops items into held before the call, so callers should pass a list of their
        // own.
        into.Clear();
        sheet = saved;
        return false;
    }
    return true;
}

}  // namespace pagora::rt
