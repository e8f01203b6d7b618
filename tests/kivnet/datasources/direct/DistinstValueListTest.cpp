// The reader of a direct read's answer: column types of both forms, records of one value and of
// all columns with their early ends, the total, what a cell gives outside the record, the cut of
// texts into the host's buffers, and damaged elements that end the list.
#include "kivnet/datasources/direct/DistinstValueList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../ScriptedServer.h"
#include "kivnet/adt/streams/TaggedStreams.h"

namespace kivnet {
namespace {

using kivtest::LeBytes;
using kivtest::LeDouble;
using kivtest::LeInt;
using kivtest::TagBytes;

// Each UTF-16 unit becomes two bytes, with no terminator added, so "Цех" gives 6 bytes. The reader
// has to take the length from the element's size.
std::string W(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += LeBytes(static_cast<uint16_t>(c));
    return out;
}

enum class Form { kDistinct, kFields };

// A list over the answer, its types read in the form's way; nil when they cannot be read.
DistinstValueList* Over(const std::string& answer, Form form, std::string* error = nullptr) {
    // The caller owns the list returned and has to release it. When the types can't be read, it is
    // released here and nil goes back, with the reader's message in error if one was asked for.
    auto* list = new DistinstValueList();
    adt::MemoryBuffer bytes;
    bytes.Assign(answer.data(), static_cast<uint32_t>(answer.size()));
    list->Attach(bytes);
    try {
        // The types have to be read before the first Next, as they stand ahead of the records in
        // the same stream.
        if (form == Form::kDistinct)
            list->ReadDistinctType();
        else
            list->ReadFieldTypes();
    } catch (const adt::TaggedReaderException& e) {
        if (error) *error = e.what();
        list->Release();
        return nullptr;
    }
    return list;
}

std::string Text(DistinstValueList& list, int32_t column, int32_t size = 64) {
    // The buffer starts full of 'x', so a getter that wrote no terminator would show up in the
    // compared text. The size has to be at least 1 for that terminator to fit.
    std::vector<char> buffer(static_cast<size_t>(size), 'x');
    list.GetString(column, buffer.data(), size);
    return std::string(buffer.data());
}

TEST(DistinstValueList, ADistinctAnswerGivesItsTotalThenOneValueRecords) {
    DistinstValueList* list =
        Over(TagBytes(3, LeInt(2)) + TagBytes(10, LeDouble(1234)) + TagBytes(5, LeInt(7)) + TagBytes(6, LeDouble(2.9)) +
                 TagBytes(4, "") + TagBytes(7, "Склад") + TagBytes(51, W(u"Цех")),
             Form::kDistinct);
    ASSERT_NE(list, nullptr);
    // The type is known before any record is read, but the column count describes the current
    // record and is still 0. A column with no type answers 0 as well.
    EXPECT_EQ(list->GetFirstColumnType(), 2);
    EXPECT_EQ(list->GetColumnType(1), 0);
    EXPECT_EQ(list->GetColumnCount(), 0);
    EXPECT_TRUE(list->IsFirstNull());
    // Starting at -1 shows that GetTotal writes 0 itself while the total's element hasn't been
    // reached.
    double total = -1;
    list->GetTotal(total);
    EXPECT_EQ(total, 0);

    // One step passes the total under tag 10 and goes on to the value behind it, so the total
    // doesn't count as a record and can be asked for from here on.
    ASSERT_TRUE(list->Next());
    list->GetTotal(total);
    EXPECT_EQ(total, 1234);
    EXPECT_EQ(list->GetColumnCount(), 1);
    EXPECT_FALSE(list->IsFirstNull());
    EXPECT_EQ(list->GetFirstInt(), 7);

    ASSERT_TRUE(list->Next());
    double value = 0;
    list->GetFirstDouble(value);
    EXPECT_EQ(value, 2.9);
    // The int is cut toward zero, not rounded: 2.9 gives 2.
    EXPECT_EQ(list->GetFirstInt(), 2);

    // A null is a record of its own, so Next answers true and only IsFirstNull tells it apart.
    ASSERT_TRUE(list->Next());
    EXPECT_TRUE(list->IsFirstNull());

    ASSERT_TRUE(list->Next());
    EXPECT_EQ(Text(*list, 0), "Склад");

    ASSERT_TRUE(list->Next());
    char16_t wide[8];
    list->GetFirstWideString(wide, 8);
    EXPECT_EQ(std::u16string(wide), u"Цех");

    EXPECT_FALSE(list->Next());
    // The end is lasting: asking again is allowed and gives the same answer.
    EXPECT_FALSE(list->Next());
    list->Release();
}

TEST(DistinstValueList, AWrongFirstElementIsTheTaggedReadersError) {
    struct Case {
        const char* name;
        std::string answer;
        const char* error;
    };
    // Both the tag and the size are checked. With nothing left to read, the tag found is reported
    // as 0.
    const Case cases[] = {
        {"another tag", TagBytes(5, LeInt(1)), "Invalid tag [need:3, but:5]"},
        {"a short type", TagBytes(3, "ab"), "Invalid tag size(3) [need:4, but:2]"},
        {"nothing", "", "Invalid tag [need:3, but:0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(Over(c.answer, Form::kDistinct, &error), nullptr);
        EXPECT_EQ(error, c.error);
    }
}

TEST(DistinstValueList, FieldTypesEndAtATagThreeOrAtAnyOtherElement) {
    struct Case {
        const char* name;
        std::string answer;
        std::vector<int32_t> types;
        bool record;
    };
    const Case cases[] = {
        {"12s ended by 3",
         TagBytes(12, LeInt(1)) + TagBytes(12, LeInt(4)) + TagBytes(3, LeInt(6)) + TagBytes(5, LeInt(1)),
         {1, 4, 6},
         true},
        // The element that ends the types is the first record.
        {"12s ended by a record",
         TagBytes(12, LeInt(1)) + TagBytes(12, LeInt(4)) + TagBytes(5, LeInt(1)),
         {1, 4},
         true},
        {"12s and the end", TagBytes(12, LeInt(9)), {9}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DistinstValueList* list = Over(c.answer, Form::kFields);
        ASSERT_NE(list, nullptr);
        for (size_t i = 0; i < c.types.size(); ++i) EXPECT_EQ(list->GetColumnType(int32_t(i)), c.types[i]);
        // One past the last type answers 0, which proves that the element ending the list wasn't
        // taken for another type, unless it is a 3, whose type does count.
        EXPECT_EQ(list->GetColumnType(int32_t(c.types.size())), 0);
        EXPECT_EQ(list->Next(), c.record);
        if (c.record) {
            EXPECT_EQ(list->GetColumnCount(), int32_t(c.types.size()));
            EXPECT_EQ(list->GetFirstInt(), 1);
        }
        list->Release();
    }
}

TEST(DistinstValueList, AllColumnRecordsFillInOrderAndEndEarly) {
    const std::string types = TagBytes(12, LeInt(1)) + TagBytes(12, LeInt(2)) + TagBytes(3, LeInt(3));
    // Tag 13 opens a record and 14 closes it. Between them the values fill the columns by
    // position, whatever types were declared for them.
    DistinstValueList* list =
        Over(types + TagBytes(10, LeDouble(3)) +
                 // full: int, text, wide; extra elements skipped to the 14
                 TagBytes(13, "") + TagBytes(5, LeInt(10)) + TagBytes(7, "а") + TagBytes(51, W(u"б")) +
                 TagBytes(5, LeInt(99)) + TagBytes(14, "") +
                 // a null in the middle, an early 14
                 TagBytes(13, "") + TagBytes(4, "") + TagBytes(6, LeDouble(-1.5)) + TagBytes(14, "") +
                 // an element that is no value ends the record; it is the next step's
                 TagBytes(13, "") + TagBytes(5, LeInt(20)) + TagBytes(13, "") + TagBytes(5, LeInt(30)),
             Form::kFields);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->Next());
    double total = 0;
    list->GetTotal(total);
    EXPECT_EQ(total, 3);
    // Three types give three columns, so the fourth value, 99, has no column to go to and doesn't
    // overwrite one.
    EXPECT_EQ(list->GetColumnCount(), 3);
    EXPECT_EQ(list->GetInt(0), 10);
    EXPECT_EQ(Text(*list, 1), "а");
    char16_t wide[4];
    list->GetWideString(2, wide, 4);
    EXPECT_EQ(std::u16string(wide), u"б");

    ASSERT_TRUE(list->Next());
    // The null under tag 4 uses up column 0, which is why -1.5 lands in column 1. Column 2 got
    // nothing before the 14 and reads as null too.
    EXPECT_TRUE(list->IsNull(0));
    double value = 0;
    list->GetDouble(1, value);
    EXPECT_EQ(value, -1.5);
    // Negative values are also cut toward zero: -1.5 gives -1, where rounding down would give -2.
    EXPECT_EQ(list->GetInt(1), -1);
    EXPECT_TRUE(list->IsNull(2));

    ASSERT_TRUE(list->Next());
    // The second 13 arrives after only one value. It ends this record but must not be lost, or the
    // record holding 30 would have no opening element.
    EXPECT_EQ(list->GetInt(0), 20);
    EXPECT_TRUE(list->IsNull(1));
    ASSERT_TRUE(list->Next());
    EXPECT_EQ(list->GetInt(0), 30);
    // The stream ends inside the record: the rest stays null.
    EXPECT_TRUE(list->IsNull(1));
    EXPECT_FALSE(list->Next());
    list->Release();
}

TEST(DistinstValueList, OutsideTheRecordCellsAreNullZeroAndEmpty) {
    DistinstValueList* list =
        Over(TagBytes(3, LeInt(1)) + TagBytes(7, "abcdef") + TagBytes(6, LeDouble(3e12)), Form::kDistinct);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->Next());
    // The record has the single column 0, so these are its neighbours on both sides.
    for (int32_t column : {-1, 1}) {
        SCOPED_TRACE(column);
        EXPECT_TRUE(list->IsNull(column));
        EXPECT_EQ(list->GetInt(column), 0);
        // The 5 here and the 'x' filling below show that the getters clear the host's variables
        // instead of leaving old values in them.
        double value = 5;
        list->GetDouble(column, value);
        EXPECT_EQ(value, 0.0);
        EXPECT_EQ(Text(*list, column), "");
        char16_t wide[3] = {u'x', u'x', u'x'};
        list->GetWideString(column, wide, 3);
        EXPECT_EQ(wide[0], u'\0');
    }
    // The text is cut at size - 1 and the rest of the buffer is zero.
    char cut[4] = {'x', 'x', 'x', 'x'};
    list->GetString(0, cut, 4);
    // Comparing all 4 bytes, not a C string, checks the terminator too: three letters of "abcdef"
    // and a zero.
    EXPECT_EQ(std::string(cut, 4), std::string("abc\0", 4));
    char wide[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    // A buffer as long as the text is still one short: 6 bytes hold five letters and the zero, so
    // the "f" is lost.
    list->GetString(0, wide, 6);
    EXPECT_EQ(std::string(wide, 6), std::string("abcde\0", 6));
    // Size 0 writes nothing.
    char untouched = 'x';
    list->GetString(0, &untouched, 0);
    EXPECT_EQ(untouched, 'x');
    char16_t untouchedWide = u'x';
    list->GetWideString(0, &untouchedWide, 0);
    EXPECT_EQ(untouchedWide, u'x');
    // A value past the int32 range stops at its end.
    ASSERT_TRUE(list->Next());
    // 3e12 doesn't fit an int32, and converting it directly would be undefined in C++, so the
    // largest int32 is the expected answer.
    EXPECT_EQ(list->GetFirstInt(), 2147483647);
    list->Release();
}

TEST(DistinstValueList, ADamagedRecordEndsTheList) {
    struct Case {
        const char* name;
        std::string record;
    };
    // Fixed-size values have to match their size exactly, and a wide text needs an even number of
    // bytes; 3 bytes would leave half a unit. The total is checked as strictly as a value, though
    // it is no record itself.
    const Case cases[] = {
        {"a short int", TagBytes(5, "ab")},
        {"a long double", TagBytes(6, LeDouble(1) + "x")},
        {"an odd wide text", TagBytes(51, "abc")},
        {"a short total", TagBytes(10, LeInt(1))},
        {"a bad value inside a record", TagBytes(13, "") + TagBytes(5, "a")},
        // A text that claims 256 bytes and has fewer.
        {"a cut text", std::string("\xFF\x07\x00\x01\x00\x00", 6) + "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The damaged element stands between two good ones. The first shows that the list works up
        // to there; the last has to stay unread, because after damage the reader can't rely on
        // where the next element starts.
        DistinstValueList* list =
            Over(TagBytes(3, LeInt(1)) + TagBytes(5, LeInt(1)) + c.record + TagBytes(5, LeInt(2)), Form::kDistinct);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->Next());
        EXPECT_FALSE(list->Next());
        // The failed step also drops the record before it, so no stale value can be taken for a
        // current one.
        EXPECT_EQ(list->GetColumnCount(), 0);
        EXPECT_FALSE(list->Next());
        list->Release();
    }
}

}  // namespace
}  // namespace kivnet
