/*
 * Exercises the design-time metadata tree control from outside: how it reads and writes its tagged
 * byte form, what XML the exporter makes of such bytes, what the inspector and script reflection
 * are told, and how the control places, paints and shields itself on a form. Tests of the stored
 * data start from a hex string that Hex turns into bytes; Loaded passes them through the class
 * factory and Stored asks the control for them again, so a round trip is a plain byte comparison.
 * Services come from a test kernel, and a parameter manager or image list has to be in it before
 * the control is made.
 */
#include "kiv/tree/components/MetatreeControl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "ParameterManagerDouble.h"
#include "platform/ui/ImageList.h"
#include "rtl/core/nodes/NodeXML_Ext.h"
#include "rtl/intf/modules/fd_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

// Steps by three characters, two digits and one separator, so "3c 04" gives 0x3c and 0x04. The
// separator itself is not checked, which means strings joined together must keep exactly one space
// between them. A lone last digit is dropped, an empty string gives no bytes, and std::stoi throws
// on text that is not hex.
std::vector<uint8_t> Hex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 3)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Every property away from its default, in the stored order.
const char kEveryProperty[] =
    "2c 00 2e 01 01 2f 01 00 31 01 03 30 04 02 00 00 00 2a 04 03 00 00 00 16 06 c4 e5 f0 e5 e2 ee "
    "33 08 00 00 00 00 00 00 59 40 35 00 36 04 01 00 00 00 37 04 0c 00 00 00 37 04 0f 00 00 00 "
    "38 03 61 28 29 39 03 62 28 29 3c 04 02 00 00 00 3d 04 03 00 00 00 34 02 aa bb "
    "3a 00 ca 06 01 04 0c 00 00 00 3b 00 ca 00";
// Tag 60 with 0 and tag 61 with 0xffff: these two are written even when nothing was changed, so
// this is the shortest form a control stores.
const char kDefaults[] = "3c 04 00 00 00 00 3d 04 ff ff 00 00";

class MetatreeControl : public ::testing::Test {
protected:
    // Qt needs an application object before the first widget is constructed, and the tests
    // construct their controls only after this has run.
    void SetUp() override { testing::App(); }

    // Loads a control with no owner, so the returned pointer is what frees it. The reader lives on
    // this stack frame, therefore the control must have taken all it needs by the time the factory
    // returns. Bounds are edges, left, top, right and bottom: 10, 20, 210, 170 is a control of 200
    // by 150.
    std::unique_ptr<TDtMetatree> Loaded(const std::vector<uint8_t>& bytes, uint32_t options = 0) {
        TMemoryTaggedReader reader(bytes);
        TCreationEnv env;
        env.header.type_id = kMetatreeControlType;
        env.header.id = 5;
        env.header.bounds = {10, 20, 210, 170};
        env.header.options = options;
        env.reader = &reader;
        return std::unique_ptr<TDtMetatree>(static_cast<TDtMetatree*>(factory->LoadDesignControl(env)));
    }
    // The header is filled by the control during the call, so a caller passes a fresh one and
    // checks it afterwards; the returned bytes hold the properties alone.
    static std::vector<uint8_t> Stored(TDtMetatree& control, TagComponentHeader& header) {
        TMemoryTaggedWriter w;
        control.StoreComponent(header, w);
        return w.ToByteArray();
    }

    // The factory is built from the kernel pointer, so the kernel must stay declared first:
    // members are initialised in order of declaration and destroyed in reverse.
    ComPtr<test::TKernelDouble> kernel = test::MakeKernelDouble();
    ComPtr<TMetatreeClassFactory> factory{new TMetatreeClassFactory(kernel.Get(), nullptr)};
};

// The stored form by its bytes: defaults write only the popup-menu items; every property is
// written in its order and read back as it was; the header carries the bounds, the id and bit 0.
TEST_F(MetatreeControl, StoredFormByGoldenBytes) {
    for (const char* bytes : {kDefaults, kEveryProperty}) {
        SCOPED_TRACE(bytes);
        // Option bit 0 goes in here and must come out in the new header below, since it is not
        // among the stored bytes.
        std::unique_ptr<TDtMetatree> control = Loaded(Hex(bytes), 1);
        TagComponentHeader header;
        EXPECT_EQ(Stored(*control, header), Hex(bytes));
        EXPECT_EQ(header.type_id, 17);
        EXPECT_EQ(header.id, 5);
        EXPECT_EQ(header.options, 1u) << "the quick-access panel";
        EXPECT_EQ(header.bounds.Left, 10);
        EXPECT_EQ(header.bounds.Bottom, 170);
    }
    std::unique_ptr<TDtMetatree> every = Loaded(Hex(kEveryProperty));
    const TMetatreeStoredForm& s = every->stored;
    // Expected values are those of kEveryProperty read item by item: 2c 00 turns the tab stop off,
    // 31 01 03 is bevel kind 3, and 2a 04 03 00 00 00 is border width 3.
    EXPECT_FALSE(s.tabStop);
    EXPECT_EQ(s.bevelInner, 1);
    EXPECT_EQ(s.bevelOuter, 0);
    EXPECT_EQ(s.bevelKind, 3);
    EXPECT_EQ(s.bevelWidth, 2);
    EXPECT_EQ(s.borderWidth, 3);
    // The stored bytes c4 e5 f0 e5 e2 ee are one byte a letter in Windows-1251; the property hands
    // them out as UTF-8.
    EXPECT_EQ(every->GetDescription(), "Дерево");
    EXPECT_EQ(every->RootNode(), 100);
    EXPECT_FALSE(every->LaunchNodes());
    EXPECT_EQ(every->ModalResult(), 1);
    std::vector<int32_t> filter;
    every->NodeFilter()->GetMetedataFilter(filter);
    EXPECT_EQ(filter, (std::vector<int32_t>{12, 15})) << "the loaded node types are the filter's";
    EXPECT_EQ(every->OnSelectNode(), "a()");
    EXPECT_EQ(every->property("RootNode").value<TDesignMetatreeNodeID>().value, 100);
    // Both sides are brought to IUnknown before they are compared, because an object with several
    // bases can have a different address for each of them.
    EXPECT_EQ(every->property("NodeFilter").value<IUnknown*>(), static_cast<IUnknown*>(every->NodeFilter()));
    EXPECT_EQ(every->property("AllowContextMenu").value<QObject*>(), every->AllowContextMenu());
    EXPECT_EQ(every->AllowContextMenu()->property("NodeFilter").value<IUnknown*>(),
              static_cast<IUnknown*>(every->AllowContextMenu()->NodeFilter()));
    EXPECT_EQ(every->property("onDoubleClick").value<TDesignScriptSource>().value, "b()");
    EXPECT_EQ(every->OnDoubleClick(), "b()");
    EXPECT_EQ(every->PopupMenuLayout(), 2);
    EXPECT_EQ(every->PopupMenuItems(), 3);
    EXPECT_TRUE(every->AllowContextMenu()->IsChecked());
    // The context menu has a type list of its own, read from the tag 202 item after tag 58 (01 04
    // 0c 00 00 00), apart from the tree's filter of 12 and 15.
    EXPECT_EQ(every->AllowContextMenu()->option.types, std::vector<int32_t>{12});
    EXPECT_TRUE(every->AllowDragDrop()->IsChecked());
    EXPECT_TRUE(every->AllowDragDrop()->option.types.empty()) << "checked with every type";
    EXPECT_FALSE(every->UseSmartTree());

    // The filter the inspector edits is what is stored.
    every->NodeFilter()->SetMetedataFilter({9});
    every->AllowContextMenu()->SetChecked(false);
    TagComponentHeader header;
    const std::vector<uint8_t> changed = Stored(*every, header);
    TMemoryTaggedReader r(changed);
    TMetatreeStoredForm back;
    back.Load(r);
    EXPECT_EQ(back.nodeFilter, std::vector<int32_t>{9});
    EXPECT_FALSE(back.contextMenu.checked);
}

// Reading: 41 switches AutoSize on; 43, 45 and 50 are passed over; 60 and 61 keep the low byte
// and the low 16 bits; bevel bytes out of range are kept; a context-menu option without its node
// list, or a short item, is an error.
// With a parameter manager the design control makes its synchronisation object in Init; tag 52
// is read and written through it, in its place between 61 and 58; the inspector shows its objects.
TEST_F(MetatreeControl, TheSynchronisationObjectReadsAndWritesTag52) {
    // One list takes the calls of the manager and of the objects it creates, so a comparison with
    // it checks their order as well as their number.
    test::TCalls calls;
    ComPtr<test::TParameterManager> manager{new test::TParameterManager(calls)};
    kernel->components["parameter_manager"] = ComPtr<IUnknown>(static_cast<IParametersFactory*>(manager.Get()));
    // 34 02 61 62 is tag 52 with the text "ab". The tag 58 pair follows it so that a written tag
    // 52 can be seen to land before 58 and not merely at the end.
    const char bytes[] = "3c 04 00 00 00 00 3d 04 ff ff 00 00 34 02 61 62 3a 00 ca 00";
    std::unique_ptr<TDtMetatree> control = Loaded(Hex(bytes));
    EXPECT_EQ(calls, (test::TCalls{"CreateDatasourcesSync", "LoadSync 52 ab"}));
    EXPECT_TRUE(control->stored.syncItems.empty()) << "the object holds them";
    // A value that was not in the loaded bytes: finding 78 79 7a in the result proves that the
    // text is asked from the object at the time of storing.
    manager->lastSync->settings = "xyz";
    TagComponentHeader header;
    EXPECT_EQ(Stored(*control, header), Hex("3c 04 00 00 00 00 3d 04 ff ff 00 00 34 03 78 79 7a 3a 00 ca 00"));
    EXPECT_EQ(control->property("DatasourcesSync").value<QObject*>(), nullptr);
    // A new control makes its own object; Init again keeps it.
    calls.clear();
    TCreationEnv env;
    env.header.type_id = kMetatreeControlType;
    std::unique_ptr<TDtMetatree> created(static_cast<TDtMetatree*>(factory->CreateDesignControl(env)));
    ASSERT_TRUE(created->datasources_sync);
    // A bare pointer kept for comparison; the control holds the reference. A freed object's
    // address can be used again, so the single creation in the call list below is the firmer proof
    // that the second Init made nothing.
    IDatasourceSynchronizer* first = created->datasources_sync.Get();
    created->Init(kernel.Get());
    EXPECT_EQ(created->datasources_sync.Get(), first);
    EXPECT_EQ(created->Columns().Count(), 1) << "one tree column";
    EXPECT_EQ(calls, test::TCalls{"CreateDatasourcesSync"});
}

TEST_F(MetatreeControl, ReadingTheStoredItems) {
    // Tag 60 holds 0x102, whose low byte is 2, and tag 61 holds 0x10003, whose low 16 bits are 3.
    // Tag 46 with 9 comes last here but is written first below, because storing follows its own
    // order and not that of the input.
    TMemoryTaggedReader r(Hex("29 00 2b 01 07 2d 04 05 00 00 00 32 00 3c 04 02 01 00 00 3d 04 03 00 01 00 2e 01 09"));
    TMetatreeStoredForm form;
    form.Load(r);
    EXPECT_TRUE(form.autoSize);
    EXPECT_EQ(form.popupMenuLayout, 2);
    EXPECT_EQ(form.popupMenuItems, 3);
    EXPECT_EQ(form.bevelInner, 9);
    TMemoryTaggedWriter w;
    form.Store(w);
    EXPECT_EQ(w.ToByteArray(), Hex("2e 01 09 3c 04 02 00 00 00 3d 04 03 00 00 00")) << "41 is never written";

    // In turn: tag 58 followed by tag 60 where its tag 202 list is required, a double with four
    // bytes in place of eight, and tag 58 with nothing after it. A new form is used each time, so
    // no case starts from values that a failed load left behind.
    for (const char* broken : {"3a 00 3c 04 00 00 00 00", "33 04 00 00 00 00", "3a 00"}) {
        TMemoryTaggedReader b(Hex(broken));
        TMetatreeStoredForm f;
        EXPECT_THROW(f.Load(b), TaggedReaderException) << broken;
    }
}

TEST_F(MetatreeControl, XmlExport) {
    TXmlStringExporter ex(nullptr);
    factory->DefineTags(17, ex.Exporter().TagDefinitions);
    EXPECT_EQ(ex.Exporter().TagDefinitions.Root, "fc_Metatree");
    // Two items are put in front: tag 45, which the control's own reading skips but the export
    // names TabOrder, and tag 47 with 7, outside its enumeration. Tag 47 comes again in
    // kEveryProperty with 0, so both the out-of-range comment and bvNone are expected. The space
    // that ends the literal keeps Hex in step.
    TMemoryTaggedReader r(Hex(std::string("2d 04 03 00 00 00 2f 01 07 ") + kEveryProperty));
    ex.Exporter().ExportItem("fc_Metatree", r, ex, "", -1);
    // The text is complete in RawData only after the flush, so nothing may read it earlier.
    ex.Flush();
    // Cuts the first line off together with its line break, so that the root element is at
    // position 0 for the check further down.
    const std::string xml = ex.RawData.substr(ex.RawData.find("\r\n") + 2);
    // Each fragment is searched for by itself, so neither the order nor the number of elements is
    // fixed here. The popup menu value 3 comes out as two names, and modal result 1 as mrOk.
    for (const char* line :
         {"<TabOrder>3</TabOrder>", "<BevelOuter><!--Enum=7 out of range[0..3]!--></BevelOuter>", "<TabStopNot/>",
          "<BevelInner>bvLowered</BevelInner>", "<BevelOuter>bvNone</BevelOuter>", "<BevelKind>bkFlat</BevelKind>",
          "<BevelWidth>2</BevelWidth>", "<BorderWidth>3</BorderWidth>", "<Description>Дерево</Description>",
          "<RootNode>100</RootNode>", "<DontLaunch/>", "<ModalResult>mrOk</ModalResult>",
          "<NodeTypeFilter>12</NodeTypeFilter>", "<NodeTypeFilter>15</NodeTypeFilter>",
          "<OnSelectNode>a()</OnSelectNode>", "<OnDoubleClick>b()</OnDoubleClick>",
          "<PopupMenuLayout>2</PopupMenuLayout>", "<PopupMenuItems>piNodeCommands,piRename</PopupMenuItems>"})
        EXPECT_NE(xml.find(line), std::string::npos) << line << "\n" << xml;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // "starts with" test.
    EXPECT_EQ(xml.rfind("<fc_Metatree", 0), 0u) << xml;
    EXPECT_NE(xml.find("<Tag52"), std::string::npos) << "the synchronisation items have no names of their own";
}

TEST_F(MetatreeControl, Inspector) {
    std::unique_ptr<TDtMetatree> control = Loaded(Hex(kDefaults));
    EXPECT_EQ(control->GetObjectName(), "Дерево метаданных");
    control->setObjectName("tree1");
    EXPECT_EQ(control->GetObjectName(), "Дерево метаданных [tree1]");
    const struct {
        const char* set;
        const char* stored;
    } descriptions[] = {{"  Дерево метаданных  ", ""}, {" Склад ", "Склад"}, {"", ""}};
    for (const auto& d : descriptions) {
        control->SetDescription(d.set);
        EXPECT_EQ(control->stored.description, d.stored) << d.set;
    }
    EXPECT_EQ(control->GetDescription(), "Дерево метаданных");

    TPropOptions self;
    // The empty property name asks about the control itself, here for its image.
    control->GetPropOptions("", self);
    EXPECT_EQ(self.image_index, 420);
    const struct {
        const char* name;
        uint32_t flags;
    } props[] = {
        {"VisibleColCount", 1}, {"BorderStyle", 1}, {"DefaultColWidth", 1}, {"OneClickAction", 1}, {"RootNode", 0},
        {"PopupMenuItems", 1},  {"Color", 0}};
    for (const auto& p : props) {
        TPropOptions o;
        // The 77 is there to be overwritten: a control that left the flags alone for a visible
        // property would otherwise pass with the 0 it found.
        o.flags = 77;
        control->GetPropOptions(p.name, o);
        EXPECT_EQ(o.flags, p.flags) << p.name;
    }
    // Flag 1 hides a property. The popup menu items were hidden in the table above because the
    // loaded layout is 0; with layout 2 the same question gives 0.
    control->SetPopupMenuLayout(2);
    TPropOptions custom;
    control->GetPropOptions("PopupMenuItems", custom);
    EXPECT_EQ(custom.flags, 0u) << "shown with the custom layout";

    TTranslationArray labels;
    control->GetTranslations(labels);
    // Stops the test before the fixed indices below, up to 13, could run past the end.
    ASSERT_GE(labels.size(), 14u);
    EXPECT_EQ(labels[0].name, "RootNode");
    EXPECT_EQ(labels[0].translation, "Корневой узел");
    EXPECT_EQ(labels[8].translation, "Использовать панель быстрого доступа (только тонкий клиент)");
    EXPECT_EQ(labels[9].name, "PopupMenuLayout");
    EXPECT_EQ(labels[13].name, "PopupMenuItems");
    EXPECT_EQ(labels[13].translation, "Контекстное меню пункты");

    // The control answers its interfaces through the component lookup, and no others.
    ComPtr<IInspectable> inspectable = QueryObject<IInspectable>(control.get());
    ASSERT_TRUE(inspectable);
    EXPECT_TRUE(QueryObject<IDesignComponent>(control.get()));
    EXPECT_TRUE(QueryObject<IMetatreeNodeHolderComponent>(control.get()));
    EXPECT_FALSE(QueryObject<IComponentFactory>(control.get()));
    ComPtr<IAclProperty> rights = GetAccessRights(control.get());
    ASSERT_TRUE(rights) << "the published access rights";
    TAclPropertyTraits traits;
    rights->GetTraits(traits);
    EXPECT_EQ(traits.editable_permissions, 0x80000000u);
    rights = nullptr;
    inspectable = nullptr;

    // Turns each reflection call into one line of text, so the whole description can be compared
    // as a list. Properties become "name:type" and methods "name(arguments):result".
    struct TConsumer final : TImplements<TInterfacedObject, IReflectionConsumer> {
        void AddProperty(const std::string& n, const std::string& t) override { fields.push_back(n + ":" + t); }
        // A property that is an object with fields of its own is described by a second consumer,
        // of which the first field alone is quoted, giving "selectedNode:Node{ID:Number}". at()
        // throws if the provider names no field.
        void AddProperty(const std::string& n, IReflectionProvider* p) override {
            std::string name;
            p->GetName(name);
            ComPtr<TConsumer> inner(new TConsumer);
            p->GetFields(inner.Get());
            fields.push_back(n + ":" + name + "{" + inner->fields.at(0) + "}");
        }
        void AddProperty(const std::string& n, QObject*) override { fields.push_back(n); }
        void AddMethod(const std::string& n, const std::string& a, const std::string& r) override {
            fields.push_back(n + "(" + a + "):" + r);
        }
        void AddMethod(const std::string& n, const std::string&, IReflectionProvider*) override { fields.push_back(n); }
        void AddBulkFields(const TFieldInfo* f, int32_t last) override {
            // The second argument is the last valid index and not a count, hence the <=; with 0
            // one field is read. The lines look the same as those from the single calls, so the
            // expected list does not tell the two ways apart.
            for (int32_t i = 0; i <= last; ++i)
                fields.push_back(f[i].Kind == fkMethodField ? f[i].Name + "(" + f[i].Arguments + "):" + f[i].FieldType
                                                            : f[i].Name + ":" + f[i].FieldType);
        }
        TScriptType GetScriptType() override { return stJavaScript; }
        std::vector<std::string> fields;
    };
    ComPtr<TConsumer> consumer(new TConsumer);
    std::string name;
    control->GetName(name);
    EXPECT_EQ(name, "Metatree");
    control->GetFields(consumer.Get());
    EXPECT_EQ(consumer->fields,
              (std::vector<std::string>{"enabled:Boolean", "color:Number", "visible:Boolean", "selectedNode:Object",
                                        "changeRootNode(nodeId: Number):void", "selectNodeByID(nodeId: Number):void",
                                        "selectedNode:Node{ID:Number}", "type:Number"}));
}

// A new control keeps its default size at the given position when the bounds are empty.
TEST_F(MetatreeControl, NewControlsTakeTheBoundsOrKeepTheirSize) {
    QWidget form;
    TCreationEnv env;
    // The form becomes the parent and deletes both controls when it goes out of scope, which is
    // why plain pointers are enough.
    env.owner = &form;
    env.header.type_id = 17;
    env.header.id = 3;
    // Right equals left and bottom equals top, so the width and height are 0. The position must
    // still be taken, while the size stays the control's own.
    env.header.bounds = {30, 40, 30, 40};
    auto* placed = static_cast<TDtMetatree*>(factory->CreateDesignControl(env));
    EXPECT_EQ(placed->pos(), QPoint(30, 40));
    EXPECT_GT(placed->width(), 0);
    EXPECT_EQ(placed->parent(), &form);
    EXPECT_EQ(placed->GetID(), 3);
    // Edges again: 101 - 1 gives the width 100 and 52 - 2 the height 50.
    env.header.bounds = {1, 2, 101, 52};
    auto* sized = static_cast<TDtMetatree*>(factory->CreateDesignControl(env));
    EXPECT_EQ(sized->geometry(), QRect(1, 2, 100, 50));
}

// The placeholder draws image 420 of the kernel's image list after the tab order number; a new
// tab order repaints the parent's controls.
TEST_F(MetatreeControl, ThePlaceholderDrawsItsImageAfterTheTabOrder) {
    // Notes the drawing instead of doing it. The QObject base lets the kernel hand the list out as
    // a QObject, and the record is mutable because Draw is const. Entries are index, x, y, not the
    // order of the parameters.
    struct TRecordingList : QObject, platform::TImageList {
        TRecordingList() : TImageList(16, 16) {}
        void Draw(QPainter&, int x, int y, int index, bool) const override { drawn.push_back({index, x, y}); }
        mutable std::vector<std::array<int, 3>> drawn;
    } images;
    struct TImagesKernel : test::TKernelDouble {
        QObject* list = nullptr;
        std::vector<TImageSize> sizes;
        void GetImageList(QObject*& out, TImageSize size) override {
            sizes.push_back(size);
            out = list;
        }
    };
    ComPtr<TImagesKernel> withImages(new TImagesKernel);
    withImages->list = &images;
    // The fixture's factory is bound to a kernel without this image list, so the test needs a
    // factory of its own.
    ComPtr<TMetatreeClassFactory> painting(new TMetatreeClassFactory(withImages.Get(), nullptr));
    QWidget form;
    TCreationEnv env;
    env.owner = &form;
    env.header.type_id = 17;
    env.header.bounds = {0, 0, 200, 100};
    auto* control = static_cast<TDtMetatree*>(painting->CreateDesignControl(env));
    // The list is asked for once, while the control is created, and painting later uses what was
    // obtained then.
    EXPECT_EQ(withImages->sizes, std::vector<TImageSize>{static_cast<TImageSize>(0)});
    control->SetTabOrder(7);
    EXPECT_EQ(control->TabOrder(), 7);
    form.show();
    // Grabbing renders the viewport at once, without waiting for the event loop. Showing the form
    // may have painted already, so the check looks at the last entry and not at the number of
    // them.
    control->viewport()->grab();
    ASSERT_FALSE(images.drawn.empty());
    const int orderWidth = control->fontMetrics().horizontalAdvance("7");
    EXPECT_EQ(control->Columns().Count(), 1) << "the tree column";
    const QRect cell = control->CellRect(0, 0);
    // The image starts 3 pixels plus the width of the order text from the cell's left edge, and 1
    // pixel below its top. With a cell at 0 and a digit 8 pixels wide, x would be 11.
    EXPECT_EQ(images.drawn.back(), (std::array<int, 3>{420, cell.left() + 3 + orderWidth, cell.top() + 1}));
    // Drawn in the first cell alone: one image a paint.
    images.drawn.clear();
    control->viewport()->grab();
    EXPECT_EQ(images.drawn.size(), 1u);
}

// In the form designer the designer takes the control's events before the grid does.
TEST_F(MetatreeControl, TheFormDesignerTakesTheEventsFirst) {
    // Lives on the stack, so AddRef and Release count nothing and must not delete it.
    // QueryInterface knows just the designer interface and IUnknown.
    struct TDesignerWindow : QWidget, IFormDesigner {
        HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
            const bool mine = iid == IFormDesigner::IID || iid == IUnknown::IID;
            *out = mine ? static_cast<IFormDesigner*>(this) : nullptr;
            return mine ? S_OK : E_NOINTERFACE;
        }
        uint32_t AddRef() noexcept override { return 1; }
        uint32_t Release() noexcept override { return 1; }
        // Returning true claims the message and keeps it from the control. Presses alone are
        // claimed and noted, so painting and showing still work as usual.
        bool IsDesignMsg(QObject* control, QEvent& message) override {
            if (message.type() == QEvent::MouseButtonPress) asked.push_back(control);
            return message.type() == QEvent::MouseButtonPress;
        }
        std::vector<QObject*> asked;
    } designer;
    TCreationEnv env;
    env.owner = &designer;
    env.header.type_id = 17;
    env.header.bounds = {0, 0, 200, 100};
    auto* control = static_cast<TDtMetatree*>(factory->CreateDesignControl(env));
    designer.show();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(50, 50), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Mouse events of a scrolling widget arrive at its viewport, so the press is sent there; the
    // designer must nevertheless be asked about the control itself.
    QApplication::sendEvent(control->viewport(), &press);
    EXPECT_EQ(designer.asked, std::vector<QObject*>{control});
    EXPECT_FALSE(control->hasFocus()) << "the grid never saw the press";
}

TEST_F(MetatreeControl, AnEmptyTypeListHoldsEveryType) {
    // This is the rule behind an option that is checked with an empty list, like the drag-and-drop
    // option in the stored form test.
    EXPECT_TRUE(TypeInList({}, 12));
    EXPECT_TRUE(TypeInList({3, 12}, 12));
    EXPECT_FALSE(TypeInList({3}, 12));
}

}  // namespace
}  // namespace kiv
