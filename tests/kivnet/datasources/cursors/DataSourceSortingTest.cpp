// The sorting part of a data source as the host reaches it: which fields may sort a source, the
// sort-field list and its edits, the value getter's order, the manual order and its move.
#include "kivnet/datasources/cursors/DataSourceSorting.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "CursorTestSources.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivtest {
namespace {

using kiv::TSortFieldInfo;

// One field of a test metadata. The trailing defaults let a plain field be written as {1, 1},
// while a client-calculated one has to spell out calcKind to reach the flag, as in {5, 3, 0,
// true}.
struct FieldSpec {
    int32_t id;
    int32_t type;
    int32_t calcKind = 0;
    bool clientCalculated = false;
};

// A metadata of the fields given; the source holds its own reference.
void GiveMetadata(CursorSource& source, std::initializer_list<FieldSpec> fields) {
    auto* metadata = new kivnet::ParamMetadata;  // a metadata the tests may fill
    for (const FieldSpec& spec : fields) {
        kivnet::FieldDescriptor& f = metadata->AppendField();
        f.id = spec.id;
        f.type = spec.type;
        f.calc_kind = spec.calcKind;
        f.client_calculated = spec.clientCalculated;
    }
    metadata->EndFilling();
    source.UseMetadata(metadata);
    // Gives up the reference held since the new above. It comes after UseMetadata, so the source's
    // own reference already keeps the metadata alive.
    metadata->Release();
}

// Counts its references, so that a test sees the source hold and release it.
struct CountingGetter final : kiv::ISortValueGetter {
    kiv::HRESULT QueryInterface(const kiv::GUID&, void**) noexcept override { return kiv::E_NOINTERFACE; }
    uint32_t AddRef() noexcept override { return static_cast<uint32_t>(++refs); }
    // Counts down without deleting, because the tests keep the getters on the stack and read refs
    // after the source has let go of them.
    uint32_t Release() noexcept override { return static_cast<uint32_t>(--refs); }
    bool IsLengthFirst(int32_t) noexcept override { return false; }
    void GetValue(double rowId, int32_t, double& number, std::u16string&, bool& isNull) noexcept override {
        // The negated id reverses the rows: row 3 gives -3 and so comes before row 1 with -1 when
        // ascending.
        number = -rowId;
        isNull = false;
    }
    void Prepare() noexcept override {}
    int refs = 0;
};

// Takes over the caller's reference, so an error may be passed here once. The text is copied
// before Release, since the message may go away with the error. A null error gives an empty
// string, which makes a comparison with an expected message fail.
std::string ErrorText(kiv::IError* error) {
    if (!error) return {};
    std::string text = error->GetMessage();
    error->Release();
    return text;
}

// A source of table 100 with fields 1 (integer), 2 (small integer), 3 (text), 4 (variant), 5 (a
// client-calculated text); a lookup (directory) source under it with field 7, and an unrelated
// table source with field 9.
class DataSourceSortingTest : public CursorWorld {
protected:
    // Builds uids 10, 11 and 12 over tables 100, 200 and 300, with only the lookup placed under
    // src. The base SetUp runs first because the sources are made in its world.
    void SetUp() override {
        CursorWorld::SetUp();
        src = &Listed(10, 100);
        look = &Listed(11, 200, src);
        other = &Listed(12, 300);
        GiveMetadata(*src, {{1, 1}, {2, 2}, {3, 3}, {4, 11}, {5, 3, 0, true}});
        look->sourceType = 3;
        // Field 3 of src is the link field of this lookup, so an edit of it changes which lookup
        // row is shown. The last test of the suite relies on this.
        look->link = 3;
        GiveMetadata(*look, {{7, 1}});
        GiveMetadata(*other, {{9, 1}});
        // Descending on field 2 is an order that the tests recognise as the fallback whenever a
        // list is emptied or refused as a getter's order.
        src->EditSettings().defaultSort = {{src->Uid(), 2, false}};
    }
    static kivnet::SortFields Fields(CursorSource* source) { return source->SortFieldList(); }
    // How many lines of the log hold the text.
    size_t Logged(const std::string& text) const {
        size_t count = 0;
        // A line counts once however often it holds the text. The log keeps growing during a test,
        // so callers that repeat an action compare the counts before and after it.
        for (const LoggedLine& line : log->Lines()) count += line.text.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    CursorSource* src = nullptr;
    CursorSource* look = nullptr;
    CursorSource* other = nullptr;
};

// The check starts at the source that owns the field and climbs through its parents to the sorted
// source, passing lookups only. Uid 13 goes through 11 to 10 and is accepted, while uid 14 fails
// at once because it is a table source itself, although its parent is a lookup.
TEST_F(DataSourceSortingTest, FieldsOfTheSourceAndOfLookupsUnderItMaySortIt) {
    // Gets no metadata on purpose: with nothing to check against, even field 42 is accepted,
    // whereas a source that has metadata refuses a field missing from it.
    CursorSource& deeper = Listed(13, 400, look);
    deeper.sourceType = 3;
    Listed(14, 500, look);  // a table source under the lookup
    const struct {
        const char* what;
        int32_t uid;
        int32_t field;
        bool can;
    } cases[] = {
        {"uid 0 is this source", 0, 1, true},
        {"its own uid", 10, 3, true},
        {"a field its metadata lacks", 10, 8, false},
        {"the lookup's field", 11, 7, true},
        {"the lookup's metadata lacks it", 11, 1, false},
        {"a lookup under the lookup, no metadata", 13, 42, true},
        {"a table source under the lookup", 14, 1, false},
        {"an unrelated source", 12, 9, false},
        {"no such source", 77, 1, false},
    };
    for (const auto& c : cases) EXPECT_EQ(src->CanSortByField(c.uid, c.field), c.can) << c.what;
    EXPECT_FALSE(look->CanSortByField(10, 1)) << "the walk goes up from the field's source only";
}

TEST_F(DataSourceSortingTest, SetSortTakesEveryItemOrNoneAndClearsTheManualOrderEitherWay) {
    src->SetSortFields({{10, 1, true}});
    src->MarkSortAsCustom();
    // The bad item stands between two good ones, so a list taken in part, from either end, would
    // show in the fields checked next.
    const TSortFieldInfo refused[] = {{0, 2, true}, {12, 9, false}, {11, 7, true}};
    EXPECT_FALSE(src->SetSort(refused, 3, nullptr));
    EXPECT_EQ(Fields(src), (kivnet::SortFields{{10, 1, true}})) << "the old order stays";
    EXPECT_FALSE(src->EditSettings().manualOrderActive);
    // A refused list stops before the order is applied, so the counter has not moved yet.
    EXPECT_EQ(src->sortsApplied, 0);

    // Marked again because the refused call has just cleared the manual order; without this the
    // check after the accepted call would prove nothing.
    src->MarkSortAsCustom();
    const TSortFieldInfo taken[] = {{0, 2, true}, {11, 7, false}};
    EXPECT_TRUE(src->SetSort(taken, 2, nullptr));
    EXPECT_EQ(Fields(src), (kivnet::SortFields{{10, 2, true}, {11, 7, false}})) << "uid 0 stored as this uid";
    EXPECT_FALSE(src->EditSettings().manualOrderActive);
    EXPECT_EQ(src->sortsApplied, 1);
    EXPECT_EQ(src->GetSortFieldCount(), 2);
    TSortFieldInfo field;
    ASSERT_TRUE(src->GetSortField(1, field));
    EXPECT_EQ(field, (TSortFieldInfo{11, 7, false}));
    // Two fields are stored, so the valid indexes are 0 and 1. An index past the end and a
    // negative one both return false.
    EXPECT_FALSE(src->GetSortField(2, field));
    EXPECT_FALSE(src->GetSortField(-1, field));

    // Lets the default order bring the manual flag with it. The call below therefore ends with the
    // flag raised, while a list of explicit fields leaves it cleared.
    src->EditSettings().defaultOrderManual = true;
    EXPECT_TRUE(src->SetSort(nullptr, 0, nullptr)) << "no items: the default order";
    EXPECT_EQ(Fields(src), (kivnet::SortFields{{10, 2, false}}));
    EXPECT_TRUE(src->EditSettings().manualOrderActive) << "the default order is manual";
}

// A variant field needs the local sort whatever the source says. The source's own answer in
// needsLocalSort counts for the client-calculated field but not for the text field: field 5
// follows it from false to true, and field 3 stays false although it is true.
TEST_F(DataSourceSortingTest, FieldsTheServerCannotSortSetTheLocalSortFlag) {
    const struct {
        const char* what;
        int32_t field;
        bool sourceSays;
        bool local;
    } cases[] = {
        {"an integer field", 1, false, false},
        {"a variant field", 4, false, true},
        {"a client-calculated field", 5, false, false},
        {"a client-calculated field the source sorts itself", 5, true, true},
        {"a text field the source would sort", 3, true, false},
    };
    // One source serves all cases in turn, so the flag raised by the variant field must also drop
    // again for the next case.
    for (const auto& c : cases) {
        src->needsLocalSort = c.sourceSays;
        const TSortFieldInfo item{0, c.field, true};
        ASSERT_TRUE(src->SetSort(&item, 1, nullptr)) << c.what;
        EXPECT_EQ(src->LocalSortFlag(), c.local) << c.what;
    }
    src->RebuildSortFields();
    EXPECT_FALSE(src->LocalSortFlag()) << "the default order clears it";
}

TEST_F(DataSourceSortingTest, EditsOfTheSortFields) {
    // Starts from an empty list, so that the default field does not mix with the ones added below.
    src->SetSortFields({});
    EXPECT_FALSE(src->AddSortField(12, 9, true, nullptr)) << "an unrelated source's field";
    // Unlike SetSort, adding one field keeps uid 0 as it is. The entry is then found and removed
    // as (0, 1) and not as (10, 1).
    EXPECT_TRUE(src->AddSortField(0, 1, true, nullptr));
    EXPECT_TRUE(src->AddSortField(10, 3, false, nullptr));
    EXPECT_EQ(Fields(src), (kivnet::SortFields{{0, 1, true}, {10, 3, false}})) << "uid stored as given";
    EXPECT_EQ(src->IndexOfSortField(10, 3), 1);
    EXPECT_EQ(src->IndexOfSortField(10, 1), -1) << "uid 0 is not this uid when looking up";

    // Field 3 was added descending, so the toggle makes it ascending. A field that is not in the
    // list returns false and leaves the list alone.
    EXPECT_TRUE(src->ToggleSortDirection(10, 3, nullptr));
    EXPECT_FALSE(src->ToggleSortDirection(10, 4, nullptr));
    EXPECT_EQ(Fields(src)[1].ascending, true);

    EXPECT_FALSE(src->RemoveSortField(10, 1, nullptr));
    EXPECT_TRUE(src->RemoveSortField(0, 1, nullptr));
    EXPECT_EQ(Fields(src), (kivnet::SortFields{{10, 3, true}}));
    // Read just before the last removal, so the difference of one belongs to that call and not to
    // the edits before it.
    const int applied = src->sortsApplied;
    EXPECT_TRUE(src->RemoveSortField(10, 3, nullptr)) << "the last one";
    EXPECT_EQ(Fields(src), (kivnet::SortFields{{10, 2, false}})) << "back to the default order";
    EXPECT_EQ(src->sortsApplied, applied + 1);
}

// The source holds one getter at a time with a list of kinds, each with its direction. This order
// and the field list exclude each other: setting one empties the other, and falling back to the
// default order drops the getter as well.
TEST_F(DataSourceSortingTest, TheValueGettersOrder) {
    CountingGetter first;
    CountingGetter second;
    src->SetSortFields({{10, 1, true}});
    src->SortByValueGetter(1, true, &first, false, nullptr);
    src->SortByValueGetter(2, false, &first, true, nullptr);
    // Kind 1 is already in the list, so its direction is replaced instead of a third entry being
    // added: the list holds kind 1 descending and kind 2 descending.
    src->SortByValueGetter(1, false, &first, true, nullptr);
    ASSERT_EQ(src->ValueGetterSort().items.size(), 2u) << "add keeps the earlier kinds";
    EXPECT_TRUE(Fields(src).empty()) << "the getter's order replaces the fields";
    EXPECT_EQ(first.refs, 1) << "held once";
    // Preset to the opposite value, so that the false checked below must come from the call.
    bool ascending = true;
    EXPECT_TRUE(src->GetValueGetterSortDirection(&first, 1, ascending));
    EXPECT_FALSE(ascending) << "the kind's direction was replaced";
    EXPECT_FALSE(src->GetValueGetterSortDirection(&first, 3, ascending));
    EXPECT_FALSE(src->GetValueGetterSortDirection(&second, 1, ascending));
    EXPECT_TRUE(src->IsSortValueGetter(&first));
    EXPECT_FALSE(src->IsSortValueGetter(nullptr));

    src->SortByValueGetter(5, true, &first, false, nullptr);
    ASSERT_EQ(src->ValueGetterSort().items.size(), 1u) << "without add a new list";
    // Asks to add, but the kinds in the list belong to the other getter, so the list starts anew
    // with kind 6 alone.
    src->SortByValueGetter(6, true, &second, true, nullptr);
    EXPECT_EQ(first.refs, 0) << "another getter releases the first";
    EXPECT_EQ(second.refs, 1);
    ASSERT_EQ(src->ValueGetterSort().items.size(), 1u);
    EXPECT_EQ(src->ValueGetterSort().items[0].kind, 6);

    const int applied = src->sortsApplied;
    src->AddValueGetterSort(7, true, &second, nullptr);
    EXPECT_EQ(src->ValueGetterSort().items.size(), 2u);
    EXPECT_EQ(src->sortsApplied, applied) << "adding never applies the order";

    src->AddValueGetterSort(-1, true, &second, nullptr);
    EXPECT_TRUE(src->ValueGetterSort().items.empty()) << "a kind below 0: the default order";
    EXPECT_EQ(Fields(src), (kivnet::SortFields{{10, 2, false}}));
    EXPECT_EQ(second.refs, 0);

    // Puts a getter back in place, so that the call with a null getter has an order and a
    // reference to drop.
    src->AddValueGetterSort(1, true, &second, nullptr);
    src->AddValueGetterSort(1, true, nullptr, nullptr);
    EXPECT_TRUE(src->ValueGetterSort().items.empty()) << "no getter: the default order";
    EXPECT_EQ(second.refs, 0);

    src->AddValueGetterSort(1, true, &second, nullptr);
    const TSortFieldInfo item{0, 1, true};
    ASSERT_TRUE(src->SetSort(&item, 1, nullptr));
    EXPECT_TRUE(src->ValueGetterSort().items.empty()) << "fields replace the getter's order";
    EXPECT_EQ(second.refs, 0);

    src->AddValueGetterSort(1, true, &second, nullptr);
    // The getters are locals and the source belongs to the fixture, so the source must have let go
    // of them before the test returns.
    src->ClearValueGetterSort();
    EXPECT_TRUE(src->ValueGetterSort().items.empty());
    EXPECT_EQ(second.refs, 0);
    EXPECT_TRUE(src->SupportsValueGetterSort());
}

// A failure raised while the order is applied does not leave SetSort or SetDefaultSort as an
// exception; the caller gets it as an error with its text. Both calls go through the same three
// cases, and only the plain standard exception adds a log line.
TEST_F(DataSourceSortingTest, FailuresWhileTheOrderIsAppliedGoToTheError) {
    const struct {
        const char* what;
        std::function<void()> fail;
        const char* message;
        bool logged;
    } cases[] = {
        {"a standard exception", [] { throw std::runtime_error("сбой"); }, "сбой", true},
        {"a library exception", [] { throw adt::Exception("ошибка библиотеки"); }, "ошибка библиотеки", false},
        {"out of memory", [] { throw std::bad_alloc(); }, "Недостаточно памяти", false},
    };
    const TSortFieldInfo item{0, 1, true};
    for (const auto& c : cases) {
        src->applySortFails = c.fail;
        const size_t before = Logged("DataSource::SetSort: сбой");
        kiv::IError* error = nullptr;
        src->SetSort(&item, 1, &error);
        EXPECT_EQ(ErrorText(error), c.message) << c.what;
        EXPECT_EQ(Logged("DataSource::SetSort: сбой") - before, c.logged ? 1u : 0u) << c.what;
        const size_t beforeDefault = Logged("DataSource::SetDefaultSort: сбой");
        // ErrorText has released the previous error, so the pointer is cleared before it is used
        // for the next call.
        error = nullptr;
        src->SetDefaultSort(&error);
        EXPECT_EQ(ErrorText(error), c.message) << c.what;
        EXPECT_EQ(Logged("DataSource::SetDefaultSort: сбой") - beforeDefault, c.logged ? 1u : 0u) << c.what;
    }
}

// The refused cases each break one condition: the manual flag, exactly one sort field, a field of
// this source, or an integer type. The uid is compared as stored, so 0 does not match 10 here,
// although SetSort would have turned it into 10.
TEST_F(DataSourceSortingTest, TheManualOrderNeedsOneIntegerFieldOfTheSourceItself) {
    const struct {
        const char* what;
        bool manual;
        kivnet::SortFields fields;
        bool can;
    } cases[] = {
        {"an integer field", true, {{10, 1, true}}, true},
        {"a small integer field", true, {{10, 2, false}}, true},
        {"manual order not active", false, {{10, 1, true}}, false},
        {"two fields", true, {{10, 1, true}, {10, 2, true}}, false},
        {"a lookup source's field", true, {{11, 7, true}}, false},
        {"a text field", true, {{10, 3, true}}, false},
        {"uid 0 is not this uid here", true, {{0, 1, true}}, false},
        {"no fields", true, {}, false},
    };
    for (const auto& c : cases) {
        src->SetSortFields(c.fields);
        src->EditSettings().manualOrderActive = c.manual;
        EXPECT_EQ(src->CanCustomSort(), c.can) << c.what;
    }
}

// Mode 0 needs a cache that is not virtual, and customMove is then ignored, as the first case
// shows. A virtual cache gives 2 with customMove and 1 without it; having no cache gives 1 as
// well.
TEST_F(DataSourceSortingTest, TheModeOfTheManualMove) {
    // Any non-null address will do, since the mode depends on whether a cache is set and not on
    // what it holds.
    auto* real = reinterpret_cast<kivnet::RowsCache*>(&manager);  // never read
    const struct {
        const char* what;
        kivnet::RowsCache* cache;
        bool isVirtual;
        bool customMove;
        int32_t mode;
    } cases[] = {
        {"a real rows cache", real, false, true, 0},
        {"a virtual cache in custom-move mode", real, true, true, 2},
        {"a virtual cache", real, true, false, 1},
        {"no rows cache", nullptr, false, false, 1},
    };
    for (const auto& c : cases) {
        src->SetRowsCache(c.cache);
        src->SetVirtual(c.isVirtual);
        src->EditSettings().customMove = c.customMove;
        EXPECT_EQ(src->CheckCustomMoveRow(), c.mode) << c.what;
    }
    // Takes the made-up address out again before the fixture is torn down, where it could be used
    // as a real cache.
    src->SetRowsCache(nullptr);
}

// The move goes to the rowset even when the order is not a manual one (after a log line; the
// rowset's own part is the rowset changes suite's), and
// the other listeners of the table hear that the rows of the cursor were reordered.
TEST_F(DataSourceSortingTest, TheManualMoveReachesTheRowsetAndTellsTheOtherListeners) {
    src->data[0] = {1, 2, 3};
    Load(*src);
    ASSERT_EQ(Ids(*src->rows), (std::vector<double>{1, 2, 3}));
    src->rows->SetCurrentRowByID(2, nullptr);
    EventRecorder recorder;
    datamodel->GetRootSharedData().notifications.Add(100, &recorder);
    src->Listen();
    // Field 3 is text, so CanCustomSort is false even with the manual flag raised, and the move
    // writes its log line.
    src->SetSortFields({{10, 3, true}});
    src->EditSettings().manualOrderActive = true;

    kiv::IError* error = nullptr;
    src->CustomMoveRow(2, 0, &error);
    EXPECT_EQ(Logged("ПОЛЬЗОВАТЕЛЬСКАЯ СОРТИРОВКА: !CanCustomSort()(uid: 10)"), 1u) << log->All();
    EXPECT_EQ(error, nullptr) << "without rows of a cache the rowset moves nothing and says nothing";
    EXPECT_EQ(Ids(*src->rows), (std::vector<double>{1, 2, 3}));
    // The listeners are told once even though no row changed its place.
    ASSERT_EQ(recorder.events.size(), 1u);
    const kivnet::SourceChange& event = recorder.events[0];
    EXPECT_EQ(event.kind, kivnet::SourceChange::kRowsReordered);
    EXPECT_EQ(event.tableId, 100);
    EXPECT_EQ(event.rowId, 2);
    EXPECT_EQ(event.cursorId, src->rows->CursorId());

    // SetSortFields leaves the manual flag raised, unlike SetSort, so changing to integer field 1
    // is enough to make the order a manual one.
    src->SetSortFields({{10, 1, true}});
    src->CustomMoveRow(2, 0, nullptr);
    EXPECT_EQ(Logged("ПОЛЬЗОВАТЕЛЬСКАЯ СОРТИРОВКА"), 1u) << "a manual order moves without the line";
    EXPECT_EQ(recorder.events.size(), 2u);
    // The recorder is a local, so it has to leave the shared list before it goes out of scope.
    datamodel->GetRootSharedData().notifications.Remove(&recorder);
}

// An edit of the current row sorts again when the field sorts the source, or when it is the link
// field of a lookup source whose field sorts it; with local sort disabled the sort is only marked.
TEST_F(DataSourceSortingTest, AnEditedLinkFieldWhoseLookupSortsTheSourceSortsItAgain) {
    src->data[0] = {1, 2, 3};
    Load(*src);
    const struct {
        const char* what;
        kivnet::SortFields fields;
        int32_t edited;
        bool sorts;
    } cases[] = {
        {"a sort field", {{10, 1, true}}, 1, true},
        {"another field", {{10, 1, true}}, 2, false},
        {"the link field of the sorting lookup", {{11, 7, true}}, 3, true},
        {"the link field, the order by own fields", {{10, 1, true}}, 3, false},
        {"not the link field", {{11, 7, true}}, 4, false},
    };
    for (const auto& c : cases) {
        src->SetSortFields(c.fields);
        // With the local sort disabled, a needed sort stays visible as SortPending instead of
        // being carried out at once, which is how each case sees the decision.
        src->SetLocalSortEnabled(false, nullptr);
        src->Notify(1, c.edited);
        EXPECT_EQ(src->SortPending(), c.sorts) << c.what;
        // Enabling the local sort settles the pending mark, so the next case starts without one.
        src->SetLocalSortEnabled(true, nullptr);
        EXPECT_FALSE(src->SortPending()) << c.what;
    }
}

}  // namespace
}  // namespace kivtest
