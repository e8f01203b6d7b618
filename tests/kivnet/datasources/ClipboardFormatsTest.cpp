// The rows copied as row ids (clipboard format 2) read back: the table and every id of tags 22 and
// 23 in order, records skipped, and a malformed stream refused without reading past its bytes.
#include "kivnet/datasources/ClipboardFormats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ClipboardDoubles.h"
#include "DatasourceTestKinds.h"
#include "kivnet/adt/TaggedStreams.h"

namespace kivtest {
namespace {

using Bytes = std::vector<uint8_t>;

// The eight bytes are the double as the host holds it in memory, whereas Int32 fixes the low byte
// first by itself.
Bytes Id(double v) {
    Bytes out(8);
    std::memcpy(out.data(), &v, 8);
    return out;
}

// Format 2: tag 2 around the given inner items.
Bytes Wrapped(const Bytes& inner) {
    Bytes out;
    Element(out, 2, inner);
    return out;
}

// The items keep the order given. An id item takes 10 bytes (tag, length, 8 of data), so two of
// them make 20, and Wrapped adds 2 more.
Bytes Inner(std::initializer_list<std::pair<uint8_t, Bytes>> items) {
    Bytes out;
    for (const auto& [tag, data] : items) Element(out, tag, data);
    return out;
}

TEST(ClipboardFormatsTest, RowIdsComeInClipboardOrderWithTheirTable) {
    FakeClipboard clipboard;
    // Tags 22 and 23 feed one list in stream order, hence 7, -3, 5. Tags 24 and 30 carry 3 bytes
    // and 1 byte, so they are stepped over by their length and not by a fixed size.
    clipboard.formats[kivnet::kClipboardRowIds] =
        Wrapped(Inner({{21, Id(101)}, {22, Id(7)}, {23, Id(-3)}, {24, Bytes{1, 2, 3}}, {30, Bytes{9}}, {22, Id(5)}}));
    // Another format's bytes are not read.
    clipboard.formats[kivnet::kClipboardRecords] = Wrapped(Inner({{21, Id(999)}}));
    double table = -1;
    // A leftover 42 in the result would show that the call appended to the list and did not
    // replace it.
    std::vector<double> ids{42};
    kivnet::ReadClipboardRowIds(clipboard, table, ids);
    EXPECT_EQ(table, 101);
    EXPECT_EQ(ids, (std::vector<double>{7, -3, 5}));
}

TEST(ClipboardFormatsTest, NoFormatTwoGivesNoTableAndNoIds) {
    FakeClipboard clipboard;
    // This stream is well formed, so a fallback to the records format would show up as table 101
    // and id 1.
    clipboard.formats[kivnet::kClipboardRecords] = Wrapped(Inner({{21, Id(101)}, {23, Id(1)}}));
    double table = 5;
    std::vector<double> ids{1, 2};
    kivnet::ReadClipboardRowIds(clipboard, table, ids);
    EXPECT_EQ(table, 0);
    EXPECT_TRUE(ids.empty());
}

TEST(ClipboardFormatsTest, MalformedStreamsRaiseTheReadersErrorAndKeepNothing) {
    Bytes cut = Wrapped(Inner({{21, Id(101)}, {22, Id(7)}}));
    // The whole stream is 22 bytes. Without the last 3, the row id under tag 22 has 5 of its 8
    // bytes, while the length bytes still state the full sizes.
    cut.resize(cut.size() - 3);
    Bytes longOuter = Wrapped(Inner({{21, Id(101)}}));
    longOuter[1] = 200;  // the outer item claims more bytes than the clipboard holds
    const struct {
        const char* name;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"first item not 2", Inner({{21, Id(101)}}), "Invalid tag [need:2, but:21]"},
        {"inner first not 21", Wrapped(Inner({{22, Id(7)}})), "Invalid tag [need:21, but:22]"},
        {"table id of 4 bytes", Wrapped(Inner({{21, Int32(101)}})), "Invalid tag size(21) [need:8, but:4]"},
        {"row id of 4 bytes", Wrapped(Inner({{21, Id(101)}, {23, Int32(7)}})), "Invalid tag size(23) [need:8, but:4]"},
        {"cut inside a row id", cut, "Tag stream unexpected eof"},
        {"outer size past the end", longOuter, "Tag stream unexpected eof"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClipboard clipboard;
        clipboard.formats[kivnet::kClipboardRowIds] = c.bytes;
        double table = 3;
        std::vector<double> ids{1};
        try {
            kivnet::ReadClipboardRowIds(clipboard, table, ids);
            // This records the failure and goes on, so the checks after the catch still run. An
            // exception of another type is not caught here and ends the loop.
            ADD_FAILURE() << "no error";
        } catch (const adt::TaggedReaderException& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // The start values 3 and {1} must be gone even where valid items came before the error:
        // the cut stream has already delivered table 101 when its row id breaks off.
        EXPECT_EQ(table, 0);
        EXPECT_TRUE(ids.empty());
    }
}

}  // namespace
}  // namespace kivtest
