// The search behind the find panel: the bodies of the search for a table of criteria (golden
// bytes), the two reply forms, the misspelt words of a content with a checker double, and the
// node lists of export files made here (good, without signature, cut, with a false size).
#include "kiv/tree/find/FindInTree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <set>
#include <string>
#include <vector>

#include "../../NodeDoubles.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/zip/ZipIO.h"

namespace kiv {
namespace {

using test::Describe;
using test::TItems;

// Gives a double in the same form as Describe prints it: it is written as item 1 of a stream, and
// the leading "1:" is cut off. The expected strings are thus built from the very bytes of the
// number.
std::string Hex(double d) { return Describe(TItems().Dbl(1, d).Bytes()).substr(2); }

// An executor over a scripted session: the sync double records what is sent and answers with the
// reply a test puts into it, so no server is needed. The executor is given a bare session pointer
// and is declared last, so it is destroyed before the session.
struct Rig {
    ComPtr<test::TRecordingSync> sync{new test::TRecordingSync};
    ComPtr<test::TScriptedSession> session{new test::TScriptedSession};
    std::unique_ptr<TRequestExecutor> executor;
    Rig() {
        session->sync = sync;
        executor = std::make_unique<TRequestExecutor>(session.Get(), nullptr);
    }
};

TEST(FindInTree, TheCriteriaGiveTheBodyOfTheSearch) {
    // Each case changes the default criteria through set and passes rows as the listed nodes. The
    // expected string is the request code, the node id and a colon, then each item as its tag and
    // its bytes in hex.
    struct TCase {
        const char* name;
        std::function<void(TFindCriteria&)> set;
        std::vector<double> rows;
        std::string sent;  // "none" when nothing goes to the server
    };
    // Five letters make five bytes in this code page, one for each. The same bytes stand in item
    // 56 when the search is by content.
    const std::string name = "4:cef2f7b8f2";  // "Отчёт" in 1251
    // Numbers appear with the low byte first, so a size of 300, or 0x12c, reads 2c010000. Item 55
    // holds the comparison: -1 for at most, 1 for at least and 0 for equal. A size that is no
    // number, such as "12kb", is sent as 0, while an unknown compare item drops the size test
    // altogether.
    const TCase cases[] = {
        {"by name", [](TFindCriteria&) {}, {}, "37 0: " + name + " 57: 2: 59:"},
        {"by content",
         [](TFindCriteria& c) { c.ByName = false, c.ByContent = true; },
         {},
         "37 0: 57: 56:cef2f7b8f2 2: 59:"},
        {"no text criterion", [](TFindCriteria& c) { c.ByName = false; }, {}, "37 0: 57: 2: 59:"},
        {"strict", [](TFindCriteria& c) { c.Strict = true; }, {}, "37 0: 67: " + name + " 57: 2: 59:"},
        {"in trash", [](TFindCriteria& c) { c.InTrash = true; }, {}, "37 0: 66: " + name + " 57: 2: 59:"},
        {"regexp", [](TFindCriteria& c) { c.RegExp = true; }, {}, "37 0: 68: " + name + " 57: 2: 59:"},
        {"from the current node",
         [](TFindCriteria& c) { c.FromCurrentNode = true; },
         {},
         "37 9: " + name + " 57: 2: 59:"},
        {"types",
         [](TFindCriteria& c) {
             // The types travel in one item, four bytes each: 9 and 10 become 09000000 and
             // 0a000000 side by side.
             c.NodeTypes = {9, 10};
         },
         {},
         "37 0: " + name + " 57: 2:090000000a000000 59:"},
        {"at most",
         [](TFindCriteria& c) { c.BySize = true, c.SizeCompare = 0, c.SizeText = "300"; },
         {},
         "37 0: " + name + " 57: 2: 55:ffffffff 6:2c010000 59:"},
        {"at least, not a number",
         [](TFindCriteria& c) { c.BySize = true, c.SizeText = "12kb"; },
         {},
         "37 0: " + name + " 57: 2: 55:01000000 6:00000000 59:"},
        {"equal",
         [](TFindCriteria& c) { c.BySize = true, c.SizeCompare = 2, c.SizeText = "7"; },
         {},
         "37 0: " + name + " 57: 2: 55:00000000 6:07000000 59:"},
        {"another compare item: no size test",
         [](TFindCriteria& c) { c.BySize = true, c.SizeCompare = 3; },
         {},
         "37 0: " + name + " 57: 2: 59:"},
        {"size unchecked",
         [](TFindCriteria& c) { c.SizeCompare = 0, c.SizeText = "5"; },
         {},
         "37 0: " + name + " 57: 2: 59:"},
        {"dates with an end",
         [](TFindCriteria& c) { c.ByDate = true, c.DateKinds = 5, c.BeginDate = 25, c.EndDate = 35; },
         {},
         "37 0: " + name + " 57: 2: 60:05000000 53:" + Hex(25) + " 54:" + Hex(35) + " 59:"},
        {"dates without an end",
         [](TFindCriteria& c) { c.ByDate = true, c.BeginDate = 25; },
         {},
         "37 0: " + name + " 57: 2: 60:03000000 53:" + Hex(25) + " 59:"},
        {"dates unchecked",
         [](TFindCriteria& c) { c.BeginDate = 25, c.EndDate = 35; },
         {},
         "37 0: " + name + " 57: 2: 59:"},
        {"over the found nodes",
         [](TFindCriteria& c) { c.OnlyFoundNodes = true; },
         {1, 2},
         "37 0: " + name + " 57: 2: 59: 69:" + Hex(1) + Hex(2)},
        {"rows without the option", [](TFindCriteria&) {}, {1, 2}, "37 0: " + name + " 57: 2: 59:"},
        {"over no found nodes", [](TFindCriteria& c) { c.OnlyFoundNodes = true; }, {}, "none"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // Every search gets the same answer, node 7 without hints, so the cases differ only in
        // what they send.
        rig.sync->reply = TItems().Dbl(1, 7).Bytes();
        TFindCriteria criteria;
        criteria.Text = "Отчёт";
        c.set(criteria);
        // The list starts with a stale node 99. It has to be gone afterwards in each case,
        // including the one where nothing is sent and no reply could replace it.
        std::vector<TFoundedNode> found{{99, {}}};
        const bool any = FindNodes(*rig.executor, criteria, c.rows, 9, found);
        // The search over an empty set of rows ends before the server is asked: the result is
        // false, the list is emptied and no request is recorded.
        if (c.sent == "none") {
            EXPECT_FALSE(any);
            EXPECT_TRUE(found.empty());
            EXPECT_TRUE(rig.sync->sent.empty());
            continue;
        }
        EXPECT_TRUE(any);
        EXPECT_EQ(found, (std::vector<TFoundedNode>{{7, {}}}));
        ASSERT_EQ(rig.sync->sent.size(), 1u);
        const test::TSentRequest& r = rig.sync->sent[0];
        EXPECT_EQ(std::to_string(r.code) + " " + test::TRecordingStorage::Id(r.nodeId) + ": " + Describe(r.body),
                  c.sent);
    }
}

TEST(FindInTree, ATextOutsideTheServersCodePageIsRefusedBeforeTheSearch) {
    Rig rig;
    TFindCriteria criteria;
    // The Chinese character has no place in code page 1251. The conversion throws instead of
    // putting a substitute character into the query, and it does so before any request goes out.
    criteria.Text = "Отчёт 中";
    std::vector<TFoundedNode> found;
    EXPECT_THROW(FindNodes(*rig.executor, criteria, {}, 0, found), Exception);
    EXPECT_TRUE(rig.sync->sent.empty());
}

TEST(FindInTree, BothReplyFormsAreRead) {
    std::vector<uint8_t> raw(16);
    const double ids[] = {12, 1000};
    // The raw form is nothing but doubles of eight bytes in a row, so two ids fill the 16 bytes
    // exactly.
    std::memcpy(raw.data(), ids, sizeof ids);
    struct TCase {
        const char* name;
        std::vector<uint8_t> reply;
        std::vector<TFoundedNode> found;
    };
    // In the tagged form item 1 starts a node, and each item 68 after it adds a hint to that node,
    // converted from the server's code page. So 12 gets two hints, 13 none and 14 one. Items with
    // other tags, like 5 here, are passed over.
    const TCase cases[] = {
        {"tagged with hints",
         TItems()
             .Dbl(1, 12)
             .Ansi(68, stringToCP1251("нет описания"))
             .Ansi(68, "x")
             .Int(5, 3)
             .Dbl(1, 13)
             .Dbl(1, 14)
             .Ansi(68, "y")
             .Bytes(),
         {{12, {"нет описания", "x"}}, {13, {}}, {14, {"y"}}}},
        {"raw ids", raw, {{12, {}}, {1000, {}}}},
        {"empty", {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadFoundNodes(c.reply), c.found);
    }
    // Twelve bytes are one and a half ids, so they can't be a list of doubles, and the reader
    // throws instead of returning the first id alone.
    raw.resize(12);
    EXPECT_THROW(ReadFoundNodes(raw), TaggedReaderException);
    // The second item 1 holds a four-byte integer where an id needs eight bytes. One bad item
    // fails the whole reply, although the first id was good.
    EXPECT_THROW(ReadFoundNodes(TItems().Dbl(1, 12).Int(1, 3).Bytes()), TaggedReaderException);
}

// Rejects the words it is given, and counts what it was asked.
class TSpellDouble : public TImplements<TInterfacedObject, ISpellChecker> {
public:
    std::set<std::string> wrong;
    std::vector<std::string> asked;
    bool CheckWord(const std::string& word) override {
        asked.push_back(word);
        return !wrong.count(word);
    }
    std::vector<std::string> GetSuggestions(const std::string&) override { return {}; }
    ComPtr<ISpellUserDictionary> GetUserDictionary() override { return nullptr; }
    bool IsReady(bool) override { return true; }
};

// The bytes of a text as a content holds them: in code page 1251 and without any item framing,
// unlike the text items that TItems builds.
std::vector<uint8_t> Ansi(const std::string& text) {
    const std::string bytes = stringToCP1251(text);
    return {bytes.begin(), bytes.end()};
}

TEST(FindInTree, TheMisspeltWordsOfAContentComeInItsOrder) {
    const std::vector<uint8_t> plain = Ansi("Превед медвед, очепятка в таблеце и ошибко");
    struct TCase {
        const char* name;
        std::vector<uint8_t> content;
        std::vector<std::string> words;
    };
    // Content made of tagged items is walked item by item, and nested streams are entered where
    // they stand, so "таблеце" and "очепятка" come before the "медвед" that follows the nested
    // item. Items and contents of fewer than five bytes are passed over. The long item has 300
    // spaces and six letters, 306 bytes in all, more than a length of one byte could express.
    const TCase cases[] = {
        {"plain text", plain, {"Превед", "медвед", "очепятка", "таблеце", "ошибко"}},
        {"tagged items, in order",
         TItems().Ansi(4, stringToCP1251("медвед и Превед")).Int(2, 7).Ansi(5, stringToCP1251("ошибко")).Bytes(),
         {"медвед", "Превед", "ошибко"}},
        {"nested streams",
         TItems()
             .Nested(
                 3, TItems().Ansi(1, stringToCP1251("таблеце")).Nested(2, TItems().Ansi(1, stringToCP1251("очепятка"))))
             .Ansi(6, stringToCP1251("медвед"))
             .Bytes(),
         {"таблеце", "очепятка", "медвед"}},
        {"short items are not looked at", TItems().Ansi(4, stringToCP1251("медв")).Bytes(), {}},
        {"binary data is dropped", {0x01, 0x00, 0x02, 0xFF, 0x05, 0x07, 0x00, 0x00}, {}},
        {"shorter than five bytes", Ansi("ошиб"), {}},
        {"a long item", TItems().Ansi(9, std::string(300, ' ') + stringToCP1251("ошибко")).Bytes(), {"ошибко"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSpellDouble checker;
        // The set also holds the four-letter "медв" and "ошиб". Were they ever put to the checker
        // they would turn up in the results, so the empty lists above show that they are dropped
        // earlier.
        checker.wrong = {"Превед", "медвед", "очепятка", "таблеце", "ошибко", "медв", "ошиб"};
        EXPECT_EQ(CollectMisspelledWords(c.content, checker), c.words);
        for (const std::string& w : checker.asked) {
            // The length is taken from a QString because it counts letters; in UTF-8 a Cyrillic
            // letter takes two bytes, and the four letters of "медв" would pass as eight.
            EXPECT_GE(QString::fromStdString(w).size(), 5) << w;
        }
    }
    // Words of fewer than five letters or fewer than three changes are never asked about.
    TSpellDouble checker;
    checker.wrong = {"ааааабббб"};
    // "дом" and "кот" are too short, and "ааааабббб" is long enough but changes its letter only
    // once. "шалаш" has five letters and changes four times, so it alone is asked about. It is not
    // in the rejected set, and the result is empty.
    EXPECT_TRUE(CollectMisspelledWords(Ansi("дом кот ааааабббб шалаш"), checker).empty());
    EXPECT_EQ(checker.asked, std::vector<std::string>{"шалаш"});
}

TEST(FindInTreeSettings, TheTopicComesBackAsStored) {
    TFindInTreeSettings stored;
    // Two lines more than the history may hold, so that the limit is seen at work.
    for (int i = 0; i < 18; ++i) stored.History.push_back("Отчёт " + std::to_string(i));
    stored.HistoryIndex = 2;
    stored.Option = 1;
    stored.TypeChecks = {true, false, true};
    stored.SizeItem = 2;
    stored.Size = 4096;
    stored.PeriodKind = TFindInTreeSettings::LastMonths;
    stored.Days = 7;
    stored.Months = 999;
    stored.DateKinds = 4;
    stored.BeginDate = 46000.5;
    stored.EndDate = 46010;
    stored.FromCurrentNode = stored.SpellCheck = true;
    const std::vector<uint8_t> bytes = stored.Store();
    const std::string text = Describe(bytes);
    // The history lines come before item 6, so the comparison starts there. Items 3 and 4 are
    // pairs of a row and its flag. The size 4096 is 0x1000 and reads 00100000, and 999 months are
    // 0x3e7. Item 17 holds the date kinds less one, so 4 is stored as 3. Items 19 and 20 carry no
    // value; their presence alone sets the two options.
    EXPECT_EQ(text.substr(text.find(" 6:")),
              " 6:02000000 2:01000000 3:00000000 4:01 3:01000000 4:00 3:02000000 4:01 "
              "8:02000000 9:00100000 10:01000000 11:07000000 12:e7030000 17:03000000 "
              "13:" +
                  Hex(46000.5) + " 14:" + Hex(46010) + " 19: 20:");
    TFindInTreeSettings read;
    // Load fills only rows that already exist, so the list needs its three entries beforehand.
    read.TypeChecks.assign(3, false);
    read.Load(bytes);
    EXPECT_EQ(read.History.size(), 16u) << "at most 16 lines";
    EXPECT_EQ(read.History[15], "Отчёт 15");
    stored.History.resize(16);
    EXPECT_EQ(read.History, stored.History);
    EXPECT_EQ(read.HistoryIndex, 2);
    EXPECT_EQ(read.TypeChecks, stored.TypeChecks);
    EXPECT_EQ(read.PeriodKind, TFindInTreeSettings::LastMonths);
    // These bytes were written from 18 lines, and the object read back holds 16. Equal bytes
    // therefore show that Store applies the limit itself and does not leave it to Load.
    EXPECT_EQ(read.Store(), bytes);

    stored.PeriodKind = TFindInTreeSettings::Period;
    // A fresh object, so the months option left by the first load can't affect the result. Its row
    // list is empty, and the stored row flags are simply passed over.
    read = {};
    read.Load(stored.Store());
    EXPECT_EQ(read.PeriodKind, TFindInTreeSettings::Period) << "the period option is the absent count option";
}

TEST(FindInTreeSettings, WhatCannotBeAppliedIsLeftAsItWas) {
    struct TCase {
        const char* name;
        TItems topic;
        std::function<void(const TFindInTreeSettings&)> check;
    };
    // What doesn't fit is ignored or brought within bounds, and loading goes on. With two rows,
    // the flag for row 5 is dropped and the one for row 1 still applies. Counts are held between 1
    // and 999, so 5000 becomes 999 and -2 becomes 1. An index past the last line gives -1, and a
    // flag without a row in front of it is skipped.
    const TCase cases[] = {
        {"a row beyond the grid", TItems().Int(3, 5).Bool(4, true).Int(3, 1).Bool(4, true),
         [](const TFindInTreeSettings& s) {
             EXPECT_EQ(s.TypeChecks, (std::vector<bool>{false, true}));
         }},
        {"an index beyond the lines", TItems().Ansi(1, "a").Int(6, 1),
         [](const TFindInTreeSettings& s) { EXPECT_EQ(s.HistoryIndex, -1); }},
        {"the old history tag", TItems().Ansi(5, stringToCP1251("Старый")).Int(6, 0),
         [](const TFindInTreeSettings& s) {
             EXPECT_EQ(s.History, std::vector<std::string>{"Старый"});
             EXPECT_EQ(s.HistoryIndex, 0);
         }},
        {"an unknown count option", TItems().Int(10, 5).Int(11, 3),
         [](const TFindInTreeSettings& s) { EXPECT_EQ(s.PeriodKind, TFindInTreeSettings::LastDays); }},
        {"counts out of bounds", TItems().Int(10, 0).Int(11, 5000).Int(12, -2),
         [](const TFindInTreeSettings& s) {
             EXPECT_EQ(s.Days, 999);
             EXPECT_EQ(s.Months, 1);
         }},
        {"no date kind", TItems().Int(17, 7), [](const TFindInTreeSettings& s) { EXPECT_EQ(s.DateKinds, 3); }},
        {"skipped tags", TItems().Int(7, 1).Empty(15).Bool(4, true).Int(18, 2).Int(99, 1).Int(2, 1),
         [](const TFindInTreeSettings& s) {
             EXPECT_EQ(s.Option, 1);
             EXPECT_EQ(s.TypeChecks, (std::vector<bool>{false, false}));
         }},
        {"floating", TItems().Empty(16), [](const TFindInTreeSettings& s) { EXPECT_TRUE(s.Floating); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFindInTreeSettings s;
        s.TypeChecks.assign(2, false);
        s.Load(c.topic.Bytes());
        c.check(s);
    }
    TFindInTreeSettings s;
    // A row number has to be followed directly by its flag. Here item 5 comes instead, and this
    // breaks the load, unlike the values above that merely don't fit.
    EXPECT_THROW(s.Load(TItems().Int(3, 0).Int(5, 1).Bytes()), TaggedReaderException) << "a row without its flag";
}

// Each test writes its archives into its own temporary directory, which QTemporaryDir removes
// together with the test object.
class PexFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string Make(const char* file, const std::vector<uint8_t>& info, const char* entry = ".PexInfo") {
        const std::string path = QDir(dir.path()).filePath(file).toStdString();
        TZipWriter zip(path, true);
        zip.NextEntry(entry, TCompressionLevel::CompressionDefault, 0);
        // With an empty info the entry is still created, only without content.
        if (!info.empty()) zip.Write(info.data(), static_cast<int64_t>(info.size()));
        zip.Finish();
        return path;
    }
    // Appends one node, a name and then its id, to a copy of the items and returns the result, so
    // nested calls build a list: the inner call's node comes first.
    static TItems Node(TItems items, double id) { return items.Ansi(2, "node").Dbl(151, id); }
};

TEST_F(PexFiles, TheNodeListOfAnExportFileIsReadWithinBounds) {
    const std::string good = Make("good.pex", Node(Node(TItems().Empty(150).Int(8, 2), 101), 205.0).Int(7, 1).Bytes());
    // The callback gets the count stated in the file and the number of ids read so far. It is
    // called once before the first id and again after each one, so two nodes give three steps.
    std::vector<std::pair<int32_t, size_t>> steps;
    EXPECT_EQ(ReadPexNodeIds(good,
                             [&](int32_t count, size_t read) {
                                 steps.emplace_back(count, read);
                                 return true;
                             }),
              (std::vector<double>{101, 205}));
    EXPECT_EQ(steps, (std::vector<std::pair<int32_t, size_t>>{{2, 0}, {2, 1}, {2, 2}}));
    // The callback agrees at 0 and refuses at 1, so reading stops after the first id. A cancel is
    // not an error: 101 is returned and nothing is thrown.
    EXPECT_EQ(ReadPexNodeIds(good, [](int32_t, size_t read) { return read < 1; }), std::vector<double>{101})
        << "a cancel keeps what was read";

    const char* bad = "Неверный или неподдерживаемый формат pex-файла";
    struct TCase {
        const char* name;
        std::string path;
        const char* error;
    };
    // The last item is an id of eight bytes, so taking three bytes off the end leaves it
    // incomplete.
    const std::vector<uint8_t> cut = Node(TItems().Empty(150), 101).Bytes();
    // A missing signature has its own message, and every other defect shares one, even a file that
    // doesn't exist. An id has to follow its name directly and be a whole number that isn't
    // negative, so 10.5 and -3 are refused.
    const TCase cases[] = {
        {"no signature", Make("nosig.pex", Node(TItems().Int(8, 1), 101).Bytes()), "Отсутствует сигнатура"},
        {"cut", Make("cut.pex", std::vector<uint8_t>(cut.begin(), cut.end() - 3)), bad},
        {"an id without its item", Make("noid.pex", TItems().Empty(150).Ansi(2, "node").Int(8, 1).Bytes()), bad},
        {"a fractional id", Make("frac.pex", Node(TItems().Empty(150), 10.5).Bytes()), bad},
        {"a negative id", Make("neg.pex", Node(TItems().Empty(150), -3).Bytes()), bad},
        {"no .PexInfo", Make("other.pex", Node(TItems().Empty(150), 1).Bytes(), "content"), bad},
        {"no archive", QDir(dir.path()).filePath("missing.pex").toStdString(), bad},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ReadPexNodeIds(c.path);
            // Reached only when nothing was thrown. Without it a file that is wrongly accepted
            // would pass the test unnoticed.
            ADD_FAILURE() << "read";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST_F(PexFiles, AnEntryWhoseSizeIsALieIsNotInflatedPastTheBound) {
    // 65 MiB of zeros deflate to some 65 KiB; the entry's size says so, above the bound.
    const std::string bomb = Make("bomb.pex", std::vector<uint8_t>(65u << 20, 0));
    try {
        ReadPexNodeIds(bomb);
        ADD_FAILURE() << "read";
    } catch (const Exception& e) {
        // The refusal has to look like any other format error, so callers need no separate case
        // for an entry that is too large.
        EXPECT_STREQ(e.what(), "Неверный или неподдерживаемый формат pex-файла");
    }
}

}  // namespace
}  // namespace kiv
