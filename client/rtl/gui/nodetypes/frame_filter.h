// A list of the node types users create, each with a check box, and buttons that tick or untick
// every type: the node-type filter of the find and history windows.
#pragma once

#include <QWidget>

#include "rtl/core/params/metatree_filtr.h"
#include "rtl/gui/grids/GridModel.h"

class QToolButton;

namespace kiv {

class TGrid;

namespace platform {
class TImageList;
}  // namespace platform

class TFilterFrame : public QWidget {
    Q_OBJECT

public:
    explicit TFilterFrame(QWidget* AOwner = nullptr);

    TGrid* GridOperNodeType;
    QToolButton* SpeedButton1;  // ticks every type
    QToolButton* SpeedButton2;  // unticks every type
    TNodeTypesInfo NodeTypesInfo;

    void Init(IKivoraKernel* kernel);
    void SetAll(bool check);
    // Toggles the tick of the grid's current row.
    void ToggleCurrent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DrawRow(int row, const QRect& rect, TGridDrawState state);

    const platform::TImageList* f_images = nullptr;
    const platform::TImageList* f_BoolImgs = nullptr;
};

}  // namespace kiv
