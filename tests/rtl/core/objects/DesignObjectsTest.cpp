/*
 * Feeds hand-built tagged streams to TLoadedList and checks the components and descriptions that
 * come out, then checks the annotations, action providers, inspector defaults and factory bases
 * that design components rely on. Stream() writes the items and LoadComponents::Load() reads them
 * back, with TManager making the objects and TContainer recording them. The annotated classes
 * serve both halves: the loader creates TDesignEdit, and the action tests run on its descendant
 * TMemoEdit. Components are made with new under a QObject owner, while the counted doubles are
 * held by ComPtr.
 */
#include "rtl/core/objects/DesignObjects.h"

#include <gtest/gtest.h>

#include <QMetaProperty>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../KernelDouble.h"
#include "../../tools/TempLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using test::TempLog;

// A design component with published properties, their annotations and two actions.
class TDesignEdit : public TImplements<TComponentWithInterface, IDesignComponent, IDescribable> {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_CLASSINFO("OI:Caption", "1,5,7,9")
    Q_CLASSINFO("TR:Caption", "Заголовок")
    Q_CLASSINFO("ComponentAction:Clear", "3,Очистить")
    Q_CLASSINFO("ComponentAction:Fill", "4,Заполнить")

public:
    TDesignEdit(QObject* owner, int32_t id) : TImplements(owner), id_(id) {}

    QString Caption() const { return caption_; }
    void SetCaption(const QString& c) { caption_ = c; }
    int Width() const { return width_; }
    void SetWidth(int w) { width_ = w; }

    Q_INVOKABLE void Clear() { caption_.clear(); }
    Q_INVOKABLE void Fill() { caption_ = "filled"; }
    // Invokable but not annotated: the count of three actions on TMemoEdit shows that Q_INVOKABLE
    // alone does not make a method an action.
    Q_INVOKABLE void NoAction() {}

    int32_t GetID() override { return id_; }
    void StoreComponent(TagComponentHeader&, TTaggedWriter&) override {}
    std::string GetDescription() override { return "Поле"; }
    void SetDescription(const std::string&) override {}

private:
    int32_t id_;
    QString caption_;
    int width_ = 0;
};

// Inherits the annotations and actions and adds one of its own, listed before them.
class TMemoEdit : public TDesignEdit {
    Q_OBJECT
    Q_CLASSINFO("ComponentAction:Wrap", "9,Перенос")

public:
    using TDesignEdit::TDesignEdit;
    Q_INVOKABLE void Wrap() { ++wraps; }
    int wraps = 0;
};

// Lacks IDesignComponent, which the constructor of TDesignComponentActionProvider insists on.
class TPlain : public TComponentWithInterface {
    Q_OBJECT
public:
    using TComponentWithInterface::TComponentWithInterface;
};

// Has IDesignComponent but no annotations, so a design provider accepts it and lists zero actions.
class TPlainDesign : public TImplements<TComponentWithInterface, IDesignComponent> {
    Q_OBJECT
public:
    using TImplements::TImplements;
    int32_t GetID() override { return 1; }
    void StoreComponent(TagComponentHeader&, TTaggedWriter&) override {}
};

// Makes a TDesignEdit of every header whose type is 1, with the caption of its content's tag 1;
// type 2 fails, any other type gives nothing.
class TManager : public TImplements<TInterfacedObject, IComponentManager> {
public:
    QObject* CreateComponent(TCreationEnv& env) override {
        // Recorded before the type is looked at, so a component that fails or is not made leaves
        // its mask here too.
        masks.push_back(env.access_mask);
        if (env.header.type_id == 2) throw std::runtime_error("no such component");
        if (env.header.type_id != 1) return nullptr;
        auto* edit = new TDesignEdit(env.owner, env.header.id);
        // Just the first tag of the content is looked at; content starting with another tag leaves
        // the caption empty. setProperty goes through the meta-object and so ends in SetCaption.
        if (env.reader->NextTag() == 1) edit->setProperty("Caption", QString::fromStdString(env.reader->GetString()));
        return edit;
    }
    std::vector<uint32_t> masks;
};

class TContainer : public TImplements<TInterfacedObject, ILoadComponentContainer> {
public:
    // Keeps the bare pointer. The components belong to the QObject owner passed to Load(), so
    // nothing is deleted here.
    void AddComponent(QObject* component) override { added.push_back(component); }
    std::vector<QObject*> added;
};

// One component of a container's stream.
struct TStored {
    int32_t type = 1;
    int32_t id = 0;
    std::string caption;
    std::u16string name;
    int64_t mask = -1;  // -1: no access-mask item
    bool withAction = false;
    bool withEnd = true;
};

// Writes the components one after another: header in item 20, content in 202, then the optional
// items, and 21 to close. With nameFirst a name item comes before any header, when there is no
// component it could belong to.
std::vector<uint8_t> Stream(const std::vector<TStored>& components, bool nameFirst = false) {
    return WithTaggedWriter([&](TTaggedWriter& w) {
        if (nameFirst) w.PutAnsi(13, std::u16string(u"Orphan"));
        for (const TStored& c : components) {
            TagComponentHeader header;
            header.type_id = c.type;
            header.id = c.id;
            header.bounds = {1, 2, 3, 4};
            w.PutRaw(20, &header, sizeof header);
            // The content is a tagged stream of its own nested in item 202, so its tag 1 is
            // separate from the outer tags. TManager reads it through env.reader.
            TMemoryTaggedWriter content;
            content.PutString(1, c.caption);
            w.PutStream(202, content);
            // The field is 64 bits wide so that -1 can mean "no item" while the whole uint32_t
            // range stays usable; a mask of 0 is still written.
            if (c.mask >= 0) w.PutUint(156, static_cast<uint32_t>(c.mask));
            w.PutInt(77, 1);  // an item the list does not know
            if (!c.name.empty()) w.PutAnsi(13, c.name);
            if (c.withAction) {
                TagAction action{c.id, 2, 3};
                // The length is the constant for the stored form, not sizeof action, so the stream
                // does not follow the size of the struct in memory.
                w.PutRaw(19, &action, kStoredTagActionSize);
                w.PutInt(31, 12);
            }
            // Closes the component. Without this item the object is still made and named, but its
            // entry in the list stays empty.
            if (c.withEnd) w.PutEmpty(21);
        }
    });
}

class LoadComponents : public ::testing::Test {
protected:
    void Load(const std::vector<uint8_t>& bytes) {
        TMemoryTaggedReader reader(bytes.data(), bytes.size());
        // 0x55 is the mask for components without an item 156. A stored mask replaces it, which is
        // why the first test sees 0x0F for component 10 and 0x55 for component 11.
        list.LoadComponents(reader, manager.Get(), 0x55, container.Get(), &owner);
    }
    // at() throws when the index is missing and qobject_cast gives null for an object of another
    // class, so neither mistake passes as a TDesignEdit.
    TDesignEdit* Edit(int index) { return qobject_cast<TDesignEdit*>(container->added.at(index)); }

    TempLog log;
    // Members are destroyed in reverse order, so the list and the container, which hold pointers
    // to the components, go before this owner deletes them.
    QObject owner;
    ComPtr<TManager> manager{new TManager};
    ComPtr<TContainer> container{new TContainer};
    TLoadedList list;
};

TEST_F(LoadComponents, EachComponentIsMadeNamedAndDescribed) {
    Load(Stream({{1, 10, "Имя", u"Edit1", 0x0F, true, true}, {1, 11, "Фамилия", u"Edit2", -1, false, true}}));
    ASSERT_EQ(container->added.size(), 2u);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(manager->masks, (std::vector<uint32_t>{0x0F, 0x55}));

    const TComponentDesc* first = list.Get(0);
    EXPECT_EQ(first->id, 10);
    EXPECT_EQ(first->Component, Edit(0));
    EXPECT_EQ(first->AccessMask, 0x0Fu);
    EXPECT_TRUE(first->ActionLoaded);
    EXPECT_EQ(first->Action.component_id, 10);
    EXPECT_EQ(first->Action.action_id, 3);
    EXPECT_EQ(first->popupmenu_id, 12);
    EXPECT_EQ(Edit(0)->objectName(), "Edit1");
    EXPECT_EQ(Edit(0)->parent(), &owner);

    // Looked up by the id from the header, not by position: id 11 is at index 1, and an id that
    // was not stored gives null.
    const TComponentDesc* second = list.ByID(11);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->AccessMask, 0x55u);
    EXPECT_FALSE(second->ActionLoaded);
    EXPECT_EQ(Edit(1)->objectName(), "Edit2");
    EXPECT_EQ(list.ByID(12), nullptr);
}

// What a designer and the inspector do with a loaded component: its published properties by name.
TEST_F(LoadComponents, PublishedPropertiesAreReadAndWrittenByName) {
    Load(Stream({{1, 10, "Имя", u"Edit1"}}));
    QObject* edit = list.Get(0)->Component;
    EXPECT_EQ(edit->property("Caption").toString(), "Имя");
    // setProperty returns true just for a property declared with Q_PROPERTY. An unknown name would
    // become a dynamic property and return false, so the result shows that Width is published.
    EXPECT_TRUE(edit->setProperty("Width", 40));
    EXPECT_EQ(edit->property("Width").toInt(), 40);
    EXPECT_EQ(Edit(0)->Width(), 40);

    const QMetaObject* meta = edit->metaObject();
    int caption = meta->indexOfProperty("Caption");
    ASSERT_GE(caption, 0);
    EXPECT_TRUE(meta->property(caption).write(edit, QString("Новый")));
    EXPECT_EQ(Edit(0)->Caption(), "Новый");
    EXPECT_EQ(meta->indexOfProperty("Height"), -1);
}

TEST_F(LoadComponents, WithoutAnEndItemTheComponentsAreMadeButTheirItemsStayEmpty) {
    // The second header arrives while the first component is still open. Each name must still
    // reach its own object.
    TStored a{1, 10, "a", u"Edit1"}, b{1, 11, "b", u"Edit2"};
    a.withEnd = b.withEnd = false;
    Load(Stream({a, b}));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(Edit(0)->objectName(), "Edit1");
    EXPECT_EQ(Edit(1)->objectName(), "Edit2");
    // Count() includes entries that were not filled, so code walking the list has to test
    // Component for null before using it.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(list.Get(i)->id, 0);
        EXPECT_EQ(list.Get(i)->Component, nullptr);
    }
}

TEST_F(LoadComponents, ANameBeforeAnyComponentChangesNothing) {
    // The component's own name is empty and therefore not written, which leaves "Orphan" as the
    // one name in the stream. Any name on the component would have come from there.
    Load(Stream({{1, 10, "a", u""}}, true));
    ASSERT_EQ(container->added.size(), 1u);
    EXPECT_EQ(Edit(0)->objectName(), "");
}

TEST_F(LoadComponents, AFailingComponentIsLoggedAndTheOthersAreRead) {
    Load(Stream({{2, 10, "bad", u"Bad"}, {1, 11, "good", u"Good"}}));
    // The failed component leaves no entry, not even an empty one, so the good component is at
    // index 0 in both the list and the container.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->id, 11);
    EXPECT_EQ(Edit(0)->objectName(), "Good");
    // The exception does not leave LoadComponents(); its text goes to the error log and reading
    // goes on with the next header.
    EXPECT_NE(TempLog::Read(log.LogFolder() + "Kiv.err").find("no such component"), std::string::npos);
}

// A component the manager does not make must not overwrite the item of the one before it.
TEST_F(LoadComponents, AComponentNotMadeLeavesTheItemBeforeIt) {
    // Type 3 makes TManager return null, yet its name, action and end items still follow in the
    // stream. They must be dropped: applied to the component before, they would rename Edit1 to
    // "Skipped" and turn id 10 into 11.
    Load(Stream({{1, 10, "a", u"Edit1", -1, true}, {3, 11, "", u"Skipped", -1, true}}));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->id, 10);
    EXPECT_EQ(list.Get(0)->Component, Edit(0));
    EXPECT_EQ(Edit(0)->objectName(), "Edit1");
}

TEST(DesignAnnotations, PropertiesCarryInspectorOptionsAndDisplayNames) {
    std::optional<OI> oi = FindOI(TMemoEdit::staticMetaObject, "Caption");  // inherited
    ASSERT_TRUE(oi);
    TPropOptions options;
    oi->AssignTo(options);
    // The annotation "1,5,7,9" is read by position: 1 is the flags, 5 the image index, and the
    // remaining 7 and 9 are the overlay images.
    EXPECT_EQ(options.flags, 1u);
    EXPECT_EQ(options.image_index, 5);
    EXPECT_EQ(options.overlay_images, (std::vector<int32_t>{7, 9}));
    EXPECT_FALSE(FindOI(TDesignEdit::staticMetaObject, "Width"));

    std::optional<TR> tr = FindTR(TDesignEdit::staticMetaObject, "Caption");
    ASSERT_TRUE(tr);
    EXPECT_EQ(tr->translation, "Заголовок");
    EXPECT_FALSE(FindTR(TDesignEdit::staticMetaObject, "Width"));

    OI bare(6);
    EXPECT_EQ(bare.image_index, 0);
    EXPECT_TRUE(bare.overlay_images.empty());
}

class Actions : public ::testing::Test {
protected:
    QObject owner;
    // The owner has to be declared above this member, because the initializer passes its address.
    // It also deletes the component when the fixture goes.
    TMemoEdit* memo = new TMemoEdit(&owner, 42);
};

TEST_F(Actions, DesignActionsComeFromTheAnnotatedMethodsMostDerivedFirst) {
    auto* provider = new TDesignComponentActionProvider(memo);
    ASSERT_EQ(provider->GetActionCount(), 3);
    std::vector<int32_t> ids;
    for (int i = 0; i < 3; ++i) {
        TActionInfo info;
        provider->GetActionInfo(i, info);
        ids.push_back(info.id);
    }
    // Qt numbers class infos from the base class up, so a plain walk by index would give {3, 4,
    // 9}. The provider puts the class's own Wrap first and then the inherited Clear and Fill in
    // the order they are declared.
    EXPECT_EQ(ids, (std::vector<int32_t>{9, 3, 4}));

    TActionInfo info;
    // "3,Очистить" splits into the id and the name, and the name serves as the hint too. With no
    // image in the annotation the index is -1, not 0, which would be a valid index.
    provider->GetActionInfoByID(3, info);
    EXPECT_EQ(info.name, "Очистить");
    EXPECT_EQ(info.hint, "Очистить");
    EXPECT_EQ(info.image_index, -1);
    EXPECT_EQ(info.images, nullptr);

    TActionInfo untouched;
    untouched.name = "kept";
    // An unknown id leaves the caller's struct as it was and returns nothing to tell so. A caller
    // that needs to know can test GetActionByID() for null.
    provider->GetActionInfoByID(5, untouched);
    EXPECT_EQ(untouched.name, "kept");
    EXPECT_EQ(provider->GetActionByID(5), nullptr);
    // Index and id are separate numberings: action 4 sits at index 2, and both lookups must give
    // the same object. The action is a child of the provider and so is deleted with it.
    EXPECT_EQ(provider->GetActionByID(4), provider->GetAction(2));
    EXPECT_EQ(provider->GetAction(2)->parent(), provider);
}

TEST_F(Actions, ADesignActionNamesItsComponentAndStoresItsReference) {
    auto* provider = new TDesignComponentActionProvider(memo);
    // The cast is unchecked; it holds because the design provider makes its actions as
    // TDesignAction.
    auto* action = static_cast<TDesignComponentActionProvider::TDesignAction*>(provider->GetActionByID(9));
    TagAction tag = action->GetActionTag();
    EXPECT_EQ(tag.component_id, 42);
    EXPECT_EQ(tag.namespace_, 2);
    EXPECT_EQ(tag.action_id, 9);
    // Built from the component's GetDescription() and, in brackets, the action's name from the
    // annotation.
    EXPECT_EQ(action->GetObjectName(), "Поле [Перенос]");
    TPropOptions options;
    action->GetPropOptions("Caption", options);
    EXPECT_EQ(options.flags, 1u);
    EXPECT_FALSE(action->Execute());  // design actions are not run
}

TEST_F(Actions, AComponentWithoutAnnotatedMethodsHasNoActions) {
    auto* plain = new TPlainDesign(&owner);
    auto* provider = new TDesignComponentActionProvider(plain);
    EXPECT_EQ(provider->GetActionCount(), 0);
    EXPECT_EQ(provider->GetActionByID(3), nullptr);
}

TEST_F(Actions, ADesignProviderNeedsADesignComponent) {
    auto* plain = new TPlain(&owner);
    // The braces matter: with parentheses the statement would declare a variable named plain
    // instead of constructing a provider from it.
    EXPECT_THROW(TDesignComponentActionProvider{plain}, EAssertionFailed);
}

TEST_F(Actions, RuntimeActionsCallTheComponentsMethod) {
    auto* provider = new TRuntimeComponentActionProvider(memo);
    // In this provider GetAction() takes the action's id, while in the design provider it takes an
    // index. 9 finds Wrap although there are just three actions, and 5 finds nothing.
    auto* wrap = static_cast<TComponentActionProvider::TAction*>(provider->GetAction(9));
    ASSERT_NE(wrap, nullptr);
    EXPECT_TRUE(wrap->Execute());
    EXPECT_TRUE(wrap->Execute());
    EXPECT_EQ(memo->wraps, 2);
    memo->SetCaption("x");
    // Fill is declared in the base class, so this also covers calling an inherited method through
    // its annotation.
    EXPECT_TRUE(static_cast<TComponentActionProvider::TAction*>(provider->GetAction(4))->Execute());
    EXPECT_EQ(memo->Caption(), "filled");
    EXPECT_EQ(provider->GetAction(5), nullptr);
}

TEST(InspectableObject, AnswersTheInspectorWithDefaultsAndIsNotFreedByItsCount) {
    TempLog log;
    TInspectableObject object;
    ComPtr<IInspectable> inspectable = ComPtr<IUnknown>(static_cast<IInspectable*>(&object)).As<IInspectable>();
    ASSERT_TRUE(inspectable);
    // The temporary IUnknown pointer has given its reference back by the end of its statement,
    // leaving the one that As() obtained.
    EXPECT_EQ(object.RefCount(), 1);
    EXPECT_EQ(inspectable->GetObjectName(), "");
    TTranslationArray translations;
    inspectable->GetTranslations(translations);
    EXPECT_TRUE(translations.empty());
    TPropOptions options;
    // Set beforehand so that a default which cleared or overwrote the options would show.
    options.flags = 3;
    inspectable->GetPropOptions("Caption", options);
    EXPECT_EQ(options.flags, 3u);
    EXPECT_EQ(inspectable->GetPropObject("Caption"), nullptr);
    inspectable.Reset();
    // The object lives on the stack, so reaching zero must not delete it, unlike the counted
    // factories further down.
    EXPECT_EQ(object.RefCount(), 0);
}

class TEditor : public TPropertyEditor {};

TEST(PropertyEditorFactory, CallsItsFunctionWithTheKeptKernelAndTheEnvironment) {
    ComPtr<test::TKernelDouble> kernel = test::MakeKernelDouble();
    IKivoraKernel* seenKernel = nullptr;
    std::string seenProperty;
    ComPtr<IPropertyEditor> editor(new TEditor);
    // The function captures locals by reference. They are declared before the factory and so
    // outlive it.
    ComPtr<IPropertyEditorFactory> factory =
        PropertyEditorFactory(kernel.Get(), [&](IKivoraKernel* k, const TPropertyEditorEnv& env) {
            seenKernel = k;
            seenProperty = env.prop_name;
            return editor;
        });
    TPropertyEditorEnv env;
    env.prop_name = "Caption";
    EXPECT_EQ(factory->CreatePropertyEditor(env), editor);
    EXPECT_EQ(seenKernel, static_cast<IKivoraKernel*>(kernel.Get()));
    EXPECT_EQ(seenProperty, "Caption");
}

// Factories that make nothing: what is under test is their bases.
class TNoComponents final : public TComponentFactory {
public:
    using TComponentFactory::TComponentFactory;
    QObject* LoadRuntimeComponent(TCreationEnv&) override { return nullptr; }
    QObject* LoadDesignComponent(TCreationEnv&) override { return nullptr; }
    QObject* CreateDesignComponent(TCreationEnv&) override { return nullptr; }
};
class TNoControls final : public TControlFactory {
public:
    QObject* LoadRuntimeControl(TCreationEnv&) override { return nullptr; }
    QObject* LoadDesignControl(TCreationEnv&) override { return nullptr; }
    QObject* CreateDesignControl(TCreationEnv&) override { return nullptr; }
};

// The module factory bases answer their interface, live by their count, and the component factory
// holds its kernel for as long as it lives.
TEST(ModuleFactories, AnswerTheirInterfaceAndHoldTheKernel) {
    ComPtr<test::TKernelDouble> kernel = test::MakeKernelDouble();
    // A baseline, so that the test does not depend on how many references the double starts with.
    const int kernelRefs = kernel->RefCount();
    ComPtr<IComponentFactory> components(new TNoComponents(kernel.Get()));
    EXPECT_EQ(kernel->RefCount(), kernelRefs + 1);
    EXPECT_EQ(static_cast<TComponentFactory*>(components.Get())->Kernel(), static_cast<IKivoraKernel*>(kernel.Get()));
    EXPECT_EQ(ComPtr<IUnknown>(components).As<IComponentFactory>(), components);
    // Drops the last reference to the factory, whose destruction must give the kernel's reference
    // back.
    components = nullptr;
    EXPECT_EQ(kernel->RefCount(), kernelRefs);

    ComPtr<IControlFactory> controls(new TNoControls);
    EXPECT_EQ(ComPtr<IUnknown>(controls).As<IControlFactory>(), controls);
    EXPECT_EQ(ComPtr<IUnknown>(controls).As<IComponentFactory>(), nullptr);
    ComPtr<IPropertyEditor> editor(new TEditor);
    EXPECT_EQ(ComPtr<IUnknown>(editor).As<IPropertyEditor>(), editor);
}

}  // namespace
}  // namespace kiv

#include "DesignObjectsTest.moc"
