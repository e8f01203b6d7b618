// The server-module statement records: reading record and context streams (with their bounds),
// the derived values and texts, the list's default order, the reading of record bytes, and the
// ".srql" file with its readme.
#include "rtl/inspect/rq_inspector_types.h"

#include <gtest/gtest.h>

#include <QString>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "../../support/GoldenBytes.h"
#include "../../support/ScratchFolders.h"
#include "SSRecordBytes.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/zip/ZipIO.h"

namespace kiv {
namespace {

using test::Bytes;
using test::Ctx;
using test::ContextStream;
using test::Rec;
using test::RecordStream;
using test::Reply;
using test::WriteArchive;

// Takes the bytes of one record without the item 8 that wraps it in a reply. The reader works on
// the caller's bytes; a temporary argument lives until the full expression ends, which is long
// enough for Load.
TSSInspecting Loaded(const Bytes& record) {
    TSSInspecting s;
    TMemoryTaggedReader reader(record.data(), record.size());
    s.Load(reader);
    return s;
}

TEST(SSInspecting, LoadsEveryFieldOfTheRecord) {
    // The item number 1 << 40 does not fit in 32 bits, so a reader that narrowed it would return 0
    // here.
    const TSSInspecting s = Loaded(RecordStream(Rec(1LL << 40, 17)));
    EXPECT_EQ(s.itemNo, 1LL << 40);
    EXPECT_EQ(s.root, (TSSRootContext{0, 17, 31, 77, 40, 101, 5, 9, 45000.5, ""}));
    ASSERT_EQ(s.allContexts.size(), 2u);
    EXPECT_EQ(s.allContexts[0], (TSSChildContext{7, 31, 500, 0, 0, "", ""}));
    // The child is the last of the contexts, here the second of two, and not the first.
    EXPECT_EQ(s.child, (TSSChildContext{3, 1, 400, 101, 0, "", ""}));
    EXPECT_EQ(s.sql, "SELECT 1 FROM t WHERE a = ?");
    EXPECT_EQ(s.sqlInfo, "info");
    EXPECT_EQ(s.comments, "comments");
    EXPECT_EQ(s.executeTime, 3);
    EXPECT_EQ(s.closeTime, 12);
    EXPECT_EQ(s.recordCount, 5);
    EXPECT_EQ(s.startTime, 45000.25);
}

TEST(SSInspecting, StatusComesFromTheErrorAndTheFinishedFlag) {
    // The error decides first: any error text gives status 2, finished or not. Without one, an
    // unfinished record gives 1 and a finished one 0. A record with no tag 11 counts as finished.
    struct Case {
        const char* name;
        std::optional<bool> finished;
        std::string error;
        bool isFinished;
        int32_t status;
    } cases[] = {
        {"no tag 11", std::nullopt, "", true, 0},
        {"finished", true, "", true, 0},
        {"running", false, "", false, 1},
        {"an error, finished", true, "constraint failed", true, 2},
        {"an error, running", false, "constraint failed", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSSInspecting s = Loaded(RecordStream(Rec().Error(c.error).Finished(c.finished)));
        EXPECT_EQ(s.finished, c.isFinished);
        EXPECT_EQ(s.status, c.status);
    }
    // A record loaded again starts finished.
    TSSInspecting s = Loaded(RecordStream(Rec().Finished(false)));
    const Bytes again = RecordStream(Rec());
    TMemoryTaggedReader reader(again.data(), again.size());
    s.Load(reader);
    EXPECT_TRUE(s.finished);
}

TEST(SSInspecting, ContextFieldsBeforeAnyContextGoNowhere) {
    // Item 9 opens a context and items 10 to 15 fill the one opened last. Here they come before
    // the first item 9, so the 99s and the "early" texts must not leak into the context that
    // follows.
    const Bytes stream = ContextStream(3, {{4, 2, 101}}, [](TTaggedWriter& w) {
        w.PutInt(10, 99);
        w.PutDouble(11, 99);
        w.PutDouble(12, 99);
        w.PutString(13, "early");
        w.PutDouble(14, 99);
        w.PutString(15, "early");
    });
    TSSInspecting s;
    TMemoryTaggedReader reader(stream.data(), stream.size());
    s.LoadContext(reader);
    ASSERT_EQ(s.allContexts.size(), 1u);
    EXPECT_EQ(s.allContexts[0], (TSSChildContext{4, 2, 101, 0, 0, "", ""}));
    EXPECT_EQ(s.child, s.allContexts[0]);
    // None at all: the child is all zero.
    const Bytes none = ContextStream(3, {});
    TSSInspecting empty;
    TMemoryTaggedReader noneReader(none.data(), none.size());
    empty.LoadContext(noneReader);
    EXPECT_TRUE(empty.allContexts.empty());
    EXPECT_EQ(empty.child, TSSChildContext{});
}

TEST(SSInspecting, DerivedValuesByTable) {
    struct Case {
        const char* name;
        std::vector<Ctx> contexts;
        std::string error;
        double moduleId, nodeId;
        std::string comments;
    } cases[] = {
        {"one context", {{3, 1, 400, 101, 0, "", "select"}}, "", 400, 400, "select"},
        {"three contexts", {{7, 31, 500}, {4, 0, 600}, {3, 1, 0, 101}}, "", 600, 101, ""},
        {"none", {}, "", 0, 0, ""},
        {"replication", {{6, 2, 0, 0, 12.7, "push", "ignored"}}, "", 0, 0, "push [13] "},
        {"replication with an error", {{6, 2, 0, 0, 4, "pull"}}, "oops", 0, 0, "pull [4] oops"},
        {"a script's error", {{3, 1, 0, 0, 0, "", "the script"}}, "oops", 0, 0, "oops"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSSInspecting s = Loaded(RecordStream(Rec().Contexts(c.contexts).Error(c.error)));
        EXPECT_EQ(s.GetModuleID(), c.moduleId);
        // The node id is that of the last context, or its table id when the node id is 0. With one
        // context that is 400; with three, the last has node 0 and table 101, giving 101, while
        // the module id 600 comes from the context before it.
        EXPECT_EQ(s.GetNodeID(), c.nodeId);
        // For a replication (type 6) the text is the replica type, the number rounded in brackets,
        // then the error: 12.7 gives "push [13] ", with the trailing space kept when there is no
        // error, and the script is left out. For other types an error takes the place of the
        // script.
        EXPECT_EQ(s.GetComments(), c.comments);
    }
}

TEST(SSInspecting, FullCommentWithEveryPartAndWithNone) {
    TSSInspecting s;
    EXPECT_EQ(s.GetFullComment(), "");
    // Times are counted in days, so the seconds are divided by 86400. The .5 is noon, and the text
    // shows the milliseconds after a third colon.
    s.root.createTime = 45000.5 + (1.0 * 3600 + 2 * 60 + 3.004) / 86400;  // 2023-03-15 13:02:03.004
    s.root.note = "OnChange";
    // Zero numbers and empty texts are dropped inside a context too, and an all-zero context takes
    // its " => " with it. The replication's 3 does not appear in this text, and type 42 has no
    // name, so its number stands in.
    s.allContexts = {{7, 31, 500, 0, 0, "", ""},
                     {0, 0, 0, 0, 0, "", ""},  // nothing to tell: left out
                     {6, 0, 0, 0, 3, "push", ""},
                     {42, 5, 0, 101, 0, "", "the script"}};
    EXPECT_EQ(s.GetFullComment(),
              "серверное время 15-03-2023 13:02:03:004 note: OnChange => Модуль id: 31 nodeId: 500 => Репликация "
              "replicaType: push => 42 id: 5 tableId: 101 script: the script");
}

TEST(SSInspecting, CorrespondsToAnEmptyOrAGivenRequestList) {
    // This is item 1 of request 7. An empty list lets it through, and a list that is not empty
    // must contain 7, at any position.
    const TSSInspecting s = Loaded(RecordStream(Rec(1, 7)));
    struct Case {
        std::vector<int32_t> rqNo;
        bool corresponds;
    } cases[] = {{{}, true}, {{7}, true}, {{3, 7}, true}, {{3}, false}};
    for (const Case& c : cases) {
        TSSRqArgs args;
        args.rqNo = c.rqNo;
        args.rqType = {999};  // only the request numbers count
        EXPECT_EQ(s.IsCorrespond(args), c.corresponds) << c.rqNo.size();
    }
}

TEST(SSInspecting, TextsOfEveryCode) {
    const char* contexts[] = {"Request", "Server", "Job", "Login", "WEB"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(SSContextTypeText(i), contexts[i]);
    EXPECT_EQ(SSContextTypeText(5), "Unknown");
    EXPECT_EQ(SSContextTypeText(-1), "Unknown");
    const char* children[] = {"",         "Метка",      "Callable statament", "SQL statament", "Источник",
                              "Курсор источника", "Репликация", "Модуль",             "Справочник",    "Модель данных"};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(SSChildTypeText(i), children[i]);
    // A child type beyond the table falls back to its number, unlike a context type, which becomes
    // "Unknown". Type 0 is in the table and has an empty text.
    EXPECT_EQ(SSChildTypeText(10), "10");
    EXPECT_EQ(SSChildTypeText(-3), "-3");
    EXPECT_EQ(SSStatusText(0), "Завершен");
    EXPECT_EQ(SSStatusText(1), "Выполняется");
    EXPECT_EQ(SSStatusText(2), "Ошибка");
}

// Outside bytes: each fault fails the read with the tagged reader's error.
TEST(SSInspecting, BadRecordsFailTheRead) {
    // Builds a reply of one record: a good item number, then whatever the case puts, wrapped in
    // item 8. Everything around the tested item is well formed, so a failure can come from that
    // item alone.
    const auto withItem = [](const std::function<void(TTaggedWriter&)>& put) {
        TMemoryTaggedWriter w;
        w.PutInt64(1, 1);
        put(w);
        TMemoryTaggedWriter reply;
        reply.PutBytes(8, w.ToByteArray());
        return reply.ToByteArray();
    };
    Bytes tooManyContexts;
    {
        TMemoryTaggedWriter c;
        // The <= writes one context more than the limit, as each item 9 opens a new one.
        for (size_t i = 0; i <= kMaxSSContexts; ++i) c.PutInt(9, 3);
        tooManyContexts = withItem([&](TTaggedWriter& w) { w.PutBytes(2, c.ToByteArray()); });
    }
    Bytes cut = Reply({Rec()});
    // Three bytes are taken off the end while the lengths written earlier stay, so they now reach
    // past the data.
    cut.resize(cut.size() - 3);
    Bytes nestedBeyond = withItem([](TTaggedWriter& w) {
        const uint8_t context[] = {9, 4, 3, 0, 0, 0, 10, 20, 1};  // item 10 claims 20 bytes of 1
        // Item 2 gets its true length of nine bytes, so the reply and the record are sound on the
        // outside. Only the length inside the context is false, and it must be checked against the
        // context's own end.
        w.PutRaw(2, context, sizeof context);
    });
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"an item number of four bytes", withItem([](TTaggedWriter& w) { w.PutInt(1, 5); })},
        {"a rows count of four bytes", withItem([](TTaggedWriter& w) { w.PutInt(9, 5); })},
        {"a start time of two bytes", withItem([](TTaggedWriter& w) { w.PutRaw(10, "\1\2", 2); })},
        {"a context type of eight bytes", withItem([](TTaggedWriter& w) {
             TMemoryTaggedWriter c;
             c.PutDouble(9, 3);
             w.PutBytes(2, c.ToByteArray());
         })},
        {"a nested length beyond its parent", nestedBeyond},
        {"a reply cut short", cut},
        {"more contexts than allowed", tooManyContexts},
        {"a text beyond 1 MiB", withItem([](TTaggedWriter& w) { w.PutAnsi(3, std::string(kMaxSSText + 1, 'x')); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(ReadSSInspectings(c.bytes), TaggedReaderException);
        // The list read before stays whole.
        TSSInpectingList list;
        UpdateSSInspectingsFromContent(Reply({Rec(4)}), {}, list);
        ASSERT_EQ(list.Count(), 1u);
        // The list already holds item 4. For it to survive, the new records have to be read to the
        // end before the list is changed.
        EXPECT_THROW(UpdateSSInspectingsFromContent(c.bytes, {}, list), TaggedReaderException);
        ASSERT_EQ(list.Count(), 1u);
        EXPECT_EQ(list.GetInspecting(0)->itemNo, 4);
    }
    // Exactly at the bounds it reads.
    Bytes atBounds;
    {
        TMemoryTaggedWriter c;
        for (size_t i = 0; i < kMaxSSContexts; ++i) c.PutInt(9, 3);
        atBounds = withItem([&](TTaggedWriter& w) {
            w.PutBytes(2, c.ToByteArray());
            w.PutAnsi(3, std::string(kMaxSSText, 'x'));
        });
    }
    const TSSInpectingList read = ReadSSInspectings(atBounds);
    ASSERT_EQ(read.Count(), 1u);
    EXPECT_EQ(read.GetInspecting(0)->allContexts.size(), kMaxSSContexts);
}

TEST(SSInspecting, RecordsKeepTheirBytesAndTheServersOrder) {
    // The item numbers 3, 9, 5 are deliberately out of order, so any sorting while reading would
    // show.
    const std::vector<Rec> records = {Rec(3, 1), Rec(9, 2), Rec(5, 1)};
    const TSSInpectingList list = ReadSSInspectings(Reply(records, true));
    ASSERT_EQ(list.Count(), 3u);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(list.GetInspecting(i)->itemNo, records[i].itemNo);
        // The kept content is the record's inner bytes, without the item 8 around them. Saving
        // depends on this, as it wraps the content in item 8 again.
        EXPECT_EQ(list.GetInspecting(i)->content, RecordStream(records[i]));
    }
    EXPECT_EQ(ReadSSInspectings({}).Count(), 0u) << "an empty reply is an empty list";
    // The scope's request numbers choose the records of a client archive's entry.
    TSSRqArgs scope;
    // Request 1 owns the first and the third record, so items 3 and 5 stay, in their received
    // order, and item 9 of request 2 is dropped.
    scope.rqNo = {1};
    TSSInpectingList chosen;
    UpdateSSInspectingsFromContent(Reply(records, true), scope, chosen);
    ASSERT_EQ(chosen.Count(), 2u);
    EXPECT_EQ(chosen.GetInspecting(0)->itemNo, 3);
    EXPECT_EQ(chosen.GetInspecting(1)->itemNo, 5);
}

TEST(SSInpectingList, SortsByItemNumberDescendingByDefault) {
    TSSInpectingList list = ReadSSInspectings(Reply({Rec(3), Rec((1LL << 32) + 1), Rec(2)}));
    // Sorting by no columns is not a no-op: the list puts the default, item number descending,
    // into sortList and sorts by it.
    list.Sort({});
    ASSERT_EQ(list.sortList.size(), 1u);
    EXPECT_EQ(list.sortList[0].col, TSSInspectingColumn::sicItemNo);
    EXPECT_TRUE(list.sortList[0].reverse);
    // Only the low 32 bits are the key.
    std::vector<int64_t> order;
    for (size_t i = 0; i < list.Count(); ++i) order.push_back(list.GetInspecting(i)->itemNo);
    // The low half of (1 << 32) + 1 is 1, so the largest item number sorts as the smallest: last
    // when descending, first when ascending.
    EXPECT_EQ(order, (std::vector<int64_t>{3, 2, (1LL << 32) + 1}));
    list.Sort({{TSSInspectingColumn::sicItemNo, false}});
    EXPECT_EQ(list.GetInspecting(0)->itemNo, (1LL << 32) + 1);
    // A list that does not own its records leaves them to their owner.
    TSSInpectingList view(false);
    for (size_t i = 0; i < list.Count(); ++i) view.Add(list.GetInspecting(i));
    view.Clear();
    // After the ascending sort the record at index 2 is item 3. Reading it shows that clearing the
    // view did not free the records it pointed to.
    EXPECT_EQ(list.GetInspecting(2)->itemNo, 3);
}

TEST(SSRequestParams, ItemsInTheirOrderEachOnlyWhenSet) {
    TSSRqArgs a;
    EXPECT_TRUE(SSRequestParams(a).empty());
    a.rqNo = {1, 2};
    a.rqType = {31};
    a.sessionId = 7;
    a.userId = {40};
    a.ownerId = {5};
    a.nodeId = {101, 102};
    a.uid = {9};
    a.startTime = 45000;
    a.endTime = 45001;
    // Zero is a real context type and must be sent, so it cannot also mean "not set"; the
    // untouched arguments above gave no bytes at all.
    a.contextType = 0;
    // The comparison is byte for byte, so order and width both count. A list repeats its item once
    // per value, items 9 and 10 come before 5, and the ids go as doubles while the uid goes as an
    // integer.
    TMemoryTaggedWriter w;
    w.PutInt(1, 1);
    w.PutInt(1, 2);
    w.PutInt(2, 31);
    w.PutDouble(3, 7);
    w.PutDouble(4, 40);
    w.PutDouble(9, 5);
    w.PutDouble(10, 101);
    w.PutDouble(10, 102);
    w.PutInt(5, 9);
    w.PutDouble(6, 45000);
    w.PutDouble(7, 45001);
    w.PutInt(11, 0);
    EXPECT_EQ(SSRequestParams(a), w.ToByteArray());
}

TSrqlReadme Readme(bool kernel) {
    TSrqlReadme r;
    r.saveTime = 45000.5;  // 15-03-2023 12:00:00
    // The names and versions are filled in either way, so with no kernel it is the flag, not empty
    // fields, that has to keep their lines out of the text.
    r.hasKernel = kernel;
    r.userName = "Пётр";
    r.agentName = "demo";
    r.serverVersion = "5.2.2100.1";
    r.clientVersion = "5.2.156.7";
    return r;
}

TEST(SrqlFile, TheReadmeByGoldenBytes) {
    const std::string with = SrqlReadmeText(Readme(true), 3);
    EXPECT_TRUE(test::MatchesGoldenBytes(Bytes(with.begin(), with.end()), "inspect/srql-readme.txt"));
    // The text is in code page 1251 with CRLF between the lines and none after the last.
    EXPECT_EQ(with, stringToCP1251("15-03-2023 12:00:00\r\nПользователь: Пётр\r\nБД: demo\r\nВерсия сервера: "
                                   "5.2.2100.1\r\nВерсия клиента: 5.2.156.7\r\nКоличество запросов: 3"));
    EXPECT_EQ(SrqlReadmeText(Readme(false), 0), "15-03-2023 12:00:00\r\n" + stringToCP1251("Количество запросов: 0"));
    TSrqlReadme longName = Readme(true);
    longName.userName = std::string(1100, 'u');
    EXPECT_NE(SrqlReadmeText(longName, 1).find(std::string(1024, 'u') + "\r\n"), std::string::npos);
    // The user name is cut to 1024 characters. The check above would also match the end of an
    // uncut name of 1100, so this one is needed to show that no longer run is there.
    EXPECT_EQ(SrqlReadmeText(longName, 1).find(std::string(1025, 'u')), std::string::npos);
}

// The entries of an archive's bytes.
std::string Entry(const std::string& file, const std::string& name) {
    TZipReader zip(file);
    const int64_t index = zip.IndexOfEntry(name);
    // A missing entry gives a marker text, which keeps it apart from an entry that is there but
    // empty.
    if (index < 0) return "<none>";
    std::string out(static_cast<size_t>(zip.GetEntry(index).uncompressed_size), '\0');
    if (!out.empty()) zip.CreateContentStream(index)->ReadBuffer(out.data(), static_cast<int64_t>(out.size()));
    return out;
}

TEST(SrqlFile, SavesTheChosenRecordsBytesAndReadsThemBack) {
    test::ScratchFolder folder;
    const TSSInpectingList shown = ReadSSInspectings(Reply({Rec(1), Rec(2).Error("x"), Rec(3)}));
    struct Case {
        const char* name;
        std::set<int64_t> selected;
        std::vector<int64_t> saved;
    } cases[] = {{"nothing selected", {}, {1, 2, 3}}, {"two selected", {3, 1}, {1, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument tells whether anything is selected. In the first case the predicate
        // refuses every record, yet all three are saved, because the flag is false. With a
        // selection, the records keep the list's order.
        const std::vector<const TSSInspecting*> saved =
            SavedSSInspectings(shown, [&](int64_t n) { return c.selected.count(n) > 0; }, !c.selected.empty());
        const std::string file = folder.Path("saved.srql");
        SaveSrqlFile(file, saved, Readme(true));
        // Only the owner may read or write the saved file. The mask leaves out the special mode
        // bits.
        EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // .sdata: the signature, then the records' bytes unchanged.
        TMemoryTaggedWriter expected;
        expected.PutSignature();
        for (const TSSInspecting* r : saved) expected.PutBytes(8, r->content);
        const Bytes bytes = expected.ToByteArray();
        EXPECT_EQ(Entry(file, ".sdata"), std::string(bytes.begin(), bytes.end()));
        EXPECT_EQ(Entry(file, ".readme.txt"), SrqlReadmeText(Readme(true), c.saved.size()));
        TSSInpectingList back;
        LoadSrqlFile(file, back);
        ASSERT_EQ(back.Count(), c.saved.size());
        for (size_t i = 0; i < c.saved.size(); ++i) {
            EXPECT_EQ(back.GetInspecting(i)->itemNo, c.saved[i]);
            EXPECT_EQ(back.GetInspecting(i)->content, saved[i]->content);
            EXPECT_EQ(back.GetInspecting(i)->status, saved[i]->status);
        }
        // Both passes save to the same path, so the second replaces the first file, and a
        // temporary file left behind by either would raise the count.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Dir()), {}), 1) << "no file beside it";
    }
}

TEST(SrqlFile, TestModeGivesEqualBytes) {
    test::ScratchFolder folder;
    const TSSInpectingList shown = ReadSSInspectings(Reply({Rec(1)}));
    const auto saved = SavedSSInspectings(shown, {}, false);
    // The readme's time is a fixed value, so it brings no difference between the two saves; the
    // last argument turns the test mode on.
    SaveSrqlFile(folder.Path("a.srql"), saved, Readme(true), true);
    SaveSrqlFile(folder.Path("b.srql"), saved, Readme(true), true);
    EXPECT_EQ(folder.Read("a.srql"), folder.Read("b.srql"));
    // Two empty reads would compare equal as well, so the equality above means something only
    // together with this.
    EXPECT_FALSE(folder.Read("a.srql").empty());
}

// A ".srql" made by hand: its entries as given.
TEST(SrqlFile, ReadsAnEntryWithoutTheSignatureAlikeAndRefusesAFileWithoutOne) {
    test::ScratchFolder folder;
    const std::vector<Rec> records = {Rec(4), Rec(6)};
    WriteArchive(folder.Path("plain.srql"), {{".sdata", Reply(records, false)}});
    WriteArchive(folder.Path("signed.srql"), {{".sdata", Reply(records, true)}});
    TSSInpectingList plain, signedList;
    LoadSrqlFile(folder.Path("plain.srql"), plain);
    LoadSrqlFile(folder.Path("signed.srql"), signedList);
    ASSERT_EQ(plain.Count(), 2u);
    ASSERT_EQ(signedList.Count(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(plain.GetInspecting(i)->content, signedList.GetInspecting(i)->content);

    const std::string other = folder.Path("other.srql");
    // This is a sound archive that lacks only the .sdata entry, so the error is about the missing
    // entry and not about the archive format.
    WriteArchive(other, {{".readme.txt", Bytes{'x'}}});
    try {
        // The target still holds the two records read above, which lets the same call show that a
        // refused file does not clear it.
        LoadSrqlFile(other, plain);
        ADD_FAILURE() << "read";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Файл \"" + other + "\" поврежден или не того типа.");
    }
    ASSERT_EQ(plain.Count(), 2u) << "the list stays";
    EXPECT_EQ(plain.GetInspecting(0)->itemNo, 4);
    // A bad record in the entry leaves the list too.
    Bytes bad = Reply(records, true);
    // One byte less breaks only the last record. The first is still whole, but it must not reach
    // the list by itself.
    bad.resize(bad.size() - 1);
    WriteArchive(folder.Path("bad.srql"), {{".sdata", bad}});
    EXPECT_THROW(LoadSrqlFile(folder.Path("bad.srql"), plain), TaggedReaderException);
    EXPECT_EQ(plain.Count(), 2u);
}

TEST(SrqlFile, AnInterruptedSaveLeavesNoFile) {
    test::ScratchFolder folder;
    const std::string file = folder.Path("x.srql");
    // The writer fails after some bytes are out.
    EXPECT_THROW(WriteFileReplacing(file,
                                    [](TStream& out) {
                                        // These bytes are written before the failure, so there is
                                        // partial output to remove, and the folder must end up
                                        // empty.
                                        out.WriteBuffer("PK\3\4", 4);
                                        throw Exception("disk full");
                                    }),
                 Exception);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Dir()), {}), 0);
    // Over an existing file, the old one stays whole.
    folder.Write("x.srql", Bytes{'o', 'l', 'd'});
    // The writer fails at once. The old content survives only if the target is left alone, not
    // truncated, until the writer has succeeded.
    EXPECT_THROW(WriteFileReplacing(file, [](TStream&) { throw Exception("disk full"); }), Exception);
    EXPECT_EQ(folder.Read("x.srql"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Dir()), {}), 1);
    // A folder that is not there: the error, and nothing made.
    EXPECT_THROW(SaveSrqlFile(folder.Path("none/x.srql"), {}, Readme(false)), Exception);
}

}  // namespace
}  // namespace kiv
