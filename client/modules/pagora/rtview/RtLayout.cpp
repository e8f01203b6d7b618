/*
 * Lays a document's item list out at a given width as paragraphs, lines and runs, and answers
 * questions about the result: where an item or character stands, what lies under a point, which
 * items are jumps. FormatAt copies the item texts, groups the items into paragraphs and has a
 * TRtParaBuilder lay each one: items become atoms, atoms are broken into lines, and lines are
 * emitted as runs. A table becomes a box whose cells each own a nested TRtLayout linked to its
 * parent, so layout and most queries recurse. Restack then gives the paragraphs their tops, and
 * the outermost layout gathers the jumps of the whole tree. Queries read the stored results, so a
 * Format has to come before them, and FormatTail builds on the paragraphs of an earlier Format.
 */
#include "modules/pagora/rtview/RtLayout.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QTextLayout>
#include <QTextLine>
#include <algorithm>
#include <cmath>

#include "modules/pagora/rtview/RtFonts.h"
#include "rtl/gui/trees/CommonClasses.h"
#include "rtl/tools/errors/SysLog.h"

namespace pagora::rt {

// One shape holds the whole text of an item on a single endless line. The runs cut from that text
// point into it with offsets instead of being shaped again.
struct TRtShape {
    QTextLayout layout;
};

// Stands here because delete needs the complete type, which this file defines.
void TRtShapeDeleter::operator()(TRtShape* shape) const { delete shape; }

// Fonts with their rounded metrics, indexed by text style number. FormatAt replaces the whole
// cache, so changed styles take effect at the next full format and not in FormatTail.
struct TRtFontCache {
    struct TEntry {
        // Tells a filled entry from one that merely came into being when the vector grew to a
        // higher style number.
        bool made = false;
        QFont font;
        int32_t ascent = 0;
        int32_t descent = 0;
    };
    std::vector<TEntry> byStyle;
};

void TRtFontCacheDeleter::operator()(TRtFontCache* cache) const { delete cache; }

const QTextLayout& ShapedText(const TRtShape& shape) { return shape.layout; }

namespace {

// One counter serves all layouts, so two layouts do not share a number. The first number given is
// 1.
uint64_t NextGeneration() {
    static uint64_t last = 0;
    return ++last;
}

// Tables inside cells deeper than this are left empty: a stored document may nest without end.
constexpr int kMaxNesting = 16;
// The document's height stays far from the 32-bit end, so sums of positions cannot overflow.
constexpr int64_t kMaxHeight = int64_t{1} << 30;

// Takes 64 bits so that callers can multiply or add first and narrow afterwards without overflow.
// The result fits int32_t as long as the bounds do.
int32_t Clamp(int64_t value, int64_t low = -kMaxLength, int64_t high = kMaxLength) {
    return static_cast<int32_t>(std::clamp(value, low, high));
}

// Wrapping is switched off because Break chooses the line ends itself, from positions measured in
// this one line. Shaping the text as a whole keeps kerning and joined letters right across the
// pieces.
TRtShapePtr Shape(const QString& text, const QFont& font) {
    TRtShapePtr shape(new TRtShape);
    shape->layout.setText(text);
    shape->layout.setFont(font);
    shape->layout.setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    shape->layout.setTextOption(option);
    shape->layout.beginLayout();
    QTextLine line = shape->layout.createLine();
    if (line.isValid()) line.setLineWidth(1e9);
    shape->layout.endLayout();
    return shape;
}

// The offset counts UTF-16 units from the start of the item's text, not of a run. The result stays
// a double, so callers round once at the end and errors do not add up.
double ShapeX(const TRtShape& shape, int32_t offset) {
    if (shape.layout.lineCount() == 0) return 0;
    return shape.layout.lineAt(0).cursorToX(offset);
}

// What the marker's font is read from: the list of the marker, in the terms of the client's
// common marker-font rule.
class TMarkerSource : public kiv::TRichTextMarkerSource {
public:
    // Keeps references only, so the data, style and texts must outlive the object. MarkerAtom
    // creates one on its stack for a single font lookup.
    TMarkerSource(const TCustomRVData& data, const TRVStyle& style, const std::vector<std::u16string>& texts)
        : data_(data), style_(style), texts_(texts) {}
    int ItemCount() const override { return static_cast<int>(data_.ItemCount()); }
    int ItemStyleNo(int index) const override { return data_.Item(static_cast<size_t>(index)).StyleNo; }
    QString ItemText(int index) const override {
        const std::u16string& t = texts_[static_cast<size_t>(index)];
        return QString(reinterpret_cast<const QChar*>(t.data()), static_cast<qsizetype>(t.size()));
    }
    // Hands out one member that is refilled on each call, so a reference from an earlier call
    // shows the later style's font.
    const kiv::TRichTextFont& TextStyleFont(int styleNo) const override {
        font_.font = RtTextFont(TextStyleOf(style_, styleNo));
        font_.color = RtColor(TextStyleOf(style_, styleNo).Color);
        font_.charset = TextStyleOf(style_, styleNo).Charset;
        return font_;
    }
    // The cast is unchecked: markerIndex must be the index of a marker item. The result lives in
    // its own member, so a text style font fetched meanwhile does not overwrite it.
    kiv::TRichTextFont* ListLevelFont(int markerIndex) const override {
        const auto& marker = static_cast<const TRVMarkerItemInfo&>(data_.Item(static_cast<size_t>(markerIndex)));
        const TRVListLevel* level = ListLevelOf(style_, marker);
        kiv::TFont font;
        if (level) font = level->Font;
        TFontInfo info;
        // The level's font passes through TFontInfo so that it is turned into a QFont by the same
        // RtTextFont as the text styles. Without a level a default font goes the same way.
        info.SetFont(font);
        level_.font = RtTextFont(info);
        level_.color = RtColor(info.Color);
        level_.charset = info.Charset;
        return &level_;
    }

private:
    const TCustomRVData& data_;
    const TRVStyle& style_;
    const std::vector<std::u16string>& texts_;
    mutable kiv::TRichTextFont font_;
    mutable kiv::TRichTextFont level_;
};

// One unbreakable piece of a paragraph: a word with the blanks after it, or an item.
struct TAtom {
    TRtRunKind kind = TRtRunKind::Text;
    size_t item = 0;
    // A half-open range of UTF-16 units for text. Pictures, tabs and markers use 0 to 1, and an
    // empty text uses 0 to 0.
    int32_t from = 0;
    int32_t to = 0;
    double width = 0;     // without the blanks after it
    double trailing = 0;  // the blanks
    int32_t ascent = 0;
    int32_t descent = 0;
    // Positive values raise the atom above the baseline, negative ones lower it.
    int32_t lift = 0;
    int32_t textStyle = 0;
    TColor color = clNone;
    TColor backColor = clNone;
    // Borrowed from the paragraph's shapes, which own it. It is null for atoms that have no text
    // of their own.
    const TRtShape* shape = nullptr;
    // Where the atom's first character stands inside the shape, so that a later word can be found
    // in the shape of the full text.
    double shapeX = 0;
    bool br = false;  // a new line starts before it
};

}  // namespace

// Lays out one paragraph and is then thrown away. The atoms and the marker state are not reset by
// Build, so each layout of a paragraph needs a new builder, as LayPara makes it.
class TRtParaBuilder {
public:
    TRtParaBuilder(TRtLayout& layout, TRtPara& para, int depth) : l_(layout), para_(para), depth_(depth) {}

    void Build() {
        // Runs hold raw pointers into the shapes, so the two are dropped together, and a paragraph
        // can be laid again in place.
        para_.runs.clear();
        para_.lines.clear();
        para_.table.reset();
        para_.shapes.clear();
        const TRVStyle& style = l_.Style();
        const TParaInfo& info = ParaStyleOf(style, l_.data_.Item(para_.firstItem).ParaNo);
        para_.pageBreakBefore = l_.data_.Item(para_.firstItem).PageBreakBefore;
        // Negative spacing around the paragraph counts as none, while the indents below may be
        // negative.
        spaceBefore_ = Clamp(info.SpaceBefore, 0);
        spaceAfter_ = Clamp(info.SpaceAfter, 0);
        // Lines carry this space in their own tops. For a table it is the offset that Origin,
        // HitTest and CellAt add to reach the box.
        para_.contentTop = spaceBefore_;
        left_ = Clamp(info.LeftIndent);
        right_ = Clamp(info.RightIndent);
        first_ = Clamp(info.FirstIndent);
        // Testing the first item is enough for an item that fills the full width, since FormatAt
        // gives such an item a paragraph of its own.
        auto* table = dynamic_cast<TRVTableItemInfo*>(&l_.data_.Item(para_.firstItem));
        if (table) {
            LayTable(*table, info);
            return;
        }
        MakeAtoms(style);
        Break(info);
        // Line tops are relative to the paragraph, so Restack can move a paragraph without
        // touching its lines.
        int32_t y = spaceBefore_;
        for (TRtLine& line : para_.lines) {
            line.top = y;
            y += line.height;
        }
        para_.height = y + spaceAfter_;
    }

private:
    // Turns the items into atoms in document order. MarkerAtom may replace the indents read in
    // Build, which is why this has to run before Break.
    void MakeAtoms(const TRVStyle& style) {
        for (size_t i = para_.firstItem; i < para_.endItem; ++i) {
            TCustomRVItemInfo& item = l_.data_.Item(i);
            // A break asked for by the paragraph's first item changes nothing, since a line starts
            // there anyway.
            const bool br = i != para_.firstItem && item.BR;
            const size_t before = atoms_.size();
            if (auto* marker = dynamic_cast<TRVMarkerItemInfo*>(&item))
                MarkerAtom(*marker, i, style);
            else if (auto* picture = dynamic_cast<TRVGraphicItemInfo*>(&item))
                PictureAtom(*picture, i);
            else if (dynamic_cast<TRVTabItemInfo*>(&item))
                TabAtom(item, i, style);
            else if (item.IsTextLike())
                TextAtoms(item, i, style);
            // A text item can yield many atoms; the break belongs before the first of them, not
            // before each word.
            if (atoms_.size() > before) atoms_[before].br = br;
        }
    }

    // The font of the text style, made once per Format of the list.
    const TRtFontCache::TEntry& StyleFont(int32_t styleNo) {
        const TRVStyle& style = l_.Style();
        // A number outside the style list shares slot 0, so a bad number in a document cannot make
        // the cache grow.
        const size_t index = styleNo >= 0 && static_cast<size_t>(styleNo) < style.TextStyles.size() ? static_cast<size_t>(styleNo) : 0;
        std::vector<TRtFontCache::TEntry>& cache = l_.fonts_->byStyle;
        // Growing moves the entries, so a reference returned earlier is good only until a call
        // with a higher style number. TextAtoms may hold its font across Metrics because both ask
        // for the same number.
        if (cache.size() <= index) cache.resize(index + 1);
        TRtFontCache::TEntry& entry = cache[index];
        if (!entry.made) {
            entry.font = RtTextFont(TextStyleOf(style, styleNo));
            const QFontMetricsF m(entry.font);
            // Rounded up to whole pixels, so a line is not lower than the font's own metrics.
            entry.ascent = static_cast<int32_t>(std::ceil(m.ascent()));
            entry.descent = static_cast<int32_t>(std::ceil(m.descent()));
            entry.made = true;
        }
        return entry;
    }

    // Fills height, lift and colours from the text style. With an ascent of 12 and a descent of 3
    // the full height is 15: superscript lifts by 5, subscript by -3, and a VShift of 20 adds
    // another 3.
    void Metrics(int32_t styleNo, const TFontInfo& info, TAtom& atom) {
        const TRtFontCache::TEntry& font = StyleFont(styleNo);
        atom.ascent = font.ascent;
        atom.descent = font.descent;
        const int32_t full = atom.ascent + atom.descent;
        if (info.SubSuperScriptType == rvsssSuperScript) atom.lift = full / 3;
        if (info.SubSuperScriptType == rvsssSubscript) atom.lift = -full / 5;
        atom.lift += Clamp(int64_t{info.VShift} * full / 100);
        atom.color = info.Color;
        atom.backColor = info.BackColor;
    }

    // Cuts the text at blanks into atoms that share one shape. "ab  cd " gives the ranges 0 to 4
    // and 4 to 7; blanks at the very start form an atom of width 0 whose trailing part is the
    // blanks.
    void TextAtoms(TCustomRVItemInfo& item, size_t index, const TRVStyle& style) {
        const int32_t styleNo = item.TextStyleNo();
        const TFontInfo& info = TextStyleOf(style, styleNo);
        const QFont& font = StyleFont(styleNo).font;
        const std::u16string& t = l_.texts_[index];
        const QString text(reinterpret_cast<const QChar*>(t.data()), static_cast<qsizetype>(t.size()));
        para_.shapes.push_back(Shape(text, font));
        // The pointer stays good when the shapes vector grows, because the vector holds owning
        // pointers and not the shapes themselves.
        const TRtShape* shape = para_.shapes.back().get();
        TAtom base;
        base.item = index;
        base.textStyle = styleNo;
        base.shape = shape;
        Metrics(styleNo, info, base);
        const int32_t n = static_cast<int32_t>(t.size());
        // An empty text still gets an atom, so its line has the height of its font and a caret has
        // a run to stand in.
        if (n == 0) {
            atoms_.push_back(base);
            return;
        }
        // Words with the blanks after them, measured in the one shape of the whole text.
        int32_t start = 0;
        double startX = 0;
        while (start < n) {
            int32_t end = start;
            while (end < n && t[static_cast<size_t>(end)] != u' ') ++end;
            int32_t blanks = end;
            while (blanks < n && t[static_cast<size_t>(blanks)] == u' ') ++blanks;
            // Widths are differences of positions in the shape, not separate measurements of
            // words, so the pieces add up exactly to the whole text.
            const double endX = ShapeX(*shape, end);
            const double blanksX = blanks == end ? endX : ShapeX(*shape, blanks);
            TAtom atom = base;
            atom.from = start;
            atom.to = blanks;
            atom.shapeX = startX;
            atom.width = endX - startX;
            atom.trailing = blanksX - endX;
            atoms_.push_back(atom);
            // Each round takes at least one character, a non-blank or a blank, so the loop ends.
            start = blanks;
            startX = blanksX;
        }
    }

    // The width stays 0 here because it depends on where the tab lands; Break fills it in.
    void TabAtom(TCustomRVItemInfo& item, size_t index, const TRVStyle& style) {
        const TFontInfo& info = TextStyleOf(style, item.TextStyleNo());
        TAtom atom;
        atom.kind = TRtRunKind::Tab;
        atom.item = index;
        atom.to = 1;
        atom.textStyle = item.TextStyleNo();
        Metrics(item.TextStyleNo(), info, atom);
        // A tab keeps the font's height and colours but does not rise or sink with superscript,
        // subscript or a vertical shift.
        atom.lift = 0;
        atoms_.push_back(atom);
    }

    void PictureAtom(TRVGraphicItemInfo& picture, size_t index) {
        int32_t w = 0, h = 0;
        picture.GetExtraIntProperty(rvepImageWidth, w);
        picture.GetExtraIntProperty(rvepImageHeight, h);
        // The image data is touched only when a side is missing, which spares documents that state
        // both sides the cost of reading the header.
        if (w <= 0 || h <= 0) {
            // A side not given is the image's own.
            QByteArray bytes(reinterpret_cast<const char*>(picture.Image.data()), static_cast<qsizetype>(picture.Image.size()));
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer);
            // The reader takes the size without decoding the pixels. For data it cannot read the
            // size is -1 by -1, and the clamps below make the missing side 1 pixel.
            const QSize own = reader.size();
            if (w <= 0) w = own.width();
            if (h <= 0) h = own.height();
        }
        TAtom atom;
        atom.kind = TRtRunKind::Picture;
        atom.item = index;
        atom.to = 1;
        // The full height goes into the ascent and the descent stays 0, so a picture stands on the
        // baseline.
        atom.width = std::clamp(w, 1, kMaxPictureSide);
        atom.ascent = std::clamp(h, 1, kMaxPictureSide);
        atoms_.push_back(atom);
    }

    // Makes the bullet or number one atom that cannot be broken, in the font chosen by the shared
    // marker-font rule.
    void MarkerAtom(TRVMarkerItemInfo& marker, size_t index, const TRVStyle& style) {
        const TRVListLevel* level = ListLevelOf(style, marker);
        if (level && index == para_.firstItem) {
            // The list level places the marker and the text after it.
            markerIndent_ = Clamp(level->MarkerIndent);
            left_ = Clamp(level->LeftIndent);
            // Stored relative to the left indent, as for an ordinary first line. With a
            // MarkerIndent of 10 and a LeftIndent of 30 this is -20: the marker's line starts at
            // 10 and the following lines at 30.
            first_ = markerIndent_ - left_;
            hasMarker_ = true;
        }
        TAtom atom;
        atom.kind = TRtRunKind::Marker;
        atom.item = index;
        atom.to = 1;
        const bool image = level && (level->ListType == rvlstImageList || level->ListType == rvlstImageListCounter);
        // Without image lists, or when the list has no such image, the picture is null and the
        // marker falls back to the font's height alone.
        const QImage* picture = image && l_.images_ ? l_.images_->ListImage(level->ImageList, level->ImageIndex) : nullptr;
        TMarkerSource source(l_.data_, style, l_.texts_);
        // The holder owns the font that the references below point to, so it must stay alive until
        // the marker is shaped.
        const kiv::ComPtr<kiv::THolder> holder = kiv::GetMarkerFont(source, static_cast<int>(index));
        const kiv::TRichTextFont& font = *holder->Obj<kiv::TRichTextFont>();
        const QFont& shaped = font.font;
        const QFontMetricsF m(shaped);
        atom.ascent = static_cast<int32_t>(std::ceil(m.ascent()));
        atom.descent = static_cast<int32_t>(std::ceil(m.descent()));
        atom.color = RtVclColor(font.color);
        if (picture) {
            atom.width = std::min(picture->width(), kMaxPictureSide);
            // The picture stands on the baseline and can raise the line, but the line does not get
            // lower than the marker's font.
            atom.ascent = std::max(atom.ascent, std::min(picture->height(), kMaxPictureSide));
        }
        // A plain image list shows no string. An image list with a counter has both, so the width
        // of the text is added to that of the picture.
        if (level && level->ListType != rvlstImageList) {
            para_.shapes.push_back(Shape(QString::fromStdString(marker.DisplayString), shaped));
            atom.shape = para_.shapes.back().get();
            atom.width += ShapeX(*atom.shape, static_cast<int32_t>(atom.shape->layout.text().size()));
        }
        atoms_.push_back(atom);
    }

    // Fills lines greedily: each atom goes on the current line unless it would pass the right edge
    // or asks for a break. Emit turns each finished line into runs.
    void Break(const TParaInfo& info) {
        const int32_t maxX = std::max<int32_t>(l_.width_ - right_, 1);
        std::vector<TAtom> line;
        double x = 0;
        bool firstLine = true;
        // Reads firstLine by reference, so the same call gives the first line's indent before the
        // first Emit and the plain left indent after it.
        auto lineStart = [&] { return static_cast<double>(firstLine ? left_ + first_ : left_); };
        x = lineStart();
        if (atoms_.empty()) {
            // An item list with nothing drawable still has its line: the height of text style 0.
            TAtom empty;
            Metrics(0, TextStyleOf(l_.Style(), 0), empty);
            empty.item = para_.firstItem;
            // The kind is Tab but the range stays 0 to 0, and that keeps the tab rule below from
            // giving this placeholder a width.
            empty.kind = TRtRunKind::Tab;
            atoms_.push_back(empty);
        }
        for (size_t i = 0; i < atoms_.size(); ++i) {
            TAtom& atom = atoms_[i];
            // Trailing blanks do not count: with an edge at 100 and x at 80, a word of 20 still
            // fits and its blank hangs over. An atom wider than the whole line is placed alone,
            // since an empty line is not broken again.
            if (!line.empty() && (atom.br || x + atom.width > maxX)) {
                Emit(line, info, firstLine, false, atom.br, x);
                firstLine = false;
                line.clear();
                x = lineStart();
            }
            if (atom.kind == TRtRunKind::Tab && atom.shape == nullptr && atom.to == 1) {
                // Stops are multiples of kTabStep counted from x 0, not from the indent. A tab
                // that begins exactly on a stop goes to the next one, so its width is not 0.
                const double next = (std::floor(x / kTabStep) + 1) * kTabStep;
                atom.width = next - x;
            }
            if (atom.kind == TRtRunKind::Marker && hasMarker_ && atom.item == para_.firstItem) {
                // The text after the marker starts at the level's left indent, or right after
                // a marker too wide for it.
                const double end = x + atom.width;
                // With a left indent of 30, a marker from 10 to 22 gets 8 of trailing space and
                // the text starts at 30. A marker that ends at 35 gets none and the text starts at
                // 35.
                atom.trailing = std::max<double>(0, std::max<double>(left_, end) - end);
            }
            line.push_back(atom);
            x += atom.width + atom.trailing;
        }
        // The last atom was pushed without a following Emit, so there is a line left to emit here,
        // and a paragraph without a table has at least one line.
        Emit(line, info, firstLine, true, false, x);
    }

    // Lays one line's atoms into runs: aligned, justified when asked, and its height by the
    // paragraph's line spacing.
    void Emit(std::vector<TAtom>& atoms, const TParaInfo& info, bool firstLine, bool last, bool nextBr, double endX) {
        const int32_t start = firstLine ? left_ + first_ : left_;
        const int32_t maxX = std::max<int32_t>(l_.width_ - right_, start + 1);
        // Needs at least one atom, which Break ensures. Blanks at the line's end are left out, so
        // right-aligned and centred text lines up by its last visible word.
        const double contentEnd = endX - atoms.back().trailing;
        // A line that overflows has no free space and begins at its indent instead of moving left.
        const double free = std::max<double>(0, maxX - contentEnd);
        double shift = 0;
        double gap = 0;
        const int32_t alignment = info.Alignment;
        size_t gaps = 0;
        // Only the atoms after the marker stretch.
        const size_t firstStretch = hasMarker_ && firstLine ? 1 : 0;
        // The last atom is not counted, because its blanks hang past the content and stretching
        // them would not move any word.
        for (size_t i = firstStretch; i + 1 < atoms.size(); ++i)
            if (atoms[i].trailing > 0) ++gaps;
        if (alignment == rvaRight)
            shift = free;
        else if (alignment == rvaCenter)
            shift = free / 2;
        else if ((alignment == rvaJustify && !last && !nextBr) || (alignment == rvaDistribute && !nextBr)) {
            // With 30 pixels free and 3 gaps each gap grows by 10. Justify leaves the last line
            // alone while distribute stretches it too; neither touches a line that ends in a
            // forced break.
            if (gaps > 0) gap = free / static_cast<double>(gaps);
        }
        TRtLine line;
        // Runs of all lines share one vector, and a line owns the half-open index range from
        // firstRun to endRun.
        line.firstRun = para_.runs.size();
        int32_t ascent = 0, descent = 0;
        double x = start + shift;
        double extra = 0;
        for (size_t i = 0; i < atoms.size(); ++i) {
            const TAtom& a = atoms[i];
            const double width = a.width + a.trailing;
            const bool stretched = gap > 0 && i >= firstStretch && i + 1 < atoms.size() && a.trailing > 0;
            // Looks back within this line only, so an item wrapped over two lines gets a run on
            // each.
            TRtRun* last_ = para_.runs.size() > line.firstRun ? &para_.runs.back() : nullptr;
            const int32_t runX = static_cast<int32_t>(std::lround(x + extra));
            // Neighbouring words of one item join into a single run while nothing is stretched. In
            // a justified line the words move apart, so each keeps its own run and x.
            if (gap == 0 && last_ && last_->kind == TRtRunKind::Text && a.kind == TRtRunKind::Text &&
                last_->item == a.item && last_->to == a.from) {
                last_->to = a.to;
                last_->width = static_cast<int32_t>(std::lround(x + extra + width)) - last_->x;
            } else {
                TRtRun run;
                run.kind = a.kind;
                run.item = a.item;
                run.from = a.from;
                run.to = a.to;
                run.x = runX;
                // Both ends are rounded and then subtracted. From 10.4 with a width of 5.3 the run
                // covers 10 to 16 and the next one starts at 16, so there are no seams or
                // overlaps.
                run.width = static_cast<int32_t>(std::lround(x + extra + width)) - runX;
                run.ascent = a.ascent;
                run.descent = a.descent;
                run.lift = a.lift;
                run.textStyle = a.textStyle;
                run.color = a.color;
                run.backColor = a.backColor;
                run.shape = a.shape;
                run.shapeX = static_cast<int32_t>(std::lround(a.shapeX));
                para_.runs.push_back(run);
            }
            x += width;
            if (stretched) {
                // The added space belongs to the run before the gap, which then ends exactly where
                // the next run starts. An end of 20.3 with a gap of 3.5 moves from 20 to 24, so
                // the run grows by 4.
                extra += gap;
                para_.runs.back().width += static_cast<int32_t>(std::lround(x + extra)) -
                                           static_cast<int32_t>(std::lround(x + extra - gap)) ;
            }
            // A raised atom needs more room above and less below: an ascent of 12 and a descent of
            // 3 with a lift of 5 asks for 17 above, and its -2 below gives way to the 0 the line
            // starts with.
            ascent = std::max(ascent, a.ascent + a.lift);
            descent = std::max(descent, a.descent - a.lift);
        }
        line.endRun = para_.runs.size();
        const int32_t natural = ascent + descent;
        const int32_t spacing = Clamp(info.LineSpacing);
        int32_t height = natural;
        int32_t baseline = ascent;
        switch (info.LineSpacingType) {
            // A natural height of 16 at 150 percent gives 24. The baseline stays at the ascent, so
            // the difference falls below the text; the lower bounds keep the height at 1 or more.
            case rvlsPercent: height = Clamp(int64_t{natural} * std::max(spacing, 1) / 100, 1); break;
            case rvlsSpaceBetween: height = std::max(natural + spacing, 1); break;
            case rvlsLineHeightAtLeast: height = std::max(natural, spacing); break;
            case rvlsLineHeightExact:
                // The height is fixed whatever the text needs. The baseline is measured from the
                // bottom, so the descent keeps its room and a line too low for its text loses it
                // at the top.
                height = std::max(spacing, 1);
                baseline = height - descent;
                break;
            default: break;
        }
        line.height = height;
        line.baseline = baseline;
        // The top is still unset here; Build stacks the lines once all of them are known.
        para_.lines.push_back(line);
    }

    void LayTable(TRVTableItemInfo& table, const TParaInfo& info);

    // One line per layout of the document, however many cells are cut.
    void LogCut() {
        // The flag is kept on the outermost layout, where cells at any depth find the same one.
        // FormatAt clears it there.
        TRtLayout* root = &l_;
        while (root->parent_) root = root->parent_;
        if (root->cutLogged_) return;
        root->cutLogged_ = true;
        kiv::Put(kiv::TLogLevel::WARN, "document layout: tables nested too deep are left empty");
    }

    TRtLayout& l_;
    TRtPara& para_;
    int depth_;
    std::vector<TAtom> atoms_;
    int32_t spaceBefore_ = 0;
    int32_t spaceAfter_ = 0;
    int32_t left_ = 0;
    int32_t right_ = 0;
    // Added to left_ for the first line only. A marker at the paragraph's start replaces both
    // values.
    int32_t first_ = 0;
    int32_t markerIndent_ = 0;
    // Set only by a marker that is the paragraph's first item and has a list level. Break and Emit
    // then treat the first atom of the first line as that marker.
    bool hasMarker_ = false;
};

namespace {

// Spacings between cells: negative values let neighbouring borders overlap, never more than a border.
int32_t Spacing(int32_t value, int32_t border) { return std::clamp(value, -border, kMaxLength); }

// Values from 0 up are pixels and negative ones are percentages: -50 of 400 gives 200, and -150
// counts as 100 percent. The negation is done in 64 bits because the lowest 32-bit value has no
// positive counterpart.
int32_t Percent(int32_t best, int32_t of) {
    if (best >= 0) return std::min(best, kMaxLength);
    const int64_t percent = std::clamp<int64_t>(-int64_t{best}, 0, 100);
    return static_cast<int32_t>(percent * of / 100);
}

}  // namespace

// Settles the column widths first, because a cell's height is known only after its content is laid
// at its final width. Row heights, positions and vertical alignment follow in that order.
void TRtParaBuilder::LayTable(TRVTableItemInfo& table, const TParaInfo& info) {
    auto box = std::make_unique<TRtTableBox>();
    box->table = &table;
    const size_t rows = table.RowCount();
    const size_t cols = table.ColCount();
    const int32_t bw = std::clamp(table.CellBorderWidth, 0, 255);
    const int32_t tbw = std::clamp(table.BorderWidth, 0, 255);
    const int32_t hs = Spacing(table.CellHSpacing, bw);
    const int32_t vs = Spacing(table.CellVSpacing, bw);
    const int32_t bhs = std::clamp(table.BorderHSpacing, 0, kMaxLength);
    const int32_t bvs = std::clamp(table.BorderVSpacing, 0, kMaxLength);
    const int32_t hpad = std::clamp(table.CellHPadding, 0, kMaxLength);
    const int32_t vpad = std::clamp(table.CellVPadding, 0, kMaxLength);
    const int32_t avail = std::max(l_.width_ - left_ - right_, 1);
    int32_t width = table.BestWidth == 0 ? avail : Percent(table.BestWidth, avail);
    width = std::max(width, 1);
    // Everything across the table that is not a column. With a border of 1, no border spacing, a
    // cell spacing of 2 and 3 columns it is 2 + 4 + 4 = 10. A negative spacing counts between
    // columns but not at the outer sides.
    const int64_t frame = 2 * int64_t{tbw + bhs} + 2 * int64_t{std::max(hs, 0)} +
                          (cols > 1 ? static_cast<int64_t>(cols - 1) * hs : 0);
    // Leaves at least one pixel for each column, even when the frame alone is wider than the table
    // was meant to be.
    const int32_t forColumns = Clamp(std::max<int64_t>(width - frame, static_cast<int64_t>(cols)), 0);

    // Columns: the widest best width of the cells of one column; the rest share what is left.
    std::vector<int32_t> fixed(cols, -1);
    // A column stays at -1 while no cell gives it a width. Cells over several columns are passed
    // over, since their width belongs to no single column.
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < cols; ++c)
            if (const TRVTableCellData* cell = table.Cell(r, c); cell && cell->ColSpan == 1 && cell->BestWidth != 0)
                fixed[c] = std::max(fixed[c], Percent(cell->BestWidth, forColumns));
    int64_t fixedSum = 0;
    size_t freeCols = 0;
    for (int32_t f : fixed) {
        if (f >= 0)
            fixedSum += f;
        else
            ++freeCols;
    }
    box->colWidth.assign(cols, 0);
    if (freeCols > 0 && fixedSum < forColumns) {
        const int64_t rest = forColumns - fixedSum;
        size_t k = 0;
        int64_t given = 0;
        for (size_t c = 0; c < cols; ++c) {
            if (fixed[c] >= 0) {
                box->colWidth[c] = fixed[c];
                continue;
            }
            ++k;
            // Cuts at running totals so that rounding loses nothing: 100 pixels over 3 columns end
            // at 33, 66 and 100, giving widths of 33, 33 and 34.
            const int64_t upto = rest * static_cast<int64_t>(k) / static_cast<int64_t>(freeCols);
            box->colWidth[c] = static_cast<int32_t>(upto - given);
            given = upto;
        }
    } else {
        // Every column has its width, or they overflow: scaled to the table.
        const int64_t sum = std::max<int64_t>(fixedSum, 1);
        // Uses running totals as well. Widths of 100 and 200 in 150 pixels become 50 and 100, and
        // widths of 50 and 50 in 200 grow to 100 each. A column without a width gets 0 when the
        // others already fill the table.
        int64_t given = 0, acc = 0;
        for (size_t c = 0; c < cols; ++c) {
            acc += std::max(fixed[c], 0);
            const int64_t upto = freeCols == 0 || fixedSum >= forColumns ? acc * forColumns / sum : acc;
            box->colWidth[c] = static_cast<int32_t>(upto - given);
            given = upto;
        }
    }
    box->colX.assign(cols, 0);
    int32_t x = tbw + bhs + std::max(hs, 0);
    for (size_t c = 0; c < cols; ++c) {
        box->colX[c] = x;
        x += box->colWidth[c] + hs;
    }
    // The loop leaves one spacing after the last column, which is taken off before the right-hand
    // frame is added. Three columns of 40 with the frame of 10 described above come to 130.
    box->width = cols ? x - hs + std::max(hs, 0) + tbw + bhs : 2 * (tbw + bhs);

    // Cells laid out at their own widths; rows as tall as their tallest single-row cell, and a
    // row-spanning cell stretches the last row it spans.
    std::vector<int32_t> need;
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < cols; ++c) {
            TRVTableCellData* cell = table.Cell(r, c);
            if (!cell) continue;
            // A span of 0 or less counts as 1, and one that reaches past the last column is cut
            // there, so the column lookups stay in range.
            const size_t cs = std::min<size_t>(static_cast<size_t>(std::max(cell->ColSpan, 1)), cols - c);
            TRtCellBox cb;
            cb.row = r;
            cb.col = c;
            cb.cell = cell;
            cb.rect.x = box->colX[c];
            cb.rect.width = box->colX[c + cs - 1] + box->colWidth[c + cs - 1] - box->colX[c];
            cb.contentLeft = bw + hpad;
            cb.content = std::make_unique<TRtLayout>(*cell, l_.images_);
            // Has to be set before the content is formatted: a layout without a parent takes
            // itself for the outermost one and would gather jumps and reset the log flag.
            cb.content->parent_ = &l_;
            const int32_t inner = std::max(cb.rect.width - 2 * (bw + hpad), 1);
            if (depth_ < kMaxNesting)
                cb.content->FormatAt(inner, depth_ + 1);
            else
                LogCut();
            // need runs parallel to box->cells, one entry for each cell pushed, and the loops
            // below use the same index for both. A cell cut for its depth has a content height of
            // 0 and keeps its padding and best height.
            need.push_back(std::max(cb.content->Height() + 2 * (bw + vpad), std::clamp(cell->BestHeight, 0, kMaxLength)));
            box->cells.push_back(std::move(cb));
        }
    box->rowHeight.assign(rows, 0);
    for (size_t i = 0; i < box->cells.size(); ++i)
        if (box->cells[i].cell->RowSpan <= 1) box->rowHeight[box->cells[i].row] = std::max(box->rowHeight[box->cells[i].row], need[i]);
    // Comes after all single-row cells, so it sees the heights they settled on. With rows of 20
    // and 20, a spacing of 2 and a need of 60, the total is 42 and the last row grows by 18 to 38.
    for (size_t i = 0; i < box->cells.size(); ++i) {
        const TRtCellBox& cb = box->cells[i];
        const size_t rs = std::min<size_t>(static_cast<size_t>(std::max(cb.cell->RowSpan, 1)), rows - cb.row);
        if (rs <= 1) continue;
        int64_t total = static_cast<int64_t>(rs - 1) * vs;
        for (size_t r = cb.row; r < cb.row + rs; ++r) total += box->rowHeight[r];
        if (need[i] > total) box->rowHeight[cb.row + rs - 1] += Clamp(need[i] - total, 0);
    }
    box->rowY.assign(rows, 0);
    int32_t y = tbw + bvs + std::max(vs, 0);
    for (size_t r = 0; r < rows; ++r) {
        box->rowY[r] = y;
        // The sum is made in 64 bits and capped, so a table of very tall rows cannot overflow the
        // positions.
        y = Clamp(int64_t{y} + box->rowHeight[r] + vs, 0, kMaxHeight);
    }
    box->height = rows ? y - vs + std::max(vs, 0) + tbw + bvs : 2 * (tbw + bvs);
    for (size_t i = 0; i < box->cells.size(); ++i) {
        TRtCellBox& cb = box->cells[i];
        const size_t rs = std::min<size_t>(static_cast<size_t>(std::max(cb.cell->RowSpan, 1)), rows - cb.row);
        cb.rect.y = box->rowY[cb.row];
        cb.rect.height = box->rowY[cb.row + rs - 1] + box->rowHeight[cb.row + rs - 1] - cb.rect.y;
        const int32_t room = cb.rect.height - need[i];
        cb.contentTop = bw + vpad;
        if (cb.cell->VAlign == rvcMiddle) cb.contentTop += room / 2;
        if (cb.cell->VAlign == rvcBottom) cb.contentTop += room;
    }
    // The table stands in its paragraph by the paragraph's alignment.
    box->x = left_;
    // A table as wide as the available room, or wider, stays at the left indent whatever the
    // alignment.
    if (box->width < avail) {
        if (info.Alignment == rvaRight) box->x += avail - box->width;
        if (info.Alignment == rvaCenter) box->x += (avail - box->width) / 2;
    }
    for (TRtCellBox& cb : box->cells) {
        // The index comes from the paragraph's address, so para_ must be an element of l_.paras_,
        // and that vector must be complete before any paragraph is laid.
        cb.content->parentPara_ = static_cast<size_t>(&para_ - l_.paras_.data());
        cb.content->parentX_ = box->x + cb.rect.x + cb.contentLeft;
        // Leaves out the paragraph's top and contentTop, which Origin adds when asked. The cells
        // therefore stay right when Restack moves the paragraph.
        cb.content->parentY_ = cb.rect.y + cb.contentTop;
    }
    // The table is also recorded as one line with one run, so ItemRect and CharRect find it
    // without a case of their own.
    TRtLine line;
    line.top = spaceBefore_;
    line.height = box->height;
    line.baseline = box->height;
    line.firstRun = 0;
    line.endRun = 1;
    TRtRun run;
    run.kind = TRtRunKind::Table;
    run.item = para_.firstItem;
    run.to = 1;
    run.x = box->x;
    run.width = box->width;
    run.ascent = box->height;
    para_.runs.push_back(run);
    para_.lines.push_back(line);
    para_.height = spaceBefore_ + box->height + spaceAfter_;
    para_.table = std::move(box);
}

// ---------------------------------------------------------------------------------------------

TRtLayout::TRtLayout(TCustomRVData& data, const TRtImageLists* images)
    : data_(data), images_(images), fonts_(new TRtFontCache) {
    InstallFontSubstitutes();
}

TRtLayout::~TRtLayout() = default;

// Data without a style gets one shared empty style, so callers can use the reference without a
// null check.
const TRVStyle& TRtLayout::Style() const {
    static const TRVStyle empty;
    return data_.Style() ? *data_.Style() : empty;
}

void TRtLayout::Format(int32_t width) { FormatAt(width, 0); }

// Discards all earlier results, including the nested layouts of table cells, so pointers and
// references into them end here.
void TRtLayout::FormatAt(int32_t width, int depth) {
    depth_ = depth;
    if (!parent_) cutLogged_ = false;
    generation_ = NextGeneration();
    fonts_.reset(new TRtFontCache);
    width_ = std::clamp(width, 1, kMaxLength);
    paras_.clear();
    // Texts are kept in UTF-16 because offsets, shapes and hit tests all count in those units.
    // Sizing the vector up front gives each item a slot at its own index.
    texts_.assign(data_.ItemCount(), {});
    for (size_t i = 0; i < data_.ItemCount(); ++i) {
        const QString text = QString::fromStdString(data_.Item(i).Text());
        texts_[i].assign(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
    }
    // Paragraphs: an item starts one unless it continues the one before; a table stands alone.
    for (size_t i = 0; i < data_.ItemCount(); ++i) {
        const TCustomRVItemInfo& item = data_.Item(i);
        // The item after a full-width one also starts a new paragraph, even when it is marked as
        // continuing the one before.
        const bool alone = item.FullWidth() || (i > 0 && data_.Item(i - 1).FullWidth());
        if (paras_.empty() || !item.SameAsPrev || alone) {
            TRtPara para;
            para.firstItem = i;
            paras_.push_back(std::move(para));
        }
        paras_.back().endItem = i + 1;
    }
    // Runs after the grouping loop has finished, since LayTable works out a paragraph's index from
    // its address and a growing vector would move it.
    for (TRtPara& para : paras_) LayPara(para);
    lastFormatted_ = paras_.size();
    Restack(0);
    // Cells skip this step; the outermost layout gathers their jumps by recursion once everything
    // stands.
    if (!parent_) CollectJumps();
}

void TRtLayout::LayPara(TRtPara& para) { TRtParaBuilder(*this, para, depth_).Build(); }

// Lays again just the paragraph that holds the item, after a change inside it. Neither the
// grouping nor the size of texts_ is renewed, so a change that adds, removes or regroups items
// needs a full Format.
void TRtLayout::FormatTail(size_t item) {
    if (paras_.empty() || item >= data_.ItemCount()) {
        Format(width_);
        return;
    }
    const size_t p = ParaOf(item);
    TRtPara& para = paras_[p];
    for (size_t i = para.firstItem; i < para.endItem; ++i) {
        const QString text = QString::fromStdString(data_.Item(i).Text());
        texts_[i].assign(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
    }
    const int32_t oldHeight = para.height;
    const bool table = para.table != nullptr;
    // The width is the same, but runs and shapes are replaced, so the result counts as a new
    // generation.
    generation_ = NextGeneration();
    LayPara(para);
    lastFormatted_ = 1;
    // Only a paragraph that changed its height moves the ones after it.
    if (para.height != oldHeight) Restack(p);
    // A table's cells are new lists, whose jumps are found again; a paragraph of this list only
    // puts its own in place of those it had, so a keystroke costs the same in a long document.
    if (!parent_) table || para.table ? CollectJumps() : UpdateJumps(para);
}

// Climbs from a cell to the table item that holds it, level by level, and ends with an index in
// the outermost list. That makes jumps inside tables comparable with plain ones in document order.
size_t TRtLayout::RootItemOf(const TRtItemRef& ref) const {
    const TRtLayout* layout = ref.layout;
    size_t item = ref.item;
    while (layout->parent_) {
        item = layout->parent_->paras_[layout->parentPara_].firstItem;
        layout = layout->parent_;
    }
    return item;
}

// Relies on the jumps standing in document order, so those of one paragraph are neighbours. If the
// jumps are at items 2, 5 and 9 and a paragraph of items 4 to 6 now has them at 4 and 5, the list
// becomes 2, 4, 5, 9.
void TRtLayout::UpdateJumps(const TRtPara& para) {
    const auto inPara = [&](const TRtItemRef& r) {
        return r.layout == this && r.item >= para.firstItem && r.item < para.endItem;
    };
    auto first = std::find_if(jumps_.begin(), jumps_.end(), inPara);
    if (first == jumps_.end())
        first = std::find_if(jumps_.begin(), jumps_.end(), [&](const TRtItemRef& r) { return RootItemOf(r) >= para.endItem; });
    // When the paragraph had no jumps, first is the next jump after it and last equals first, so
    // nothing is erased and the new ones go in at that place.
    const auto last = std::find_if_not(first, jumps_.end(), inPara);
    std::vector<TRtItemRef> own;
    const TRVStyle& style = Style();
    for (size_t i = para.firstItem; i < para.endItem; ++i) {
        const TCustomRVItemInfo& item = data_.Item(i);
        if (item.IsTextLike() && TextStyleOf(style, item.TextStyleNo()).Jump) own.push_back({this, i});
    }
    // Jump ids are positions in this list, so the ids after the paragraph shift when its number of
    // jumps changes.
    jumps_.insert(jumps_.erase(first, last), own.begin(), own.end());
}

// Starts from the bottom of the paragraph before, whose top must already be right, and leaves
// earlier paragraphs alone.
void TRtLayout::Restack(size_t from) {
    int64_t y = from == 0 ? 0 : int64_t{paras_[from - 1].top} + paras_[from - 1].height;
    for (size_t i = from; i < paras_.size(); ++i) {
        if (y + paras_[i].height > kMaxHeight) {
            kiv::PutFmt(kiv::TLogLevel::WARN, "document layout: %zu of %zu paragraphs fit, the rest is not shown", i,
                        paras_.size());
            // The paragraphs beyond the limit are removed, not just hidden, so queries do not find
            // them until a full Format builds them again.
            paras_.resize(i);
            break;
        }
        paras_[i].top = static_cast<int32_t>(y);
        y += paras_[i].height;
    }
}

int32_t TRtLayout::Height() const { return paras_.empty() ? 0 : paras_.back().top + paras_.back().height; }

// Binary search for the last paragraph that starts at or before the item. An item past the end
// gives the last paragraph and an empty list gives 0, so callers check for both.
size_t TRtLayout::ParaOf(size_t item) const {
    auto it = std::upper_bound(paras_.begin(), paras_.end(), item,
                               [](size_t i, const TRtPara& p) { return i < p.firstItem; });
    return it == paras_.begin() ? 0 : static_cast<size_t>(it - paras_.begin() - 1);
}

// Both ranges are half-open. For paragraphs at 0 to 20, 20 to 50 and 50 to 60, asking for 20 to 50
// gives just the middle one; those that only touch the edges are left out.
void TRtLayout::ParasIn(int32_t top, int32_t bottom, size_t& first, size_t& end) const {
    auto a = std::upper_bound(paras_.begin(), paras_.end(), top,
                              [](int32_t y, const TRtPara& p) { return y < p.top + p.height; });
    auto b = std::lower_bound(a, paras_.end(), bottom, [](const TRtPara& p, int32_t y) { return p.top < y; });
    first = static_cast<size_t>(a - paras_.begin());
    end = static_cast<size_t>(b - paras_.begin());
}

// Adds up the offsets from the outermost layout down to this one. The paragraph tops are read now
// and not stored, so the answer follows the latest Restack.
void TRtLayout::Origin(int32_t& x, int32_t& y) const {
    if (!parent_) {
        x = y = 0;
        return;
    }
    parent_->Origin(x, y);
    const TRtPara& para = parent_->paras_[parentPara_];
    x += parentX_;
    y += para.top + para.contentTop + parentY_;
}

// Gives the item's first run, so an item wrapped over several lines is reported by its first line.
// The coordinates are this layout's own; Origin leads to those of the whole document.
bool TRtLayout::ItemRect(size_t item, TRtRect& rect) const {
    if (paras_.empty() || item >= data_.ItemCount()) return false;
    const TRtPara& para = paras_[ParaOf(item)];
    if (item < para.firstItem || item >= para.endItem) return false;
    for (const TRtLine& line : para.lines)
        for (size_t r = line.firstRun; r < line.endRun; ++r)
            if (para.runs[r].item == item) {
                rect = {para.runs[r].x, para.top + line.top, para.runs[r].width, line.height};
                return true;
            }
    return false;
}

// The caret's place before the given offset, as a rectangle one pixel wide and as high as the
// line. For anything but text, offset 0 is the left side and a higher one the right.
bool TRtLayout::CharRect(size_t item, int32_t offset, TRtRect& rect) const {
    if (paras_.empty() || item >= data_.ItemCount()) return false;
    const TRtPara& para = paras_[ParaOf(item)];
    for (const TRtLine& line : para.lines)
        for (size_t r = line.firstRun; r < line.endRun; ++r) {
            const TRtRun& run = para.runs[r];
            if (run.item != item || offset < run.from || offset > run.to) continue;
            // A character at a line's end stands at the start of the next run of the item.
            if (offset == run.to && run.to > run.from && r + 1 < para.runs.size() && para.runs[r + 1].item == item &&
                r + 1 >= line.endRun)
                continue;
            // The shape measures from the start of the item, so the run's own start in it is taken
            // off: with a shapeX of 120, an offset at 150 and a run at x 10 the caret stands at
            // 40.
            int32_t x = run.x;
            if (run.kind == TRtRunKind::Text && run.shape)
                x += static_cast<int32_t>(std::lround(ShapeX(*run.shape, offset))) - run.shapeX;
            else if (offset > 0)
                x += run.width;
            rect = {x, para.top + line.top, 1, line.height};
            return true;
        }
    return false;
}

// Finds the nearest place instead of failing: points above, below or beside the text go to the
// closest paragraph, line and run. The item is counted in hit.layout, which is a cell's layout
// when the point lies in a cell.
TRtHit TRtLayout::HitTest(int32_t x, int32_t y) const {
    TRtHit hit;
    hit.layout = this;
    if (paras_.empty()) return hit;
    size_t p = 0, end = 0;
    ParasIn(y, y + 1, p, end);
    // Below the last paragraph the search gives the end of the list, so the point is taken to that
    // last paragraph.
    p = std::min(p, paras_.size() - 1);
    const TRtPara& para = paras_[p];
    if (para.table) {
        const TRtTableBox& box = *para.table;
        const int32_t tx = x - box.x;
        const int32_t ty = y - para.top - para.contentTop;
        for (const TRtCellBox& cb : box.cells)
            if (cb.rect.Contains(tx, ty))
                return cb.content->HitTest(tx - cb.rect.x - cb.contentLeft, ty - cb.rect.y - cb.contentTop);
        // On the frame or between cells the table itself is hit, before or after it depending on
        // the half.
        hit.item = para.firstItem;
        hit.offset = x >= box.x + box.width / 2 ? 1 : 0;
        return hit;
    }
    const TRtLine* line = &para.lines.front();
    // Keeps the last line that starts at or above the point. A point in the space before the
    // paragraph stays with the first line.
    for (const TRtLine& l : para.lines)
        if (y >= para.top + l.top) line = &l;
    if (line->firstRun == line->endRun) {
        hit.item = para.firstItem;
        return hit;
    }
    const TRtRun* run = &para.runs[line->firstRun];
    for (size_t r = line->firstRun; r < line->endRun; ++r)
        if (x >= para.runs[r].x) run = &para.runs[r];
    hit.item = run->item;
    if (run->kind == TRtRunKind::Text && run->shape) {
        const double at = run->shapeX + std::max(0, x - run->x);
        const int32_t cursor = run->shape->layout.lineAt(0).xToCursor(at, QTextLine::CursorBetweenCharacters);
        // The shape knows the whole text of the item, so a point past the end of a wrapped line
        // could land in words of the next one; the run's range holds it back.
        hit.offset = std::clamp(cursor, run->from, run->to);
    } else {
        hit.offset = x >= run->x + run->width / 2 ? 1 : 0;
    }
    return hit;
}

// Stricter than HitTest: a point below the content, between cells or outside a table finds
// nothing, and hit is then left as it was.
bool TRtLayout::CellAt(int32_t x, int32_t y, TRtCellHit& hit) const {
    if (paras_.empty()) return false;
    size_t p = 0, end = 0;
    ParasIn(y, y + 1, p, end);
    if (p >= paras_.size() || !paras_[p].table) return false;
    const TRtPara& para = paras_[p];
    const TRtTableBox& box = *para.table;
    const int32_t tx = x - box.x;
    const int32_t ty = y - para.top - para.contentTop;
    for (const TRtCellBox& cb : box.cells) {
        if (!cb.rect.Contains(tx, ty)) continue;
        // The content is asked first, so with nested tables the innermost cell wins and this one
        // answers only when nothing deeper does.
        if (cb.content->CellAt(tx - cb.rect.x - cb.contentLeft, ty - cb.rect.y - cb.contentTop, hit)) return true;
        hit = {this, box.table, cb.row, cb.col};
        return true;
    }
    return false;
}

void TRtLayout::CollectJumps() {
    jumps_.clear();
    CollectJumps(jumps_);
}

// Goes through paragraphs, and cells row by row, in document order. UpdateJumps depends on that
// order, and the position in the list becomes the jump's id.
void TRtLayout::CollectJumps(std::vector<TRtItemRef>& jumps) const {
    const TRVStyle& style = Style();
    for (const TRtPara& para : paras_) {
        if (para.table) {
            for (const TRtCellBox& cb : para.table->cells) cb.content->CollectJumps(jumps);
            continue;
        }
        for (size_t i = para.firstItem; i < para.endItem; ++i) {
            const TCustomRVItemInfo& item = data_.Item(i);
            if (item.IsTextLike() && TextStyleOf(style, item.TextStyleNo()).Jump) jumps.push_back({this, i});
        }
    }
}

bool TRtLayout::JumpItem(int32_t id, TRtItemRef& ref) const {
    if (id < 0 || static_cast<size_t>(id) >= jumps_.size()) return false;
    ref = jumps_[static_cast<size_t>(id)];
    return true;
}

// Layouts are compared by address. Once a table has been laid again its cells are new layouts, and
// a pointer to an old one no longer finds its jump.
int32_t TRtLayout::JumpIdOf(const TRtLayout* layout, size_t item) const {
    for (size_t i = 0; i < jumps_.size(); ++i)
        if (jumps_[i].layout == layout && jumps_[i].item == item) return static_cast<int32_t>(i);
    return -1;
}

// Searches depth first in document order, a table's own checkpoint before those in its cells. When
// a tag occurs twice the first one is taken, and ref stays untouched when there is none.
bool TRtLayout::FindCheckpoint(const std::string& tag, TRtItemRef& ref) const {
    for (const TRtPara& para : paras_) {
        for (size_t i = para.firstItem; i < para.endItem; ++i) {
            const TCustomRVItemInfo& item = data_.Item(i);
            if (item.Checkpoint && item.Checkpoint->Tag == tag) {
                ref = {this, i};
                return true;
            }
        }
        if (para.table)
            for (const TRtCellBox& cb : para.table->cells)
                if (cb.content->FindCheckpoint(tag, ref)) return true;
    }
    return false;
}

// The text as of the last Format or FormatTail, not the item's current one. The index is not
// checked and must be below the item count of that format.
const std::u16string& TRtLayout::ItemText(size_t item) const { return texts_[item]; }

}  // namespace pagora::rt
