/*
 * Checks the parameter bindings, the field, data source and parameter maps and the data model bind
 * list by their public calls and their exact stored bytes. The stored-form tests fill an object,
 * compare what Stored returns with bytes assembled by Int, Cat, Item and Under, load those bytes
 * into a second object and store that one again. Item writes a one-byte length, so the helpers
 * suit short data only. A binding is stored with the number of its data source, not the object, so
 * after loading it needs AfterLoad with a container before it points at a source again.
 */
#include "rtl/core/servertask/ss_param_list.h"

#include <gtest/gtest.h>

#include <QPointer>

#include "ServerTaskDoubles.h"
#include "rtl/core/objects/CoreObjects.h"

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;

// A data source of a task: its number and metadata node.
class TSource : public TImplements<TComponentWithInterface, ISSDatasource> {
public:
    TSource(int32_t id, double node) : id(id), node(node) {}
    int32_t GetID() noexcept override { return id; }
    QObject* GetComponent() noexcept override { return this; }
    void GetInfo(TSSDatasourceInfo& info) noexcept override {
        info.id = id;
        info.nodeId = node;
    }
    // The bindings under test get by without field descriptions, so every index is answered with
    // "no such field".
    bool GetFieldInfo(int32_t, TSSFieldInfo&) noexcept override { return false; }
    int32_t id;
    double node;
};

// Finds its data sources by number.
class TContainer : public TImplements<TPersistentWithInterface, ISSComponentContainer> {
public:
    // Plain pointers: the container does not own the sources, so they have to live as long as it
    // is used.
    std::vector<TSource*> sources;
    // The result is nulled first, so a number that is not found leaves the caller with null and
    // false. The first source with the number decides; a later duplicate is not tried even if the
    // interface query fails.
    bool GetComponentByID(int32_t id, const GUID& iid, void** out) override {
        *out = nullptr;
        for (TSource* s : sources)
            if (s->id == id) return s->QueryInterface(iid, out) == S_OK;
        return false;
    }
};

// Returns only what Store itself writes, with no enclosing item. That is why the expected bytes
// for a whole object start directly with its first entry, while StoreAs results are wrapped by
// Under.
template <class T>
Bytes Stored(T& object) {
    TMemoryTaggedWriter w;
    object.Store(w);
    return w.ToByteArray();
}

// Exceptions of Load pass through, which the tests of malformed streams rely on.
template <class T>
void LoadFrom(T& object, const Bytes& bytes) {
    TMemoryTaggedReader r(bytes);
    object.Load(r);
}

// Four bytes, lowest first, whatever the host's byte order: Int(5) is 5, 0, 0, 0 and Int(-1) is
// four times 255.
Bytes Int(int32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
// An item with a short header.
Bytes Item(uint8_t tag, const Bytes& data) { return Cat({{tag, uint8_t(data.size())}, data}); }
// An object stored under tag: the empty item, then its nested stream.
Bytes Under(uint8_t tag, const Bytes& stream) { return Cat({{tag, 0}, Item(202, stream)}); }

class SSParametersSyncTest : public ::testing::Test {
protected:
    // The sources outlive the bindings that reference them.
    TSource three{3, 10}, four{4, 10}, five{5, 20};
    // Members are destroyed in reverse order, so sync goes before the holder it was given, and the
    // holder before the buffer it points to. Keep this order when adding members.
    TUndoBuffer buffer;
    test::TBufferHolder holder;
    TSSParametersSync sync{&holder};
    void SetUp() override { holder.buffer = &buffer; }
};

TEST_F(SSParametersSyncTest, AddInsertsAfterTheIndexAndRecordsUndo) {
    EXPECT_EQ(sync.GetOptions(), 11);
    // The new entry goes right after the given index, so -1 means the front. Add returns the
    // position it got.
    EXPECT_EQ(sync.Add(-1), 0);
    EXPECT_EQ(sync.GetCount(), 1);
    sync.ItemAt(0)->SetParamName("a");
    EXPECT_EQ(sync.Add(0), 1);
    sync.ItemAt(1)->SetParamName("b");
    // Inserting at the front shifts the other two: the order is now c, a, b.
    EXPECT_EQ(sync.Add(-1), 0);
    sync.ItemAt(0)->SetParamName("c");
    // The target index comes first and the source second: the entry at 0 moves to 2, and c, a, b
    // becomes a, b, c.
    sync.MoveItem(2, 0);
    EXPECT_EQ(sync.ItemAt(2)->ParamName(), "c");
    sync.DeleteAt(0);
    ASSERT_EQ(sync.GetCount(), 2);
    EXPECT_EQ(sync.ItemAt(0)->ParamName(), "b");
    // An index beyond the two remaining entries is refused, not clamped to the end.
    EXPECT_THROW(sync.Add(5), Exception);
    EXPECT_THROW(sync.ItemAt(2), Exception);
    // Each edit recorded the collection as it was: undoing the delete brings "a" back.
    buffer.Undo();
    ASSERT_EQ(sync.GetCount(), 3);
    EXPECT_EQ(sync.ItemAt(0)->ParamName(), "a");
}

TEST_F(SSParametersSyncTest, RebindingKeepsThePathOnTheSameNodeOnly) {
    sync.Add(-1);
    TSSParamSync* p = sync.ItemAt(0);
    // The cases run in sequence on one binding, so each starts from the source the case before it
    // set. The first goes from no source to node 10 and clears the path; four is on node 10 as
    // well, so the path survives; five is on node 20 and clears it, as does unbinding.
    const struct {
        TSource* to;
        bool keeps;
    } cases[] = {{&three, false}, {&four, true}, {&four, true}, {&five, false}, {nullptr, false}};
    for (const auto& c : cases) {
        // The path is filled anew for each case, since the case before may have emptied it and an
        // empty path would prove nothing.
        p->GetFieldPath()->path = {7, 8};
        p->SetDatasource(c.to);
        EXPECT_EQ(p->Path().empty(), !c.keeps) << (c.to ? c.to->id : 0);
        EXPECT_EQ(p->DatasourceId(), c.to ? c.to->id : 0);
        EXPECT_EQ(p->DatasourceComponent(), c.to);
    }
    // The path is the published object, edited in place.
    auto* path = p->property("FieldPath").value<TSSFieldPath*>();
    // The property and the getter have to yield the same object, otherwise an edit made through
    // the inspector would not reach the binding.
    ASSERT_EQ(path, p->GetFieldPath());
    path->path = {1};
    EXPECT_EQ(p->Path(), std::vector<int32_t>{1});
    // Through the published property: a component that is not a data source unbinds.
    p->setProperty("Datasource", QVariant::fromValue<QObject*>(&three));
    EXPECT_EQ(p->DatasourceId(), 3);
    QObject plain;
    // The property accepts any QObject, so the setter has to find out whether it is a data source.
    // One that is not resets the number to 0 and does not keep the old source 3.
    p->setProperty("Datasource", QVariant::fromValue<QObject*>(&plain));
    EXPECT_EQ(p->DatasourceId(), 0);
}

TEST_F(SSParametersSyncTest, InspectorTexts) {
    sync.Add(-1);
    TSSParamSync* p = sync.ItemAt(0);
    p->SetParamName("x");
    // The parameter's name doubles as the name shown for the entry.
    EXPECT_EQ(p->GetObjectName(), "x");
    TTranslationArray t;
    p->GetTranslations(t);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].name, "ParamName");
    EXPECT_EQ(t[0].translation, "Имя параметра");
    TPropOptions datasource, name;
    p->GetPropOptions("Datasource", datasource);
    p->GetPropOptions("ParamName", name);
    EXPECT_EQ(datasource.flags, 129u);
    EXPECT_EQ(name.flags, 0u);
}

TEST_F(SSParametersSyncTest, StoredFormAndRoundTrip) {
    sync.Add(-1);  // nameless and sourceless: left out
    sync.Add(0);
    sync.ItemAt(1)->SetParamName("p");
    sync.ItemAt(1)->SetDatasource(&three);
    sync.ItemAt(1)->GetFieldPath()->path = {5, 2};
    three.id = 6;  // the number is refreshed from the source when stored
    sync.Add(1);
    sync.ItemAt(2)->SetParamName("q");
    // The first entry holds the name in 1, the source number in 2 and the path in 3 as consecutive
    // integers. That is 3 + 6 + 10 = 19 bytes, so Under(1, ...) gives 1, 0, 202, 19 and then the
    // 19 bytes. The second entry has neither source nor path, so only its name is written.
    const Bytes expected = Cat(
        {Under(1, Cat({Item(1, {'p'}), Item(2, Int(6)), Item(3, Cat({Int(5), Int(2)}))})), Under(1, Item(1, {'q'}))});
    EXPECT_EQ(Stored(sync), expected);

    // With no holder there is no undo buffer to record into; loading and storing work without one.
    TSSParametersSync back(nullptr);
    LoadFrom(back, expected);
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(back.ItemAt(0)->DatasourceId(), 6);
    // Loading restores only the number. The pointer stays null until AfterLoad has a container to
    // ask.
    EXPECT_EQ(back.ItemAt(0)->Datasource(), nullptr);
    EXPECT_EQ(Stored(back), expected);
    // After loading, the data source is looked up by its number; a missing one keeps the number.
    TContainer container;
    // The container is still empty, so the lookup fails; the number has to survive this, or
    // storing again would lose the reference.
    back.AfterLoad(&container);
    EXPECT_EQ(back.ItemAt(0)->Datasource(), nullptr);
    EXPECT_EQ(Stored(back), expected);
    container.sources = {&three};
    back.AfterLoad(&container);
    // The source is found because its number was set to 6 above, the number the stream carries.
    EXPECT_EQ(back.ItemAt(0)->DatasourceComponent(), &three);

    EXPECT_THROW(LoadFrom(back, Under(2, Item(1, {'p'}))), TaggedReaderException) << "an entry must be 1";

    // A binding stored under a tag of its own; the nameless, sourceless one writes nothing.
    TMemoryTaggedWriter as, none;
    back.ItemAt(1)->StoreAs(7, as);
    EXPECT_EQ(as.ToByteArray(), Under(7, Item(1, {'q'})));
    TSSParametersSync fresh(nullptr);
    fresh.Add(-1);
    fresh.ItemAt(0)->StoreAs(7, none);
    EXPECT_TRUE(none.ToByteArray().empty());
}

TEST_F(SSParametersSyncTest, IsParamUsedLooksAtBindingsToTheParameters) {
    TContainer container;
    TSource params{-1, 0};
    container.sources = {&params, &three};
    // A parameter counts as used when the binding's source has the number -1 and the path begins
    // with the parameter's number. For parameter 5 the path 5, 2 matches; 2, 5 does not, because
    // only the first step is compared, and an empty path has no first step.
    const struct {
        int32_t ds;
        std::vector<int32_t> path;
        bool used;
    } cases[] = {{-1, {5, 2}, true}, {3, {5}, false}, {-1, {2, 5}, false}, {-1, {}, false}};
    for (const auto& c : cases) {
        TSSParametersSync s(nullptr);
        s.Add(-1);
        s.ItemAt(0)->SetDatasource(c.ds == -1 ? &params : &three);
        s.ItemAt(0)->GetFieldPath()->path = c.path;
        EXPECT_EQ(s.IsParamUsed(5), c.used) << c.ds << " " << c.path.size();
    }
}

TEST(SSFieldMap, StoredFormLeavesOutEmptyItemsAndIsParamUsed) {
    TSSFieldMap map;
    *map.Add() = {-1, {5}, 2, 7};
    *map.Add() = {};
    *map.Add() = {0, {9}, 3, 0};
    // All four values are present here, each under its own tag: source number, source path, target
    // number, target field.
    const Bytes first = Cat({Item(1, Int(-1)), Item(2, Int(5)), Item(3, Int(2)), Item(4, Int(7))});
    // Only two of the three items appear. The default one writes nothing, and the third keeps just
    // its target number 3: with source number 0 its path 9 is dropped, and a target field of 0 is
    // left out too.
    const Bytes expected = Cat({Under(1, first), Under(1, Item(3, Int(3)))});
    EXPECT_EQ(Stored(map), expected);
    TMemoryTaggedWriter as;
    map.StoreAs(9, as);
    EXPECT_EQ(as.ToByteArray(), Under(9, expected));

    TSSFieldMap back;
    LoadFrom(back, expected);
    // The empty item is gone after a round trip, so positions can shift: what was item 2 is now
    // item 1.
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetMap(0)->sourcePath, std::vector<int32_t>{5});
    EXPECT_EQ(back.GetMap(0)->targetFied, 7);
    EXPECT_EQ(back.GetMap(1)->sourceId, 0);
    EXPECT_THROW(back.GetMap(2), Exception);

    // Either side can refer to a parameter: the source side when its number is -1 and its path
    // starts with 5, the target side when its number is -1 and its field is 5. The same 5 next to
    // another number does not count.
    const struct {
        TSSFieldMapItem item;
        bool used;
    } cases[] = {{{-1, {5, 1}, 0, 0}, true},
                 {{3, {5}, 0, 0}, false},
                 {{0, {}, -1, 5}, true},
                 {{0, {}, 2, 5}, false},
                 {{-1, {}, 0, 0}, false}};
    for (const auto& c : cases) {
        TSSFieldMap m;
        *m.Add() = c.item;
        EXPECT_EQ(m.IsParamUsed(5), c.used);
    }
}

TEST(SSDatasourceMap, PairsGrowByFourAndIndexesAreChecked) {
    TSSDatasourceMap map;
    for (int i = 1; i <= 5; ++i) map.Add(i, 10 * i);
    EXPECT_EQ(map.GetCount(), 5);
    // Room is added four pairs at a time, so the fifth pair raises the capacity from 4 to 8.
    EXPECT_EQ(map.Capacity(), 8);
    EXPECT_EQ(map.GetItem(4), (TSSDatasourceMap::TPair{5, 50}));
    EXPECT_THROW(map.GetItem(5), Exception);
    EXPECT_THROW(map.GetItem(-1), Exception);

    TSSDatasourceMap copy;
    map.AssignTo(copy);
    EXPECT_EQ(Stored(copy), Stored(map));
    map.Clear();
    EXPECT_EQ(map.GetCount(), 0);
    // Clear drops the pairs but keeps the room for them; the index check goes by the count, so
    // index 0 is refused even though there is capacity.
    EXPECT_EQ(map.Capacity(), 8);
    EXPECT_THROW(map.GetItem(0), Exception);

    TSSDatasourceMap two;
    two.Add(1, 2);
    two.Add(3, 4);
    // Pairs have no wrapper of their own: a 1 is followed by its 2, then the next pair begins.
    const Bytes expected = Cat({Item(1, Int(1)), Item(2, Int(2)), Item(1, Int(3)), Item(2, Int(4))});
    EXPECT_EQ(Stored(two), expected);
    TMemoryTaggedWriter as, none;
    two.StoreAs(4, as);
    EXPECT_EQ(as.ToByteArray(), Under(4, expected));
    TSSDatasourceMap().StoreAs(4, none);
    EXPECT_TRUE(none.ToByteArray().empty());
    TSSDatasourceMap back;
    LoadFrom(back, expected);
    EXPECT_EQ(Stored(back), expected);
    // After a 1 the reader insists on a 2, so a 3 in that place is an error and is not skipped.
    EXPECT_THROW(LoadFrom(back, Cat({Item(1, Int(1)), Item(3, Int(2))})), TaggedReaderException);
}

TEST(SSParametersMap, InspectorOptionsAndTheSourceFieldFeature) {
    QObject owner;
    TSSParametersMap map(&owner);
    map.setObjectName("m");
    EXPECT_EQ(map.GetObjectName(), "m");
    TPropOptions tag, other;
    map.GetPropOptions("Tag", tag);
    map.GetPropOptions("Name", other);
    EXPECT_EQ(tag.flags, 1u);
    EXPECT_EQ(other.flags, 0u);
    EXPECT_FALSE(map.ContainsV5Feature());
    // The feature is reported only when both the source number and the field number are nonzero;
    // the entry mapped on parameters beside it never triggers it.
    const struct {
        int32_t uid, field;
        bool feature;
    } cases[] = {{0, 3, false}, {2, 0, false}, {2, 3, true}};
    for (const auto& c : cases) {
        TSSParametersMap m(&owner);
        m.Add(1, 1)->MapOnParameters();
        auto& f = m.Add(2, 1)->MapOnSouField();
        f.sou_uid = c.uid;
        f.sou_field_id = c.field;
        EXPECT_EQ(m.ContainsV5Feature(), c.feature) << c.uid << " " << c.field;
    }
}

// An owner that gives the binding list its parameters.
class TParamsOwner : public TImplements<TComponentWithInterface, IParamListGetter> {
public:
    TParamsOwner() : params(this, nullptr) {}
    TParametersList* GetParametersList() override { return &params; }
    TParametersList params;
};

TEST(DatamodelsBinding, InitialContentAndTheParameterBindsItReads) {
    TParamsOwner owner;
    // Created with new and given an owner, which frees it; see the release test below for the
    // rule.
    auto* list = new TDatamodelsBinding(&owner);
    list->InternalInit(nullptr);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_FALSE(list->GetItem(0)->HasMap()) << "no parameters: no map";
    EXPECT_FALSE(list->HasBinds());
    EXPECT_THROW(list->GetItem(1), EAssertionFailed);

    owner.params.Add(true);
    // The outer stream describes one bind and then carries the inner stream with another. The
    // nested writer goes into both, so the two binds share name, image index and control number
    // and differ only in type.
    TMemoryTaggedWriter nested, inner, outer;
    nested.PutAnsi(1, std::u16string(u"Имя"));
    nested.PutInt(2, 3);
    nested.PutInt(3, 12);
    inner.PutAnsi(157, std::u16string(u"Тип2"));
    inner.PutStream(TagStream, nested);
    outer.PutAnsi(157, std::u16string(u"Тип"));
    outer.PutStream(TagStream, nested);
    outer.PutInt(5, 1);  // skipped
    outer.PutStream(TagStream, inner);
    TMemoryTaggedReader reader(outer.ToByteArray());
    auto* read = new TDatamodelsBinding(&owner);
    read->InternalInit(&reader);
    ASSERT_EQ(read->Count(), 3);  // the first bind, then the two the reader names
    EXPECT_EQ(read->GetItem(0)->param_type, "");
    const struct { const char* type; } reads[] = {{"Тип"}, {"Тип2"}};
    for (int i = 0; i < 2; ++i) {
        TDataSourceBind* b = read->GetItem(1 + i);
        EXPECT_EQ(b->param_type, reads[i].type);
        EXPECT_EQ(b->param_name, "Имя");
        EXPECT_EQ(b->param_image_index, 3);
        EXPECT_EQ(b->param_control_id, 12);
    }
}

TEST(DatamodelsBinding, StoredFormAndLoadingIntoEmptyAndFilledLists) {
    QObject owner;
    // The owner is declared first, so the list is destroyed before it and leaves its children; the
    // other way round the owner would delete an object on the stack.
    TDatamodelsBinding list(&owner);
    EXPECT_TRUE(Stored(list).empty()) << "nothing when empty";
    list.InternalInit(nullptr);
    EXPECT_EQ(Stored(list), (Bytes{150, 0})) << "only the signature: the first bind is not storable";
    TDataSourceBind* bound = list.Add();
    bound->datasource_uid = 4;
    // Sets the kind and the source number together: the stored bytes below show dsbDataSource in 2
    // and 7 in 3.
    bound->SetDataSource(7);
    EXPECT_TRUE(list.HasBinds());
    // The empty item 8 closes a bind, so binds follow one another without a wrapper.
    const Bytes bind = Cat({Item(1, Int(4)), Item(2, Int(dsbDataSource)), Item(3, Int(7)), Bytes{8, 0}});
    const Bytes expected = Cat({Bytes{150, 0}, bind});
    ASSERT_EQ(Stored(list), expected);

    TDatamodelsBinding empty(&owner);
    LoadFrom(empty, expected);
    ASSERT_EQ(empty.Count(), 1);
    EXPECT_EQ(empty.GetItem(0)->sou_uid, 7);
    EXPECT_EQ(Stored(empty), expected);

    // Into a filled list: the bind of number 4 takes the values, number 5 finds none.
    TDatamodelsBinding filled(&owner);
    // Creates the first bind, whose number stays 0, so the bind of number 4 sits at index 1.
    filled.InternalInit(nullptr);
    filled.Add()->datasource_uid = 4;
    const Bytes other = Cat({Item(1, Int(5)), Item(2, Int(dsbDataSource)), Item(3, Int(9)), Bytes{8, 0}});
    LoadFrom(filled, Cat({expected, other}));
    ASSERT_EQ(filled.Count(), 2);
    EXPECT_EQ(filled.GetItem(1)->sou_uid, 7);
    EXPECT_EQ(filled.GetItem(0)->sou_uid, 0);

    // A control bind is named by its control number.
    TDatamodelsBinding controls(&owner);
    // There is no kind item here: the items 9 and 10 alone make it a control bind. The leading
    // signature is missing too, which loading accepts; storing adds it.
    const Bytes control = Cat({Item(9, Int(12)), Item(10, Int(3)), Bytes{8, 0}});
    LoadFrom(controls, control);
    ASSERT_EQ(controls.Count(), 1);
    EXPECT_EQ(controls.GetItem(0)->param_control_id, 12);
    EXPECT_EQ(controls.GetItem(0)->bind_kind, dsbControl);
    EXPECT_TRUE(controls.HasBinds());
    EXPECT_EQ(Stored(controls), Cat({Bytes{150, 0}, control}));
}

TEST(DatamodelsBinding, WithoutOwnerTheLastReleaseFreesIt) {
    // QPointer turns null when its object is destroyed, so it can be asked about a list that may
    // be gone.
    QPointer<TDatamodelsBinding> alone(new TDatamodelsBinding(nullptr));
    {
        ComPtr<IUnknown> ref(static_cast<IUnknown*>(alone.data()));
        ComPtr<IUnknown> second(ref);
        EXPECT_EQ(alone->RefCount(), 2);
    }
    EXPECT_FALSE(alone);

    QObject owner;
    QPointer<TDatamodelsBinding> owned(new TDatamodelsBinding(&owner));
    { ComPtr<IUnknown> ref(static_cast<IUnknown*>(owned.data())); }
    EXPECT_TRUE(owned) << "an owned list is freed by its owner";
    // Taken from its owner later, it still never frees itself.
    owned->setParent(nullptr);
    { ComPtr<IUnknown> ref(static_cast<IUnknown*>(owned.data())); }
    EXPECT_TRUE(owned);
    // No release frees this list and no owner is left, so it has to be deleted by hand.
    delete owned.data();
}

TEST(DatamodelsBinding, InitAddsASearchBind) {
    // On the stack and without an owner, so no counted reference may be taken here: the last
    // release would delete it.
    TDatamodelsBinding list(nullptr);
    list.Init(nullptr, 42);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetItem(0)->search_id, 42);
    EXPECT_TRUE(list.HasBinds());
    list.Clear();
    // Clear does not leave the list empty: one bind remains, but it is bound to nothing.
    EXPECT_EQ(list.Count(), 1);
    EXPECT_FALSE(list.HasBinds());
}

}  // namespace
}  // namespace kiv
