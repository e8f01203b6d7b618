// The tree's clipboard formats: the node-data header's bytes, its reader against short, cut and
// over-long blocks, what may be pasted where, and the formats as another client of this program
// reads them back from the clipboard.
#include "kiv/tree/clipboard/NodeClipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstring>

#include "../../../QtTestApp.h"
#include "platform/clip/Clipboard.h"

namespace kiv {
namespace {

// Builds the header that the tests below encode, cut and read back. Each call returns a fresh
// value. The two doubles differ, 1234 and 77, so a codec that swapped nodeID and versionID would
// not match.
TNodeClipboardHeader Sample() {
    TNodeClipboardHeader h;
    h.mode = kClipCut;
    h.nodeID = 1234;
    h.flags = kClipHasChildren;
    h.versionID = 77;
    h.source = SourceDatabaseName("host", "db");
    return h;
}

TEST(NodeClipboard, HeaderBytesForAHostAndDatabase) {
    const QByteArray block = EncodeNodeClipboardHeader(Sample());
    // The layout is little-endian: a fixed part of 4+4+8+4+4+8+4 = 36 bytes, then the nine source
    // bytes, 45 in total. 1234.0 is 0x4093480000000000 as a double, hence 48 93 40 at the end of
    // its eight bytes. The reserved words must be written as zeros, since memcmp covers them too.
    const unsigned char golden[] = {
        1,    0,    0,   0,   0,   0,    0,    0,          // mode 1, reserved
        0,    0,    0,   0,   0,   0x48, 0x93, 0x40,       // 1234.0
        1,    0,    0,   0,   0,   0,    0,    0,          // flags, reserved
        0,    0,    0,   0,   0,   0x40, 0x53, 0x40,       // 77.0
        9,    0,    0,   0,                                // source length
        '\\', '\\', 'h', 'o', 's', 't',  '\\', 'd',  'b',  // no terminating zero
    };
    ASSERT_EQ(block.size(), qsizetype(sizeof golden));
    EXPECT_EQ(std::memcmp(block.constData(), golden, sizeof golden), 0);
    // Unescaped, the literal is two backslashes, host, one backslash and db: nine characters, the
    // length stated in the golden bytes.
    EXPECT_EQ(Sample().source, "\\\\host\\db");
}

TEST(NodeClipboard, TheReaderTakesOnlyWholeBlocks) {
    const QByteArray block = EncodeNodeClipboardHeader(Sample());
    struct Case {
        const char* name;
        QByteArray bytes;
        bool accepted;
    };
    // The source length sits at offset 32, the last field of the fixed part. Stating 11 where nine
    // bytes follow must make the reader refuse the block instead of reading past its end.
    QByteArray overLong = block;
    const uint32_t tooMany = 11;
    std::memcpy(overLong.data() + 32, &tooMany, 4);
    QByteArray longer = block + QByteArray("tail");
    // Keeping 36 bytes leaves just the fixed part, and zeroing the length makes that a whole block
    // with an empty source. With the length left at 9 it would be a cut one.
    QByteArray empty = block.left(36);
    std::memset(empty.data() + 32, 0, 4);
    const Case cases[] = {
        {"whole", block, true},
        {"shorter than the header", block.left(35), false},
        {"source cut off", block.left(int(block.size()) - 1), false},
        {"stated length past the block", overLong, false},
        {"bytes after the source", longer, true},
        {"no source", empty, true},
    };
    for (const Case& c : cases) {
        TNodeClipboardHeader h;
        EXPECT_EQ(DecodeNodeClipboardHeader(c.bytes, h), c.accepted) << c.name;
        // Nothing is asserted about h after a refusal. The accepted block without a source is
        // exactly 36 bytes, so it stops here too; the field checks run for the 45-byte block and
        // for the 49-byte one with its tail, whose source must not take in the extra bytes.
        if (c.accepted && c.bytes.size() > 36 && std::strcmp(c.name, "no source") != 0) {
            EXPECT_EQ(h.mode, kClipCut);
            EXPECT_EQ(h.nodeID, 1234);
            EXPECT_EQ(h.flags, kClipHasChildren);
            EXPECT_EQ(h.versionID, 77);
            EXPECT_EQ(h.source, "\\\\host\\db") << c.name;
        }
    }
}

TEST(NodeClipboard, WhatMayBePasted) {
    // Makes an offer by hand, without the clipboard, so the paste rule is tested apart from the
    // reading.
    auto offer = [](int32_t mode, uint32_t flags) {
        TNodeClipboardOffer o;
        o.hasNodeData = true;
        o.header.mode = mode;
        o.header.flags = flags;
        return o;
    };
    // Sets no node data, so the file list alone has to make this offer pasteable.
    TNodeClipboardOffer files;
    files.files.push_back(QUrl::fromLocalFile("/tmp/a.pex"));
    struct Case {
        const char* name;
        TNodeClipboardOffer offer;
        bool withChildren, cutOrBelow, expected;
    };
    // withChildren needs kClipHasChildren and a copy: the same flag gives true for a copy and
    // false for a cut. cutOrBelow stops a cut but not a copy, because a copy may land inside its
    // own subtree. A file list passes with both set.
    const Case cases[] = {
        {"nothing", TNodeClipboardOffer{}, false, false, false},
        {"a file list", files, true, true, true},
        {"a copy", offer(kClipCopy, 0), false, false, true},
        {"a copy with children it never had", offer(kClipCopy, 0), true, false, false},
        {"a copy with children", offer(kClipCopy, kClipHasChildren), true, false, true},
        {"a copy into its own subtree", offer(kClipCopy, 0), false, true, true},
        {"a cut", offer(kClipCut, kClipHasChildren), false, false, true},
        {"a cut with children", offer(kClipCut, kClipHasChildren), true, false, false},
        {"a cut into itself or below", offer(kClipCut, 0), false, true, false},
    };
    for (const Case& c : cases) EXPECT_EQ(CanPasteOffer(c.offer, c.withChildren, c.cutOrBelow), c.expected) << c.name;
}

TEST(NodeClipboard, FormatsTravelUnderTheirOwnMimeTypes) {
    // The application object has to exist before QGuiApplication::clipboard() is used further
    // down.
    kiv::testing::App();
    EXPECT_EQ(platform::clip::MimeTypeOf(NodeDataFormat()), QStringLiteral("application/x-kiv-kivtreenodedata"));
    EXPECT_EQ(platform::clip::MimeTypeOf(WholeNodeFormat()), QStringLiteral("application/x-kiv-kivtreewholenode"));
    EXPECT_EQ(platform::clip::MimeTypeOf(FavNodeFormat()), QStringLiteral("application/x-kiv-kivtreefavnode"));
    EXPECT_EQ(platform::clip::MimeTypeOf(NodeIdFormat()),
              QStringLiteral("application/x-kiv-{0d92c97a-d288-4a31-82f6-4ddcdb036274}"));
    // The id must print as a plain integer, with no exponent and no lost digits. 1e15 + 3 is below
    // 2^53, so the double holds it exactly and a wrong digit would come from the formatting.
    EXPECT_EQ(NodeClipboardText(1e15 + 3, "Узел"), QStringLiteral("[1000000000000003] \"Узел\""));
    double id = 0;
    const QByteArray bytes = NodeIdBytes(42.5);
    ASSERT_EQ(bytes.size(), 8);
    // Copying the bytes into a double avoids reading the array through a pointer of another type
    // or alignment.
    std::memcpy(&id, bytes.constData(), 8);
    EXPECT_EQ(id, 42.5);

    // What another program put there under our MIME type is read like our own.
    auto* mime = new QMimeData;
    // setMimeData takes ownership of the object, so each step below allocates a new QMimeData and
    // deletes none.
    mime->setData(QStringLiteral("application/x-kiv-kivtreenodedata"), EncodeNodeClipboardHeader(Sample()));
    QGuiApplication::clipboard()->setMimeData(mime);
    TNodeClipboardOffer offer = ReadNodeClipboardOffer();
    EXPECT_TRUE(offer.hasNodeData);
    EXPECT_EQ(offer.header.nodeID, 1234);
    mime = new QMimeData;
    // Twenty bytes end inside the 36-byte fixed part. The format is present on the clipboard, yet
    // the offer must report no node data.
    mime->setData(QStringLiteral("application/x-kiv-kivtreenodedata"), EncodeNodeClipboardHeader(Sample()).left(20));
    QGuiApplication::clipboard()->setMimeData(mime);
    EXPECT_FALSE(ReadNodeClipboardOffer().hasNodeData);
    mime = new QMimeData;
    // Of the two URLs just the local file may reach offer.files; the web address is dropped.
    mime->setUrls({QUrl::fromLocalFile("/tmp/x.pex"), QUrl("https://example.org/")});
    QGuiApplication::clipboard()->setMimeData(mime);
    offer = ReadNodeClipboardOffer();
    EXPECT_EQ(offer.files, QList<QUrl>{QUrl::fromLocalFile("/tmp/x.pex")});
    QGuiApplication::clipboard()->clear();
}

}  // namespace
}  // namespace kiv
