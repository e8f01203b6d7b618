/*
 * Draws one band of a laid-out document with a QPainter. Paint restarts the line count and hands
 * the root layout to PaintList, which fills paragraph backgrounds and passes each paragraph in the
 * band on to PaintTable or, line by line, to PaintLine. PaintTable calls PaintList again for the
 * cells it draws, with the painter moved to the cell's content, so nested lists are drawn in their
 * own coordinates. Selection and misspellings name the layout they belong to, because item numbers
 * start again in each list. Glyph runs and scaled pictures are kept from one call to the next.
 */
#include "modules/pagora/rtview/RtPaint.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "modules/pagora/rtview/RtFonts.h"

namespace pagora::rt {

namespace {

const QColor kCheckpointColor(0, 128, 0);
const QColor kSpecialColor(128, 128, 128);

// Places compare by item first and by offset within an item second, the order of the members: item
// 2, offset 50 comes before item 3, offset 0.
struct TPlace {
    size_t item;
    int32_t offset;
    auto operator<=>(const TPlace&) const = default;
};

// The part [from, to) of the run that the range covers; false when it covers none of it.
bool Covered(const TRtRange& range, const TRtRun& run, int32_t& from, int32_t& to) {
    // A selection dragged backwards has its end before its start, so the two are put in order on
    // local copies.
    TPlace a{range.startItem, range.startOffset}, b{range.endItem, range.endOffset};
    if (b < a) std::swap(a, b);
    const TPlace runStart{run.item, run.from}, runEnd{run.item, run.to};
    // Both spans are half-open, so touching is not covering: a range that starts at offset 20
    // leaves out a run [10, 20) of the same item.
    if (!(a < runEnd) || !(runStart < b)) return false;
    // An end that lies in another item does not cut this run. For a range from item 3, offset 5 to
    // item 5, offset 2, a run [0, 8) of item 4 is covered whole, and the same run of item 5 from 0
    // to 2.
    from = a.item == run.item ? std::max(a.offset, run.from) : run.from;
    to = b.item == run.item ? std::min(b.offset, run.to) : run.to;
    // A collapsed range inside a run gives from == to and counts as covering nothing, so a bare
    // click shows no selection.
    return from < to;
}

// The x of a character offset in the coordinates of the run's list. A run without shaped text has
// no places inside it: an offset past its start gives the right edge, another the left.
int32_t XIn(const TRtRun& run, int32_t offset) {
    if (run.kind != TRtRunKind::Text || !run.shape) return offset > run.from ? run.x + run.width : run.x;
    if (offset >= run.to) return run.x + run.width;
    const QTextLayout& shape = ShapedText(*run.shape);
    // cursorToX counts from the shape's start, while the run begins shapeX into it. With run.x 40,
    // shapeX 100 and a cursor at 112, the result is 52.
    return run.x + static_cast<int32_t>(std::lround(shape.lineAt(0).cursorToX(offset))) - run.shapeX;
}

}  // namespace

// The keys hold bare shape addresses, which mean something within one generation of the root
// layout, so a new generation empties the cache. The returned reference lasts until the next
// clearing; use it before asking for other glyphs.
const std::vector<QGlyphRun>& TRtPainter::Glyphs(const TRtRun& run, int32_t from, int32_t to) {
    if (glyphsOf_ != layout_.Generation() || glyphs_.size() > 100000) {
        glyphs_.clear();
        glyphsOf_ = layout_.Generation();
    }
    // try_emplace leaves an existing entry alone; a new one starts empty and is filled just below,
    // so a part without glyphs is remembered as well.
    auto [it, added] = glyphs_.try_emplace(TGlyphKey{run.shape, from, to});
    if (added) {
        const QList<QGlyphRun> found = ShapedText(*run.shape).glyphRuns(from, to - from);
        it->second.assign(found.begin(), found.end());
    }
    return it->second;
}

void TRtPainter::DrawShape(QPainter& p, const TRtRun& run, int32_t from, int32_t to, double x, double baseline) {
    const QTextLayout& shape = ShapedText(*run.shape);
    if (shape.lineCount() == 0 || to <= from) return;
    // The glyphs are placed relative to the whole shape, so its origin is moved left by shapeX and
    // up by the first line's ascent. For x 40, shapeX 100, baseline 30 and ascent 12 the origin is
    // (-60, 18), which puts the run's first glyph at x 40.
    const QPointF origin(x - run.shapeX, baseline - shape.lineAt(0).ascent());
    for (const QGlyphRun& glyphs : Glyphs(run, from, to)) p.drawGlyphRun(origin, glyphs);
}

// The counter is reset here and not in PaintList, which runs again for cells and would lose the
// lines counted so far.
void TRtPainter::Paint(QPainter& painter, int32_t top, int32_t bottom, bool byTop) {
    linesPainted_ = 0;
    PaintList(painter, layout_, top, bottom, byTop);
}

void TRtPainter::PaintList(QPainter& p, const TRtLayout& layout, int32_t top, int32_t bottom, bool byTop) {
    size_t first = 0, end = 0;
    layout.ParasIn(top, bottom, first, end);
    const std::vector<TRtPara>& paras = layout.Paras();
    for (size_t i = first; i < end; ++i) {
        const TRtPara& para = paras[i];
        // The first paragraph of a list has nothing above it to be parted from, so it gets no
        // break line.
        if (para.pageBreakBefore && options.screen && i > 0) {
            p.setPen(QPen(kSpecialColor, 1, Qt::DashLine));
            p.drawLine(0, para.top, layout.Width(), para.top);
        }
        // The fill takes the paragraph's full height and the layout's full width, also where it
        // reaches out of the band.
        if (const TColor back = ParaStyleOf(layout.Style(), layout.Data().Item(para.firstItem).ParaNo).BackgroundColor;
            back != clNone)
            p.fillRect(QRect(0, para.top, layout.Width(), para.height), RtColor(back));
        if (para.table) {
            PaintTable(p, para, top, bottom, byTop);
            continue;
        }
        for (size_t l = 0; l < para.lines.size(); ++l) {
            const TRtLine& line = para.lines[l];
            const int32_t lineTop = para.top + line.top;
            // A line at 990 with height 20 touches the bands [0, 1000) and [1000, 2000). By
            // overlap it is drawn in both, as a partial repaint needs; by its top it is drawn in
            // the first alone.
            const bool inside = byTop ? lineTop >= top && lineTop < bottom : lineTop < bottom && lineTop + line.height > top;
            if (inside) PaintLine(p, layout, para, line, l + 1 == para.lines.size());
        }
    }
}

void TRtPainter::PaintLine(QPainter& p, const TRtLayout& layout, const TRtPara& para, const TRtLine& line, bool lastLine) {
    ++linesPainted_;
    const int32_t lineTop = para.top + line.top;
    const double baseline = lineTop + line.baseline;
    // The selection goes under the text, so it must be painted before the runs.
    if (selection.layout == &layout) PaintRangeUnder(p, para, line, selection, false);
    for (size_t r = line.firstRun; r < line.endRun; ++r) {
        const TRtRun& run = para.runs[r];
        const TCustomRVItemInfo& item = layout.Data().Item(run.item);
        switch (run.kind) {
            case TRtRunKind::Text: {
                if (run.backColor != clNone)
                    p.fillRect(QRect(run.x, lineTop, run.width, line.height), RtColor(run.backColor));
                p.setPen(RtColor(run.color));
                // y grows downwards, so subtracting lift raises the run above the line's baseline.
                DrawShape(p, run, run.from, run.to, run.x, baseline - run.lift);
                break;
            }
            case TRtRunKind::Marker: {
                const auto& marker = static_cast<const TRVMarkerItemInfo&>(item);
                const TRVListLevel* level = ListLevelOf(layout.Style(), marker);
                int32_t x = run.x;
                if (level && layout.Images() &&
                    (level->ListType == rvlstImageList || level->ListType == rvlstImageListCounter))
                    if (const QImage* image = layout.Images()->ListImage(level->ImageList, level->ImageIndex)) {
                        // The image stands on the baseline, and x moves past it so that any marker
                        // text follows to its right.
                        p.drawImage(QPoint(x, static_cast<int32_t>(baseline) - image->height()), *image);
                        x += image->width();
                    }
                p.setPen(RtColor(run.color));
                // The offsets cover the marker's own shaped text from end to end; they are not
                // offsets into the item.
                if (run.shape) DrawShape(p, run, 0, static_cast<int32_t>(ShapedText(*run.shape).text().size()), x, baseline);
                break;
            }
            case TRtRunKind::Picture: PaintPicture(p, layout, run, static_cast<int32_t>(baseline) - run.ascent); break;
            case TRtRunKind::Tab:
                if (options.showSpecialCharacters && run.to == 1) {
                    p.setPen(kSpecialColor);
                    const int32_t y = static_cast<int32_t>(baseline) - run.ascent / 3;
                    p.drawLine(run.x + 2, y, run.x + run.width - 2, y);
                    p.drawLine(run.x + run.width - 5, y - 3, run.x + run.width - 2, y);
                    p.drawLine(run.x + run.width - 5, y + 3, run.x + run.width - 2, y);
                }
                break;
            case TRtRunKind::Table: break;
        }
        // A text item wrapped over several lines has several runs, and the mark belongs to the one
        // that begins at offset 0.
        if (options.showCheckpoints && item.Checkpoint && (run.from == 0 || run.kind != TRtRunKind::Text)) {
            // A checkpoint is a mark at its item's start, drawn over the text, taking no room.
            p.setPen(kCheckpointColor);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRect(run.x - 2, lineTop, 4, 4));
            p.setPen(QPen(kCheckpointColor, 1, Qt::DotLine));
            p.drawLine(run.x, lineTop + 4, run.x, lineTop + line.height - 1);
        }
        if (options.showSpecialCharacters && run.kind == TRtRunKind::Text && run.shape) {
            // Blanks as middle dots.
            const std::u16string& text = layout.ItemText(run.item);
            p.setPen(kSpecialColor);
            for (int32_t c = run.from; c < run.to; ++c)
                if (text[static_cast<size_t>(c)] == u' ') {
                    // The dot is two pixels wide and centred between the blank's edges: for 50 and
                    // 54 it starts at 51.
                    const int32_t x0 = XIn(run, c), x1 = XIn(run, c + 1);
                    p.fillRect(QRect((x0 + x1) / 2 - 1, static_cast<int32_t>(baseline) - run.ascent / 3, 2, 2), kSpecialColor);
                }
        }
    }
    // Misspellings come after the runs, so the wave lies over text and backgrounds.
    for (const TRtRange& range : misspellings)
        if (range.layout == &layout) PaintRangeUnder(p, para, line, range, true);
    if (options.showSpecialCharacters && lastLine && line.endRun > line.firstRun) {
        const TRtRun& last = para.runs[line.endRun - 1];
        // Two thirds of the line's height but at least 8 pixels: a line of 18 gives 12, one of 9
        // gives 8. The changed painter font does not touch the document's text, since glyph runs
        // bring their own.
        QFont font = p.font();
        font.setPixelSize(std::max(8, line.height * 2 / 3));
        p.setFont(font);
        p.setPen(kSpecialColor);
        p.drawText(QPointF(last.x + last.width + 1, baseline), QStringLiteral("\u00B6"));
    }
}

void TRtPainter::PaintRangeUnder(QPainter& p, const TRtPara& para, const TRtLine& line,
                                 const TRtRange& range, bool wavy) {
    const int32_t lineTop = para.top + line.top;
    for (size_t r = line.firstRun; r < line.endRun; ++r) {
        const TRtRun& run = para.runs[r];
        int32_t from = 0, to = 0;
        if (!Covered(range, run, from, to)) continue;
        const int32_t x0 = XIn(run, from), x1 = XIn(run, to);
        if (!wavy) {
            // At least one pixel is filled, so a covered part without width still shows; the
            // colour is translucent.
            p.fillRect(QRect(x0, lineTop, std::max(x1 - x0, 1), line.height), QColor(0, 120, 215, 96));
            continue;
        }
        // The red wavy line of a misspelled word, under its baseline.
        QPainterPath path;
        const double y = lineTop + line.baseline + 2;
        path.moveTo(x0, y);
        // Each step goes two pixels right and alternates between y + 2 and y: from x0 = 10 the
        // points are (12, y + 2), (14, y), (16, y + 2).
        for (int32_t x = x0; x < x1; x += 2) path.lineTo(x + 2, y + ((x - x0) / 2 % 2 == 0 ? 2 : 0));
        p.setPen(QPen(Qt::red, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}

void TRtPainter::PaintPicture(QPainter& p, const TRtLayout& layout, const TRtRun& run, int32_t top) {
    auto& picture = static_cast<TRVGraphicItemInfo&>(layout.Data().Item(run.item));
    const QRect target(run.x, top, run.width, run.ascent);
    if (const TRVDrawingCopy* copy = picture.DrawingCopy(run.width, run.ascent);
        copy && copy->Width > 0 && copy->Height > 0 &&
        copy->Pixels.size() >= static_cast<size_t>(copy->Width) * static_cast<size_t>(copy->Height)) {
        // QImage borrows these pixels without copying them, so the image must not outlive the
        // item's copy; the size test above keeps it from reading past their end.
        const QImage image(reinterpret_cast<const uchar*>(copy->Pixels.data()), copy->Width, copy->Height,
                           copy->Width * 4, QImage::Format_ARGB32_Premultiplied);
        p.drawImage(target, image);
        return;
    }
    // A first lookup adds a null image, whose size differs from the target's and so leads to
    // decoding. A changed target size decodes from the original bytes again, so scaling losses do
    // not add up.
    QImage& image = decoded_[&picture];
    if (image.size() != target.size()) {
        QImage own;
        own.loadFromData(picture.Image.data(), static_cast<int>(picture.Image.size()));
        image = own.isNull() ? QImage() : own.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (image.isNull()) {
        // Bytes that are no image: the picture's frame, so the place stays visible.
        p.setPen(kSpecialColor);
        p.setBrush(Qt::NoBrush);
        p.drawRect(target.adjusted(0, 0, -1, -1));
        return;
    }
    p.drawImage(target.topLeft(), image);
}

void TRtPainter::PaintTable(QPainter& p, const TRtPara& para, int32_t top, int32_t bottom,
                            bool byTop) {
    const TRtTableBox& box = *para.table;
    const TRVTableItemInfo& table = *box.table;
    const int32_t tx = box.x;
    const int32_t ty = para.top + para.contentTop;
    // On pages, the table's own background and outer frame are drawn when the whole table lies in
    // the band. A table from 900 to 1100 gets neither on the page [0, 1000), while its cells are
    // still drawn.
    const bool whole = !byTop || (ty >= top && ty + box.height <= bottom);
    if (whole) {
        if (table.Color != clNone) p.fillRect(QRect(tx, ty, box.width, box.height), RtColor(table.Color));
        const int32_t tbw = std::clamp(table.BorderWidth, 0, 255);
        if (tbw > 0) {
            const QColor color = RtColor(table.CellBorderColor == clNone ? clBlack : table.CellBorderColor);
            const TRVBooleanRect& v = table.VisibleBorders;
            if (v.Top) p.fillRect(QRect(tx, ty, box.width, tbw), color);
            if (v.Bottom) p.fillRect(QRect(tx, ty + box.height - tbw, box.width, tbw), color);
            if (v.Left) p.fillRect(QRect(tx, ty, tbw, box.height), color);
            if (v.Right) p.fillRect(QRect(tx + box.width - tbw, ty, tbw, box.height), color);
        }
    }
    const int32_t bw = std::clamp(table.CellBorderWidth, 0, 255);
    for (const TRtCellBox& cb : box.cells) {
        const QRect rect(tx + cb.rect.x, ty + cb.rect.y, cb.rect.width, cb.rect.height);
        // QRect::bottom() is the last row inside, hence >=: a cell at 10 with height 20 ends at 29
        // and is left out of a band that starts at 30.
        const bool inside = byTop ? rect.top() >= top && rect.top() < bottom : rect.top() < bottom && rect.bottom() >= top;
        if (!inside) continue;
        if (cb.cell->Color != clNone) p.fillRect(rect, RtColor(cb.cell->Color));
        // The cell's own colour wins over the table's. When both are clNone the cell has no
        // border, unlike the outer frame, which falls back to black.
        const TColor borderColor = cb.cell->BorderColor != clNone ? cb.cell->BorderColor : table.CellBorderColor;
        if (bw > 0 && borderColor != clNone) {
            const QColor color = RtColor(borderColor);
            const TRVBooleanRect& v = cb.cell->VisibleBorders;
            if (v.Top) p.fillRect(QRect(rect.left(), rect.top(), rect.width(), bw), color);
            if (v.Bottom) p.fillRect(QRect(rect.left(), rect.bottom() + 1 - bw, rect.width(), bw), color);
            if (v.Left) p.fillRect(QRect(rect.left(), rect.top(), bw, rect.height()), color);
            if (v.Right) p.fillRect(QRect(rect.right() + 1 - bw, rect.top(), bw, rect.height()), color);
        }
        // The cell's lines in its own coordinates; a cell is drawn whole where it starts.
        const int32_t cx = rect.left() + cb.contentLeft, cy = rect.top() + cb.contentTop;
        // Drawing a cell changes the pen, the font and the origin; restore gives the next cell the
        // table's coordinates back.
        p.save();
        p.translate(cx, cy);
        // On a page the band is the whole content and the test inside is by overlap, so tables
        // nested in the cell are drawn whole too. Otherwise the band is moved into the cell: top
        // 500 with cy 480 becomes 20.
        if (byTop)
            PaintList(p, *cb.content, 0, cb.content->Height() + 1, false);
        else
            PaintList(p, *cb.content, top - cy, bottom - cy, false);
        p.restore();
    }
}

}  // namespace pagora::rt
