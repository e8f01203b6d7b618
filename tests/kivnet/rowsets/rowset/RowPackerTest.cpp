// The packed rows of a rowset, read back after inflating: the field list, each row's key and
// values by type, a filter that names no field (only the repeated fields), the rows a list names,
// rows the cache lacks, a callback that cancels, and blob files in chunks with their SHA-1.
#include "kivnet/rowsets/rowset/RowPacker.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <string>
#include <vector>

#include "../RowTestSupport.h"
#include "ProgressRecorder.h"
#include "RowsetCacheFixture.h"
#include "kivnet/adt/streams/Compression.h"
#include "kivnet/caches/BlobValues.h"
#include "kivnet/requests/UniqueIdSource.h"
#include "kivnet/rowsets/rowset/Rowset.h"

namespace kivtest {
namespace {

// Undoes the packer's compression so that the tests compare plain tags. The stream is read until
// it returns 0, since one buffer of 65,536 bytes cannot hold the blob rows of about 2,000,000
// bytes.
std::string Inflated(const std::vector<uint8_t>& bytes) {
    adt::MemoryBuffer packed;
    packed.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
    adt::CompressionMemoryStream stream(packed);
    std::string out;
    char buffer[65536];
    for (uint32_t n = stream.Read(buffer, sizeof buffer); n > 0; n = stream.Read(buffer, sizeof buffer))
        out.append(buffer, n);
    return out;
}

// The fixed parameter types settle the width written, whatever literal is passed: I32(1) is four
// bytes and F64(1) is eight. A bare LeBytes(1) would depend on the argument's type.
std::string I32(int32_t v) { return LeBytes(v); }
std::string F64(double v) { return LeBytes(v); }

class RowPackerTest : public RowsetCacheFixture {
protected:
    // The row contents are loaded into the cache before packing, because a row the cache lacks is
    // skipped. Row 1 then carries the integer 10, row 2 the integer 20, and each the text "r".
    RowsetSource& Loaded(int32_t n) {
        RowsetSource& source = Bound(n);
        source.UseMetadata(cache->GetTableMetadata());
        source.rows->LoadAllRowContents();
        return source;
    }
    // The field list of the two-column table: kind 0, field 1 integer, field 2 text.
    static std::string FieldList() {
        // The whole list is nested in one element with tag 1. Tags get their meaning from their
        // depth: inside this element 10 opens a field by its number, while at the top level 10
        // holds a row's values.
        return TagBytes(1, TagBytes(27, I32(0)) + TagBytes(10, I32(1)) + TagBytes(12, I32(1)) + TagBytes(14, I32(0)) +
                               TagBytes(10, I32(2)) + TagBytes(12, I32(3)) + TagBytes(14, I32(0)));
    }
    // The key is an 8-byte double under tag 4, followed by one element that wraps all values. That
    // element is written even when it is empty, as the test with a filter naming no field shows.
    static std::string RowBlock(double id, const std::string& fields) {
        return TagBytes(4, F64(id)) + TagBytes(10, fields);
    }
};

TEST_F(RowPackerTest, EveryRowWithItsKeyAndValues) {
    RowsetSource& source = Loaded(2);
    std::vector<uint8_t> bytes;
    kiv::IError* error = nullptr;
    source.rows->PackRows(nullptr, nullptr, bytes, nullptr, &error);
    ASSERT_EQ(error, nullptr);
    // Tag 1 opens each value with its field number, and the tag after it depends on the type: 3
    // for an integer, 5 for text.
    const std::string row1 = TagBytes(1, I32(1)) + TagBytes(3, I32(10)) + TagBytes(1, I32(2)) + TagBytes(5, "r");
    const std::string row2 = TagBytes(1, I32(1)) + TagBytes(3, I32(20)) + TagBytes(1, I32(2)) + TagBytes(5, "r");
    EXPECT_EQ(Inflated(bytes), FieldList() + RowBlock(1, row1) + RowBlock(2, row2));
}

TEST_F(RowPackerTest, TheListAndTheFilterChooseRowsAndFields) {
    RowsetSource& source = Loaded(3);
    kiv::IRowList* list = nullptr;
    source.rows->CreateRowList(&list);
    // Added as 3, 1 so that the output shows the list's order, not the rowset's.
    list->Add(3);
    list->Add(1);
    list->Add(99);  // not in the cache: skipped
    const int32_t onlyText[] = {2};
    // The filter is a pointer and a count, so the array must outlive the call. It narrows the
    // values of each row only; the field list in the output still names both fields.
    kiv::TRowsetPackRecordParams params{onlyText, 1};
    std::vector<uint8_t> bytes;
    source.rows->PackRows(list, &params, bytes, nullptr, nullptr);
    EXPECT_EQ(Inflated(bytes), FieldList() + RowBlock(3, TagBytes(1, I32(2)) + TagBytes(5, "r")) +
                                   RowBlock(1, TagBytes(1, I32(2)) + TagBytes(5, "r")));

    const int32_t none[] = {77};
    params = {none, 1};
    // The same vector is passed again: its old bytes are replaced, not appended to.
    source.rows->PackRows(list, &params, bytes, nullptr, nullptr);
    EXPECT_EQ(Inflated(bytes), FieldList() + RowBlock(3, "") + RowBlock(1, ""))
        << "a filter naming no field writes only the repeated fields";
    list->Release();
}

TEST_F(RowPackerTest, ACallbackThatAnswersFalseWritesNothing) {
    RowsetSource& source = Loaded(3);
    std::vector<uint8_t> bytes{1, 2, 3};
    // Answers false at index 0, the first call, so packing ends after one call and the three bytes
    // already in the vector stay.
    StopAt first(0);
    source.rows->PackRows(nullptr, nullptr, bytes, &first, nullptr);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3})) << "not written";
    EXPECT_EQ(first.calls, (std::vector<std::pair<int32_t, int32_t>>{{0, 3}}));
    StopAt never(-1);
    source.rows->PackRows(nullptr, nullptr, bytes, &never, nullptr);
    EXPECT_EQ(never.calls.size(), 3u);
    // Packing reports the zero-based index of the row, so the last of three is {2, 3}. The blob
    // value descriptor counts from 1 and does not stop on false.
    EXPECT_EQ(never.calls.back(), (std::pair<int32_t, int32_t>{2, 3}));
}

// A table with a repeated integer (tag 56), a variant, a server-calculated field and a blob file.
class RowPackerKindsTest : public RowPackerTest {
protected:
    // Replaces the fixture's two-column table for the tests of this class. Fields 1 to 3 leave out
    // tag 14, which lets the expected list below show what the packer writes for them.
    std::string TableContent() const override {
        std::string s = TagBytes(1, I32(4));
        s += TagBytes(10, I32(1)) + TagBytes(12, I32(1)) + TagBytes(56, "");
        s += TagBytes(10, I32(2)) + TagBytes(12, I32(11));
        s += TagBytes(10, I32(3)) + TagBytes(12, I32(2)) + TagBytes(40, I32(2));
        s += TagBytes(10, I32(4)) + TagBytes(12, I32(9)) + TagBytes(14, I32(50));
        return s;
    }
    static std::string KindsFieldList() {
        // The packed list is not a copy of the table's content: the leading count is replaced by
        // tag 27, tag 14 is written as 0 where the content had none, and tag 40 of field 3 is not
        // carried over.
        return TagBytes(1, TagBytes(27, I32(0)) + TagBytes(10, I32(1)) + TagBytes(12, I32(1)) + TagBytes(14, I32(0)) +
                               TagBytes(56, "") + TagBytes(10, I32(2)) + TagBytes(12, I32(11)) + TagBytes(14, I32(0)) +
                               TagBytes(10, I32(3)) + TagBytes(12, I32(2)) + TagBytes(14, I32(0)) +
                               TagBytes(10, I32(4)) + TagBytes(12, I32(9)) + TagBytes(14, I32(50)));
    }
};

TEST_F(RowPackerKindsTest, NullsVariantsCalculatedFieldsAndRepeats) {
    datamodel->StartTransaction(nullptr);
    // AppendRow is given 0 as its id below, so the new row takes its key from this source. The
    // fixed answer makes the key 700 predictable.
    kivnet::SetUniqueIdSource([] { return 700.0; });
    RowsetSource& source = Source(5, cache);
    source.UseMetadata(cache->GetTableMetadata());
    source.rows->AssignCursor(Cursor({}), true);
    kiv::IDbRow* row = nullptr;
    source.rows->AppendRow(&row, nullptr, nullptr, 0, 0);
    ASSERT_NE(row, nullptr);
    row->Release();
    // The id source is global, so it is reset before any check that could end the test early.
    kivnet::SetUniqueIdSource(nullptr);

    std::vector<uint8_t> bytes;
    kiv::IError* error = nullptr;
    source.rows->PackRows(nullptr, nullptr, bytes, nullptr, &error);
    ASSERT_EQ(error, nullptr) << error->GetMessage();
    // The null integer: tag 1 and an empty 2, then its repeat; the variant's 1 alone; the
    // calculated field nothing; the null blob file its empty 2 and nothing after it.
    const std::string fields = TagBytes(1, I32(1)) + TagBytes(2, "") + TagBytes(10, I32(1)) + TagBytes(2, "") +
                               TagBytes(1, I32(2)) + TagBytes(1, I32(4)) + TagBytes(2, "");
    EXPECT_EQ(Inflated(bytes), KindsFieldList() + RowBlock(700, fields));

    // With no field chosen, the repeated field still leaves its copy under tag 10. Its ordinary
    // form under tag 1 is gone, as are the other fields.
    const int32_t none[] = {77};
    kiv::TRowsetPackRecordParams params{none, 1};
    source.rows->PackRows(nullptr, &params, bytes, nullptr, nullptr);
    EXPECT_EQ(Inflated(bytes), KindsFieldList() + RowBlock(700, TagBytes(10, I32(1)) + TagBytes(2, "")));
    datamodel->Rollback(nullptr);
}

// A blob file's content goes in chunks of at most 2,000,000 bytes, its SHA-1 after them.
TEST_F(RowPackerKindsTest, ABlobFileGoesInChunksWithItsDigest) {
    struct Case {
        // The sizes sit on both sides of the limit: 2,000,000 bytes fill exactly one chunk with no
        // empty one after it, and one byte more makes a second chunk of length 1.
        uint32_t size;
        std::vector<uint32_t> chunks;
    } cases[] = {{2000000, {2000000}}, {2000001, {2000000, 1}}, {5, {5}}};
    // Raised before each use, so the three rows get the ids 801, 802 and 803.
    double nextId = 800;
    for (const Case& c : cases) {
        datamodel->StartTransaction(nullptr);
        RowsetSource& source = Source(static_cast<int32_t>(5 + sources.size()), cache);
        source.UseMetadata(cache->GetTableMetadata());
        // Blob values are held by the source the rows reach.
        SourceDouble rowSource;
        rowSource.blobs = std::make_unique<kivnet::BlobValueList>(0, true, 0, -1);
        rowSource.tableId = table;
        // The source keeps using rowSource, a local of this pass, and so must be detached from it
        // at the end of the pass.
        source.UseRowSource(&rowSource);
        source.rows->AssignCursor(Cursor({}), true);
        kiv::IDbRow* row = nullptr;
        source.rows->AppendRow(&row, nullptr, nullptr, ++nextId, 0);
        ASSERT_NE(row, nullptr);
        std::string content(c.size, '\0');
        // The pattern runs through all 256 byte values before repeating, so misplaced bytes show.
        // Byte 2,000,000, alone in its chunk, is 131, while the first byte is 3.
        for (uint32_t i = 0; i < c.size; ++i) content[i] = static_cast<char>(i * 7 + 3);
        // The blob is addressed by the zero-based index 3, whereas the filter below names the same
        // field by its number, 4.
        ASSERT_TRUE(row->SetBlob(3, content.data(), static_cast<int32_t>(content.size()))) << log->All();
        row->Release();
        const int32_t onlyBlob[] = {4};
        kiv::TRowsetPackRecordParams params{onlyBlob, 1};
        std::vector<uint8_t> bytes;
        kiv::IError* error = nullptr;
        source.rows->PackRows(nullptr, &params, bytes, nullptr, &error);
        ASSERT_EQ(error, nullptr) << error->GetMessage();
        std::vector<std::pair<uint8_t, std::string>> rowElements;
        // Only top-level elements are looked at, so the tags 10 inside the field list are not
        // mistaken for a row. The rowset has one row, hence one match.
        for (const auto& [tag, data] : Elements(Inflated(bytes)))
            if (tag == 10) rowElements = Elements(data);
        std::vector<uint32_t> chunks;
        std::string joined;
        std::string digest;
        std::string identity;
        for (const auto& [tag, data] : rowElements) {
            if (tag == 12) {
                chunks.push_back(static_cast<uint32_t>(data.size()));
                joined += data;
            }
            if (tag == 13) digest = data;
            if (tag == 11) identity = data;
        }
        EXPECT_EQ(chunks, c.chunks) << c.size;
        // Compared inside EXPECT_TRUE so that a failure does not print two strings of up to two
        // million bytes.
        EXPECT_TRUE(joined == content) << c.size;
        unsigned char expected[SHA_DIGEST_LENGTH];
        // One digest covers the whole content, however many chunks it was cut into, and is stored
        // as 20 raw bytes.
        SHA1(reinterpret_cast<const unsigned char*>(content.data()), content.size(), expected);
        EXPECT_EQ(digest, std::string(reinterpret_cast<const char*>(expected), sizeof expected)) << c.size;
        // The identity is three doubles, 24 bytes in all: the table id, the field number and the
        // row id.
        EXPECT_EQ(identity, F64(table) + F64(4) + F64(nextId)) << c.size;
        datamodel->Rollback(nullptr);
        // Detached before rowSource goes out of scope, since the source itself outlives this pass.
        source.UseRowSource(nullptr);
    }
}

}  // namespace
}  // namespace kivtest
