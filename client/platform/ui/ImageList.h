// A list of equally sized images addressed by index, drawn enabled or greyed, in place of the
// classic image list control.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <vector>

class QPainter;

namespace kiv::platform {

class TImageList {
public:
    TImageList(int width, int height) : width_(width), height_(height) {}
    virtual ~TImageList() = default;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // The number of images; a list that stands for images it does not hold answers its own.
    virtual int Count() const { return Stored(); }

    // Appends the image, scaled to the list's size when it differs; returns its index.
    int Add(const QPixmap& image);
    // The image at the index; a null pixmap outside the list.
    QPixmap Image(int index) const;
    // Draws the image with its top-left corner at (x, y); a disabled image is drawn greyed. An
    // index outside the list draws nothing. A list that greys its images its own way overrides it.
    virtual void Draw(QPainter& painter, int x, int y, int index, bool enabled = true) const;

protected:
    int Stored() const { return static_cast<int>(images_.size()); }
    // A list that takes its size from another sets it here.
    void SetSize(int width, int height) {
        width_ = width;
        height_ = height;
    }

private:
    int width_;
    int height_;
    std::vector<QPixmap> images_;
};

// The image as an icon, drawn by the list (so a list that draws its own way shows so); an empty
// icon without a list or for an index of 0 or below.
QIcon ImageListIcon(const TImageList* list, int index);

}  // namespace kiv::platform
