#include "kivnet/datasources/commit/CommitRequest.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../LibraryEnvironment.h"
#include "../../rowsets/RowTestSupport.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/datasources/commit/Modifications.h"

namespace kivtest {
namespace {

using kivnet::CommitRequest;
using kivnet::CommitRows;
using kivnet::RowRef;
using kivnet::RowsCache;

// The version has one byte each for the first two numbers and two bytes for the third: 0x0064 is
// 100, and 0x02C4 below is 708.
constexpr uint32_t kOld = 0x05020064;  // 5.2.100: one database per request, no section head
constexpr uint32_t kNew = 0x050202C4;  // 5.2.708

// Rows caches by address, never dereferenced: what each holds and answers.
class FakeRows final : public CommitRows {
public:
    // What one cache answers: its rows by id, the owner id if it is keyed (0 if not), its key
    // fields, and the table and field pairs that refer to its key.
    struct Cache {
        std::map<double, RowRef> rows;
        double keyedOwner = 0;
        std::vector<int32_t> keyFields;
        std::vector<std::pair<double, int32_t>> references;
    };
    RowsCache* Add(Cache cache) {
        // Each Cache has its own allocation, so the pointer handed out stays good when the vector
        // grows.
        caches_.push_back(std::make_unique<Cache>(std::move(cache)));
        return reinterpret_cast<RowsCache*>(caches_.back().get());
    }
    RowRef FindRow(RowsCache& cache, double rowId) override {
        auto& rows = Of(cache).rows;
        const auto it = rows.find(rowId);
        // An id that is not held gives an empty reference, which is how the tests play a row that
        // has left the cache.
        return it == rows.end() ? RowRef() : it->second;
    }
    double KeyedOwnerId(RowsCache& cache) override { return Of(cache).keyedOwner; }
    std::vector<int32_t> KeyFields(RowsCache& cache) override { return Of(cache).keyFields; }
    std::vector<std::pair<double, int32_t>> KeyReferences(RowsCache& cache) override { return Of(cache).references; }
    Label WriteProtectionLabel(kivnet::Row&, int32_t fieldId, double& label) override {
        const auto it = labels.find(fieldId);
        // Labels go by field id alone, so one entry applies to every row of every cache in the
        // test.
        if (it == labels.end()) return Label::kUnset;
        label = it->second;
        return Label::kValue;
    }
    bool BlobFileCheckSum(kivnet::Row&, int32_t fieldId, uint8_t (&checksum)[20]) override {
        const auto it = checksums.find(fieldId);
        if (it == checksums.end()) return false;
        // Copies exactly 20 bytes, so a test must store a string of at least that length.
        std::memcpy(checksum, it->second.data(), 20);
        return true;
    }

    // Both maps start empty, so by default no field has a label and no file a checksum.
    std::map<int32_t, double> labels;
    std::map<int32_t, std::string> checksums;

private:
    // Undoes the cast made in Add. It holds only for pointers that Add returned; a real RowsCache
    // must not get here.
    Cache& Of(RowsCache& cache) { return *reinterpret_cast<Cache*>(&cache); }
    std::vector<std::unique_ptr<Cache>> caches_;
};

// The orders table: 1 number, 2 amount (required, no default), 3 note, 4 paid (boolean), 5 scan
// (blob file), 6 total (calculated), 7 author (required, filled by the server).
kivnet::RowsetMetadata* Orders() {
    TableSpec table;
    // The records use 101 as their table id too, so the ids in the expected streams and in the
    // error texts agree with this metadata.
    table.tableId = 101;
    table.fields = {{.id = 1, .type = 1, .caption = "Номер"},
                    {.id = 2, .type = 2, .caption = "Сумма"},
                    {.id = 3, .type = 3, .maxLength = 40, .caption = "Примечание"},
                    {.id = 4, .type = 7, .caption = "Оплачен"},
                    {.id = 5, .type = 9, .caption = "Скан"},
                    {.id = 6, .type = 2, .calcKind = 2, .caption = "Итого"},
                    {.id = 7, .type = 6, .autoKind = 4, .caption = "Автор"}};
    return MakeMetadata(table);
}

// The items of a stream, one per line: tag, then the data in hex (nested blocks are not opened).
std::string Dump(const std::vector<uint8_t>& bytes) {
    // Gives text instead of bytes, so a failed comparison shows which item differs. An int 3 under
    // tag 4 becomes "4:03000000" on a little-endian machine, and an empty item becomes its tag and
    // a colon.
    adt::MemoryBuffer buffer;
    buffer.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
    adt::TaggedBufferReader reader(buffer);
    std::string out;
    // A tag of 0 ends the stream.
    while (const uint8_t tag = reader.NextTag()) {
        std::vector<uint8_t> data(reader.Size());
        reader.ReadFixed(data.data(), static_cast<uint32_t>(data.size()));
        out += std::to_string(tag) + ":";
        for (const uint8_t b : data) {
            // Two hex digits and the terminator need three of the four bytes.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", b);
            out += hex;
        }
        out += "\n";
    }
    return out;
}

class CommitRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        metadata_ = Orders();
        // Amount and author. The list has no effect until a test calls MarkRequired.
        required_ = {2, 7};
    }
    void TearDown() override { metadata_->Release(); }

    // A row of the orders table with number, amount and note set.
    RowRef Row(double id, bool withAmount = true) {
        RowRef row = RowRef::Adopt(MakeRow(*metadata_, id));
        row->SetFlags(kivnet::Row::kUnchecked);
        row->SetInt(row->IndexOfField(1), 7);
        // Without this the amount stays unset, which the test of required fields uses for its
        // refused rows.
        if (withAmount) row->SetDouble(row->IndexOfField(2), 12.5);
        row->SetString(row->IndexOfField(3), "abc");
        return row;
    }
    // Files the rows under their own ids. Field 1, the number, is the key field, and an owner
    // other than 0 makes the cache a keyed one.
    RowsCache* CacheWith(std::vector<RowRef> rows, double keyedOwner = 0) {
        FakeRows::Cache cache;
        for (RowRef& r : rows) cache.rows[r->Id()] = r;
        cache.keyedOwner = keyedOwner;
        cache.keyFields = {1};
        return rows_.Add(std::move(cache));
    }
    // The required flag is not part of the test metadata stream helper: set on the fields here.
    void MarkRequired() {
        // The metadata offers its fields as const, hence the cast. Call this before adding
        // records, since a refusal comes from AddModification itself.
        for (const kivnet::FieldDescriptor& f : metadata_->Fields())
            if (std::find(required_.begin(), required_.end(), f.id) != required_.end())
                const_cast<kivnet::FieldDescriptor&>(f).required = true;
    }
    // Makes a record of any kind with the common fields filled in; further arguments go to its
    // constructor. The caller keeps it alive for as long as the test reads from it.
    template <class R, class... A>
    std::unique_ptr<R> Record(double table, double row, RowsCache* cache = nullptr, A... args) {
        auto r = std::make_unique<R>(args...);
        r->table_id = table;
        r->row_id = row;
        r->rows_cache = cache;
        // The owner 900 and the source 3 are what Common expects as items 30 and 31.
        r->owner_id = 900;
        r->source_uid = 3;
        return r;
    }
    std::unique_ptr<CommitRequest> Request(uint32_t version) {
        kivnet::CommitOrigin origin;
        origin.agentVersion = version;
        origin.rows = &rows_;
        origin.ownerNodeId = 900;
        origin.auditEventId = 55;
        // Every request of the fixture starts from database 400 and agent session -1.
        return std::make_unique<CommitRequest>(origin, 400, -1);
    }
    // Returns a copy, so a body can be kept and compared after the request was prepared again or
    // got more records.
    static std::vector<uint8_t> Body(CommitRequest& request) {
        request.PrepareBody();
        const adt::MemoryBuffer& b = request.BodyBuffer();
        return {b.Data(), b.Data() + b.Size()};
    }
    // 30, 31 and, when given, 5.
    static Stream& Common(Stream& s, double table = 0) {
        s.Double(30, 900).Int(31, 3);
        // Table 0 leaves item 5 out. Tests pass the table only for a record where it changes, such
        // as the first one.
        if (table != 0) s.Double(5, table);
        return s;
    }
    // The owner node and the audit event, taken from the origin set in Request.
    static Stream& Head(Stream& s) { return s.Double(29, 900).Double(28, 55); }

    kivnet::RowsetMetadata* metadata_ = nullptr;
    std::vector<int32_t> required_;
    FakeRows rows_;
};

TEST_F(CommitRequestTest, SectionsHeadsAndTheCommonItemsOfRecords) {
    struct Case {
        const char* what;
        uint32_t version;
        std::vector<double> databases;
    };
    for (const Case& c : {Case{"one database, old agent", kOld, {400}}, Case{"one database, new agent", kNew, {400}},
                          Case{"two databases", kNew, {400, 401}}}) {
        SCOPED_TRACE(c.what);
        auto request = Request(c.version);
        Stream expected;
        Head(expected);
        // Item 56 comes once, ahead of the sections, and only when the body covers more than one
        // database.
        if (c.databases.size() > 1) expected.Tag(56);
        bool first = true;
        for (const double database : c.databases) {
            auto link = Record<kivnet::LinkRowModification>(101, 5, nullptr, 5);
            link->linked_table_id = 102;
            link->linked_row_id = 6;
            request->AddModification(database, *link);
            // A new agent gets the database in front of its section even when there is just one;
            // an old agent gets no such item.
            if (c.version >= kNew) expected.Double(55, database);
            Common(expected, first ? 101 : 0);
            first = false;
            // A link is 36 bytes without gaps: the table and row of both sides as four doubles (32
            // bytes), then a 4-byte number. Copying piece by piece avoids the padding that a
            // struct could add.
            const std::vector<uint8_t> bytes = [] {
                std::vector<uint8_t> b(36);
                const double v[4] = {101, 5, 102, 6};
                const int32_t w = 2;
                std::memcpy(b.data(), v, 32);
                std::memcpy(b.data() + 32, &w, 4);
                return b;
            }();
            expected.Tag(6, bytes.data(), 36);
        }
        EXPECT_EQ(Body(*request), expected.Bytes()) << "the table id goes once across sections";
        // A body can be prepared more than once. A second pass must not write the heads again.
        EXPECT_EQ(Body(*request), expected.Bytes()) << "preparing again changes nothing";
    }
}

TEST_F(CommitRequestTest, TheTableIdAndTheDeletionTextGoOnlyWhenTheyChange) {
    auto request = Request(kOld);
    // Table 0 writes no item 5, so the first record with table 101 after it still has to write
    // one.
    auto noTable = Record<kivnet::DirectDeleteModification>(0, 1);
    auto d1 = Record<kivnet::DeleteModification>(101, 2);
    d1->text = adt::String("Ошибка");
    auto d2 = Record<kivnet::DeleteModification>(101, 3);
    d2->text = adt::String("Ошибка");
    // Has no text while the one before had "Ошибка", so an empty item 36 must clear it. Otherwise
    // the old text would hold for this deletion too.
    auto other = Record<kivnet::DirectDeleteModification>(102, 4);
    // The records are of different types, so they are gathered as pointers to their common base.
    for (const kivnet::Modification* r :
         std::initializer_list<const kivnet::Modification*>{noTable.get(), d1.get(), d2.get(), other.get()})
        request->AddModification(400, *r);
    Stream expected;
    Head(expected);
    Common(expected).Double(3, 1);
    Common(expected, 101).Text(36, "Ошибка").Double(3, 2);
    Common(expected).Double(3, 3);
    Common(expected, 102).Tag(36).Double(3, 4);
    EXPECT_EQ(Dump(Body(*request)), Dump(expected.Bytes()));
    // One number per record in the order of adding, also for the records whose number is not
    // written into the body.
    EXPECT_EQ(request->ChangeNumbers(),
              (std::vector<int32_t>{noTable->change_no, d1->change_no, d2->change_no, other->change_no}));
}

TEST_F(CommitRequestTest, EditsAndAppendsWriteTheirRowsValues) {
    MarkRequired();
    RowRef edited = Row(10);
    // The boolean field, whose form in the body depends on the agent's version.
    edited->SetInt(edited->IndexOfField(4), 1);
    RowRef appended = Row(11);
    RowsCache* cache = CacheWith({edited, appended});
    rows_.checksums[5] = std::string(20, '\x5A');
    rows_.labels[2] = 77;

    auto edit = Record<kivnet::EditModification>(101, 10, cache);
    // Not in ascending order on purpose: the values must come out in the order of this list.
    edit->fields = {3, 4, 2, 5};
    edit->field_state = 1;
    auto append = Record<kivnet::AppendModification>(101, 11, cache);
    append->fields = {1, 2, 3};
    append->parent_link_kind = 2;
    append->parent_link_table_id = 50;
    append->parent_link_row_id = 60;
    // Row 99 is in no cache, so the record is accepted but leaves just its common items.
    auto gone = Record<kivnet::EditModification>(101, 99, cache);
    gone->fields = {3};
    // These are 5.1.75 and 5.0.100. The first takes a boolean as one byte under tag 34, the second
    // as an integer under tag 11.
    for (uint32_t version : {0x0501004Bu, 0x05000064u}) {
        SCOPED_TRACE(version);
        auto request = Request(version);
        request->AddModification(400, *edit);
        request->AddModification(400, *append);
        request->AddModification(400, *gone);
        const bool booleans = version == 0x0501004Bu;
        Stream values;
        values.Int(4, 3).Text(13, "abc").Int(4, 4);
        if (booleans) {
            values.Tag(34, "\x01", 1);
        } else {
            values.Int(11, 1);
        }
        const std::string sum(20, '\x5A');
        values.Int(4, 2).Double(26, 77).Double(27, 12.5);  // the label replaces the value
        values.Int(4, 5).Tag(35, sum.data(), 20);
        // After its values an edit writes the checksum of the blob file field once more under 32
        // and 35. The append below has no such part.
        values.Int(32, 5).Tag(35, sum.data(), 20);
        Stream appendValues;
        // The append writes the amount 12.5 as it is: the label set for field 2 plays a part only
        // in the edit.
        appendValues.Int(4, 1).Int(11, 7).Int(4, 2).Double(12, 12.5).Int(4, 3).Text(13, "abc");
        Stream expected;
        Head(expected);
        // The byte under 42 is the edit's field_state. Tag 1 in front of the row id marks an edit,
        // tag 2 an append.
        Common(expected, 101).Int(38, edit->change_no).Tag(42, "\x01", 1).Double(1, 10).Nested(202, values);
        const double parent[2] = {50, 60};
        // The parent inside the append is 20 bytes: table and row as doubles (16) and the kind as
        // a 4-byte integer.
        std::vector<uint8_t> link(20);
        std::memcpy(link.data(), parent, 16);
        const int32_t kind = 2;
        std::memcpy(link.data() + 16, &kind, 4);
        Common(expected).Int(38, append->change_no).Double(2, 11).Tag(19, link.data(), 20).Nested(202, appendValues);
        // An append with a parent is followed by a link item of 36 bytes: parent table and row,
        // the new row's table and id, and the kind. For this one that is 50, 60, 101, 11 and 2.
        std::vector<uint8_t> after(36);
        const double ids[4] = {50, 60, 101, 11};
        std::memcpy(after.data(), ids, 32);
        std::memcpy(after.data() + 32, &kind, 4);
        expected.Tag(6, after.data(), 36);
        Common(expected);  // the row left the cache: the common items alone
        EXPECT_EQ(Dump(Body(*request)), Dump(expected.Bytes()));
    }
}

TEST_F(CommitRequestTest, RequiredAndNotStoredFieldsFailWithTheirTexts) {
    MarkRequired();
    // Row 10 has no amount and row 11 has one; the cases choose between them through their row.
    RowsCache* cache = CacheWith({Row(10, false), Row(11)});
    // One attempt to add a record: kind 1 is an append and 0 an edit, and a null message means
    // that it must be accepted. A null detail leaves the extra text unchecked.
    struct Case {
        const char* what;
        int32_t kind;
        std::vector<int32_t> fields;
        bool ownMessage;
        const char* message;  // nil: accepted
        const char* detail;
        double row = 10;
    };
    // The first case also shows that the author, though required, may be left out of an append,
    // because the server fills it. Appending without the amount fails, and so does an edit that
    // names the amount while the row holds none. An edit of other fields is not tried.
    const Case cases[] = {
        {"an append with every field without a default", 1, {1, 2}, false, nullptr, nullptr, 11},
        {"an append without the amount",
         1,
         {1},
         false,
         "Поле \"Сумма\" должно содержать значение",
         "[ид таблицы: 101, ид поля: 2, форма: 900, источник: 3]"},
        {"the data source's own message", 1, {1}, true, "Укажите сумму", nullptr},
        {"an edit that empties the amount", 0, {2}, false, "Поле \"Сумма\" должно содержать значение", nullptr},
        {"a calculated field",
         0,
         {6},
         false,
         "Попытка сохранения поля \"Итого\", которое не хранится в СУБД",
         "[ид таблицы: 101, ид поля: 6]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An append is held as an edit, because both have the list of fields and the messages set
        // below.
        std::unique_ptr<kivnet::EditModification> record;
        if (c.kind == 1) {
            record = Record<kivnet::AppendModification>(101, c.row, cache);
        } else {
            record = Record<kivnet::EditModification>(101, c.row, cache);
        }
        record->fields = c.fields;
        if (c.ownMessage) {
            // Replaces the standard text for field 2. The message goes by field id, so other
            // fields would keep the standard one.
            record->field_messages = std::make_shared<std::vector<kivnet::RequiredValueMessage>>(
                std::vector<kivnet::RequiredValueMessage>{{2, adt::String("Укажите сумму")}});
        }
        auto request = Request(kOld);
        auto before = Record<kivnet::DirectDeleteModification>(101, 1);
        request->AddModification(400, *before);
        // Measured on a separate request, so the one under test is not prepared before the refused
        // record reaches it.
        const size_t size = Body(*request).size();
        auto again = Request(kOld);
        again->AddModification(400, *before);
        if (!c.message) {
            EXPECT_NO_THROW(again->AddModification(400, *record));
            continue;
        }
        try {
            again->AddModification(400, *record);
            ADD_FAILURE() << "accepted";
        } catch (const adt::DetailedException& e) {
            EXPECT_EQ(std::string(e.MainText().View()), c.message);
            if (c.detail) {
                EXPECT_EQ(std::string(e.ExtraText().View()), c.detail);
            }
        }
        // The record fails after its writing may have begun, so whatever it wrote must be taken
        // back before the exception leaves. The caller can go on using the request.
        EXPECT_EQ(Body(*again).size(), size) << "the records before stay, nothing of the refused one";
        EXPECT_EQ(again->ChangeNumbers().size(), 1u);
    }
}

// A key change whose row the cache no longer holds cannot name the new key's values: the commit
// is refused with the change's ids, never sent without it.
TEST_F(CommitRequestTest, AKeyChangeOfARowNotLoadedRefusesTheCommit) {
    // Holds row 22 only, so the change to 21 below finds nothing under its new key.
    RowsCache* cache = CacheWith({Row(22)});
    auto change = Record<kivnet::ChangePriKeyModification>(101, 21, cache);
    change->previous_row_id = 19;
    // Field -1 is the row id itself, the one value that this key change has to write.
    change->fields = {-1};
    auto before = Record<kivnet::DirectDeleteModification>(101, 1);
    auto request = Request(kOld);
    request->AddModification(400, *before);
    // The size with the deletion alone, to compare with the request that refuses the key change.
    const size_t size = Body(*request).size();
    auto again = Request(kOld);
    again->AddModification(400, *before);
    try {
        again->AddModification(400, *change);
        ADD_FAILURE() << "sent without its row";
    } catch (const adt::DetailedException& e) {
        EXPECT_EQ(std::string(e.MainText().View()),
                  "Смена ключа записи 19 на 21 не может быть сохранена: запись не загружена");
        EXPECT_EQ(std::string(e.ExtraText().View()), "[ид таблицы: 101, форма: 900, источник: 3]");
    }
    EXPECT_EQ(Body(*again).size(), size) << "nothing of the refused record";
    EXPECT_EQ(again->ChangeNumbers().size(), 1u);
}

TEST_F(CommitRequestTest, KeyedCachesKeyChangesClonesAndDirectRecords) {
    RowRef row = Row(20);
    // With a keyed owner of 7000 the deletion goes out under table 7000 instead of 101, with the
    // key field's value beside the row id.
    RowsCache* keyed = CacheWith({row}, 7000);
    FakeRows::Cache plain;
    plain.rows[21] = Row(21);
    // One field elsewhere refers to this key: field 9 of table 105. The key change must mention
    // it.
    plain.references = {{105, 9}};
    RowsCache* cache = rows_.Add(std::move(plain));

    auto del = Record<kivnet::DeleteModification>(101, 20, keyed);
    auto change = Record<kivnet::ChangePriKeyModification>(101, 21, cache);
    change->previous_row_id = 19;
    change->fields = {-1};
    auto clone = Record<kivnet::CloneElemetsModification>(101, 21);
    clone->source_table_id = 101;
    clone->source_row_id = 3;
    clone->text = adt::String("связь");
    auto emptyAppend = Record<kivnet::DirectAppendModification>(101, 30);
    auto directEdit = Record<kivnet::DirectEditModification>(101, 31);
    kivnet::DirectValue note;
    note.field_id = 3;
    note.field_type = 3;
    note.is_null = false;
    note.data = {'x', 'y'};
    // Stays null, so it is written as an empty item 10, whatever its type.
    kivnet::DirectValue nothing;
    nothing.field_id = -1;
    nothing.field_type = 11;
    directEdit->values = {note, nothing};
    auto request = Request(kOld);
    for (const kivnet::Modification* r : std::initializer_list<const kivnet::Modification*>{
             del.get(), change.get(), clone.get(), emptyAppend.get(), directEdit.get()})
        request->AddModification(400, *r);

    // The key of the deleted row: field 1 with the value 7 that every row of the fixture has.
    Stream key;
    key.Int(4, 1).Int(11, 7);
    Stream changeValues;
    // Field -1 is written as an empty item 22 instead of an id under tag 4. Item 10 after field 5
    // stands for the checksum that is not there.
    changeValues.Tag(22).Double(12, 21);
    changeValues.Int(32, 5).Tag(10);
    Stream expected;
    Head(expected);
    Common(expected, 7000).Nested(37, key).Double(3, 20);
    // The table id comes again, since the deletion before went under 7000. Item 1 has the old row
    // id and 23 the new one.
    Common(expected, 101).Int(38, change->change_no).Double(1, 19).Double(23, 21).Nested(202, changeValues);
    // One reference takes 16 bytes: the table as a double, then two 4-byte integers. After it the
    // new key 21 comes ahead of the old key 19.
    std::vector<uint8_t> ref(16);
    const double table = 105;
    const int32_t field = 9, type = 2;
    std::memcpy(ref.data(), &table, 8);
    std::memcpy(ref.data() + 8, &field, 4);
    std::memcpy(ref.data() + 12, &type, 4);
    expected.Tag(20, ref.data(), 16).Double(12, 21).Double(12, 19);
    Stream cloned;
    // Source and target make 32 bytes. The last four stay at the zero that the vector gives them.
    std::vector<uint8_t> pair(36);
    const double ids[4] = {101, 3, 101, 21};
    std::memcpy(pair.data(), ids, 32);
    cloned.Tag(1, pair.data(), 36).Text(2, "связь");
    Common(expected).Nested(18, cloned);
    // It has no values, so neither a row id nor an empty block is written for it.
    Common(expected);  // a direct append without values
    Stream direct;
    // The bytes of a direct value go out as given, without a row or a cache to read from.
    direct.Int(4, 3).Tag(13, "xy", 2).Tag(22).Tag(10);
    Common(expected).Double(1, 31).Nested(202, direct);
    EXPECT_EQ(Dump(Body(*request)), Dump(expected.Bytes()));
}

// Records made before a key change of their row find the row under its new key, and name it by
// the id it had then: the server holds that id until the key change later in the body moves it.
TEST_F(CommitRequestTest, RecordsBeforeAKeyChangeNameTheirRowByItsIdOfThen) {
    // The row is held under its new id 21 only, as it is once the key has changed.
    RowsCache* cache = CacheWith({Row(21)});
    auto append = Record<kivnet::AppendModification>(101, 19, cache);
    // The id under which the row is looked up now, while row_id keeps the 19 that goes into the
    // body.
    append->replacement_row_id = 21;
    append->fields = {3};
    append->parent_link_kind = 1;
    append->parent_link_table_id = 50;
    append->parent_link_row_id = 60;
    auto edit = Record<kivnet::EditModification>(101, 19, cache);
    edit->replacement_row_id = 21;
    edit->fields = {3};
    auto change = Record<kivnet::ChangePriKeyModification>(101, 21, cache);
    change->previous_row_id = 19;
    change->fields = {-1};
    auto request = Request(0x0501004Bu);
    for (const kivnet::Modification* r :
         std::initializer_list<const kivnet::Modification*>{append.get(), edit.get(), change.get()})
        request->AddModification(400, *r);

    Stream note;
    note.Int(4, 3).Text(13, "abc");
    Stream noteWithSums;
    // No checksum is set in this test, so the edit names file field 5 with an empty item 10.
    noteWithSums.Int(4, 3).Text(13, "abc").Int(32, 5).Tag(10);
    Stream changeValues;
    changeValues.Tag(22).Double(12, 21).Int(32, 5).Tag(10);
    std::vector<uint8_t> parent(20);
    const double master[2] = {50, 60};
    const int32_t kind = 1;
    std::memcpy(parent.data(), master, 16);
    std::memcpy(parent.data() + 16, &kind, 4);
    std::vector<uint8_t> link(36);
    // The link written after the append must name the new row as 19 as well, or it would point to
    // a row that the server does not have yet.
    const double ids[4] = {50, 60, 101, 19};
    std::memcpy(link.data(), ids, 32);
    std::memcpy(link.data() + 32, &kind, 4);
    Stream expected;
    Head(expected);
    Common(expected, 101).Int(38, append->change_no).Double(2, 19).Tag(19, parent.data(), 20).Nested(202, note);
    expected.Tag(6, link.data(), 36);
    Common(expected).Int(38, edit->change_no).Double(1, 19).Nested(202, noteWithSums);
    // Comes last, as it was added last. From this record on the row is 21 for the server.
    Common(expected).Int(38, change->change_no).Double(1, 19).Double(23, 21).Nested(202, changeValues);
    EXPECT_EQ(Dump(Body(*request)), Dump(expected.Bytes()));
}

TEST_F(CommitRequestTest, TheReplyGivesTheServersValuesPerRecord) {
    struct Case {
        const char* what;
        // Each part is handed over as one chunk, so two parts show what happens when a reply is
        // split between items.
        std::vector<std::vector<uint8_t>> parts;
        size_t records;
        const char* error;  // nil: none
    };
    auto part = [](auto&& build) {
        Stream s;
        build(s);
        return s.Bytes();
    };
    // Item 38 opens a record, 39 names a field and 40 or 41 gives its number or text. In the first
    // case the number 5 comes before any 38 and is dropped, so the record for change 2 holds 6 and
    // "ab". The wrong sizes show that a size is checked even where no record is open.
    const Case cases[] = {
        {"a field before any record is skipped",
         {part([](Stream& s) {
             s.Int(39, 1).Double(40, 5).Int(38, 2).Int(39, 1).Double(40, 6).Int(39, 3).Text(41, "ab");
         })},
         1,
         nullptr},
        {"a value split from its record does not join it",
         {part([](Stream& s) { s.Int(38, 2); }), part([](Stream& s) { s.Int(39, 1).Double(40, 6); })},
         1,
         nullptr},
        {"an 8-byte item of 4 bytes",
         {part([](Stream& s) { s.Int(38, 2).Int(39, 1).Int(40, 6); })},
         1,
         "Invalid tag size"},
        {"a field id of 8 bytes without a record", {part([](Stream& s) { s.Double(39, 1); })}, 0, "Invalid tag size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto request = Request(kOld);
        uint64_t total = 0;
        for (const std::vector<uint8_t>& bytes : c.parts) {
            request->ProcessChunck(bytes.data(), static_cast<uint32_t>(bytes.size()));
            total += bytes.size();
        }
        // All bytes handed over are counted, also those of a chunk that failed.
        EXPECT_EQ(static_cast<uint64_t>(request->ReceivedBytes()), total);
        // A record opened before the bad item stays in the list, so a failed request may still
        // hold results.
        ASSERT_EQ(request->Received().size(), c.records);
        if (c.error) {
            EXPECT_EQ(request->GetState(), kivnet::Request::kFailed);
            adt::StringBuilder text;
            request->AppendErrorText(text);
            EXPECT_NE(std::string(text.c_str()).find(c.error), std::string::npos) << text.c_str();
            continue;
        }
        EXPECT_NE(request->GetState(), kivnet::Request::kFailed);
        const kivnet::ServerModification& m = *request->Received()[0];
        EXPECT_EQ(m.changeNo, 2);
        if (c.parts.size() > 1) {
            // The record from the first chunk is there but empty: a field in a later chunk does
            // not reach back to it.
            EXPECT_TRUE(m.values.empty());
            continue;
        }
        ASSERT_EQ(m.values.size(), 2u);
        EXPECT_EQ(m.values[0].fieldId, 1);
        EXPECT_EQ(m.values[0].number, 6);
        EXPECT_FALSE(m.values[0].isText);
        EXPECT_EQ(m.values[1].text, "ab");
        EXPECT_TRUE(m.values[1].isText);
    }
}

TEST_F(CommitRequestTest, CollectingTakesTheNumbersAndTheResults) {
    auto request = Request(kOld);
    auto a = Record<kivnet::DirectDeleteModification>(101, 1);
    auto b = Record<kivnet::DirectDeleteModification>(101, 2);
    request->AddModification(400, *a);
    request->AddModification(400, *b);
    Stream reply;
    reply.Int(38, a->change_no).Int(39, 1).Double(40, 3);
    const std::vector<uint8_t> bytes = reply.Bytes();
    request->ProcessChunck(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Already holds a's number. Collecting adds to the set and does not replace it, so the results
    // of several requests can be gathered in one.
    std::unordered_set<int32_t> committed{a->change_no};
    kivnet::ServerModifications results;
    request->CollectCommitted(committed, results);
    // The number of b is there although the reply did not mention it: the numbers come from the
    // records added, and the reply gives only the values.
    EXPECT_EQ(committed, (std::unordered_set<int32_t>{a->change_no, b->change_no}));
    // A change has an entry only if the server sent something for it, so look a number up before
    // using its result.
    ASSERT_EQ(results.count(a->change_no), 1u);
    EXPECT_EQ(results[a->change_no]->values.at(0).number, 3);
    // The results were handed over to the map, so the request keeps none.
    EXPECT_TRUE(request->Received().empty());
}

TEST_F(CommitRequestTest, RequestsAreFoundPerDatabaseAndAgentSession) {
    struct Case {
        const char* what;
        uint32_t version;
        size_t groups;
        size_t requests;  // in the first group
    };
    // An old agent needs a group for each database, 400 and 401. A new one has a single group, and
    // in both cases its first group has two requests, for sessions -1 and 3.
    for (const Case& c : {Case{"old agent", kOld, 2, 2}, Case{"new agent", kNew, 1, 2}}) {
        SCOPED_TRACE(c.what);
        std::vector<kivnet::DatabaseCommitRequests> groups;
        kivnet::CommitOrigin origin;
        origin.agentVersion = c.version;
        origin.datamodelId = 4;
        origin.ownerNodeId = 900;
        origin.auditEventId = 55;
        CommitRequest& first = kivnet::FindCommitRequest(groups, origin, 400, -1);
        CommitRequest& personal = kivnet::FindCommitRequest(groups, origin, 400, 3);
        CommitRequest& other = kivnet::FindCommitRequest(groups, origin, 401, -1);
        // Two more lookups have been made since the first, one of them adding a request beside it,
        // so a reference must outlast the growth of the lists.
        EXPECT_EQ(&kivnet::FindCommitRequest(groups, origin, 400, -1), &first) << "the reference stays";
        EXPECT_NE(&personal, &first);
        EXPECT_EQ(&other == &first, c.version >= kNew) << "all databases in one request from 5.2.708 on";
        EXPECT_EQ(groups.size(), c.groups);
        EXPECT_EQ(groups[0].requests.size(), c.requests);
        EXPECT_EQ(first.Command(), 32u);
        EXPECT_EQ(first.NodeId(), 400);
        EXPECT_EQ(personal.SessionId(), 3u);
        // Session -1 turns into the largest unsigned value.
        EXPECT_EQ(first.SessionId(), 0xFFFFFFFFu);
        Stream head;
        // A request without records has just its head: no section is begun, not even for a new
        // agent.
        EXPECT_EQ(Body(first), Head(head).Bytes());
    }
}

TEST_F(CommitRequestTest, ATableWritersRequestHasNoHead) {
    // Made from a version and a null pointer instead of an origin, so there is no owner node and
    // no audit event to write. The items 30 and 31 still come, since they belong to the record.
    CommitRequest request(kOld, nullptr);
    auto d = Record<kivnet::DirectDeleteModification>(101, 1);
    request.AddModification(400, *d);
    Stream expected;
    Common(expected, 101).Double(3, 1);
    EXPECT_EQ(Body(request), expected.Bytes());
    EXPECT_EQ(request.Command(), 32u);
}

}  // namespace
}  // namespace kivtest
