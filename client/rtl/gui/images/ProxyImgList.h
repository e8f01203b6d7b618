// An image list that holds no images of its own and shows a chosen subset of another list's
// images, renumbered from 0.
#pragma once

#include <QImage>
#include <QObject>
#include <vector>

#include "platform/ui/ImageList.h"

namespace kiv {

class TProxyImageList : public QObject, public platform::TImageList {
public:
    explicit TProxyImageList(QObject* AOwner = nullptr);

    // Appends the source index shown at the next position.
    void AddIndex(int index) { mIndeces.push_back(index); }
    // The source, not owned; the list takes its image size.
    void SetImages(const platform::TImageList* Value);
    const platform::TImageList* Images() const { return mImages; }

    // The positions, 0 without a source.
    int Count() const override;
    // The source's image stored at position index; nothing outside the list or without a source.
    void Draw(QPainter& painter, int x, int y, int index, bool enabled = true) const override;
    // Under the same conditions the bitmap sized to the source's images with the image drawn at
    // 0, 0 enabled; whether it was.
    bool GetBitmap(int Index, QImage& Image) const;

private:
    bool Shows(int index) const;

    const platform::TImageList* mImages = nullptr;
    std::vector<int> mIndeces;
};

}  // namespace kiv
