/*
 * Places data on the Qt clipboard through sessions and checks what can be read back. A session
 * takes a format either as ready bytes or as a callback that renders them later. Once it has
 * closed, the tests look at the result from two sides: as numbered formats through ReadFormat and
 * ListFormats, and as the MIME data any Qt program would see. The clipboard is shared by the whole
 * process, so the fixture clears it before each test.
 */
#include "platform/clip/Clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kiv::platform::clip {
namespace {

// The platform variable has to be set before the application is constructed, because Qt reads it
// there; a value already in the environment wins. Qt keeps references to argc and argv, hence
// their static storage, and the application itself is created once and never deleted.
QGuiApplication& App() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "clip-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override { App().clipboard()->clear(); }

    // Places what fill places in one session; the session's result.
    template <class F>
    static bool Place(bool keep, F fill) {
        // When Open fails, fill is not run. With keep set, formats placed earlier stay beside the
        // new ones; without it they are replaced.
        TClipSession session;
        std::string error;
        if (!session.Open(keep, error)) return false;
        fill(session);
        return session.Close(error);
    }
    // The bytes include the terminating zero: "abc" becomes four units, 8 bytes. QByteArray copies
    // them, so the local string may go.
    static QByteArray Utf16(std::u16string_view text) {
        std::u16string withZero(text);
        withZero.push_back(u'\0');
        return QByteArray(reinterpret_cast<const char*>(withZero.data()), qsizetype(withZero.size() * 2));
    }
};

TEST_F(ClipboardTest, RegisteredNamesKeepTheirNumberAndMimeType) {
    const uint32_t html = RegisterClipboardFormat("HTML Format");
    EXPECT_GE(html, kFirstRegisteredFormat);
    EXPECT_EQ(RegisterClipboardFormat("HTML Format"), html);
    // Names that reduce to one MIME type share one number, so case and the dash make no difference
    // here.
    EXPECT_EQ(RegisterClipboardFormat("html-format"), html);  // the same MIME type
    const uint32_t xml = RegisterClipboardFormat("XML Spreadsheet");
    EXPECT_NE(xml, html);
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
    const struct {
        uint32_t format;
        const char* mime;
    } cases[] = {
        {CF_UNICODETEXT, "text/plain;charset=utf-8"},
        {CF_TEXT, "text/plain;charset=windows-1251"},
        {html, "application/x-kiv-html-format"},
        {xml, "application/x-kiv-xml-spreadsheet"},
        {CF_LOCALE, ""},
        {0xFFFF, ""},  // nobody registered it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MimeTypeOf(c.format), QString::fromLatin1(c.mime)) << c.format;
        if (*c.mime) {
            EXPECT_EQ(FormatOfMimeType(QString::fromLatin1(c.mime)), c.format) << c.mime;
        }
    }
    // Text without a charset counts as Unicode text, but text/html does not stand for the
    // registered "HTML Format", which travels under its own x-kiv type. A prefixed type with an
    // unregistered name, or with no name, gives 0.
    EXPECT_EQ(FormatOfMimeType("text/plain"), CF_UNICODETEXT);
    EXPECT_EQ(FormatOfMimeType("text/html"), 0u);
    EXPECT_EQ(FormatOfMimeType("application/x-kiv-Not-Ours"), 0u);
    EXPECT_EQ(FormatOfMimeType("application/x-kiv-"), 0u);
}

TEST_F(ClipboardTest, UnicodeTextIsOfferedAsUtf8AndReadBackWithItsZero) {
    ASSERT_TRUE(Place(false, [](TClipSession& s) { EXPECT_TRUE(s.Put(CF_UNICODETEXT, Utf16(u"Привет"))); }));
    const QMimeData* mime = App().clipboard()->mimeData();
    // The zero is dropped on the way out, leaving the 12 UTF-8 bytes of the word, and ReadFormat
    // puts it back.
    EXPECT_EQ(mime->data("text/plain;charset=utf-8"), QByteArray("Привет"));
    EXPECT_EQ(mime->data("text/plain"), QByteArray("Привет"));
    QByteArray back;
    ASSERT_EQ(ReadFormat(CF_UNICODETEXT, back), TReadResult::Ok);
    EXPECT_EQ(back, Utf16(u"Привет"));
    // No CF_TEXT is derived from the Unicode text. The buffer still held the previous read, so
    // Absent must also empty it.
    EXPECT_EQ(ReadFormat(CF_TEXT, back), TReadResult::Absent);
    EXPECT_TRUE(back.isEmpty());
    // Two MIME types are offered, yet they count as one format.
    EXPECT_EQ(ListFormats(), std::vector<uint32_t>{CF_UNICODETEXT});
}

TEST_F(ClipboardTest, PlainTextOfAnotherOwnerReadsAsUnicodeText) {
    // Qt's own setText involves no session, so the read has to manage with data the module did not
    // place.
    App().clipboard()->setText("abc");
    QByteArray back;
    ASSERT_EQ(ReadFormat(CF_UNICODETEXT, back), TReadResult::Ok);
    EXPECT_EQ(back, Utf16(u"abc"));
}

TEST_F(ClipboardTest, AppendKeepsOurFormatsAndReplaceDropsThem) {
    const uint32_t a = RegisterClipboardFormat("Kiv Test A"), b = RegisterClipboardFormat("Kiv Test B");
    ASSERT_TRUE(Place(false, [&](TClipSession& s) { s.Put(a, "one"); }));
    ASSERT_TRUE(Place(true, [&](TClipSession& s) { s.Put(b, "two"); }));
    EXPECT_EQ(ListFormats(), (std::vector<uint32_t>{a, b}));
    ASSERT_TRUE(Place(false, [&](TClipSession& s) { s.Put(b, "three"); }));
    EXPECT_EQ(ListFormats(), std::vector<uint32_t>{b});
    QByteArray back;
    EXPECT_EQ(ReadFormat(a, back), TReadResult::Absent);
    ASSERT_EQ(ReadFormat(b, back), TReadResult::Ok);
    EXPECT_EQ(back, "three");
    // Emptying inside a session that kept the formats drops them too.
    ASSERT_TRUE(Place(true, [&](TClipSession& s) {
        s.Empty();
        s.Put(a, "four");
    }));
    EXPECT_EQ(ListFormats(), std::vector<uint32_t>{a});
}

TEST_F(ClipboardTest, RefusedFormatsPlaceNothing) {
    // A refused format does not fail its session: Place still returns true, and the clipboard just
    // ends up without formats.
    ASSERT_TRUE(Place(false, [](TClipSession& s) {
        EXPECT_FALSE(s.Put(0xFFFE, "x"));
        EXPECT_FALSE(s.PutDelayed(0xFFFE, {}));
        EXPECT_TRUE(s.Put(CF_LOCALE, QByteArray(4, '\0')));  // taken and dropped
    }));
    EXPECT_TRUE(ListFormats().empty());
}

TEST_F(ClipboardTest, DelayedFormatIsRenderedOnceWhenAskedFor) {
    const uint32_t d = RegisterClipboardFormat("Kiv Test Delayed");
    int renders = 0;
    ASSERT_TRUE(Place(false, [&](TClipSession& s) {
        s.Put(CF_UNICODETEXT, Utf16(u"t"));
        // The callback runs after the session has closed, so what it captures by reference must
        // live until the rendering.
        s.PutDelayed(d, [&](uint32_t format, QByteArray& data) {
            ++renders;
            data = "late " + QByteArray::number(format);
            return true;
        });
    }));
    EXPECT_EQ(ListFormats(), (std::vector<uint32_t>{CF_UNICODETEXT, d}));
    // Neither closing the session nor listing the formats triggers the rendering; the first read
    // does, and the second one reuses its bytes.
    EXPECT_EQ(renders, 0);
    QByteArray back;
    for (int paste = 0; paste < 2; ++paste) {
        ASSERT_EQ(ReadFormat(d, back), TReadResult::Ok);
        EXPECT_EQ(back, "late " + QByteArray::number(d));
    }
    EXPECT_EQ(renders, 1);
}

TEST_F(ClipboardTest, DelayedFormatsAreRenderedBeforeTheProgramEnds) {
    const uint32_t d = RegisterClipboardFormat("Kiv Test Delayed"), e = RegisterClipboardFormat("Kiv Test Refused");
    std::vector<uint32_t> rendered;
    // Each call is recorded, a declined one too, which is how the order and the number of
    // renderings can be checked.
    auto render = [&](uint32_t format, QByteArray& data) {
        rendered.push_back(format);
        data = "x";
        return format == d;  // the other one declines
    };
    ASSERT_TRUE(Place(false, [&](TClipSession& s) {
        s.PutDelayed(d, render);
        s.PutDelayed(e, render);
    }));
    ASSERT_TRUE(RenderDelayedFormats());
    EXPECT_EQ(rendered, (std::vector<uint32_t>{d, e}));
    EXPECT_EQ(ListFormats(), std::vector<uint32_t>{d});  // a declined format is no longer offered
    QByteArray back;
    ASSERT_EQ(ReadFormat(d, back), TReadResult::Ok);
    EXPECT_EQ(rendered.size(), 2u);  // not rendered again
    App().clipboard()->setText("not ours");
    // With another owner's text on the clipboard there is nothing of ours to render, and the
    // result is false.
    EXPECT_FALSE(RenderDelayedFormats());
}

}  // namespace
}  // namespace kiv::platform::clip
