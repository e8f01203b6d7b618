// The text items and what they carry: hyperlinks, scheme links and parameter items, their records
// in the body, their setters, interfaces, inspector answers and menu entries.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../../rtl/KernelDouble.h"
#include "../../../kiv/StartDoubles.h"
#include "../MenuRecorder.h"
#include "DocumentBuilder.h"
#include "modules/pagora/model/dd_items.h"
#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/model/dd_utils.h"
#include "rtl/tools/text/Base64.h"

namespace pagora::test {

namespace {

// A tree that knows some nodes and their commands, and records the nodes it shows.
class TLinkTree : public kiv::test::TKnownTree {
public:
    // All that the tree knows. An id without an entry here is a node it cannot read, such as 999
    // in the reading test.
    std::map<double, kiv::TKivNodeInfo> nodes;
    std::map<double, kiv::TKivNodeActionArray> actions;

    // For an unknown id the answer is false and info stays as the caller passed it. The options
    // are ignored.
    bool GetNodeInfo(double id, kiv::TKivNodeInfo& info, kiv::tmOptions) override {
        const auto it = nodes.find(id);
        if (it == nodes.end()) return false;
        info = it->second;
        return true;
    }
    // An id without commands gets an empty list, which operator[] also adds to the map.
    kiv::TKivNodeActionArray GetNodeActions(double id) override { return actions[id]; }
};

// A data source of a parameter datamodel with the fields a test gives it.
class TFieldsSource : public kiv::TImplements<kiv::TInterfacedObject, kiv::IDesignDatasource> {
public:
    std::map<int32_t, std::string> fields;
    // The tests see this number again as the item's DatasourceID.
    int32_t GetID() override { return 77; }
    // Fills in just the id and the name, and leaves info alone when the field is unknown.
    bool GetFieldInfo(int32_t id, kiv::TDesignDataSourceFieldInfo& info) override {
        const auto it = fields.find(id);
        if (it == fields.end()) return false;
        info.id = id;
        info.field_name = it->second;
        return true;
    }
};

// Joins a document to a kernel double whose tree knows node 55. A test makes a link with Link,
// puts it into the document with AddLinkItem and compares Body with the bytes BodyOf builds from a
// record put by hand. Read then loads such bytes back, and LinkOf gets the link that was read.
class DocumentLinks : public ::testing::Test {
public:
    void SetUp() override {
        kiv::TKivNodeInfo form;
        form.NodeID = 55;
        form.NodeTypeID = 11;
        form.Text = "Форма заказов";
        tree->nodes[55] = form;
        tree->actions[55] = {{1, "forms", "Открыть"}, {5, "forms", "Редактировать"}};
        // The link code finds the tree as the kernel's component "metabase". The cast names the
        // base through which the tree is turned into an IUnknown. The test of following a node
        // link registers the same tree again through ITreeBrowser.
        kernel->components["metabase"] = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::ITreeManipulator*>(tree.Get()));
    }

    kiv::ComPtr<TLinkTree> tree{new TLinkTree};
    kiv::ComPtr<kiv::test::TKernelDouble> kernel{new kiv::test::TKernelDouble};
    // Declared after the kernel because its initializer uses it. Members are destroyed in reverse
    // order, so the document goes before the kernel and the tree.
    TDocumentText doc{kernel.Get()};

    // Node 0 is the document itself, -1 an outside address, and another id is looked up in the
    // tree. With no text given, a node the tree can read lends the link its name.
    kiv::ComPtr<TDocumentHyperLinkItem> Link(double node, const std::string& text = {}) {
        return kiv::ComPtr<TDocumentHyperLinkItem>(new TDocumentHyperLinkItem(kernel.Get(), &doc, node, text));
    }
    // A text item carrying the link, appended to the document.
    TDocumentTextItem& AddLinkItem(IDocumentItem* link, const std::string& text, int32_t style = 4, int32_t para = 0) {
        // An item that carries a link must be given a kernel; its constructor throws without one.
        auto item = std::make_unique<TDocumentTextItem>(&doc.Items(), kernel.Get(), link);
        item->SetText(text);
        item->StyleNo = style;
        item->ParaNo = para;
        item->SameAsPrev = false;
        // The list takes the item over, so the returned reference is good only until the list is
        // cleared or read anew.
        return static_cast<TDocumentTextItem&>(doc.Items().AddItem(std::move(item)));
    }
    // The body's bytes of the document.
    std::vector<uint8_t> Body() {
        // Writes the body section alone, with no signature and no sheet, which is the form that
        // BodyOf builds and Read takes.
        kiv::TMemoryTaggedWriter writer;
        StoreDocumentBody(1, writer, doc.Items());
        return writer.ToByteArray();
    }
    // A body of one entry of that kind with the record.
    static std::vector<uint8_t> BodyOf(kiv::TBinTag kind, kiv::TMemoryTaggedWriter& record) {
        // There are two layers, each a tag followed by a stream: the entry's kind with its record
        // inside, and tag 1 with the whole body outside.
        kiv::TMemoryTaggedWriter body;
        body.PutEmpty(kind);
        body.PutStream(record);
        kiv::TMemoryTaggedWriter outer;
        outer.PutEmpty(1);
        outer.PutStream(body);
        return outer.ToByteArray();
    }
    // The body bytes read into the document.
    void Read(const std::vector<uint8_t>& body) {
        // The first NextTag meets tag 1 of the section, the second the stream after it. The loader
        // gets the opened stream, so it sees the entries without the layer around them.
        kiv::TMemoryTaggedReader outer(body.data(), body.size());
        outer.NextTag();
        outer.NextTag();
        std::unique_ptr<kiv::TMemoryTaggedReader> stream;
        outer.GetStream(kiv::TagStream, stream);
        LoadDocumentBody(&doc, *stream, doc.Items(), true, kernel.Get());
    }
    // Meant for an item known to carry a hyperlink. An item that is not a TDocumentTextItem makes
    // the reference cast throw, which fails the test.
    TDocumentHyperLinkItem& LinkOf(size_t index) {
        auto& item = dynamic_cast<TDocumentTextItem&>(doc.Items().Item(index));
        return *dynamic_cast<TDocumentHyperLinkItem*>(item.AttachedItem());
    }
};

}  // namespace

TEST_F(DocumentLinks, HyperlinkRecordsAreTheTabledFieldsAndReadBackTheSame) {
    struct Case {
        const char* what;
        // Makes the link to be written; the record after it is what must come out, and the values
        // after that are what reading the record must give.
        std::function<kiv::ComPtr<TDocumentHyperLinkItem>(DocumentLinks&)> make;
        std::function<void(kiv::TMemoryTaggedWriter&)> record;
        double node;
        int32_t action, anchor;
        std::string address;
        // Written back as read (a command 0 is not stored, so it reads back as 1).
        bool stable = true;
    };
    const Case cases[] = {
        {"the document itself: no node, no command",
         [](DocumentLinks& t) {
             // For node 0 the record has neither tag 151 nor tag 5; the anchor 3 goes out as tag
             // 9.
             auto link = t.Link(0);
             link->SetAnchor(3);
             return link;
         },
         [](kiv::TMemoryTaggedWriter& r) {
             r.PutInt(9, 3);
             r.PutString(4, "к началу");
             r.PutInt(8, 4);
             r.PutEmpty(7);
             r.PutInt(6, 0);
         },
         0, 1, 3, ""},
        {"a node with its command",
         [](DocumentLinks& t) {
             // A node's record starts with its id and the command. The anchor is -1 here, so there
             // is no tag 9.
             auto link = t.Link(55);
             link->SetNodeAction(5);
             return link;
         },
         [](kiv::TMemoryTaggedWriter& r) {
             r.PutDouble(151, 55);
             r.PutInt(5, 5);
             r.PutString(4, "к началу");
             r.PutInt(8, 4);
             r.PutEmpty(7);
             r.PutInt(6, 0);
         },
         55, 5, -1, ""},
        {"a node with command 0: no tag 5",
         [](DocumentLinks& t) {
             // The record lacks tag 5 and is read with command 1, so writing it again would add
             // tag 5 and no longer match. That is why the case ends with false.
             auto link = t.Link(55);
             link->SetNodeAction(0);
             return link;
         },
         [](kiv::TMemoryTaggedWriter& r) {
             r.PutDouble(151, 55);
             r.PutString(4, "к началу");
             r.PutInt(8, 4);
             r.PutEmpty(7);
             r.PutInt(6, 0);
         },
         55, 1, -1, "", false},
        {"an outside address: node -1, command 1 and the address",
         [](DocumentLinks& t) {
             // The link is made for node 0, but setting the address moves it to node -1, and the
             // record shows that. The address is the last field, after the text and its style.
             auto link = t.Link(0);
             link->SetExtLink("https://example.org/a?b=1");
             return link;
         },
         [](kiv::TMemoryTaggedWriter& r) {
             r.PutDouble(151, -1);
             r.PutInt(5, 1);
             r.PutString(4, "к началу");
             r.PutInt(8, 4);
             r.PutEmpty(7);
             r.PutInt(6, 0);
             r.PutString(10, "https://example.org/a?b=1");
         },
         -1, 1, -1, "https://example.org/a?b=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc.Items().Clear();
        auto link = c.make(*this);
        AddLinkItem(link.Get(), "к началу");
        kiv::TMemoryTaggedWriter record;
        c.record(record);
        const auto golden = BodyOf(4, record);
        // The expected bytes are put tag by tag, so the writer and the reader are each held to the
        // record itself. A mistake that both shared would pass a mere round trip.
        EXPECT_EQ(Hex(Body()), Hex(golden));
        Read(golden);
        ASSERT_EQ(doc.Items().ItemCount(), 1u);
        const TDocumentHyperLinkItem& read = LinkOf(0);
        EXPECT_EQ(read.HelpNode(), c.node);
        EXPECT_EQ(read.NodeAction(), c.action);
        EXPECT_EQ(read.Anchor(), c.anchor);
        EXPECT_EQ(read.ExtLink(), c.address);
        EXPECT_EQ(doc.Items().Item(0).Text(), "к началу");
        EXPECT_EQ(doc.Items().Item(0).StyleNo, 4);
        if (c.stable) {
            EXPECT_EQ(Hex(Body()), Hex(golden));
        }
    }
}

// The fields take effect one by one as they are read, and a node reference resets what was read
// for the target before it, as SetHelpNode does. The cases differ in which fields come and in what
// order.
TEST_F(DocumentLinks, ReadingAHyperlinkFollowsTheOrderOfItsRecord) {
    struct Case {
        const char* what;
        std::function<void(kiv::TMemoryTaggedWriter&)> record;
        double node;
        int32_t action, anchor;
        std::string text;
    };
    const Case cases[] = {
        {"a node after the anchor loses the anchor",
         [](kiv::TMemoryTaggedWriter& r) {
             // The anchor is 7 for a moment; the node reference after it puts it back to -1.
             r.PutInt(9, 7);
             r.PutDouble(151, 55);
             r.PutString(4, "текст");
         },
         55, 1, -1, "текст"},
        {"the last node reference counts",
         [](kiv::TMemoryTaggedWriter& r) {
             // Node 55 gets command 5, then the second reference makes the node -1 and the command
             // 1 again.
             r.PutDouble(151, 55);
             r.PutInt(5, 5);
             r.PutDouble(151, -1);
             r.PutString(4, "текст");
         },
         -1, 1, -1, "текст"},
        {"no tags: the document itself with command 1",
         [](kiv::TMemoryTaggedWriter& r) { r.PutString(4, "текст"); }, 0, 1, -1, "текст"},
        {"a node the tree cannot read keeps its id and the stored text",
         [](kiv::TMemoryTaggedWriter& r) {
             // The tree has no node 999, so the text can come only from the record.
             r.PutDouble(151, 999);
             r.PutString(4, "удалённый узел");
         },
         999, 1, -1, "удалённый узел"},
        {"a node the tree reads gives its name until the record's text",
         [](kiv::TMemoryTaggedWriter& r) { r.PutDouble(151, 55); }, 55, 1, -1, "Форма заказов"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kiv::TMemoryTaggedWriter record;
        c.record(record);
        // The document is not cleared between the cases, so the count of one below also shows that
        // a read replaces the items of the case before.
        Read(BodyOf(4, record));
        ASSERT_EQ(doc.Items().ItemCount(), 1u);
        const TDocumentHyperLinkItem& read = LinkOf(0);
        EXPECT_EQ(read.HelpNode(), c.node);
        EXPECT_EQ(read.NodeAction(), c.action);
        EXPECT_EQ(read.Anchor(), c.anchor);
        EXPECT_EQ(doc.Items().Item(0).Text(), c.text);
    }
}

TEST_F(DocumentLinks, AHyperlinkRecordThatCannotBeATextItemFailsTheBody) {
    // A negative text style would make the text item another kind of item.
    kiv::TMemoryTaggedWriter record;
    record.PutString(4, "x");
    record.PutInt(8, -3);
    EXPECT_THROW(Read(BodyOf(4, record)), EDocumentFormat);
    kiv::TMemoryTaggedWriter truncated;
    // Two bytes where tag 151 is read as a double of eight. The failure has to come out as
    // EDocumentFormat, like that of a wrong value.
    truncated.PutRaw(151, "\x01\x02", 2);
    EXPECT_THROW(Read(BodyOf(4, truncated)), EDocumentFormat);
}

TEST_F(DocumentLinks, ABodyReadWithoutAKernelKeepsItsLinksAndAKernellessLinkedItemIsAProgrammingError) {
    TDocumentText bare;
    kiv::TMemoryTaggedWriter record;
    record.PutDouble(151, 55);
    record.PutString(4, "без ядра");
    const auto body = BodyOf(4, record);
    // The steps of Read again, but into a document with no kernel. Nothing can look node 55 up
    // here, so its id is kept as read and the text is the record's.
    kiv::TMemoryTaggedReader outer(body.data(), body.size());
    outer.NextTag();
    outer.NextTag();
    std::unique_ptr<kiv::TMemoryTaggedReader> stream;
    outer.GetStream(kiv::TagStream, stream);
    LoadDocumentBody(&bare, *stream, bare.Items(), true, nullptr);
    ASSERT_EQ(bare.Items().ItemCount(), 1u);
    auto& item = dynamic_cast<TDocumentTextItem&>(bare.Items().Item(0));
    ASSERT_NE(item.AttachedItem(), nullptr);
    EXPECT_EQ(dynamic_cast<TDocumentHyperLinkItem*>(item.AttachedItem())->HelpNode(), 55);
    EXPECT_EQ(item.Text(), "без ядра");
    auto link = Link(0);
    // The rule holds for the constructor, not for loading: a link without a kernel is refused, and
    // so is an item without a list.
    EXPECT_THROW(TDocumentTextItem(&doc.Items(), nullptr, link.Get()), kiv::Exception);
    EXPECT_THROW(TDocumentTextItem(nullptr), kiv::Exception);
}

TEST_F(DocumentLinks, TheSettersOfAHyperlinkResetWhatTheNewTargetRules) {
    auto link = Link(55);
    EXPECT_EQ(link->GetText(), "Форма заказов");
    EXPECT_EQ(link->Target().NodeTypeID, 11);
    link->SetNodeAction(5);
    link->SetAnchor(2);
    // Going from node 55 with command 5 and anchor 2 to node 0 resets all that belonged to the old
    // target: the command becomes 1, the anchor -1 and the text empty. The type reported for the
    // document itself is 42.
    link->SetHelpNode(0);
    EXPECT_EQ(link->Target().NodeTypeID, 42);
    EXPECT_EQ(link->NodeAction(), 1);
    EXPECT_EQ(link->Anchor(), -1);
    EXPECT_EQ(link->GetText(), "");  // the record cleared
    link = Link(55);
    link->SetAnchor(4);
    // An address sets node and type to -1 and drops the anchor, but unlike a change of node it
    // leaves the text alone.
    link->SetExtLink("mailto:a@b.c");
    EXPECT_EQ(link->HelpNode(), -1);
    EXPECT_EQ(link->Target().NodeTypeID, -1);
    EXPECT_EQ(link->Anchor(), -1);
    EXPECT_EQ(link->GetText(), "Форма заказов");  // the text stays
    link->SetAnchor(-1);
    EXPECT_EQ(link->ExtLink(), "mailto:a@b.c");  // -1 clears nothing
    // Anchor 0 is a real one, since only -1 means none, so it drops the address.
    link->SetAnchor(0);
    EXPECT_EQ(link->ExtLink(), "");
    link->SetExtLink("x");
    // An empty address makes the link one to the document itself again, with node 0 and type 42.
    link->SetExtLink("");
    EXPECT_EQ(link->HelpNode(), 0);
    EXPECT_EQ(link->Target().NodeTypeID, 42);
    // A negative id other than -1 is kept as given, with type -1.
    link->SetHelpNode(-5);
    EXPECT_EQ(link->HelpNode(), -5);
    EXPECT_EQ(link->Target().NodeTypeID, -1);
    EXPECT_EQ(Link(0, "свой текст")->GetText(), "свой текст");
}

TEST_F(DocumentLinks, TheNodeActionOfALinkIsTheTreesCommandOrTheAddress) {
    auto node = Link(55);
    // Command 5 is found among the commands SetUp gave node 55, and its module and title come from
    // there.
    node->SetNodeAction(5);
    const kiv::TKivNodeAction edit = node->GetNodeAction();
    EXPECT_EQ(edit.Command, 5);
    EXPECT_EQ(edit.Module, "forms");
    EXPECT_EQ(edit.Title, "Редактировать");
    node->SetNodeAction(9);  // a command the node does not offer
    EXPECT_EQ(node->GetNodeAction().Module, "");
    node->SetNodeAction(-1);
    EXPECT_EQ(node->GetNodeAction().Command, -1);
    // For an outside link the address travels in the Module field.
    auto outside = Link(0, "текст ссылки");
    outside->SetExtLink("https://example.org");
    EXPECT_EQ(outside->GetNodeAction().Module, "https://example.org");
    // Node -1 without an address falls back on the link's text.
    EXPECT_EQ(Link(-1, "текст ссылки")->GetNodeAction().Module, "текст ссылки");
}

TEST_F(DocumentLinks, TheInspectorHidesWhatTheTargetDoesNotUse) {
    struct Case {
        const char* what;
        std::function<void(TDocumentHyperLinkItem&)> set;
        // Lists only the properties the case is about; the loop below checks no others.
        std::map<std::string, bool> hidden;
    };
    const Case cases[] = {
        {"the document itself", [](TDocumentHyperLinkItem&) {},
         {{"_", true}, {"NodeAction", true}, {"Anchor", false}, {"HelpNode", false}, {"ExtLink", false}}},
        {"a node", [](TDocumentHyperLinkItem& l) { l.SetHelpNode(55); },
         {{"_", true}, {"NodeAction", false}, {"Anchor", true}, {"HelpNode", false}}},
        {"the document with another command", [](TDocumentHyperLinkItem& l) { l.SetNodeAction(5); },
         {{"Anchor", true}}},
        {"an outside address", [](TDocumentHyperLinkItem& l) { l.SetExtLink("https://example.org"); },
         {{"NodeAction", true}, {"Anchor", true}, {"HelpNode", true}, {"ExtLink", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a link to the document itself. The third case changes only the
        // command: an anchor goes with command 1, so command 5 hides it although the node is still
        // 0.
        auto link = Link(0);
        c.set(*link);
        for (const auto& [prop, hidden] : c.hidden) {
            kiv::TPropOptions options;
            link->GetPropOptions(prop, options);
            // Bit 0 of the flags hides a property.
            EXPECT_EQ((options.flags & 1) != 0, hidden) << prop;
        }
    }
    kiv::TTranslationArray names;
    Link(0)->GetTranslations(names);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0].translation, "Узел");
    EXPECT_EQ(names[3].translation, "Адрес");
    EXPECT_EQ(Link(0)->GetObjectName(), "Ссылка");
}

TEST_F(DocumentLinks, ATextItemAnswersItsOwnInterfacesFirstThenItsLinks) {
    auto link = Link(55);
    TDocumentTextItem& item = AddLinkItem(link.Get(), "x");
    const struct {
        kiv::GUID iid;
        // The address is compared as a bare void*, so each cast has to name the very base the item
        // answers with. The link can also customize a menu, yet for IMenuCustomizer the item
        // itself must be found.
        void* expected;
    } cases[] = {
        {kiv::IInspectable::IID, static_cast<kiv::IInspectable*>(&item)},
        {kiv::IMenuCustomizer::IID, static_cast<kiv::IMenuCustomizer*>(&item)},
        {IDocumentHyperLinkItem::IID, static_cast<IDocumentHyperLinkItem*>(link.Get())},
        {IHyperLinkItem::IID, static_cast<IHyperLinkItem*>(static_cast<IDocumentHyperLinkItem*>(link.Get()))},
        {IDocumentItem::IID, static_cast<IDocumentItem*>(link.Get())},
        {ISchemeHyperLinkItem::IID, nullptr},
    };
    for (const auto& c : cases) {
        void* found = nullptr;
        const bool answered = item.QueryInterface(c.iid, &found) == kiv::S_OK;
        EXPECT_EQ(answered, c.expected != nullptr);
        EXPECT_EQ(found, c.expected);
        // A successful answer carries a reference; giving each one back is what makes the count of
        // 0 below come out.
        if (answered) static_cast<kiv::IUnknown*>(found)->Release();
    }
    EXPECT_TRUE(item.IsItemImplements(IDocumentHyperLinkItem::IID));
    EXPECT_FALSE(item.IsItemImplements(ISchemeHyperLinkItem::IID));
    // The list owns the item, so a count of 0 is its normal state and does not mean that it is
    // freed.
    EXPECT_EQ(item.RefCount(), 0u);
    // A release below zero is refused without freeing anything.
    EXPECT_EQ(item.Release(), 0u);
    kiv::TTranslationArray names;
    item.GetTranslations(names);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0].name, "Item");
    EXPECT_EQ(names[0].translation, "Ссылка");
    EXPECT_EQ(item.GetObjectName(), "Текст");
}

TEST_F(DocumentLinks, AssignedTextItemsShareOneLink) {
    auto link = Link(55);
    TDocumentTextItem& first = AddLinkItem(link.Get(), "ссылка", 4, 2);
    TDocumentTextItem& second = static_cast<TDocumentTextItem&>(doc.Items().AddItem(std::make_unique<TDocumentTextItem>(&doc.Items())));
    second.Assign(first);
    // Assign hands over the same link and makes no copy, so the address set below through the
    // first item is seen through the second.
    EXPECT_EQ(second.AttachedItem(), first.AttachedItem());
    EXPECT_EQ(second.Text(), "ссылка");
    EXPECT_EQ(second.ParaNo, 2);
    LinkOf(0).SetExtLink("https://example.org");
    EXPECT_EQ(LinkOf(1).ExtLink(), "https://example.org");
}

TEST_F(DocumentLinks, CellIsShownOnlyForAnItemInACellWhileTheEditorStandsOnATable) {
    // Every item kind the inspector shows follows the one rule.
    using TMake = std::function<std::unique_ptr<rt::TCustomRVItemInfo>(rt::TCustomRVData&)>;
    const std::pair<const char*, TMake> kinds[] = {
        {"text", [](rt::TCustomRVData& list) { return std::make_unique<TDocumentTextItem>(&list); }},
        {"parameter", [](rt::TCustomRVData& list) { return std::make_unique<TDocumentTextParamItem>(&list); }},
        {"picture", [](rt::TCustomRVData& list) { return std::make_unique<TDocumentPictureItem>(list); }},
        {"signature", [](rt::TCustomRVData& list) { return std::make_unique<TDocumentSignItem>(list); }},
        {"table", [](rt::TCustomRVData& list) { return std::make_unique<TDocumentTable>(&list); }},
    };
    // A list created as a cell's, with true as its second argument; the document's own list stands
    // for the body.
    rt::TCustomRVData cell(&doc.Style(), true);
    for (const auto& [name, make] : kinds) {
        SCOPED_TRACE(name);
        const auto inCell = make(cell), inBody = make(doc.Items());
        auto* a = dynamic_cast<kiv::IInspectable*>(inCell.get());
        auto* b = dynamic_cast<kiv::IInspectable*>(inBody.get());
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        for (bool table : {false, true}) {
            SCOPED_TRACE(table ? "the editor on a table" : "the editor elsewhere");
            // The flag is static and thus shared by the items of every kind. Of the four
            // combinations of place and flag only one shows "Cell": an item in the cell while the
            // flag is set.
            TDocumentTextItem::SetCurrentItemIsTable(table);
            kiv::TPropOptions optionsInCell, optionsInBody;
            a->GetPropOptions("Cell", optionsInCell);
            b->GetPropOptions("Cell", optionsInBody);
            EXPECT_EQ(optionsInCell.flags & 1, table ? 0u : 1u);
            EXPECT_EQ(optionsInBody.flags & 1, 1u);
        }
        // Reset because the static flag would otherwise stay set for the tests that run after this
        // one.
        TDocumentTextItem::SetCurrentItemIsTable(false);
    }
}

TEST_F(DocumentLinks, FollowingANodeLinkShowsTheNodeInTheTree) {
    // Showing a node needs the tree as an ITreeBrowser, so the component from SetUp is replaced
    // with the same tree seen through that interface.
    kernel->components["metabase"] = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::ITreeBrowser*>(tree.Get()));
    auto link = Link(0);
    link->SetHelpNode(55);
    TDocumentTextItem& item = AddLinkItem(link.Get(), "x");
    kiv::ComPtr<TMenuRecorder> menu(new TMenuRecorder);
    // The menu goes through the item to its link, and the single entry is the link's.
    item.ModifyDesignerMenu(menu.Get());
    ASSERT_EQ(menu->entries.size(), 1u);
    EXPECT_EQ(menu->entries[0].caption, "Перейти");
    EXPECT_EQ(menu->entries[0].image, -1);
    ASSERT_TRUE(menu->entries[0].click);
    menu->entries[0].click(nullptr);
    EXPECT_EQ(tree->shownNodes, (std::vector<std::pair<double, bool>>{{55, false}}));
}

TEST_F(DocumentLinks, WithoutATreeToShowANodeInTheCommandIsDisabled) {
    // This kernel has no component "metabase". The entry still appears in the menu, but with no
    // click handler, which is how a disabled command looks here.
    kiv::ComPtr<kiv::test::TKernelDouble> bare(new kiv::test::TKernelDouble);
    kiv::ComPtr<TDocumentHyperLinkItem> link(new TDocumentHyperLinkItem(bare.Get(), &doc, 55));
    kiv::ComPtr<TMenuRecorder> menu(new TMenuRecorder);
    link->ModifyDesignerMenu(menu.Get());
    ASSERT_EQ(menu->entries.size(), 1u);
    EXPECT_FALSE(menu->entries[0].click);
}

// Web addresses reach the desktop's handler of their scheme.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<std::string> opened;
public slots:
    // The desktop service calls this slot by its name "open", so it must stay a slot of that name.
    void open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};

TEST_F(DocumentLinks, FollowingAnOutsideLinkOpensItsAddressOrItsText) {
    TUrlCatcher catcher;
    // The handlers are set for the whole process and point at a catcher on the stack, so they are
    // taken off again before the test ends.
    for (const char* scheme : {"http", "https", "mailto"}) QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    auto address = Link(0, "текст");
    address->SetExtLink("https://example.org/x");
    address->Follow();
    // No address is set here, so the text itself is opened.
    auto byText = Link(-1, "mailto:desk@example.org");
    byText->Follow();
    for (const char* scheme : {"http", "https", "mailto"}) QDesktopServices::unsetUrlHandler(scheme);
    EXPECT_EQ(catcher.opened, (std::vector<std::string>{"https://example.org/x", "mailto:desk@example.org"}));
}

TEST_F(DocumentLinks, SchemeLinksKeepTheirPointsInOrderAndDrawInTheHyperlinkStyle) {
    TRemarkObj remark{12.0, {{1.5, 2.5}, {30.25, 40.75}}, {{-3, 4}, 1.25}};
    kiv::ComPtr<TDocumentSchemeHyperLinkItem> link(new TDocumentSchemeHyperLinkItem(kernel.Get(), remark));
    AddLinkItem(link.Get(), "на схему", 0, 3);
    // A point is stored as its two doubles, 16 raw bytes, x before y.
    const auto point = [](kiv::TMemoryTaggedWriter& r, kiv::TBinTag tag, double x, double y) {
        const double xy[2] = {x, y};
        r.PutRaw(tag, xy, sizeof xy);
    };
    kiv::TMemoryTaggedWriter record;
    record.PutString(1, "на схему");
    record.PutEmpty(3);
    record.PutInt(2, 3);
    // After the text fields come the number 12, the single point with its 1.25, and then tag 5
    // once for each point of the list, in the list's order.
    record.PutDouble(8, 12);
    point(record, 6, -3, 4);
    record.PutDouble(7, 1.25);
    point(record, 5, 1.5, 2.5);
    point(record, 5, 30.25, 40.75);
    const auto golden = BodyOf(9, record);
    EXPECT_EQ(Hex(Body()), Hex(golden));
    Read(golden);
    ASSERT_EQ(doc.Items().ItemCount(), 1u);
    auto& read = dynamic_cast<TDocumentTextItem&>(doc.Items().Item(0));
    // The item was added with style 0, which the record does not mention; reading gives it 4.
    EXPECT_EQ(read.StyleNo, 4);
    EXPECT_EQ(read.Text(), "на схему");
    EXPECT_EQ(read.ParaNo, 3);
    void* found = nullptr;
    ASSERT_EQ(read.QueryInterface(ISchemeHyperLinkItem::IID, &found), kiv::S_OK);
    // Attach takes over the reference that QueryInterface returned without adding another, so
    // nothing is released by hand.
    auto scheme = kiv::ComPtr<ISchemeHyperLinkItem>::Attach(static_cast<ISchemeHyperLinkItem*>(found));
    EXPECT_EQ(scheme->GetRemark(), remark);
    // Written again in the hyperlink style, which the record does not hold.
    EXPECT_EQ(Hex(Body()), Hex(golden));
    EXPECT_EQ(link->GetObjectName(), "Ссылка на схему");
}

TEST_F(DocumentLinks, AParameterShowsItsTrimmedFieldNameOrParameter) {
    kiv::ComPtr<TFieldsSource> source(new TFieldsSource);
    // Field 3 has blanks and a tab around its name, and field 4 nothing but blanks. Trimmed, the
    // first gives "<Сумма договора>", while the second is empty and falls back to "<Параметр>".
    source->fields = {{3, "  Сумма договора \t"}, {4, "   "}};
    struct Case {
        const char* what;
        bool withSource;
        int32_t field;
        const char* shown;
        int32_t sourceId;
    };
    for (const Case& c : {Case{"a named field", true, 3, "<Сумма договора>", 77}, Case{"a blank name", true, 4, "<Параметр>", 77},
                          Case{"an unknown field", true, 9, "<Параметр>", 77},
                          Case{"no field", true, 0, "<Параметр>", -1},
                          Case{"no data source", false, 3, "<Параметр>", -1}}) {
        SCOPED_TRACE(c.what);
        TDocumentTextParamItem item(&doc.Items());
        if (c.withSource) item.SetDataSource(source.Get());
        item.SetDataField(c.field);
        EXPECT_EQ(item.Text(), c.shown);
        // The source's id counts only with a field chosen: with field 0 it is -1 even though a
        // source is set.
        EXPECT_EQ(item.DatasourceID(), c.sourceId);
    }
}

TEST_F(DocumentLinks, ParameterRecordsAreTheTabledFields) {
    struct Case {
        const char* what;
        int32_t textStyle, para;
        bool continues, br;
        std::function<void(kiv::TMemoryTaggedWriter&)> record;
    };
    // Style 0, paragraph 0 and the plain continuation are defaults and leave no tag. The text, the
    // data source -1 and the field 0 are stored in each case.
    const Case cases[] = {
        {"defaults", 0, 0, true, false,
         [](kiv::TMemoryTaggedWriter& r) {
             r.PutString(1, "<Параметр>");
             r.PutInt(6, -1);
             r.PutInt(7, 0);
         }},
        {"styled, starting a paragraph", 2, 1, false, false,
         [](kiv::TMemoryTaggedWriter& r) {
             r.PutString(1, "<Параметр>");
             r.PutInt(2, 2);
             r.PutInt(3, 1);
             r.PutEmpty(4);
             r.PutInt(6, -1);
             r.PutInt(7, 0);
         }},
        {"on a new line", 0, 0, false, true,
         [](kiv::TMemoryTaggedWriter& r) {
             r.PutString(1, "<Параметр>");
             r.PutEmpty(5);
             r.PutInt(6, -1);
             r.PutInt(7, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc.Items().Clear();
        // A parameter that continues its paragraph needs an item before it, so the document starts
        // with a text.
        Builder(doc).Text("перед");
        auto item = std::make_unique<TDocumentTextParamItem>(&doc.Items());
        // Sets the text to "<Параметр>", which the record stores as tag 1.
        item->UpdateText();
        item->SetTextStyleNo(c.textStyle);
        item->ParaNo = c.para;
        item->SameAsPrev = c.continues;
        item->BR = c.br;
        doc.Items().AddItem(std::move(item));
        kiv::TMemoryTaggedWriter record;
        c.record(record);
        const auto bytes = Body();
        const auto golden = BodyOf(12, record);
        // The parameter's entry is in the body, after the text's.
        EXPECT_NE(Hex(bytes).find(Hex(golden).substr(12)), std::string::npos) << Hex(bytes);
        Read(bytes);
        ASSERT_EQ(doc.Items().ItemCount(), 2u);
        auto& read = dynamic_cast<TDocumentTextParamItem&>(doc.Items().Item(1));
        EXPECT_EQ(read.TextStyleNo(), c.textStyle);
        EXPECT_EQ(read.ParaNo, c.para);
        EXPECT_EQ(read.BR, c.br);
        EXPECT_EQ(read.Document(), &doc);
        EXPECT_EQ(Hex(Body()), Hex(bytes));
    }
}

TEST_F(DocumentLinks, PastedTextWithAdvancedDataBecomesTheLinksItWasCopiedFrom) {
    kiv::TMemoryTaggedWriter block;
    // In this block an entry is the id under tag 1, then the kind and the record as in a body.
    const auto entry = [&](int32_t id, kiv::TBinTag kind, const std::function<void(kiv::TMemoryTaggedWriter&)>& fill) {
        kiv::TMemoryTaggedWriter record;
        fill(record);
        block.PutInt(1, id);
        block.PutEmpty(kind);
        block.PutStream(record);
    };
    entry(7, 4, [](auto& r) {
        r.PutDouble(151, 55);
        r.PutInt(5, 5);
        r.PutString(4, "при копировании");
        r.PutInt(8, 4);
    });
    entry(8, 9, [](auto& r) { r.PutDouble(8, 12); });
    entry(9, 5, [](auto& r) { r.PutInt(1, 1); });
    block.PutInt(3, 0);  // passed over
    const std::vector<TAdvInfo> info = ReadAdvancedInfo(block.ToByteArray());
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info[1].tag, 9);

    const struct {
        const char* tag;
        const char* kind;  // of the link carried after the paste, "" for plain text
    } cases[] = {{"7", "hyperlink"}, {"8", "scheme"}, {"9", ""}, {"", ""}, {"x7", ""}, {"70", ""}};
    // The items are matched by their Tag: 7 and 8 name entries that are links, and 9 names an
    // entry of another kind. The empty tag, "x7", which is not a number, and 70, which no entry
    // has, must all leave plain text.
    doc.Items().Clear();
    for (const auto& c : cases) {
        // The engine's own text item, as a paste leaves it, and not yet a TDocumentTextItem.
        auto item = std::make_unique<rt::TRVTextItemInfo>();
        item->SetText(std::string("вставка ") + c.tag);
        item->Tag = c.tag;
        item->StyleNo = 1;
        item->SameAsPrev = true;
        doc.Items().AddItem(std::move(item));
    }
    ApplyAdvancedInfo(&doc, doc.Items(), kernel.Get(), info);
    ASSERT_EQ(doc.Items().ItemCount(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].tag);
        const rt::TCustomRVItemInfo& item = doc.Items().Item(i);
        // The tag is cleared from every item, including those that matched no entry.
        EXPECT_EQ(item.Tag, "");
        // The pasted text wins over the text stored in the entry, "при копировании".
        EXPECT_EQ(item.Text(), std::string("вставка ") + cases[i].tag);
        auto* text = dynamic_cast<const TDocumentTextItem*>(&item);
        const std::string kind = !text || !text->AttachedItem()                                      ? ""
                                 : dynamic_cast<TDocumentHyperLinkItem*>(text->AttachedItem()) ? "hyperlink"
                                                                                               : "scheme";
        EXPECT_EQ(kind, cases[i].kind);
    }
    EXPECT_EQ(LinkOf(0).HelpNode(), 55);
    EXPECT_EQ(LinkOf(0).NodeAction(), 5);
    // The item was pasted with style 1; the 4 comes from tag 8 of its entry.
    EXPECT_EQ(doc.Items().Item(0).StyleNo, 4);
    EXPECT_EQ(doc.Items().Item(1).StyleNo, 4);  // scheme links draw in the hyperlink style
    EXPECT_TRUE(doc.Items().Item(2).SameAsPrev);
}

// A script document: its datamodel keeps the parameters a test gives it and merges pasted ones.
class TScriptDocument : public TDocumentText {
public:
    using TDocumentText::TDocumentText;
    std::map<int32_t, std::vector<uint8_t>> params;
    std::vector<std::vector<uint8_t>> merged;
    std::vector<int32_t> oldIds;
    // The id that the merge reports for the parameter. 0 means nothing was taken, and the item
    // then keeps its field.
    int32_t mergedAs = 0;
    bool IsScriptDocument() const override { return true; }
    std::vector<uint8_t> StoreDatamodelParam(int32_t id) override { return params[id]; }
    // Nothing is really merged here: the call is recorded for the test and answered with the
    // prepared id.
    int32_t LoadDatamodelTextParam(int32_t oldFieldId, std::span<const uint8_t> description) override {
        oldIds.push_back(oldFieldId);
        merged.emplace_back(description.begin(), description.end());
        return mergedAs;
    }
};

TEST_F(DocumentLinks, AParameterCopiesAsTheEnginesLinesWithItsDescriptionInOneLine) {
    TScriptDocument source(kernel.Get());
    // A description long enough for the encoder to break its lines.
    source.params[3] = std::vector<uint8_t>(100, 0xAB);
    TDocumentTextParamItem item(&source.Items());
    item.InitConstructor(&source);
    item.SetTextStyleNo(2);
    item.ParaNo = 1;
    item.SetDataField(3);
    std::vector<std::string> lines = item.SaveRVF("p1");
    lines[3] = "120";  // a minimum width and an alignment the engine gave
    lines[4] = "2";
    ASSERT_EQ(lines.size(), 9u);
    // The 8 in the header is the number of lines that follow it, nine in all.
    EXPECT_EQ(lines[0], "-300 8 1 0 3 0 ");
    EXPECT_EQ(lines[1], "<Параметр>");
    EXPECT_EQ(lines[2], "2");
    EXPECT_EQ(lines[5], "no-protect");
    EXPECT_EQ(lines[6], "3");
    // The 100 bytes encode to 34 groups of four, 136 characters, and all of them must stand on one
    // line. A break would push the name out of its place, for the fields are told apart by line
    // number alone.
    EXPECT_EQ(lines[7].find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(kiv::DecodeBase64Bytes(lines[7]), source.params[3]);
    EXPECT_EQ(lines[8], "p1");

    struct Case {
        const char* what;
        bool script;
        int32_t mergedAs;
        std::string protect;
        int32_t field;
        size_t merges;
    };
    for (const Case& c : {Case{"a script document takes the parameter under its new id", true, 9, "protect", 9, 1},
                          Case{"a script document that took nothing keeps the field", true, 0, "no-protect", 3, 1},
                          Case{"a plain document reads no description", false, 9, "protect", 3, 0}}) {
        SCOPED_TRACE(c.what);
        // Made for each case, also for that of the plain document, where its empty list of merges
        // shows that no description was passed on.
        TScriptDocument script(kernel.Get());
        script.mergedAs = c.mergedAs;
        TDocumentText plain(kernel.Get());
        TDocumentText& target = c.script ? script : plain;
        TDocumentTextParamItem pasted(&target.Items());
        pasted.InitConstructor(&target);
        std::vector<std::string> read = lines;
        read[5] = c.protect;
        for (size_t no = 1; no < read.size(); ++no) pasted.ReadRVFLine(no - 1, read[no], target.Items());
        EXPECT_EQ(pasted.Text(), "<Параметр>");
        EXPECT_EQ(pasted.TextStyleNo(), 2);
        EXPECT_EQ(pasted.Protected(), c.protect == "protect");
        // The stored field is 3. A merge that answers 9 changes it to 9; the answer 0 and a plain
        // document both leave it at 3.
        EXPECT_EQ(pasted.DataField(), c.field);
        EXPECT_EQ(pasted.Name(), "p1");
        // Width and alignment come back as they went.
        const std::vector<std::string> again = pasted.SaveRVF("p1");
        EXPECT_EQ(again[3], lines[3]);
        EXPECT_EQ(again[4], lines[4]);
        // An assertion, because the entries of the list are read right after it.
        ASSERT_EQ(script.merged.size(), c.merges);
        if (c.merges) {
            EXPECT_EQ(script.merged[0], source.params[3]);
            EXPECT_EQ(script.oldIds, std::vector<int32_t>{3}) << "the merge is told the id the item had";
        }
    }
    // Not a script document: the description line is empty.
    TDocumentTextParamItem plainItem(&doc.Items());
    plainItem.InitConstructor(&doc);
    EXPECT_EQ(plainItem.SaveRVF("x")[7], "");
}

}  // namespace pagora::test

#include "DocumentLinksTest.moc"
