// Table metadata streams and what the metadata answers for them: the pseudo-field, the kind-1
// key field, the end-of-stream rules, malformed elements, value paths, relations, the reader
// result's column list.
#include "kivnet/rowsets/metadata/RowsetMetadata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../../../support/HostManagers.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/rowsets/metadata/Relation.h"
#include "platform/text/CodePages.h"

namespace kivnet {
namespace {

// A tag stream written element by element.
class Stream {
public:
    // Builds one element in a writer of its own and appends the finished bytes, so tag and size
    // are encoded by the real writer. Returning the stream lets calls be chained in the order the
    // reader will meet them.
    Stream& Raw(uint8_t tag, const void* data, uint32_t n) {
        adt::MemoryTaggedWriter element;
        element.WriteTag(tag, data, n);
        bytes_.insert(bytes_.end(), element.Data(), element.Data() + element.Size());
        return *this;
    }
    Stream& Int(uint8_t tag, int32_t v) { return Raw(tag, &v, 4); }
    Stream& Dbl(uint8_t tag, double v) { return Raw(tag, &v, 8); }
    // Texts as the server sends them: Windows-1251, or compact text (07 0B and UTF-8).
    Stream& Text(uint8_t tag, const std::string& utf8) {
        // A character takes at least one byte in UTF-8 and exactly one in Windows-1251, so a
        // buffer of the UTF-8 size is large enough.
        std::string ansi(utf8.size(), '\0');
        const int n = kiv::platform::Utf8ToSingleByteExact(1251, utf8, ansi.data(), static_cast<int>(ansi.size()));
        // A text that can't be converted fails the test here; the line below then writes an empty
        // element instead of using a negative size.
        EXPECT_GE(n, 0) << utf8;
        return Raw(tag, ansi.data(), static_cast<uint32_t>(n < 0 ? 0 : n));
    }
    // Needed for characters that Windows-1251 lacks, such as the ₽ in the caption of the second
    // field below.
    Stream& Compact(uint8_t tag, const std::string& utf8) {
        const std::string text = "\x07\x0B" + utf8;
        return Raw(tag, text.data(), static_cast<uint32_t>(text.size()));
    }
    // An element of size zero: its presence alone carries the meaning.
    Stream& Flag(uint8_t tag) { return Raw(tag, nullptr, 0); }
    // A marker and the node reference that follows it.
    Stream& Ref(uint8_t tag, double id) { return Flag(tag).Dbl(151, id); }
    // An empty marker, then one element of tag 202 whose payload is the whole inner stream. The
    // inner bytes are copied now, so the inner stream has to be complete before this call.
    Stream& Block(uint8_t tag, const Stream& inner) {
        return Flag(tag).Raw(202, inner.bytes_.data(), static_cast<uint32_t>(inner.bytes_.size()));
    }
    void Into(adt::MemoryBuffer& b) const { b.Assign(bytes_.data(), static_cast<uint32_t>(bytes_.size())); }

private:
    std::vector<uint8_t> bytes_;
};

// A metadata read from a stream, released at the end.
struct Read {
    RowsetMetadata* m = new RowsetMetadata;
    // The buffer and the reader end with the constructor while the tests go on asking the
    // metadata, so its answers can't rely on the stream's memory.
    explicit Read(const Stream& s) {
        adt::MemoryBuffer b;
        s.Into(b);
        adt::TaggedBufferReader reader(b);
        try {
            m->ReadStream(reader);
        } catch (...) {
            // When a constructor throws, the destructor doesn't run, so the object has to be
            // released here. The exception goes on to the caller, which the test of malformed
            // elements depends on.
            m->Release();
            throw;
        }
    }
    ~Read() { m->Release(); }
    RowsetMetadata* operator->() const { return m; }
};

class RowsetMetadataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static, because SetSessionManagers receives pointers: the managers must outlive this
        // function and the tests that run after it.
        static kivtest::HostStrings strings;
        static kivtest::HostWideStrings wide;
        static kivtest::HostArrays arrays;
        adt::SetSessionManagers(&strings, &wide, &arrays);
    }
    static std::string Code(RowsetMetadata* m, int32_t i) {
        // Starting from a marker text shows the difference between a call that clears the output
        // and one that leaves it alone: an expected empty string can only come from the call.
        std::string s = "untouched";
        m->GetFieldCode(i, s);
        return s;
    }
    static std::string Caption(RowsetMetadata* m, int32_t i) {
        std::string s = "untouched";
        m->GetFieldCaption(i, s);
        return s;
    }
    static std::string Name(RowsetMetadata* m, int32_t i) {
        std::string s = "untouched";
        m->GetFieldName(i, s);
        return s;
    }
    static int32_t Index(RowsetMetadata* m, int32_t id) {
        // 99 is not an answer any test here expects, so an index that was not written shows up as
        // a mismatch.
        int32_t i = 99;
        m->IndexOfFieldID(id, i);
        return i;
    }
};

// Two fields of an internal table: a string and a number.
Stream TwoFields() {
    Stream s;
    // Elements before the first tag 10 describe the table itself: the tests read them back as
    // revision 7 and the table name.
    s.Int(1, 7).Text(23, "Товары");
    // Tag 10 opens a field with its id, and the elements after it belong to that field until the
    // next tag 10. Here field 5 gets type 3 from tag 12, maximum length 80 and size 81.
    s.Int(10, 5).Text(11, "NAME").Int(12, 3).Text(13, "Наименование").Text(19, "name").Int(14, 80).Int(32, 81);
    s.Int(10, 6)
        .Text(11, "PRICE")
        .Compact(13, "Цена ₽")
        .Int(12, 2)
        .Int(69, 2)
        .Dbl(35, 1000)
        .Dbl(36, 0)
        .Flag(24)
        .Int(21, 4);
    return s;
}

TEST_F(RowsetMetadataTest, ThePseudoFieldAnswersAtTheFieldCountAndNothingBeyondIt) {
    Read r(TwoFields());
    RowsetMetadata* m = r.m;
    // With two fields the real indexes are 0 and 1; index 2, equal to the count, is the
    // pseudo-field, and 3 is the first index beyond it.
    ASSERT_EQ(m->GetFieldCount(), 2);
    EXPECT_TRUE(m->Loaded());
    EXPECT_EQ(m->Revision(), 7);
    std::string table;
    m->GetTableName(table);
    EXPECT_EQ(table, "Товары");

    int32_t id = 0;
    m->GetFieldID(2, id);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(m->GetFieldType(2), 2);
    EXPECT_EQ(Code(m, 2), "ID");
    EXPECT_EQ(Name(m, 2), "PrimaryKey");
    EXPECT_EQ(Caption(m, 2), "Первичный ключ");
    EXPECT_EQ(m->GetFieldFlags(2), 1);
    EXPECT_EQ(m->GetAutoValueKind(2), -1);
    EXPECT_EQ(m->GetFieldScale(2), -1);
    // Filled with non-zero values first, so the zero checked below shows that the call clears the
    // constraints even when it answers false.
    kiv::TConstraints c{1, 2, 3};
    EXPECT_FALSE(m->GetConstraints(2, c));
    EXPECT_EQ(c.max, 0);

    // Beyond the pseudo-field: numbers 0 (scale -1), texts cleared, the out id untouched.
    id = 42;
    m->GetFieldID(3, id);
    EXPECT_EQ(id, 42);
    m->GetFieldID(-1, id);
    EXPECT_EQ(id, 42);
    EXPECT_EQ(m->GetFieldType(3), 0);
    EXPECT_EQ(m->GetFieldScale(3), -1);
    EXPECT_EQ(m->GetAutoValueKind(3), 0);
    EXPECT_EQ(Code(m, 3), "");
    EXPECT_EQ(Caption(m, 7), "");
    // Starts at 5 and 5 for the same reason: the zeros must have been written by the call, unlike
    // the id above, which keeps its 42.
    kiv::TReferenceInfo info{5, 5};
    m->GetReferenceInfo(3, info);
    EXPECT_EQ(info.table_id, 0);
    EXPECT_EQ(info.display_field_id, 0);

    // The fields themselves.
    EXPECT_EQ(Code(m, 0), "NAME");
    EXPECT_EQ(Caption(m, 0), "Наименование");
    EXPECT_EQ(Caption(m, 1), "Цена ₽") << "compact text";
    EXPECT_EQ(m->GetFieldMaxLength(0), 80);
    EXPECT_EQ(m->GetFieldSize(0), 81);
    EXPECT_EQ(m->GetFieldScale(0), -1) << "scale -1 unless the stream gives one";
    EXPECT_EQ(m->GetFieldScale(1), 2);
    EXPECT_EQ(m->GetFieldFlags(1), 2);
    EXPECT_EQ(m->GetFieldFormatID(1), 4);
    ASSERT_TRUE(m->GetConstraints(1, c));
    EXPECT_EQ(c.max, 1000);
    EXPECT_EQ(c.min, 0);
    // One pair of field id and type per field, in stream order; the pseudo-field has no entry.
    EXPECT_EQ(m->GetColumnLayout(), (std::vector<ColumnLayoutEntry>{{5, 3}, {6, 2}}));
    // A known id adds the caption and, in brackets, the name; an unknown one gives the id alone.
    EXPECT_EQ(m->FieldIdText(5), ", fieldID: 5, fieldName: Наименование[name]");
    EXPECT_EQ(m->FieldIdText(9), ", fieldID: 9");
}

TEST_F(RowsetMetadataTest, FieldIdsAreFoundFromTheLastAndTheKeyOfAnExternalTableStandsForThePseudoField) {
    Stream s;
    // Tag 42 names the key field by its code. The field with code CODE comes second in the stream,
    // so the key resolves to index 1.
    s.Int(27, 1).Text(42, "CODE");
    s.Int(10, 3).Text(11, "A").Int(12, 1);
    s.Int(10, 4).Text(11, "CODE").Int(12, 3);
    s.Int(10, 3).Text(11, "B").Int(12, 2);
    Read r(s);
    RowsetMetadata* m = r.m;
    EXPECT_EQ(Index(m, 3), 2) << "the later of two fields with one id";
    EXPECT_EQ(Index(m, 77), -2);
    EXPECT_EQ(Index(m, -1), 1) << "the key field of a kind-1 table";
    EXPECT_EQ(m->GetFieldType(3), 3) << "the pseudo-field's index resolves to the key field";
    EXPECT_EQ(Code(m, 3), "CODE");
    EXPECT_EQ(m->KeyKind(), 1) << "a text key";
    EXPECT_TRUE(m->TextKey());
    EXPECT_EQ(m->KeyFieldCode(), "CODE");
    // The three slots that take the index as given: no resolution.
    std::vector<uint8_t> extra = {1};
    // The vector goes in with one element, so finding it empty shows that the call cleared it.
    // Index 3 is the field count and is not redirected to the key field here, as it was for the
    // type and the code.
    m->GetFieldExtraData(3, extra);
    EXPECT_TRUE(extra.empty());
    EXPECT_EQ(m->FindVariantValueField(3, 1, 0), -1);

    // An internal table's -1 is the pseudo-field.
    Read internal(TwoFields());
    EXPECT_EQ(Index(internal.m, -1), 2);
}

TEST_F(RowsetMetadataTest, TheEndOfTheStreamSettlesStampsAutomaticValuesAndClientCalculations) {
    // The ids run from 1 in stream order, so the checks below use an index one lower than the id:
    // GetStampKind(1) asks about field 2.
    Stream s;
    s.Int(10, 1).Int(12, 3).Int(67, 1);               // a text stamp: lost
    s.Int(10, 2).Int(12, 4).Int(67, 2);               // a date-time row stamp
    s.Int(10, 3).Int(12, 2).Int(58, 4).Int(75, 1);    // moved kind, on insert
    s.Int(10, 4).Int(12, 8);                          // a blob
    s.Int(10, 5).Int(12, 1).Int(58, 11).Int(72, 4);   // its size
    s.Int(10, 6).Int(12, 1).Int(58, 7);               // kinds 6 to 9 mark nothing
    s.Int(10, 7).Int(12, 2).Int(40, 2).Int(67, 1);    // server-calculated: no stamp
    s.Int(10, 8).Int(12, 1).Flag(63).Raw(3, "x", 1);  // client-calculated, but no tag 62
    Read r(s);
    RowsetMetadata* m = r.m;
    EXPECT_EQ(m->GetStampKind(0), 0);
    EXPECT_EQ(m->GetStampKind(1), 2);
    EXPECT_TRUE(m->HasRowStamp());
    EXPECT_TRUE(m->HasDateTimeStamp());
    EXPECT_TRUE(m->HasStampFields());
    EXPECT_EQ(m->GetAutoValueKind(2), 4) << "a moved kind is still the field's";
    EXPECT_TRUE(m->HasInsertAutoFields());
    EXPECT_FALSE(m->HasUpdateAutoFields());
    // The size field names its blob by id 4, which sits at index 3. The blob's list holds 4 as the
    // index of the size field, whose id is 5.
    EXPECT_EQ(m->Fields()[3].dependent_fields, std::vector<int32_t>{4});
    EXPECT_EQ(m->GetStampKind(6), 0);
    EXPECT_TRUE(m->HasServerCalculatedFields());
    // Masks out the single bit for client calculation; without tag 62 it stays clear although tag
    // 63 is followed by a non-empty element.
    EXPECT_EQ(m->GetFieldFlags(7) & 4, 0);
    EXPECT_EQ(m->HasClientCalculations(), 0);
    // Index 6 is the server-calculated field with id 7. With eight fields, index 8 further down is
    // the pseudo-field.
    EXPECT_TRUE(m->NeedsLocalSort(6));
    EXPECT_FALSE(m->NeedsLocalSort(0));
    EXPECT_FALSE(m->NeedsLocalSort(8)) << "the pseudo-field";

    // With tag 62 the client-calculated field counts.
    Stream t;
    // Both fields carry tag 63 and differ in the tag 3 after it: the first has one byte and gets
    // flag 4, the second is empty and gets none.
    t.Flag(62).Int(10, 1).Int(12, 1).Flag(63).Raw(3, "x", 1).Int(10, 2).Int(12, 1).Flag(63).Flag(3);
    Read with(t);
    EXPECT_EQ(with->GetFieldFlags(0), 4);
    EXPECT_EQ(with->GetFieldFlags(1), 0) << "an empty element after 63";
    EXPECT_EQ(with->HasClientCalculations(), 1);
}

TEST_F(RowsetMetadataTest, MalformedElementsFailTheStream) {
    // Pairs of the expected start of the message and the stream that causes it. Tag 12 needs four
    // bytes, so two fail. After the markers 16 and 41 a particular element must follow: another
    // tag is refused as such, while tag 151 of four bytes instead of eight is refused for its
    // size.
    const std::pair<const char*, std::function<void(Stream&)>> cases[] = {
        {"Invalid tag size(", [](Stream& s) { s.Int(10, 1).Raw(12, "ab", 2); }},
        {"Invalid tag size(", [](Stream& s) { s.Raw(1, "abc", 3); }},
        {"Invalid tag size(", [](Stream& s) { s.Raw(22, "ab", 2); }},
        {"Invalid tag", [](Stream& s) { s.Int(10, 1).Flag(16).Int(3, 5); }},
        {"Invalid tag size(", [](Stream& s) { s.Int(10, 1).Flag(16).Int(151, 5); }},
        {"Invalid tag", [](Stream& s) { s.Int(10, 1).Flag(41).Int(3, 5); }},
        {"Invalid tag size(", [](Stream& s) { s.Raw(12, "ab", 2); }},  // before any field, still checked
        {"Invalid tag size(", [](Stream& s) { s.Int(10, 1).Raw(74, "ab", 2); }},
    };
    for (const auto& [text, write] : cases) {
        Stream s;
        write(s);
        // Stays empty when nothing is thrown. The prefix search at the end then doesn't find its
        // text at position 0, so a stream that is wrongly accepted also fails the case.
        std::string message;
        try {
            Read r(s);
        } catch (const std::exception& e) {
            message = e.what();
        }
        EXPECT_EQ(message.rfind(text, 0), 0u) << text << " / " << message;
    }
}

TEST_F(RowsetMetadataTest, ValuePathsAndRelationsAreReadFromTheirBlocks) {
    // Tag 1 opens a value path with the id of its target field, and tag 4 gives the key that
    // selects it: 1.5, 2.5 and 3.5 lead to fields 20, 21 and 22. Only the first path has a step,
    // through table 300.
    Stream paths;
    paths.Int(1, 20).Flag(2).Dbl(151, 300).Int(3, 9).Dbl(4, 1.5);
    paths.Int(1, 21).Dbl(4, 2.5);
    paths.Int(1, 22).Dbl(4, 3.5);
    Stream relation;
    relation.Int(1, 70).Ref(3, 900).Text(4, "Строки").Flag(5);
    relation.Int(10, 31).Int(11, 20);  // copy the master field 20
    relation.Int(10, 32).Flag(12);     // the master row's id
    relation.Int(10, 33).Int(15, 8);   // a constant
    // A second tag 1 within the same block ends relation 70 and opens relation 71, with a single
    // item for field 40.
    relation.Int(1, 71).Int(10, 40).Flag(12).Flag(6);
    Stream s;
    s.Ref(20, 444);
    // Field 1 holds the value paths and sits at index 0; the target fields 20, 21 and 22 follow at
    // indexes 1, 2 and 3.
    s.Int(10, 1).Int(12, 11).Block(41, paths);
    s.Int(10, 20).Int(12, 1);
    s.Int(10, 21).Int(12, 6).Ref(16, 555).Int(17, 4);
    s.Int(10, 22).Int(12, 3);
    s.Block(45, relation);
    // Made directly because Read builds a RowsetMetadata; that leaves the Release at the end of
    // the test to this code.
    auto* table = new TableMetadata;
    {
        // The inner scope ends the buffer and the reader before any question is asked, so the
        // table has to hold what it read by itself.
        adt::MemoryBuffer b;
        s.Into(b);
        adt::TaggedBufferReader reader(b);
        table->ReadStream(reader);
    }
    EXPECT_EQ(table->DatabaseId(), 444);
    // Answers with the field's id, 21, and with 0 when no key matches; FindVariantValueField below
    // answers with an index and uses -1 for no match.
    EXPECT_EQ(table->GetVariantFieldByKey(0, 2.5), 21);
    EXPECT_EQ(table->GetVariantFieldByKey(0, 9), 0);
    ASSERT_TRUE(table->Fields()[0].value_paths);
    EXPECT_EQ((*table->Fields()[0].value_paths)[0].path.size(), 1u);
    EXPECT_EQ((*table->Fields()[0].value_paths)[0].path[0].table_id, 300);
    EXPECT_EQ(table->FindVariantValueField(0, 1, 0), 1) << "same type";
    // Type 6 alone isn't enough: the field at index 2 refers to table 555, so the same request for
    // table 556 finds nothing.
    EXPECT_EQ(table->FindVariantValueField(0, 6, 555), 2) << "a link to the asked table";
    EXPECT_EQ(table->FindVariantValueField(0, 6, 556), -1);
    EXPECT_EQ(table->FindVariantValueField(0, 13, 0), 3) << "a string field is compatible with Unicode";
    EXPECT_EQ(table->FindVariantValueField(0, 2, 0), 1) << "the first compatible one";
    kiv::TReferenceInfo info;
    table->GetReferenceInfo(2, info);
    EXPECT_EQ(info.table_id, 555);
    EXPECT_EQ(info.display_field_id, 4);

    ASSERT_EQ(table->Relations().size(), 2u);
    const Relation* first = table->Relations()[0];
    EXPECT_EQ(first->Id(), 70);
    EXPECT_EQ(first->RelatedTableId(), 900);
    EXPECT_EQ(first->Name(), "Строки");
    EXPECT_TRUE(first->FirstFlag());
    EXPECT_FALSE(first->SecondFlag());
    ASSERT_EQ(first->Items().size(), 3u);
    EXPECT_EQ(first->Items()[0].kind, Relation::kCopyMasterField);
    EXPECT_EQ(first->Items()[0].master_field, 20);
    EXPECT_EQ(first->Items()[1].kind, Relation::kMasterRowId);
    EXPECT_EQ(first->Items()[2].kind, Relation::kConstant);
    EXPECT_EQ(first->Items()[2].int_value, 8);
    // No link field here, although the second of the three items takes the master row's id;
    // relation 71, whose only item is of that kind, answers with the item's field.
    EXPECT_EQ(first->LinkField(), 0);
    EXPECT_EQ(table->Relations()[1]->LinkField(), 40) << "one item of kind 1";
    EXPECT_TRUE(table->Relations()[1]->SecondFlag());
    // Index 1 is field 20, which the first item of relation 70 copies from; field 21 is not copied
    // by any item and stays unmarked.
    EXPECT_TRUE(table->Fields()[1].relation_master);
    EXPECT_FALSE(table->Fields()[2].relation_master);
    table->Release();
}

TEST_F(RowsetMetadataTest, AReaderResultsColumnsTakeIdsFromOneCounter) {
    Stream s;
    // The columns come with a caption and a type but no field id, so ids have to be assigned while
    // reading.
    s.Text(2, "Первый").Int(3, 1).Text(2, "Второй").Int(3, 3).Int(9, 1);
    // Reads the same bytes into a new object at each call, which makes the ids the only difference
    // between the two results. The caller owns the object and must release it.
    auto read = [&] {
        auto* m = new RowsetMetadata;
        adt::MemoryBuffer b;
        s.Into(b);
        adt::TaggedBufferReader reader(b);
        m->ReadFields(reader);
        return m;
    };
    RowsetMetadata* a = read();
    RowsetMetadata* b = read();
    ASSERT_EQ(a->GetFieldCount(), 2);
    EXPECT_EQ(Caption(a, 1), "Второй");
    EXPECT_EQ(a->GetFieldType(1), 3);
    // The second result continues where the first stopped, so ids don't repeat between results.
    // The comparison is relative and holds wherever the counter stood before.
    EXPECT_EQ(b->Fields()[0].id, a->Fields()[1].id + 1);
    EXPECT_EQ(a->Fields()[1].id, a->Fields()[0].id + 1);
    EXPECT_EQ(a->GetColumnLayout().size(), 2u);
    a->Release();
    b->Release();
}

}  // namespace
}  // namespace kivnet

namespace kivnet {
namespace {

// The external flag is one byte the server sends as its boolean: any byte but zero is true.
TEST_F(RowsetMetadataTest, AnExternalFlagOfAnyNonZeroByteMakesATableOfKindOne) {
    struct Case {
        uint8_t flag;
        int32_t kind;
    };
    const Case cases[] = {{0x00, 0}, {0x01, 1}, {0x32, 1}, {0x80, 1}, {0xFF, 1}};
    for (const Case& c : cases) {
        // Cast to int so that a failure shows the flag as a number and not as a character.
        SCOPED_TRACE(static_cast<int>(c.flag));
        Stream s;
        s.Raw(22, &c.flag, 1).Text(42, "CODE").Int(10, 1).Text(11, "CODE").Int(12, 3);
        Read r(s);
        EXPECT_EQ(r->GetKind(), c.kind);
        // Only an external table's key field stands for the pseudo-field.
        EXPECT_EQ(Index(r.m, -1), c.kind == 1 ? 0 : 1);
    }
}

TEST_F(RowsetMetadataTest, ByteElementsAreReadWholeAndTheTagsAfterThemStay) {
    Stream s;
    // Tags 79 and 54 carry three bytes each. If either were read with another length, the reader
    // would lose its place, and tag 59 and the second field would not come out as expected.
    s.Int(10, 1).Int(12, 1).Raw(79, "abc", 3).Raw(54, "Pos", 3).Int(59, 3).Int(10, 2).Int(12, 3);
    Read r(s);
    EXPECT_EQ(r->Tag59(), 3);
    EXPECT_EQ(r->GetFieldCount(), 2);
}

}  // namespace
}  // namespace kivnet
