/*
 * Tests a search object from the loading of its content to its resolution and cloning, then the
 * resolution of parameter links against a datamodel. The content bytes give the table, the mode
 * and the parameters, and links loaded later are laid over parameters read again from that
 * content. While the filter is active, a setter that really changes a value marks the parameter's
 * link as overridden, and the resolution passes over such a link. The link tests use a parameter
 * list of their own and a test source, and each link joins a parameter to a source and a field.
 */
#include "kivnet/datasources/datamodel/SearchConditions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../../support/HostManagers.h"
#include "../ParamTestStreams.h"
#include "../ResolveTestSources.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/datasources/datamodel/BaseRootDataSource.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivnet {
namespace {

using kivtest::Stream;
using kivtest::TakeError;

// Parameters 1 (integer), 2 (text), 3 (floating), 4 (wide text), 5 (date-time), of table 77.
std::vector<uint8_t> Content() {
    Stream descriptors;
    descriptors.Pair(1, 1, 1).Text(2, "Один").Text(16, "one");
    descriptors.Pair(1, 2, 3).Text(16, "two");
    descriptors.Pair(1, 3, 2).Text(16, "three");
    descriptors.Pair(1, 4, 13).Text(16, "four");
    descriptors.Pair(1, 5, 4).Text(16, "five");
    Stream content;
    // Tag 1 must be followed by 151 with the table id, and tag 4 by 202 with the nested
    // descriptors. Element 15 gives the search mode, 3. The other elements do not disturb the
    // loading and have to come back unchanged from GetData.
    content.Tag(1).Double(151, 77).Int(15, 3).Tag(10).Tag(4).Nested(202, descriptors).Tag(24).Text(9, "x");
    return content.Bytes();
}

// A search with the content loaded; released at the end.
struct Search {
    SearchConditions* s = new SearchConditions(nullptr);
    Search() {
        kiv::IError* error = nullptr;
        const std::vector<uint8_t> bytes = Content();
        s->LoadFromBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), &error);
        EXPECT_EQ(TakeError(error), "");
    }
    // Gives up the reference held since new. Keep a Search as a local and do not copy it, because
    // the implicit copy would release the same object twice.
    ~Search() { s->Release(); }
    SearchConditions* operator->() const { return s; }
};

class SearchConditionsTest : public kivtest::DatamodelTest {
protected:
    static void SetUpTestSuite() { kivtest::InstallHostManagers(); }
};

TEST_F(SearchConditionsTest, ContentGivesTableModeAndParameters) {
    Search search;
    EXPECT_EQ(search->TableId(), 77);
    EXPECT_EQ(search->SearchMode(), 3);
    ASSERT_EQ(search->GetCount(), 5);
    EXPECT_EQ(search->FindParam("two"), 2);
    std::vector<uint8_t> data;
    search->GetData(data);
    EXPECT_EQ(data, Content());
    kiv::IParamList* params = nullptr;
    search->GetParams(&params);
    ASSERT_EQ(params, static_cast<kiv::IParamList*>(search.s));
    // GetParams returns the search itself under another interface and adds a reference, which the
    // caller has to give back.
    params->Release();
    // Starts out non-null so that the check below can see QueryInterface clear it. The filter
    // interface refuses IParamList although the same object also converts to that type.
    void* out = &data;
    EXPECT_EQ(static_cast<kiv::IParamFilter*>(search.s)->QueryInterface(kiv::IParamList::IID, &out),
              kiv::E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

TEST_F(SearchConditionsTest, ASearchSourceIsMadeForTheSearchsTable) {
    kivnet::Datamodel& dm = Top();
    Search search;
    kiv::IDbRowset* rowset = nullptr;
    dm.CreateSearchDataSource(search.s, &rowset);
    ASSERT_NE(rowset, nullptr);
    EXPECT_EQ(dm.DataSources().back()->BasedTableId(), 77);
    rowset->Release();
}

TEST_F(SearchConditionsTest, ContentWithoutTheTableReferenceFails) {
    SearchConditions* s = new SearchConditions(nullptr);
    const std::vector<uint8_t> bytes = Stream().Tag(1).Int(150, 1).Bytes();
    kiv::IError* error = nullptr;
    s->LoadFromBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), &error);
    EXPECT_EQ(TakeError(error), "Invalid tag [need:151, but:150]");
    // Here the descriptors' tag 1 follows tag 4 directly, without the 202 that should enclose
    // them. The same object is loaded again after the first failure and reports the new error.
    const std::vector<uint8_t> cut = Stream().Tag(4).Pair(1, 1, 1).Bytes();  // no 202 after 4
    s->LoadFromBuffer(cut.data(), static_cast<int32_t>(cut.size()), &error);
    EXPECT_EQ(TakeError(error), "Invalid tag [need:202, but:1]");
    s->Release();
}

TEST_F(SearchConditionsTest, LinksReloadTheParametersFromTheContent) {
    Search search;
    ASSERT_TRUE(search->SetInteger(1, 9, false, nullptr));
    // The first item stores a text in parameter 2. The second is of kind 2 and links parameter 1
    // to field 8 of source 4, so it adds the one link. The parameters are read again before this
    // applies: the count stays 5 and the 9 set above is gone.
    const std::vector<uint8_t> links =
        Stream().Int(1, 0).Int(2, 2).Text(12, "stored").Int(1, 2).Int(2, 1).Int(21, 4).Int(22, 8).Bytes();
    kiv::IError* error = nullptr;
    search->LoadLinks(links, &error);
    EXPECT_EQ(TakeError(error), "");
    ASSERT_EQ(search->GetCount(), 5);
    EXPECT_TRUE(search->Params()[0].values.Empty());
    EXPECT_STREQ(search->Params()[1].values[0].as_string.c_str(), "stored");
    ASSERT_EQ(search->Links().Count(), 1u);
    EXPECT_EQ(search->Links()[0].source_uid, 4);

    Search other;
    // False is returned here although the links and the stored value are both taken over, and
    // again for a null source, which empties the links. The result does not tell whether anything
    // was assigned.
    EXPECT_FALSE(other->AssignLinks(search.s));
    ASSERT_EQ(other->Links().Count(), 1u);
    EXPECT_STREQ(other->Params()[1].values[0].as_string.c_str(), "stored");
    EXPECT_FALSE(other->AssignLinks(nullptr));
    EXPECT_EQ(other->Links().Count(), 0u);

    search->ReplaceLinkSource(4, 6);
    EXPECT_EQ(search->Links()[0].source_uid, 6);
    // The parameter must exist before it can be linked. The refused link is not added, so the
    // count below is 2: the loaded one and that of parameter 3.
    search->AddParamLink(99, 1, 1, &error);
    EXPECT_EQ(TakeError(error), "Параметр поиска, участвующий в связи параметров не найден");
    search->AddParamLink(3, 1, 2, &error);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(search->Links().Count(), 2u);
}

TEST_F(SearchConditionsTest, StoreStateKeepsTheFirstStateUntilRestored) {
    Search search;
    ASSERT_TRUE(search->SetInteger(1, 1, false, nullptr));
    search->StoreState();
    ASSERT_TRUE(search->SetInteger(1, 2, false, nullptr));
    search->StoreState();  // same counts: the first copy stays
    ASSERT_TRUE(search->SetInteger(1, 3, false, nullptr));
    EXPECT_TRUE(search->CanRestoreState());
    search->RestoreState();
    EXPECT_EQ(search->Params()[0].values[0].as_integer, 1);
    EXPECT_FALSE(search->CanRestoreState());  // the copies are gone

    search->StoreState();
    // Five parameters were saved and there are now six, so the saved state no longer fits.
    // RestoreState then changes nothing: the value stays 4 and the new parameter is kept.
    search->Params().AddParam().id = 6;
    ASSERT_TRUE(search->SetInteger(1, 4, false, nullptr));
    EXPECT_FALSE(search->CanRestoreState());
    search->RestoreState();
    EXPECT_EQ(search->Params()[0].values[0].as_integer, 4);
    EXPECT_EQ(search->GetCount(), 6);
}

TEST(SearchConditionsState, CanRestoreStateRules) {
    SearchConditions* s = new SearchConditions(nullptr);
    EXPECT_FALSE(s->CanRestoreState());  // nothing at all
    s->AddParamLink(1, 1, 1, nullptr);   // no parameter: no link
    s->Params().AddParam().id = 1;
    s->AddParamLink(1, 1, 1, nullptr);
    s->StoreState();
    EXPECT_TRUE(s->CanRestoreState());
    // The count of links has to match as well as that of parameters. One link was saved and there
    // are now two, which is enough to rule out restoring.
    s->AddParamLink(1, 2, 2, nullptr);  // two links, one saved
    EXPECT_FALSE(s->CanRestoreState());
    s->Params().Clear();
    s->RestoreState();
    // No parameters: the links alone decide.
    s->AddParamLink(1, 1, 1, nullptr);
    EXPECT_FALSE(s->CanRestoreState());
    s->Release();
}

// Each setter of the table under an active filter: whether it marks the link of parameter id.
TEST_F(SearchConditionsTest, ActiveFilterMarksOnlyRealChanges) {
    // The before step runs while the filter is still inactive, so preparing a value cannot mark
    // the link. The set step runs after activation and must succeed in every case, whether it
    // marks or not.
    struct Case {
        const char* what;
        int32_t id;
        std::function<void(SearchConditions&)> before;
        std::function<bool(SearchConditions&)> set;
        bool marks;
    };
    auto none = [](SearchConditions&) {};
    const std::vector<uint8_t> bytes = {1};
    // An equal value leaves the link alone only if the setter fits the parameter's type: 5 over 5
    // is no change for integer parameter 1, but it marks the link of text parameter 2. Appending
    // marks even for an equal value. The date case passes period 1 after 0 and still does not
    // mark, as the date is the same. A hidden parameter is not marked even by a new value.
    const std::vector<Case> cases = {
        {"null of a set parameter", 1, [](SearchConditions& s) { s.SetInteger(1, 1, false, nullptr); },
         [](SearchConditions& s) { return s.SetNull(1, nullptr); }, true},
        {"null of an ignored one", 1, [](SearchConditions& s) { s.Params()[0].ignored = true; },
         [](SearchConditions& s) { return s.SetNull(1, nullptr); }, false},
        {"empty over a value", 1, [](SearchConditions& s) { s.SetInteger(1, 1, false, nullptr); },
         [](SearchConditions& s) { return s.SetEmptyValue(1, false, nullptr); }, true},
        {"empty over null", 1, [](SearchConditions& s) { s.SetEmptyValue(1, false, nullptr); },
         [](SearchConditions& s) { return s.SetEmptyValue(1, false, nullptr); }, false},
        {"empty appended", 1, [](SearchConditions& s) { s.SetEmptyValue(1, false, nullptr); },
         [](SearchConditions& s) { return s.SetEmptyValue(1, true, nullptr); }, true},
        {"the same integer", 1, [](SearchConditions& s) { s.SetInteger(1, 5, false, nullptr); },
         [](SearchConditions& s) { return s.SetInteger(1, 5, false, nullptr); }, false},
        {"the same integer appended", 1, [](SearchConditions& s) { s.SetInteger(1, 5, false, nullptr); },
         [](SearchConditions& s) { return s.SetInteger(1, 5, true, nullptr); }, true},
        {"another integer", 1, [](SearchConditions& s) { s.SetInteger(1, 5, false, nullptr); },
         [](SearchConditions& s) { return s.SetInteger(1, 6, false, nullptr); }, true},
        {"an integer of a text parameter", 2, [](SearchConditions& s) { s.SetInteger(2, 5, false, nullptr); },
         [](SearchConditions& s) { return s.SetInteger(2, 5, false, nullptr); }, true},
        {"the same double", 3, [](SearchConditions& s) { s.SetDouble(3, 1.5, false, nullptr); },
         [](SearchConditions& s) { return s.SetDouble(3, 1.5, false, nullptr); }, false},
        {"a double of an integer parameter", 1, [](SearchConditions& s) { s.SetDouble(1, 1.5, false, nullptr); },
         [](SearchConditions& s) { return s.SetDouble(1, 1.5, false, nullptr); }, true},
        {"the same text", 2, [](SearchConditions& s) { s.SetString(2, "a", false, nullptr); },
         [](SearchConditions& s) { return s.SetString(2, "a", false, nullptr); }, false},
        {"another text", 2, [](SearchConditions& s) { s.SetString(2, "a", false, nullptr); },
         [](SearchConditions& s) { return s.SetString(2, "b", false, nullptr); }, true},
        {"a text over null", 2, none, [](SearchConditions& s) { return s.SetString(2, "a", false, nullptr); }, true},
        {"no text over null", 2, none, [](SearchConditions& s) { return s.SetString(2, nullptr, false, nullptr); },
         false},
        {"the same date", 5, [](SearchConditions& s) { s.SetTypedValue(5, 3.0, 0, false, nullptr); },
         [](SearchConditions& s) { return s.SetTypedValue(5, 3.0, 1, false, nullptr); }, false},
        {"the same wide text", 4, [](SearchConditions& s) { s.SetWideString(4, u"ж", false, nullptr); },
         [](SearchConditions& s) { return s.SetWideString(4, u"ж", false, nullptr); }, false},
        {"another wide text", 4, [](SearchConditions& s) { s.SetWideString(4, u"ж", false, nullptr); },
         [](SearchConditions& s) { return s.SetWideString(4, u"з", false, nullptr); }, true},
        {"bytes", 2, none, [&bytes](SearchConditions& s) { return s.SetBinary(2, bytes, false, nullptr); }, true},
        {"hidden", 1, none, [](SearchConditions& s) { return s.SetHidden(1, nullptr); }, false},
        {"a hidden parameter", 1, [](SearchConditions& s) { s.Params()[0].hidden = true; },
         [](SearchConditions& s) { return s.SetInteger(1, 7, false, nullptr); }, false},
    };
    for (const Case& c : cases) {
        Search search;
        search->AddParamLink(c.id, 3, 1, nullptr);
        c.before(*search.s);
        search->SetFilterActive(true);
        EXPECT_TRUE(c.set(*search.s)) << c.what;
        EXPECT_EQ(search->Links()[0].overridden, c.marks) << c.what;
    }
    // The counterpart without activation: the value changes from nothing to 1 and the link stays
    // unmarked.
    Search inactive;
    inactive->AddParamLink(1, 3, 1, nullptr);
    ASSERT_TRUE(inactive->SetInteger(1, 1, false, nullptr));
    EXPECT_FALSE(inactive->Links()[0].overridden);
}

TEST_F(SearchConditionsTest, ResolvedDataCarriesTableContentAndParameters) {
    Search search;
    ASSERT_TRUE(search->SetInteger(1, 4, false, nullptr));
    std::vector<uint8_t> bytes;
    search->GetResolvedData(nullptr, bytes);
    // The expected request is written here from a copy of the parameters. It must turn up twice:
    // as element 15 of the resolved data, after the table id in 5 and the content in 14, and in
    // ResolvedParams, which keeps the result for later use.
    ParamList expectedParams = search->Params();
    adt::MemoryBuffer request;
    {
        adt::TaggedBufferWriter writer(request);
        expectedParams.WriteRequestParams(writer, nullptr);
    }
    const std::vector<uint8_t> content = Content();
    EXPECT_EQ(bytes, Stream()
                         .Double(5, 77)
                         .Tag(14, content.data(), static_cast<uint32_t>(content.size()))
                         .Tag(15, request.Data(), request.Size())
                         .Bytes());
    EXPECT_EQ(kivtest::BufferBytes(search->ResolvedParams()), kivtest::BufferBytes(request));
}

TEST_F(SearchConditionsTest, CloneResolvedCopiesTheResolvedStateOnly) {
    Search search;
    // The node id, the link and the active filter are set so that their absence from the clone can
    // be seen. The clone takes over the table, the content, the values and the resolved bytes, and
    // has to be released by the caller.
    search->SetNodeId(12);
    search->AddParamLink(1, 3, 1, nullptr);
    search->SetFilterActive(true);
    ASSERT_TRUE(search->SetInteger(1, 4, false, nullptr));
    kiv::ISearchConditions* clone = nullptr;
    search->CloneResolved(nullptr, &clone);
    SearchConditions* copy = SearchConditions::FromInterface(clone);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->TableId(), 77);
    EXPECT_EQ(copy->Params()[0].values[0].as_integer, 4);
    EXPECT_EQ(kivtest::BufferBytes(copy->Content()), Content());
    EXPECT_EQ(kivtest::BufferBytes(copy->ResolvedParams()), kivtest::BufferBytes(search->ResolvedParams()));
    EXPECT_EQ(copy->Links().Count(), 0u);
    // Starts at -1, so the 0 read below is known to come from GetNodeId.
    double node = -1;
    copy->GetNodeId(node);
    EXPECT_EQ(node, 0);
    EXPECT_FALSE(copy->FilterActive());
    clone->Release();
}

// --- the resolution of links through a datamodel

class ResolveLinksTest : public SearchConditionsTest {
protected:
    void SetUp() override {
        SearchConditionsTest::SetUp();
        datamodel = &Top();
        BaseRootDataSource& root = datamodel->EnsureRootDataSource();
        // The datamodel's own parameter 7, which a link reaches through source uid -1 with 7 as
        // its field id.
        ParamEntry& own = root.Params().AddParam();
        own.id = 7;
        own.values.Add().SetString("own");
        // The datamodel takes ownership through the unique_ptr. The pointer kept here is for
        // access only and must not be deleted.
        source = static_cast<kivtest::RowSource*>(
            datamodel->AddDataSource(std::make_unique<kivtest::RowSource>(*datamodel)));
        kivtest::FieldValue i;
        i.i = 11;
        kivtest::FieldValue d;
        d.d = 2.5;
        kivtest::FieldValue s;
        s.s = "text";
        kivtest::FieldValue u;
        u.u = u"юни";
        kivtest::FieldValue failing;
        // The 99 comes with a failed read, so it must not show up as a value; the parameter gets a
        // null instead.
        failing.ok = false;
        failing.i = 99;
        kivtest::FieldValue null;
        null.isNull = true;
        source->rows->fields = {{101, i}, {102, s}, {103, d}, {104, u}, {105, failing}, {106, null}};
        for (int32_t id = 1; id <= 6; ++id) {
            ParamEntry& e = params.AddParam();
            // Parameter 2 is text, 3 floating, 4 wide text and the others integer. The -1 added
            // below tells the outcomes apart: where it is still there afterwards, the resolution
            // left the parameter alone.
            e.id = id;
            e.data_type = id == 2 ? 3 : id == 3 ? 2 : id == 4 ? 13 : 1;
            e.values.Add().SetInteger(-1);  // dropped by the resolution
        }
    }
    ParamLink& Link(int32_t param, int32_t uid, int32_t field) {
        ParamLink& link = links.Add();
        link.param_id = param;
        link.source_uid = uid;
        link.field_id = field;
        return link;
    }

    Datamodel* datamodel = nullptr;
    kivtest::RowSource* source = nullptr;
    ParamList params;
    ParamLinkList links;
};

TEST_F(ResolveLinksTest, FieldsOfTheCurrentRowByType) {
    const int32_t uid = source->Uid();
    Link(1, uid, 101);
    Link(2, uid, 102);
    Link(3, uid, 103);
    Link(4, uid, 104);
    Link(5, uid, 105);
    Link(6, uid, 106);
    // The record of sizes is static and may hold entries from earlier tests, so it is emptied
    // first. The six links then leave two entries of 16384.
    kivtest::FieldRow::sizes.clear();
    params.ResolveLinks(links, *datamodel);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_FALSE(params[i].ignored) << i;
        ASSERT_EQ(params[i].values.Count(), 1u) << i;
    }
    EXPECT_EQ(params[0].values[0].as_integer, 11);
    EXPECT_FALSE(params[0].values[0].is_null);
    EXPECT_STREQ(params[1].values[0].as_string.c_str(), "text");
    EXPECT_EQ(params[2].values[0].as_double, 2.5);
    EXPECT_EQ(std::u16string(params[3].values[0].as_unicode.c_str()), u"юни");
    EXPECT_TRUE(params[4].values[0].is_null);  // the getter failed
    EXPECT_TRUE(params[5].values[0].is_null);  // the row's null
    EXPECT_EQ(kivtest::FieldRow::sizes, (std::vector<int32_t>{16384, 16384}));
    EXPECT_EQ(params.resolving_source, 0);
}

TEST_F(ResolveLinksTest, OwnParametersBindingsAndRowIds) {
    Link(2, -1, 7);
    Link(1, -1, 8);  // no such datamodel parameter: left as it is
    // A binding comes before the field value. Source and field 103 are both valid, yet the
    // parameter receives bind kind 2 and argument 4.
    ParamLink& bound = Link(3, source->Uid(), 103);
    bound.bind_kind = 2;
    bound.bind_arg = 4;
    // Field id -1 asks for the id of the current row, 55 in this source, and not for a field. One
    // wait is counted on the source for the whole resolution.
    Link(4, source->Uid(), -1);
    // A missing field and a missing source end differently. The first still gives the parameter
    // one null value, while the second marks it ignored and leaves it with no values.
    Link(5, source->Uid(), 999);  // no such field: one null value
    Link(6, 12345, 1);            // no such source: ignored and empty
    Link(99, source->Uid(), 1);   // no such parameter
    // Parameter 1 keeps its -1 and does not take the 11 of field 101, because a value set by hand
    // under an active filter must not be overwritten from the row.
    ParamLink& overridden = Link(1, source->Uid(), 101);
    overridden.overridden = true;
    params.ResolveLinks(links, *datamodel);
    ASSERT_EQ(params[1].values.Count(), 1u);
    EXPECT_STREQ(params[1].values[0].as_string.c_str(), "own");
    EXPECT_EQ(params[0].values[0].as_integer, -1);
    EXPECT_EQ(params[2].bind_kind, 2);
    EXPECT_EQ(params[2].bind_arg, 4);
    EXPECT_FALSE(params[2].ignored);
    ASSERT_EQ(params[3].values.Count(), 1u);
    EXPECT_EQ(params[3].values[0].as_double, 55);
    EXPECT_EQ(source->waits, 1);
    ASSERT_EQ(params[4].values.Count(), 1u);
    EXPECT_TRUE(params[4].values[0].is_null);
    EXPECT_TRUE(params[5].ignored);
    EXPECT_TRUE(params[5].values.Empty());
}

TEST_F(ResolveLinksTest, RowIdWithoutACurrentRowIsNull) {
    // With no current row, both the row id and the field become one null value. The row itself is
    // not even asked for, as the count of 0 shows.
    source->rows->hasRow = false;
    Link(4, source->Uid(), -1);
    Link(1, source->Uid(), 101);
    params.ResolveLinks(links, *datamodel);
    ASSERT_EQ(params[3].values.Count(), 1u);
    EXPECT_TRUE(params[3].values[0].is_null);
    ASSERT_EQ(params[0].values.Count(), 1u);
    EXPECT_TRUE(params[0].values[0].is_null);
    EXPECT_EQ(source->rows->rowAsks, 0);
}

TEST_F(ResolveLinksTest, AMissingRowIsLoadedFirst) {
    source->rows->rowLoaded = false;
    // The lambda below captures nothing, so it reaches the source and the recorded id through
    // statics. They are set again on each run, because they outlive the test.
    static kivtest::RowSource* loading;
    static double loadedId;
    loading = source;
    loadedId = 0;
    // The table of kinds is shared by the whole process, so the old hook is kept and put back
    // before the checks, or later tests would call this one.
    const auto registered = TheDataSourceKinds().loadRowRecords;
    TheDataSourceKinds().loadRowRecords = [](DataSource& s, const std::vector<double>& rowIds) {
        EXPECT_EQ(&s, loading);
        ASSERT_EQ(rowIds.size(), 1u);
        loadedId = rowIds[0];
        loading->rows->rowLoaded = true;
    };
    Link(1, source->Uid(), 101);
    params.ResolveLinks(links, *datamodel);
    TheDataSourceKinds().loadRowRecords = registered;
    EXPECT_EQ(loadedId, 55);
    // The row is asked for twice: the first time it is not there, and the second time it is read
    // after the hook has loaded it.
    EXPECT_EQ(source->rows->rowAsks, 2);
    EXPECT_EQ(params[0].values[0].as_integer, 11);
}

TEST_F(ResolveLinksTest, ASourceBeingResolvedIsNotReadAgain) {
    Link(1, source->Uid(), 101);
    Link(2, source->Uid(), 102);
    // Reading the row makes the source resolve the same links again, as a loading source does.
    bool nested = false;
    // The inner call finds the source already under resolution and does not read it again: it
    // leaves parameter 2 ignored and without values. Without that guard the two calls could go on
    // calling each other. The flag lets only the first row read start an inner call, and the outer
    // call still stores 11 at the end.
    source->rows->onGetRow = [&] {
        if (nested) return;
        nested = true;
        params.ResolveLinks(links, *datamodel);
        EXPECT_TRUE(params[1].ignored);
        EXPECT_TRUE(params[1].values.Empty());
    };
    params.ResolveLinks(links, *datamodel);
    EXPECT_TRUE(nested);
    EXPECT_EQ(params[0].values[0].as_integer, 11);
}

TEST_F(ResolveLinksTest, TheGuardIsRestoredWhenAnExceptionPasses) {
    // The wait for the row id throws in the middle of a resolution. The guard must return to 0
    // even then, or the list would go on treating this source as being resolved.
    source->throwOnWait = true;
    Link(4, source->Uid(), -1);
    EXPECT_THROW(params.ResolveLinks(links, *datamodel), std::runtime_error);
    EXPECT_EQ(params.resolving_source, 0);
}

TEST_F(ResolveLinksTest, LinkToADependentSourceIsNamed) {
    Search search;
    auto* dependant =
        static_cast<kivtest::RowSource*>(datamodel->AddDataSource(std::make_unique<kivtest::RowSource>(*datamodel)));
    source->AttachDependant(*dependant);
    search->Params()[0].caption = "Число";
    search->AddParamLink(1, -1, 7, nullptr);
    adt::StringBuilder text;
    // A link to the datamodel's own parameters does not count as a dependency, so the first check
    // finds nothing. It also adds nothing to the text, since the whole text is compared after the
    // second check has found the link to the attached source.
    EXPECT_FALSE(search->CheckLinkToDependent(*source, text));
    search->AddParamLink(1, dependant->Uid(), 101, nullptr);
    ASSERT_TRUE(search->CheckLinkToDependent(*source, text));
    EXPECT_EQ(std::string(text.c_str()), "параметр поиска [Число (id: 1, имя: one)] привязан к зависимому источнику(" +
                                             std::to_string(dependant->Uid()) + ")");
}

}  // namespace
}  // namespace kivnet
