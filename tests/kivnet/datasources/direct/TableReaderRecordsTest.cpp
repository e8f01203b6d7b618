// The decoding of table-reader chunks: a table reply's records in the layout of the last 27,
// converted to the table's metadata, and a script's records by column, with their errors and the
// record a chunk's end cuts short.
#include "kivnet/datasources/direct/TableReaderRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../ParamTestStreams.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/wire/WireItems.h"

namespace kivtest {
namespace {

using kivnet::DecodeScriptRecord;
using kivnet::DecodeTableRecord;
using kivnet::TableReaderChunck;

// A metadata of fields {id, type}, in that order.
kivnet::ParamMetadata* Metadata(std::initializer_list<std::pair<int32_t, int32_t>> fields) {
    auto* m = new kivnet::ParamMetadata;
    for (const auto& [id, type] : fields) {
        kivnet::FieldDescriptor& f = m->AppendField();
        f.id = id;
        f.type = type;
    }
    m->EndFilling();
    return m;
}

// Releases the reference at scope end, also when a failed ASSERT returns from the test early. Each
// holder must own its own reference, so don't copy one.
struct MetadataHolder {
    kivnet::ParamMetadata* m;
    ~MetadataHolder() {
        if (m) m->Release();
    }
};

// The vector is gone once this returns, so the tests rely on the chunk holding its own bytes.
std::unique_ptr<TableReaderChunck> Chunk(const Stream& s) {
    const std::vector<uint8_t> bytes = s.Bytes();
    return std::make_unique<TableReaderChunck>(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// A packed record of an integer column and a number column.
std::vector<uint8_t> IntAndNumber(int32_t i, double d) {
    // Each column is marked present before its raw bytes are appended: four for the int32_t, eight
    // for the double.
    kivnet::PackedRecordWriter w(2);
    w.SetPresent(0);
    w.Append(&i, 4);
    w.SetPresent(1);
    w.Append(&d, 8);
    adt::MemoryBuffer bytes;
    w.WriteTo(bytes);
    return BufferBytes(bytes);
}

// Tag 21 opens a record, tag 1 carries its row id as a double and tag 2 its packed values. The
// stream comes back so that more tags can be chained.
Stream& Record(Stream& s, double rowId, const std::vector<uint8_t>& packed) {
    return s.Tag(21).Double(1, rowId).Tag(2, packed.data(), static_cast<uint32_t>(packed.size()));
}

TEST(TableReaderTableRecords, RecordsInTheLastLayoutComeConvertedToTheMetadata) {
    // The table's fields now stand the other way round.
    MetadataHolder metadata{Metadata({{2, 2}, {1, 1}})};
    Stream s;
    s.Pair(27, 1, 1).Tag(27, nullptr, 0);
    // The second layout (an int32 1 and a number 2) replaces the first (an empty one).
    const int32_t layout[4] = {1, 1, 2, 2};
    s.Tag(27, layout, sizeof layout);
    // The unknown tag 99 between the two records must not keep the second from being found.
    Record(s, 7, IntAndNumber(5, 2.5)).Text(99, "skipped");
    Record(s, 8, IntAndNumber(6, 3.5));
    auto chunk = Chunk(s);
    // Carried from call to call: the layouts come once, ahead of both records, so the second
    // record can be read only with what the first call left here.
    std::unique_ptr<kivnet::ReceivedLayout> received;
    adt::MemoryBuffer record;
    double rowId = 0;
    for (const auto& [id, i, d] : {std::tuple{7.0, 5, 2.5}, std::tuple{8.0, 6, 3.5}}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(DecodeTableRecord(*chunk, received, metadata.m, rowId, record));
        EXPECT_EQ(rowId, id);
        // The reader walks the metadata's order, not the wire's: field 2 gives 2.5 first and then
        // field 1 gives 5, though the integer was packed first.
        kivnet::RecordReader reader(record.Data(), record.Size(), *metadata.m);
        ASSERT_TRUE(reader.Next());
        EXPECT_EQ(reader.DoubleValue(), d);
        ASSERT_TRUE(reader.Next());
        EXPECT_EQ(reader.IntValue(), i);
    }
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->Entries().size(), 2u);
    // With both records taken, the end of the chunk is a plain false and not an exception.
    EXPECT_FALSE(DecodeTableRecord(*chunk, received, metadata.m, rowId, record));
}

TEST(TableReaderTableRecords, MalformedChunksRaiseTheReadersErrors) {
    const std::vector<uint8_t> packed = IntAndNumber(1, 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Three integers make one pair of id and type and half of another.
    const int32_t partial[3] = {1, 1, 2};
    const Case cases[] = {
        {"a layout of no whole entries", Stream().Tag(27, partial, sizeof partial).Bytes()},
        {"a record without its row id", Stream().Tag(21).Tag(2, packed.data(), 12).Bytes()},
        {"a row id of four bytes", Stream().Tag(21).Int(1, 3).Tag(2, packed.data(), 12).Bytes()},
        {"a record cut after its row id", Stream().Tag(21).Double(1, 3).Bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableReaderChunck chunk(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        // Fresh for each case, so that a layout kept from one can't affect the next.
        std::unique_ptr<kivnet::ReceivedLayout> layout;
        adt::MemoryBuffer record;
        double rowId = 0;
        // No metadata is passed: each case has to throw on its bytes alone.
        EXPECT_THROW(DecodeTableRecord(chunk, layout, nullptr, rowId, record), adt::Exception);
    }
}

// Values carry no column number. The nth value after tag 1 belongs to the nth column, and its tag
// tells only its form: 11 an integer, 12 and 13 a double, 14 a text, 2 a null. Row ids aren't sent
// either; the records are numbered from 1 as they are decoded.
TEST(TableReaderScriptRecords, ValuesByColumnWithOrdinalRowIds) {
    MetadataHolder metadata{Metadata({{1, 1}, {2, 2}, {3, 3}, {4, 13}})};
    Stream s;
    // Were this text taken as a value, it would fill column 0 and push each later value one column
    // on.
    s.Text(5, "before the first record").Tag(1);
    // Texts in the wire's compact form.
    s.Int(11, 42).Double(12, 2.5).Text(14, kivnet::CompactTextFromUtf8("один").c_str());
    // The same tag as the text before it, yet this one lands in column 3, because only position
    // picks the column.
    s.Text(14, kivnet::CompactTextFromUtf8("два ✓").c_str());
    // Nulls by tag 2, a date-time as a number, a value the column cannot hold.
    s.Tag(1).Tag(2).Double(13, 45000.5).Int(11, 7).Tag(2);
    auto chunk = Chunk(s);
    auto first = DecodeScriptRecord(*chunk, metadata.m);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 1);
    // Values are kept in one array per kind, and a column's slot is its index in the array of its
    // own kind, so the column number can't be used there directly.
    EXPECT_EQ(first->ints[size_t(first->columns[0].slot)], 42);
    EXPECT_EQ(first->doubles[size_t(first->columns[1].slot)], 2.5);
    EXPECT_STREQ(first->texts[size_t(first->columns[2].slot)].c_str(), "один");
    // The wide text is held as raw bytes. Building the string from a bare pointer reads up to a
    // zero char16_t, so the stored text must end with one.
    EXPECT_EQ(
        std::u16string(reinterpret_cast<const char16_t*>(first->wideTexts[size_t(first->columns[3].slot)].Data())),
        u"два ✓");
    for (int32_t c = 0; c < 4; ++c) EXPECT_TRUE(first->HasValue(c)) << c;
    // Traced by position: tag 2 leaves column 0 null, 45000.5 goes to the number column 1, the
    // integer 7 meets the text column 2 and leaves it without a value, and tag 2 leaves column 3
    // null. The mismatch still uses up its column; otherwise the last null would shift.
    auto second = DecodeScriptRecord(*chunk, metadata.m);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->id, 2);
    EXPECT_FALSE(second->HasValue(0));
    EXPECT_TRUE(second->HasValue(1));
    EXPECT_EQ(second->doubles[size_t(second->columns[1].slot)], 45000.5);
    EXPECT_FALSE(second->HasValue(2)) << "an integer is no text";
    EXPECT_FALSE(second->HasValue(3));
    EXPECT_EQ(DecodeScriptRecord(*chunk, metadata.m), nullptr);
}

TEST(TableReaderScriptRecords, ARecordCutShortIsNoneAndNoColumnsGiveARecordPerTag) {
    MetadataHolder two{Metadata({{1, 1}, {2, 1}})};
    // With two columns, the first record is whole with 1 and 2. The second has only 3 when the
    // chunk ends, so it is dropped and null is returned.
    auto cut = Chunk(Stream().Tag(1).Int(11, 1).Int(11, 2).Tag(1).Int(11, 3));
    EXPECT_NE(DecodeScriptRecord(*cut, two.m), nullptr);
    EXPECT_EQ(DecodeScriptRecord(*cut, two.m), nullptr);

    MetadataHolder none{Metadata({})};
    // With no columns a record is complete at its tag 1, and the integer after it is passed over
    // on the way to the next one.
    auto bare = Chunk(Stream().Tag(1).Int(11, 1).Tag(1));
    for (const double id : {1.0, 2.0}) {
        auto record = DecodeScriptRecord(*bare, none.m);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->id, id);
        EXPECT_EQ(record->ColumnCount(), 0);
    }
    EXPECT_EQ(DecodeScriptRecord(*bare, none.m), nullptr);

    // Eight bytes under the integer tag are an error, unlike a well-formed value of the wrong
    // kind, which only leaves its column empty. The second value completes the record, so the
    // throw can't be confused with a record cut short.
    auto wrongSize = Chunk(Stream().Tag(1).Double(11, 1).Int(11, 2));
    EXPECT_THROW(DecodeScriptRecord(*wrongSize, two.m), adt::Exception);

    // A floating value into an integer column is truncated; one no integer holds gives 0.
    auto floating = Chunk(Stream().Tag(1).Double(12, -7.9).Double(13, 1e300));
    auto record = DecodeScriptRecord(*floating, two.m);
    ASSERT_NE(record, nullptr);
    // Truncation goes towards zero: -7.9 gives -7, not -8.
    EXPECT_EQ(record->ints[size_t(record->columns[0].slot)], -7);
    EXPECT_EQ(record->ints[size_t(record->columns[1].slot)], 0);
    // The 0 that stands in for 1e300 counts as a value, not as a null.
    EXPECT_TRUE(record->HasValue(1));
}

TEST(TableReaderRecordsQueue, ChunksInOrderUntilDetached) {
    kivnet::TableReaderRecords records(12);
    EXPECT_TRUE(records.IsEmpty());
    // Read before the adds and compared only for change, so the test doesn't depend on how many
    // signals two adds raise.
    const uint32_t seen = records.arrived.Signals();
    for (const char* text : {"a", "bc"}) records.Add(std::make_unique<TableReaderChunck>(text, std::strlen(text)));
    EXPECT_NE(records.arrived.Signals(), seen);
    for (const char* text : {"a", "bc"}) {
        auto chunk = records.Pop();
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk->bytes.Data()), chunk->bytes.Size()), text);
    }
    // An empty queue answers with null at once instead of waiting.
    EXPECT_EQ(records.Pop(), nullptr);
    // Left in the queue on purpose, so that Detach has a chunk to discard.
    records.Add(std::make_unique<TableReaderChunck>("x", 1));
    records.Detach();
    EXPECT_TRUE(records.IsEmpty());
    records.Add(std::make_unique<TableReaderChunck>("y", 1));
    EXPECT_TRUE(records.IsEmpty()) << "a detached queue drops what comes";
}

}  // namespace
}  // namespace kivtest
