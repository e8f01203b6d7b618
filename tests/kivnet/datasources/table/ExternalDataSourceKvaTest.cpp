// External sources under kva's staff ("Сотрудники"): the host's provider fills the rows of the
// master's current row, sees the record of the call and the source's parameters (declared by the
// demo's form "Анкета", one linked to the staff's grade), and the parameters key the cursors.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../ParamTestStreams.h"
#include "DatamodelKvaSuite.h"
#include "kivnet/datasources/table/ExternalDataSource.h"
#include "kivnet/requests/AsyncErrorList.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"

namespace kivtest {
namespace {

using kivnet::ExternalDataSource;
using Bytes = std::vector<uint8_t>;

// Field ids and parameter ids are separate numberings: 5 is looked up in a staff row, 1 and 2 in
// the source's parameter list. DeclaredSettings ties parameter 1 to field 5; parameter 2 has no
// link, so it changes only when a test sets it.
constexpr int32_t kGradeField = 5;  // the staff's grade
constexpr int32_t kGradeParam = 1;  // the form's integer parameter
constexpr int32_t kNameParam = 2;   // its text parameter

// What the provider saw of one call.
struct Call {
    double parentTable = 0;
    double parentRow = 0;
    // Both pointers are stored without a reference and serve only for comparison with the test's
    // own objects.
    kiv::IDbRowset* parentRowset = nullptr;
    kiv::IDatamodel* datamodel = nullptr;
    bool silentLog = false;
    int32_t paramCount = -1;  // -1: no parameter list
    // Stays 0 when there is no parameter list, when reading the parameter gives an error, or when
    // its value is null.
    int32_t grade = 0;
    int32_t cursorId = 0;
};

// Appends rowsPerCall new rows to the rowset on each call, or raises when told to.
class RecordingProvider final : public Uncounted<kiv::IRowsetDataProvider> {
public:
    // The call is recorded before anything can fail, so a call that raises is counted in calls
    // like any other.
    void LoadRowsetData(kiv::IDbRowset* rowset, kiv::TRowsetDataProviderParams& params) override {
        Call call;
        call.parentTable = params.parent_table_id;
        call.parentRow = params.parent_row_id;
        call.parentRowset = params.parent_rowset.Get();
        call.datamodel = params.datamodel.Get();
        call.silentLog = params.silentLog;
        if (kiv::IParamListReader* list = params.provider_params.Get()) {
            call.paramCount = list->GetCount();
            kiv::TParamValue value;
            kiv::IError* error = nullptr;
            list->GetParamValueById(kGradeParam, 0, value, &error);
            if (!error && !value.is_null) call.grade = value.as_integer;
            if (error) error->Release();
        }
        // GetCursorState writes both values; only the cursor's id is kept, to tell whether two
        // calls filled the same cursor.
        int32_t clearCount = 0;
        rowset->GetCursorState(call.cursorId, clearCount);
        // Must stay ahead of the throw: the test of the throwing provider compares calls.size() to
        // prove that the provider was reached at all.
        calls.push_back(call);
        if (raise) throw std::runtime_error("Поставщик данных недоступен");
        for (int32_t i = 0; i < rowsPerCall; ++i) {
            kiv::IDbRow* row = nullptr;
            kiv::IError* error = nullptr;
            rowset->AppendRow(&row, nullptr, &error, 0, 0);
            // Texts of all calls pile up in one string, so an empty string at the end means that
            // no append gave an error message.
            appendErrors += MessageOf(error);
            // AppendRow hands out a reference to the new row, which this code gives back at once;
            // the rowset keeps the row.
            if (row) row->Release();
        }
    }

    // Grows over the whole test. A move of the master can add calls of its own, so the tests look
    // at the last entries or at a difference in size, not at a fixed total.
    std::vector<Call> calls;
    int32_t rowsPerCall = 2;
    bool raise = false;
    std::string appendErrors;
};

// Builds a three-source datamodel around one provider. A test calls Load first, then takes the
// rowsets with Rowset, hands the provider to the rowset of uid 3, and moves the master or opens
// the source.
class ExternalDataSourceKvaTest : public DatamodelKvaSuite {
protected:
    void SetUp() override {
        Start();
        // The three kinds that Load writes into its stream are registered here, before any test
        // can activate a datamodel from it.
        kivnet::RegisterTableDataSource();
        kivnet::RegisterRootDataSource();
        kivnet::RegisterExternalDataSource();
        staff = kva_->DemoValue("cursor-staff");
    }
    void TearDown() override {
        // The references collected by Rowset go back before the base class takes down its part of
        // the fixture.
        for (kiv::IDbRowset* rowset : rowsets_) rowset->Release();
        DatamodelKvaSuite::TearDown();
    }

    // The root, the staff (uid 2) and the external source (uid 3) under it with the settings.
    void Load(const Bytes& externalSettings) {
        Bytes bytes;
        Kind(bytes, 1, 0);
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(2));
        Element(bytes, 151, Double(staff));
        Kind(bytes, 5, 2);
        Element(bytes, 1, Int32(3));
        Element(bytes, 151, Double(staff));
        // The settings go in last because elements belong to the source begun before them, here
        // uid 3. An empty vector gives an external source with no parameters and no link.
        bytes.insert(bytes.end(), externalSettings.begin(), externalSettings.end());
        ASSERT_NO_FATAL_FAILURE(Activate(bytes));
    }
    // The form's parameters, the grade linked to the staff's grade, and the silent log.
    static Bytes DeclaredSettings(double form) {
        Bytes settings;
        Element(settings, 35, {});
        Element(settings, 151, Double(form));
        Element(settings, 34, {});
        // The pair that matters to the tests is parameter 1 with staff field 5: whatever grade the
        // master's current row holds arrives as the provider's integer parameter.
        Element(settings, 202, Stream().Int(1, 2).Int(2, kGradeParam).Int(21, 2).Int(22, kGradeField).Bytes());
        Element(settings, 49, {});
        return settings;
    }
    // Each call takes one more reference and leaves it in rowsets_, so tests use the result freely
    // and must not release it.
    kiv::IDbRowset& Rowset(int32_t uid) {
        kiv::IDbRowset* rowset = nullptr;
        dm->GetRowset(uid, &rowset);
        EXPECT_NE(rowset, nullptr);
        rowsets_.push_back(rowset);
        return *rowset;
    }
    // Looked up anew on each use. The cast to a reference throws std::bad_cast when uid 3 is a
    // source of another kind, which fails the test instead of going on with a wrong object.
    ExternalDataSource& External() { return dynamic_cast<ExternalDataSource&>(*dm->FindDataSourceByUid(3)); }
    // The grade of the staff row at the index.
    int32_t GradeAt(kiv::IDbRowset& rowset, int32_t index) {
        kiv::IDbRow* row = nullptr;
        EXPECT_TRUE(rowset.GetRow(index, &row, nullptr));
        double grade = 0;
        bool isNull = true;
        // GetDouble takes a position in the row, not a field id, hence IndexOfField. The value is
        // read as a double and cut to an integer to compare with the integer parameter.
        row->GetDouble(row->IndexOfField(kGradeField), grade, isNull);
        row->Release();
        return static_cast<int32_t>(grade);
    }
    // The master moved to the row at the index; its id.
    double MoveMaster(kiv::IDbRowset& master, int32_t index) {
        // With a provider set, the move and the reads after it can load the external source
        // without an explicit Open; the test of the throwing provider relies on this.
        master.SetCurrentRow(index, nullptr);
        kiv::TRowInfo info;
        master.GetCurrentRowInfo(info);
        return info.id;
    }

    // A plain member, not a counted object. Members are destroyed only after TearDown, so the
    // provider outlives the rowset references released there.
    RecordingProvider provider_;
    std::vector<kiv::IDbRowset*> rowsets_;
};

// A missing provider is a normal state, not an error: Open returns, the rowset has no rows and the
// state is 0, the same state as after a successful fill.
TEST_F(ExternalDataSourceKvaTest, WithoutAProviderTheSourceIsEmptyAndBound) {
    ASSERT_NO_FATAL_FAILURE(Load({}));
    kiv::IDbRowset& rows = Rowset(3);
    ExternalDataSource& source = External();
    EXPECT_EQ(source.GetSourceType(), 7);
    EXPECT_TRUE(source.IsVirtualSource());
    EXPECT_EQ(source.LinkKind(), 1) << "the source follows its parent's current row";
    source.Open();
    EXPECT_EQ(rows.GetRowCount(), 0);
    EXPECT_EQ(source.State(), 0);
    EXPECT_FALSE(source.HasDataProvider());
}

TEST_F(ExternalDataSourceKvaTest, TheProviderFillsTheRowsOfTheMastersCurrentRow) {
    ASSERT_NO_FATAL_FAILURE(Load(DeclaredSettings(kva_->DemoValue("cursor-form"))));
    kiv::IDbRowset& master = Rowset(2);
    kiv::IDbRowset& rows = Rowset(3);
    ASSERT_EQ(master.GetRowCount(), 60);
    // The provider is set through the host's rowset here, not on the source, which is the way a
    // host reaches it.
    rows.SetDataProvider(&provider_);
    ExternalDataSource& source = External();
    ASSERT_EQ(source.Params().GetCount(), 2) << "the form's descriptors declare the parameters";
    // Two positions show that the record follows the master: each round expects the id and the
    // grade of its own row, so values left over from index 0 would fail at index 7.
    for (const int32_t index : {0, 7}) {
        SCOPED_TRACE(index);
        const double masterRow = MoveMaster(master, index);
        source.Open();
        ASSERT_FALSE(provider_.calls.empty());
        const Call& call = provider_.calls.back();
        EXPECT_EQ(call.parentTable, staff);
        EXPECT_EQ(call.parentRow, masterRow);
        EXPECT_EQ(call.parentRowset, &master);
        // The cast gives the address of the IDatamodel part of the object, which is what the
        // provider received.
        EXPECT_EQ(call.datamodel, static_cast<kiv::IDatamodel*>(dm));
        EXPECT_TRUE(call.silentLog);
        EXPECT_EQ(call.paramCount, 2);
        EXPECT_EQ(call.grade, GradeAt(master, index)) << "the link fills the grade from the master's row";
        // Two rows in the second round too: they belong to that round's cursor and do not add up
        // to four.
        EXPECT_EQ(rows.GetRowCount(), 2);
        EXPECT_EQ(source.State(), 0);
        EXPECT_EQ(provider_.appendErrors, "");
        ASSERT_NE(source.GetCurrentCachedCursor(), nullptr);
        // The rows are checked twice, in the source's rowset and in the cached cursor, since the
        // provider appends only to the rowset and the source has to carry them over.
        EXPECT_EQ(RowIds(source).size(), 2u);
        std::vector<double> cursorRows;
        source.GetCurrentCachedCursor()->GetCursorRows(cursorRows);
        EXPECT_EQ(cursorRows, RowIds(source)) << "the rows are stored into the cursor";
        // Rows that come from the provider count as loaded content, not as changes made by a user.
        EXPECT_FALSE(source.GetCurrentCachedCursor()->modified);
    }
}

TEST_F(ExternalDataSourceKvaTest, TheParameterValuesKeyTheCursor) {
    ASSERT_NO_FATAL_FAILURE(Load(DeclaredSettings(kva_->DemoValue("cursor-form"))));
    kiv::IDbRowset& master = Rowset(2);
    kiv::IDbRowset& rows = Rowset(3);
    rows.SetDataProvider(&provider_);
    ExternalDataSource& source = External();
    MoveMaster(master, 3);
    source.Open();
    source.Open();
    // At least two, because the move of the master may already have caused a call before the two
    // explicit openings.
    ASSERT_GE(provider_.calls.size(), 2u);
    // Both records are copied. The Open further down appends to calls, which may move the vector's
    // storage and leave references dangling, and second is still needed after it.
    const Call first = provider_.calls[provider_.calls.size() - 2];
    const Call second = provider_.calls.back();
    EXPECT_EQ(first.cursorId, second.cursorId) << "the same values name the same cursor";
    // Two openings with two rows each give 2, not 4: the provider is asked again, but the cursor
    // is emptied first.
    EXPECT_EQ(rows.GetRowCount(), 2) << "the cursor is refilled, not appended to";

    kiv::IError* error = nullptr;
    // The text parameter has no link, so the move of the master cannot have set it and this call
    // is the only change between the two cursor ids.
    ASSERT_TRUE(source.SetString(kNameParam, "Иванов", false, &error));
    EXPECT_EQ(MessageOf(error), "");
    source.Open();
    EXPECT_NE(provider_.calls.back().cursorId, second.cursorId) << "a changed value names another cursor";
}

TEST_F(ExternalDataSourceKvaTest, AHostValueOverridesTheLink) {
    ASSERT_NO_FATAL_FAILURE(Load(DeclaredSettings(kva_->DemoValue("cursor-form"))));
    kiv::IDbRowset& master = Rowset(2);
    Rowset(3).SetDataProvider(&provider_);
    ExternalDataSource& source = External();
    ASSERT_EQ(source.Links().Count(), 1u);
    EXPECT_FALSE(source.Links()[0].overridden);
    kiv::IError* error = nullptr;
    // Setting a linked parameter from outside marks its link as overridden. From then on the grade
    // of the master's row is no longer copied into it, so 99 survives both moves below.
    ASSERT_TRUE(source.SetInteger(kGradeParam, 99, false, &error));
    EXPECT_TRUE(source.Links()[0].overridden);
    for (const int32_t index : {1, 2}) {
        MoveMaster(master, index);
        source.Open();
        EXPECT_EQ(provider_.calls.back().grade, 99) << "the link no longer fills the parameter";
    }
    // An unknown id marks nothing and fails with the list's error.
    EXPECT_FALSE(source.SetInteger(77, 1, false, &error));
    EXPECT_NE(MessageOf(error), "");
}

TEST_F(ExternalDataSourceKvaTest, ThePartAnswersNoNameAndTakesNoBytes) {
    ASSERT_NO_FATAL_FAILURE(Load(DeclaredSettings(kva_->DemoValue("cursor-form"))));
    ExternalDataSource& source = External();
    kiv::IParamList* part = nullptr;
    // A successful QueryInterface gives a reference, returned by the Release at the end of the
    // test. The pointer must be the source's own IParamList part, not a separate object.
    ASSERT_EQ(source.QueryInterface(kiv::IParamList::IID, reinterpret_cast<void**>(&part)), kiv::S_OK);
    ASSERT_EQ(part, static_cast<kiv::IParamList*>(&source));
    const char* caption = source.Params()[1].caption.c_str();
    // Index 1 is the second declared parameter, kNameParam. Its caption and its name both exist,
    // yet the lookup through the interface answers 0, which is neither of the declared ids 1 and
    // 2.
    EXPECT_EQ(part->FindParam(caption), 0);
    EXPECT_EQ(part->FindParam(source.Params()[1].name.c_str()), 0);
    kiv::IError* error = nullptr;
    // Refused quietly: false with error still null, unlike SetInteger with an unknown id, which
    // fills the error. The parameter exists, and its values stay empty.
    EXPECT_FALSE(part->SetBinary(kNameParam, {1, 2, 3}, false, &error));
    EXPECT_EQ(error, nullptr);
    EXPECT_TRUE(source.Params()[1].values.Empty());
    part->Release();
}

TEST_F(ExternalDataSourceKvaTest, AThrowingProviderLeavesTheRowsetEmptyAndReportsTheError) {
    ASSERT_NO_FATAL_FAILURE(Load({}));
    kiv::IDbRowset& master = Rowset(2);
    kiv::IDbRowset& rows = Rowset(3);
    rows.SetDataProvider(&provider_);
    MoveMaster(master, 0);
    External().Open();
    // Two rows are loaded first, so that the 0 after the failure shows the old rows being dropped
    // and not a rowset that was empty all along.
    ASSERT_EQ(rows.GetRowCount(), 2);
    provider_.raise = true;
    // An explicit Open lets the provider's exception through, but only after cleaning up: no rows
    // remain, the source's state is back at 0 and the rowset's at 2.
    EXPECT_THROW(External().Open(), std::runtime_error) << "the error passes to the caller of the opening";
    EXPECT_EQ(rows.GetRowCount(), 0);
    EXPECT_EQ(External().State(), 0);
    EXPECT_EQ(rows.GetState(), 2) << "the rowset leaves the loading state";

    // A host's read that opens the source reports the error to the host's error list.
    provider_.raise = false;
    // No Open from here on. The master moves and the rows are there when read, so the loading is
    // started by the host's side.
    MoveMaster(master, 1);
    ASSERT_EQ(rows.GetRowCount(), 2);
    provider_.raise = true;
    // The list is reached through a free function and not owned by the fixture. It is cleared
    // before the move so that the text found can only come from it, and again at the end so that
    // nothing is left for other tests.
    kivnet::AsyncErrors().Clear();
    const size_t calls = provider_.calls.size();
    MoveMaster(master, 2);
    EXPECT_EQ(rows.GetRowCount(), 0);
    // The provider must really have been asked; otherwise 0 rows could simply mean that nothing
    // was loaded. The text looked for is the one RecordingProvider throws.
    EXPECT_GT(provider_.calls.size(), calls);
    std::string errors;
    kivnet::AsyncErrors().GetContent(errors);
    EXPECT_NE(errors.find("Поставщик данных недоступен"), std::string::npos) << errors;
    kivnet::AsyncErrors().Clear();
}

TEST_F(ExternalDataSourceKvaTest, AParentWithoutACurrentRowWaitsOnlyWhileItLoads) {
    ASSERT_NO_FATAL_FAILURE(Load({}));
    kiv::IDbRowset& master = Rowset(2);
    kiv::IDbRowset& rows = Rowset(3);
    rows.SetDataProvider(&provider_);
    ExternalDataSource& source = External();
    MoveMaster(master, 0);
    source.Open();
    ASSERT_EQ(rows.GetRowCount(), 2);
    // Compared at the very end, so it covers both openings below: neither the loaded nor the
    // loading parent may cause a call.
    const size_t calls = provider_.calls.size();

    // Done on the datamodel's own rowset, to take the current row away while the rows stay loaded.
    // State 2 of the master confirms that it is not loading.
    dm->FindDataSourceByUid(2)->Rowset()->SetCurrentRowIndex(-1);
    ASSERT_EQ(master.GetState(), 2);
    source.OpenCursor();
    EXPECT_EQ(rows.GetRowCount(), 0);
    EXPECT_EQ(source.State(), 0) << "a loaded parent without a row has no rows to wait for";

    // The only difference from the case above is the parent's load state. With 1 the missing row
    // may still arrive, so the source goes to state 2 and waits instead of settling at 0.
    dm->FindDataSourceByUid(2)->Rowset()->SetLoadState(1);
    source.OpenCursor();
    EXPECT_EQ(source.State(), 2) << "the parent is still loading its rows";
    EXPECT_EQ(provider_.calls.size(), calls) << "no call without the parent's row";
}

TEST_F(ExternalDataSourceKvaTest, OnlyAnotherExternalSourceReplacesIt) {
    ASSERT_NO_FATAL_FAILURE(Load(DeclaredSettings(kva_->DemoValue("cursor-form"))));
    ExternalDataSource& source = External();
    kiv::IError* error = nullptr;
    // The staff source, uid 2, is of the table kind. The refusal comes with an error text and
    // leaves the two parameters of the external source as they were.
    EXPECT_FALSE(source.ReplaceWith(*dm->FindDataSourceByUid(2), false, &error));
    EXPECT_EQ(MessageOf(error),
              "Ошибка замещения источника данных: не совпадают типы замещаемого и замещающего источников данных");
    EXPECT_EQ(source.Params().GetCount(), 2);

    // The copy belongs to the test alone and is not part of the datamodel; it has the source's
    // kind but takes its search settings only through CopySearchFrom.
    std::unique_ptr<kivnet::DataSource> copy = source.CreateEmptyCopy();
    auto* external = dynamic_cast<ExternalDataSource*>(copy.get());
    ASSERT_NE(external, nullptr);
    // Set before the copying, since CopySearchFrom is what passes the provider on, together with
    // the parameters and the link.
    source.SetDataProvider(&provider_);
    external->CopySearchFrom(source, 0);
    EXPECT_EQ(external->Params().GetCount(), 2);
    EXPECT_EQ(external->Links().Count(), 1u);
    EXPECT_EQ(external->DataProvider(), &provider_) << "the provider is shared";
}

}  // namespace
}  // namespace kivtest
