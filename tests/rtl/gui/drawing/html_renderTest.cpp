/*
 * Checks how THTMLRender measures and draws its small HTML subset on a QPainter and, through the
 * 2D forms, on a TCanvas2D. The fixture gives the tests a white image, a painter on it and a
 * one-picture image list, and expected extents come from QFontMetrics of the same font and device
 * rather than from fixed numbers. Measuring tests compare CalcWidth, CalcHeight and CalcExtent
 * with those metrics. Drawing tests call RenderRect, end the painter and then count pixels or
 * compare the image with a stored picture.
 */
#include "rtl/gui/drawing/html_render.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>

#include "../support/Raster.h"
#include "platform/ui/ImageList.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

using test::Canvas;
using test::CountPixels;

constexpr QRgb kWhite = 0xFFFFFFFF;

// Member order matters: the painter is declared after the image and the render after the list, so
// each is destroyed before the object it points to.
class HtmlRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::UseFixedFonts(); }
    void SetUp() override {
        // The picture has the 10 by 10 size of the list and gets index 0, so "idx:0" is valid in
        // the tests and "idx:1" is already outside.
        QPixmap green(10, 10);
        green.fill(QColor::fromRgb(0xFF00C000));
        images.Add(green);
        render.SetImageList(&images);
        Begin(200, 100);
    }
    // A new white image, painted in black DejaVu Sans of 12 pixels.
    void Begin(int width, int height) {
        // A QImage must not be replaced while a painter is active on it. GoldenSubset calls Begin
        // a second time, after SetUp has already started the painter.
        if (painter.isActive()) painter.end();
        image = Canvas(width, height);
        painter.begin(&image);
        // Without antialiasing glyph pixels have the exact text colour. Blended edges would spoil
        // the counts of exact colours in LinksAreBlueAndShadowsGrey. QPainter::begin resets the
        // painter's state, so hint, font and pen have to be set after it.
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        painter.setFont(font);
        painter.setPen(Qt::black);
    }
    int Width(const QString& html) { return render.CalcWidth(&painter, html); }
    int Height(const QString& html, int width = 0) { return render.CalcHeight(&painter, html, width); }
    // The image is passed as the device so that the metrics use the same resolution as the painter
    // under test.
    int TextWidth(const QString& text) { return QFontMetrics(painter.font(), &image).horizontalAdvance(text); }
    int LineHeight() { return QFontMetrics(painter.font(), &image).height(); }

    QImage image;
    QPainter painter;
    platform::TImageList images{10, 10};
    THTMLRender render;
};

TEST_F(HtmlRender, PlainTabsAndLineBreaksBecomeMarkup) {
    const QString plain = QStringLiteral("a\tb\r\nc");
    EXPECT_EQ(Width(plain), Width(QStringLiteral("a&nbsp;b<br>c")));
    EXPECT_EQ(Height(plain), 2 * LineHeight()) << "the carriage return is dropped, the line feed breaks";
    // The width of a text of several lines is that of its widest line, here the first, with the
    // tab counted as one no-break space.
    EXPECT_EQ(Width(plain), TextWidth(QStringLiteral("a\u00A0b")));
}

TEST_F(HtmlRender, TagsOfTheSubsetAreMarkupAndOthersText) {
    // The table pairs a source with the text left after its markup. A paragraph breaks the line
    // only against neighbouring text: "a<p>b</p>c" gives three lines, a lone <p> gives no break.
    // Tag names match in any case, and an entity needs a known name and its semicolon, so "&amp"
    // without one stays as typed.
    const struct {
        const char* html;
        const char* text;
    } cases[] = {
        {"<b>жирный</b>", "жирный"},
        {"<i>a</i><u>b</u><s>c</s>", "abc"},
        {"<B><I>вложенные</I></B>", "вложенные"},
        {"<font color=\"#FF0000\" face=\"DejaVu Sans Mono\" size=\"14\">x</font>", "x"},
        {"<a href=\"http://example.org/?a=1&b\">ссылка</a>", "ссылка"},
        {"<p align=\"center\">абзац</p>", "абзац"},
        {"a<p>b</p>c", "a\nb\nc"},
        {"<shad>тень</shad>", "тень"},
        {"<img src=\"idx:0\">", ""},
        {"&lt;&gt;&amp;&quot;&apos;&nbsp;", "<>&\"'\u00A0"},
        {"<x>неизвестный</x>", "<x>неизвестный</x>"},
        {"<script>alert(1)</script>", "<script>alert(1)</script>"},
        {"a < b > c", "a < b > c"},
        {"<b", "<b"},
        {"&unknown; &amp", "&unknown; &amp"},
        {"<font color='red'>1<br>2</font>", "1\n2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(THTMLRender::htmlToString(QString::fromUtf8(c.html)).toStdString(), c.text) << c.html;
    // Measuring has to agree with htmlToString: the unknown tag takes the width of its own
    // characters instead of vanishing.
    EXPECT_EQ(Width(QStringLiteral("<x>")), TextWidth(QStringLiteral("<x>"))) << "an unknown tag is shown";
}

TEST_F(HtmlRender, ImagesComeFromTheListOnly) {
    EXPECT_EQ(Width(QStringLiteral("<img src=\"idx:0\">")), 10);
    EXPECT_EQ(Width(QStringLiteral("<img src=\"idx:1\">")), 0) << "outside the list";
    EXPECT_EQ(Width(QStringLiteral("<img src=\"file:///etc/passwd\">")), 0) << "nothing loaded by name";
    // A null list is allowed: the image tag then takes no width, as with an index outside the
    // list.
    render.SetImageList(nullptr);
    EXPECT_EQ(Width(QStringLiteral("<img src=\"idx:0\">")), 0);
}

TEST_F(HtmlRender, WidthLimitsWrapOnlyWhenAsked) {
    const QString text = QStringLiteral("один два три четыре");
    EXPECT_EQ(Height(text), LineHeight());
    EXPECT_EQ(Width(text), TextWidth(text));
    EXPECT_EQ(Height(text, 40), LineHeight()) << "word wrap is off";
    render.SetWordWrap(true);
    EXPECT_EQ(Height(text, 0), LineHeight()) << "width 0: no limit";
    // The limit is the width of one word, and no two words fit into it together, so the four words
    // take four lines.
    EXPECT_EQ(Height(text, TextWidth(QStringLiteral("четыре"))), 4 * LineHeight());
    // The rectangle is one pixel wider than two words, so the third wraps. CalcExtent keeps Left
    // and Top and pulls the other sides in to the text: Bottom goes from 1000 to two lines below
    // 7, and Right loses the spare pixel.
    TRect rect{5, 7, 5 + TextWidth(QStringLiteral("один два")) + 1, 1000};
    render.CalcExtent(&painter, QStringLiteral("один два три"), rect);
    EXPECT_EQ(rect.Left, 5);
    EXPECT_EQ(rect.Top, 7);
    EXPECT_EQ(rect.Bottom, 7 + 2 * LineHeight());
    EXPECT_EQ(rect.Right, 5 + TextWidth(QStringLiteral("один два")));
}

// A render keeps what it measured for later texts: after any earlier text its extents are those a
// new render gives, whatever fonts, devices and how many words came before.
TEST_F(HtmlRender, AnEarlierTextNeverChangesAnExtent) {
    QString manyFonts, manyWords;
    for (int size = 1; size <= 80; ++size) manyFonts += QStringLiteral("<font size=%1>w</font>").arg(size);
    for (int i = 0; i < 5000; ++i) manyWords += QStringLiteral("w%1 ").arg(i);
    struct Case {
        const char* name;
        QString before;
        QString html;
        int dpiBefore;  // of the device the earlier text was measured on
    };
    const Case cases[] = {
        {"a word in another style", QStringLiteral("Wide"), QStringLiteral("<b>Wide</b> Wide <i>Wide</i>"), 96},
        {"another size of the word", QStringLiteral("<font size=20>Wide</font>"), QStringLiteral("Wide"), 96},
        {"another resolution", QStringLiteral("Wide <font size=9>Wide</font>"),
         QStringLiteral("Wide <font size=9>Wide</font>"), 192},
        {"more fonts than are kept", manyFonts, manyFonts + QStringLiteral("<b>Wide</b>"), 96},
        {"more words than are kept", manyWords, QStringLiteral("w1 w4999 Wide"), 96},
    };
    auto on = [](int dpi) {
        QImage device(300, 100, QImage::Format_ARGB32);
        // QImage keeps its resolution in dots per metre and an inch is 0.0254 m: 96 dpi becomes
        // 3780 and 192 dpi becomes 7559.
        device.setDotsPerMeterX(qRound(dpi / 0.0254));
        device.setDotsPerMeterY(qRound(dpi / 0.0254));
        return device;
    };
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);  // in points: the resolution sets its pixels
    // The painter lives only inside the call, so the device is free again before the next
    // measurement starts on it. The width of 250 forces long texts to wrap, and the height is
    // large enough not to matter.
    auto extent = [&](THTMLRender& r, QImage& device, const QString& html) {
        QPainter p(&device);
        p.setFont(font);
        TRect rect{0, 0, 250, 100000};
        r.CalcExtent(&p, html, rect);
        return std::pair(rect.Right, rect.Bottom);
    };
    for (const Case& c : cases) {
        THTMLRender used, fresh;
        used.SetWordWrap(true);
        fresh.SetWordWrap(true);
        QImage earlier = on(c.dpiBefore), device = on(96);
        // The result is dropped on purpose: the call is there to fill what the used render keeps
        // before both renders measure the same text on the same device.
        extent(used, earlier, c.before);
        EXPECT_EQ(extent(used, device, c.html), extent(fresh, device, c.html)) << c.name;
    }
}

TEST_F(HtmlRender, LogicalFormsNeedTheTwoDimensionalSurface) {
    // On a plain QPainter the 2D forms do nothing: widths and heights are 0, the rectangle keeps
    // its values and RenderRect leaves all 20000 pixels white.
    EXPECT_EQ(render.CalcWidth2D(&painter, QStringLiteral("abc")), 0);
    EXPECT_EQ(render.CalcHeight2D(&painter, QStringLiteral("abc"), 10), 0);
    TRect2D rect{1, 2, 3, 4};
    render.CalcExtent(&painter, QStringLiteral("abc"), rect);
    EXPECT_EQ(rect, (TRect2D{1, 2, 3, 4})) << "unchanged";
    render.RenderRect(&painter, TRect2D{0, 0, 100, 100}, QStringLiteral("abc"), false);
    painter.end();
    EXPECT_EQ(CountPixels(image, kWhite), 200 * 100) << "an empty device rectangle";

    QImage surface = Canvas(200, 100);
    QPainter p(&surface);
    TCanvas2D canvas(&p);
    canvas.Transform().Scale(2);
    TFont2D font(QStringLiteral("DejaVu Sans"), 9);
    canvas.SetFont(font);
    QFont q(QStringLiteral("DejaVu Sans"));
    // 9 points at 192 dpi are 9 * 192 / 72 = 24 pixels, twice the 12 they take at 96 dpi, which
    // matches the scale of 2. Device metrics of this font divided by 2 give the logical extents
    // expected below.
    q.setPixelSize(MulDiv(9, 192, 72));
    const QFontMetrics fm(q, &surface);
    EXPECT_DOUBLE_EQ(render.CalcWidth2D(&canvas, QStringLiteral("abc")),
                     fm.horizontalAdvance(QStringLiteral("abc")) / 2.0);
    // Two lines of fm.height() device pixels, halved by the scale, come to one fm.height().
    EXPECT_DOUBLE_EQ(render.CalcHeight2D(&canvas, QStringLiteral("a<br>b"), 0), fm.height());
    render.SetWordWrap(true);
    EXPECT_DOUBLE_EQ(render.CalcHeight2D(&canvas, QStringLiteral("aa bb"), 1), fm.height())
        << "2 device pixels: a word a line";
    // The origin is logical and stays unscaled; only the measured text is divided by 2 before it
    // is added to 10 and 20.
    TRect2D r{10, 20, 1000, 1000};
    render.CalcExtent(&canvas, QStringLiteral("abc"), r);
    EXPECT_DOUBLE_EQ(r.right, 10 + fm.horizontalAdvance(QStringLiteral("abc")) / 2.0);
    EXPECT_DOUBLE_EQ(r.bottom, 20 + fm.height() / 2.0);
    EXPECT_FALSE(canvas.Locked()) << "the canvas is given back";

    canvas.CanvasLock();
    // A try block rather than EXPECT_THROW, because the message is checked too. ADD_FAILURE
    // reports the case in which nothing is thrown.
    try {
        render.RenderRect(&canvas, TRect2D{0, 0, 50, 50}, QStringLiteral("x"), false);
        ADD_FAILURE() << "drawing on a lent canvas";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("Canvas locked."), std::string::npos);
    }
    canvas.CanvasUnlock();
    // A null painter raises an assertion, unlike the 2D forms on a QPainter, which quietly give 0.
    EXPECT_THROW(render.CalcWidth(static_cast<QPainter*>(nullptr), QStringLiteral("x")), EAssertionFailed);
}

TEST_F(HtmlRender, LinksAreBlueAndShadowsGrey) {
    render.RenderRect(&painter, TRect{0, 0, 200, 50}, QStringLiteral("<a href=\"x\">ссылка</a> <shad>тень</shad>"),
                      false);
    painter.end();
    // The three exact colours are the link, the shadow and the shadowed word itself, which keeps
    // the black pen. The counts are lower bounds, so small differences in glyph shapes do not
    // matter.
    EXPECT_GT(CountPixels(image, 0xFF0000FF), 20);
    EXPECT_GT(CountPixels(image, 0xFF808080), 10);
    EXPECT_GT(CountPixels(image, 0xFF000000), 10);
}

TEST_F(HtmlRender, DrawingStaysInItsRectangle) {
    render.SetWordWrap(true);
    // Five words wrapped at 40 pixels need more than 12 pixels of height, so the drawing has to be
    // cut off at the rectangle.
    render.RenderRect(&painter, TRect{20, 20, 60, 32}, QStringLiteral("много слов в узком месте"), false);
    painter.end();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != kWhite) {
                // Right and Bottom are exclusive: columns 20 to 59 and rows 20 to 31 may be
                // painted.
                EXPECT_TRUE(x >= 20 && x < 60 && y >= 20 && y < 32) << x << ", " << y;
            }
}

// The subset, one line each: every tag, nested tags, an image, a link, word wrap and an unknown tag.
TEST_F(HtmlRender, GoldenSubset) {
    Begin(260, 230);
    const char* lines[] = {
        "<b>жирный</b> <i>курсив</i> <u>подчёркнутый</u> <s>зачёркнутый</s>",
        "<font color=\"#C00000\">красный</font> <font face=\"Courier New\">моноширинный</font> <font "
        "size=\"14\">крупный</font>",
        "<b>жирный <i>и курсив <u>и черта</u></i></b> обычный",
        "картинка <img src=\"idx:0\"> в строке, &lt;тег&gt; &amp; &quot;кавычки&quot;",
        "<a href=\"http://example.org\">ссылка</a> и <shad>тень</shad>",
        "<p align=\"right\">вправо</p>",
        "<x>неизвестный тег</x> как текст",
    };
    int y = 2;
    for (const char* line : lines) {
        const QString html = QString::fromUtf8(line);
        // A glyph missing from the font is reported here by name, before it shows up as an
        // unexplained difference in the picture.
        EXPECT_EQ(test::MissingGlyphs(painter.font(), html).toStdString(), "") << line;
        // Word wrap is still off here, so the height needs no width. The rectangle is exactly as
        // high as its text, and 4 pixels separate it from the next row.
        const int h = Height(html);
        render.RenderRect(&painter, TRect{2, y, 258, y + h}, html, false);
        y += h + 4;
    }
    render.SetWordWrap(true);
    const QString wrapped = QStringLiteral("Длинный текст переносится по словам в узком прямоугольнике");
    // The height is measured for 128, the width of the rectangle from 2 to 130. With another width
    // the lines could break differently and the last ones be cut off.
    render.RenderRect(&painter, TRect{2, y, 130, y + Height(wrapped, 128)}, wrapped, false);
    // The bar begins at 140, right of the wrapped text that ends at 130, so both share the same y.
    // It is filled first because the text drawn with the last argument true goes over it.
    painter.fillRect(QRect(140, y, 118, 20), QColor(0x33, 0x99, 0xFF));
    render.RenderRect(&painter, TRect{140, y, 258, y + 20}, QStringLiteral("<b>выбрано</b>"), true);
    painter.end();
    test::ExpectGolden(image, "html-subset.png");
}

}  // namespace
}  // namespace kiv
