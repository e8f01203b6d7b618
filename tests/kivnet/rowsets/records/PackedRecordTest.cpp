// Packed records read column by column, read into a record store, and rewritten from the layout
// the server sent into the table's current layout.
#include "kivnet/rowsets/records/PackedRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/caches/BlobValues.h"

namespace kivnet {
namespace {

// Builds packed records byte by byte and checks what the reader, the record store and the layout
// converter make of them. A Metadata holds the field ids and types, and a Bytes lays out a bitmap
// followed by the values of the present columns in the same column order. A RecordReader over the
// two is either stepped with Next or handed to a RecordStore. Conversion tests pass a received
// layout next to the current metadata and compare the resulting bytes. Tests that store inline
// blobs share one process-wide storage, so their fixture starts the static objects first and
// clears the storage after each test.
struct Field {
    int32_t id;
    int32_t type;
    int32_t stamp = 0;
};

// A filled metadata, released at the end.
struct Metadata {
    explicit Metadata(const std::vector<Field>& fields) {
        for (const Field& f : fields) {
            FieldDescriptor& d = m->AppendField();
            d.id = f.id;
            d.type = f.type;
            d.stamp_kind = f.stamp;
        }
        // Closes the filling after the last field; the tests take the layout or open a reader only
        // after this.
        m->EndFilling();
    }
    ~Metadata() { m->Release(); }
    // The initialiser runs before the constructor's body, so the object exists when the loop above
    // appends to it.
    ParamMetadata* m = new ParamMetadata;
};

// Record bytes: the bitmap, then values.
struct Bytes {
    // Rounds up to whole bytes, so 8 columns take (8+7)/8 = 1 byte and 9 take 2. The zero bits
    // mean that all columns start as NULL.
    explicit Bytes(size_t columns) : s((columns + 7) / 8, '\0') {}
    // Marks a column as having a value, counting from 0 and from the lowest bit: column 8 is bit 0
    // of byte 1. The bitmap has its full size from the start, so this may be called before or
    // after values are appended, but the values themselves must follow column order.
    Bytes& Present(int column) {
        s[size_t(column) / 8] = char(uint8_t(s[size_t(column) / 8]) | (1u << (column % 8)));
        return *this;
    }
    // Appends the object's own bytes, so the argument's type decides the width: 400.0 takes 8
    // bytes and an int32_t takes 4. Tests name the type where a literal would give another one, as
    // with an int64_t length.
    template <class T>
    Bytes& Put(T v) {
        s.append(reinterpret_cast<const char*>(&v), sizeof v);
        return *this;
    }
    // The closing 0 is part of the value, so an empty text still takes one byte.
    Bytes& Text(const std::string& t) {
        s += t;
        s += '\0';
        return *this;
    }
    // Counts in bytes and takes the 0 unit that c_str() ends with: six letters give (6+1)*2 = 14
    // bytes.
    Bytes& Wide(const std::u16string& t) {
        s.append(reinterpret_cast<const char*>(t.c_str()), (t.size() + 1) * 2);
        return *this;
    }
    // Writes the 24-byte header alone. What follows it in some modes, such as a length or inline
    // bytes, is appended by the caller.
    Bytes& Blob(int32_t mode, double table, double row, int32_t field) {
        uint8_t h[24];
        BlobIdentity{mode, table, row, field}.Write(h);
        s.append(reinterpret_cast<const char*>(h), 24);
        return *this;
    }
    std::string s;
};

// Takes the length from the buffer, since a record has zero bytes inside it and would be cut at
// the first one otherwise.
std::string Of(const adt::MemoryBuffer& b) { return std::string(reinterpret_cast<const char*>(b.Data()), b.Size()); }

TEST(RecordReader, NineColumnsHaveATwoByteBitmapWithColumnEightInTheSecondByte) {
    std::vector<Field> fields;
    for (int i = 0; i < 9; ++i) fields.push_back({i + 1, kIntegerField});
    Metadata md(fields);
    // Columns without a bit take no bytes, so 88 follows 11 directly although six NULL columns lie
    // between them.
    const std::string bytes = Bytes(9).Present(1).Present(8).Put<int32_t>(11).Put<int32_t>(88).s;
    ASSERT_EQ(bytes.substr(0, 2), std::string("\x02\x01", 2));
    RecordReader reader(bytes.data(), uint32_t(bytes.size()), *md.m);
    // Here -1 marks a NULL, which works because neither value in the record is -1.
    std::vector<int32_t> got;
    while (reader.Next()) got.push_back(reader.IsNull() ? -1 : reader.IntValue());
    EXPECT_EQ(got, (std::vector<int32_t>{-1, 11, -1, -1, -1, -1, -1, -1, 88}));
}

TEST(RecordReader, AnEmptyRecordYieldsNoColumnsAndReadsAllNull) {
    Metadata md({{1, kIntegerField}, {2, kTextField}});
    RecordReader reader("", 0, *md.m);
    EXPECT_FALSE(reader.Next());
    // A second reader starts from the beginning, as the first has already been asked for a column.
    // ReadFrom must still create two columns, though the record has not even a bitmap.
    RecordReader again("", 0, *md.m);
    RecordStore store;
    store.ReadFrom(2, again, 2, 5);
    ASSERT_EQ(store.ColumnCount(), 2);
    EXPECT_FALSE(store.HasValue(0));
    EXPECT_FALSE(store.HasValue(1));
    EXPECT_EQ(store.id, 5);
}

// Each type with a value and as NULL, read into a store.
TEST(RecordReader, EveryTypeWithAValueAndAsNull) {
    // The type at column c is c+1, except for the last column, which has type 0. The checks below
    // rely on this order, for example column 12 being the wide text of type 13.
    Metadata md({{1, 1},
                 {2, 2},
                 {3, 3},
                 {4, 4},
                 {5, 5},
                 {6, 6},
                 {7, 7},
                 {8, 8},
                 {9, 9},
                 {10, 10},
                 {11, 11},
                 {12, 12},
                 {13, 13},
                 {14, 14},
                 {15, 0}});
    Bytes b(15);
    for (int i = 0; i < 15; ++i) b.Present(i);
    // Values stand in column order. Columns 10 and 14 have their bits set but no bytes here: 400.0
    // of column 9 is followed at once by the digits of column 11.
    b.Put<int32_t>(-7).Put(2.5).Text("\xC0\xE1").Put(45000.25).Put(0.5).Put(301.0).Put<int32_t>(1);
    b.Blob(1, 101, 3, 8).Blob(3, 101, 3, 9).Put<int64_t>(1234).Put(400.0).Text("123456789012345678901234");
    b.Wide(u"Юникод").Blob(1, 101, 3, 14);
    RecordStore store;
    {
        // The reader ends with this block, so the checks below look at what the store holds
        // without it.
        RecordReader reader(b.s.data(), uint32_t(b.s.size()), *md.m);
        store.ReadFrom(15, reader, 2, 3);
    }
    // A slot is an index into the array of the column's kind, not a column number: column 3 is the
    // second double, so its value is doubles[1]. A column without a slot has -1 and must not be
    // looked up this way.
    auto slot = [&](int c) { return size_t(store.columns[size_t(c)].slot); };
    // A set bit is not enough for the variant in column 10 and the type 0 in column 14: both read
    // as NULL.
    for (int c = 0; c < 15; ++c) EXPECT_EQ(store.HasValue(c), c != 10 && c != 14) << "column " << c;
    EXPECT_EQ(store.ints[slot(0)], -7);
    EXPECT_EQ(store.doubles[slot(1)], 2.5);
    EXPECT_STREQ(store.texts[slot(2)].c_str(), "\xC0\xE1");
    EXPECT_EQ(store.doubles[slot(3)], 45000.25);
    EXPECT_EQ(store.doubles[slot(4)], 0.5);
    EXPECT_EQ(store.doubles[slot(5)], 301.0);
    EXPECT_EQ(store.ints[slot(6)], 1);
    EXPECT_EQ(store.blobs[slot(7)].identity.fieldId, 8);
    // A mode 1 blob carries no length, which shows as -1, while the mode 3 blob of the next column
    // brings its own.
    EXPECT_EQ(store.blobs[slot(7)].length, -1);
    EXPECT_EQ(store.blobs[slot(8)].length, 1234);
    EXPECT_EQ(store.doubles[slot(9)], 400.0);
    EXPECT_STREQ(store.texts[slot(11)].c_str(), "123456789012345678901234");
    EXPECT_EQ(std::u16string(store.wideTexts[slot(12)].Wide()), u"Юникод");
    EXPECT_EQ(store.wideTexts[slot(12)].Size(), 14u) << "with its 0 unit";
    EXPECT_EQ(store.blobs[slot(13)].identity.rowId, 3);
    EXPECT_EQ(store.columns[14].slot, -1) << "type 0 has no slot";

    RecordStore nulls;
    // This record has its two bitmap bytes with no bit set, unlike an empty record, which has no
    // bitmap.
    const std::string none = Bytes(15).s;
    RecordReader reader(none.data(), uint32_t(none.size()), *md.m);
    nulls.ReadFrom(15, reader, 2, 3);
    for (int c = 0; c < 15; ++c) EXPECT_FALSE(nulls.HasValue(c)) << "column " << c;
    // Two of the columns are of integer kind, types 1 and 7.
    EXPECT_EQ(nulls.ints.size(), 2u) << "a NULL column still gets a slot";
}

// Blob values are requests, which live on the library's static objects.
class RecordReaderBlobs : public ::testing::Test {
protected:
    // Runs once, before the first test of the fixture, so the storage's instance is not asked for
    // earlier.
    static void SetUpTestSuite() { adt::StartStaticObjects(); }
    // The storage outlives a test, so a value left in it could be found by the next one. This also
    // runs when an ASSERT has ended the test early.
    void TearDown() override { OriginBlobValueStorage::Instance().Clear(); }
};

// Each blob is followed by the integer 42. Reading 42 back shows that the reader stepped over
// exactly the bytes belonging to the blob's mode, since one byte too many or too few would give
// another number.
TEST_F(RecordReaderBlobs, BlobModes) {
    struct Case {
        int32_t mode;
        std::string tail;
        int64_t length;
        // The mode the reader reports afterwards, which differs from the one in the record when
        // the value was inline.
        int32_t modeAfter;
    };
    const int64_t seventySeven = 77;
    const std::string three(reinterpret_cast<const char*>(&seventySeven), 8);
    // Mode 3 is followed by an 8-byte length. Mode 4 has such a length and then the bytes, and is
    // reported as mode 1 with length -1 once the bytes are stored. Modes 1 and 9 end with the
    // header.
    const std::vector<Case> cases = {
        {1, "", -1, 1},
        {3, three, 77, 3},
        {4, std::string("\x03\0\0\0\0\0\0\0", 8) + "abc", -1, 1},
        {9, "", -1, 9},
    };
    Metadata md({{1, kBlobField}, {2, kIntegerField}});
    for (const Case& c : cases) {
        Bytes b(2);
        b.Present(0).Present(1).Blob(c.mode, 101, 2, 1);
        // Appended raw, because Text would add a 0 and shift the integer.
        b.s += c.tail;
        b.Put<int32_t>(42);
        RecordReader reader(b.s.data(), uint32_t(b.s.size()), *md.m);
        ASSERT_TRUE(reader.Next());
        EXPECT_EQ(reader.Blob().identity.mode, c.modeAfter) << c.mode;
        EXPECT_EQ(reader.Blob().length, c.length) << c.mode;
        // The lookup uses the identity as the reader reports it, so for the inline case with mode
        // 1 instead of 4.
        OriginBlobValue* stored = OriginBlobValueStorage::Instance().Find(reader.Blob().identity);
        EXPECT_EQ(stored != nullptr, c.mode == 4) << c.mode;
        if (stored) {
            const void* data;
            int32_t size;
            EXPECT_TRUE(stored->GetData(data, size, nullptr));
            EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)), "abc");
            EXPECT_EQ(stored->GetState(), 2);
            stored->Release();
            // The cases share table, row and field, so the stored value is dropped before the next
            // case looks for one.
            OriginBlobValueStorage::Instance().Clear();
        }
        ASSERT_TRUE(reader.Next());
        EXPECT_EQ(reader.IntValue(), 42) << "the value after the blob of mode " << c.mode;
    }
    // Mode 2 skips the count of bytes its word at offset 4 gives.
    Bytes b(2);
    b.Present(0).Present(1).Blob(2, 0, 2, 1);
    const uint32_t skip = 5;
    // Offset 1 passes the bitmap byte and 4 more lead to the word inside the header. It overwrites
    // bytes Blob has written, so it has to come after that call.
    std::memcpy(&b.s[1 + 4], &skip, 4);
    b.s += "12345";
    b.Put<int32_t>(42);
    RecordReader reader(b.s.data(), uint32_t(b.s.size()), *md.m);
    // The first step passes the blob and its five skipped bytes, the second reaches the integer.
    ASSERT_TRUE(reader.Next());
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(reader.IntValue(), 42);
}

TEST_F(RecordReaderBlobs, AnInlineValueIsWrittenAgainAsItsHeaderAlone) {
    Metadata md({{1, kBlobField}});
    const std::string in = Bytes(1).Present(0).Blob(4, 101, 2, 1).Put<int64_t>(3).s + "abc";
    adt::MemoryBuffer b;
    b.Assign(in.data(), uint32_t(in.size()));
    // Both layouts are the same, so the first 2, which forces the rewrite, is needed; without it
    // the 36 bytes would stay as they are.
    ConvertPackedRecord(b, ReceivedLayout(md.m->GetColumnLayout()), *md.m, 2, 2);
    // The result is 1 + 24 = 25 bytes: the length and "abc" are gone and mode 4 has become 1, the
    // mode under which the value is then found.
    EXPECT_EQ(Of(b), Bytes(1).Present(0).Blob(1, 101, 2, 1).s);
    OriginBlobValue* stored = OriginBlobValueStorage::Instance().Find({1, 101, 2, 1});
    ASSERT_NE(stored, nullptr) << "the value stays at hand";
    stored->Release();
}

TEST_F(RecordReaderBlobs, ValuesCutShortRaiseTheReadersError) {
    Metadata ints({{1, kIntegerField}});
    Metadata text({{1, kTextField}});
    Metadata wide({{1, kWideTextField}});
    Metadata blob({{1, kBlobField}});
    // Nine columns, the first of the type given: a two-byte bitmap that the record cuts short.
    const auto nine = [](int32_t first) {
        // With ids 2 to 9 added there are nine columns, one more than a single bitmap byte can
        // describe.
        std::vector<Field> fields{{1, first}};
        for (int32_t id = 2; id <= 9; ++id) fields.push_back({id, kIntegerField});
        return fields;
    };
    Metadata shortText(nine(kTextField));
    Metadata shortWide(nine(kWideTextField));
    // The length is 4294967296, one more than 32 bits can hold, and no bytes follow. The expected
    // error shows that the size is checked before the end of the record.
    const std::string longBlob = Bytes(1).Present(0).Blob(4, 1, 1, 1).Put<int64_t>(int64_t(1) << 32).s;
    // The skip word has to be patched into a named object, which the chained form used for the
    // other records does not allow.
    const std::string skipPast = [] {
        Bytes b(1);
        b.Present(0).Blob(2, 0, 1, 1);
        const uint32_t skip = 100;
        std::memcpy(&b.s[1 + 4], &skip, 4);
        return b.s;
    }();
    struct Case {
        const char* what;
        // Not owned: it points into the Metadata objects above, which live until the end of the
        // test.
        RowsetMetadata* md;
        std::string bytes;
        const char* error;
    };
    // The inline case claims 10 bytes where 3 follow. The last two records are one byte long
    // although nine columns need two bitmap bytes; column 0 is marked present, so its text would
    // begin past the end.
    const std::vector<Case> cases = {
        {"a number cut short", ints.m, Bytes(1).Present(0).s + "ab", "Packed record ends inside a value"},
        {"a text without its 0", text.m, Bytes(1).Present(0).s + "abc", "Packed record ends inside a text"},
        {"a wide text without its 0 unit", wide.m, Bytes(1).Present(0).s + "a\0b", "Packed record ends inside a text"},
        {"a header cut short", blob.m, Bytes(1).Present(0).s + "abcd", "Packed record ends inside a value"},
        {"a length above 32 bits", blob.m, longBlob, "Blob length too big"},
        {"an inline length past the end", blob.m, Bytes(1).Present(0).Blob(4, 1, 1, 1).Put<int64_t>(10).s + "abc",
         "Packed record ends inside a value"},
        {"a mode-2 skip past the end", blob.m, skipPast, "Packed record ends inside a value"},
        {"a text in a record shorter than its bitmap", shortText.m, "\x01", "Packed record ends inside a text"},
        {"a wide text in a record shorter than its bitmap", shortWide.m, "\x01", "Packed record ends inside a text"},
    };
    for (const Case& c : cases) {
        // Made outside the try, since the error is expected from Next and not from the
        // constructor.
        RecordReader reader(c.bytes.data(), uint32_t(c.bytes.size()), *c.md);
        try {
            reader.Next();
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const adt::Exception& e) {
            EXPECT_STREQ(e.what(), c.error) << c.what;
        }
    }
}

TEST(RecordStore, KeepsTheLoadValuesOfStampColumnsAtTheirSlotNumbers) {
    // Integer stamp, text stamp (not kept), double stamp as NULL, date stamp, plain double.
    Metadata md(
        {{1, kIntegerField, 1}, {2, kTextField, 1}, {3, kFloatField, 2}, {4, kDateTimeField, 1}, {5, kFloatField}});
    const std::string bytes =
        Bytes(5).Present(0).Present(1).Present(3).Present(4).Put<int32_t>(9).Text("x").Put(45000.5).Put(1.5).s;
    RecordStore store;
    RecordReader reader(bytes.data(), uint32_t(bytes.size()), *md.m);
    // The final 2 reads the record's values into the store; the same call with 1 further down sets
    // up a fresh row instead.
    store.Prepare(7, *md.m, reader, 2);
    EXPECT_EQ(store.columns[0].flags, kColumnHasValue | kColumnStamp | kColumnOriginalKept);
    EXPECT_EQ(store.columns[1].flags, kColumnHasValue) << "a text stamp keeps nothing";
    // A stamp column that arrives as NULL has no value to keep, so it is marked as NULL at load
    // instead.
    EXPECT_EQ(store.columns[2].flags, kColumnStamp | kColumnNullAtLoad);
    EXPECT_EQ(store.columns[3].flags, kColumnHasValue | kColumnStamp | kColumnOriginalKept);
    EXPECT_EQ(store.columns[4].flags, kColumnHasValue);
    // Column 3's value is the second of the doubles: it lands at index 1, not at 3.
    ASSERT_EQ(store.columns[3].slot, 1);
    ASSERT_GE(store.loadedValues.size(), 2u);
    // The integer is kept as a double, at the number of its slot among the integers.
    EXPECT_EQ(store.loadedValues[0], 9.0);
    EXPECT_EQ(store.loadedValues[1], 45000.5);

    RecordStore fresh;
    RecordReader unused("", 0, *md.m);
    fresh.Prepare(8, *md.m, unused, 1);
    EXPECT_EQ(fresh.state, 1);
    // A fresh row keeps the stamp mark but has neither a kept value nor the NULL-at-load mark,
    // because nothing was loaded.
    EXPECT_EQ(fresh.columns[0].flags, kColumnStamp);
    EXPECT_EQ(fresh.columns[4].flags, 0);
    EXPECT_EQ(fresh.blobs.size(), 0u);
    EXPECT_EQ(fresh.doubles.size(), 3u);
}

TEST(RecordStore, InitGivesEachColumnAnEmptySlotAndResizeGrowsTheCapacity) {
    Metadata md({{1, kBlobField}, {2, kVariantField}, {3, 0}, {4, kWideTextField}});
    RecordStore store;
    store.Init(3, *md.m, 2);
    EXPECT_EQ(store.blobs.size(), 1u);
    EXPECT_EQ(store.blobs[0].length, -1);
    EXPECT_EQ(store.blobs[0].modifiedIndex, -1);
    EXPECT_EQ(store.columns[2].slot, -1);
    // The variant column took slot 0 in Init, so the appended one, which belongs to no column,
    // gets 1.
    EXPECT_EQ(store.AppendVariantSlot(), 1);
    adt::MemoryBuffer text;
    text.SetWide(u"ab");
    store.SetBuffer(3, text);
    // Setting a value marks the column as changed, which reading a record does not.
    EXPECT_EQ(store.columns[3].flags, kColumnHasValue | kColumnChanged);
    EXPECT_EQ(std::u16string(store.wideTexts[0].Wide()), u"ab");
    store.ResizeColumns(9);
    EXPECT_EQ(store.columns.size(), 9u);
    EXPECT_EQ(store.columns.capacity(), 16u) << "max(2 x 4 + 8, 9)";
    EXPECT_EQ(store.columns[8].slot, -1);
}

// ConvertPackedRecord from a received layout into the metadata's.
std::string Convert(const std::string& bytes, const std::vector<ColumnLayoutEntry>& received, RowsetMetadata& md,
                    int32_t force = 0) {
    adt::MemoryBuffer b;
    b.Assign(bytes.data(), uint32_t(bytes.size()));
    // The conversion works in place: afterwards the buffer holds either the rewritten record or,
    // where there was nothing to do, the bytes it was given.
    ConvertPackedRecord(b, ReceivedLayout(received), md, force, 1);
    return Of(b);
}

TEST(ConvertPackedRecord, EqualLayoutsAndEmptyLayoutsLeaveTheBytes) {
    Metadata md({{1, kIntegerField}, {2, kTextField}});
    const std::string bytes = Bytes(2).Present(0).Present(1).Put<int32_t>(5).Text("").s;
    EXPECT_EQ(Convert(bytes, md.m->GetColumnLayout(), *md.m), bytes);
    // An empty received layout gives nothing to map from, so the bytes stay even when the rewrite
    // is forced.
    EXPECT_EQ(Convert(bytes, {}, *md.m, 2), bytes);
    // Forced, the same layout is rewritten: the empty text becomes NULL.
    EXPECT_EQ(Convert(bytes, md.m->GetColumnLayout(), *md.m, 2), Bytes(2).Present(0).Put<int32_t>(5).s);
}

TEST(ConvertPackedRecord, ColumnsByFieldIdMissingNullExtraDropped) {
    // Current: fields 1 (int), 2 (text), 3 (wide), 4 (blob, mode 3), 5 (variant).
    Metadata md({{1, kIntegerField}, {2, kTextField}, {3, kWideTextField}, {4, kBlobField}, {5, kVariantField}});
    // Received: 4 (blob), 9 (extra), 2 (text), 1 (int), 3 (wide, empty text is 2 bytes: kept).
    const std::vector<ColumnLayoutEntry> received = {
        {4, kBlobField}, {9, kFloatField}, {2, kTextField}, {1, kIntegerField}, {5, kVariantField}};
    // These bits follow the received order, so bit 0 is field 4. The variant's bit is set but adds
    // no bytes after the -1.
    Bytes in(5);
    in.Present(0).Present(1).Present(2).Present(3).Present(4);
    in.Blob(3, 101, 1, 4).Put<int64_t>(500).Put(9.75).Text("abc").Put<int32_t>(-1);
    // The bits now follow the current order: columns 0, 1 and 3 give 0x0B in place of the received
    // 0x1F, and the values are reordered to match.
    Bytes want(5);
    want.Present(0).Present(1).Present(3).Put<int32_t>(-1).Text("abc").Blob(3, 101, 1, 4).Put<int64_t>(500);
    EXPECT_EQ(Convert(in.s, received, *md.m), want.s) << "field 3 missing, field 9 dropped, the variant NULL";
}

TEST(ConvertPackedRecord, TheLastEntryOfAFieldIdWins) {
    Metadata md({{1, kIntegerField}});
    // Both values are present, so the result 2 shows that the later column replaces the earlier
    // one under the same id.
    const std::string in = Bytes(2).Present(0).Present(1).Put<int32_t>(1).Put<int32_t>(2).s;
    EXPECT_EQ(Convert(in, {{1, kIntegerField}, {1, kIntegerField}}, *md.m), Bytes(1).Present(0).Put<int32_t>(2).s);
}

TEST(ConvertPackedRecord, AChangedTypeConvertsTheValueOrLeavesItNull) {
    struct Case {
        int32_t was;
        std::string value;
        int32_t now;
        std::string want;  // the value bytes after the 1-byte bitmap; empty: NULL
    };
    auto i32 = [](int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto f64 = [](double v) { return std::string(reinterpret_cast<const char*>(&v), 8); };
    // A double loses its fraction towards zero, so -3.9 gives -3. Text is read up to the first
    // character that does not fit, so "2,5" gives 2. Pairs with a blob or a variant on either side
    // have no conversion here and end as NULL.
    const std::vector<Case> cases = {
        {kIntegerField, i32(12), kFloatField, f64(12)},
        {kFloatField, f64(-3.9), kIntegerField, i32(-3)},
        {kTextField, std::string("2,5") + '\0', kFloatField, f64(2)},
        {kTextField, std::string("2.5") + '\0', kFloatField, f64(2.5)},
        {kFloatField, f64(2.5), kTextField, std::string("2.5") + '\0'},
        {kIntegerField, i32(7), kWideTextField, std::string("7\0\0\0", 4)},
        {kIntegerField, i32(1), kBooleanField, i32(1)},
        {kTextField, std::string("99") + '\0', kBigNumberField, std::string("99") + '\0'},
        {kIntegerField, i32(1), kBlobField, ""},
        {kBlobField, std::string(24, '\1'), kTextField, ""},
        {kIntegerField, i32(1), kVariantField, ""},
    };
    for (const Case& c : cases) {
        Metadata md({{1, c.now}});
        const std::string in = std::string("\x01", 1) + c.value;
        // A NULL result is still a record: its bitmap byte remains, with the bit cleared.
        const std::string want = c.want.empty() ? std::string(1, '\0') : std::string("\x01", 1) + c.want;
        EXPECT_EQ(Convert(in, {{1, c.was}}, *md.m), want) << c.was << " -> " << c.now;
    }
}

// A store cleared and read again holds what a new store reading the same record holds, whatever it
// held before: the records of a read follow one another through one store.
TEST(RecordStore, ClearedAndReadAgainItHoldsWhatANewStoreHolds) {
    Metadata md({{1, kIntegerField, 1}, {2, kTextField}, {3, kFloatField, 2}, {4, kDateTimeField, 1}, {5, kFloatField}});
    // Neighbouring records differ in which columns are NULL and in text length, so a number, text
    // or flag left over from the record before would show in the next one.
    const std::vector<std::string> records = {
        Bytes(5).Present(0).Present(1).Present(3).Present(4).Put<int32_t>(9).Text("x").Put(45000.5).Put(1.5).s,
        Bytes(5).Present(1).Present(2).Text("a longer text").Put(2.25).s,
        Bytes(5).s,
        Bytes(5).Present(0).Present(4).Put<int32_t>(-4).Put(7.0).s,
    };
    RecordStore reused;
    // The second round lets the first record follow the last one; in the first round it meets an
    // unused store.
    for (size_t round = 0; round < 2; ++round) {
        for (size_t r = 0; r < records.size(); ++r) {
            SCOPED_TRACE(r);
            const std::string& bytes = records[r];
            RecordReader first(bytes.data(), uint32_t(bytes.size()), *md.m);
            RecordStore fresh;
            fresh.Prepare(double(r + 1), *md.m, first, 2);
            RecordReader again(bytes.data(), uint32_t(bytes.size()), *md.m);
            // Clear has to come before Prepare, so that slots are numbered from 0 again.
            reused.Clear();
            reused.Prepare(double(r + 1), *md.m, again, 2);
            EXPECT_EQ(reused.id, fresh.id);
            ASSERT_EQ(reused.ColumnCount(), fresh.ColumnCount());
            for (int32_t c = 0; c < fresh.ColumnCount(); ++c) {
                EXPECT_EQ(reused.columns[size_t(c)].flags, fresh.columns[size_t(c)].flags) << c;
                EXPECT_EQ(reused.columns[size_t(c)].slot, fresh.columns[size_t(c)].slot) << c;
            }
            // Whole arrays are compared, including the slots of NULL columns, so a stale number is
            // noticed even where no flag points at it.
            EXPECT_TRUE(reused.ints == fresh.ints);
            EXPECT_TRUE(reused.doubles == fresh.doubles);
            EXPECT_TRUE(reused.loadedValues == fresh.loadedValues);
            ASSERT_EQ(reused.texts.size(), fresh.texts.size());
            for (size_t t = 0; t < fresh.texts.size(); ++t)
                EXPECT_STREQ(reused.texts[t].c_str(), fresh.texts[t].c_str()) << t;
        }
    }
}

TEST(PackRecordFromStore, PacksTheStoresValuesAsTheServerSendsThemAndRefusesBlobs) {
    Metadata md({{1, 1}, {2, 2}, {3, 3}, {4, 13}, {5, 11}, {6, 7}});
    Bytes b(6);
    // Columns 1, 4 and 5 stay NULL, so the bitmap is 0x0D.
    b.Present(0).Put(int32_t{-5}).Present(2).Text("\xC6\xE0").Present(3).Wide(u"\u0416x");
    RecordReader reader(b.s.data(), uint32_t(b.s.size()), *md.m);
    RecordStore store;
    store.Prepare(9, *md.m, reader, 2);
    adt::MemoryBuffer packed;
    ASSERT_TRUE(PackRecordFromStore(store, *md.m, packed));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(packed.Data()), packed.Size()), b.s)
        << "a read record packs back to its bytes; the NULLs stay absent";

    Metadata withBlob({{1, 1}, {2, 8}});
    RecordStore blobStore;
    blobStore.Init(1, *withBlob.m, 2);
    // Set by hand: Init leaves the column NULL, and packing refuses a blob column once it has a
    // value.
    blobStore.columns[1].flags |= kColumnHasValue;
    EXPECT_FALSE(PackRecordFromStore(blobStore, *withBlob.m, packed));
    blobStore.columns[1].flags &= uint8_t(~kColumnHasValue);
    EXPECT_TRUE(PackRecordFromStore(blobStore, *withBlob.m, packed)) << "a NULL blob packs";
    // With both columns NULL just the bitmap byte is left, which also shows that the earlier
    // record in this buffer was replaced.
    EXPECT_EQ(packed.Size(), 1u);
}

}  // namespace
}  // namespace kivnet
