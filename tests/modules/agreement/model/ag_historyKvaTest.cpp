// A document's history against kva's agreement demo: records written straight into the history
// table read back as their entries, the reading's faults, entries stored and read back, and the
// formatted comment fetched once on demand, a failed fetch keeping the stored one.
#include "modules/agreement/model/ag_history.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../../rtl/tools/TempLog.h"
#include "AgreementKvaSuite.h"
#include "modules/agreement/model/ag_route.h"
#include "modules/agreement/model/ag_subjects.h"
#include "rtl/tools/text/StringConversions.h"

namespace agreement {
namespace {

using kiv::ComPtr;

// Ids fixed by the demo's data. SetUp compares the first with the loaded settings, because
// WriteRow addresses the table without asking them.
constexpr double kHistoryTable = 19010, kSubjectsTable = 19008, kContragents = 19016;
// The demo's route points of contracts: the start "Автор" and the lawyer.
constexpr double kStart = 1, kLawyer = 2;

using test::TKvaDocument;

// A history record as written straight into the table; absent values are null.
struct Row {
    double date = 46000;
    double node = kStart;
    // The defaults agree with TKvaDocument: actor 40 and moment 46000.
    std::optional<double> person = 40;
    std::string comment;
    std::optional<double> operation;
    std::optional<int32_t> actual;
    std::optional<double> subject;
    std::optional<int32_t> agreed;
    // Here 0 rather than nullopt means no contragent: WriteRow leaves the field out, and an entry
    // read from such a record is expected to answer 0.
    double contragent = 0;

    // Each changes one value of the record, so that a case names only what differs.
    Row& date_(double v) {
        date = v;
        // The result refers to the Row the call was made on, often a temporary. It has to be
        // copied or used within the same expression, as the case tables and WriteRow calls do, and
        // not kept as a reference.
        return *this;
    }
    Row& node_(double v) {
        node = v;
        return *this;
    }
    // Takes an optional, unlike its neighbours, because the person has a default and a case must
    // be able to remove it.
    Row& person_(std::optional<double> v) {
        person = v;
        return *this;
    }
    Row& comment_(std::string v) {
        comment = std::move(v);
        return *this;
    }
    Row& operation_(double v) {
        operation = v;
        return *this;
    }
    Row& actual_(int32_t v) {
        actual = v;
        return *this;
    }
    Row& subject_(double v) {
        subject = v;
        return *this;
    }
    Row& agreed_(int32_t v) {
        agreed = v;
        return *this;
    }
    Row& contragent_(double v) {
        contragent = v;
        return *this;
    }
};

// Gives each test a loaded route and a new journal document with empty subjects and history. Tests
// either write raw records with WriteRow and read them through the model, or store entries through
// the model and reload them, so reading and storing are checked apart.
class HistoryAtKva : public test::AgreementKvaSuite {
protected:
    void SetUp() override {
        AgreementKvaSuite::SetUp();
        // An ASSERT in the base SetUp only returns from that function; without this check the
        // set-up would go on without a session.
        if (HasFatalFailure()) return;
        ASSERT_EQ(settings.History.Table.value, kHistoryTable);
        // Loaded before the documents because history records name their points by id, and the
        // reading resolves these ids in the route of the document.
        route.Load(1, 0);
        NewDocument("Договор аренды");
    }
    // Starts over with another journal record. The one doc object is reused and holds plain
    // pointers, so it must be pointed at the new subjects here; subjects and entries of the former
    // document are gone afterwards.
    void NewDocument(const std::string& name) {
        subjects = std::make_unique<TAgreementSubjectsHash>(&settings, kernel.Get(), &doc);
        history = std::make_unique<TDocumentHistory>(&settings, &doc);
        doc.id = Document(name);
        doc.route = &route;
        doc.subjects = subjects.get();
    }
    // Writes a record past the entry classes, so that a mistake in their storing cannot hide one
    // in their reading. Returns the new record's id. Values that the Row lacks are not set at all.
    double WriteRow(const Row& r) {
        return Write(kHistoryTable, [&](kiv::IDbTableWriter& w) {
            // The writer works with column indexes while the table's description speaks of field
            // ids; each id is converted here.
            auto col = [&](int32_t field) { return w.IndexOfField(field); };
            EXPECT_TRUE(w.SetDouble(col(1), doc.id));
            EXPECT_TRUE(w.SetDateTime(col(2), r.date));
            EXPECT_TRUE(w.SetDouble(col(3), r.node));
            if (r.person) {
                EXPECT_TRUE(w.SetDouble(col(4), *r.person));
            }
            if (r.subject) {
                EXPECT_TRUE(w.SetDouble(col(5), *r.subject));
            }
            if (!r.comment.empty()) {
                // The test's literals are UTF-8 and the column setter takes UTF-16.
                EXPECT_TRUE(w.SetWideString(col(6), QString::fromUtf8(r.comment).toStdU16String()));
            }
            if (r.agreed) {
                EXPECT_TRUE(w.SetInt(col(7), *r.agreed));
            }
            // Always iteration 1, the one TKvaDocument reports as current.
            EXPECT_TRUE(w.SetInt(col(8), 1));
            if (r.contragent != 0) {
                EXPECT_TRUE(w.SetDouble(col(9), r.contragent));
            }
            if (r.operation) {
                EXPECT_TRUE(w.SetDouble(col(10), *r.operation));
            }
            if (r.actual) {
                EXPECT_TRUE(w.SetInt(col(12), *r.actual));
            }
        });
    }
    // A saved subject of the document, loaded into its table.
    TAgreementSubject* SavedSubject(double record) {
        // Handed to the subjects table by Add, which frees it on a reload. Callers that go on
        // after Reload therefore note the id first and find the new object with Loaded.
        auto* s = new TAgreementSubject(&settings, kernel.Get(), subjects.get());
        s->SetDocument(&doc);
        s->SetTableID(kContragents);
        s->SetRecordID(record);
        subjects->Add(s);
        const ComPtr<kiv::IDbTableWriter> writer = Writer(kSubjectsTable);
        // The row is only prepared here; Post in the next line sends it to the server.
        s->StoreRecord(writer.Get());
        Post(writer.Get());
        return s;
    }
    // The document's subjects and history as a second opening reads them.
    void Reload() {
        // Subjects come first: the history reading puts a record that names a subject into that
        // subject's own history, and a subject it cannot find is an error.
        subjects->Load();
        history->Load();
    }
    // Reloading frees the subjects held before.
    TAgreementSubject* Loaded(double id) { return subjects->FindSubject(id); }

    TRoute route{nullptr, kernel.Get(), &settings};
    std::unique_ptr<TAgreementSubjectsHash> subjects;
    std::unique_ptr<TDocumentHistory> history;
    TKvaDocument doc;
};

TEST_F(HistoryAtKva, DocumentRecordsLoadAsTheirOperationsOldestFirst) {
    // Without a stored operation the comment text decides what the record means. With one, the
    // value wins, yet the skip flag still follows the text: the first case reads "пришел ...
    // автоматически" with value 2 and comes out as doSent with skip set.
    const struct {
        Row row;
        TDocumentOperation operation;
        bool skip, restart, last;
    } cases[] = {
        {Row().comment_("Документ пришел в пункт маршрута автоматически").operation_(2), doSent, true, false, false},
        {Row().comment_("Документ отправлен в исходный пункт после перезапуска"), doSent, false, true, false},
        {Row().comment_("Документ пришел в исходный пункт после перезапуска"), doReceived, false, true, false},
        {Row().comment_("Документ пришел в пункт маршрута").actual_(1), doReceived, false, false, true},
        {Row().comment_("Документ отправлен дальше по маршруту автоматически"), doSent, true, false, false},
        {Row().operation_(1).actual_(0), doReceived, false, false, false},
        // A value decides over the text; one of no document operation is unknown.
        {Row().comment_("Документ отправлен дальше по маршруту").operation_(3), doUnknown, false, false, false},
        {Row().comment_("Прочее"), doUnknown, false, false, false},
    };
    const int n = static_cast<int>(std::size(cases));
    // Written newest first: the reading orders by date.
    std::vector<double> ids(n);
    // With eight cases the dates run from 46007 down to 46000, so a reading in the order of
    // writing would come out reversed.
    for (int i = n - 1; i >= 0; --i) {
        Row row = cases[i].row;
        row.date = 46000 + i;
        ids[i] = WriteRow(row);
    }
    // Two records of one moment come in the order of their ids.
    const double tieA = WriteRow(Row().date_(46100).node_(kLawyer).comment_("Документ пришел в пункт маршрута"));
    const double tieB = WriteRow(Row().date_(46100).node_(kLawyer).comment_("Документ отправлен дальше по маршруту"));

    history->Load();
    // All records belong to the document itself, since none names a subject.
    ASSERT_EQ(history->Count(), n + 2);
    for (int i = 0; i < n; ++i) {
        const TDocumentHistoryEntry* e = history->Item(i);
        EXPECT_EQ(e->ID(), ids[i]) << i;
        EXPECT_EQ(e->Operation(), cases[i].operation) << i;
        EXPECT_EQ(e->SkipPoint(), cases[i].skip) << i;
        EXPECT_EQ(e->Restart(), cases[i].restart) << i;
        EXPECT_EQ(e->IsLastActionDate(), cases[i].last) << i;
        EXPECT_EQ(e->RouteNode(), route.Nodes().FindNode(kStart)) << i;
        EXPECT_EQ(e->ActionDate(), 46000 + i) << i;
        EXPECT_EQ(e->Actor(), 40) << i;
        EXPECT_EQ(e->Iteration(), 1) << i;
        // Filling an entry from the table must not count as a change, or the next save would write
        // it again.
        EXPECT_FALSE(e->IsModified()) << i;
    }
    EXPECT_EQ(history->Item(n)->ID(), tieA);
    EXPECT_EQ(history->Item(n + 1)->ID(), tieB);
    // The limit is known after a load; a longer comment is cut to it when stored.
    EXPECT_EQ(history->MaxCommentChars(), 255);
}

// A record that names a subject goes to that subject's history instead of the document's, and its
// operation follows from the point, the decision and the text.
TEST_F(HistoryAtKva, SubjectRecordsLoadIntoTheirSubjectsHistories) {
    TAgreementSubject* s = SavedSubject(1);
    const double sid = s->ID();
    // The text about corrected remarks counts only at the start point; at the lawyer's the same
    // words give soNone. A decision of 1 or 0 gives agreed or disagreed, and a stored operation of
    // 3 outweighs a decision of 1.
    const struct {
        Row row;
        TSubjectOperation operation;
    } cases[] = {
        {Row().node_(kStart).comment_("Замечания исправлены"), soCommentsConsidered},
        {Row().node_(kLawyer).comment_("Замечания исправлены"), soNone},
        {Row().node_(kLawyer).comment_("Согласен").agreed_(1), soAgreed},
        {Row().node_(kLawyer).comment_("Нет").agreed_(0).contragent_(2), soDisagreed},
        {Row().node_(kLawyer).operation_(3).agreed_(1), soCommentsConsidered},
    };
    std::vector<double> ids;
    for (size_t i = 0; i < std::size(cases); ++i) {
        Row row = cases[i].row;
        row.subject = s->ID();
        row.date = 46000 + static_cast<double>(i);
        ids.push_back(WriteRow(row));
    }
    Reload();
    // None of the five records may appear in the document's own history as well.
    EXPECT_EQ(history->Count(), 0);
    TAgreementSubject* loaded = Loaded(sid);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->History().Count(), static_cast<int>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        TSubjectHistoryEntry* e = loaded->History().Item(static_cast<int>(i));
        EXPECT_EQ(e->ID(), ids[i]) << i;
        EXPECT_EQ(e->Operation(), cases[i].operation) << i;
        EXPECT_EQ(e->Comment(), cases[i].row.comment) << i;
        EXPECT_EQ(e->Subject(), loaded) << i;
        EXPECT_EQ(e->Contragent(), cases[i].row.contragent) << i;
        // While the formatted comment is unread, the entry holds the id of the row to fetch it
        // from; after the fetch this becomes -1.
        EXPECT_EQ(e->CommentRawRowId(), ids[i]) << "fetched only when asked for";
        EXPECT_FALSE(e->IsModified()) << i;
    }
}

TEST_F(HistoryAtKva, AnIncorrectRecordFailsTheReadingNamingIt) {
    const struct {
        const char* name;
        Row row;
        const char* message;  // %.0f: the record's id
    } cases[] = {
        {"no person", Row().person_(std::nullopt), "ОШИБКА! Некорректная запись в истории согласования %.0f, нет пользователя"},
        {"unknown point",
         Row().node_(99),
         "ОШИБКА! Некорректная запись в истории согласования %.0f,\r\nв маршруте не найден узел 99"},
        {"unknown subject",
         Row().subject_(777),
         "ОШИБКА! Некорректная запись в истории согласования, не найден предмет согласования 777"},
    };
    for (const auto& c : cases) {
        // A document of its own for each case: the faulty record stays in the table and would make
        // the next case fail with the wrong message.
        NewDocument(c.name);
        const double id = WriteRow(c.row);
        char expected[256];
        // The last message has no place for the id; printf-style functions ignore a surplus
        // argument, so one call serves the three cases.
        std::snprintf(expected, sizeof expected, c.message, id);
        try {
            Reload();
            ADD_FAILURE() << c.name << ": read";
        } catch (const kiv::Exception& e) {
            EXPECT_EQ(std::string(e.what()), expected) << c.name;
        }
    }
}

// Stores one entry of each kind through the model with a single writer, reloads, and compares what
// the table gives back.
TEST_F(HistoryAtKva, StoredEntriesReadBackAsTheyWere) {
    TRouteNode* start = route.Nodes().FindNode(kStart);
    TRouteNode* lawyer = route.Nodes().FindNode(kLawyer);
    struct Doc {
        TDocumentOperation operation;
        bool skip, restart, last;
        const char* text;
        std::optional<double> value;
    };
    const std::vector<Doc> docs = {
        {doReceived, false, false, false, "Документ пришел в пункт маршрута", 1},
        {doSent, true, false, false, "Документ отправлен дальше по маршруту автоматически", 2},
        {doReceived, false, true, true, "Документ пришел в исходный пункт после перезапуска", 1},
        {doSent, false, false, false, "Документ отправлен дальше по маршруту", 2},
        {doUnknown, false, false, false, "", std::nullopt},
    };
    for (size_t i = 0; i < docs.size(); ++i) {
        auto e = std::make_unique<TDocumentHistoryEntry>(&settings, &doc);
        e->SetActionDate(46000 + static_cast<double>(i));
        e->SetActor(40);
        e->SetIteration(1);
        // Odd entries stand at the lawyer's point and even ones at the start; the check after the
        // reload uses the same rule.
        e->SetRouteNode(i % 2 ? lawyer : start);
        e->SetOperation(docs[i].operation);
        e->SetSkipPoint(docs[i].skip);
        e->SetRestart(docs[i].restart);
        e->SetIsLastActionDate(docs[i].last);
        history->Add(std::move(e));
    }
    TAgreementSubject* s = SavedSubject(2);
    const double sid = s->ID();
    // Entries are told apart by iteration, point and contragent. Contragent 0 here and 3 further
    // down give two entries at the same point.
    TSubjectHistoryEntry* agreed = s->History().GetEntry(1, lawyer, 0);
    agreed->SetSubject(s);
    agreed->SetActionDate(46010);
    agreed->SetActor(40);
    agreed->SetOperation(soAgreed);
    agreed->SetComment("Согласовано");
    agreed->SetCommentRaw({'{', '\\', 'r', 't', 'f', '}'});
    TSubjectHistoryEntry* fixed = s->History().GetEntry(1, start, 0);
    fixed->SetSubject(s);
    fixed->SetActionDate(46011);
    fixed->SetActor(40);
    // No comment is set, yet after the reload the entry has one: storing writes the operation's
    // standard text.
    fixed->SetOperation(soCommentsConsidered);
    TSubjectHistoryEntry* contragent = s->History().GetEntry(1, lawyer, 3);
    contragent->SetSubject(s);
    contragent->SetActionDate(46012);
    contragent->SetActor(30);
    contragent->SetOperation(soNone);
    // Three spaces, to show that a comment of blanks is treated like none.
    contragent->SetComment("   ");
    // Written and deleted before a save: nothing reaches the table.
    TSubjectHistoryEntry* dropped = s->History().GetEntry(1, start, 2);
    dropped->SetActionDate(46013);
    dropped->SetIsDeleted(true);

    const ComPtr<kiv::IDbTableWriter> writer = Writer(kHistoryTable);
    // The document's and the subject's entries go into one writer, and a single Post sends them
    // together.
    history->ForEach([&](THistoryEntry* e) { e->Store(writer.Get()); });
    for (int i = 0; i < s->History().Count(); ++i) s->History().Item(i)->Store(writer.Get());
    Post(writer.Get());
    // An id of 0 shows that no row was ever created for it.
    EXPECT_EQ(dropped->ID(), 0);

    Reload();
    ASSERT_EQ(history->Count(), static_cast<int>(docs.size()));
    for (size_t i = 0; i < docs.size(); ++i) {
        const TDocumentHistoryEntry* e = history->Item(static_cast<int>(i));
        EXPECT_EQ(e->Operation(), docs[i].operation) << i;
        EXPECT_EQ(e->SkipPoint(), docs[i].skip) << i;
        EXPECT_EQ(e->Restart(), docs[i].restart) << i;
        EXPECT_EQ(e->IsLastActionDate(), docs[i].last) << i;
        EXPECT_EQ(e->RouteNode()->ID(), i % 2 ? kLawyer : kStart) << i;
    }
    TAgreementSubject* loaded = Loaded(sid);
    ASSERT_NE(loaded, nullptr);
    // Four entries were made, but the deleted one was not written. The rest come back by date:
    // 46010, 46011, 46012.
    ASSERT_EQ(loaded->History().Count(), 3);
    TSubjectHistoryEntry* a = loaded->History().Item(0);
    EXPECT_EQ(a->Operation(), soAgreed);
    EXPECT_EQ(a->Comment(), "Согласовано");
    // The formatted comment is a blob, so its bytes must return unchanged and not be converted as
    // text.
    EXPECT_EQ(a->CommentRaw(), (std::vector<uint8_t>{'{', '\\', 'r', 't', 'f', '}'}));
    TSubjectHistoryEntry* f = loaded->History().Item(1);
    EXPECT_EQ(f->Operation(), soCommentsConsidered);
    EXPECT_EQ(f->Comment(), "Замечания исправлены");
    EXPECT_EQ(f->RouteNode()->ID(), kStart);
    TSubjectHistoryEntry* c = loaded->History().Item(2);
    EXPECT_EQ(c->Operation(), soNone);
    EXPECT_EQ(c->Contragent(), 3);
    EXPECT_EQ(c->Actor(), 30);
    EXPECT_EQ(c->Comment(), "") << "a blank comment is written as null";
    EXPECT_TRUE(c->CommentRaw().empty());
}

// The comment column takes 255 characters. A longer text is cut there, and the whole of it goes
// into the formatted comment, whose encoding depends on what Windows-1251 can represent.
TEST_F(HistoryAtKva, ACommentLongerThanItsColumnIsCutAndKeptWholeAsTheFormattedComment) {
    // Created before anything is stored, so that the messages about cutting land in the log read
    // at the end.
    kiv::test::TempLog log;
    TRouteNode* lawyer = route.Nodes().FindNode(kLawyer);
    std::string cyrillic, other;
    // 300 characters but 450 bytes of UTF-8, so a limit counted in bytes would cut at another
    // place than one counted in characters.
    for (int i = 0; i < 300; ++i) cyrillic += i % 2 ? "ж" : "z";
    // Windows-1251 has no check mark.
    for (int i = 0; i < 300; ++i) other += i % 3 ? "д" : "✓";
    const struct {
        const char* name;
        std::string comment;
        std::vector<uint8_t> raw;
    } cases[] = {
        {"1251", cyrillic,
         [&] {
             // Text that fits Windows-1251 is kept in that encoding, one byte a character: 300
             // bytes.
             const std::string a = kiv::stringToCP1251(cyrillic);
             return std::vector<uint8_t>(a.begin(), a.end());
         }()},
        {"beyond 1251", other,
         [&] {
             // Other text is kept as UTF-8 behind its byte order mark, which tells a reader the
             // two encodings apart. Here that is 3 bytes, then 100 check marks of 3 bytes and 200
             // letters of 2: 703 in all.
             std::vector<uint8_t> b{0xEF, 0xBB, 0xBF};
             b.insert(b.end(), other.begin(), other.end());
             return b;
         }()},
    };
    TAgreementSubject* s = SavedSubject(3);
    const double sid = s->ID();
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Contragents 1 and 2 keep the two comments in separate entries at the same point and
        // iteration.
        TSubjectHistoryEntry* e = s->History().GetEntry(1, lawyer, static_cast<double>(i + 1));
        e->SetSubject(s);
        e->SetActionDate(46000 + static_cast<double>(i));
        e->SetActor(40);
        e->SetOperation(soDisagreed);
        e->SetComment(cases[i].comment);
    }
    const ComPtr<kiv::IDbTableWriter> writer = Writer(kHistoryTable);
    for (int i = 0; i < s->History().Count(); ++i) s->History().Item(i)->Store(writer.Get());
    Post(writer.Get());
    Reload();
    TAgreementSubject* loaded = Loaded(sid);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->History().Count(), 2);
    for (size_t i = 0; i < std::size(cases); ++i) {
        TSubjectHistoryEntry* e = loaded->History().Item(static_cast<int>(i));
        // The column keeps Windows-1251 text: what it cannot hold is lost there, not in the blob.
        const std::string cut = QString::fromUtf8(cases[i].comment).left(255).toStdString();
        // Cut first, then passed through Windows-1251 and back, which replaces the check marks
        // just as the column does. The count stays at 255 because each character becomes one
        // character.
        EXPECT_EQ(e->Comment(), kiv::cp1251ToString(kiv::stringToCP1251(cut))) << cases[i].name;
        EXPECT_EQ(QString::fromUtf8(e->Comment()).size(), 255) << cases[i].name;
        EXPECT_EQ(e->CommentRaw(), cases[i].raw) << cases[i].name;
    }
    const std::string text = kiv::test::TempLog::Read(kiv::GetRealLogFileName());
    // One message for each of the two comments; the 300 in it is the length in characters, not
    // bytes.
    EXPECT_EQ(kiv::test::Count(text, "colSize  < Length(FComment): colSize = 255; Length(FComment)=300"), 2u) << text;
    EXPECT_EQ(kiv::test::Count(text, "): new FComment = "), 2u) << text;
}

TEST_F(HistoryAtKva, TheFormattedCommentIsFetchedOnceAndAFailedFetchKeepsTheStoredOne) {
    TAgreementSubject* s = SavedSubject(1);
    const double sid = s->ID();
    const double id = WriteRow(Row().node_(kLawyer).comment_("Замечание").subject_(s->ID()).agreed_(0));
    const std::vector<uint8_t> blob{'{', 'b', 'o', 'l', 'd', '}'};
    {
        // WriteRow does not set the blob, so the row is opened again for editing. The block
        // releases this writer before the session is closed further down.
        const ComPtr<kiv::IDbTableWriter> writer = Writer(kHistoryTable);
        writer->EditRow(id);
        ASSERT_TRUE(writer->SetBlobBytes(writer->IndexOfField(13), blob));
        Post(writer.Get());
    }
    Reload();
    TSubjectHistoryEntry* read = Loaded(sid)->History().Item(0);
    // The first call fetches the blob from the server and keeps it in the entry.
    EXPECT_EQ(read->CommentRaw(), blob);
    EXPECT_EQ(read->CommentRawRowId(), -1);
    // A fetch changes the entry's memory but not its content, so it must not lead to a write.
    EXPECT_FALSE(read->IsModified());
    // Without a connection a second read still answers: the bytes were fetched once.
    kernel->session->Close();
    EXPECT_EQ(read->CommentRaw(), blob);

    kernel->session = Login("admin", kva::test::kAdminPassword);
    ASSERT_TRUE(kernel->session);
    Reload();
    // A new object after the reload, on which CommentRaw has not been called; closing the session
    // now makes its first fetch fail.
    TSubjectHistoryEntry* unread = Loaded(sid)->History().Item(0);
    kernel->session->Close();
    EXPECT_THROW(unread->CommentRaw(), kiv::Exception);
    EXPECT_EQ(unread->CommentRawRowId(), id) << "a failed fetch leaves the entry as it was";
    EXPECT_FALSE(unread->IsModified());

    // A decision changed on an entry nobody read the remark of keeps the stored blob.
    kernel->session = Login("admin", kva::test::kAdminPassword);
    ASSERT_TRUE(kernel->session);
    // The entry outlives the session it was loaded in and still has its formatted comment unread.
    // Storing it now must leave the blob's column alone, for writing the empty bytes it holds
    // would erase the remark.
    unread->SetOperation(soAgreed);
    const ComPtr<kiv::IDbTableWriter> writer = Writer(kHistoryTable);
    unread->Store(writer.Get());
    Post(writer.Get());
    Reload();
    TSubjectHistoryEntry* again = Loaded(sid)->History().Item(0);
    EXPECT_EQ(again->Operation(), soAgreed);
    EXPECT_EQ(again->CommentRaw(), blob);
}

}  // namespace
}  // namespace agreement

namespace agreement {
namespace {

// Adds a datamodel of the session, whose transaction SaveAgreement writes into. The test opens and
// commits that transaction itself, so it can look at the server in between.
class SaveAtKva : public HistoryAtKva {
protected:
    void SetUp() override {
        HistoryAtKva::SetUp();
        if (HasFatalFailure()) return;
        kernel->session->CreateDatamodel(0, "agreement save", 0, datamodel.Put());
        ASSERT_TRUE(datamodel);
        // The document holds a plain pointer; the fixture's ComPtr keeps the datamodel alive.
        doc.datamodel = datamodel.Get();
    }
    void StartTransaction() {
        ComPtr<kiv::IError> error;
        // The failure comes back as an error object, not as an exception; CheckError turns it into
        // one, so it cannot pass unnoticed.
        datamodel->StartTransaction(error.Put());
        kiv::CheckError(error);
    }
    void CommitTransaction() {
        ComPtr<kiv::IError> error;
        datamodel->Commit(error.Put());
        kiv::CheckError(error);
    }
    // Records one step of the document at a point. GetEntry gives the entry of that iteration and
    // point; if it already has an operation, overwriting it would lose a step, so another entry is
    // added. Arriving at the start takes the first entry, and leaving it finds doReceived there
    // and adds a second.
    TDocumentHistoryEntry* Move(int32_t iteration, TRouteNode* node, double date, TDocumentOperation operation) {
        TDocumentHistoryEntry* e = history->GetEntry(iteration, node);
        if (e->Operation() != doUnknown) {
            history->Add(std::make_unique<TDocumentHistoryEntry>(&settings, &doc));
            // Add takes the entry over, so it is fetched back from the end of the list.
            e = history->Item(history->Count() - 1);
            e->SetIteration(iteration);
            e->SetRouteNode(node);
        }
        e->SetActionDate(date);
        e->SetActor(40);
        e->SetOperation(operation);
        return e;
    }
    // The ids of the arcs the document's passed-arcs records name, read by a route of its own.
    std::vector<double> PassedArcs() {
        // The test's own route already carries the flags set in memory; a newly loaded one can
        // know them from the database alone.
        TRoute fresh(nullptr, kernel.Get(), &settings);
        fresh.Load(1, 0);
        fresh.LoadPassedArcs(doc.id);
        std::vector<double> ids;
        fresh.Arcs().ForEach([&](TRouteArc* arc) {
            if (arc->IsPassed()) ids.push_back(arc->ID());
        });
        return ids;
    }

    ComPtr<kiv::IDatamodel> datamodel;
};

TEST_F(SaveAtKva, TheSaveWritesSubjectsArcsAndHistoryInTheDocumentsTransaction) {
    TRouteNode* start = route.Nodes().FindNode(kStart);
    TRouteNode* lawyer = route.Nodes().FindNode(kLawyer);
    auto* root = new TAgreementSubject(&settings, kernel.Get(), subjects.get());
    root->SetDocument(&doc);
    root->SetTableID(kContragents);
    root->SetRecordID(1);
    subjects->Add(root);
    auto* child = new TAgreementSubject(&settings, kernel.Get(), subjects.get());
    child->SetDocument(&doc);
    child->SetTableID(kContragents);
    child->SetRecordID(2);
    // The link is made in both directions: the child knows its parent, and the parent lists the
    // child.
    child->SetParent(root);
    root->AddChild(child);
    subjects->Add(child);
    Move(1, start, 46000, doReceived);
    Move(1, start, 46001, doSent);
    Move(1, lawyer, 46001, doReceived);
    child->SetAgreed(false, lawyer);
    child->SetComment("Нет реквизитов", {}, lawyer);
    root->SetAgreed(true, lawyer);
    TRouteArc* forward = route.Arcs().FindArc(1);
    TRouteArc* backward = route.Arcs().FindArc(6);
    // Marking changes the arc in memory; its record is written by the save.
    route.MarkArcPassed(doc.id, forward);
    // Marked and taken back before the save: nothing to write.
    route.MarkArcPassed(doc.id, backward);
    backward->SetIsPassed(false);

    StartTransaction();
    // Needs the transaction opened just before, and does not commit it; that is left to the
    // caller.
    SaveAgreement(doc, *history);
    {
        // Handed to the transaction, not yet on the server.
        TDocumentHistory before(&settings, &doc);
        before.Load();
        EXPECT_EQ(before.Count(), 0);
    }
    CommitTransaction();
    // After the commit the arc knows its record and is no longer modified, so another save would
    // not add a second one.
    EXPECT_GT(forward->PassedRecID(), 0);
    EXPECT_FALSE(forward->IsPassedModified());
    EXPECT_EQ(backward->PassedRecID(), 0);
    EXPECT_EQ(PassedArcs(), (std::vector<double>{1}));
    const double rootId = root->ID(), childId = child->ID();
    EXPECT_GT(rootId, 0);
    // The child's row stores its parent's id, which therefore has to exist first.
    EXPECT_LT(rootId, childId) << "the parent is written before its child";

    Reload();
    ASSERT_EQ(history->Count(), 3);
    // Only the arrival at the point the document stands at is current.
    const bool current[] = {false, false, true};
    const TDocumentOperation operations[] = {doReceived, doSent, doReceived};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(history->Item(i)->IsLastActionDate(), current[i]) << i;
        EXPECT_EQ(history->Item(i)->Operation(), operations[i]) << i;
    }
    TAgreementSubject* loadedChild = Loaded(childId);
    ASSERT_NE(loadedChild, nullptr);
    ASSERT_EQ(loadedChild->Parent(), Loaded(rootId));
    EXPECT_EQ(loadedChild->GetAgreed(1, route.Nodes().FindNode(kLawyer)), asDisagreed);
    EXPECT_EQ(loadedChild->GetComment(1, route.Nodes().FindNode(kLawyer)), "Нет реквизитов");
    EXPECT_EQ(Loaded(rootId)->GetAgreed(1, route.Nodes().FindNode(kLawyer)), asAgreed);

    // The arc taken back by the next save loses its record.
    forward->SetIsPassed(false);
    // The flag was clear after the first save. Raising it makes the second save consider the arc
    // again, and as the arc is no longer passed but has a record, the record is deleted.
    forward->SetIsPassedModified(true);
    StartTransaction();
    SaveAgreement(doc, *history);
    CommitTransaction();
    EXPECT_EQ(forward->PassedRecID(), 0);
    EXPECT_TRUE(PassedArcs().empty());
}

TEST_F(SaveAtKva, TheSaversOwnCommitReportsAWritersFailure) {
    TAgreementSubject* s = SavedSubject(1);
    s->SetAgreed(true, route.Nodes().FindNode(kLawyer));
    TSaver saver(&settings, kernel.Get(), doc.id);
    saver.StoreSubject(s);
    // The subject has already been handed over without complaint; the lost connection must show at
    // Commit and not be swallowed.
    kernel->session->Close();
    EXPECT_THROW(saver.Commit(), kiv::Exception);
    // Gives the kernel a live session again for TearDown, which closes whichever one it holds.
    kernel->session = Login("admin", kva::test::kAdminPassword);
}

TEST_F(SaveAtKva, ASaveWithoutTheDocumentsDatamodelFailsBeforeWriting) {
    // SetUp had provided a datamodel; taking it away is the sole difference from a document that
    // can be saved. The exact message is compared, with the document's id in it.
    doc.datamodel = nullptr;
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "Документ %.0f не может быть сохранен: не загружен или нет модели данных", doc.id);
    try {
        SaveAgreement(doc, *history);
        ADD_FAILURE() << "saved";
    } catch (const kiv::Exception& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
}

}  // namespace
}  // namespace agreement
