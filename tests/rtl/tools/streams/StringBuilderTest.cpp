/*
 * Appends text, numbers and code-page bytes to the Unicode and ANSI string builders and compares
 * what they give back, either as a string or as bytes saved to a device. Saved collects the output
 * in a memory buffer and Fixture loads the expected clipboard files. The chunk tests share
 * program-wide allocation counters, which have to be zeroed after the builder and the test text
 * exist and right before the append being measured.
 */
#include "rtl/tools/streams/StringBuilder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <clocale>
#include <memory>

#include "../../../support/CountingAllocations.h"
#include "../../../support/TestPaths.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

// An exception from save passes straight through, which the unpaired surrogate test relies on. The
// bytes are returned by value, so they outlive the local buffer.
QByteArray Saved(const std::function<void(QIODevice*)>& save) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    save(&out);
    return out.data();
}

// EXPECT instead of ASSERT, because ASSERT needs a function returning void. A missing file is
// recorded as a failure and yields an empty array.
QByteArray Fixture(const char* name) {
    QFile f(QString::fromStdString(kivtest::FixturesDir()) + "/html/" + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

TEST(StringBuilder, ChunkIsAddedOnlyWhenUnitsRemain) {
    // The first chunk lies inside the builder, so the object is large and is kept off the stack.
    auto b = std::make_unique<TUnicodeStringBuilder>();
    const std::u16string full(kStringChunkUnits, u'x');
    kivtest::gAllocations = 0;
    b->Append(full);
    EXPECT_EQ(kivtest::gAllocations.load(), 0u);
    EXPECT_EQ(b->GetLength(), kStringChunkUnits);
    b->Append(u"");
    EXPECT_EQ(kivtest::gAllocations.load(), 0u);
    b->Append(u"y");
    EXPECT_EQ(kivtest::gAllocations.load(), 1u);
    EXPECT_GE(kivtest::gLargestAllocation.load(), kStringChunkUnits * 2);
    EXPECT_EQ(b->GetLength(), kStringChunkUnits + 1);
    EXPECT_EQ(b->ToUnicodeString(), full + u"y");
}

TEST(StringBuilder, OneLargeAppendSpansChunksAndReadsBack) {
    std::u16string text(100000, u'a');
    // A running alphabet instead of one letter makes misplaced units visible: unit 27 is "b"
    // again.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(u'a' + i % 26);
    auto b = std::make_unique<TUnicodeStringBuilder>();
    kivtest::gAllocations = 0;
    b->Append(text);
    EXPECT_EQ(kivtest::gAllocations.load(), 3u);  // four chunks, the first inside the builder
    EXPECT_EQ(b->GetLength(), 100000u);
    EXPECT_EQ(b->ToUnicodeString(), text);

    auto copy = std::make_unique<TUnicodeStringBuilder>();
    // The leading "<" shifts the copy by one unit, so the chunk edges of source and target no
    // longer coincide.
    copy->Append(u"<").Append(*b).Append(u">");
    EXPECT_EQ(copy->ToUnicodeString(), u"<" + text + u">");
}

TEST(StringBuilder, ClearEmptiesAndFreesChunks) {
    auto b = std::make_unique<TUnicodeStringBuilder>();
    EXPECT_TRUE(b->IsEmpty());
    b->Append(std::u16string(kStringChunkUnits * 2 + 5, u'z'));
    EXPECT_FALSE(b->IsEmpty());
    b->Clear();
    EXPECT_TRUE(b->IsEmpty());
    EXPECT_EQ(b->GetLength(), 0u);
    b->Append(u"again");
    EXPECT_EQ(b->ToString(), "again");
}

TEST(StringBuilder, AppendOverloadsWriteCNumbers) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // setlocale returns a pointer to text that a later call may overwrite, hence the copy before
    // the locale is switched.
    const std::string saved = old ? old : "C";
    std::setlocale(LC_ALL, "ru_RU.UTF-8");  // a decimal comma where installed; "." is expected anyway
    auto b = std::make_unique<TUnicodeStringBuilder>();
    b->Append(-42).Append(u" ").Append(2.5).Append(" ").AppendID(12345).Append(" ").AppendID(9007199254740.0);
    // Byte 80 is "А" in 866 but "Ђ" in 1251, so the result shows that the code page given with the
    // bytes is used.
    b->Append(" ").Append(TAnsiText{"\xC0\xE1\xE2", 1251}).Append(" ").Append(TAnsiText{"\x80", 866});
    b->AppendFormat(" %d|%.2f|%s", 7, 1.5, "Жук");
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(b->ToString(), "-42 2.5 12345 9007199254740 Абв А 7|1.50|Жук");

    auto a = std::make_unique<TAnsiStringBuilder>();
    a->Append("Жук ").Append(3).Append(" ").Append(0.25).Append(" ").AppendID(77).Append(TAnsiText{"\xE0"});
    // Bytes given without a code page are taken as 1251 here: E0 reads back as "а" below.
    EXPECT_EQ(a->ToAnsiString(), "\xC6\xF3\xEA 3 0.25 77\xE0");
    EXPECT_EQ(a->ToString(), "Жук 3 0.25 77а");
    EXPECT_EQ(a->ToUnicodeString(), u"Жук 3 0.25 77а");
    // The length counts one byte per character: 3 + 1 + 1 + 1 + 4 + 1 + 2 + 1 = 14.
    EXPECT_EQ(a->GetLength(), 14u);
}

// A text with Cyrillic, CJK and a surrogate pair, long enough that the pair meets a piece edge.
std::u16string MixedText() {
    std::u16string t(1023, u'Ж');
    t += u"\U0001F600";  // units 1023 and 1024: the pair straddles the first piece's edge
    t += u"中文 text";
    return t;
}

TEST(StringBuilder, SaveToStreamInEachCodePage) {
    const std::u16string text = MixedText();
    auto b = std::make_unique<TUnicodeStringBuilder>();
    b->Append(text);

    const QString q = QString::fromStdU16String(text);
    EXPECT_EQ(Saved([&](QIODevice* s) { b->SaveToStream(s, 65001); }), q.toUtf8());
    const QByteArray utf16 = Saved([&](QIODevice* s) { b->SaveToStreamUnicode(s); });
    // The units are expected as they lie in memory, two bytes each, with no byte order mark in
    // front.
    EXPECT_EQ(utf16, QByteArray(reinterpret_cast<const char*>(text.data()), static_cast<qsizetype>(text.size() * 2)));

    // 1251 holds the Cyrillic; what it lacks becomes "?" (one per character, the pair included).
    const QByteArray ansi = Saved([&](QIODevice* s) { b->SaveToStreamAnsi(s); });
    // The 1,023 letters take one byte each, so position 1023 is the pair: one "?" for it and two
    // for the ideographs.
    EXPECT_EQ(ansi.mid(1023).toStdString(), "??? text");
    EXPECT_EQ(ansi.left(1023), QByteArray(1023, '\xC6'));
}

TEST(StringBuilder, IdeographsFillAWholePieceInUtf8) {
    // 1,024 ideographs are 3,072 bytes of UTF-8 in one piece.
    auto b = std::make_unique<TUnicodeStringBuilder>();
    b->Append(std::u16string(3000, u'中'));
    EXPECT_EQ(Saved([&](QIODevice* s) { b->SaveToStream(s, 65001); }).size(), 9000);
}

TEST(StringBuilder, PieceTheConverterCannotPlaceRaises) {
    auto b = std::make_unique<TUnicodeStringBuilder>();
    b->Append(u"ok\xD800");  // an unpaired surrogate has no UTF-8
    EXPECT_THROW(Saved([&](QIODevice* s) { b->SaveToStream(s, 65001); }), LastError);
}

TEST(StringBuilder, HtmlClipboardLayoutByteForByte) {
    auto empty = std::make_unique<TUnicodeStringBuilder>();
    EXPECT_EQ(Saved([&](QIODevice* s) { empty->SaveToHtmlUtf8ClipboardFormat(s); }), Fixture("empty.html"));

    auto ten = std::make_unique<TUnicodeStringBuilder>();
    // Four ASCII bytes and three Cyrillic letters of two bytes each make the ten bytes of the
    // fixture's name.
    ten->Append("abc Жжж");
    const QByteArray expected = Fixture("ten-bytes.html");
    EXPECT_EQ(Saved([&](QIODevice* s) { ten->SaveToHtmlUtf8ClipboardFormat(s); }), expected);

    auto ansi = std::make_unique<TAnsiStringBuilder>();
    ansi->Append("abc Жжж");
    EXPECT_EQ(Saved([&](QIODevice* s) { ansi->SaveToHtmlUtf8ClipboardFormat(s); }), expected);

    QBuffer source;
    source.setData(QByteArray("abc Жжж"));
    source.open(QIODevice::ReadOnly);
    source.seek(5);  // copied from its start whatever the position
    EXPECT_EQ(Saved([&](QIODevice* s) { Utf8StreamToHtmlUtf8ClipboardFormat(&source, s); }), expected);
    EXPECT_FALSE(expected.contains('\0'));
}

}  // namespace
}  // namespace kiv
