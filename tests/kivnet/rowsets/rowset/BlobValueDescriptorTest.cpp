// The blob value descriptor of a rowset over a scripted server: the output's tags in order with
// lower-case hexadecimal digests, the row-id column first, the digests of an empty rowset, a
// null value fingerprinted as a row that is not there, and the progress told after each row.
#include "kivnet/rowsets/rowset/BlobValueDescriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DigestTestSupport.h"
#include "ProgressRecorder.h"
#include "RowsetCacheFixture.h"
#include "kivnet/rowsets/rowset/Rowset.h"

namespace kivtest {
namespace {

// The length is given because the middle byte is zero: built from the bare literal, the string
// would end after its first byte. The tests hash these three bytes wherever a value is null or its
// row is missing.
const std::string kNull("\xF0\x00\x0F", 3);

class BlobValueDescriptorTest : public RowsetCacheFixture {
protected:
    // Each call binds a new source to the ids, so one test can describe several rowsets and
    // compare them. The bytes come back as a string to be matched against joined tags.
    std::string DescriptorOf(const std::vector<double>& ids, kiv::IGetPackedRowsCallback* progress = nullptr) {
        RowsetSource& source = Source(static_cast<int32_t>(5 + sources.size()), cache);
        source.UseMetadata(cache->GetTableMetadata());
        source.rows->AssignCursor(Cursor(ids), true);
        std::vector<uint8_t> bytes;
        kiv::IError* error = nullptr;
        source.rows->GetBlobValueDescriptor(nullptr, bytes, progress, &error);
        EXPECT_EQ(error, nullptr);
        return {bytes.begin(), bytes.end()};
    }
    // The descriptor of three columns (row id, field 1, field 2) of the digests given.
    static std::string Expected(int32_t rows, const std::string& id, const std::string& number,
                                const std::string& text) {
        // The overall digest is the MD5 of the raw column digests joined in column order, 3 × 16 =
        // 48 bytes, not of their hexadecimal text or of the rows' data. The column count of 3
        // includes the row id.
        std::string out = TagBytes(8, "") + TagBytes(1, HexOf(Md5Of(id + number + text))) + TagBytes(6, LeBytes(rows)) +
                          TagBytes(2, LeBytes(int32_t{3}));
        out += TagBytes(5, LeBytes(int32_t{-1})) + TagBytes(3, "PrimaryKey") + TagBytes(4, HexOf(id));
        out += TagBytes(5, LeBytes(int32_t{1})) + TagBytes(3, "") + TagBytes(4, HexOf(number));
        out += TagBytes(5, LeBytes(int32_t{2})) + TagBytes(3, "") + TagBytes(4, HexOf(text));
        return out;
    }
};

TEST_F(BlobValueDescriptorTest, AnEmptyRowsetHasTheDigestsOfNoData) {
    const std::string none = Md5Of("");
    // The literal pins the hexadecimal form itself. Expected builds its text with the library's
    // own AppendHexDigest, so a change there would alter both sides of the next check alike.
    EXPECT_EQ(HexOf(none), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(DescriptorOf({}), Expected(0, none, none, none));
}

TEST_F(BlobValueDescriptorTest, EveryColumnAddsItsValuesInRowOrder) {
    // Ids are hashed as 8-byte doubles and field 1 as 4-byte integers, in cursor order: rows 2 and
    // 1 give 20 then 10. Texts are joined with no separator, hence "rr".
    const std::string ids = LeBytes(2.0) + LeBytes(1.0);
    EXPECT_EQ(DescriptorOf({2, 1}),
              Expected(2, Md5Of(ids), Md5Of(LeBytes(int32_t{20}) + LeBytes(int32_t{10})), Md5Of("rr")));
}

TEST_F(BlobValueDescriptorTest, ANullValueCountsAsARowThatIsNotThere) {
    tables.SetRow(table, 300, std::string(1, '\x02') + "r" + std::string(1, '\0'));
    const std::string withNull = DescriptorOf({300});
    EXPECT_EQ(withNull, Expected(1, Md5Of(LeBytes(300.0)), Md5Of(kNull), Md5Of("r")));
    // No row is stored under 999, so even its id column hashes kNull instead of the id. It still
    // counts as one row, unlike id 300 above, whose id bytes are hashed as usual.
    const std::string missing = DescriptorOf({999});
    EXPECT_EQ(missing, Expected(1, Md5Of(kNull), Md5Of(kNull), Md5Of(kNull)));
}

TEST_F(BlobValueDescriptorTest, TheProgressIsToldAfterEachRowAndItsAnswerIsNotRead) {
    const struct {
        const char* what;
        std::vector<double> ids;
        int32_t stop;
        // The first number counts the rows done, so it starts at 1. In the last case the answer to
        // {1, 3} is false, yet the calls for rows 2 and 3 still follow.
        std::vector<std::pair<int32_t, int32_t>> calls;
    } cases[] = {
        {"no rows", {}, -1, {}},
        {"two rows", {2, 1}, -1, {{1, 2}, {2, 2}}},
        {"false after the first row", {2, 1, 300}, 1, {{1, 3}, {2, 3}, {3, 3}}},
    };
    for (const auto& c : cases) {
        StopAt progress(c.stop);
        const std::string told = DescriptorOf(c.ids, &progress);
        EXPECT_EQ(progress.calls, c.calls) << c.what;
        EXPECT_EQ(told, DescriptorOf(c.ids)) << c.what << ": the same descriptor";
    }
}

}  // namespace
}  // namespace kivtest
