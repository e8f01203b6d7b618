// Values copied between record stores across field types, and the typed value's texts and numbers.
#include "kivnet/rowsets/records/RecordStore.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

namespace kivnet {
namespace {

// A store of one column of the type, holding the value the setter puts into its slot.
struct One {
    explicit One(int32_t type) {
        RecordStore& store = *s;
        // Makes the column entry that the lines below fill in; a new entry has slot -1.
        store.ResizeColumns(1);
        store.columns[0].type = int8_t(type);
        // The change flag is set too, so that a copy into such a store can be seen to clear it.
        store.columns[0].flags = kColumnHasValue | kColumnChanged;
        // Adds one element to the array of the type's kind, leaving the others empty. The helpers
        // below can therefore write index 0 of just that array and must be given a type of the
        // fitting kind.
        switch (SlotKindOf(type)) {
            case SlotKind::kInt: store.ints.push_back(0); break;
            case SlotKind::kDouble: store.doubles.push_back(0); break;
            case SlotKind::kText: store.texts.emplace_back(); break;
            case SlotKind::kBlob: store.blobs.emplace_back(); break;
            case SlotKind::kVariant: store.variants.emplace_back(); break;
            case SlotKind::kWide: store.wideTexts.emplace_back(); break;
            // Returns before the slot is set, so a type without storage keeps slot -1 and has no
            // value.
            case SlotKind::kNone: store.columns[0].flags = 0; return;
        }
        store.columns[0].slot = 0;
    }
    // Held by pointer, which makes a One movable but not copyable; a moved One takes its store
    // along.
    std::unique_ptr<RecordStore> s = std::make_unique<RecordStore>();
};

One Int(int32_t type, int32_t v) {
    One o(type);
    o.s->ints[0] = v;
    return o;
}
One Dbl(int32_t type, double v) {
    One o(type);
    o.s->doubles[0] = v;
    return o;
}
One Txt(int32_t type, const char* v) {
    One o(type);
    o.s->texts[0] = v;
    return o;
}
One Wide(const char16_t* v) {
    One o(kWideTextField);
    o.s->wideTexts[0].SetWide(v);
    return o;
}

// The target's value as text, whatever its type.
std::string Shown(const RecordStore& s) {
    const ColumnEntry& c = s.columns[0];
    // The leading letter tells which kind of slot the value came from, so 12 as a number, "d12",
    // differs from 12 as a text, "t12".
    switch (SlotKindOf(c.type)) {
        case SlotKind::kInt: return "i" + std::to_string(s.ints[0]);
        case SlotKind::kDouble: {
            char b[40];
            std::snprintf(b, sizeof b, "d%g", s.doubles[0]);
            return b;
        }
        case SlotKind::kText: return std::string("t") + s.texts[0].c_str();
        case SlotKind::kWide: {
            std::string out = "w";
            // An empty buffer has no 0 unit to stop at, so it is not walked and gives a bare "w".
            // Units from 0x80 up are shown as numbers, for example U+0410 as <1040>.
            if (s.wideTexts[0].Size() >= 2)
                for (const char16_t* p = s.wideTexts[0].Wide(); *p; ++p)
                    out += *p < 0x80 ? std::string(1, char(*p)) : "<" + std::to_string(unsigned(*p)) + ">";
            return out;
        }
        case SlotKind::kVariant: {
            // A variant has a type of its own next to the column's, and it is shown before the
            // text: the integer 5 gives "v1:5".
            const ColumnValue& v = s.variants[0];
            adt::String text;
            v.ToText(text);
            return "v" + std::to_string(v.type) + ":" + text.c_str();
        }
        case SlotKind::kBlob: return "b" + std::to_string(s.blobs[0].identity.fieldId);
        default: return "-";
    }
}

TEST(RecordStoreCopy, TheConversionTable) {
    struct Case {
        One source;
        int32_t target;
        std::string want;
    };
    // Filled with push_back because an initializer list would have to copy the cases, and a One
    // can only be moved.
    std::vector<Case> cases;
    cases.push_back({Int(kIntegerField, 12), kFloatField, "d12"});
    cases.push_back({Int(kIntegerField, 12), kTextField, "t12"});
    cases.push_back({Int(kIntegerField, -4), kWideTextField, "w-4"});
    cases.push_back({Int(kBooleanField, 1), kIntegerField, "i1"});
    cases.push_back({Int(kIntegerField, 5), kVariantField, "v1:5"});
    cases.push_back({Dbl(kFloatField, -2.75), kIntegerField, "i-2"});
    cases.push_back({Dbl(kDateTimeField, 2.5), kFloatField, "d2.5"});
    cases.push_back({Dbl(kFloatField, 0.125), kTextField, "t0.125"});
    cases.push_back({Dbl(kFloatField, 0.125), kWideTextField, "w0.125"});
    cases.push_back({Dbl(kReferenceField, 301), kVariantField, "v6:301"});
    cases.push_back({Txt(kTextField, "42abc"), kIntegerField, "i42"});
    cases.push_back({Txt(kTextField, "1.5e2"), kFloatField, "d150"});
    cases.push_back({Txt(kTextField, "\xC0"), kWideTextField, "w<1040>"});
    cases.push_back({Txt(kBigNumberField, "123"), kTextField, "t123"});
    cases.push_back({Txt(kTextField, "x"), kVariantField, "v3:x"});
    cases.push_back({Wide(u"77"), kIntegerField, "i77"});
    cases.push_back({Wide(u"0.5"), kFloatField, "d0.5"});
    cases.push_back({Wide(u"ab"), kTextField, "tab"});
    cases.push_back({Wide(u"ab"), kVariantField, "v13:ab"});
    // There is no conversion between a number and a blob, so the target keeps the 9 the loop below
    // puts into it. Its value flag still follows the source.
    cases.push_back({Int(kIntegerField, 1), kBlobField, "b9"});
    {
        One b(kBlobField);
        b.s->blobs[0].identity.fieldId = 3;
        cases.push_back({std::move(b), kIntegerField, "i9"});
    }
    {
        One b(kBlobField);
        b.s->blobs[0].identity.fieldId = 3;
        cases.push_back({std::move(b), kWideTextField, "w"});
    }
    {
        // For a variant the conversion goes by the type inside it, here a double, so 7.9 loses its
        // fraction and gives 7.
        One v(kVariantField);
        v.s->variants[0].type = kFloatField;
        v.s->variants[0].doubleValue = 7.9;
        cases.push_back({std::move(v), kIntegerField, "i7"});
    }
    {
        One v(kVariantField);
        v.s->variants[0].type = kTextField;
        v.s->variants[0].text = "3.25";
        cases.push_back({std::move(v), kFloatField, "d3.25"});
    }
    {
        One v(kVariantField);
        v.s->variants[0].type = kWideTextField;
        v.s->variants[0].wide.SetWide(u"8");
        cases.push_back({std::move(v), kIntegerField, "i8"});
    }
    for (Case& c : cases) {
        One target(c.target);
        // "Unchanged" targets keep what they held: 9 for numbers and blob fields.
        if (!target.s->ints.empty()) target.s->ints[0] = 9;
        if (!target.s->blobs.empty()) target.s->blobs[0].identity.fieldId = 9;
        // The first index is the target's column, the second the source's.
        target.s->CopyValue(0, 0, *c.source.s);
        EXPECT_EQ(Shown(*target.s), c.want) << "from type " << int(c.source.s->columns[0].type) << " to " << c.target;
        EXPECT_EQ(target.s->columns[0].flags, kColumnHasValue) << "the value flag of the source, no change flag";
    }
}

TEST(RecordStoreCopy, SameTypesCopyNullsAndColumnsOutOfRange) {
    One blob(kBlobField);
    // The three parts are the identity, the length 500 and the modified index 3; the first and
    // last are copied, the length is not.
    blob.s->blobs[0] = BlobRef{{1, 101, 2, 8}, 500, 3};
    One target(kBlobField);
    target.s->blobs[0].length = 77;
    target.s->CopyValue(0, 0, *blob.s);
    EXPECT_EQ(target.s->blobs[0].identity.rowId, 2);
    EXPECT_EQ(target.s->blobs[0].modifiedIndex, 3);
    EXPECT_EQ(target.s->blobs[0].length, 77) << "the length stays the target's";

    One text = Txt(kTextField, "shared");
    One other(kTextField);
    other.s->CopyValue(0, 0, *text.s);
    // Compares the two pointers, not the characters, so it holds only while both stores refer to
    // the same text.
    EXPECT_EQ(other.s->texts[0].c_str(), text.s->texts[0].c_str()) << "a text is shared, not copied";

    // The slot still holds 5 under a cleared flag. Copying such a NULL clears the target's flag
    // and leaves its 9 in place.
    One null = Int(kIntegerField, 5);
    null.s->columns[0].flags = 0;
    One t = Int(kIntegerField, 9);
    t.s->CopyValue(0, 0, *null.s);
    EXPECT_EQ(t.s->columns[0].flags, 0);
    EXPECT_EQ(t.s->ints[0], 9);
    // Set again so that the next copy has a flag to clear.
    t.s->columns[0].flags = kColumnHasValue;
    t.s->CopyValue(0, 4, *null.s);
    EXPECT_EQ(t.s->columns[0].flags, 0) << "a source column that is not there: NULL";
    // The target has no column 3; the call has to return without one to write to.
    t.s->CopyValue(3, 0, *null.s);
}

TEST(ColumnValue, NumbersAndTextsReadWithTheCRulesWhateverTheLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string the pointer refers
    // to.
    const std::string saved = previous ? previous : "C";
    // Where this locale exists its decimal sign is a comma, so a locale-dependent read of "2.5"
    // would stop at 2.
    const bool russian = std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") != nullptr;
    ColumnValue v;
    v.type = kTextField;
    v.text = "2.5";
    EXPECT_EQ(v.ToDouble(), 2.5);
    // One value is reused throughout: the type decides which member is read, so the older text
    // stays in it without effect.
    v.type = kWideTextField;
    v.wide.SetWide(u"0.25");
    EXPECT_EQ(v.ToDouble(), 0.25);
    v.type = kFloatField;
    v.doubleValue = 0.5;
    adt::MemoryBuffer wide;
    v.ToWideText(wide);
    EXPECT_EQ(std::u16string(wide.Wide()), u"0.5");
    v.type = kBlobField;
    // The buffer still holds "0.5" from before, so size 0 shows that a type without a text empties
    // it.
    v.ToWideText(wide);
    EXPECT_EQ(wide.Size(), 0u);
    adt::String text;
    v.ToText(text);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(v.ToDouble(), 0);
    // The locale belongs to the whole process, so it is put back before the skip below leaves the
    // test.
    std::setlocale(LC_NUMERIC, saved.c_str());
    // Comes last so that the checks have run in either case.
    if (!russian) GTEST_SKIP() << "no ru_RU locale here: read in the C locale only";
}

}  // namespace
}  // namespace kivnet
