// The tree's formats on the clipboard: the node-data header that a copy or cut of a tree node
// puts there (which node, from which database, copied or cut, with or without children), the
// node id for other programs, the whole-node block that another database's client pastes, and
// the quick-access node. Each name travels as the MIME type "application/x-kiv-" + the name in
// lower case, so that two clients of this program (and the desktop's clipboard between them)
// understand each other. The readers take the bytes as outside input. GUI thread only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <string>

namespace kiv {

inline constexpr char kNodeDataFormatName[] = "KivTreeNodeData";
inline constexpr char kWholeNodeFormatName[] = "KivTreeWholeNode";
inline constexpr char kNodeIdFormatName[] = "{0D92C97A-D288-4A31-82F6-4DDCDB036274}";
inline constexpr char kFavNodeFormatName[] = "KivTreeFavNode";

// The numbers of the four names in this process (registered on first use).
uint32_t NodeDataFormat();
uint32_t WholeNodeFormat();
uint32_t NodeIdFormat();
uint32_t FavNodeFormat();

// The modes of a node-data block.
inline constexpr int32_t kClipCut = 1;
inline constexpr int32_t kClipCopy = 2;
// Bit 0 of the flags: the node had children when it was copied.
inline constexpr uint32_t kClipHasChildren = 1;

// The node-data block: a fixed header of 36 bytes (mode at 0, node id at 8, flags at 16, version
// id at 24, the source's length at 32; reserved words zero), then the source "\\server\database"
// as 8-bit text.
struct TNodeClipboardHeader {
    int32_t mode = 0;
    double nodeID = 0;
    uint32_t flags = 0;
    double versionID = 0;  // 0: the node as it is
    std::string source;    // 8-bit text, compared byte for byte
};
inline constexpr size_t kNodeClipboardHeaderSize = 36;

QByteArray EncodeNodeClipboardHeader(const TNodeClipboardHeader& header);
// False for a block shorter than the header or whose stated source runs past its end.
bool DecodeNodeClipboardHeader(const QByteArray& block, TNodeClipboardHeader& header);

// The text put beside the formats: "[id] "text"" with the id without decimals.
QString NodeClipboardText(double nodeID, const std::string& text);
// The text as the Unicode text format holds it: UTF-16LE with its terminating zero.
QByteArray UnicodeBytes(const QString& text);
// The id as 8 little-endian bytes of a double.
QByteArray NodeIdBytes(double nodeID);
// The source name of this client: "\\" + server + "\" + database, in 1251.
std::string SourceDatabaseName(const std::string& server, const std::string& database);

// What the clipboard offers the tree for a paste.
struct TNodeClipboardOffer {
    QList<QUrl> files;  // local files, when the clipboard holds a file list
    bool hasNodeData = false;
    TNodeClipboardHeader header;
};
TNodeClipboardOffer ReadNodeClipboardOffer();

// Whether the offer may be pasted into a node: a file list always; else a node-data block, with
// children only for a copy of a node that had them, and a cut never into the cut node itself or
// below it (targetIsCutOrBelow).
bool CanPasteOffer(const TNodeClipboardOffer& offer, bool withChildren, bool targetIsCutOrBelow);

}  // namespace kiv
