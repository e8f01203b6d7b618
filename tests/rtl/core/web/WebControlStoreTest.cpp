// The stored form of web controls and their exchange through the clipboard.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <cstring>
#include <functional>

#include "../../../QtTestApp.h"
#include "WebDoubles.h"
#include "rtl/core/web/ClientToWeb.h"
#include "rtl/core/web/WebControl.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

using test::TFormRoot;
using test::TPanel;
using test::TPlainControl;
using Bytes = std::vector<uint8_t>;

// Builds the short form of an item: tag, one length byte, data. The data must not exceed 255
// bytes, as the length is cast to a byte. Item(1, Int(5)) gives 1, 4, 5, 0, 0, 0.
Bytes Item(uint8_t tag, const Bytes& data) {
    Bytes r{tag, static_cast<uint8_t>(data.size())};
    r.insert(r.end(), data.begin(), data.end());
    return r;
}
// Copies the number in the machine's own byte order, so the expected bytes hold on a little-endian
// machine.
Bytes Int(int32_t v) {
    Bytes r(4);
    std::memcpy(r.data(), &v, 4);
    return r;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes r;
    for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}
Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// A child as its parent stores it: three header items, then the content as item 202, which is
// present even when empty. An empty child takes 6 + 6 + 6 + 2 = 20 bytes, which the truncation
// cases below count on.
Bytes Record(int32_t id, int32_t type, const Bytes& content) {
    return Cat({Item(1, Int(id)), Item(2, Int(type)), Item(3, Int(0)), Item(202, content)});
}
// The same for content beyond the short form.
Bytes LongRecord(int32_t id, int32_t type, const Bytes& content) {
    // The writer picks the form of the length itself, while Item has just one byte for it. Nested
    // needs this, because its content grows by at least 20 bytes with each level.
    TMemoryTaggedWriter w;
    w.PutInt(1, id);
    w.PutInt(2, type);
    w.PutInt(3, 0);
    w.PutBytes(TagStream, content);
    return w.ToByteArray();
}

// The font of a control without parent: every value its own.
const Bytes kRootFont =
    Item(6, Cat({Item(1, Text("Arial")), Item(3, Int(0x1FFFFFFF)), Item(4, Int(10)), Item(2, Int(0))}));

// Gives each test a new form with one panel under the root. The helpers turn controls into plain
// bytes, so a comparison fixes the order of the items and the absence of others, not just their
// values.
class WebControlStoreTest : public ::testing::Test {
protected:
    // The clipboard belongs to the application and outlives a test. Without clearing, bytes put
    // there by one test could be pasted in the next, and the test of the empty clipboard would
    // depend on the order of the run.
    void SetUp() override { testing::App().clipboard()->clear(); }

    // Returns the content alone: Store puts the number and type into env.header, not into the
    // writer. A caller that wants them passes a header to be filled.
    static Bytes Content(TWebControl* c, TWebControlHeader* header = nullptr) {
        TMemoryTaggedWriter w;
        TWebStoreEnv env{{}, &w};
        c->Store(env);
        if (header) *header = env.header;
        return w.ToByteArray();
    }
    static uint32_t Format() { return RegisterClipboardFormat(kWebControlsClipboardFormat); }
    // Places raw bytes under the web controls format without going through a copy, so that a test
    // can offer streams which no control would store.
    static void PutClipboard(const Bytes& bytes) { ReplaceClipboardMemory(Format(), bytes.data(), bytes.size()); }
    static Bytes Clipboard() {
        QBuffer b;
        GetClipboardMemoryStream(Format(), b);
        return Bytes(b.data().begin(), b.data().end());
    }

    // Members are initialised in this order: the root takes the address of the host, and the panel
    // is added to the root.
    test::TDesignerHost host{nullptr};
    TFormRoot* root = new TFormRoot(&host);
    TPanel* panel = root->Add<TPanel>(root);
    test::TRecordingActions actions;
};

TEST_F(WebControlStoreTest, ADefaultChildStoresOnlyItsHeaderAndTheRootAlwaysItsFont) {
    TPlainControl* c = root->Add(panel);
    TWebControlHeader header;
    // A child whose values are all at their defaults has empty content, so the content of the
    // panel is nothing but the 20-byte record of that child.
    EXPECT_EQ(Content(panel, &header), Record(c->ID(), test::kPlainType, {}));
    EXPECT_EQ(header.id, panel->ID());
    EXPECT_EQ(header.type_id, test::kPanelType);
    EXPECT_EQ(Content(root), Cat({kRootFont, Item(1, Int(panel->ID())), Item(2, Int(test::kPanelType)), Item(3, Int(0)),
                                  Item(202, Record(c->ID(), test::kPlainType, {}))}));
}

TEST_F(WebControlStoreTest, EveryItemOfTheContentInItsOrder) {
    TPlainControl* c = root->Add(panel);
    // With this flag the size limits become part of the stored form. The test of the report
    // control below shows that they are left out without it.
    c->isWebFormControl = true;
    c->Font()->SetWebFontSize(12);
    c->SetDescription("Описание");
    c->SetVisible(false);
    c->SetName("Поле");
    c->SetFillColor(0x00ABCDEF);
    c->SetGenerated(false);
    c->SetHorzAlign(whaRight);
    c->SetVertAlign(wvaMiddle);
    c->SetSplitArrange(true);
    c->SetEnabled(false);
    c->Constraints()->SetMaxWidth(40);
    c->Constraints()->SetMinHeight(3);
    c->SetScriptTag("s");
    // The items are listed in the order Store must write them, which is not the order of their
    // tags. Flags that differ from their default are empty items: being there is the whole value.
    // The font holds just its size, since the rest still comes from the parent.
    TMemoryTaggedWriter expected;
    TMemoryTaggedWriter font;
    font.PutInt(4, 12);
    expected.PutStream(6, font);
    expected.PutString(21, "Описание");
    expected.PutEmpty(8);
    expected.PutAnsi(20, std::string_view("\xCF\xEE\xEB\xE5"));  // "Поле" in Windows-1251
    expected.PutInt(7, 0x00ABCDEF);
    expected.PutEmpty(13);
    expected.PutInt(4, whaRight);
    expected.PutInt(5, wvaMiddle);
    expected.PutEmpty(16);
    expected.PutEmpty(17);
    expected.PutDouble(24, 40);
    expected.PutDouble(3, 3);
    expected.PutString(27, "s");
    EXPECT_EQ(Content(c), expected.ToByteArray());

    // Read back into a fresh control of the same form.
    TPlainControl* copy = root->Add(root);
    // Set before Load, because otherwise the limits in items 24 and 3 would be passed over and the
    // checks for 40 and 3 would fail.
    copy->isWebFormControl = true;
    const Bytes bytes = Content(c);
    TMemoryTaggedReader reader(bytes);
    // Content leaves the header out, so it is supplied by hand, as a parent would have read it in
    // front of the content.
    TWebCreatingEnv env{{test::kPlainType, c->ID(), 0}, &reader};
    copy->Load(env);
    EXPECT_EQ(copy->Name(), "Поле");
    EXPECT_EQ(copy->Description(), "Описание");
    EXPECT_FALSE(copy->Visible());
    EXPECT_FALSE(copy->Generated());
    EXPECT_FALSE(copy->Enabled());
    EXPECT_TRUE(copy->SplitArrange());
    EXPECT_EQ(copy->Align(), whaRight);
    EXPECT_EQ(copy->VertAlign(), wvaMiddle);
    EXPECT_EQ(copy->Color(), 0x00ABCDEFu);
    EXPECT_EQ(copy->Constraints()->MaxWidth(), 40);
    EXPECT_EQ(copy->Constraints()->MinHeight(), 3);
    EXPECT_EQ(copy->Font()->SizeValue(), 12);
    EXPECT_EQ(copy->ScriptTag(), "s");
}

TEST_F(WebControlStoreTest, AWebReportControlNeitherStoresNorLoadsSizeLimits) {
    TPlainControl* c = root->Add(panel);
    c->Constraints()->SetMaxWidth(40);
    EXPECT_EQ(Content(c), Bytes{});
    // Eight bytes make a whole double, so a load that took item 24 or 2 would visibly replace the
    // 40 or the 0 checked below. Item 3 has three bytes, too few for a double, and still must not
    // raise an error.
    const Bytes limits = Cat({Item(24, Bytes(8, 0x11)), Item(2, Bytes(8, 0x22)), Item(3, Bytes(3, 0))});
    TMemoryTaggedReader reader(limits);
    TWebCreatingEnv env{{test::kPlainType, c->ID(), 0}, &reader};
    c->Load(env);  // the short item 3 is skipped unread
    EXPECT_EQ(c->Constraints()->MaxWidth(), 40);
    EXPECT_EQ(c->Constraints()->MinWidth(), 0);
}

TEST_F(WebControlStoreTest, AContainerWithTwoChildrenAndInnerAlignmentRoundTrips) {
    TPlainControl* a = root->Add(panel);
    TPlainControl* b = root->Add(panel);
    b->SetName("B");
    panel->SetInternalHorzAlign(whaCenter);
    panel->SetInternalVertAlign(wvaBottom);
    const Bytes bytes = Content(panel);
    const Bytes bContent = Item(20, Text("B"));
    // The children come first, in the order of the container, and the inner alignment follows
    // them. Only the second child has content, which shows that each record keeps its own.
    EXPECT_EQ(bytes, Cat({Record(a->ID(), test::kPlainType, {}), Record(b->ID(), test::kPlainType, bContent),
                          Item(14, Int(whaCenter)), Item(15, Int(wvaBottom))}));

    auto* copy = root->Add<TPanel>(root);
    TMemoryTaggedReader reader(bytes);
    TWebCreatingEnv env{{test::kPanelType, panel->ID(), 0}, &reader};
    copy->Load(env);
    ASSERT_EQ(copy->Items().Count(), 2);
    // Loading keeps the stored numbers, unlike pasting, which gives new ones.
    EXPECT_EQ(copy->Items()[0]->ID(), a->ID());
    EXPECT_EQ(copy->Items()[1]->ID(), b->ID());
    EXPECT_EQ(copy->Items()[1]->Name(), "B");
    EXPECT_EQ(copy->InternalHorzAlign(), whaCenter);
    EXPECT_EQ(copy->InternalVertAlign(), wvaBottom);
}

TEST_F(WebControlStoreTest, AStreamThatCannotBeReadAddsNoChildren) {
    const Bytes good = Record(7001, test::kPlainType, {});
    // Apart from the cut one, each case starts with a valid child, so a count of 0 proves that
    // children already read are taken back when a later one fails. The cut removes the last of 20
    // bytes and leaves tag 202 without its length. The nested case shows that a failure one level
    // down undoes the outer level too.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"unknown type", Cat({good, Record(7002, 99, {})})},
        {"zero type", Cat({good, Record(7006, 0, {})})},
        {"items out of order", Cat({good, Item(1, Int(5)), Item(3, Int(0)), Item(2, Int(10)), Item(202, {})})},
        {"cut inside a child", Bytes(good.begin(), good.end() - 1)},
        {"bad alignment", Cat({good, Record(7003, test::kPlainType, Item(4, Int(9)))})},
        {"nested unknown type", Cat({good, Record(7004, test::kPanelType, Record(7005, 99, {}))})},
        {"two children of one name",
         Cat({good, Record(7007, test::kPlainType, Item(20, Text("A"))), Record(7008, test::kPlainType, Item(20, Text("A")))})},
    };
    // The same panel serves all cases, which works because each one has to leave it empty.
    for (const auto& c : cases) {
        TMemoryTaggedReader reader(c.bytes);
        TWebCreatingEnv env{{test::kPanelType, panel->ID(), 0}, &reader};
        EXPECT_THROW(panel->Load(env), Exception) << c.what;
        EXPECT_EQ(panel->Items().Count(), 0) << c.what;
    }
}

// Names are read from their 8-bit bytes: every byte of the code page (0x98 too) is a character that
// the stored form writes back as the same byte.
TEST_F(WebControlStoreTest, ALoadedNameStoresItsOwnBytesForEveryByteOfTheCodePage) {
    Bytes name = Text("Name_");
    // The counter is an int because a byte would wrap from 0xFF to 0 and the loop would not end.
    // The name becomes 5 + 128 = 133 bytes, still within the short form of Item.
    for (int b = 0x80; b <= 0xFF; ++b) name.push_back(static_cast<uint8_t>(b));
    const Bytes bytes = Record(7010, test::kPlainType, Item(20, name));
    TMemoryTaggedReader reader(bytes);
    TWebCreatingEnv env{{test::kPanelType, panel->ID(), 0}, &reader};
    panel->Load(env);
    ASSERT_EQ(panel->Items().Count(), 1);
    TWebControl* c = panel->Items()[0];
    EXPECT_EQ(c->Name(), AnsiToString(std::string(name.begin(), name.end())));
    // Positions here are UTF-8 bytes. After the five of "Name_", 0x80 and 0x81 take two bytes each
    // and 0x82 takes three, so the six compared bytes end inside the third character.
    EXPECT_EQ(c->Name().substr(5, 6), "\xD0\x82\xD0\x83\xE2\x80");  // 0x80 is "Ђ", 0x81 "Ѓ", 0x82 "‚"
    EXPECT_EQ(Content(c), Item(20, name));
}

// A form converted from a client form: its grid and toolbar stand for the module's containers,
// their columns and buttons for plain controls.
class TConvertedFormRoot : public TFormRoot {
public:
    using TFormRoot::TFormRoot;
    // Load throws on a type the form cannot create, so the four numbers that the converted form
    // uses are mapped to test doubles here. Other types go to the base class.
    TWebControl* CreateControl(TWebCreatingEnv& env) override {
        switch (env.header.type_id) {
            case kWebGrid:
            case kWebToolbar: return new TPanel(this);
            case kWebColumn:
            case kWebButton: return new TPlainControl(this);
            default: return TFormRoot::CreateControl(env);
        }
    }
    static constexpr int32_t kWebGrid = 106, kWebToolbar = 108, kWebColumn = 501, kWebButton = 503;
};

// One client control with its own items and its end, as a client form stores it.
void PutClientControl(TTaggedWriter& w, int32_t type, int32_t id, const std::function<void(TTaggedWriter&)>& own) {
    TagComponentHeader h;
    h.type_id = type;
    h.id = id;
    h.bounds = {0, 0, 100, 20};
    // The header is written as the raw memory of the struct, so the reader must use the same
    // layout.
    w.PutRaw(2, &h, sizeof h);
    TMemoryTaggedWriter items;
    // The control's own items are gathered in a separate writer first, because they go into the
    // outer stream as one nested item.
    own(items);
    w.PutStream(TagStream, items);
    w.PutEmpty(16);
}

// The converter writes grid columns and toolbar buttons with the number 0: the web form reads them
// so, keeps the number, and stores them the same way for the next read.
TEST_F(WebControlStoreTest, AConvertedFormWithGridColumnsAndToolbarButtonsLoadsAndStoresAgain) {
    TMemoryTaggedWriter client;
    PutClientControl(client, 11, 1, [](TTaggedWriter& grid) {
        // The 2 agrees with the two captions below. Each column stands between the empty items 44
        // and 45.
        grid.PutInt(41, 2);
        for (const char* caption : {"Номер", "Сумма"}) {
            grid.PutEmpty(44);
            grid.PutString(46, caption);
            grid.PutEmpty(45);
        }
    });
    PutClientControl(client, 12, 2, [](TTaggedWriter& toolbar) {
        toolbar.PutEmpty(54);
        // Unlike the grid columns, the buttons lie in a nested stream of their own, each between
        // the empty items 1 and 10.
        TMemoryTaggedWriter buttons;
        for (int32_t kind : {1, 2}) {
            buttons.PutEmpty(1);
            buttons.PutInt(34, kind);
            buttons.PutEmpty(10);
        }
        toolbar.PutStream(TagStream, buttons);
    });
    const Bytes clientBytes = client.ToByteArray();
    TMemoryTaggedReader clientReader(clientBytes.data(), clientBytes.size());
    TMemoryTaggedReader web;
    TClientToWebConverter::ConvertClientControlTagsToWeb(&clientReader, &web);
    const Bytes converted(web.RawData().begin(), web.RawData().end());

    auto* form = new TConvertedFormRoot(&host);
    // Loads the records into a new panel of the form: its grid and toolbar with their children.
    auto load = [form](const Bytes& bytes) {
        // A new panel for each load keeps the second result apart from the first, so both can be
        // checked for exactly two children.
        TPanel* into = form->Add<TPanel>(form);
        TMemoryTaggedReader reader(bytes);
        TWebCreatingEnv env{{test::kPanelType, into->ID(), 0}, &reader};
        into->Load(env);
        return into;
    };
    // A failed ASSERT leaves just the function it stands in, so the first call below is wrapped in
    // ASSERT_NO_FATAL_FAILURE to end the whole test.
    auto expectTheConvertedForm = [](TPanel* into) {
        ASSERT_EQ(into->Items().Count(), 2);
        for (int i = 0; i < 2; ++i) {
            auto* container = qobject_cast<TWebControlContainer*>(into->Items()[i]);
            ASSERT_NE(container, nullptr) << i;
            EXPECT_NE(container->ID(), 0) << "the grid and the toolbar have numbers of their own";
            ASSERT_EQ(container->Items().Count(), 2) << i;
            // Both children of one container have the number 0, so a repeated 0 must be accepted
            // on loading and not replaced by a new number.
            for (int k = 0; k < 2; ++k) EXPECT_EQ(container->Items()[k]->ID(), 0) << i << " " << k;
        }
    };
    TPanel* first = nullptr;
    ASSERT_NO_THROW(first = load(converted));
    ASSERT_NO_FATAL_FAILURE(expectTheConvertedForm(first));
    TPanel* again = nullptr;
    // Stores what was just loaded and reads it again, which would fail if the zeros were lost or
    // refused on either way.
    ASSERT_NO_THROW(again = load(Content(first)));
    expectTheConvertedForm(again);
}

TEST_F(WebControlStoreTest, BordersSectionAndTheDifferentialForm) {
    TPlainControl* c = root->Add(panel);
    c->Borders()->left = {rbsThin, 0xFF};
    TMemoryTaggedWriter w;
    c->StoreBorders(w);
    auto line = [](uint8_t section, const Bytes& items) { return Cat({Item(section, {}), Item(202, items)}); };
    const Bytes none = Item(1, Int(rbsNone));
    // In the full form all six sections are written, each as an empty item with its number
    // followed by item 202. A section without a border carries its style alone; the left one has
    // style and colour.
    const Bytes sections = Cat({line(1, Cat({Item(1, Int(rbsThin)), Item(2, Int(0xFF))})), line(2, none), line(3, none),
                                line(4, none), line(5, none), line(6, none)});
    EXPECT_EQ(w.ToByteArray(), Cat({Item(11, {}), Item(202, sections)}));

    TPlainControl* back = root->Add(panel);
    const Bytes bytes = w.ToByteArray();
    TMemoryTaggedReader reader(bytes);
    TWebCreatingEnv env{{test::kPlainType, back->ID(), 0}, &reader};
    back->Load(env);
    EXPECT_EQ(*back->Borders(), *c->Borders());

    TWebBorders six;
    six.SetPositions(wbpAll, rbsThin, clBlack);
    TMemoryTaggedWriter nothing;
    // The last arguments are the defaults to compare with. All six lines equal them, so nothing is
    // written, not even the empty item 11.
    six.ToStream(11, nothing, wbpAll, rbsThin, clBlack);
    EXPECT_EQ(nothing.ToByteArray(), Bytes{});
    six.left.border = rbsMedium;
    TMemoryTaggedWriter one;
    six.ToStream(11, one, wbpAll, rbsThin, clBlack);
    // Only the left line differs, and only in its style, so section 1 holds the style and leaves
    // out the colour.
    EXPECT_EQ(one.ToByteArray(), Cat({Item(11, {}), Item(202, line(1, Item(1, Int(rbsMedium))))}));

    TWebBorders read;
    const Bytes inner = line(1, Item(1, Int(rbsMedium)));
    TMemoryTaggedReader r(inner);
    // Takes the sections without the enclosing item 11. The reader must be given the same defaults
    // as the writer: the five missing lines and the colour of the left one come from them.
    read.FromStream(r, wbpAll, rbsThin, clBlack);
    EXPECT_EQ(read, six);
}

TEST_F(WebControlStoreTest, ClientFontsAndControlsInTheWebForm) {
    TFont tahoma{"Tahoma", 9, 1, TFontStyles().set(fsBold), 0x80000008u};
    TMemoryTaggedWriter w;
    StoreFontAsWeb(&w, 6, &tahoma);
    // The conversion changes the caller's font as well: the colour 0x80000008 is replaced in the
    // struct and stored as 0. The face is stored as Arial, while the three faces in the loop below
    // keep their names.
    EXPECT_EQ(tahoma.Color, clBlack);
    EXPECT_EQ(w.ToByteArray(),
              Item(6, Cat({Item(1, Text("Arial")), Item(3, Int(0)), Item(4, Int(9)), Item(2, Int(1))})));
    for (const char* face : {"Verdana", "Courier New", "Trebuchet MS"}) {
        TFont f{face, 10, 1, {}, 0x123};
        TMemoryTaggedWriter fw;
        StoreFontAsWeb(&fw, 6, &f);
        EXPECT_EQ(fw.ToByteArray(),
                  Item(6, Cat({Item(1, Text(face)), Item(3, Int(0x123)), Item(4, Int(10)), Item(2, Int(0))})));
    }
    // A missing writer is accepted; the test asks no more than that the call returns.
    StoreFontAsWeb(nullptr, 6, &tahoma);

    const struct {
        TClientAlign align;
        Bytes items;
    } cases[] = {
        {TClientAlign::Top, Item(5, Int(wvaTop))},
        {TClientAlign::Bottom, Item(5, Int(wvaBottom))},
        {TClientAlign::Left, Item(4, Int(whaLeft))},
        {TClientAlign::Right, Item(4, Int(whaRight))},
        {TClientAlign::Client, {}},
        {TClientAlign::None, {}},
    };
    // Top and bottom become a vertical alignment, left and right a horizontal one, never both.
    // Client and None write the font alone, so the two can't be told apart in the web form.
    for (const auto& c : cases) {
        TClientControlProps props;
        props.font = {"Arial", 8, 1, {}, 0};
        props.align = c.align;
        TMemoryTaggedWriter cw;
        StoreClientControlBasicPropertiesAsWeb(&props, &cw);
        const Bytes font = Item(6, Cat({Item(1, Text("Arial")), Item(3, Int(0)), Item(4, Int(8)), Item(2, Int(0))}));
        EXPECT_EQ(cw.ToByteArray(), Cat({font, c.items}));
    }
}

TEST_F(WebControlStoreTest, CopyOrdersTopThenLeftAndPasteGivesNewNumbersSelected) {
    TPlainControl* lowLeft = root->Add(panel, {0, 50, 10, 60});
    TPlainControl* topRight = root->Add(panel, {50, 0, 60, 10});
    TPlainControl* topLeft = root->Add(panel, {0, 0, 10, 10});
    // Selected in an order that matches neither position nor creation. Sorting by top and then
    // left gives topLeft (0, 0), topRight (top 0, left 50) and lowLeft (top 50), which is the
    // order expected on the clipboard.
    root->selection.SetItems({lowLeft, topRight, topLeft});
    ASSERT_TRUE(lowLeft->CanPerformAction(2));
    lowLeft->PerformAction(2);
    EXPECT_EQ(Clipboard(),
              Cat({Record(topLeft->ID(), test::kPlainType, {}), Record(topRight->ID(), test::kPlainType, {}),
                   Record(lowLeft->ID(), test::kPlainType, {})}));
    EXPECT_TRUE(panel->CanPaste());

    // Taken before the paste, so that a number above it must have been given out by the paste and
    // can't be one of the copied numbers.
    const int32_t before = CurrentWebControlID();
    const int size0 = host.sizeChanged, content0 = host.contentChanged;
    topLeft->PerformAction(3);
    ASSERT_EQ(panel->Items().Count(), 6);
    // In front of the target, in the order copied.
    EXPECT_EQ(panel->Items().IndexOf(topLeft), 5);
    for (int i = 2; i < 5; ++i) EXPECT_GT(panel->Items()[i]->ID(), before);
    EXPECT_EQ(root->selection.GetItems(),
              (TSelectionDynArray{panel->Items()[2], panel->Items()[3], panel->Items()[4]}));
    // Each pasted control has its own undo action, but the selection is recorded once and the host
    // is told once for the whole paste.
    EXPECT_EQ(actions.made.size(), 3u);
    EXPECT_EQ(root->selectionUndo, 1);
    EXPECT_FALSE(root->undo->TransactionStarted());
    EXPECT_EQ(host.sizeChanged, size0 + 1);
    EXPECT_EQ(host.contentChanged, content0 + 1);
}

TEST_F(WebControlStoreTest, CopyRefusesControlsOfDifferentParents) {
    auto* other = root->Add<TPanel>(root);
    TPlainControl* a = root->Add(panel);
    auto* b = root->Add<test::TEditControl>(other);
    root->selection.SetItems({a, b});
    EXPECT_FALSE(a->CanCopy());
    // Caught by hand instead of with EXPECT_THROW because the text shown to the user is checked
    // too.
    try {
        a->CopySelectionToClipboard();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Операция копирования в буфер обмена неприменима для выбранных элементов");
    }
}

TEST_F(WebControlStoreTest, PastingAnEmptyClipboardChangesNothing) {
    TPlainControl* a = root->Add(panel);
    const int size0 = host.sizeChanged;
    // An empty clipboard is a quiet no-op, unlike unreadable data, which raises an exception in
    // the test below.
    a->PasteSelectionFromClipboard();
    EXPECT_EQ(panel->Items().Count(), 1);
    EXPECT_EQ(host.sizeChanged, size0);
    EXPECT_FALSE(root->undo->TransactionStarted());
}

Bytes Nested(int levels) {
    Bytes content;
    // Builds from the inside out: 9000 is the innermost panel and has no content, and each pass
    // wraps the result in one more. With 64 levels the outermost is 9063.
    for (int i = 0; i < levels; ++i) content = LongRecord(9000 + i, test::kPanelType, content);
    return content;
}

TEST_F(WebControlStoreTest, OutsideClipboardDataIsRefusedWithNothingChanged) {
    TPlainControl* a = root->Add(panel);
    root->selection.AddOne(a);
    const Bytes good = Record(1, test::kPlainType, {});
    Bytes many;
    // One control more than the limit, each record being valid by itself, so that the number of
    // controls is the only reason to refuse.
    for (int i = 0; i < kWebMaxControls + 1; ++i) {
        const Bytes r = Record(i + 1, test::kPlainType, {});
        many.insert(many.end(), r.begin(), r.end());
    }
    // Dropping two of the 20 bytes removes the empty item 202 entirely, so the record ends after
    // its header. The long item announces a length of 0x7FFFFFFF with no data behind it, and has
    // to be refused for lack of bytes.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"unknown type", Cat({good, Record(2, 99, {})})},
        {"zero type", Cat({good, Record(7006, 0, {})})},
        {"100 levels", Cat({good, Nested(100)})},
        {"truncated", Bytes(good.begin(), good.end() - 2)},
        {"long item cut",
         Cat({good, Bytes{1, 4, 1, 0, 0, 0, 2, 4, 10, 0, 0, 0, 3, 4, 0, 0, 0, 0, 255, 202, 0xFF, 0xFF, 0xFF, 0x7F}})},
        {"too many controls", many},
    };
    for (const auto& c : cases) {
        PutClipboard(c.bytes);
        // The counts are taken again for each case, so a notification is blamed on the case that
        // sent it.
        const int size0 = root->sizeChanged, hostSize0 = host.sizeChanged;
        try {
            a->PasteSelectionFromClipboard();
            // ADD_FAILURE records the failure and goes on, so the state checks and the remaining
            // cases still run.
            ADD_FAILURE() << c.what;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Операция вставки из буфера обмена неприменима для выбранных элементов") << c.what;
        }
        EXPECT_EQ(panel->Items().Count(), 1) << c.what;
        EXPECT_EQ(root->selection.GetItems(), TSelectionDynArray{a}) << c.what;
        EXPECT_TRUE(actions.made.empty()) << c.what;
        EXPECT_EQ(root->sizeChanged, size0) << c.what;
        EXPECT_EQ(host.sizeChanged, hostSize0) << c.what;
        EXPECT_FALSE(root->undo->TransactionStarted()) << c.what;
    }
    // 64 levels are still taken.
    PutClipboard(Nested(kWebMaxNesting));
    // Only the outermost panel becomes a child here, so the count goes from 1 to 2; the other 63
    // lie inside it.
    a->PasteSelectionFromClipboard();
    EXPECT_EQ(panel->Items().Count(), 2);
}

}  // namespace
}  // namespace kiv
