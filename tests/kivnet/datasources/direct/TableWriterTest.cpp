// The table writer against a scripted server that serves its table's metadata (request 10): the
// direct records it makes, its setters kind by kind, Post's checks and the hand-over to a
// datamodel.
#include "kivnet/datasources/direct/TableWriter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "../../ScriptedServer.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/requests/UniqueIdSource.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivtest {
namespace {

using kivnet::DirectModification;
using kivnet::DirectValue;
using kivnet::TableWriter;

// The database id that the table's content carries in tag 151. It comes back as the node of a
// commit request and as database_id of the records handed to a datamodel.
constexpr double kDatabase = 4321;

// One counter gives both the row ids that writers generate and the table ids of the fixtures, so
// within a run no value is returned twice. The first call gives 700001.
double NextTestId() {
    static double next = 700000;
    return next += 1;
}

// Field 100 + k of type k for every type 1-14.
std::string AllKindsContent(bool withDatabase) {
    // Elements are simply concatenated. A tag 10 element opens a field with its id and the tag 12
    // element after it gives the type, so the order inside the loop matters.
    std::string s = TagBytes(1, LeBytes(int32_t{3}));
    if (withDatabase) s += TagBytes(20, "") + TagBytes(151, LeBytes(kDatabase));
    // Field ids 101 to 114 land in columns 0 to 13, so a column index is the kind minus one. The
    // tests rely on this: column 2 is kind 3, and field 105 is column 4.
    for (int32_t kind = 1; kind <= 14; ++kind)
        s += TagBytes(10, LeBytes(int32_t{100 + kind})) + TagBytes(12, LeBytes(kind));
    return s;
}

class TableWriterTest : public RequestTest {
protected:
    // The answer to request 10 is registered before the server starts. The lambda captures the
    // fixture, so the server must be stopped before the fixture goes away, which TearDown does.
    void SetUp() override {
        RequestTest::SetUp();
        kivnet::SetUniqueIdSource(&NextTestId);
        // Only this test's own table gets content. A request for any other node is answered with
        // an empty string, which is how the tests obtain an unknown table.
        server.Run(10, [this](const SentRequest& s) -> ScriptedServer::Parts {
            return {s.nodeId == table ? AllKindsContent(true) : std::string()};
        });
        server.Start();
    }
    // The server is stopped first and what is still queued is served after that; only then are the
    // id source and the base fixture reset. The writers are still alive here: they are released
    // when the fixture's members are destroyed.
    void TearDown() override {
        server.Stop();
        server.ServeQueued();
        kivnet::SetUniqueIdSource(nullptr);
        RequestTest::TearDown();
    }
    // A writer of a table the server knows; held by the test.
    TableWriter& Writer(double tableId = 0) {
        // Zero stands for the test's own table. The vector stores pointers, so a reference
        // returned earlier stays valid when a later call makes the vector grow.
        writers.emplace_back(new TableWriter(0, tableId ? tableId : table));
        return *writers.back();
    }
    // The cast is unchecked: it relies on the writer holding nothing but direct records. Call it
    // only after a row was appended, edited or deleted.
    static DirectModification* Last(TableWriter& writer) {
        return static_cast<DirectModification*>(writer.Records().Last());
    }
    // Gives up the test's reference through Release instead of calling delete on the writer.
    struct Held {
        void operator()(TableWriter* w) const { w->Release(); }
    };

    // A table id of its own per test: the content cache keeps what it read.
    double table = NextTestId() * 10;
    // Declared before the writers, so it is destroyed after them.
    ScriptedServer server;
    std::vector<std::unique_ptr<TableWriter, Held>> writers;
};

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Low byte first, whatever the byte order of the host: u"12" becomes 31 00 32 00 in hex. With the
// terminator two zero bytes follow.
std::vector<uint8_t> Utf16(const std::u16string& s, bool terminator = false) {
    std::vector<uint8_t> out;
    for (const char16_t c : s) {
        out.push_back(uint8_t(c & 0xFF));
        out.push_back(uint8_t(c >> 8));
    }
    if (terminator) out.insert(out.end(), {0, 0});
    return out;
}

// What a setter leaves in its value: refused, an integer, a floating value or bytes.
struct Refused {};
using Want = std::variant<Refused, int32_t, double, std::vector<uint8_t>>;

// The alternative held by the wanted value selects which member of the record's value is compared,
// so 12 and 12.0 are different expectations. Floating values are compared exactly, without a
// tolerance.
void ExpectValue(const DirectValue& v, const Want& want) {
    EXPECT_FALSE(v.is_null);
    if (auto* i = std::get_if<int32_t>(&want)) {
        EXPECT_EQ(v.int_value, *i);
    } else if (auto* d = std::get_if<double>(&want)) {
        EXPECT_EQ(v.double_value, *d);
    } else if (auto* b = std::get_if<std::vector<uint8_t>>(&want)) {
        EXPECT_EQ(v.data, *b);
    }
}

TEST_F(TableWriterTest, EverySetterServesTheKindsItsTableGives) {
    using Call = std::function<bool(TableWriter&, int32_t)>;
    const Call setInt = [](TableWriter& w, int32_t c) { return w.SetInt(c, 12); };
    // 2.75 has an exact binary form, so it compares equal as a double, and its fraction shows that
    // integer kinds cut off instead of rounding: they keep 2, not 3.
    const Call setDouble = [](TableWriter& w, int32_t c) { return w.SetDouble(c, 2.75); };
    const Call setDateTime = [](TableWriter& w, int32_t c) { return w.SetDateTime(c, 2.75); };
    const Call setString = [](TableWriter& w, int32_t c) { return w.SetString(c, "12"); };
    const Call setWide = [](TableWriter& w, int32_t c) { return w.SetWideString(c, u"12"); };
    const Call setBlob = [](TableWriter& w, int32_t c) { return w.SetBlobBytes(c, {1, 2, 3}); };
    const Want no = Refused{};
    const Want i12 = 12, d12 = 12.0, t12 = Bytes("12"), u12 = Utf16(u"12");
    const Want d275 = 2.75, t275 = Bytes("2.75"), u275 = Utf16(u"2.75");
    const Want blob = std::vector<uint8_t>{1, 2, 3};
    struct Row {
        const char* name;
        Call call;
        // By kind 1 to 14.
        std::vector<Want> wants;
    };
    // Kinds 11 and 14 refuse every setter, and kinds 8 and 9 take only texts and blob bytes. Kind
    // 6 takes a double but neither an integer nor a text. A wide string keeps its terminator on
    // kind 13 alone; on kinds 8 and 9 it is stored without one.
    const Row rows[] = {
        {"SetInt", setInt, {i12, d12, t12, d12, d12, no, i12, no, no, d12, no, t12, u12, no}},
        {"SetDouble", setDouble, {Want(2), d275, t275, d275, d275, d275, Want(2), no, no, d275, no, t275, u275, no}},
        {"SetDateTime",
         setDateTime,
         {Want(2), d275, t275, d275, d275, d275, Want(2), no, no, d275, no, t275, u275, no}},
        {"SetString", setString, {i12, d12, t12, no, d12, no, i12, t12, t12, d12, no, t12, u12, no}},
        {"SetWideString",
         setWide,
         {i12, d12, t12, no, d12, no, i12, u12, u12, d12, no, t12, Want(Utf16(u"12", true)), no}},
        {"SetBlobBytes", setBlob, {no, no, no, no, no, no, no, blob, blob, no, no, no, no, no}},
    };
    for (const Row& row : rows) {
        // A fresh writer for each setter, so its single appended row collects the accepted values
        // of that setter only.
        TableWriter& writer = Writer();
        writer.AppendRow(0);
        for (int32_t kind = 1; kind <= 14; ++kind) {
            SCOPED_TRACE(std::string(row.name) + " on kind " + std::to_string(kind));
            const Want& want = row.wants[size_t(kind - 1)];
            // The count is taken before the call, so that a refused setter can be shown to leave
            // no half-made value behind.
            const size_t before = Last(writer)->values.size();
            const bool refused = std::holds_alternative<Refused>(want);
            EXPECT_EQ(row.call(writer, kind - 1), !refused);
            // An assertion that ends the test, because the code below reads the last value and
            // needs it to be the one just added.
            ASSERT_EQ(Last(writer)->values.size(), before + (refused ? 0 : 1)) << "a refused value is not left";
            if (refused) continue;
            const DirectValue& v = Last(writer)->values.back();
            EXPECT_EQ(v.field_id, 100 + kind);
            EXPECT_EQ(v.field_type, kind);
            ExpectValue(v, want);
        }
        // All fourteen calls went to the row appended above; none of them opened a record of its
        // own.
        EXPECT_EQ(writer.Records().Count(), 1u);
    }
}

TEST_F(TableWriterTest, SettersWriteOnlyTheRowLastAppendedOrEdited) {
    TableWriter& writer = Writer();
    // Minus one means that no row is current, and the setters refuse in that state.
    EXPECT_EQ(writer.CurrentKind(), -1);
    EXPECT_FALSE(writer.SetInt(0, 1)) << "before any row";
    writer.AppendRow(0);
    // Row id 0 asks for a new id, which the writer takes from the installed id source. A non-zero
    // id, such as 77 further down, is kept as given.
    const double id = writer.CurrentRowId();
    EXPECT_GT(id, 0);
    EXPECT_TRUE(writer.SetInt(0, 5));
    ASSERT_EQ(writer.Records().Count(), 1u);
    EXPECT_EQ(Last(writer)->kind, kivnet::kDirectAppendModification);
    EXPECT_EQ(Last(writer)->row_id, id);
    EXPECT_EQ(Last(writer)->values.size(), 1u);
    // The fields occupy columns 0 to 13, so 14 is the first index past them. SetInt refuses it
    // even though a row is current.
    EXPECT_FALSE(writer.SetInt(14, 1)) << "the row-id column";
    EXPECT_FALSE(writer.SetNull(-1));
    EXPECT_TRUE(writer.SetNull(2));
    EXPECT_TRUE(Last(writer)->values.back().is_null);

    writer.EditRow(40);
    writer.EditRow(40);
    EXPECT_EQ(writer.Records().Count(), 2u) << "editing the row twice makes one record";
    EXPECT_TRUE(writer.SetString(0, "12"));
    EXPECT_EQ(Last(writer)->values.back().int_value, 12);
    // Appending the same given id twice in a row adds one record, just as editing does: the count
    // goes from 2 to 3, not to 4.
    writer.AppendRow(77);
    writer.AppendRow(77);
    EXPECT_EQ(writer.Records().Count(), 3u);
    EXPECT_EQ(Last(writer)->row_id, 77);

    writer.DeleteRow(40);
    writer.DeleteRow(40);
    EXPECT_EQ(writer.Records().Count(), 5u) << "every delete is a record of its own";
    // A delete becomes the current record but takes no values, so a new append or edit is needed
    // before setting again.
    EXPECT_EQ(writer.CurrentKind(), kivnet::kDirectDeleteModification);
    EXPECT_FALSE(writer.SetInt(0, 1)) << "after a delete";
    for (const auto& m : writer.Records().Records()) {
        EXPECT_EQ(m->table_id, table);
        EXPECT_EQ(m->owner_id, 0);
        EXPECT_EQ(m->source_uid, 0);
        EXPECT_EQ(m->rows_cache, nullptr);
    }
}

TEST_F(TableWriterTest, MetadataIsReadOnceAndAnUnknownTableRefusesTheSetters) {
    TableWriter& writer = Writer();
    EXPECT_EQ(writer.IndexOfField(105), 4);
    // Set to null once and reused at the end of the test, where it still holds the old address.
    // The null check there therefore shows that GetMetadata writes its result even when it has
    // none.
    kiv::IDbRowsetMetadata* metadata = nullptr;
    writer.GetMetadata(&metadata);
    ASSERT_NE(metadata, nullptr);
    EXPECT_EQ(metadata->GetFieldCount(), 14);
    // GetMetadata hands out a reference that the caller has to release.
    metadata->Release();
    writer.AppendRow(0);
    EXPECT_TRUE(writer.SetInt(0, 1));
    EXPECT_EQ(server.Sent().size(), 1u) << "one read of the metadata";
    // The server has no content for this table id, so the setter below can only succeed through
    // the metadata passed in. The request count stays at 1.
    auto* given = new TableWriter(0, table + 3, writer.Metadata());
    EXPECT_EQ(given->Metadata(), writer.Metadata()) << "a writer given its metadata reads none";
    given->AppendRow(0);
    EXPECT_TRUE(given->SetDouble(1, 1.5));
    given->Release();
    EXPECT_EQ(server.Sent().size(), 1u);

    TableWriter& unknown = Writer(table + 1);
    // An unknown table gives -2, not -1. Rows can still be appended to it, but with no field types
    // the setters refuse.
    EXPECT_EQ(unknown.IndexOfField(105), -2);
    unknown.AppendRow(0);
    EXPECT_FALSE(unknown.SetInt(0, 1));
    unknown.GetMetadata(&metadata);
    EXPECT_EQ(metadata, nullptr);
}

TEST_F(TableWriterTest, TextsOfNumbersFollowTheCRulesWhateverTheLocale) {
    struct Case {
        const char* text;
        int32_t number;
        double floating;
    };
    // The integer and floating readings differ on purpose: "1.5e2" stops at the point and gives 1
    // but is 150 as a double, and "0x10" gives 0 but is 16. "+3,5" must give 3 in both, even where
    // the locale's decimal sign is a comma.
    const Case cases[] = {
        {"12", 12, 12}, {"  -7x", -7, -7}, {"abc", 0, 0},   {"1.5e2", 1, 150},
        {"+3,5", 3, 3}, {"", 0, 0},        {"0x10", 0, 16}, {"2.25", 2, 2.25},
    };
    // Copied into a string because a later setlocale call may overwrite the buffer it returned.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    // When the locale is missing, setlocale returns null and leaves the current one in place, so
    // the checks below still run.
    const bool russian = std::setlocale(LC_ALL, "ru_RU.utf8") != nullptr;
    TableWriter& numbers = Writer();
    numbers.AppendRow(0);
    for (const Case& c : cases) {
        // Column 0 is an integer field and column 1 a floating one, so each text goes through both
        // conversions.
        ASSERT_TRUE(numbers.SetString(0, c.text));
        EXPECT_EQ(Last(numbers)->values.back().int_value, c.number) << c.text;
        ASSERT_TRUE(numbers.SetString(1, c.text));
        EXPECT_EQ(Last(numbers)->values.back().double_value, c.floating) << c.text;
    }
    TableWriter& writer = Writer();
    writer.AppendRow(0);
    ASSERT_TRUE(writer.SetWideString(1, u"2.25"));
    EXPECT_EQ(Last(writer)->values.back().double_value, 2.25);
    ASSERT_TRUE(writer.SetWideString(0, u"\u0417 5"));
    EXPECT_EQ(Last(writer)->values.back().int_value, 0) << "a letter beyond ASCII ends the number";
    // Column 12 is kind 13, wide text. The decimal sign must be a point here as well, whatever the
    // locale.
    ASSERT_TRUE(writer.SetDouble(12, 0.5));
    EXPECT_EQ(Last(writer)->values.back().data, Utf16(u"0.5"));
    ASSERT_TRUE(writer.SetDouble(2, 1e20));
    EXPECT_EQ(Last(writer)->values.back().data, Bytes("1e+20"));
    // Windows-1251 both ways.
    ASSERT_TRUE(writer.SetWideString(2, u"\u0416\u0451"));
    EXPECT_EQ(Last(writer)->values.back().data, (std::vector<uint8_t>{0xC6, 0xB8}));
    ASSERT_TRUE(writer.SetString(12, "\xC6\xB8"));
    EXPECT_EQ(Last(writer)->values.back().data, Utf16(u"\u0416\u0451"));
    std::setlocale(LC_ALL, old.c_str());
    // Comes last because the skip leaves the test: the locale is already restored and every check
    // has run.
    if (!russian) GTEST_SKIP() << "no ru_RU.utf8 locale: only the C locale was checked";
}

TEST_F(TableWriterTest, PostChecksItsRecordsAndTheTableAndKeepsTheRecordsOnFailure) {
    // An address that must not be used: Post has to overwrite it without releasing or reading it
    // first.
    kiv::IError* stale = reinterpret_cast<kiv::IError*>(0x1);
    TableWriter& empty = Writer();
    empty.Post(&stale);
    EXPECT_EQ(stale, nullptr) << "nothing to post clears the error";
    EXPECT_TRUE(server.Sent().empty());

    TableWriter& unknown = Writer(table + 2);
    // Deleting a row names no column, so the record is made even though the table has no metadata.
    // The failure then comes from Post.
    unknown.DeleteRow(5);
    kiv::IError* error = nullptr;
    unknown.Post(&error);
    ASSERT_NE(error, nullptr);
    // The id is cast to an integer first, since to_string of a double would add decimals that the
    // message does not contain.
    EXPECT_NE(std::string(error->GetMessage()).find("[" + std::to_string(int64_t(table + 2)) + "]"), std::string::npos)
        << error->GetMessage();
    error->Release();
    EXPECT_EQ(unknown.Records().Count(), 1u) << "the records stay for another post";
    // The error argument is optional. Without it the failure is silent, but the records are still
    // kept.
    unknown.Post(nullptr);
    EXPECT_EQ(unknown.Records().Count(), 1u);
}

TEST_F(TableWriterTest, PostCommitsOnTheTablesDatabaseAndKeepsARefusedPostsRecords) {
    TableWriter& writer = Writer();
    writer.DeleteRow(8);
    writer.EditRow(9);
    ASSERT_TRUE(writer.SetInt(0, 3));
    server.Fail(32, "Недостаточно прав для операции над узлом 5");
    kiv::IError* error = nullptr;
    writer.Post(&error);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(std::string(error->GetMessage()), "Недостаточно прав для операции над узлом 5");
    error->Release();
    EXPECT_EQ(writer.Records().Count(), 2u) << "kept for another post";
    // The failure is lifted and an empty answer is set, so the second Post can send the same two
    // records and succeed.
    server.Heal(32);
    server.Answer(32, {});
    // The variable still holds the address of the released error, so success has to reset it to
    // null.
    writer.Post(&error);
    EXPECT_EQ(error, nullptr);
    EXPECT_TRUE(writer.Records().Empty());
    std::vector<SentRequest> commits;
    // The metadata read is also among the sent requests, hence the filter on the command.
    for (const SentRequest& sent : server.Sent())
        if (sent.command == 32) commits.push_back(sent);
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[0].body, commits[1].body) << "the same records again";
    EXPECT_EQ(commits[1].nodeId, kDatabase);
    EXPECT_EQ(commits[1].sessionId, 0xFFFFFFFFu);
    const std::string record = TagBytes(30, LeBytes(0.0)) + TagBytes(31, LeBytes(int32_t{0}));
    // The table id in tag 5 is written once, ahead of the first record's row, and is not repeated
    // for the second record of the same table. Tag 3 names the deleted row 8, tag 1 the edited row
    // 9, and block 202 holds field 101 with the integer 3.
    const std::string expected = record + TagBytes(5, LeBytes(table)) + TagBytes(3, LeBytes(8.0)) + record +
                                 TagBytes(1, LeBytes(9.0)) +
                                 TagBytes(202, TagBytes(4, LeBytes(int32_t{101})) + TagBytes(11, LeBytes(int32_t{3})));
    EXPECT_EQ(commits[1].body, expected) << "no owner or audit event head";
}

TEST_F(TableWriterTest, NotifyDatamodelMovesTheRecordsIntoTheTransaction) {
    auto* top = new kivnet::Datamodel(0, nullptr, "top", nullptr, 0, nullptr, nullptr);
    auto* child = new kivnet::Datamodel(0, nullptr, "child", nullptr, 0, top, nullptr);
    top->Modifications().SetNumber(9);
    // A record already in the transaction, so the writer's two records must be added behind it, at
    // positions 1 and 2.
    top->Modifications().AddModification(kivnet::kDirectDeleteModification, nullptr, 0, -1, 1, 1, 0);

    TableWriter& writer = Writer();
    writer.NotifyDatamodel(child);  // no records: nothing
    writer.AppendRow(0);
    ASSERT_TRUE(writer.SetInt(0, 3));
    writer.DeleteRow(8);
    writer.NotifyDatamodel(nullptr);
    EXPECT_EQ(writer.Records().Count(), 2u) << "not a datamodel of the library";
    writer.NotifyDatamodel(child);
    EXPECT_TRUE(writer.Records().Empty());
    // The records go to the parent, whose list holds the transaction, and the child's own list
    // stays empty.
    EXPECT_TRUE(child->Modifications().Empty()) << "a child without a transaction of its own";
    kivnet::ModificationList& list = top->Modifications();
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_TRUE(list.HasRealChanges());
    // Skips the earlier record. The moved ones take number 9 from the receiving list and their
    // database from the table's metadata.
    for (size_t i = 1; i < 3; ++i) {
        auto* m = static_cast<DirectModification*>(list.At(i));
        EXPECT_EQ(m->number, 9);
        EXPECT_EQ(m->agent_session, -1);
        EXPECT_EQ(m->database_id, kDatabase);
        EXPECT_EQ(m->table_id, table);
    }
    // The values travel with their record, and the append still comes before the delete.
    EXPECT_EQ(static_cast<DirectModification*>(list.At(1))->values.size(), 1u);
    EXPECT_EQ(list.At(2)->kind, kivnet::kDirectDeleteModification);
    child->Release();
    top->Release();
}

}  // namespace
}  // namespace kivtest
