/*
 * Tests the clipboard functions by placing data with the Replace and Append calls and reading it
 * back twice: as blocks by format number, and as the MIME data that other programs see. Replace
 * calls drop what was there, while Append calls add to it. The clipboard is shared by the whole
 * process, so the fixture empties it before each test. The last test carries tagged data through
 * it with a writer and a reader.
 */
#include "rtl/tools/streams/ClipboardStream.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QMimeData>

#include "../../../QtTestApp.h"
#include "../TempLog.h"
#include "rtl/tools/streams/StringBuilder.h"

namespace kiv {
namespace {

class ClipboardStreamTest : public ::testing::Test {
protected:
    void SetUp() override { testing::App().clipboard()->clear(); }
    static const QMimeData* Mime() { return QGuiApplication::clipboard()->mimeData(); }
    // The view need not end in a zero byte, so its length is passed along.
    static QByteArray Ours(std::string_view name) {
        return Mime()->data("application/x-kiv-" + QString::fromLatin1(name.data(), qsizetype(name.size())));
    }
    static QByteArray Block(uint32_t format) {
        QBuffer stream;
        GetClipboardMemoryStream(format, stream);
        // The stream comes back rewound, so a caller can read it from the start at once.
        EXPECT_EQ(stream.pos(), 0);
        return stream.data();
    }
    test::TempLog log_;
    std::string Log() const { return test::TempLog::Read(log_.LogFolder() + "Kiv.log"); }
};

// The Windows-style blocks end in a zero character, two bytes for Unicode and one for 1251, even
// for empty text; the UTF-8 MIME types carry none. Ё is U+0401, stored low byte first as 01 04,
// and A8 in 1251.
TEST_F(ClipboardStreamTest, TextIsPlacedAsUnicodeAnsiAndForOtherPrograms) {
    const struct {
        const char* text;
        QByteArray unicode, ansi;
    } cases[] = {
        {"", QByteArray(2, '\0'), QByteArray(1, '\0')},
        {"Ёж", QByteArray("\x01\x04\x36\x04\0\0", 6), QByteArray("\xA8\xE6\0", 3)},
    };
    for (const auto& c : cases) {
        ReplaceClipboardText(c.text);
        EXPECT_EQ(Block(CF_UNICODETEXT), c.unicode) << c.text;
        EXPECT_EQ(Block(CF_TEXT), c.ansi) << c.text;
        EXPECT_EQ(Mime()->data("text/plain;charset=windows-1251"), c.ansi);
        EXPECT_EQ(Mime()->data("text/plain;charset=utf-8"), QByteArray(c.text));
        EXPECT_EQ(Mime()->data("text/plain"), QByteArray(c.text));
    }
    EXPECT_EQ(GetClipboardAnsiText(), "\xA8\xE6");
    EXPECT_EQ(GetRawClipboardText(), "Ёж");
}

TEST_F(ClipboardStreamTest, AppendedTextKeepsTheOtherFormatsAndReplacedTextDoesNot) {
    const uint32_t f = RegisterClipboardFormat("Kiv Test Block");
    ReplaceClipboardMemory(f, "abc", 3);
    AppendClipboardText("x");
    EXPECT_EQ(Block(f), "abc");
    EXPECT_EQ(GetRawClipboardText(), "x");
    ReplaceClipboardText("y");
    EXPECT_TRUE(Block(f).isEmpty());
    ClearClipboard();
    EXPECT_EQ(GetRawClipboardText(), "");
}

// The two ends differ: leading control characters go but leading spaces stay, while both are
// removed at the end. One literal is split because \x1Fb would otherwise be read as a single
// escape.
TEST_F(ClipboardStreamTest, ClipboardTextIsTrimmed) {
    const struct {
        const char* raw;
        const char* trimmed;
    } cases[] = {
        {"\tabc  \r\n", "abc"},
        {"  a", "  a"},
        {"\x01\x1F"
         "b\x01 ",
         "b"},
        {" \t\r\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        ReplaceClipboardText(c.raw);
        EXPECT_EQ(GetRawClipboardText(), c.raw);
        EXPECT_EQ(GetClipboardText(), c.trimmed) << c.raw;
    }
}

// With no Unicode block present, the text is decoded from the 1251 block: C0 E1 gives "Аб". The
// final zero byte is not part of either result.
TEST_F(ClipboardStreamTest, AnsiTextAloneIsReadFrom1251) {
    ReplaceClipboardMemory(CF_TEXT, "\xC0\xE1\0", 3);
    EXPECT_EQ(GetClipboardAnsiText(), "\xC0\xE1");
    EXPECT_EQ(GetRawClipboardText(), "Аб");
}

TEST_F(ClipboardStreamTest, MemoryBufferNeedsAtLeastTheSizeAskedFor) {
    const uint32_t f = RegisterClipboardFormat("Kiv Test Block");
    ReplaceClipboardBuffer(f, "12345", 5);
    const struct {
        size_t size;
        bool ok;
    } cases[] = {{3, true}, {5, true}, {6, false}};
    for (const auto& c : cases) {
        // Seven dashes and a zero byte. A request for 3 bytes leaves "123----", and the refused
        // one for 6 leaves the buffer untouched.
        char buffer[8] = "-------";
        EXPECT_EQ(GetClipboardMemoryBuffer(f, buffer, c.size), c.ok) << c.size;
        EXPECT_EQ(std::string(buffer), c.ok ? std::string("12345", c.size) + std::string(7 - c.size, '-') : "-------");
    }
    char buffer[1];
    EXPECT_FALSE(GetClipboardMemoryBuffer(RegisterClipboardFormat("Kiv Test Absent"), buffer, 1));
    EXPECT_TRUE(Block(RegisterClipboardFormat("Kiv Test Absent")).isEmpty());
}

// The offsets count UTF-8 bytes from the start of the layout. The header takes 105 bytes and the
// prefix 122, so the fragment starts at 227. "<p>Щ.</p>" has 9 characters but 10 bytes and ends at
// 237; the 36 bytes of the suffix bring the end to 273. The text/html type carries the fragment
// without this frame.
TEST_F(ClipboardStreamTest, HtmlIsPlacedInTheClipboardLayoutAndBare) {
    const std::string prefix =
        "\r\n<html>\r\n<head>\r\n<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">\r\n</head>\r\n"
        "<body>\r\n<!--StartFragment-->";
    const std::string suffix = "<!--EndFragment-->\r\n</body>\r\n</html>";
    const struct {
        std::string fragment;
        const char* numbers;
    } cases[] = {
        {"", "StartHTML:0000000105\r\nEndHTML:0000000263\r\nStartFragment:0000000227\r\nEndFragment:0000000227\r\n"},
        {"<p>Щ.</p>",
         "StartHTML:0000000105\r\nEndHTML:0000000273\r\nStartFragment:0000000227\r\nEndFragment:0000000237\r\n"},
    };
    for (const auto& c : cases) {
        const std::string expected = "Version:1.0\r\n" + std::string(c.numbers) + prefix + c.fragment + suffix;
        EXPECT_EQ(HtmlClipboardLayout(c.fragment), expected);
        // Appending keeps other formats, so the blocks of the previous row are removed first.
        ClearClipboard();
        AppendClipboardHtml(c.fragment);
        EXPECT_EQ(Ours("html-format").toStdString(), expected);
        EXPECT_EQ(Mime()->data("text/html").toStdString(), c.fragment);
        EXPECT_EQ(Block(RegisterClipboardFormat(kHtmlFormatName)).toStdString(), expected);
    }
}

TEST_F(ClipboardStreamTest, SpreadsheetXmlIsPlacedAsUtf8BesideTheText) {
    ReplaceClipboardText("t");
    AppendClipboardXMLSpreadsheet("<Workbook>Лист</Workbook>");
    EXPECT_EQ(Ours("xml-spreadsheet"), QByteArray("<Workbook>Лист</Workbook>"));
    EXPECT_EQ(GetRawClipboardText(), "t");
}

TEST_F(ClipboardStreamTest, RefusedBlockIsLoggedAndPlacesNothing) {
    AppendClipboardMemory(0xFFFE, "x", 1);
    EXPECT_EQ(test::Count(Log(), "(AppendClipboardBuffer()): НЕВОЗМОЖНО УСТАНОВИТЬ CLIPBOARD DATA: "), 1u);
    SetClipboardLocale();  // taken and dropped: nothing to log
    // Counts over the whole log, so 1 is still the entry of the refused block above.
    EXPECT_EQ(test::Count(Log(), "НЕВОЗМОЖНО"), 1u);
}

TEST_F(ClipboardStreamTest, TaggedDataRoundTripsThroughTheClipboard) {
    TMemoryTaggedWriter writer;
    writer.PutString(5, "узел");
    writer.PutInt(7, -3);
    writer.SetClipboardByFormatName("Kiv Test Nodes");
    writer.SetClipboardByFormatName("");  // nothing

    // Registering the same name gives the number the writer used, which is how both sides agree on
    // a format.
    const uint32_t f = RegisterClipboardFormat("Kiv Test Nodes");
    TClipboardTaggedReader reader(f);
    EXPECT_EQ(reader.Format(), f);
    EXPECT_FALSE(reader.IsEmpty());
    ASSERT_EQ(reader.NextTag(), 5u);
    EXPECT_EQ(reader.GetString(), "узел");
    ASSERT_EQ(reader.NextTag(), 7u);
    EXPECT_EQ(reader.GetInt(), -3);
    EXPECT_EQ(reader.NextTag(), 0u);
    reader.Reset();
    EXPECT_EQ(reader.NextTag(), 5u);

    // The reader holds its own copy: the clipboard may change meanwhile.
    ClearClipboard();
    // The string under tag 5 was not read after Reset; NextTag skips an unread value.
    EXPECT_EQ(reader.NextTag(), 7u);

    const uint32_t absent = RegisterClipboardFormat("Kiv Test Absent");
    // Changing the format loads again from the clipboard, which lacks this one, so the earlier
    // copy is gone and reads return nothing.
    reader.SetFormat(absent);
    EXPECT_EQ(reader.Format(), absent);
    EXPECT_TRUE(reader.IsEmpty());
    EXPECT_EQ(reader.NextTag(), 0u);
    char byte;
    EXPECT_EQ(reader.Read(&byte, 1), 0u);
}

}  // namespace
}  // namespace kiv
