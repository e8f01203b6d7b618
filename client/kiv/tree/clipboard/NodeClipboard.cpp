/*
 * Packs the description of a copied or cut tree node into a byte block, reads it back, and decides
 * whether what the clipboard holds may be pasted. ReadNodeClipboardOffer looks for local files
 * first and turns to the node-data block when there are none; CanPasteOffer then judges the offer.
 * The encoder and the decoder use the same literal offsets, so they must change together.
 */
#include "kiv/tree/clipboard/NodeClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cmath>
#include <cstring>

#include "platform/clip/Clipboard.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace clip = platform::clip;

namespace {

template <class T>
void PutAt(QByteArray& block, size_t offset, T value) {
    // memcpy works at an offset of any alignment. There is no bounds check, so the caller must
    // size the block first.
    std::memcpy(block.data() + offset, &value, sizeof value);
}

template <class T>
T GetAt(const QByteArray& block, size_t offset) {
    T value;
    std::memcpy(&value, block.constData() + offset, sizeof value);
    return value;
}

}  // namespace

uint32_t NodeDataFormat() {
    static const uint32_t format = clip::RegisterClipboardFormat(kNodeDataFormatName);
    return format;
}
uint32_t WholeNodeFormat() {
    static const uint32_t format = clip::RegisterClipboardFormat(kWholeNodeFormatName);
    return format;
}
uint32_t NodeIdFormat() {
    static const uint32_t format = clip::RegisterClipboardFormat(kNodeIdFormatName);
    return format;
}
uint32_t FavNodeFormat() {
    static const uint32_t format = clip::RegisterClipboardFormat(kFavNodeFormatName);
    return format;
}

QByteArray EncodeNodeClipboardHeader(const TNodeClipboardHeader& header) {
    // Filled with zeros, so the gaps after the 4-byte mode and flags stay zero. The source
    // \\srv\db has 8 bytes and gives a block of 44.
    QByteArray block(qsizetype(kNodeClipboardHeaderSize + header.source.size()), '\0');
    PutAt(block, 0, header.mode);
    PutAt(block, 8, header.nodeID);
    PutAt(block, 16, header.flags);
    PutAt(block, 24, header.versionID);
    PutAt(block, 32, static_cast<uint32_t>(header.source.size()));
    std::memcpy(block.data() + kNodeClipboardHeaderSize, header.source.data(), header.source.size());
    return block;
}

bool DecodeNodeClipboardHeader(const QByteArray& block, TNodeClipboardHeader& header) {
    if (size_t(block.size()) < kNodeClipboardHeaderSize) return false;
    const auto length = GetAt<uint32_t>(block, 32);
    // The subtraction cannot wrap after the size check above. A block of 44 bytes leaves 8 for the
    // source, so a stated length of 9 is refused, with header still untouched.
    if (length > size_t(block.size()) - kNodeClipboardHeaderSize) return false;
    header.mode = GetAt<int32_t>(block, 0);
    header.nodeID = GetAt<double>(block, 8);
    header.flags = GetAt<uint32_t>(block, 16);
    header.versionID = GetAt<double>(block, 24);
    header.source.assign(block.constData() + kNodeClipboardHeaderSize, length);
    return true;
}

QString NodeClipboardText(double nodeID, const std::string& text) {
    // The default number format would turn 1234567 into 1.23457e+06. Both values go into one arg
    // call, so a %1 inside the node's text is not replaced.
    return QStringLiteral("[%1] \"%2\"").arg(QString::number(nodeID, 'f', 0), QString::fromStdString(text));
}

QByteArray UnicodeBytes(const QString& text) {
    QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    bytes.append(2, '\0');
    return bytes;
}

QByteArray NodeIdBytes(double nodeID) {
    QByteArray bytes(sizeof nodeID, '\0');
    PutAt(bytes, 0, nodeID);
    return bytes;
}

std::string SourceDatabaseName(const std::string& server, const std::string& database) {
    return StringToAnsi("\\\\" + server + "\\" + database);
}

TNodeClipboardOffer ReadNodeClipboardOffer() {
    TNodeClipboardOffer offer;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const QMimeData* mime = app ? QGuiApplication::clipboard()->mimeData() : nullptr;
    if (!mime) return offer;
    if (mime->hasUrls()) {
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile()) offer.files.push_back(url);
        // A list without local files falls through to the node data.
        if (!offer.files.isEmpty()) return offer;
    }
    QByteArray block;
    if (clip::ReadFormat(NodeDataFormat(), block) == clip::TReadResult::Ok)
        offer.hasNodeData = DecodeNodeClipboardHeader(block, offer.header);
    return offer;
}

bool CanPasteOffer(const TNodeClipboardOffer& offer, bool withChildren, bool targetIsCutOrBelow) {
    if (!offer.files.isEmpty()) return true;
    if (!offer.hasNodeData) return false;
    const TNodeClipboardHeader& h = offer.header;
    // A cut is refused here even when the node had children; a copy needs bit 0 set.
    if (withChildren && (!(h.flags & kClipHasChildren) || h.mode == kClipCut)) return false;
    if (h.mode == kClipCut && targetIsCutOrBelow) return false;
    return true;
}

}  // namespace kiv
