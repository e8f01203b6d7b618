// Pictures and signatures of documents: their records written and read back, the sizes they are
// shown at, proportions, the placeholder and the drawing copy, and the commands of their submenu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../rtl/TreeDouble.h"
#include "../../../support/GoldenFonts.h"
#include "../../../support/GoldenImage.h"
#include "../../../support/ImageBytes.h"
#include "DocumentBuilder.h"
#include "PictureDoubles.h"
#include "modules/pagora/model/dd_items.h"
#include "platform/ui/ImageList.h"
#include "rtl/intf/kernel/NodeTypes.h"

namespace pagora::test {
namespace {

using kiv::TMemoryTaggedReader;
using kiv::TMemoryTaggedWriter;

// The metabase: node contents by id (a node it does not hold cannot be read).
class TNodesDouble : public kiv::test::TTreeDouble {
public:
    // Keyed by double, the type node ids have throughout. Tests fill it through kernel->nodes, and
    // this has to happen before a picture is given the node, because the content is read at that
    // moment.
    std::map<double, std::vector<uint8_t>> contents;
    std::vector<double> opened;
    void OpenNode(double node, int64_t& stamp, std::vector<uint8_t>& content) override {
        // Logged before the lookup, so a read that fails is recorded too.
        opened.push_back(node);
        auto it = contents.find(node);
        // Thrown before either output is assigned, so the caller's stamp and content keep what
        // they held.
        if (it == contents.end()) throw kiv::Exception("Узел не найден");
        content = it->second;
        // A fixed stamp that ContentStamp() must return after a node has been read.
        stamp = 77;
    }
};

// An image list the kernel hands out as an object.
class TObjectImageList : public QObject, public kiv::platform::TImageList {
public:
    using kiv::platform::TImageList::TImageList;
};

// A kernel whose "metabase" is a node double, and whose image lists (by size) the test fills.
class TPictureKernel : public kiv::test::TKernelDouble {
public:
    // Held here as well as in components, so tests can fill the nodes and read the log even after
    // "metabase" is erased or replaced.
    kiv::ComPtr<TNodesDouble> nodes{new TNodesDouble};
    // The kernel owns the lists and GetImageList gives out bare pointers, so an entry must stay in
    // place while an item may still use its list.
    std::map<kiv::TImageSize, std::unique_ptr<TObjectImageList>> lists;
    std::vector<kiv::TImageSize> asked;
    TPictureKernel() { WithoutTreeWindow(); }
    // "metabase" also as the tree window, standing beside the node double.
    TTreeWindowDouble& WithTreeWindow() {
        // The entry in components is what keeps the window alive. The returned reference is
        // therefore for use only until WithoutTreeWindow, or another write to "metabase", replaces
        // that entry.
        auto* window = new TTreeWindowDouble(static_cast<kiv::ITreeManipulator*>(nodes.Get()));
        components["metabase"] = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::ITreeBrowser*>(window));
        return *window;
    }
    void WithoutTreeWindow() {
        // Offers the node double alone: contents can still be read, but there is no window for
        // picking or showing nodes. This is also the state a new kernel starts in.
        components["metabase"] = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::ITreeManipulator*>(nodes.Get()));
    }
    void GetImageList(QObject*& imageList, kiv::TImageSize size) override {
        // Logged for sizes without a list too, so a test can tell "asked and got nothing" from
        // "did not ask".
        asked.push_back(size);
        auto it = lists.find(size);
        // A size without a list gives null, which a signature answers with its placeholder.
        imageList = it == lists.end() ? nullptr : it->second.get();
    }
};

// Columns below w / 2 are red and the rest blue. The division is whole, so a width of 5 gives two
// red columns and three blue. The two halves differ, so a mirrored picture can be told from the
// original.
QImage TwoColours(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    return image;
}

// A placeable Windows metafile: its header (key, bounds 100 × 50, 1440 per inch, the checksum of
// its first ten words), the metafile header and the end record. Recognised, never decoded.
std::vector<uint8_t> MetafileBytes() {
    std::vector<uint8_t> bytes;
    kiv::test::PutLE(bytes, 0x9AC6CDD7, 4);
    // Eight words of two bytes follow the four-byte key, which makes 20 bytes: exactly the ten
    // words the checksum runs over.
    for (uint32_t word : {0u, 0u, 0u, 100u, 50u, 1440u, 0u, 0u}) kiv::test::PutLE(bytes, word, 2);
    uint16_t sum = 0;
    // The shift binds tighter than the bitwise or, so each pair of bytes is read as a
    // little-endian word. Here 0xCDD7 ^ 0x9AC6 ^ 100 ^ 50 ^ 1440 gives 0x52E7; the zero words
    // change nothing. Changing the key or the bounds changes the sum, so it is computed and not
    // written out.
    for (size_t i = 0; i < 10; ++i) sum ^= static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    kiv::test::PutLE(bytes, sum, 2);
    // The 12 is the metafile's length in words, without the placeable header: these nine plus the
    // three of the end record. Adding a record means raising it.
    for (uint32_t word : {1u, 9u, 0x300u, 12u, 0u, 0u, 0u, 0u, 0u}) kiv::test::PutLE(bytes, word, 2);
    for (uint32_t word : {3u, 0u, 0u}) kiv::test::PutLE(bytes, word, 2);
    return bytes;
}

// A PNG that declares 5000 × 5000 pixels: beyond the decoding bounds.
std::vector<uint8_t> HugePngBytes() {
    // A real 2 × 2 image is the base, so only the declared size is huge and the byte array stays
    // small.
    std::vector<uint8_t> bytes = kiv::test::PngBytes(TwoColours(2, 2));
    // IHDR's width and height, big-endian, at bytes 16 and 20.
    for (int offset : {16, 20}) {
        const uint32_t side = 5000;
        // The shifts run 24, 16, 8, 0, so the highest byte comes first: 5000 is 0x1388 and is
        // written as 0, 0, 0x13, 0x88.
        for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(offset + i)] = static_cast<uint8_t>(side >> (24 - 8 * i));
    }
    return bytes;
}

// GoogleTest builds a new fixture for each test, so a kernel is not shared between tests. It is
// shared by the cases inside one test, and a loop that changes it has to clean up after itself.
class PictureItems : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The application has to exist before pixmaps
    // and widgets are made, and the fonts have to be in place before a placeholder is drawn and
    // compared with its golden image.
    static void SetUpTestSuite() {
        kiv::testing::App();
        ASSERT_TRUE(kiv::test::UseGoldenFonts());
    }

    // A document on the kernel with one picture made by fill.
    TDocumentPictureItem& AddPicture(TDocumentText& doc, const std::function<void(TDocumentPictureItem&)>& fill) {
        // The item is initialised and filled before it joins the list, so fill must not count on
        // the item's place in the document. The list owns the item afterwards, and the returned
        // reference lives no longer than doc.
        auto item = std::make_unique<TDocumentPictureItem>(doc.Items());
        item->Init(kernel.Get(), &doc);
        fill(*item);
        return static_cast<TDocumentPictureItem&>(doc.Items().AddItem(std::move(item)));
    }

    // The picture's record as the body holds it: the entry 3, then the record's items by tag.
    static std::map<int, std::vector<uint8_t>> Record(TDocumentPictureItem& item) {
        TMemoryTaggedWriter body;
        item.Store(item, body);
        TMemoryTaggedReader reader(body.ToByteArray());
        EXPECT_EQ(reader.NextTag(), 3);
        reader.Skip();
        std::unique_ptr<TMemoryTaggedReader> record;
        reader.GetStream(record);
        std::map<int, std::vector<uint8_t>> items;
        // Tag 0 ends the record. GetBytes consumes the value, which brings the reader to the next
        // tag. The map forgets the order, and a repeated tag would keep only its last value, so
        // tests that care about either compare whole byte arrays instead.
        for (kiv::TBinTag tag = record->NextTag(); tag != 0; tag = record->NextTag()) items[tag] = record->GetBytes();
        return items;
    }

    // Copies four bytes at most. A tag missing from the record arrives here as an empty vector,
    // which fails the size check and gives 0 instead of reading past the end.
    static int32_t Int(const std::vector<uint8_t>& bytes) {
        int32_t value = 0;
        EXPECT_EQ(bytes.size(), 4u);
        std::memcpy(&value, bytes.data(), std::min<size_t>(bytes.size(), 4));
        return value;
    }

    // A document with one item of that kind, initialised and then given a record of those items.
    template <class TItem = TDocumentPictureItem>
    std::unique_ptr<TDocumentText> ReadItem(const std::function<void(TMemoryTaggedWriter&)>& fields,
                                            kiv::IKivoraKernel* on = nullptr) {
        TMemoryTaggedWriter record;
        fields(record);
        // The document lives on the heap, so the raw pointer given to Init stays valid when the
        // unique_ptr is returned to the test.
        auto doc = std::make_unique<TDocumentText>(on ? on : kernel.Get());
        auto item = std::make_unique<TItem>(doc->Items());
        // A null "on" means the fixture's kernel, not no kernel. Init is skipped only if the
        // fixture has none either.
        if (on || kernel) item->Init(on ? on : kernel.Get(), doc.get());
        TMemoryTaggedReader reader(record.ToByteArray());
        // Loaded while still outside the list, straight from the record's items, without the entry
        // tag that stands before a record in a document body.
        EXPECT_TRUE(item->Load(*item, reader));
        doc->Items().AddItem(std::move(item));
        return doc;
    }
    std::unique_ptr<TDocumentText> ReadPicture(const std::function<void(TMemoryTaggedWriter&)>& fields) {
        return ReadItem(fields);
    }

    // Takes item 0, so it suits documents whose first item is the picture.
    static TDocumentPictureItem& PictureOf(TDocumentText& doc) {
        auto* picture = dynamic_cast<TDocumentPictureItem*>(&doc.Items().Item(0));
        EXPECT_NE(picture, nullptr);
        return *picture;
    }

    kiv::ComPtr<TPictureKernel> kernel{new TPictureKernel};
};

// ---------------------------------------------------------------------------------------------
// Stored form

TEST_F(PictureItems, ImagesAreStoredAsTheirKindIsKept) {
    const std::vector<uint8_t> bmp = kiv::test::BmpBytes(TwoColours(8, 4));
    const std::vector<uint8_t> jpeg = kiv::test::EncodedImage(TwoColours(8, 4), "JPEG");
    const std::vector<uint8_t> metafile = MetafileBytes();
    // Bytes of no known image format. They must survive storing unchanged although nothing can be
    // drawn from them.
    const std::vector<uint8_t> junk = {'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e'};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool storedAsGiven;  // else: stored as PNG of the same pixels
        bool placeholder;
        TImageFmt format;
        // 256 × 256 is the placeholder's size, which a picture takes as its own when its bytes are
        // not decoded.
        int ownWidth, ownHeight;
    } cases[] = {
        {"bitmap", bmp, false, false, ifRaster, 8, 4},
        {"jpeg", jpeg, true, false, ifRaster, 8, 4},
        {"metafile", metafile, true, true, ifMetafile, 256, 256},
        {"no image", junk, true, true, ifRaster, 256, 256},
        {"beyond the bounds", HugePngBytes(), true, true, ifRaster, 256, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDocumentText doc(kernel.Get());
        TDocumentPictureItem& picture = AddPicture(doc, [&](auto& p) { p.LoadFromBytes(c.bytes); });
        EXPECT_EQ(picture.ShowsPlaceholder(), c.placeholder);
        EXPECT_EQ(picture.ImageFormat(), c.format);
        EXPECT_EQ(picture.OwnWidth(), c.ownWidth);
        EXPECT_EQ(picture.IWidth(), c.ownWidth);  // an empty picture takes the image's own size
        EXPECT_EQ(picture.IHeight(), c.ownHeight);
        auto record = Record(picture);
        // Checked with count and an assertion, because record[5] on a map would quietly add an
        // empty entry and the comparisons below would then fail for the wrong reason.
        ASSERT_TRUE(record.count(5));
        EXPECT_FALSE(record.count(151));
        if (c.storedAsGiven) {
            EXPECT_EQ(record[5], c.bytes);
        } else {
            EXPECT_EQ(kiv::DetermineImageFormat(record[5].data(), record[5].size()), kiv::ifPNG);
            // QImage's equality also compares the pixel format, and a decoded PNG may come in
            // another one, hence the conversion to the format TwoColours uses.
            EXPECT_EQ(kiv::DecodeImageBytes(record[5], "png").convertToFormat(QImage::Format_RGB32), TwoColours(8, 4));
        }
        // Tag 2 is the height and tag 3 the width, in that order, in the records written by hand
        // below as well.
        EXPECT_EQ(Int(record[2]), c.ownHeight);
        EXPECT_EQ(Int(record[3]), c.ownWidth);
        EXPECT_TRUE(record.count(7));  // the first item of its list starts a paragraph
        // Tags 6 and 20 carry the paragraph and text styles and are left out while the picture has
        // none of its own.
        EXPECT_FALSE(record.count(6));
        EXPECT_FALSE(record.count(20));
        // What was written reads back as the same picture.
        TDocumentText again(kernel.Get());
        again.LoadRawData(Saved(doc), TDocumentCodePage::UTF8, false);
        TDocumentPictureItem& read = PictureOf(again);
        EXPECT_EQ(read.ImageFormat(), c.format);
        EXPECT_EQ(read.IWidth(), c.ownWidth);
        // Comparing the whole saved documents covers the fields not checked one by one, such as
        // the order of the tags.
        EXPECT_EQ(Saved(again), Saved(doc));
    }
}

TEST_F(PictureItems, RecordSizesAreLimitedAndZeroTakesTheOwnSide) {
    const std::vector<uint8_t> png = kiv::test::PngBytes(TwoColours(40, 30));
    struct Case {
        const char* name;
        // Each side is treated alone. A width of 5000 is cut to 2048 while the height stays 100,
        // and a height of -5 becomes the image's own 30 while the width stays 12. Proportions are
        // on afterwards but do not pull the other side along during loading.
        std::function<void(TMemoryTaggedWriter&)> sizes;
        int width, height;
    } cases[] = {
        {"no sizes", [](auto&) {}, 40, 30},
        {"5000 wide", [](auto& r) { r.PutInt(2, 100), r.PutInt(3, 5000); }, 2048, 100},
        {"zero sides", [](auto& r) { r.PutInt(2, 0), r.PutInt(3, 0); }, 40, 30},
        {"negative", [](auto& r) { r.PutInt(2, -5), r.PutInt(3, 12); }, 12, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = ReadPicture([&](TMemoryTaggedWriter& r) {
            r.PutBytes(5, png);
            c.sizes(r);
        });
        ASSERT_EQ(doc->Items().ItemCount(), 1u);
        TDocumentPictureItem& picture = PictureOf(*doc);
        EXPECT_EQ(picture.IWidth(), c.width);
        EXPECT_EQ(picture.IHeight(), c.height);
        EXPECT_TRUE(picture.SaveProp());
        EXPECT_FALSE(picture.IsEmpty());
        EXPECT_EQ(Record(picture)[5], png);  // a PNG keeps its own bytes
    }
}

TEST_F(PictureItems, ANodePictureStoresOnlyTheNodeAndItsSizes) {
    // Has to be there before ReadPicture: the node is opened while the record is being loaded.
    kernel->nodes->contents[5001] = kiv::test::PngBytes(TwoColours(20, 10));
    auto doc = ReadPicture([](TMemoryTaggedWriter& r) {
        r.PutNodeRef(5001);
        r.PutInt(2, 5);
        r.PutInt(3, 10);
        r.PutInt(6, 2);
        r.PutInt(20, 3);
    });
    TDocumentPictureItem& picture = PictureOf(*doc);
    // Exactly one read. Loading must not open the node a second time when the sizes or styles that
    // follow it are applied.
    EXPECT_EQ(kernel->nodes->opened, (std::vector<double>{5001}));
    EXPECT_EQ(picture.Node(), 5001);
    EXPECT_EQ(picture.ContentStamp(), 77);
    EXPECT_FALSE(picture.ShowsPlaceholder());
    EXPECT_EQ(picture.OwnWidth(), 20);
    // The golden record: the node, the sizes, the paragraph mark, the paragraph and text styles.
    TMemoryTaggedWriter expected;
    expected.PutNodeRef(5001);
    expected.PutInt(2, 5);
    expected.PutInt(3, 10);
    // The record read above had no tag 7. It is written because the picture is the first item of
    // its list, and it comes before both styles.
    expected.PutEmpty(7);
    expected.PutInt(6, 2);
    expected.PutInt(20, 3);
    TMemoryTaggedWriter body;
    picture.Store(picture, body);
    TMemoryTaggedWriter golden;
    golden.PutEmpty(3);
    golden.PutStream(expected);
    // Equal bytes also prove that no tag 5 was written: the image itself stays in the node.
    EXPECT_EQ(body.ToByteArray(), golden.ToByteArray());
}

TEST_F(PictureItems, APictureThatCannotBeShownSaysWhyAndKeepsItsNode) {
    struct Case {
        const char* name;
        bool withKernel;
        double node;
        bool withTree;
        const char* text;
        double nodeKept;
    } cases[] = {
        {"node gone", true, 9, true, kMissingImage, 9},
        {"no tree service", true, 9, false, kMissingImage, 9},
        {"node 0", true, 0, true, kMissingImageLink, 0},
        {"no kernel", false, 9, true, kMissingImageLink, 9},
        {"node content no image", true, 7, true, kUnknownImageFormat, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case because the kernel is replaced at the end of the loop. Two bytes
        // are enough for a node that opens but holds no image.
        kernel->nodes->contents[7] = {'x', 'y'};
        // Must happen before the document is loaded, since loading is when the picture looks for
        // the tree service.
        if (!c.withTree) kernel->components.erase("metabase");
        auto doc = std::make_unique<TDocumentText>(c.withKernel ? kernel.Get() : nullptr);
        // The document is built by hand because ReadItem cannot do without a kernel while the
        // fixture has one. The picture's record goes into the body behind entry 3, and the body
        // into the outer stream behind the signature and entry 1.
        TMemoryTaggedWriter record, body, outer;
        record.PutNodeRef(c.node);
        body.PutEmpty(3);
        body.PutStream(record);
        outer.PutKivoraMTDSignature();
        outer.PutEmpty(1);
        outer.PutStream(body);
        doc->LoadRawData(outer.ToByteArray(), TDocumentCodePage::UTF8, false);
        TDocumentPictureItem& picture = PictureOf(*doc);
        EXPECT_TRUE(picture.ShowsPlaceholder());
        EXPECT_EQ(picture.Node(), c.nodeKept);
        // Both sides are booleans: the image must match the "unknown format" fixture exactly when
        // that text is expected. The other two texts only have to differ from it here;
        // ThePlaceholderIsTheGoldenImage tells them apart.
        EXPECT_EQ(kiv::test::GoldenImageDifference(picture.Graphic()->image, "pagora/placeholder-unknown.png") == 0,
                  std::string(c.text) == kUnknownImageFormat);
        EXPECT_EQ(picture.IWidth(), 256);
        // What is written reads back the same: the node kept, the placeholder never stored.
        const std::vector<uint8_t> saved = Saved(*doc);
        EXPECT_EQ(saved.size() > 0 && Record(picture).count(5), false);
        TDocumentText again(c.withKernel ? kernel.Get() : nullptr);
        again.LoadRawData(saved, TDocumentCodePage::UTF8, false);
        EXPECT_EQ(Saved(again), saved);
        // A new kernel for the next case. Without it the "metabase" entry erased for "no tree
        // service" would be missing from the cases after it, and they would no longer test what
        // they are named for.
        kernel = kiv::ComPtr<TPictureKernel>(new TPictureKernel);
    }
}

TEST_F(PictureItems, AGraphicItemOfTheModelIsTakenOverAtItsOwnSizeUpTo2048) {
    struct Case {
        int w, h, shownW, shownH;
    } cases[] = {{30, 20, 30, 20}, {3000, 10, 2048, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        rt::TCustomRVData list(nullptr);
        rt::TRVGraphicItemInfo foreign;
        foreign.Image = kiv::test::PngBytes(TwoColours(c.w, c.h));
        foreign.ParaNo = 4;
        // The width of 5 set on the source must not be carried over: the picture is expected at
        // 30, the image's own width. ParaNo, on the other hand, is.
        foreign.SetExtraIntProperty(rt::rvepImageWidth, 5);
        TDocumentPictureItem picture(list);
        // No document is given, so taking over an item has to work for a picture that is not part
        // of one.
        picture.Init(kernel.Get(), nullptr);
        picture.LoadFromRVGraphicItemInfo(foreign);
        EXPECT_EQ(picture.IWidth(), c.shownW);
        EXPECT_EQ(picture.IHeight(), c.shownH);
        EXPECT_EQ(picture.ParaNo, 4);
        EXPECT_TRUE(picture.SaveProp());
    }
}

TEST_F(PictureItems, TheAssociatedTextStyleIsOwnElseThatOfTheItemsBefore) {
    TDocumentText doc(kernel.Get());
    // Six styles make 5, the number used by the text below, the last valid index.
    doc.Style().TextStyles.resize(6);
    const std::vector<uint8_t> png = kiv::test::PngBytes(TwoColours(4, 4));
    TDocumentPictureItem& first = AddPicture(doc, [&](auto& p) { p.LoadFromBytes(png); });
    Builder(doc).Text("a", 5, 0, true);
    TDocumentPictureItem& afterText = AddPicture(doc, [&](auto& p) { p.LoadFromBytes(png); });
    TDocumentPictureItem& afterPicture = AddPicture(doc, [&](auto& p) { p.LoadFromBytes(png); });
    TDocumentPictureItem& own = AddPicture(doc, [&](auto& p) {
        p.LoadFromBytes(png);
        p.SetTextStyleNoOwn(2);
    });
    // Nothing stands before the first picture, so there is no style to inherit and the answer is
    // -1.
    EXPECT_EQ(first.GetAssociatedTextStyleNo(), -1);
    EXPECT_EQ(afterText.GetAssociatedTextStyleNo(), 5);
    // The item just before is a picture without a style of its own, so the search goes on past it
    // to the text.
    EXPECT_EQ(afterPicture.GetAssociatedTextStyleNo(), 5);
    EXPECT_EQ(own.GetAssociatedTextStyleNo(), 2);
    // A continuing picture writes no paragraph mark; the own text style is kept.
    auto record = Record(afterText);
    EXPECT_FALSE(record.count(7));
    EXPECT_EQ(Int(Record(own)[20]), 2);
    TDocumentText again(kernel.Get());
    again.LoadRawData(Saved(doc), TDocumentCodePage::UTF8, false);
    // Three pictures without a style, one with its own, and the text: five items. Item 2 is
    // afterText, which continues the paragraph because its record has no tag 7.
    ASSERT_EQ(again.Items().ItemCount(), 5u);
    EXPECT_TRUE(again.Items().Item(2).SameAsPrev);
    EXPECT_EQ(Saved(again), Saved(doc));
}

// ---------------------------------------------------------------------------------------------
// Sizes and proportions

TEST_F(PictureItems, KeptProportionsTieTheSidesAndRefuseTheSideJustGivenUp) {
    TDocumentText doc(kernel.Get());
    TDocumentPictureItem& picture =
        AddPicture(doc, [&](auto& p) { p.LoadFromBytes(kiv::test::PngBytes(TwoColours(200, 100))); });
    ASSERT_TRUE(picture.SaveProp());
    ASSERT_EQ(picture.IWidth(), 200);
    // The image is 200 × 100, so half the width brings the height from 100 to 50.
    picture.SetIWidth(100);
    EXPECT_EQ(picture.IHeight(), 50);
    EXPECT_FALSE(picture.SetExtraIntProperty(rt::rvepImageHeight, 100));  // 100 was the height given up
    EXPECT_EQ(picture.IHeight(), 50);
    // Heights other than the one just given up are accepted: 80 gives a width of 160 at the same 2
    // : 1.
    picture.SetIHeight(80);
    EXPECT_EQ(picture.IWidth(), 160);
    // Without proportions each side is its own.
    picture.SetSaveProp(false);
    picture.SetIWidth(300);
    EXPECT_EQ(picture.IHeight(), 80);
    EXPECT_FALSE(picture.IsOrigSize());
    // ResetSize tells whether the picture is at its own size, and SetResetSize brings it there.
    // The reset also switches proportions back on, which were off since the step above.
    EXPECT_FALSE(picture.ResetSize());
    picture.SetResetSize();
    EXPECT_EQ(picture.IWidth(), 200);
    EXPECT_EQ(picture.IHeight(), 100);
    EXPECT_TRUE(picture.ResetSize());
    EXPECT_TRUE(picture.SaveProp());
}

TEST_F(PictureItems, WritingSavePropTakesTheValueWritten) {
    struct Case {
        const char* name;
        int ownW, ownH;
        bool offFirst, write;
        // The area of 300 × 300 is 90000. At 2 : 1 the height is the root of 90000 / 2, about
        // 212.1, and the width twice that, about 424.3, which gives 424 × 212.
        int width, height;
        // Not simply the value written: for the 5 × 100 sliver, switching on is refused and both
        // the size and the flag stay as they were.
        bool after;
    } cases[] = {
        {"on brings the proportions back at the same area", 200, 100, true, true, 424, 212, true},
        {"on for a sliver changes nothing", 5, 100, true, true, 300, 300, false},
        {"off switches off", 200, 100, false, false, 300, 300, false},
        // Writing the value the inspector shows leaves it as it is.
        {"on when on", 200, 100, false, true, 300, 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A record's sizes are set with proportions off; the picture keeps them on after it.
        auto doc = ReadPicture([&](TMemoryTaggedWriter& r) {
            r.PutBytes(5, kiv::test::PngBytes(TwoColours(c.ownW, c.ownH)));
            r.PutInt(2, 300);
            r.PutInt(3, 300);
        });
        TDocumentPictureItem& picture = PictureOf(*doc);
        ASSERT_TRUE(picture.SaveProp());
        if (c.offFirst) picture.SetSaveProp(false);
        // Switching proportions off must leave the size alone, otherwise the area the next step
        // starts from would not be 300 × 300.
        ASSERT_EQ(picture.IWidth(), 300);
        picture.SetSaveProp(c.write);
        EXPECT_EQ(picture.IWidth(), c.width);
        EXPECT_EQ(picture.IHeight(), c.height);
        EXPECT_EQ(picture.SaveProp(), c.after);
    }
}

TEST_F(PictureItems, OnlyAPictureShownSmallerThanItsOwnImageIsRescaled) {
    // The same image as in the document cases, so the "node" case differs only in where its
    // picture comes from. Shown at 50 it is smaller than its own size and still cannot be
    // rescaled.
    kernel->nodes->contents[8] = kiv::test::PngBytes(TwoColours(100, 50));
    struct Case {
        const char* name;
        std::function<void(TDocumentPictureItem&)> make;
        bool can;
    } cases[] = {
        {"smaller", [](auto& p) { p.LoadFromBytes(kiv::test::PngBytes(TwoColours(100, 50))), p.SetIWidth(50); }, true},
        {"own size", [](auto& p) { p.LoadFromBytes(kiv::test::PngBytes(TwoColours(100, 50))); }, false},
        {"larger", [](auto& p) { p.LoadFromBytes(kiv::test::PngBytes(TwoColours(100, 50))), p.SetIWidth(200); }, false},
        {"node", [](auto& p) { p.SetNode(8), p.SetIWidth(50); }, false},
        {"metafile", [](auto& p) { p.LoadFromBytes(MetafileBytes()), p.SetIWidth(50); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDocumentText doc(kernel.Get());
        TDocumentPictureItem& picture = AddPicture(doc, c.make);
        EXPECT_EQ(picture.CanRescale(), c.can);
    }
    TDocumentText doc(kernel.Get());
    TDocumentPictureItem& jpeg = AddPicture(doc, [](auto& p) {
        p.LoadFromBytes(kiv::test::EncodedImage(TwoColours(100, 50), "JPEG"));
        p.SetIWidth(50);
    });
    // Replaces the stored image by one of the size shown. Width 50 of 100 gives height 25 of 50,
    // and afterwards the own size and the shown size are equal.
    jpeg.Rescale();
    EXPECT_EQ(jpeg.OwnWidth(), 50);
    EXPECT_EQ(jpeg.OwnHeight(), 25);
    EXPECT_TRUE(jpeg.IsOrigSize());
    const std::vector<uint8_t> stored = Record(jpeg)[5];
    EXPECT_EQ(kiv::DetermineImageFormat(stored.data(), stored.size()), kiv::ifJpeg);  // its own format stays
    EXPECT_EQ(kiv::DecodeImageBytes(stored, "jpeg").size(), QSize(50, 25));
}

// ---------------------------------------------------------------------------------------------
// Drawing

TEST_F(PictureItems, ThePlaceholderIsTheGoldenImage) {
    for (const char* text : {kUnknownImageFormat, kMissingImage, kMissingImageLink}) {
        SCOPED_TRACE(text);
        // The comparisons below are between pointers, not texts. That works because text is taken
        // from these very constants; an equal string from elsewhere would fall through to "link".
        const QString fixture = QString("pagora/placeholder-%1.png")
                                    .arg(text == kUnknownImageFormat ? "unknown"
                                         : text == kMissingImage     ? "missing"
                                                                     : "link");
        EXPECT_EQ(kiv::test::GoldenImageDifference(kiv::CreatePlaceholderBitmap(text)->image, fixture), 0);
    }
}

TEST_F(PictureItems, TheDrawingCopyIsTheImageSmoothlyStretchedAndKeptUntilTheSizeChanges) {
    TDocumentText doc(kernel.Get());
    TDocumentPictureItem& picture =
        AddPicture(doc, [](auto& p) { p.LoadFromBytes(kiv::test::BmpBytes(TwoColours(100, 50))); });
    rt::TRVGraphicItemInfo& drawn = picture;  // as the layout asks
    const rt::TRVDrawingCopy* copy = drawn.DrawingCopy(40, 20);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->Width, 40);
    ASSERT_EQ(copy->Height, 20);
    ASSERT_EQ(copy->Pixels.size(), 40u * 20u);
    // This QImage wraps the copy's pixels without taking them over, with 160 bytes to a row. It
    // may be read only while that copy is unchanged, so its checks come before a different size is
    // asked for.
    const QImage image(reinterpret_cast<const uchar*>(copy->Pixels.data()), 40, 20, 40 * 4,
                       QImage::Format_ARGB32_Premultiplied);
    const QImage expected = TwoColours(100, 50).scaled(40, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int far = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            const QRgb a = image.pixel(x, y), b = expected.pixel(x, y);
            // Up to 2 levels of difference per colour are allowed for rounding, but the alpha must
            // be exactly 255. Bad pixels are counted so that a failure gives one number and not up
            // to 800 messages.
            if (std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qBlue(a) - qBlue(b)) > 2 ||
                std::abs(qGreen(a) - qGreen(b)) > 2 || qAlpha(a) != 255)
                ++far;
        }
    EXPECT_EQ(far, 0);
    // Column 2 of 40 falls on about column 5 of the 100 in the source, and column 37 on about 92.
    // Both are far from the edge between the colours, where smoothing mixes them.
    EXPECT_EQ(qRed(image.pixel(2, 10)), 255);  // well inside the red half
    EXPECT_EQ(qBlue(image.pixel(37, 10)), 255);
    EXPECT_EQ(drawn.DrawingCopy(40, 20), copy);  // the same size: the same copy
    // The same address for the pixels too: the buffer was not filled anew behind an unchanged
    // pointer.
    EXPECT_EQ(copy->Pixels.data(), drawn.DrawingCopy(40, 20)->Pixels.data());
    const rt::TRVDrawingCopy* wider = drawn.DrawingCopy(60, 30);
    ASSERT_NE(wider, nullptr);
    EXPECT_EQ(wider->Width, 60);
    EXPECT_EQ(wider->Pixels.size(), 60u * 30u);
    // A new image makes a new copy, even at the same size.
    picture.LoadFromBytes(kiv::test::BmpBytes(TwoColours(100, 50).mirrored(true, false)));
    const rt::TRVDrawingCopy* again = drawn.DrawingCopy(60, 30);
    ASSERT_NE(again, nullptr);
    // Row 15, column 2 of a 60-wide copy. Mirroring puts blue on the left, so a kept old copy
    // would show red here.
    EXPECT_EQ(QColor::fromRgba(again->Pixels[15 * 60 + 2]), QColor(0, 0, 255));
}

// ---------------------------------------------------------------------------------------------
// Signatures

TEST_F(PictureItems, ASignatureIsShownAtItsSizeOrAsThePlaceholder) {
    struct Case {
        const char* name;
        int32_t id;
        int32_t size;
        // The side drawn, which can differ from the size kept: 48 is drawn at 16 but stays 48 in
        // the record. With id 0 the size itself falls back to 16, although the record says 32.
        int side;
        // True in every case, since this test puts no image lists into the kernel.
        bool placeholder;
        int32_t sizeKept;
    } cases[] = {
        {"16", 5, kiv::size16x16, 16, true, kiv::size16x16},
        {"24", 5, kiv::size24x24, 24, true, kiv::size24x24},
        {"32", 5, kiv::size32x32, 32, true, kiv::size32x32},
        {"48 shown 16", 5, kiv::size48x48, 16, true, kiv::size48x48},
        {"id 0", 0, kiv::size32x32, 16, true, kiv::size16x16},
        {"a byte beyond the sizes", 5, 0x1F, 16, true, 0x1F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = ReadItem<TDocumentSignItem>([&](TMemoryTaggedWriter& record) {
            record.PutInt(1, c.id);
            // The extra bits lie above the low byte: 0x1F becomes 0x71F, and 0x1F must come back.
            record.PutInt(2, c.size | 0x700);  // only the low byte is the size
            record.PutInt(3, 1);
        });
        auto* sign = dynamic_cast<TDocumentSignItem*>(&doc->Items().Item(0));
        ASSERT_NE(sign, nullptr);
        int32_t w = 0, h = 0;
        sign->GetExtraIntProperty(rt::rvepImageWidth, w);
        sign->GetExtraIntProperty(rt::rvepImageHeight, h);
        EXPECT_EQ(w, c.side);
        EXPECT_EQ(h, c.side);
        EXPECT_EQ(sign->ShowsPlaceholder(), c.placeholder);
        EXPECT_EQ(sign->ImageSize(), c.sizeKept);
        EXPECT_EQ(sign->ImageID(), c.id);
        EXPECT_FALSE(sign->IsEmpty());
        EXPECT_EQ(sign->ParaNo, 1);
        // Written back: 1, 2 (the low byte), 4, 3.
        TMemoryTaggedWriter expected;
        expected.PutInt(1, c.id);
        expected.PutInt(2, c.sizeKept);
        // Tag 4 was not in the record read but is written, and before tag 3, so the items are not
        // in numerical order. Comparing bytes holds this order fixed.
        expected.PutEmpty(4);
        expected.PutInt(3, 1);
        TMemoryTaggedWriter stored, golden;
        sign->Store(*sign, stored);
        // Entry 11 announces a signature in the body, as entry 3 does a picture.
        golden.PutEmpty(11);
        golden.PutStream(expected);
        EXPECT_EQ(stored.ToByteArray(), golden.ToByteArray());
    }
}

TEST_F(PictureItems, ASignatureTakesItsIconFromTheKernelsListOfItsSize) {
    // Only the sizes 16 and 24 get a list, each with blue at index 0 and red at index 1. That
    // gives both ways to fail: id 2 is beyond the two icons, and size 32 has no list at all.
    for (auto [size, side] : {std::pair{kiv::size16x16, 16}, std::pair{kiv::size24x24, 24}}) {
        auto list = std::make_unique<TObjectImageList>(side, side);
        list->Add(QPixmap::fromImage(kiv::test::Square(side, qRgb(0, 0, 255))));
        list->Add(QPixmap::fromImage(kiv::test::Square(side, qRgb(255, 0, 0))));
        kernel->lists[size] = std::move(list);
    }
    struct Case {
        int32_t id;
        kiv::TImageSize size;
        bool placeholder;
        int side;
    } cases[] = {{1, kiv::size24x24, false, 24},
                 {1, kiv::size16x16, false, 16},
                 {2, kiv::size16x16, true, 256},
                 {1, kiv::size32x32, true, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id * 100 + c.size);
        TDocumentText doc(kernel.Get());
        TDocumentSignItem sign(doc.Items());
        sign.Init(kernel.Get(), &doc);
        sign.SetImageSize(c.size);
        // Cleared after SetImageSize, so that the check below counts only what SetImageID asks
        // for: one list, of the size already set. Setting the size after the id would test
        // something else.
        kernel->asked.clear();
        sign.SetImageID(c.id);
        EXPECT_EQ(kernel->asked, (std::vector<kiv::TImageSize>{c.size}));
        EXPECT_EQ(sign.ShowsPlaceholder(), c.placeholder);
        ASSERT_NE(sign.Graphic(), nullptr);
        // This is the width of the image held, not the side it is shown at, so a placeholder gives
        // 256 whatever the signature's size.
        EXPECT_EQ(sign.Graphic()->Width(), c.side);
        if (!c.placeholder) {
            // Red is index 1, which shows that the id is used as the index in the list without a
            // shift.
            EXPECT_EQ(sign.Graphic()->image.pixel(3, 3), qRgb(255, 0, 0));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The submenu

struct TEntry {
    std::string caption;
    bool enabled;
    int32_t image;
    bool operator==(const TEntry&) const = default;
};

class TMenuRecorder : public kiv::TImplements<kiv::TInterfacedObject, kiv::IDesignMenuModifier> {
public:
    std::vector<TEntry> entries;
    // Kept by caption so that a test can click an entry by calling its handler. A second entry
    // with the same caption would replace the first one's handler.
    std::map<std::string, TClickEvent> handlers;
    std::vector<std::string> submenus;
    // Holds the submenu added last, so its entries can still be read after the picture has let go
    // of it.
    kiv::ComPtr<TMenuRecorder> sub;
    void AddMenuItem(const std::string& caption, TClickEvent onClick, int32_t image) override {
        // An entry counts as enabled if it came with a handler. This has to be read before the
        // next line moves the handler away.
        entries.push_back({caption, static_cast<bool>(onClick), image});
        handlers[caption] = std::move(onClick);
    }
    void AddSeparator() override { entries.push_back({"-", false, -1}); }
    void AddSubmenu(const std::string& caption, kiv::ComPtr<kiv::IDesignMenuModifier>& menu, int32_t image) override {
        submenus.push_back(caption);
        EXPECT_EQ(image, -1);
        sub = kiv::ComPtr<TMenuRecorder>(new TMenuRecorder);
        menu = kiv::ComPtr<kiv::IDesignMenuModifier>(sub.Get());
    }
};

TEST_F(PictureItems, TheSubmenuOffersWhatThePictureCanDo) {
    kernel->nodes->contents[8] = kiv::test::PngBytes(TwoColours(100, 50));
    struct Case {
        const char* name;
        std::function<void(TDocumentPictureItem&)> make;
        // In the order they must appear. The first caption depends on whether the picture comes
        // from a node, and the third on whether it is a metafile.
        std::vector<TEntry> entries;
    } cases[] = {
        {"in the document, smaller",
         [](auto& p) { p.LoadFromBytes(kiv::test::PngBytes(TwoColours(100, 50))), p.SetIWidth(50); },
         {{"Сохранить в узел...", true, 112},
          {"Сохранить в файл...", true, 117},
          {"Оптимизировать", true, -1},
          {"Редактировать", false, -1}}},
        {"at its own size",
         [](auto& p) { p.LoadFromBytes(kiv::test::PngBytes(TwoColours(100, 50))); },
         {{"Сохранить в узел...", true, 112},
          {"Сохранить в файл...", true, 117},
          {"Оптимизировать", false, -1},
          {"Редактировать", false, -1}}},
        {"metafile",
         [](auto& p) { p.LoadFromBytes(MetafileBytes()); },
         {{"Сохранить в узел...", true, 112},
          {"Сохранить в файл...", true, 117},
          {"Растеризовать", false, -1},
          {"Редактировать", false, -1}}},
        {"no image",
         [](auto& p) {
             // Three bytes of no image format: there is only a placeholder to show, so both ways
             // of storing are disabled.
             p.LoadFromBytes(std::vector<uint8_t>{1, 2, 3});
         },
         {{"Сохранить в узел...", false, 112},
          {"Сохранить в файл...", false, 117},
          {"Оптимизировать", false, -1},
          {"Редактировать", false, -1}}},
        {"from a node",
         [](auto& p) { p.SetNode(8); },
         {{"Перейти", true, -1},
          {"Сохранить в файл...", true, 117},
          {"Оптимизировать", false, -1},
          {"Редактировать", false, -1}}},
    };
    // One window serves all the cases, so what it records adds up over the loop. The reference is
    // good until WithoutTreeWindow further down.
    TTreeWindowDouble& window = kernel->WithTreeWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDocumentText doc(kernel.Get());
        TDocumentPictureItem& picture = AddPicture(doc, c.make);
        kiv::ComPtr<TMenuRecorder> menu(new TMenuRecorder);
        picture.ModifyDesignerMenu(menu.Get());
        EXPECT_EQ(menu->submenus, (std::vector<std::string>{"Изображение"}));
        ASSERT_TRUE(menu->sub);
        // Compared as strings because GoogleTest can print these when they differ, while for
        // TEntry it would show raw bytes.
        std::vector<std::string> captions, expected;
        for (const auto& e : menu->sub->entries)
            captions.push_back(e.caption + (e.enabled ? " on " : " off ") + std::to_string(e.image));
        for (const auto& e : c.entries)
            expected.push_back(e.caption + (e.enabled ? " on " : " off ") + std::to_string(e.image));
        EXPECT_EQ(captions, expected);
        if (picture.Node() != 0) {
            menu->sub->handlers["Перейти"](nullptr);
            // One entry is enough although the window is shared, because only the last case has a
            // node to go to.
            EXPECT_EQ(window.shown, (std::vector<double>{8}));
        }
    }
    // A cancelled picker changes nothing (the tree double fails a test that creates a node).
    window.picker->confirm = false;
    TDocumentText cancelled(kernel.Get());
    TDocumentPictureItem& kept =
        AddPicture(cancelled, [](auto& p) { p.LoadFromBytes(kiv::test::PngBytes(TwoColours(4, 4))); });
    kept.StoreToNode();
    EXPECT_EQ(kept.Node(), 0);
    // The filter shows that the picker was really opened and then cancelled. Without this check, a
    // StoreToNode that did nothing at all would pass too.
    EXPECT_EQ(window.picker->filter, (std::vector<int32_t>{kiv::nodetype::kPicture, kiv::nodetype::kFolder}));
    // A disabled tree window, and none at all: neither store to a node nor go to one.
    window.enabled = false;
    TDocumentText inDocument(kernel.Get());
    TDocumentPictureItem& own =
        AddPicture(inDocument, [](auto& p) { p.LoadFromBytes(kiv::test::PngBytes(TwoColours(4, 4))); });
    kiv::ComPtr<TMenuRecorder> disabled(new TMenuRecorder);
    own.ModifyDesignerMenu(disabled.Get());
    EXPECT_EQ(disabled->sub->entries.front(), (TEntry{"Сохранить в узел...", false, 112}));
    // This replaces the entry that keeps the window alive, so window must not be used from here
    // on.
    kernel->WithoutTreeWindow();
    TDocumentText doc(kernel.Get());
    TDocumentPictureItem& picture = AddPicture(doc, [](auto& p) { p.SetNode(8); });
    kiv::ComPtr<TMenuRecorder> menu(new TMenuRecorder);
    picture.ModifyDesignerMenu(menu.Get());
    // The node can still be read through the tree service, so the picture loads, but with no
    // window to show the node in, going to it is disabled.
    EXPECT_EQ(menu->sub->entries.front(), (TEntry{"Перейти", false, -1}));
}

// The save dialog, answered with the name typed once it is shown.
void AnswerSaveDialog(const QString& typed, QString& proposed) {
    // The save dialog blocks its caller, so the answer has to come from inside the dialog's own
    // event loop. The timer is set up first and fires there.
    auto* timer = new QTimer;
    // proposed is captured by reference and must outlive the timer's last tick; typed is copied.
    QObject::connect(timer, &QTimer::timeout, [timer, typed, &proposed] {
        // Until the dialog is the active modal window a tick does nothing, and the next one tries
        // again 5 ms later.
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // Stopped before the dialog is answered, so a further tick cannot answer it twice.
            // Deletion is deferred because this function still belongs to the timer's connection
            // and uses its captures below.
            timer->stop();
            timer->deleteLater();
            // "fileNameEdit" is the object name of the name field in Qt's own file dialog; a
            // native dialog has no such child. The proposed name must be read before it is
            // overwritten.
            proposed = d->findChild<QLineEdit*>("fileNameEdit")->text();
            d->findChild<QLineEdit*>("fileNameEdit")->setText(typed);
            // Called by name because accept is protected in QFileDialog.
            QMetaObject::invokeMethod(d, "accept");
        }
    });
    timer->start(5);
}

TEST_F(PictureItems, StoringToAFileWritesTheStoredBytesUnderTheFormatsExtension) {
    QTemporaryDir folder;
    const std::vector<uint8_t> jpeg = kiv::test::EncodedImage(TwoColours(8, 4), "JPEG");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* proposed;
        const char* typed;
        // A name typed without an extension gets that of the stored format, and one that already
        // ends in it does not get it twice: "картинка.png" stays as typed.
        const char* written;
    } cases[] = {
        {"jpeg", jpeg, "Рисунок.jpg", "снимок", "снимок.jpg"},
        {"bitmap as png", kiv::test::BmpBytes(TwoColours(8, 4)), "Рисунок.png", "картинка.png", "картинка.png"},
        {"metafile as it is", MetafileBytes(), "Рисунок.wmf", "схема", "схема.wmf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDocumentText doc(kernel.Get());
        TDocumentPictureItem& picture = AddPicture(doc, [&](auto& p) { p.LoadFromBytes(c.bytes); });
        QString proposed;
        // Has to come before StoreToFile, which does not return until the dialog is closed.
        AnswerSaveDialog(folder.path() + "/" + c.typed, proposed);
        picture.StoreToFile();
        EXPECT_EQ(proposed.toStdString(), c.proposed);
        std::ifstream file((folder.path() + "/" + c.written).toStdString(), std::ios::binary);
        ASSERT_TRUE(file.good());
        // The extra parentheses around the first iterator keep this line from being parsed as a
        // function declaration.
        const std::vector<uint8_t> written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Compared with the stored bytes and not with those given, because the bitmap is written
        // as PNG.
        EXPECT_EQ(written, picture.StoredBytes());
    }
}

TEST_F(PictureItems, InspectorAnswers) {
    TDocumentText doc(kernel.Get());
    TDocumentPictureItem& picture =
        AddPicture(doc, [](auto& p) { p.LoadFromBytes(kiv::test::PngBytes(TwoColours(4, 4))); });
    EXPECT_EQ(picture.GetObjectName(), "Рисунок");
    kiv::TTranslationArray translations;
    picture.GetTranslations(translations);
    // An assertion, since the entries up to index 11 are read below.
    ASSERT_EQ(translations.size(), 12u);
    EXPECT_EQ(translations[0].name + "=" + translations[0].translation, "Node=Узел");
    EXPECT_EQ(translations[7].name + "=" + translations[7].translation, "ResetSize=Ориг.размер");
    EXPECT_EQ(translations[11].name + "=" + translations[11].translation, "ifMetafile=метафайл");
    // Filled beforehand to show that the answer replaces the list instead of adding to it.
    std::vector<int32_t> filter{1, 2};
    picture.GetNodeTypeFilter("Node", filter);
    EXPECT_EQ(filter, (std::vector<int32_t>{kiv::nodetype::kPicture}));
    kiv::TPropOptions cell, node;
    picture.GetPropOptions("Cell", cell);
    picture.GetPropOptions("Node", node);
    // The lowest bit is set for "Cell" only; "Node" must come back with no flags.
    EXPECT_EQ(cell.flags & 1, 1u);  // not in a table cell
    EXPECT_EQ(node.flags, 0u);
}

}  // namespace
}  // namespace pagora::test
