// What the module tells of stored bytes without a document: whether they are one, their plain
// text and their anchors, for documents the model writes and for streams spelled out entry by
// entry (links, damaged records, a body section that is not the first outer item).
#include "modules/pagora/model/dd_presentation.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <functional>
#include <string>
#include <vector>

#include "../../../support/TestPaths.h"
#include "DocumentBuilder.h"
#include "rtl/tools/text/StringConversions.h"

namespace pagora::test {
namespace {

using kiv::TMemoryTaggedWriter;

// The open check is not fatal: when the file cannot be opened the failure is recorded and the test
// goes on with an empty vector. The bytes are copied out, so the result does not depend on the
// QByteArray.
std::vector<uint8_t> Golden(const char* name) {
    QFile file(QString::fromStdString(kivtest::FixturesDir() + "/pagora/" + name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QByteArray bytes = file.readAll();
    return {bytes.begin(), bytes.end()};
}

// Goes through the model's own saving, so these cases check that the presenter reads what the
// model writes, while Spelled gives control of each entry, including ones the model might not
// produce.
std::vector<uint8_t> Built(const std::function<void(Builder&)>& build) {
    TDocumentText doc;
    Builder builder(doc);
    build(builder);
    return Saved(doc);
}

// A document of the signature and a body of the entries that fill writes.
std::vector<uint8_t> Spelled(const std::function<void(TMemoryTaggedWriter&)>& fill) {
    TMemoryTaggedWriter body;
    fill(body);
    TMemoryTaggedWriter outer;
    // The order is what makes this a document: the signature, then an empty item 1, then the
    // stream that is its record. The cases below that break this order expect a refusal.
    outer.PutEmpty(kiv::TagKivoraMTDSignature);
    outer.PutEmpty(1);
    outer.PutStream(body);
    return outer.ToByteArray();
}

// The paragraph mark is the presence of item 4, which has no value. An entry that continues a
// paragraph therefore leaves the item out instead of storing a false.
void TextEntry(TMemoryTaggedWriter& body, const std::string& text, bool newParagraph) {
    PutEntry(body, 1, [&](TMemoryTaggedWriter& r) {
        r.PutString(1, text);
        if (newParagraph) r.PutEmpty(4);
    });
}
// A hyperlink keeps its text under 4; its own new-paragraph mark (7) starts no line here.
void LinkEntry(TMemoryTaggedWriter& body, const std::string& text) {
    // Item numbers have meaning only within their kind of entry: 4 is the text here, but the
    // paragraph mark in a text entry.
    PutEntry(body, 4, [&](TMemoryTaggedWriter& r) {
        r.PutDouble(1, 70);
        r.PutString(4, text);
        r.PutEmpty(7);
    });
}
// Carries no paragraph mark, so its text goes on the line already begun, as "план" does after
// "Схема: ".
void SchemeEntry(TMemoryTaggedWriter& body, const std::string& text) {
    PutEntry(body, 9, [&](TMemoryTaggedWriter& r) { r.PutString(1, text); });
}
// An empty name is left out altogether, so a nameless checkpoint is one without item 2, not one
// with an empty string there.
void CheckpointEntry(TMemoryTaggedWriter& body, int32_t number, const std::string& name) {
    PutEntry(body, 10, [&](TMemoryTaggedWriter& r) {
        r.PutInt(1, number);
        if (!name.empty()) r.PutString(2, name);
    });
}

// The bytes are given as a function so that fixtures are read and documents built inside the
// running test. The checks in Golden then fail the case that needs the file, not the registration
// of the suite.
struct IsDocumentCase {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    bool expected;
};

class IsDocument : public ::testing::TestWithParam<IsDocumentCase> {};

TEST_P(IsDocument, AnswersForTheBytes) { EXPECT_EQ(IsStoredDocument(GetParam().bytes()), GetParam().expected); }

// The last argument turns each case's name into part of the test's name, so names must be unique
// within the suite and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Presenter, IsDocument,
    ::testing::Values(
        IsDocumentCase{"nothing", [] { return std::vector<uint8_t>{}; }, false},
        IsDocumentCase{"five_bytes",
                       [] {
                           // Ends on 202, the byte that opens a record in the cut-short test
                           // further down, with neither a length nor content after it.
                           return std::vector<uint8_t>{150, 0, 1, 0, 202};
                       },
                       false},
        IsDocumentCase{"signature_without_a_body",
                       [] {
                           TMemoryTaggedWriter w;
                           // The signature alone is not enough: what follows it is an item 2 full
                           // of bytes where the body's item 1 would have to stand.
                           w.PutEmpty(kiv::TagKivoraMTDSignature);
                           w.PutBytes(2, std::vector<uint8_t>(146, 7));
                           return w.ToByteArray();
                       },
                       false},
        IsDocumentCase{"body_section_without_its_record",
                       [] {
                           TMemoryTaggedWriter w;
                           w.PutEmpty(kiv::TagKivoraMTDSignature);
                           // Item 1 announces the body, but an integer follows instead of a
                           // stream, so the section has no record to read and the answer is false.
                           w.PutEmpty(1);
                           w.PutInt(3, 9);
                           return w.ToByteArray();
                       },
                       false},
        IsDocumentCase{"text_bytes", [] { return std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f', 'g'}; }, false},
        IsDocumentCase{"cut_in_the_middle",
                       [] {
                           // The same file uncut is expected to be a document in golden_rich, so
                           // the refusal here comes from the cut alone.
                           std::vector<uint8_t> bytes = Golden("rich.bin");
                           bytes.resize(12);
                           return bytes;
                       },
                       false},
        IsDocumentCase{"golden_rich", [] { return Golden("rich.bin"); }, true},
        IsDocumentCase{"golden_pictures", [] { return Golden("pictures.bin"); }, true},
        IsDocumentCase{"spelled_out", [] { return Spelled([](TMemoryTaggedWriter& b) { TextEntry(b, "x", true); }); },
                       true}),
    [](const auto& info) { return std::string(info.param.name); });

struct TextCase {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    // The limit is applied between texts and never cuts one: with 5, the ten letters of
    // "абвгдежзик" come back whole and "..." stands for the rest. Reaching it exactly counts too,
    // so "abcde" followed by "fgh" gives "abcde...".
    int32_t maxLength;
    std::string expected;
};

class SimplePresentation : public ::testing::TestWithParam<TextCase> {};

TEST_P(SimplePresentation, GivesThePlainText) {
    EXPECT_EQ(StoredDocumentText(GetParam().bytes(), GetParam().maxLength), GetParam().expected);
}

// Lines are joined by "\r\n", with none before the first. In the Builder calls a last argument of
// true continues the paragraph, the opposite sense of newParagraph in TextEntry: " и дальше" stays
// on the line of "Первый", and "Второй" starts the next.
INSTANTIATE_TEST_SUITE_P(
    Presenter, SimplePresentation,
    ::testing::Values(
        TextCase{"text_bytes_in_1251",
                 [] {
                     // Bytes that are not a stored document are taken as text instead of giving an
                     // empty result. The literal is converted first, so the presenter has to
                     // decode the code page to get it back.
                     const std::string ansi = kiv::StringToAnsi("Простой текст");
                     return std::vector<uint8_t>(ansi.begin(), ansi.end());
                 },
                 1000, "Простой текст"},
        TextCase{"text_bytes_compact_utf8",
                 [] {
                     // Greek capital omega has no place in code page 1251, so this passes only if
                     // the compact form is told apart from the single-byte text of the case above.
                     const std::string compact = kiv::ToCompactString("Ωμέγα");
                     return std::vector<uint8_t>(compact.begin(), compact.end());
                 },
                 1000, "Ωμέγα"},
        TextCase{
            "paragraphs_start_lines",
            [] { return Built([](Builder& b) { b.Text("Первый").Text(" и дальше", 0, 0, true).Text("Второй"); }); },
            1000, "Первый и дальше\r\nВторой"},
        TextCase{"first_texts_beyond_the_maximum",
                 [] { return Built([](Builder& b) { b.Text("абвгдежзик").Text("лмно", 0, 0, true).Text("прст"); }); },
                 5, "абвгдежзик..."},
        TextCase{"the_maximum_reached_exactly", [] { return Built([](Builder& b) { b.Text("abcde").Text("fgh"); }); },
                 5, "abcde..."},
        TextCase{"links_and_schemes_included",
                 [] {
                     // The first text begins a paragraph yet puts no break in front, since nothing
                     // precedes it. The mark on "Схема: " gives the one "\r\n" expected, and the
                     // link and the scheme each join the line before them.
                     return Spelled([](TMemoryTaggedWriter& b) {
                         TextEntry(b, "См. ", true);
                         LinkEntry(b, "раздел");
                         TextEntry(b, "Схема: ", true);
                         SchemeEntry(b, "план");
                     });
                 },
                 1000, "См. раздел\r\nСхема: план"},
        TextCase{"text_outside_1251_whole", [] { return Built([](Builder& b) { b.Text("Ω 日本 ✓"); }); }, 1000,
                 "Ω 日本 ✓"},
        TextCase{"empty_texts_and_other_items_add_nothing",
                 [] {
                     return Spelled([](TMemoryTaggedWriter& b) {
                         TextEntry(b, "", true);
                         // A bare item with no record after it: the walk must step over it without
                         // taking the next entry for its record. The paragraph begun by the empty
                         // text also leaves no break, as no text has been shown yet.
                         b.PutEmpty(8);
                         PutEntry(b, 6, [](TMemoryTaggedWriter& r) { r.PutInt(1, 3); });
                         TextEntry(b, "после", true);
                     });
                 },
                 1000, "после"},
        TextCase{"a_paragraph_begun_by_an_empty_text_starts_its_line_at_its_first_text",
                 [] {
                     // The break is owed from the empty text until there is something to show.
                     // "один" is out, the empty text begins a paragraph, "два" has no mark of its
                     // own but still gets the "\r\n", and " три" then continues that line.
                     return Spelled([](TMemoryTaggedWriter& b) {
                         TextEntry(b, "один", false);
                         TextEntry(b, "", true);
                         TextEntry(b, "два", false);
                         TextEntry(b, " три", false);
                     });
                 },
                 1000, "один\r\nдва три"},
        TextCase{"plain_text_imported",
                 [] {
                     TDocumentText doc;
                     // Both "\r\n" and a lone "\n" end a paragraph on import, and the stored text
                     // then shows the two alike, as "\r\n".
                     doc.LoadTextData("первая\r\nвторая\nтретья");
                     return Saved(doc);
                 },
                 1000, "первая\r\nвторая\r\nтретья"},
        TextCase{"a_record_that_is_no_stream_ends_the_walk",
                 [] {
                     return Spelled([](TMemoryTaggedWriter& b) {
                         TextEntry(b, "целое", true);
                         b.PutEmpty(1);
                         // The record's framing is sound but its content does not read as a
                         // stream. The walk ends there and keeps "целое"; it does not skip ahead
                         // to the intact entry that follows.
                         b.PutBytes(kiv::TagStream, std::vector<uint8_t>{1, 200, 'x'});
                         TextEntry(b, "не видно", true);
                     });
                 },
                 1000, "целое"},
        TextCase{"a_body_record_cut_short_shows_nothing",
                 [] {
                     std::vector<uint8_t> bytes = Spelled([](TMemoryTaggedWriter& b) {
                         TextEntry(b, "один", true);
                         TextEntry(b, std::string(300, 'z'), true);
                     });
                     // The cut falls inside the 300 letters of the second text, but it also leaves
                     // the body's own record shorter than its stated length. The body is then
                     // refused as a whole, so even the intact "один" is not shown.
                     bytes.resize(bytes.size() - 10);
                     return bytes;
                 },
                 1000, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An entry whose record claims more bytes than the body holds ends the walk after the texts before.
TEST(SimplePresentationFaults, AnEntryCutShortEndsTheWalkWithTheTextsBefore) {
    TMemoryTaggedWriter body;
    TextEntry(body, "один", true);
    std::vector<uint8_t> bodyBytes = body.ToByteArray();
    bodyBytes.push_back(1);    // an entry of kind 1
    bodyBytes.push_back(0);    // with no data
    bodyBytes.push_back(202);  // and a record that claims 100 bytes it has not
    bodyBytes.push_back(100);
    TMemoryTaggedWriter outer;
    outer.PutEmpty(kiv::TagKivoraMTDSignature);
    outer.PutEmpty(1);
    // The damaged body is wrapped with its true length, so the outer record is sound and the fault
    // shows only when the walk reaches the last entry. That is why "один" survives here, unlike
    // when the body record itself is cut.
    outer.PutBytes(kiv::TagStream, bodyBytes);
    EXPECT_EQ(StoredDocumentText(outer.ToByteArray(), 1000), "один");
}

struct AnchorsCase {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    int stopAfter;  // the visitor stops at that call; 0: never
    std::vector<std::string> expected;
};

class EnumAnchors : public ::testing::TestWithParam<AnchorsCase> {};

TEST_P(EnumAnchors, HandsEachAnchorInOrder) {
    std::vector<std::string> seen;
    EnumStoredAnchors(GetParam().bytes(), [&](const kiv::TAnchor& anchor, bool& stop) {
        seen.push_back(std::to_string(anchor.id) + ":" + anchor.description);
        // Set on every call, to false until the count matches. The count is at least 1 by now, so
        // a stopAfter of 0 can never match.
        stop = static_cast<int>(seen.size()) == GetParam().stopAfter;
    });
    EXPECT_EQ(seen, GetParam().expected);
}

// A nameless checkpoint is titled by one text only: number 3 takes "Заголовок" and leaves "потом"
// alone, and "до", which stands before it, is not considered.
INSTANTIATE_TEST_SUITE_P(
    Presenter, EnumAnchors,
    ::testing::Values(
        AnchorsCase{
            "no_checkpoints", [] { return Built([](Builder& b) { b.Text("без якорей").Text("совсем"); }); }, 0, {}},
        AnchorsCase{
            "a_nameless_checkpoint_takes_the_next_text",
            [] { return Built([](Builder& b) { b.Text("до").Checkpoint("", "3").Text("Заголовок").Text("потом"); }); },
            0,
            {"3:Заголовок"}},
        AnchorsCase{"named_checkpoints_and_a_link_as_title",
                    [] {
                        // Covers the ways to a title: a stored name wins over the text that
                        // follows, an empty text is passed over in favour of the link after it,
                        // and number 7, with nothing behind it, is still handed over with an empty
                        // description.
                        return Spelled([](TMemoryTaggedWriter& b) {
                            CheckpointEntry(b, 1, "Начало");
                            TextEntry(b, "текст", true);
                            CheckpointEntry(b, 2, "");
                            TextEntry(b, "", true);
                            LinkEntry(b, "ссылка");
                            CheckpointEntry(b, 7, "");
                        });
                    },
                    0,
                    {"1:Начало", "2:ссылка", "7:"}},
        AnchorsCase{"a_visitor_that_stops",
                    [] {
                        // The third checkpoint is intact, so its absence from the result shows
                        // that the walk obeyed the stop set in the second call.
                        return Spelled([](TMemoryTaggedWriter& b) {
                            CheckpointEntry(b, 1, "раз");
                            CheckpointEntry(b, 2, "два");
                            CheckpointEntry(b, 3, "три");
                        });
                    },
                    2,
                    {"1:раз", "2:два"}},
        AnchorsCase{"a_damaged_checkpoint_record_ends_the_walk",
                    [] {
                        return Spelled([](TMemoryTaggedWriter& b) {
                            CheckpointEntry(b, 1, "раз");
                            b.PutEmpty(10);
                            // The record does not read as a checkpoint. Anchors already handed
                            // over stand, nothing is thrown, and the sound checkpoint 3 behind it
                            // is not reached.
                            b.PutBytes(kiv::TagStream, std::vector<uint8_t>{1, 9, 0});
                            CheckpointEntry(b, 3, "три");
                        });
                    },
                    0,
                    {"1:раз"}},
        AnchorsCase{"the_rich_golden_document", [] { return Golden("rich.bin"); }, 0, {"17:Первый абзац"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Damaged records end the walk quietly in the cases above; an exception from the visitor must not
// be treated the same way, or callers would take a failed visit for a finished one.
TEST(EnumAnchorsVisitor, WhatTheVisitorRaisesReachesTheCaller) {
    const std::vector<uint8_t> bytes = Spelled([](TMemoryTaggedWriter& b) { CheckpointEntry(b, 1, "раз"); });
    EXPECT_THROW(EnumStoredAnchors(bytes, [](const kiv::TAnchor&, bool&) { throw kiv::Exception("стоп"); }),
                 kiv::Exception);
}

}  // namespace
}  // namespace pagora::test
