// The build-up form component: its stored form as bytes (empty, every property, the action block of
// another index read past), the factory's three ways of making it, the design-time answers to the
// inspector, the designer's action list and script completion, the data source it follows, and the
// run-time action's two messages and the viewer call it makes for the current record with the
// path to the record's ancestors.
#include "modules/buildup/components/Bp_fc_components.h"

#include <gtest/gtest.h>

#include <QObject>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../rtl/tools/CountedDouble.h"
#include "../../../support/NullDatamodelOperations.h"
#include "../../../support/NullDesignerOperations.h"
#include "../../../support/NullRowsetOperations.h"
#include "../../../support/RecordingConsumer.h"
#include "../StoredBytes.h"
#include "modules/buildup/viewer/Bp_Viewer.h"
#include "rtl/intf/kernel/xml_intf.h"
#include "rtl/intf/script/runtime_intf.h"
#include "rtl/tools/text/StringConversions.h"

namespace buildup {
namespace {

using kiv::ComPtr;
using test::Bytes;
using test::Cat;
using test::Item;

// Texts are stored in the ANSI code page, not in UTF-8, so expected bytes have to go through the
// same conversion as the component's.
Bytes Ansi(const std::string& utf8) {
    const std::string bytes = kiv::StringToAnsi(utf8);
    return Bytes(bytes.begin(), bytes.end());
}
// Storing a component yields two parts, the header the form keeps for it and its tagged items, and
// tests compare them separately.
struct Stored {
    kiv::TagComponentHeader header;
    Bytes bytes;
};
// Fills two header fields with junk before storing. A component that merely left them alone would
// pass with a zeroed header, but not with 5 and 9.
Stored Store(TDtBuildUp& component) {
    Stored s;
    s.header.bounds.Left = 5;  // filled with zeros by the component
    s.header.options = 9;
    kiv::TMemoryTaggedWriter writer;
    component.StoreComponent(s.header, writer);
    s.bytes = writer.ToByteArray();
    return s;
}

// Shared ground of the tests: a kernel double, the factory and a plain QObject as the form. The
// tests reach components through the factory, so each one also passes through its real creation
// path.
class BpComponent : public ::testing::Test {
protected:
    void SetUp() override {
        kiv::testing::App();
        kernel = kiv::test::MakeKernelDouble();
        factory = ComPtr<TBuildUpClassFactory>(new TBuildUpClassFactory(kernel.Get()));
    }
    // A component made by the factory as the designer or the form run time makes it, owned by
    // form; loaded from bytes unless they are none.
    template <class T>
    T* Make(QObject* owner, int32_t id, const Bytes* bytes, bool runtime = false) {
        // The environment carries what the factory needs: the owner, the header with type and id,
        // and a reader if there is something to load.
        kiv::TCreationEnv env;
        env.owner = owner;
        env.header.type_id = kBuildUpComponentType;
        env.header.id = id;
        std::unique_ptr<kiv::TMemoryTaggedReader> reader;
        // env keeps a bare pointer to the reader, so the unique_ptr has to live until the factory
        // call below has returned.
        if (bytes) {
            reader = std::make_unique<kiv::TMemoryTaggedReader>(*bytes);
            env.reader = reader.get();
        }
        // The flag picks the run-time twin, otherwise the presence of bytes decides between
        // loading and creating. An empty but non-null Bytes still takes the loading path, which is
        // how a stored form without items is tested.
        QObject* made = runtime ? factory->LoadRuntimeComponent(env)
                        : bytes ? factory->LoadDesignComponent(env)
                                : factory->CreateDesignComponent(env);
        // The factory answers with a QObject; the dynamic_cast also checks that the right twin was
        // made.
        T* typed = dynamic_cast<T*>(made);
        EXPECT_TRUE(typed);
        return typed;
    }

    // Declared before form, so they are destroyed after it: form deletes the components it owns
    // while the kernel and the factory still exist.
    ComPtr<kiv::test::TKernelDouble> kernel;
    ComPtr<TBuildUpClassFactory> factory;
    QObject form;
};

// Properties at their defaults are left out, but the action is written regardless: its index 0,
// then a block 202 without content.
TEST_F(BpComponent, AnEmptyComponentStoresOnlyItsActionWithAnEmptyBlock) {
    TDtBuildUp* component = Make<TDtBuildUp>(&form, 7, nullptr);
    const Stored s = Store(*component);
    EXPECT_EQ(s.header.type_id, 101);
    EXPECT_EQ(s.header.id, 7);
    EXPECT_EQ(s.header.bounds.Left, 0);
    EXPECT_EQ(s.header.options, 0u);
    EXPECT_EQ(s.bytes, Cat({Item(131, test::I32(0)), Item(202)}));
}

// Goes from fields to bytes, back to fields, and to bytes again. The second pass catches a
// property that is read into the wrong place or lost on the way.
TEST_F(BpComponent, EveryPropertyIsStoredAndReadBack) {
    TDtBuildUp* component = Make<TDtBuildUp>(&form, 12, nullptr);
    component->fBuildUpNodeID = 17021;
    component->fBpFormID = 3;
    component->fSourceID = 5;
    component->SetDescription("Насос");
    TBuildUpAction& action = *component->BuildUpAction.at(0);
    action.Caption = "Считать";
    action.Hint = "Расчет по записи";
    action.AutoCheck = true;
    action.Visible = false;
    action.Enabled = false;
    action.Checked = true;
    // Flags are stored when they differ from their default. AutoCheck and Checked, normally off,
    // are bare items 3 and 6; Visible and Enabled, normally on, are items 4 and 5 with a zero
    // byte. Item 131 must precede block 202, since it says which action the block belongs to.
    const Bytes expected = Cat({Item(128, test::F64(17021)), Item(129, test::I32(3)), Item(130, test::I32(5)),
                                Item(22, Ansi("Насос")), Item(131, test::I32(0)),
                                Item(202, Cat({Item(1, Ansi("Считать")), Item(2, Ansi("Расчет по записи")), Item(3),
                                               Item(4, {0}), Item(5, {0}), Item(6)}))});
    const Stored s = Store(*component);
    EXPECT_EQ(s.bytes, expected);

    TDtBuildUp* read = Make<TDtBuildUp>(&form, 12, &s.bytes);
    EXPECT_EQ(read->fBuildUpNodeID, 17021);
    EXPECT_EQ(read->fBpFormID, 3);
    EXPECT_EQ(read->fSourceID, 5);
    EXPECT_EQ(read->Description, "Насос");
    // Loading fills the action the component already has and does not append a second one.
    ASSERT_EQ(read->BuildUpAction.size(), 1u);
    const TBuildUpAction& back = *read->BuildUpAction[0];
    EXPECT_EQ(back.Caption, "Считать");
    EXPECT_EQ(back.Hint, "Расчет по записи");
    EXPECT_TRUE(back.AutoCheck && back.Checked);
    EXPECT_FALSE(back.Visible || back.Enabled);
    // The loaded component has to store the very same bytes, item order included.
    EXPECT_EQ(Store(*read).bytes, expected);
    // The run-time twin reads the same form; the description is the designer's alone.
    TRtBuildUp* running = Make<TRtBuildUp>(&form, 12, &s.bytes, true);
    // Both twins share one stored form, so a change to its items has to be made for the designer
    // and for the running form together.
    EXPECT_EQ(running->fBuildUpNodeID, 17021);
    EXPECT_EQ(running->fSourceID, 5);
    EXPECT_EQ(running->BuildUpAction.at(0)->Caption, "Считать");
}

// Traced through the bytes: index 1 makes the first block foreign, so "Чужое" is dropped; 129
// still sets the form id to 4; the unknown item 200 is passed over; index 0 then lets the last
// block set the hint.
TEST_F(BpComponent, AnActionBlockOfAnotherIndexIsReadPast) {
    const Bytes bytes = Cat({Item(131, test::I32(1)), Item(202, Item(1, Ansi("Чужое"))), Item(129, test::I32(4)),
                             Item(200, test::I32(77)), Item(131, test::I32(0)), Item(202, Item(2, Ansi("Своё")))});
    TDtBuildUp* component = Make<TDtBuildUp>(&form, 9, &bytes);
    const TBuildUpAction& action = *component->BuildUpAction.at(0);
    EXPECT_EQ(action.Caption, "") << "the block of index 1 changes nothing";
    EXPECT_EQ(action.Hint, "Своё");
    EXPECT_EQ(component->fBpFormID, 4) << "the items after it are read";
}

// The action keeps its own copy of the component's id. In a component just created that copy is
// still 0; reading the action's block fills it, so the tag is complete after the first store and
// load.
TEST_F(BpComponent, TheActionTakesTheComponentsIdOnlyFromItsStoredBlock) {
    TDtBuildUp* made = Make<TDtBuildUp>(&form, 21, nullptr);
    auto* action = dynamic_cast<TBuildUpDtAction*>(made->BuildUpAction.at(0));
    ASSERT_TRUE(action);
    kiv::TagAction tag = action->GetActionTag();
    EXPECT_EQ(tag.component_id, 0) << "made before the component had its id";
    EXPECT_EQ(tag.namespace_, 2);
    EXPECT_EQ(tag.action_id, 1);
    // Storing does not need the action's copy, so the bytes of the new component are good enough
    // to load the second one from.
    const Bytes stored = Store(*made).bytes;
    TDtBuildUp* loaded = Make<TDtBuildUp>(&form, 21, &stored);
    EXPECT_EQ(dynamic_cast<TBuildUpDtAction*>(loaded->BuildUpAction.at(0))->GetActionTag().component_id, 21);
}

TEST_F(BpComponent, TheFactoryMakesEachTwinAndNoTagDefinitions) {
    // Names one interface first, so that the conversion to IUnknown is unambiguous; the query for
    // ITagDefinitor must then come back empty.
    EXPECT_FALSE(ComPtr<kiv::IUnknown>(static_cast<kiv::IComponentFactory*>(factory.Get())).As<kiv::ITagDefinitor>());
    TDtBuildUp* design = Make<TDtBuildUp>(&form, 3, nullptr);
    EXPECT_EQ(design->parent(), &form);
    EXPECT_EQ(design->fKernel.Get(), kernel.Get());
    EXPECT_EQ(design->GetID(), 3);
    // Non-null on purpose: it gives the factory a reader with nothing to read.
    const Bytes empty;
    TRtBuildUp* running = Make<TRtBuildUp>(&form, 4, &empty, true);
    EXPECT_EQ(running->fID, 4);
    EXPECT_FALSE(running->DataModel) << "a plain owner has no datamodel";
    // The run-time twin looks an action up by its id, here 1. The design-time GetAction goes by
    // index instead and finds the same action under 0.
    ASSERT_TRUE(running->GetAction(1));
    EXPECT_FALSE(running->GetAction(2));
}

// An empty description is shown as the default name. The action's name is the component's shown
// name followed by its caption in brackets, with a default when the caption is empty.
TEST_F(BpComponent, TheDescriptionAndTheNamesTheInspectorShows) {
    TDtBuildUp* component = Make<TDtBuildUp>(&form, 1, nullptr);
    auto* action = dynamic_cast<TBuildUpDtAction*>(component->BuildUpAction.at(0));
    EXPECT_EQ(component->GetDescription(), "Наработка");
    EXPECT_EQ(action->GetObjectName(), "Наработка [Расчет наработки]");
    component->SetDescription("  Насос 1 ");
    EXPECT_EQ(component->Description, "Насос 1");
    EXPECT_EQ(component->GetObjectName(), "Насос 1");
    action->Caption = "Считать";
    EXPECT_EQ(action->GetObjectName(), "Насос 1 [Считать]");
    // Trimmed first and compared afterwards, so the default text with spaces around it also clears
    // the stored description.
    component->SetDescription("  Наработка  ");
    EXPECT_EQ(component->Description, "") << "the default text clears";
    EXPECT_EQ(component->GetDescription(), "Наработка");

    kiv::TTranslationArray translations;
    component->GetTranslations(translations);
    ASSERT_EQ(translations.size(), 2u);
    // Name and label are joined so that a single comparison covers both and a failure prints the
    // pair.
    EXPECT_EQ(translations[0].name + "=" + translations[0].translation, "BuildUp=Наработка");
    EXPECT_EQ(translations[1].name + "=" + translations[1].translation, "BuildUpForm=Форма наработки");
    // Every query starts with flags 33 and image 77, so unchanged values are recognisable. For the
    // empty name the component keeps 33 but sets image 2001; for "Category" and "Name" it clears
    // the flags, while the action reduces 33 to 1.
    const struct {
        const char* name;
        uint32_t componentFlags;
        int32_t componentImage;
        uint32_t actionFlags;
    } options[] = {{"", 33, 2001, 33}, {"BuildUp", 0, 77, 0}, {"Category", 0, 77, 1}, {"Name", 0, 77, 1}};
    for (const auto& c : options) {
        SCOPED_TRACE(c.name);
        kiv::TPropOptions o;
        o.flags = 33;
        o.image_index = 77;
        component->GetPropOptions(c.name, o);
        EXPECT_EQ(o.flags, c.componentFlags);
        EXPECT_EQ(o.image_index, c.componentImage);
        kiv::TPropOptions a;
        a.flags = 33;
        action->GetPropOptions(c.name, a);
        EXPECT_EQ(a.flags, c.actionFlags);
    }
    EXPECT_EQ(component->GetMetatreeNodeID(), 0);
    component->SetBuildUpNode({17022});
    EXPECT_EQ(component->GetMetatreeNodeID(), 17022);
    // Reads the same value through Qt's property system, as an inspector would. This works only
    // while the property is declared under this exact name and its type is known to QVariant.
    EXPECT_EQ(component->property("BuildUp").value<kiv::TDesignBuildUpNodeID>().value, 17022);
}

// The list has a heading at index -1 with id 0, and the actions start at index 0 with ids from 1.
// The heading is not counted, so GetActionCount is 1.
TEST_F(BpComponent, TheDesignersActionListAndScriptType) {
    TDtBuildUp* component = Make<TDtBuildUp>(&form, 1, nullptr);
    EXPECT_EQ(component->GetActionCount(), 1);
    const struct {
        int32_t index;
        int32_t id, image;
        const char* name;
    } infos[] = {{-1, 0, 6, "Исходные данные по наработке"}, {0, 1, 113, "Расчет наработки"}};
    for (const auto& c : infos) {
        SCOPED_TRACE(c.index);
        kiv::TActionInfo info;
        // A non-null start value, so the null expected below must have been written by the call.
        info.images = &form;
        component->GetActionInfo(c.index, info);
        EXPECT_EQ(info.id, c.id);
        EXPECT_EQ(info.image_index, c.image);
        EXPECT_EQ(info.images, nullptr);
        EXPECT_EQ(info.name, c.name);
        EXPECT_EQ(info.hint, c.name);
    }
    // One step past each end of the list: 1 is above the last action, -2 below the heading. The
    // caller's record must come back exactly as it was.
    for (int32_t index : {1, -2}) {
        kiv::TActionInfo untouched{"x", "y", &form, 42, 9};
        component->GetActionInfo(index, untouched);
        EXPECT_EQ(untouched.name + untouched.hint, "xy");
        EXPECT_EQ(untouched.image_index, 42);
        EXPECT_EQ(untouched.id, 9);
    }
    kiv::TActionInfo byId;
    component->GetActionInfoByID(1, byId);
    EXPECT_EQ(byId.name, "Расчет наработки");
    // An unknown id is no error either; the record keeps the "x" it came with.
    kiv::TActionInfo none{"x", "", nullptr, 0, 0};
    component->GetActionInfoByID(2, none);
    EXPECT_EQ(none.name, "x");
    // Lookup by index and lookup by id must end at the same object, and both give null when
    // nothing matches.
    EXPECT_EQ(component->GetAction(0), component->BuildUpAction[0]);
    EXPECT_EQ(component->GetAction(1), nullptr);
    EXPECT_EQ(component->GetActionByID(1), component->BuildUpAction[0]);
    EXPECT_EQ(component->GetActionByID(2), nullptr);

    std::string name;
    component->GetName(name);
    EXPECT_EQ(name, "BuildUpLauncher");
    // The consumer notes each member as text, so the script completion can be compared as a list:
    // one method and nothing else.
    const ComPtr<kiv::test::TRecordingConsumer> consumer(new kiv::test::TRecordingConsumer);
    component->GetFields(consumer.Get());
    EXPECT_EQ(consumer->members, std::vector<std::string>{"method execute(): void"});
}

// A data source of the designed form with its id.
class SourceOf : public kiv::TImplements<kiv::TInterfacedObject, kiv::IDesignDatasource> {
public:
    explicit SourceOf(int32_t anId) : id(anId) {}
    int32_t GetID() override { return id; }
    bool GetFieldInfo(int32_t, kiv::TDesignDataSourceFieldInfo&) override { return false; }
    int32_t id;
};

// The component compares sources by object and by id. A different object with the id it already
// follows is ignored, so the source it has stays in place.
TEST_F(BpComponent, TheDataSourceItFollows) {
    TDtBuildUp* component = Make<TDtBuildUp>(&form, 1, nullptr);
    const ComPtr<SourceOf> first(new SourceOf(5)), sameId(new SourceOf(5)), other(new SourceOf(8));
    component->SetSource(first.Get());
    EXPECT_EQ(component->GetSource(), first.Get());
    EXPECT_EQ(component->fSourceID, 5);
    component->SetSource(sameId.Get());
    EXPECT_EQ(component->GetSource(), first.Get()) << "another object of the same id keeps the first";
    component->SetSource(other.Get());
    EXPECT_EQ(component->GetSource(), other.Get());
    EXPECT_EQ(component->fSourceID, 8);
    // The id is spoilt by hand to show the early return: had SetSource run through for the same
    // object, the 99 would have become 8 again.
    component->fSourceID = 99;
    component->SetSource(other.Get());
    EXPECT_EQ(component->fSourceID, 99) << "the same object changes nothing";
    // Null clears the object and the stored id together, so no id of a vanished source is saved
    // with the form.
    component->SetSource(nullptr);
    EXPECT_EQ(component->GetSource(), nullptr);
    EXPECT_EQ(component->fSourceID, 0);
}

// A designed datamodel whose data sources are found by number.
class DesignModelOf : public kiv::TImplements<kiv::TInterfacedObject, kiv::IDesignDatamodel> {
public:
    std::map<int32_t, ComPtr<kiv::IDesignDatasource>> sources;
    void Load(kiv::TTaggedReader&) override {}
    void Store(kiv::TTaggedWriter&) override {}
    // An unknown number clears the caller's pointer, so an earlier value cannot be taken for the
    // answer.
    void GetDatasource(int32_t number, ComPtr<kiv::IDesignDatasource>& source) override {
        auto it = sources.find(number);
        source = it == sources.end() ? nullptr : it->second;
    }
    void CreateSearchParamMap(ComPtr<kiv::ISearchParamMap>& map) override { map = nullptr; }
    kiv::TParametersList* GetParamsList() override { return nullptr; }
};
class DesignerForm
    : public kivtest::NullDesignerOperations<kiv::TImplements<kiv::TComponentWithInterface, kiv::ICommonDesigner>> {
public:
    ComPtr<DesignModelOf> model{new DesignModelOf};
    void SetModified() override {}
    int32_t GenerateID() override { return 0; }
    // Handed out as a bare IUnknown, so the component has to ask for IDesignDatamodel itself.
    void GetDatamodel(ComPtr<kiv::IUnknown>& datamodel) override {
        datamodel = ComPtr<kiv::IUnknown>(static_cast<kiv::IDesignDatamodel*>(model.Get()));
    }
};

// Reading the bytes gives only the id 6. The source object is looked up later, in Loaded, through
// the designer that owns the component and its datamodel.
TEST_F(BpComponent, LoadedInADesignerItFindsItsSourceThere) {
    // Declared first, so it outlives the local references below; as the owner, it also deletes the
    // component made under it.
    DesignerForm designer;
    const ComPtr<SourceOf> source(new SourceOf(6));
    designer.model->sources[6] = source;
    const Bytes bytes = Item(130, test::I32(6));
    TDtBuildUp* component = Make<TDtBuildUp>(&designer, 2, &bytes);
    component->Loaded();
    EXPECT_EQ(component->GetSource(), source.Get());
    // The same bytes under a plain QObject: loading itself succeeds, and the missing designer is
    // noticed in Loaded.
    TDtBuildUp* orphan = Make<TDtBuildUp>(&form, 3, &bytes);
    try {
        orphan->Loaded();
        // Written out as try and catch because the message is checked as well as the exception's
        // type.
        ADD_FAILURE() << "no assertion";
    } catch (const kiv::EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("CommonDesigner не найден"), std::string::npos) << e.what();
    }
}

// A rowset of the running form: its uid, its parent's, its table and the id of its current row.
class RowsetOf : public kivtest::NullRowsetOperations<kiv::test::CountedDouble<kiv::IDbRowset>> {
public:
    RowsetOf(int32_t u, int32_t p, double t, double row) : uid(u), parentUid(p), table(t), current(row) {}
    int32_t GetUID() noexcept override { return uid; }
    int32_t GetParentUID() noexcept override { return parentUid; }
    void GetTableID(double& id) noexcept override { id = table; }
    // The record is cleared first, so nothing but the row id can carry meaning for the code under
    // test.
    void GetCurrentRowInfo(kiv::TRowInfo& info) noexcept override {
        info = {};
        info.id = current;
    }
    int32_t uid, parentUid;
    double table, current;
};
class ModelOf : public kivtest::NullDatamodelOperations<kiv::test::CountedDouble<kiv::IDatamodel>> {
public:
    std::map<int32_t, ComPtr<RowsetOf>> rowsets;
    // Adding a uid twice replaces the earlier rowset. The arguments read as uid, parent uid, table
    // id and current row id.
    void Add(int32_t uid, int32_t parent, double table, double row) {
        rowsets[uid] = ComPtr<RowsetOf>(new RowsetOf(uid, parent, table, row));
    }
    // The caller receives a reference of its own and must release it, even though the map keeps
    // the rowset as well.
    void GetRowset(int32_t uid, kiv::IDbRowset** out) noexcept override {
        auto it = rowsets.find(uid);
        *out = it == rowsets.end() ? nullptr : it->second.Get();
        if (*out) (*out)->AddRef();
    }
};
// A running form that hands out its datamodel.
class RunningForm : public kiv::TImplements<kiv::TComponentWithInterface, kiv::IDataAccessManager> {
public:
    ComPtr<ModelOf> model{new ModelOf};
    // Returned without an added reference, in contrast to GetRowset above; the form goes on owning
    // the model.
    kiv::IUnknown* GetDatamodel() override { return model.Get(); }
};

struct Message {
    std::string caption, text;
    unsigned flags;
};

// Replaces both ways out of the action, the message box and the viewer, with recorders, so the
// tests run without a window and can check what would have been shown.
class BpRunTimeAction : public BpComponent {
protected:
    void SetUp() override {
        BpComponent::SetUp();
        // The shower is set for the whole program, not per action, and therefore has to be put
        // back afterwards.
        SetBuildUpViewerShower([this](const TBuildUpViewerCall& call) { viewed.push_back(call); });
    }
    // The recorder captures this fixture. Left in place, it would be called on a destroyed object
    // by a later test.
    void TearDown() override { SetBuildUpViewerShower(nullptr); }
    // Prepares the action with id 1 unless another one is passed in. The message box belongs to a
    // single action, so it has to be replaced on the one that will run.
    TBuildUpRtAction& ActionOf(TRtBuildUp& component, TBuildUpRtAction* action = nullptr) {
        if (!action) action = dynamic_cast<TBuildUpRtAction*>(component.GetAction(1));
        action->MessageBox = [this](std::string_view caption, std::string_view text, unsigned flags) {
            shown.push_back({std::string(caption), std::string(text), flags});
            return 1;
        };
        return *action;
    }
    std::vector<Message> shown;
    std::vector<TBuildUpViewerCall> viewed;
};

// The checks run in order: first a chosen source, then a datamodel, then the rowset itself. The
// first two tell the user why nothing happens; the third returns false in silence.
TEST_F(BpRunTimeAction, WithoutASourceOrADatamodelItSaysWhy) {
    // No item 130, so the source id stays 0 and the first check stops the action before the
    // missing datamodel matters.
    const Bytes noSource = Item(128, test::F64(17021));
    TRtBuildUp* plain = Make<TRtBuildUp>(&form, 1, &noSource, true);
    EXPECT_FALSE(ActionOf(*plain).Execute());
    // Has a source id but a plain QObject as owner, which offers no datamodel to take.
    const Bytes withSource = Item(130, test::I32(3));
    TRtBuildUp* unbound = Make<TRtBuildUp>(&form, 2, &withSource, true);
    EXPECT_FALSE(ActionOf(*unbound).Execute());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, "Наработка");
    EXPECT_EQ(shown[0].text, "Не указана таблица для расчета наработки");
    EXPECT_EQ(shown[0].flags, 16u);
    EXPECT_EQ(shown[1].caption, "Наработка");
    EXPECT_EQ(shown[1].text, "Не создана модель данных");
    EXPECT_EQ(shown[1].flags, 16u);
    // A source the datamodel does not have: nothing shown, nothing opened.
    RunningForm running;
    // This owner does hand out a datamodel, but it is empty, so rowset 3 cannot be found. The
    // message count stays at the two from before.
    TRtBuildUp* missing = Make<TRtBuildUp>(&running, 3, &withSource, true);
    ASSERT_TRUE(missing->DataModel);
    EXPECT_FALSE(ActionOf(*missing).Execute());
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_TRUE(viewed.empty());
}

// The record comes from the followed rowset 3 (table 17004, row 7). The path begins one level up
// with rowset 2 (table 17005, row 11) and ends before the parameter source -1.
TEST_F(BpRunTimeAction, TheViewerGetsTheCurrentRecordAndThePathToItsAncestors) {
    RunningForm running;
    // The parameter source (-1) over the owners (2) over the equipment (3), the one the component
    // follows; its sibling (4) is no ancestor.
    running.model->Add(-1, 0, 0, 0);
    running.model->Add(2, -1, 17005, 11);
    running.model->Add(3, 2, 17004, 7);
    running.model->Add(4, 2, 17013, 70);
    // Node id, viewer form id and source uid as the form stores them; they come back in the call
    // as NodeID 17021 and FormID 2, and 3 selects the rowset.
    const Bytes bytes = Cat({Item(128, test::F64(17021)), Item(129, test::I32(2)), Item(130, test::I32(3))});
    TRtBuildUp* component = Make<TRtBuildUp>(&running, 5, &bytes, true);
    TBuildUpRtAction& action = ActionOf(*component);
    EXPECT_TRUE(action.Execute());
    ASSERT_EQ(viewed.size(), 1u);
    const TBuildUpViewerCall& call = viewed[0];
    EXPECT_EQ(call.Kernel, kernel.Get());
    EXPECT_EQ(call.FormID, 2);
    // The viewer gets the action itself as its host. The cast picks that base, whose address may
    // differ from the action's own.
    EXPECT_EQ(call.Host, static_cast<IBuildupSourceHost*>(&action));
    EXPECT_EQ(call.NodeID, 17021);
    EXPECT_EQ(call.TableID, 17004);
    EXPECT_EQ(call.RecID, 7);
    ASSERT_EQ(call.Path.size(), 1u) << "the owners only: the parameter source ends the path";
    EXPECT_EQ(call.Path[0].table_id, 17005);
    EXPECT_EQ(call.Path[0].row_id, 11);
    EXPECT_TRUE(shown.empty());
    // The host's rowsets are those of the component's source.
    kiv::IDbRowset* rowset = nullptr;
    kiv::IDatamodel* datamodel = nullptr;
    // The host answers by table id, not by uid: 17004 is the table of rowset 3. Both out pointers
    // carry references the caller has to release.
    EXPECT_TRUE(action.GetRowSet(17004, &rowset, &datamodel));
    EXPECT_EQ(rowset, running.model->rowsets[3].Get());
    EXPECT_EQ(datamodel, running.model.Get());
    rowset->Release();
    datamodel->Release();
    // A refused table clears the rowset, yet the datamodel is still handed out with a reference,
    // hence the Release after a false result.
    EXPECT_FALSE(action.GetRowSet(0, &rowset, &datamodel));
    EXPECT_EQ(rowset, nullptr);
    datamodel->Release();
    EXPECT_FALSE(action.GetRowSet(17005, &rowset, &datamodel)) << "an ancestor is no rowset of the host";
    datamodel->Release();
}

// A script launch runs through a separate action, made on first request and kept in the same list,
// which grows from one entry to two. Asking again must return the same object.
TEST_F(BpRunTimeAction, TheScriptsExecuteUsesALaunchActionOfItsOwn) {
    RunningForm running;
    // The parent -1 is not in this model, so the path has nothing to list and stays empty.
    running.model->Add(3, -1, 17004, 1);
    const Bytes bytes = Item(130, test::I32(3));
    TRtBuildUp* component = Make<TRtBuildUp>(&running, 5, &bytes, true);
    TBuildUpRtAction* launch = component->GetLaunchAction();
    ASSERT_NE(launch, component->GetAction(1)) << "apart from the list's action";
    EXPECT_EQ(component->GetLaunchAction(), launch) << "made once";
    EXPECT_EQ(component->BuildUpAction.size(), 2u);
    // The launch action is a different object, so the recorder has to be set on it separately.
    ActionOf(*component, launch);
    component->__Execute(nullptr);
    ASSERT_EQ(viewed.size(), 1u);
    // The host is the launch action, which shows that the script did not go through the action
    // from the form's list.
    EXPECT_EQ(viewed[0].Host, static_cast<IBuildupSourceHost*>(launch));
    EXPECT_EQ(viewed[0].RecID, 1);
    EXPECT_TRUE(viewed[0].Path.empty());
}

}  // namespace
}  // namespace buildup
