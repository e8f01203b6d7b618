// The dialog "Выберите типы узлов...": ticks a set of the node types that the ini environment's
// "node_type" sections define (ids 0 to 60) and returns the ticked ones.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"

class QAction;
class QPushButton;

namespace kiv {

class TGrid;

namespace platform {
class TImageList;
}  // namespace platform

// Named with its unit: the node-type filter has records of its own under the same names.
namespace NodeTypeSelectionDlg {

struct TNodeTypeInfo {
    std::string Name;
    int32_t Id = 0;
    int32_t Img = 0;
    bool IsSelected = false;
};
using TNodeTypesInfo = std::vector<TNodeTypeInfo>;

// The node types of the ini environment's "node_type" sections with ids 0 to 60, in its order:
// a section without "id" counts as 0, one without "image" (or naming no image) has image 0, and
// type 5 always has image 107.
void GetNodeTypesInfo(IKivoraKernel* kernel, TNodeTypesInfo& items);

}  // namespace NodeTypeSelectionDlg

class TNodeTypeSelectionDialog : public QDialog {
    Q_OBJECT

public:
    using TNodeTypeInfo = NodeTypeSelectionDlg::TNodeTypeInfo;
    using TNodeTypesInfo = NodeTypeSelectionDlg::TNodeTypesInfo;

    TNodeTypeSelectionDialog(QWidget* AOwner, IKivoraKernel* AKernel);

    QAction* tbiSelectAll;
    QAction* tbiSelectNone;
    TGrid* grNodeTypes;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    // Shows the refusal to close without a ticked type; the application's alert unless replaced.
    std::function<void(const QString& text)> ShowAlert;

    const TNodeTypesInfo& Items() const { return FItems; }
    void InitDefaultValues(const TNodeTypesInfo& TypesInfo);
    void GetSelectedNodeTypes(TNodeTypesInfo& TypesInfo) const;
    void SetAll(bool selected);
    void ToggleRow(int row);

    // Accepting with no type ticked shows the alert and keeps the dialog open.
    void done(int r) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DrawCell(int col, int row, const QRect& rect);

    TNodeTypesInfo FItems;
    const platform::TImageList* FBoolImages = nullptr;
    ComPtr<IKivoraKernel> FKernel;
    const platform::TImageList* FImages = nullptr;
};

}  // namespace kiv
