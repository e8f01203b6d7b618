// The modal dialog "Выберите форму просмотра наработки": the forms of a build-up node, one per
// row, of which the user picks the one a viewer shows when it was opened without one.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <string>

#include "rtl/intf/kernel/core_intf.h"

class QAction;
class QPushButton;
class QWidget;

namespace kiv {
class TGrid;
}  // namespace kiv

namespace buildup {

class TBpParameters;

class TBpSelectFrm : public QDialog {
    Q_OBJECT

public:
    // CreateInit: the dialog without owner over the node's loaded settings; the grid shows one row
    // per form (one empty row when there is none) and the OK button is enabled only with a form.
    // Settings that cannot be read leave no form to choose.
    TBpSelectFrm(kiv::IKivoraKernel* AKernel, double ABuildUpNodeID);
    ~TBpSelectFrm() override;

    kiv::TGrid* GridForm;
    QWidget* pBottom;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QAction* Select;

    // The smallest size the window may be given: the buttons, a scroll bar, two rows and the
    // frame stay in view.
    uint16_t MinWidth = 0;
    uint16_t MinHeight = 0;
    int32_t FormID = 0;
    std::string FormName;
    TBpParameters* BpParams;

    // Takes the form of the current row, when it names one, and closes with OK in every case.
    void SelectExecute();
    // The hint of the cell under a point of the grid's viewport: over a row naming a form the hint
    // is switched off, or, when the name is wider than its cell, it is the full name placed at the
    // cell's top left corner. Elsewhere hint and CanShow stay as given and the answer is false.
    bool GridFormShowHint(QPoint Pos, QString& Hint, bool& CanShow, QPoint& HintPos) const;

    // The name a data row shows: that of form row - 1; empty for a row naming no form.
    QString RowText(int32_t ARow) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void GridFormDrawCell(int32_t ACol, int32_t ARow, const QRect& Rect, bool Selected);
    int32_t FormCount() const;
};

// Asks the user for a form of the node; true with the form's id and name when the dialog closed
// with OK, false (and the out-parameters untouched) when cancelled.
bool SelectBuildUpForm(kiv::IKivoraKernel* Kernel, int32_t& FormID, std::string& FormName, double NodeID);

}  // namespace buildup
