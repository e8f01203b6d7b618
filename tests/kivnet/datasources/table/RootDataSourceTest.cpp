// The root source's parameters as the host changes them: which consumers each change refreshes
// (recorded by the consumers themselves), the update brackets that defer the refreshes, the
// settings of the description, and the wiring of searches and of sources of other datamodels.
#include "kivnet/datasources/table/RootDataSource.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../DatasourceTestKinds.h"
#include "../ParamTestStreams.h"
#include "kivnet/datasources/datamodel/SearchConditions.h"
#include "kivnet/datasources/table/TableDataSource.h"

namespace kivtest {
namespace {

using kivnet::Datamodel;
using kivnet::RootDataSource;
using Refreshes = std::vector<std::pair<int32_t, int32_t>>;  // {consumer's uid, parameter id}

// A consumer that records each refresh a parameter change brings it, in one log for all.
class Consumer final : public TestSource {
public:
    Consumer(Datamodel& datamodel, Refreshes& log) : TestSource(datamodel, 7), log_(log) {}
    void Notify(int32_t kind, int32_t argument) override {
        // Kind 9 alone goes into the log, with the argument in the place of the parameter id.
        // Whatever the kind, the base still hears the notification, so logging does not alter how
        // the source behaves.
        if (kind == 9) log_.emplace_back(Uid(), argument);
        TestSource::Notify(kind, argument);
    }

private:
    // Borrowed from the fixture. With one vector for several consumers the tests can compare the
    // order of refreshes between consumers, which separate logs would lose.
    Refreshes& log_;
};

// SetUp puts this into the table of source kinds, so the root of a datamodel built by the fixture
// is a RootDataSource. The unchecked cast in Root() rests on that.
std::unique_ptr<kivnet::BaseRootDataSource> MakeParamRoot(Datamodel& datamodel) {
    return std::make_unique<RootDataSource>(datamodel);
}

// A parameter descriptor: {id, type}, name and store kind.
void Param(Stream& stream, int32_t id, int32_t type, const char* name, int32_t storeKind = 0) {
    stream.Pair(1, id, type).Text(16, name);
    // A store kind of 0 is expressed by leaving tag 42 out, so parameters 1 and 3 of Loaded have
    // no such tag and parameter 2 has it with the value 2.
    if (storeKind) stream.Int(42, storeKind);
}

// The usual path of a test: Loaded builds a description and loads it, Consuming adds recorders
// below the root, Activate starts the datamodel and empties the log, and the test then changes
// parameters and compares log_ with the refreshes it expects.
class RootDataSourceTest : public DatamodelTest {
protected:
    void SetUp() override {
        DatamodelTest::SetUp();
        InstallHostManagers();
        // Must be set before a test loads a description. With another factory here the cast in
        // Root() would be wrong and the behaviour undefined.
        kivnet::TheDataSourceKinds().root = &MakeParamRoot;
    }

    // A datamodel whose root has parameters 1 "a", 2 "b" (store kind 2) and 3 "a", with the
    // extra root tags given.
    Datamodel& Loaded(const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& rootTags = {}) {
        // The descriptors are written to a stream of their own first, since the whole block
        // becomes the payload of one element of the root.
        Stream params;
        Param(params, 1, 1, "a");
        Param(params, 2, 1, "b", 2);
        Param(params, 3, 3, "a");
        std::vector<uint8_t> bytes;
        Kind(bytes, 1, 0);
        Element(bytes, 4, {});
        const std::vector<uint8_t> block = params.Bytes();
        // Guards the helper itself: with such short names the three descriptors stay below 241
        // bytes. Whoever adds parameters or longer names here will meet this check before the
        // tests turn strange.
        EXPECT_LT(block.size(), 241u);
        Element(bytes, 202, block);
        // No other Kind call comes in between, so the extra tags still belong to the root.
        // StoredChangesCountEvenWhenNothingRefreshes passes tag 51 this way and
        // TheUidCounterOfTheDescription passes tag 50.
        for (const auto& [tag, data] : rootTags) Element(bytes, tag, data);
        Datamodel& dm = Top();
        kiv::IError* error = nullptr;
        dm.Load(bytes.data(), static_cast<int32_t>(bytes.size()), &error);
        EXPECT_EQ(MessageOf(error), "");
        return dm;
    }
    RootDataSource& Root(Datamodel& dm) { return static_cast<RootDataSource&>(*dm.Root()); }
    // A consumer of the ids under the root.
    Consumer& Consuming(Datamodel& dm, std::vector<int32_t> ids) {
        auto source = std::make_unique<Consumer>(dm, log_);
        // The reference is taken before the pointer is moved away. Moving a unique_ptr does not
        // move the object, so it stays valid while the datamodel keeps the source.
        Consumer& made = *source;
        dm.AddDataSource(std::move(source));
        // The ids go in as the test wrote them, repeats included. An empty list gives a source
        // that listens to no parameter, which the tests of refusals use as a source that is not a
        // table.
        Root(dm).AddParamConsumer(made, ids);
        return made;
    }
    void Activate(Datamodel& dm) {
        kiv::IError* error = nullptr;
        dm.SetActive(true, &error);
        EXPECT_EQ(MessageOf(error), "");
        // Notifications caused by the activation itself are dropped here, so a test sees just what
        // its own operations bring.
        log_.clear();
    }

    Refreshes log_;
};

TEST_F(RootDataSourceTest, ASetterRefreshesEachConsumerOfTheParameterOnce) {
    Datamodel& dm = Loaded();
    RootDataSource& root = Root(dm);
    Consumer& first = Consuming(dm, {1, 2});
    // Lists id 2 twice on purpose: if the root kept one registration per listed id, the change of
    // parameter 2 below would log this consumer two times.
    Consumer& second = Consuming(dm, {2, 2});
    Consumer& other = Consuming(dm, {3});
    Activate(dm);
    kiv::IError* error = nullptr;
    // Parameter 2 is listed by the first and second consumers and not by the third, so two entries
    // are expected, in the order in which the consumers were added.
    EXPECT_TRUE(root.SetInteger(2, 5, false, &error));
    EXPECT_EQ(log_, (Refreshes{{first.Uid(), 2}, {second.Uid(), 2}})) << "an id listed twice refreshes once";
    log_.clear();
    EXPECT_TRUE(root.SetString(3, "x", false, &error));
    EXPECT_EQ(log_, (Refreshes{{other.Uid(), 3}}));
    log_.clear();
    // The loaded ids are 1 to 3, so 99 finds nothing: the setter returns false and the reason
    // comes through the error.
    EXPECT_FALSE(root.SetInteger(99, 1, false, &error));
    EXPECT_EQ(TakeError(error), "Параметр не найден");
    EXPECT_TRUE(log_.empty()) << "a failed setter announces nothing";
}

// Every value setter announces; the flags and the binding never do.
TEST_F(RootDataSourceTest, WhichOperationsAnnounce) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing;
        // everything they need comes as arguments.
        bool (*run)(RootDataSource&, kiv::IError**);
        bool announces;
    };
    // Every row works on parameter 1, the one the consumer in the loop listens to, so an empty log
    // means that the operation is silent and not that nobody was listening.
    const Case cases[] = {
        {"SetNull", [](RootDataSource& r, kiv::IError** e) { return r.SetNull(1, e); }, true},
        {"SetEmptyValue", [](RootDataSource& r, kiv::IError** e) { return r.SetEmptyValue(1, false, e); }, true},
        {"SetDouble", [](RootDataSource& r, kiv::IError** e) { return r.SetDouble(1, 2.5, false, e); }, true},
        {"SetTypedValue", [](RootDataSource& r, kiv::IError** e) { return r.SetTypedValue(1, 2.5, 0, false, e); },
         true},
        {"SetWideString", [](RootDataSource& r, kiv::IError** e) { return r.SetWideString(1, u"w", false, e); }, true},
        {"SetBinary",
         [](RootDataSource& r, kiv::IError** e) {
             return r.SetBinary(1, {1, 2}, false, e);
         },
         true},
        {"SetBytes", [](RootDataSource& r, kiv::IError** e) { return r.SetBytes(1, "ab", 2, e); }, true},
        {"SetHidden", [](RootDataSource& r, kiv::IError** e) { return r.SetHidden(1, e); }, false},
        {"ClearHidden", [](RootDataSource& r, kiv::IError** e) { return r.ClearHidden(1, e); }, false},
        {"SetParamBind",
         [](RootDataSource& r, kiv::IError** e) {
             kiv::TParamInfo::TBind bind;
             bind.SetAsConstant(4);
             r.SetParamBind(1, bind, e);
             // SetParamBind returns nothing, so the wrapper reports success by itself. A failure
             // of the binding would show up in the check of the error text after the call.
             return true;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a newly loaded datamodel and a new consumer, so a flag or value left by
        // one operation cannot influence the next.
        Datamodel& dm = Loaded();
        Consumer& consumer = Consuming(dm, {1});
        Activate(dm);
        kiv::IError* error = nullptr;
        EXPECT_TRUE(c.run(Root(dm), &error));
        EXPECT_EQ(TakeError(error), "");
        const Refreshes expected = c.announces ? Refreshes{{consumer.Uid(), 1}} : Refreshes{};
        EXPECT_EQ(log_, expected);
        log_.clear();
    }
}

TEST_F(RootDataSourceTest, TheBindingChangesTheCountersButNotTheValues) {
    Datamodel& dm = Loaded();
    RootDataSource& root = Root(dm);
    kiv::IError* error = nullptr;
    // Gives the parameter a value first, so that the checks after the binding can tell a kept
    // value from one that was never there.
    ASSERT_TRUE(root.SetInteger(1, 7, false, &error));
    // Both counters are copied after the setter has run, so the differences of 1 measured later
    // come from the binding alone.
    const int32_t listChanges = root.Params().changes;
    const int32_t entryChanges = root.Params()[0].changes;
    kiv::TParamInfo::TBind bind;
    bind.SetAsFunction(3);
    root.SetParamBind(1, bind, &error);
    EXPECT_EQ(TakeError(error), "");
    // Index 0 is the parameter loaded first, id 1. Params() is addressed by position, while the
    // setters take ids.
    const kivnet::ParamEntry& entry = root.Params()[0];
    // SetAsFunction(3) arrives as bind kind 1 with argument 3, and the integer 7 stored before is
    // still the single value of the parameter.
    EXPECT_EQ(entry.bind_kind, 1);
    EXPECT_EQ(entry.bind_arg, 3);
    EXPECT_EQ(entry.values.Count(), 1u);
    EXPECT_EQ(entry.values[0].as_integer, 7);
    EXPECT_EQ(root.Params().changes, listChanges + 1);
    EXPECT_EQ(entry.changes, entryChanges + 1);
    // An unknown id is refused through the error only, since the method has no result to test.
    root.SetParamBind(42, bind, &error);
    EXPECT_EQ(TakeError(error), "Параметр не найден");
}

TEST_F(RootDataSourceTest, ABracketDefersTheRefreshesToItsOutermostEnd) {
    Datamodel& dm = Loaded();
    RootDataSource& root = Root(dm);
    // Consumers are added for 3 first and 1 second, and the changes below come in that order too.
    // The expected report, 1 before 3, can therefore come only from the order of the parameters.
    Consumer& ofThree = Consuming(dm, {3});
    Consumer& ofOne = Consuming(dm, {1});
    Activate(dm);
    kiv::IError* error = nullptr;
    EXPECT_EQ(root.BeginParamsUpdate(), 1);
    // Brackets nest by count: the level goes 1, 2 on the begins and 1, 0 on the ends, and the
    // report waits for the 0.
    EXPECT_EQ(root.BeginParamsUpdate(), 2);
    root.SetString(3, "x", false, &error);
    root.SetInteger(1, 1, false, &error);
    // The second change of parameter 1 in the same bracket. The report at the end still holds one
    // entry for it, so two consumers with one refresh each are expected.
    root.SetInteger(1, 2, false, &error);
    EXPECT_EQ(root.EndParamsUpdate(), 1);
    EXPECT_TRUE(log_.empty()) << "a nested end reports nothing";
    EXPECT_EQ(root.EndParamsUpdate(), 0);
    EXPECT_EQ(log_, (Refreshes{{ofOne.Uid(), 1}, {ofThree.Uid(), 3}}))
        << "once per parameter, in the parameters' order";
    log_.clear();
    // An extra end at level 0 stays at 0 and does not go negative; a negative level would put
    // later brackets out of step.
    EXPECT_EQ(root.EndParamsUpdate(), 0);
    EXPECT_TRUE(log_.empty()) << "the reported parameters are reported once";
}

TEST_F(RootDataSourceTest, AnEndWithoutBeginReportsWhatChangedSinceTheLastSnapshot) {
    Datamodel& dm = Loaded();
    RootDataSource& root = Root(dm);
    Consumer& consumer = Consuming(dm, {2});
    Activate(dm);
    // Index 1 is parameter 2. No setter runs, so nothing is announced here, and the end below can
    // learn of the change only from the counter.
    root.Params()[1].changes += 1;  // changed behind the announcements
    EXPECT_EQ(root.EndParamsUpdate(), 0);
    EXPECT_EQ(root.UpdateLevel(), 0);
    EXPECT_EQ(log_, (Refreshes{{consumer.Uid(), 2}}));
}

TEST_F(RootDataSourceTest, TheDatamodelsRefreshEndsTheBracket) {
    Datamodel& dm = Loaded();
    RootDataSource& root = Root(dm);
    Consuming(dm, {1});
    Activate(dm);
    kiv::IError* error = nullptr;
    root.BeginParamsUpdate();
    // Two levels are open when the refresh comes, so a refresh that merely took one level off
    // would leave 1 and fail the check of UpdateLevel.
    root.BeginParamsUpdate();
    root.SetInteger(1, 1, false, &error);
    dm.Refresh(&error);
    EXPECT_EQ(TakeError(error), "");
    EXPECT_EQ(root.UpdateLevel(), 0);
    // The refresh may have notified the consumer itself. Those entries are not the subject, so the
    // log is emptied before asking whether the end finds anything left to report.
    log_.clear();
    EXPECT_EQ(root.EndParamsUpdate(), 0);
    EXPECT_TRUE(log_.empty()) << "the refresh took a new snapshot";
}

TEST_F(RootDataSourceTest, StoredChangesCountEvenWhenNothingRefreshes) {
    struct Case {
        const char* name;
        bool active;
        int32_t refreshMode;
        bool bracket;
    };
    // Three different reasons for a change not to refresh anyone; in each of them the change must
    // still be counted as stored.
    for (const Case& c : {Case{"inactive", false, 0, false}, Case{"refresh mode 1", true, 1, false},
                          Case{"inside a bracket", true, 0, true}}) {
        SCOPED_TRACE(c.name);
        // Tag 51 of the root carries the refresh mode, which the expectation below reads back
        // before the test relies on it.
        Datamodel& dm = Loaded({{51, Int32(c.refreshMode)}});
        RootDataSource& root = Root(dm);
        EXPECT_EQ(root.RefreshMode(), c.refreshMode);
        Consuming(dm, {1, 2});
        if (c.active) Activate(dm);
        if (c.bracket) root.BeginParamsUpdate();
        kiv::IError* error = nullptr;
        root.SetInteger(2, 1, false, &error);
        root.SetInteger(2, 2, false, &error);
        // Parameter 1 has no store kind, so this change is not counted: three setters ran, two of
        // them on parameter 2, and the count is 2.
        root.SetInteger(1, 2, false, &error);
        EXPECT_TRUE(log_.empty());
        EXPECT_EQ(root.GetStoredParamsChangeCount(), 2) << "only the parameter of store kind 2 counts";
        log_.clear();
    }
}

TEST_F(RootDataSourceTest, FindParamIsExactAndTakesTheLastOfTheName) {
    Datamodel& dm = Loaded();
    RootDataSource& root = Root(dm);
    EXPECT_EQ(root.GetCount(), 3);
    // Parameters 1 and 3 are both named "a" and the later one is the answer. The name is compared
    // with its case, so "A" finds nothing, and 0 is the result for not found.
    EXPECT_EQ(root.FindParam("a"), 3);
    EXPECT_EQ(root.FindParam("b"), 2);
    EXPECT_EQ(root.FindParam("A"), 0);
    EXPECT_EQ(root.FindParam(""), 0);
    // Asks for the parameters named "a" to be hidden. The information read back for 3 still has
    // hidden false, so the request has no effect on the root.
    root.SetShownByName("a", false);
    kiv::TParamInfo info;
    kiv::IError* error = nullptr;
    root.GetParamInfoById(3, info, &error);
    EXPECT_EQ(TakeError(error), "");
    EXPECT_FALSE(info.hidden) << "the root shows every parameter";
}

TEST_F(RootDataSourceTest, TheUidCounterOfTheDescription) {
    // The counter is the stored value plus 10000 up to 1073741822, which gives 1073751822. From
    // 1073741823, which is 2 to the 30th minus 1, the stored value is taken as it is.
    const std::pair<int32_t, int32_t> cases[] = {
        {5, 10005}, {1073741822, 1073751822}, {1073741823, 1073741823}, {2000000000, 2000000000}};
    for (const auto& [stored, counter] : cases) {
        SCOPED_TRACE(stored);
        Datamodel& dm = Loaded({{50, Int32(stored)}});
        EXPECT_EQ(Root(dm).UidCounter(), counter);
    }
}

TEST_F(RootDataSourceTest, AParameterBlockMustFollowItsMarker) {
    std::vector<uint8_t> bytes;
    Kind(bytes, 1, 0);
    Element(bytes, 4, {});
    // The same beginning as in Loaded, but element 203 comes where Loaded writes 202. The load
    // must fail and leave a root that can still be asked and has no parameters.
    Element(bytes, 203, {1});
    Datamodel& dm = Top();
    kiv::IError* error = nullptr;
    dm.Load(bytes.data(), static_cast<int32_t>(bytes.size()), &error);
    EXPECT_NE(MessageOf(error), "");
    EXPECT_EQ(Root(dm).GetCount(), 0);
}

TEST_F(RootDataSourceTest, TheRootAnswersOnlyItsParameterInterfaces) {
    Datamodel& dm = Loaded();
    kiv::IDatamodelParams* params = nullptr;
    dm.GetParams(&params);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->GetCount(), 3);
    kiv::IParamList* list = nullptr;
    EXPECT_EQ(params->QueryInterface(kiv::IParamList::IID, reinterpret_cast<void**>(&list)), kiv::S_OK);
    // Two interface pointers of one object may have different addresses, so both are converted to
    // their common base before they are compared.
    EXPECT_EQ(static_cast<kiv::IParamListReader*>(list), static_cast<kiv::IParamListReader*>(params));
    // A successful QueryInterface adds a reference of its own, given back here apart from the one
    // that GetParams handed out, which is released below.
    list->Release();
    void* sorting = nullptr;
    EXPECT_NE(params->QueryInterface(kiv::IDbRowsetSorting::IID, &sorting), kiv::S_OK);
    EXPECT_EQ(sorting, nullptr);
    params->Release();

    // Seen as the master of a link, the root stands for row 1 of table 0 and always counts as
    // having a current row, though it has no table behind it.
    kivnet::DataSourceLinkInfo link;
    Root(dm).GetLinkInfo(link);
    EXPECT_EQ(link.tableId, 0);
    EXPECT_EQ(link.rowId, 1.0);
    EXPECT_EQ(link.link, 0);
    EXPECT_TRUE(link.hasCurrentRow);
    EXPECT_FALSE(link.flag);
    adt::MemoryBuffer buffer;
    // The buffer starts with three bytes, so a size of 0 afterwards shows that the method empties
    // it and does not merely add nothing.
    buffer.Assign("xyz", 3);
    Root(dm).WriteLinkParams(buffer);
    EXPECT_EQ(buffer.Size(), 0u);
}

TEST_F(RootDataSourceTest, SearchBindingRefusals) {
    Datamodel& dm = Loaded();
    RootDataSource& root = Root(dm);
    Consumer& notATable = Consuming(dm, {});
    kiv::IError* error = nullptr;
    root.SetSourceSearch(77, nullptr, &error);
    EXPECT_EQ(TakeError(error), "Не найден источник данных в модели данных");
    root.SetSourceSearch(notATable.Uid(), nullptr, &error);
    EXPECT_EQ(TakeError(error), "Источник данных не является таблицей");
    root.SetSourceDatasourceSearch(notATable.Uid(), nullptr, &error);
    EXPECT_EQ(TakeError(error), "Источник данных не является таблицей");
    // A pointer value that is never followed. Starting from something other than null, the test
    // can tell that the getter clears its result even when it fails.
    kiv::ISearchConditions* search = reinterpret_cast<kiv::ISearchConditions*>(1);
    root.GetSourceSearch(0, &search, &error);
    EXPECT_EQ(search, nullptr);
    EXPECT_EQ(TakeError(error), "Не найден источник данных в модели данных") << "uid 0 is no source";
    // The other message shows that -2 did find a source, the consumer added above, which then
    // failed the test for being a table.
    root.GetSourceSearch(-2, &search, &error);
    EXPECT_EQ(TakeError(error), "Источник данных не является таблицей") << "-2: the first source after the root";
}

TEST_F(RootDataSourceTest, PassingASourceNamesBothEndsInItsFailures) {
    Datamodel& dm = Loaded();
    RootDataSource& root = Root(dm);
    Datamodel& other = Top();
    Consumer& here = Consuming(dm, {});
    kiv::IError* error = nullptr;
    // The kind of link is judged before the sources are looked up: the refusal names the link,
    // although uid 1 was never given to a source here.
    root.PassDataSource(0, &other, 1, 5, &error);
    EXPECT_EQ(TakeError(error), "Указанная связь между источниками данных не поддерживается");
    root.PassDataSource(0, &other, 1, -1, &error);
    EXPECT_EQ(TakeError(error), "Указанная связь между источниками данных не поддерживается")
        << "kinds compare unsigned";

    // Neither 55 nor 9 exists, and the text complains about 55, so the source to pass is looked up
    // before its target.
    root.PassDataSource(55, &other, 9, 1, &error);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(std::string(error->GetMessage()), "Не найден источник данных в модели данных");
    std::string detail = error->GetDetailing();
    EXPECT_EQ(detail,
              "Не найден источник  [uid: 55] из test [nodeId: 0] при его передаче в  [uid: 9] из test [nodeId: 0]");
    TakeError(error);

    // Here uid 0 is accepted and appears as -2 in the text, unlike in GetSourceSearch, which
    // refuses 0. The failure is now about the target, 9.
    root.PassDataSource(0, &other, 9, 1, &error);
    ASSERT_NE(error, nullptr);
    detail = error->GetDetailing();
    EXPECT_EQ(detail,
              "При передаче источника  [uid: -2] из test [nodeId: 0] не найден источник в  [uid: 9] из test "
              "[nodeId: 0]");
    TakeError(error);

    Consumer& there = Consuming(other, {});
    // Both ends exist this time and kind 2 is a supported link, so the check that is left to fail
    // is the one for a table.
    root.PassDataSource(here.Uid(), &other, there.Uid(), 2, &error);
    EXPECT_EQ(TakeError(error), "Источник данных не является таблицей");
}

TEST_F(RootDataSourceTest, PassingInPlaceOfAnotherAndToASourceOfAnotherTable) {
    Datamodel& dm = Loaded();
    RootDataSource& root = Root(dm);
    Datamodel& other = Top();
    auto table = [](Datamodel& in, double tableId) -> kivnet::TableDataSource& {
        auto source = std::make_unique<kivnet::TableDataSource>(in, false);
        // The table id is set, but the source is never initialised. That is enough for comparing
        // tables and not enough for showing rows, and both cases are used below.
        source->SetTableId(tableId);
        auto& made = *source;
        in.AddDataSource(std::move(source));
        return made;
    };
    kivnet::TableDataSource& here = table(dm, 10);
    kivnet::TableDataSource& sameTable = table(other, 10);
    kivnet::TableDataSource& otherTable = table(other, 11);
    kiv::IError* error = nullptr;

    root.PassDataSourceTo(here.Uid(), &other, 99, nullptr, 0, &error);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(std::string(error->GetDetailing()),
              "При передаче источника  [uid: " + std::to_string(here.Uid()) +
                  "] из test [nodeId: 0] не найден источник  [uid: 99] из test [nodeId: 0]");
    TakeError(error);
    // Now the target exists and the source does not, so the wording differs from the case before;
    // a fragment is enough to tell the two texts apart.
    root.PassDataSourceTo(77, &other, sameTable.Uid(), nullptr, 0, &error);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error->GetDetailing()).find(" при его передаче в источник "), std::string::npos);
    TakeError(error);
    // Tables 10 and 11 differ, and this is found before the lack of a cursor, which stops the next
    // call between two sources of table 10.
    root.PassDataSourceTo(here.Uid(), &other, otherTable.Uid(), nullptr, 0, &error);
    EXPECT_EQ(TakeError(error), "Источники данных используемых при связи ссылаются на различные таблицы");

    // A refused pass must leave the counter of the parameter list as it was, while the successful
    // one at the end adds exactly 1.
    const int32_t changes = root.Params().changes;
    root.PassDataSourceTo(here.Uid(), &other, sameTable.Uid(), nullptr, 0, &error);
    EXPECT_EQ(TakeError(error), "Источник данных не может показать строки списка")
        << "a source never initialised has no cursor to show rows in";
    EXPECT_EQ(root.Params().changes, changes);
    root.PassDataSource(here.Uid(), &other, sameTable.Uid(), 0, &error);
    EXPECT_EQ(TakeError(error), "");
    EXPECT_EQ(here.Replacement(), &sameTable) << "link kind 0: the other's cursor in its place";
    EXPECT_EQ(here.MappedSource(), &sameTable);
    EXPECT_EQ(root.Params().changes, changes + 1);
}

}  // namespace
}  // namespace kivtest
