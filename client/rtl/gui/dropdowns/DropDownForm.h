// A borderless drop-down form that opens under (or above) a rectangle of another form, like the
// list of a combo box: it runs its own loop while open and closes on a click outside or Escape.
// Its parent window stays the active window meanwhile (a popup window takes no activation). The
// form is reused: it is hidden, never freed, when it closes.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>

#include "rtl/gui/forms/AppUi.h"

namespace kiv {

namespace platform {
class TDropDownLoop;
}

enum TDropDownPosition : uint8_t { ddpBelow, ddpAbove };
enum TDropDownState : uint8_t { ddsHidden, ddsExpanding, ddsShown };
using TDropDownStateSet = uint8_t;
constexpr TDropDownStateSet StateBit(TDropDownState s) { return TDropDownStateSet(1u << s); }
enum TReturnReason : uint8_t { rrOk, rrCancel, rrEscape, rrLeftNCMouseClick, rrRightNCMouseClick };

// The places of the sizable borders.
enum class TDropDownHit : uint8_t { None, Right, Bottom, BottomRight, Top, TopRight };

// Where a drop-down of the size goes for the rectangle inside the work area: right-aligned with
// it, kept inside the area's left and right edges, below it, or above when it would pass the
// area's bottom. Position tells which.
QPoint CalculateDropDownPosition(const AppUi::TRect& BaseRect, QSize Size, const AppUi::TRect& WorkArea,
                                 TDropDownPosition& Position);
// The work area of the monitor that holds the point, else of the one nearest to it.
AppUi::TRect WorkAreaAt(QPoint Point);
// The sizable border under a point of the form: below, the 2B corner square and the bottom strip;
// above, the top-right corner strip and the top strip; the right strip in both.
TDropDownHit DropDownHitTest(QPoint Pos, QSize Size, int Border, TDropDownPosition Position);

class TfmDropDown : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRollDownSteps = 16;
    static constexpr int kSizeBorder = 4;

    explicit TfmDropDown(QWidget* AOwner = nullptr);
    ~TfmDropDown() override;

    // Places the drop-down for the rectangle (screen coordinates) and runs RollDownFormEx.
    void RollDownForm(QWidget* ParentForm, const QRect& BaseRect, int StartWidth = -1, int StartHeight = -1);
    // Shows the drop-down at Pos and returns when it has closed. Raises without a parent form.
    void RollDownFormEx(QWidget* ParentForm, QPoint Pos, int StartWidth, int StartHeight);
    // Ends the loop.
    void CloseDropDown();
    QPoint CalculatePosition(const QRect& BaseRect);
    void BitBtn1Click() { close(); }

    TDropDownPosition DropDownPosition() const { return FDropDownPostion; }
    TDropDownStateSet DropDownState() const { return FDropDownState; }
    bool AnimateDropDown() const { return FAnimateDropDown; }
    void SetAnimateDropDown(bool v) { FAnimateDropDown = v; }
    int RollDownSpeed() const { return FRollDownSpeed; }
    void SetRollDownSpeed(int v) { FRollDownSpeed = v; }
    bool Sizable() const { return FSizable; }
    void SetSizable(bool v) { FSizable = v; }
    bool RolledDownOnce() const { return FRolledDownOnce; }
    bool LButtonDown() const;
    // The loop is ending: closed, or an end rule met.
    bool Closing() const;
    TDropDownHit CurrentHitCode() const { return FCurrentNCHitCode; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The form shown by the loop; the roll-down runs first when asked for.
    void RollDown();

private:
    TDropDownHit HitTest(QPoint pos);

    bool FSizable = false;
    TDropDownHit FCurrentNCHitCode = TDropDownHit::None;
    TDropDownPosition FDropDownPostion = ddpBelow;
    TDropDownStateSet FDropDownState = StateBit(ddsHidden);
    bool FAnimateDropDown = false;
    int FRollDownSpeed = 0;
    bool FRolledDownOnce = false;
    QPointer<QWidget> FParentForm;
    std::unique_ptr<platform::TDropDownLoop> loop_;
    // Our own edge dragging where the window system does not resize.
    TDropDownHit dragging_ = TDropDownHit::None;
    QPoint dragStart_;
    QRect dragGeometry_;
};

}  // namespace kiv
