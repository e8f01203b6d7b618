// A row of the metadata tree as another user would see it: the children are asked for on behalf of
// a given user, with a permission mask and a filter of node types, so that a form can show the
// nodes available to that user. Otherwise it behaves as the tree's own nodes, with a smaller
// record and no drag container.
#pragma once

#include "kiv/tree/nodes/KivNode.h"

namespace kiv {

class TIndependedKivNode : public TMetaTreeNode {
public:
    explicit TIndependedKivNode(QObject* AOwner = nullptr) : TMetaTreeNode(AOwner) {}

    // The room kept for the image: 16 when the image manager knows Image, else 0.
    int32_t ImageSize = 0;

    int GetImageSize(QPainter&, TGridDrawState) override { return ImageSize; }
    // At the rectangle's top-left corner, without the folder's open image or a sub-type overlay.
    void DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState State) override;

    // Who the children are asked for, and with which rights; set on the root before its reload.
    void SetUser(double UserID, int32_t Permissions) {
        fUserID = UserID;
        fPermissions = Permissions;
    }
    // The children come without a user or filter, so they are the current user's own view: the
    // form says so rather than present it as the other user's.
    bool ShowsOwnView() const { return fChildrenFilter.empty() || fUserID == 0; }
    TIndependedKivNode* Child(int index) const { return static_cast<TIndependedKivNode*>(TMetaTreeNode::Child(index)); }

protected:
    TMetaTreeNode* NewChild() override;
    TMetaTreeNode* OfThisKind(TGridNode* node) const override { return dynamic_cast<TIndependedKivNode*>(node); }
    // Request 123 on behalf of the user.
    ComPtr<IInputStream> RequestChildren() override;
    void ApplyRecord(TTaggedReader& reader, bool& hasChildren) override;
    // Loads without catching: a failed expansion reaches the caller and can be tried again.
    void LoadForExpansion() override {
        if (!FChildrenLoaded) ReloadChildren(true);
    }
    const char* KindName() const override { return "TIndependedKivNode"; }

    double fUserID = 0;
    int32_t fPermissions = 0;

private:
    int32_t KnownImageSize(int32_t image) const;
};

}  // namespace kiv
