// Blob values over the wire against kva on loopback: the raw value (33), the value by the
// client's copy with its status byte (100, 528), its length (525), and the checks of each.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "KvaSuite.h"
#include "TreeClient.h"

namespace kva::test {
namespace {

using Kind = Outcome::Kind;

// kSecret is a table "user" may not read; a request for it is answered as if there were no such
// node.
constexpr double kDatabase = 400, kOrders = 101, kSecret = 201;
constexpr int32_t kScan = 8, kFile = 9, kNote = 3;
constexpr char kBadParameters[] = "Неверный формат параметров запроса";

// Packs the 24 bytes that name one value: mode 1 in 4 bytes, table and row as doubles of 8 bytes
// each, and the field in 4. The order is fixed, so cutting an identity to 20 bytes, as
// RequestsAreChecked does, drops exactly the field.
std::string Identity(double table, double row, int32_t field) {
    const int32_t mode = 1;
    std::string out(reinterpret_cast<const char*>(&mode), 4);
    out += D(table) + D(row);
    out.append(reinterpret_cast<const char*>(&field), 4);
    return out;
}

// The identity goes first, under item 3. The further items are the client's copy, as its size (1)
// and its Adler-32 (2), and the limit (4).
std::string Tagged(const std::string& identity, std::initializer_list<std::pair<uint8_t, std::string_view>> more) {
    std::string body = kivnet::EncodeItems({{3, identity}});
    return body + kivnet::EncodeItems(more);
}

// Row 50's scan: 20,000 bytes of 'y' (a + 50 mod 26); row 1's: 16 of 'b'.
const std::string kLargeScan(20000, 'y');

// The seed 1 is Adler-32's starting value; another seed would give a sum that does not match for
// an unchanged copy.
uint32_t Adler(const std::string& bytes) {
    return static_cast<uint32_t>(
        adler32(1, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

class KvaBlobValues : public KvaSuite {
protected:
    void SetUp() override {
        admin_ = std::make_unique<TreeClient>(*kva_, "admin");
        user_ = std::make_unique<TreeClient>(*kva_, "user");
    }
    std::unique_ptr<TreeClient> admin_, user_;
};

// The reply to 33 is the bare bytes with no status byte, so a missing row and a value without
// content both show as an Empty outcome, not as a refusal.
TEST_F(KvaBlobValues, RawValuesByTheIdentity) {
    const Outcome large = user_->Call(33, kDatabase, Identity(kOrders, 50, kScan));
    ASSERT_EQ(large.kind, Kind::Data) << large.error;
    EXPECT_EQ(large.data, kLargeScan);
    EXPECT_EQ(user_->Call(33, kDatabase, Identity(kOrders, 1, kScan)).data, std::string(16, 'b'));
    EXPECT_EQ(user_->Call(33, kDatabase, Identity(kOrders, 999, kScan)).kind, Kind::Empty) << "no such row";
    EXPECT_EQ(user_->Call(33, kDatabase, Identity(kOrders, 1, kFile)).kind, Kind::Empty) << "a length alone";
}

// A reader of one table may name that table in the header instead of its database; any other
// table there names no place of the value.
TEST_F(KvaBlobValues, TheHeaderNamesTheDatabaseOrTheTableItself) {
    const std::string id = Identity(kOrders, 1, kScan);
    struct Case {
        const char* what;
        double header;
        const char* error;  // nullptr: the value
    };
    // The refusal names node 101, the table inside the identity, and not the node given in the
    // header.
    const Case cases[] = {
        {"the database", kDatabase, nullptr},
        {"the table itself", kOrders, nullptr},
        {"another table of the database", 107, "Узел 101 не найден"},
        {"another database", 5, "Узел 101 не найден"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = user_->Call(33, c.header, id);
        if (c.error) {
            EXPECT_EQ(o.kind, Kind::Refused);
            EXPECT_EQ(o.error, c.error);
        } else {
            // The ASSERT guards the comparison below, but it also ends the whole test, so the
            // cases after a failing one are not run.
            ASSERT_EQ(o.kind, Kind::Data) << o.error;
            EXPECT_EQ(o.data, std::string(16, 'b'));
        }
    }
}

// The first byte of the reply tells how to read the rest: 0 for the whole value, 1 for a current
// copy with no bytes after it, 2 for a value cut at the limit, 0xFF for no value or no row.
TEST_F(KvaBlobValues, StatusBytesByTheClientsCopyAndTheLimit) {
    const std::string id = Identity(kOrders, 50, kScan);
    struct Case {
        const char* what;
        uint32_t command;
        std::string body;
        std::string reply;
    };
    // Built by length, because a string made from the literal "\0" would be empty and the expected
    // status byte would be lost.
    const std::string zero(1, '\0');
    // A copy counts as current when size and checksum both match; with either one off by 1 the
    // whole value comes again. Command 528 cuts at 16384 bytes when no limit is given, while 100
    // without a limit sends all 20000. A value shorter than the limit, such as row 1's 16 bytes,
    // keeps status 0.
    const Case cases[] = {
        {"no copy", 100, Tagged(id, {}), zero + kLargeScan},
        {"the copy is current", 100, Tagged(id, {{1, U(20000)}, {2, U(Adler(kLargeScan))}}), "\x01"},
        {"another copy", 100, Tagged(id, {{1, U(20000)}, {2, U(Adler(kLargeScan) + 1)}}), zero + kLargeScan},
        {"a copy of another size", 100, Tagged(id, {{1, U(19999)}, {2, U(Adler(kLargeScan))}}), zero + kLargeScan},
        {"100 with a limit", 100, Tagged(id, {{4, U(16384)}}), "\x02" + kLargeScan.substr(0, 16384)},
        {"528 without a limit", 528, Tagged(id, {}), "\x02" + kLargeScan.substr(0, 16384)},
        {"528 with a limit", 528, Tagged(id, {{4, U(17000)}}), "\x02" + kLargeScan.substr(0, 17000)},
        {"528 of a small value", 528, Tagged(Identity(kOrders, 1, kScan), {}), zero + std::string(16, 'b')},
        {"no value", 100, Tagged(Identity(kOrders, 3, kFile), {}), "\xFF"},
        {"no row", 528, Tagged(Identity(kOrders, 999, kScan), {}), "\xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = user_->Call(c.command, kDatabase, c.body);
        ASSERT_EQ(o.kind, Kind::Data) << o.error;
        EXPECT_EQ(o.data, c.reply);
    }
}

TEST_F(KvaBlobValues, LengthsInEightBytes) {
    auto length = [&](double row, int32_t field) {
        const Outcome o = user_->Call(525, kDatabase, Identity(kOrders, row, field));
        EXPECT_EQ(o.kind, Kind::Data) << o.error;
        EXPECT_EQ(o.data.size(), 8u);
        // A reply of another size must not be read as eight bytes; -2 equals none of the lengths
        // expected below, so the caller's check fails too.
        return o.data.size() == 8 ? As<int64_t>(o.data) : -2;
    };
    EXPECT_EQ(length(50, kScan), 20000);
    EXPECT_EQ(length(2, kFile), int64_t(std::string("файл 2").size()));
    EXPECT_EQ(length(1, kFile), 1001) << "the length a blob file keeps without its content";
    // A field without a value has a length of 0 in a normal reply, where 100 answers the same
    // field with 0xFF.
    EXPECT_EQ(length(3, kFile), 0);
}

// Two kinds of refusal are told apart: a body that is malformed or names a field unfit for the
// command, and a table that cannot be reached from the header's node or by this user.
TEST_F(KvaBlobValues, RequestsAreChecked) {
    struct Case {
        const char* what;
        uint32_t command;
        double header;
        std::string body;
        const char* error;
    };
    const Case cases[] = {
        {"a field that is no blob", 33, kDatabase, Identity(kOrders, 1, kNote), kBadParameters},
        {"an unknown field", 525, kDatabase, Identity(kOrders, 1, 99), kBadParameters},
        {"an identity of 20 bytes", 33, kDatabase, Identity(kOrders, 1, kScan).substr(0, 20), kBadParameters},
        {"no identity", 100, kDatabase, kivnet::EncodeItems({{4, U(10)}}), kBadParameters},
        {"a limit of 2 bytes", 528, kDatabase, Tagged(Identity(kOrders, 1, kScan), {{4, "ab"}}), kBadParameters},
        {"another database", 100, 5, Tagged(Identity(kOrders, 1, kScan), {}), "Узел 101 не найден"},
        {"a table the user may not read", 33, kDatabase, Identity(kSecret, 1, 1), "Узел 201 не найден"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = user_->Call(c.command, c.header, c.body);
        ASSERT_EQ(o.kind, Kind::Refused);
        EXPECT_EQ(o.error, c.error);
    }
}

}  // namespace
}  // namespace kva::test
