// The image picker: the modal dialog in which a user chooses one image of the store. Images are
// a grid of pictures on tabs (the standard images "Все" and one tab per icon collection); a size
// box switches between 16, 24 and 32 pixels, two check boxes magnify, a search field filters by
// tags and ids, and a magnifier shows while a mouse button is held on the grid.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "rtl/gui/grids/EventGrid.h"
#include "rtl/intf/kernel/core_intf.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;

namespace kiv {

// One group of images shown together.
struct TImagesCollectRec {
    std::vector<int32_t> Images;  // each at most once, in the order first added
    TImageSize StandardSize = size16x16;
    bool Collectible = false;  // false: the standard images; true: an icon collection
    double UniqueCollectionId = 0;
    QString NameCollection;
    // "Все" for the standard images, else the collection's name.
    QString Caption() const;
};

// The groups in the order they were made.
class TImagesCollection {
public:
    // Into the group of that size, kind and collection (ids compared exactly), made at the end
    // when there is none.
    void AddImage(int32_t ImageID, TImageSize StandardSize, bool Collectible, double UniqueCollectionId,
                  const QString& NameCollection);
    int Count() const { return static_cast<int>(items_.size()); }
    const TImagesCollectRec& GetItem(int Index) const { return items_.at(static_cast<size_t>(Index)); }
    void Clear() { items_.clear(); }

private:
    std::vector<TImagesCollectRec> items_;
};

// The rectangle of the magnifier over a cell (right and bottom exclusive): widened to 52 x 52 and
// moved back inside the client area, right and bottom edges first.
QRect MagnifierRect(const QRect& cell, const QSize& client);

class TSelectImageGrid : public TGrid {
    Q_OBJECT

public:
    explicit TSelectImageGrid(QWidget* AOwner = nullptr);
    // True while a mouse button is held on the grid.
    bool FActivePopup = false;
    // Painted over the grid after it has painted itself.
    std::function<void(QPainter& painter)> OnPaintOver;
    // The hint of the cell the mouse shows (the current one under the magnifier); empty: none.
    std::function<QString(QPoint mouse)> OnCellHint;
    // A typed character above the blank.
    std::function<void(QChar ch)> OnTypedChar;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
};

class TSelectImageForm : public QDialog {
    Q_OBJECT

public:
    explicit TSelectImageForm(QWidget* AOwner = nullptr);
    ~TSelectImageForm() override;

    // --- The form's controls
    QWidget* Panel;
    QTabBar* tabImgSizes;
    QWidget* pnlFind;
    QLabel* lblFind;
    QLineEdit* edtFind;
    QWidget* Panel1;
    QComboBox* cbxCollectionSizes;
    QCheckBox* checkBoxZoom;
    QCheckBox* checkBoxZoomx4;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    TSelectImageGrid* Grid;

    // Called once by the store before the picker is handed out.
    void Init(IImageManager* painter, const std::vector<int32_t>& ids);
    // Shows the picker modally: true with the chosen image and its group's size.
    bool Show(int32_t& ImageID, TImageSize& Size);
    void SetSelection(int32_t ImageID, int32_t Unused, bool StandardOnly, int32_t TabIndex);
    void SetStdSize(TImageSizes Sizes);
    void SetWindowPosition(int Left, int Top, int Width, int Height);

    // The image of the current cell; -1 for none.
    int32_t CurrentImage() const;
    const std::vector<int32_t>& VisibleImages() const { return visible_images; }
    const TImagesCollection& Collection() const { return image_collection; }
    int SelectedGroup() const { return FSelectedTabIndex; }
    TImageSize CollectionImageSize() const { return FCollectionImageSize; }
    int Zoom() const { return zoom; }
    // The input box of Ctrl+G: true with the text; tests and non-interactive runs replace it.
    std::function<bool(const QString& caption, const QString& prompt, QString& value)> InputQuery;

    void RefreshGrid();
    void btnOKClick();
    void GoToImage();
    void ShowImageInfo();
    void ShowSearch();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RebuildTabs();
    void tabImgSizesChange();
    void cbxCollectionSizesChange();
    // The three sizes, or those of them that are allowed when any is.
    void FillSizeBox(TImageSizes allowed);
    void SelectFirstTab();
    // The group of the current size captioned as the tab; -1 for none.
    int GroupOfTab(int tab) const;
    void GridDrawCell(int Col, int Row, const QRect& Rect);
    void PaintMagnifier(QPainter& painter);
    QString CellHint(QPoint mouse);
    bool Passes(int32_t id);
    void BuildDescriptions();
    void TypeIntoSearch(QChar ch);
    void SetZoom(int z);
    void FocusImage(int position);
    int CellSide() const;

    ComPtr<IImageManager> painter;
    std::vector<int32_t> all_image_ids;
    TImagesCollection image_collection;
    std::vector<int32_t> visible_images;
    std::optional<std::unordered_map<int32_t, std::vector<QString>>> descriptions;
    int FSelectedTabIndex = -1;
    ComPtr<IDialogConfiguration> FConfig;
    TImageSize FCollectionImageSize = size16x16;
    int zoom = 1;
    // Placed by SetWindowPosition: no centring over the owner.
    bool placed_ = false;
};

}  // namespace kiv
