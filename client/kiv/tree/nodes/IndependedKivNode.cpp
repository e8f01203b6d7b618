/*
 * Builds a tree whose rows are loaded on behalf of a given user. NewChild hands the user, the
 * permission mask and the filter down, so RequestChildren asks with the root's settings at each
 * level. ApplyRecord then reads a reply record into the node and works out the image room that
 * GetImageSize reports.
 */
#include "kiv/tree/nodes/IndependedKivNode.h"

#include "kiv/tree/nodes/RqExecutor.h"

namespace kiv {

TMetaTreeNode* TIndependedKivNode::NewChild() {
    auto* child = new TIndependedKivNode();
    child->SetParent(this);
    child->IntfRec = IntfRec;
    child->ImageSLENA = ImageSLENA;
    child->SetChildrenFilter(fChildrenFilter);
    child->SetUser(fUserID, fPermissions);
    return child;
}

ComPtr<IInputStream> TIndependedKivNode::RequestChildren() {
    return Executor()._GetNodeChildrenInfo(ID, fUserID, fChildrenFilter, static_cast<uint32_t>(fPermissions));
}

int32_t TIndependedKivNode::KnownImageSize(int32_t image) const {
    TImageSizes sizes = 0;
    if (IntfRec && IntfRec->ImagePainter) IntfRec->ImagePainter->GetImageSizes(image, sizes);
    return sizes != 0 ? 16 : 0;
}

void TIndependedKivNode::ApplyRecord(TTaggedReader& reader, bool& hasChildren) {
    // ImageSize is not part of what ReadNodeRecord restores, so a failed record puts it back here.
    const int32_t savedSize = ImageSize;
    try {
        Image = ID == 0 ? 1 : -1;
        IsSymLink = false;
        AclEntrys.clear();
        for (TBinTag tag = reader.CurrentTag(); tag >= 2; tag = reader.CurrentTag()) {
            switch (tag) {
                case 2:
                    NodeTypeID = reader.GetInt();
                    // The type's image is only a default: an image from item 9 is kept if it came
                    // first and replaces this one if it comes later.
                    if (Image == -1)
                        if (const TNodeTypeRec* type = NodeType()) {
                            Image = type->Image;
                            if (KnownImageSize(Image)) ImageSize = 16;
                        }
                    break;
                case 9:
                    Image = reader.GetInt();
                    ImageSize = KnownImageSize(Image);
                    break;
                case 17: AclEntrys = ReadAclEntries(reader); break;
                case 52: UserIsLocked = reader.GetBool(); break;
                default:
                    if (!ApplyCommonItem(reader, tag, hasChildren)) reader.Skip();
                    break;
            }
        }
    } catch (...) {
        ImageSize = savedSize;
        throw;
    }
}

void TIndependedKivNode::DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState) {
    DrawImages(Canvas, Rect.left(), Rect.top(), 0);
}

}  // namespace kiv
