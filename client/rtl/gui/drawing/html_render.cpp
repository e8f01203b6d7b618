/*
 * Turns short marked-up texts into placed words, spaces and pictures, then measures or paints
 * them. A drawing or measuring call attaches its canvas, goes through Render and releases the
 * canvas, also when an exception passes. Render has TParser cut the text into a flat list of
 * styled pieces and TLayout set them on lines; painting is a second pass over those finished
 * lines, so both uses share one arithmetic. Fonts and word widths outlive the call in TMeasures,
 * which must be matched to the device before a layout starts, because the layout refers to its
 * fonts by index.
 */
#include "rtl/gui/drawing/html_render.h"

#include <QColor>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/ui/ImageList.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

// The markup the report and web designers write, all of it: anything else between angle brackets
// is text.
enum class TTag { Bold, Italic, Underline, Strike, Font, Break, Image, Link, Paragraph, Shadow };
struct TTagRule {
    const char* name;
    TTag tag;
    bool paired;  // closed by </name>
};
constexpr TTagRule kTags[] = {
    {"b", TTag::Bold, true},      {"i", TTag::Italic, true},    {"u", TTag::Underline, true}, {"s", TTag::Strike, true},
    {"font", TTag::Font, true},   {"br", TTag::Break, false},   {"img", TTag::Image, false},  {"a", TTag::Link, true},
    {"p", TTag::Paragraph, true}, {"shad", TTag::Shadow, true},
};
struct TEntity {
    const char* name;
    char16_t ch;
};
constexpr TEntity kEntities[] = {{"nbsp", 0x00A0}, {"amp", '&'},  {"lt", '<'},
                                 {"gt", '>'},      {"quot", '"'}, {"apos", '\''}};

// Nesting deeper than this keeps the innermost style.
constexpr size_t kMaxDepth = 64;

constexpr QRgb kShadowColor = 0xFF808080;  // RGB 128, 128, 128
constexpr QRgb kLinkColor = 0xFF0000FF;    // RGB 0, 0, 255

// A complete style, not a difference: an opening tag copies the enclosing style and changes its
// own part, so closing a tag needs no undoing, just a return to an earlier copy.
struct TStyle {
    bool bold = false, italic = false, underline = false, strike = false, shadow = false, link = false;
    QString face;
    int size = 0;  // points; 0 keeps the base font's
    QColor color;  // invalid: the base colour
};

// The unit of layout: one word, one single space, one picture or one forced line break. A line can
// be broken between any two pieces, also where a tag splits a word in two.
struct TPiece {
    enum Kind { Text, Space, Image, Break } kind = Text;
    QString text;
    int image = -1;
    int align = 0;  // of its paragraph: 0 left, 1 centre, 2 right
    TStyle style;
    int style_id = 0;  // the same for the pieces between two tags that change the style
};

struct TTagToken {
    const TTagRule* rule = nullptr;
    bool closing = false;
    std::vector<std::pair<QString, QString>> attrs;

    // Names match in any letter case and the first of duplicates wins. A missing attribute and an
    // empty one both give an empty string.
    QString Attr(const char* name) const {
        for (const auto& [key, value] : attrs)
            if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return value;
        return {};
    }
};

bool IsNameChar(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'); }

// The tag at html[pos] == '<' up to its '>', when it is one of the table's; end is past the '>'.
bool ReadTag(const QString& html, qsizetype pos, TTagToken& token, qsizetype& end) {
    qsizetype i = pos + 1;
    const qsizetype n = html.size();
    if (i < n && html[i] == u'/') {
        token.closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < n && IsNameChar(html[i])) ++i;
    // The whole run of letters and digits is the name, so "bold" does not match the rule "b", and
    // the '<' in "a < b" gives an empty name that matches nothing.
    const QString name = html.mid(nameStart, i - nameStart);
    token.rule = nullptr;
    for (const TTagRule& rule : kTags)
        if (name.compare(QLatin1String(rule.name), Qt::CaseInsensitive) == 0) token.rule = &rule;
    if (!token.rule) return false;
    while (i < n && html[i] != u'>') {
        if (html[i].isSpace()) {
            ++i;
            continue;
        }
        const qsizetype keyStart = i;
        while (i < n && html[i] != u'=' && html[i] != u'>' && !html[i].isSpace()) ++i;
        // A key without '=' is kept with an empty value; spaces are allowed on both sides of the
        // '='.
        QString key = html.mid(keyStart, i - keyStart), value;
        while (i < n && html[i].isSpace()) ++i;
        if (i < n && html[i] == u'=') {
            ++i;
            while (i < n && html[i].isSpace()) ++i;
            if (i < n && (html[i] == u'"' || html[i] == u'\'')) {
                const QChar quote = html[i++];
                const qsizetype valueStart = i;
                while (i < n && html[i] != quote) ++i;
                // Inside quotes a '>' belongs to the value, so a quote that is never closed runs
                // to the end of the text and the whole tag is refused.
                if (i >= n) return false;
                value = html.mid(valueStart, i - valueStart);
                ++i;
            } else {
                const qsizetype valueStart = i;
                while (i < n && html[i] != u'>' && !html[i].isSpace()) ++i;
                value = html.mid(valueStart, i - valueStart);
            }
        }
        // The key is empty when an '=' stands where a name should begin. Its value has been read
        // by now and is dropped.
        if (key.isEmpty()) {
            if (i < n && html[i] != u'>') ++i;
            continue;
        }
        token.attrs.emplace_back(std::move(key), std::move(value));
    }
    if (i >= n) return false;
    end = i + 1;
    return true;
}

// "#RRGGBB", a colour name, or one written with the classic "cl" prefix.
QColor ParseColor(QString value) {
    value = value.trimmed();
    if (value.startsWith(QLatin1String("cl"), Qt::CaseInsensitive) && value.size() > 2) value = value.mid(2);
    QColor color = QColor::fromString(value);
    return color;
}

// The pieces of the markup, in order.
class TParser {
public:
    std::vector<TPiece> Parse(const QString& html) {
        styles_.assign(1, TStyle());
        QString text;
        const qsizetype n = html.size();
        for (qsizetype i = 0; i < n;) {
            const QChar c = html[i];
            if (c == u'<') {
                TTagToken token;
                qsizetype end = 0;
                if (ReadTag(html, i, token, end)) {
                    // The text collected so far must become pieces before the tag is applied, or
                    // it would take the style that starts after it.
                    Flush(text);
                    Apply(token);
                    i = end;
                    continue;
                }
            } else if (c == u'&') {
                const qsizetype semi = html.indexOf(u';', i + 1);
                // The bound allows names of up to five characters, enough for the table: in
                // "&nbsp;" the semicolon is 5 places after the '&'. Anything longer or unknown
                // stays as text, with its '&'.
                if (semi > i + 1 && semi - i <= 6) {
                    const QString name = html.mid(i + 1, semi - i - 1);
                    const TEntity* found = nullptr;
                    for (const TEntity& e : kEntities)
                        if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0) found = &e;
                    if (found) {
                        // The decoded character goes straight into the text and is not scanned
                        // again, so "&lt;b&gt;" shows a literal b in angle brackets instead of
                        // switching to bold.
                        text += QChar(found->ch);
                        i = semi + 1;
                        continue;
                    }
                }
            }
            // Raw line breaks vanish here. For painting and measuring StrToHtml has already made
            // br tags of them; htmlToString passes its text as it is.
            if (c != u'\r' && c != u'\n') text += (c == u'\t') ? QChar(u' ') : c;
            ++i;
        }
        Flush(text);
        return std::move(pieces_);
    }

private:
    // Cuts at plain spaces, each a piece of its own: "ab c" gives the word "ab", a space and the
    // word "c". The loop runs one step past the end so that the last word is added too. A
    // non-breaking space is not a cut, so the words it joins stay in one piece and are never
    // wrapped apart.
    void Flush(QString& text) {
        qsizetype start = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != u' ') continue;
            if (i > start) Add(TPiece::Text, text.mid(start, i - start));
            if (i < text.size()) Add(TPiece::Space, QStringLiteral(" "));
            start = i + 1;
        }
        text.clear();
    }

    void Add(TPiece::Kind kind, QString text = {}, int image = -1) {
        // A paragraph edge is held back until something follows, so a closing paragraph at the end
        // of the text adds no empty line. An explicit break uses up the pending one instead of
        // adding a second. The flag is cleared before the nested call, which would otherwise
        // recurse without end.
        if (breakPending_) {
            breakPending_ = false;
            if (kind != TPiece::Break) Add(TPiece::Break);
        }
        TPiece piece;
        piece.kind = kind;
        piece.text = std::move(text);
        piece.image = image;
        piece.align = align_;
        piece.style = styles_.back();
        piece.style_id = styleId_;
        pieces_.push_back(std::move(piece));
    }

    void Apply(const TTagToken& token) {
        const TTag tag = token.rule->tag;
        if (tag == TTag::Break) {
            if (!token.closing) Add(TPiece::Break);
            return;
        }
        if (tag == TTag::Image) {
            if (token.closing) return;
            // Only pictures of the render's own image list: nothing is fetched by a name.
            const QString src = token.Attr("src");
            if (src.startsWith(QLatin1String("idx:"), Qt::CaseInsensitive)) {
                bool ok = false;
                const int index = src.mid(4).toInt(&ok);
                // An index that is negative or not a number adds nothing. The upper bound depends
                // on the image list, so the layout checks it.
                if (ok && index >= 0) Add(TPiece::Image, {}, index);
            }
            return;
        }
        if (tag == TTag::Paragraph) {
            // A paragraph stands on lines of its own: what follows either edge starts a new one.
            breakPending_ = !pieces_.empty() && pieces_.back().kind != TPiece::Break;
            if (token.closing) {
                // Alignment is not stacked: any closing paragraph tag returns to left, whatever
                // was open around it.
                align_ = 0;
                return;
            }
            const QString align = token.Attr("align").toLower();
            align_ = align == QLatin1String("center") ? 1 : align == QLatin1String("right") ? 2 : 0;
            return;
        }
        if (token.closing) {
            // Back to the style before the latest tag of this kind still open.
            for (size_t k = opened_.size(); k-- > 0;)
                if (opened_[k] == tag) {
                    opened_.resize(k);
                    styles_.resize(k + 1);
                    ++styleId_;
                    return;
                }
            return;
        }
        TStyle style = styles_.back();
        switch (tag) {
            case TTag::Bold: style.bold = true; break;
            case TTag::Italic: style.italic = true; break;
            case TTag::Underline: style.underline = true; break;
            case TTag::Strike: style.strike = true; break;
            case TTag::Shadow: style.shadow = true; break;
            case TTag::Link: style.link = true; break;
            case TTag::Font: {
                const QColor color = ParseColor(token.Attr("color"));
                if (color.isValid()) style.color = color;
                const QString face = token.Attr("face");
                if (!face.isEmpty()) style.face = face;
                bool ok = false;
                const int size = token.Attr("size").toInt(&ok);
                // A size that is not a number or lies outside 1 to 400 leaves the enclosing size
                // in force.
                if (ok && size > 0 && size <= 400) style.size = size;
                break;
            }
            default: break;
        }
        // Each change takes a new number, also a return to an earlier style. Equal numbers
        // therefore mean the same style, while different numbers may still lead to the same font.
        ++styleId_;
        // At the limit the new style overwrites the top entry and the tag is not recorded in
        // opened_, which keeps both stacks in step and bounded: at most 64 open tags and 65
        // styles.
        if (opened_.size() >= kMaxDepth) {
            styles_.back() = style;
            return;
        }
        opened_.push_back(tag);
        styles_.push_back(std::move(style));
    }

    std::vector<TStyle> styles_;
    std::vector<TTag> opened_;
    std::vector<TPiece> pieces_;
    int align_ = 0;
    bool breakPending_ = false;
    int styleId_ = 0;
};

// One piece placed on its line.
struct TPlaced {
    const TPiece* piece = nullptr;
    int x = 0, width = 0;
    size_t font = 0;  // in the layout's fonts
};
// Ascent and descent are the largest among the items, so mixed fonts and pictures share one
// baseline.
struct TLine {
    std::vector<TPlaced> items;
    int width = 0, ascent = 0, descent = 0, align = 0;
};

struct TBase {
    QFont font;
    int ppi = 96;
    QColor color;
};

}  // namespace

// The fonts a render has measured with, each with the widths of the words measured in it: a
// render draws and measures the same texts again and again (every paint of a designer's cell), and
// shaping a word is most of what measuring costs. Kept for one device resolution and bounded.
struct THTMLRender::TMeasures {
    // The widths in words hold for this exact font on the device its metrics were made for.
    struct TFontEntry {
        QFont font;
        QFontMetrics metrics;
        int space;  // the width of a space, the most frequent piece
        QHash<QString, int> words;

        int Width(const QString& word) {
            if (const auto it = words.constFind(word); it != words.constEnd()) return *it;
            // A full table is emptied as a whole, which costs some words a second measuring but
            // needs no record of their use.
            if (words.size() >= kMaxWords) words.clear();
            const int width = metrics.horizontalAdvance(word);
            words.insert(word, width);
            return width;
        }
    };
    static constexpr qsizetype kMaxWords = 4096;
    static constexpr size_t kMaxFonts = 64;

    // The starting -1 differs from the 0 used for a missing device, so the first call records its
    // resolution in either case.
    int dpiX = -1, dpiY = -1;
    std::vector<TFontEntry> fonts;

    // Before a text is laid out: forgets everything measured on a device of another resolution,
    // and all fonts once there are many (a text's own fonts are added while it is laid out).
    void UseDevice(const QPaintDevice* device) {
        const int x = device ? device->logicalDpiX() : 0, y = device ? device->logicalDpiY() : 0;
        if (x == dpiX && y == dpiY && fonts.size() < kMaxFonts) return;
        fonts.clear();
        dpiX = x;
        dpiY = y;
    }
};

namespace {

using TFontEntry = THTMLRender::TMeasures::TFontEntry;

// Serves one text: Build fills the lines and the total size, then Extent and Draw read them. A
// negative wrap width means no wrapping, while 0 is a real limit.
class TLayout {
public:
    TLayout(QPainter& painter, const TBase& base, const platform::TImageList* images, int wrapWidth,
            THTMLRender::TMeasures& measures)
        : painter_(painter), base_(base), fonts_(measures.fonts), images_(images), wrap_(wrapWidth) {}

    void Build(const std::vector<TPiece>& pieces) {
        lines_.emplace_back();
        for (const TPiece& piece : pieces) {
            if (piece.kind == TPiece::Break) {
                Close();
                lines_.emplace_back();
                continue;
            }
            TPlaced placed;
            placed.piece = &piece;
            int ascent = 0, descent = 0;
            if (piece.kind == TPiece::Image) {
                // A picture is skipped without leaving a gap when no list is set or its index is
                // past the end.
                if (!images_ || piece.image >= images_->Count()) continue;
                placed.width = images_->Width();
                // A picture stands on the baseline with its full height above it, so it adds no
                // descent.
                ascent = images_->Height();
            } else {
                placed.font = FontFor(piece);
                // This reference lasts for the current piece only: FontFor may append to fonts_
                // and move its entries. For the same reason a placed piece stores an index and not
                // a pointer.
                TFontEntry& entry = fonts_[placed.font];
                const QFontMetrics& fm = entry.metrics;
                placed.width = piece.kind == TPiece::Space ? entry.space : entry.Width(piece.text);
                ascent = fm.ascent();
                descent = fm.descent();
            }
            TLine* line = &lines_.back();
            // The first piece of a line is placed even when it is too wide, so a long word sticks
            // out and no empty line is made for it. With a limit of 50 and widths 30, 5 and 30,
            // the word and the space fill 35; the next word would reach 65 and starts a new line.
            // The sum is made in 64 bits because the limit can be the largest int.
            if (wrap_ >= 0 && !line->items.empty() && int64_t(line->width) + placed.width > wrap_) {
                // A space that would cross the limit is dropped, so it does not open the next
                // line.
                if (piece.kind == TPiece::Space) continue;
                Close();
                lines_.emplace_back();
                line = &lines_.back();
            }
            // The first piece decides the alignment of its whole line.
            if (line->items.empty()) line->align = piece.align;
            placed.x = line->width;
            line->width += placed.width;
            line->ascent = std::max(line->ascent, ascent);
            line->descent = std::max(line->descent, descent);
            line->items.push_back(std::move(placed));
        }
        Close();
    }

    QSize Extent() const { return {width_, height_}; }

    // Needs Build first. Lines are placed from the top of the rectangle, and what exceeds it is
    // clipped; the caller's clip, font and pen come back with restore.
    void Draw(const TRect& rect, bool selected) {
        QPainter& p = painter_;
        p.save();
        p.setClipRect(QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top), Qt::IntersectClip);
        const int areaWidth = rect.Right - rect.Left;
        int y = rect.Top;
        for (const TLine& line : lines_) {
            const int baseline = y + line.ascent;
            int shift = 0;
            // Alignment works in the rectangle's width, with or without wrapping: a line of 40 in
            // an area of 100 shifts by 30 when centred and by 60 when set right. A line wider than
            // the area gets a negative shift and is cut by the clip.
            if (line.align == 1) shift = (areaWidth - line.width) / 2;
            if (line.align == 2) shift = areaWidth - line.width;
            for (const TPlaced& placed : line.items) {
                const int x = rect.Left + shift + placed.x;
                const TPiece& piece = *placed.piece;
                if (piece.kind == TPiece::Image) {
                    images_->Draw(p, x, baseline - images_->Height(), piece.image, true);
                    continue;
                }
                p.setFont(fonts_[placed.font].font);
                // The shadow goes first, one pixel right and down, so that the text covers it. It
                // stays grey when selected.
                if (piece.style.shadow) {
                    p.setPen(QColor::fromRgb(kShadowColor));
                    p.drawText(x + 1, baseline + 1, piece.text);
                }
                p.setPen(ColorOf(piece.style, selected));
                // Spaces are drawn like words, which carries an underline or strike-out across the
                // gaps between them.
                p.drawText(x, baseline, piece.text);
            }
            y += line.ascent + line.descent;
        }
        p.restore();
    }

private:
    // Attributes are only switched on, so a base font that is already bold stays bold. Points
    // become pixels at the base resolution: size 9 at 96 per inch gives 9 * 96 / 72 = 12 pixels.
    QFont FontOf(const TStyle& style) const {
        QFont font = base_.font;
        if (!style.face.isEmpty()) font.setFamily(MapFontFace(style.face));
        if (style.size > 0) font.setPixelSize(std::max(1, MulDiv(style.size, base_.ppi, 72)));
        if (style.bold) font.setBold(true);
        if (style.italic) font.setItalic(true);
        if (style.underline || style.link) font.setUnderline(true);
        if (style.strike) font.setStrikeOut(true);
        return font;
    }

    // Selection comes before everything, and a link's colour before that of a font tag, even one
    // inside the link.
    QColor ColorOf(const TStyle& style, bool selected) const {
        if (selected) return QColor::fromRgb(0xFFFFFFFF);  // the highlight text colour
        if (style.link) return QColor::fromRgb(kLinkColor);
        return style.color.isValid() ? style.color : base_.color;
    }

    // Call it exactly once for each line, when its last piece is in place, because it adds the
    // line to the total size. Build always closes at least one line, so an empty text has width 0
    // and the height of one line of the base font.
    void Close() {
        TLine& line = lines_.back();
        if (line.ascent + line.descent == 0) {
            // An empty line is as high as the base font's.
            const QFontMetrics fm(base_.font, painter_.device());
            line.ascent = fm.ascent();
            line.descent = fm.descent();
        }
        width_ = std::max(width_, line.width);
        height_ += line.ascent + line.descent;
    }

    // The piece's font among those the text uses, each with its metrics made once.
    size_t FontFor(const TPiece& piece) {
        // Neighbouring pieces mostly share a style, and this spares them building a font and
        // searching the list. The starting -1 matches no piece, since style numbers begin at 0.
        if (piece.style_id == lastStyleId_) return lastFont_;
        const QFont font = FontOf(piece.style);
        size_t i = 0;
        while (i < fonts_.size() && !(fonts_[i].font == font)) ++i;
        if (i == fonts_.size()) {
            QFontMetrics metrics(font, painter_.device());
            const int space = metrics.horizontalAdvance(QLatin1Char(' '));
            fonts_.push_back({font, std::move(metrics), space, {}});
        }
        lastStyleId_ = piece.style_id;
        lastFont_ = i;
        return i;
    }

    QPainter& painter_;
    TBase base_;
    std::vector<TFontEntry>& fonts_;
    int lastStyleId_ = -1;
    size_t lastFont_ = 0;
    const platform::TImageList* images_;
    int wrap_;
    std::vector<TLine> lines_;
    int width_ = 0, height_ = 0;
};

}  // namespace

// Must run before the parser, which drops raw line breaks and makes a tab a plain space. Here a
// tab becomes a non-breaking space and "\r\n" a single br tag. Angle brackets and '&' pass
// unchanged, so markup in the text stays in force.
QString THTMLRender::StrToHtml(const QString& text) {
    QString html;
    html.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\t')
            html += QLatin1String("&nbsp;");
        else if (c == u'\n')
            html += QLatin1String("<br>");
        else if (c != u'\r')
            html += c;
    }
    return html;
}

// Pairs with ReleaseCanvas. A surface is locked here and stays locked until then. The callers
// attach before their try block, so a lock that throws is not followed by a release.
void THTMLRender::AttachCanvas(THTMLCanvas canvas) {
    KIV_ASSERT(canvas.painter || canvas.canvas2d);
    render_canvas = canvas.canvas2d ? &canvas.canvas2d->CanvasLock() : canvas.painter;
    base_canvas = canvas;
}

void THTMLRender::ReleaseCanvas() {
    KIV_ASSERT(render_canvas);
    // The pointer is kept aside so that both members are cleared before the surface is unlocked.
    TCanvas2D* canvas2d = base_canvas.canvas2d;
    base_canvas = THTMLCanvas(static_cast<QPainter*>(nullptr));
    render_canvas = nullptr;
    if (canvas2d) canvas2d->CanvasUnlock();
}

// Needs an attached canvas. Base font, resolution and colour are read from it on every call, so a
// change between two calls takes effect.
QSize THTMLRender::Render(const TRect& rect, const QString& html, bool selected, bool measure) {
    QPainter& painter = *render_canvas;
    TBase base;
    base.font = painter.font();
    if (TCanvas2D* canvas2d = base_canvas.canvas2d) {
        base.ppi = canvas2d->Font().PixelsPerInch();
        const TColor color = ColorToRGB(canvas2d->Font().Color());
        // The lowest byte is red, then green, then blue: 0x0000FF gives pure red.
        base.color = QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    } else {
        base.ppi = painter.device() ? painter.device()->logicalDpiY() : 96;
        base.color = painter.pen().color();
    }
    // Colour has no influence on the extent, and nothing is painted when measuring.
    if (measure) base.color = Qt::black;
    const int64_t width = static_cast<int64_t>(rect.Right) - rect.Left;
    // The width is computed in 64 bits, since the difference of two ints can overflow. An inverted
    // rectangle counts as width 0, which puts every word on its own line; -1 turns wrapping off.
    const int wrap = f_wwrap ? static_cast<int>(std::clamp<int64_t>(width, 0, INT32_MAX)) : -1;
    TParser parser;
    const std::vector<TPiece> pieces = parser.Parse(StrToHtml(html));
    if (!fMeasures) fMeasures = std::make_shared<TMeasures>();
    // Has to come before the layout is built, which takes its fonts from these measures and adds
    // to them.
    fMeasures->UseDevice(painter.device());
    TLayout layout(painter, base, fImageList, wrap, *fMeasures);
    layout.Build(pieces);
    if (!measure) layout.Draw(rect, selected);
    return layout.Extent();
}

void THTMLRender::RenderRect(THTMLCanvas canvas, const TRect& rect, const QString& html, bool selected) {
    AttachCanvas(canvas);
    try {
        Render(rect, html, selected, false);
    } catch (...) {
        // Without this an exception would leave the surface locked and the render attached to it.
        ReleaseCanvas();
        throw;
    }
    ReleaseCanvas();
}

void THTMLRender::RenderRect(THTMLCanvas canvas, const TRect2D& rect, const QString& html, bool selected) {
    TRect dev;
    if (canvas.canvas2d) canvas.canvas2d->Transform().TransformRect(dev, rect);
    RenderRect(canvas, dev, html, selected);
}

// The rectangle limits the width only when word wrap is on. It is written after the canvas is
// released, so an exception leaves it as it was.
void THTMLRender::CalcExtent(THTMLCanvas canvas, const QString& html, TRect& rect) {
    AttachCanvas(canvas);
    QSize size;
    try {
        size = Render(rect, html, false, true);
    } catch (...) {
        ReleaseCanvas();
        throw;
    }
    ReleaseCanvas();
    // Saturates at the largest int instead of overflowing: left 10 and width 40 give right 50.
    rect.Right = static_cast<int>(std::min<int64_t>(int64_t(rect.Left) + size.width(), INT32_MAX));
    rect.Bottom = static_cast<int>(std::min<int64_t>(int64_t(rect.Top) + size.height(), INT32_MAX));
}

// Measures in device pixels and converts just the size back, so the left and top given by the
// caller are kept exactly.
void THTMLRender::CalcExtent(THTMLCanvas canvas, const QString& html, TRect2D& rect) {
    KIV_ASSERT(canvas.painter || canvas.canvas2d);
    TCanvas2D* canvas2d = canvas.canvas2d;
    if (!canvas2d) return;
    TRect dev;
    canvas2d->Transform().TransformRect(dev, rect);
    CalcExtent(canvas, html, dev);
    rect.right = rect.left + canvas2d->Transform().InvertScaleX(dev.Right - dev.Left);
    rect.bottom = rect.top + canvas2d->Transform().InvertScaleY(dev.Bottom - dev.Top);
}

// The width of the widest line. BIG_RECT starts at 0, so its right edge becomes the width itself.
int THTMLRender::CalcWidth(THTMLCanvas canvas, const QString& html) {
    TRect rect = BIG_RECT;
    CalcExtent(canvas, html, rect);
    return rect.Right - rect.Left;
}

// The width matters only when word wrap is on; otherwise just breaks and paragraphs in the markup
// add lines.
int THTMLRender::CalcHeight(THTMLCanvas canvas, const QString& html, int width) {
    TRect rect = BIG_RECT;
    if (width > 0) rect.Right = width;
    CalcExtent(canvas, html, rect);
    return rect.Bottom - rect.Top;
}

double THTMLRender::CalcWidth2D(THTMLCanvas canvas, const QString& html) {
    TRect rect = BIG_RECT;
    CalcExtent(canvas, html, rect);
    return canvas.canvas2d ? canvas.canvas2d->Transform().InvertScaleX(rect.Right - rect.Left) : 0;
}

double THTMLRender::CalcHeight2D(THTMLCanvas canvas, const QString& html, double width) {
    TRect rect = BIG_RECT;
    if (width > 0 && canvas.canvas2d) {
        const double right = canvas.canvas2d->Transform().ScaleX(width);
        // Clamped before the cast, because converting a double beyond the range of int is
        // undefined. A positive width that scales to less than one pixel becomes 0, which is a
        // limit of 0 and not "no limit".
        rect.Right = static_cast<int>(std::clamp(right, 0.0, 2147483647.0));
    }
    CalcExtent(canvas, html, rect);
    return canvas.canvas2d ? canvas.canvas2d->Transform().InvertScaleY(rect.Bottom - rect.Top) : 0;
}

// Needs no canvas or fonts. Breaks and the edges between paragraphs become '\n', entities become
// their characters, and pictures add nothing because their text is empty.
QString THTMLRender::htmlToString(const QString& html) {
    TParser parser;
    QString text;
    for (const TPiece& piece : parser.Parse(html)) {
        if (piece.kind == TPiece::Break)
            text += QLatin1Char('\n');
        else
            text += piece.text;
    }
    return text;
}

}  // namespace kiv
