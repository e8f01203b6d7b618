/*
 * Lets the user pick one build-up form of a node from a one-column grid and hands its id and name
 * to the caller. The constructor loads the node's settings first, because the row count, the
 * drawing, the hints and the OK button depend on their form list. Grid and list are tied by one
 * rule: row 0 is the title and row r shows item r - 1. The OK button, a double click and Enter in
 * the grid trigger the same action, which stores the choice in the dialog and accepts it.
 * SelectBuildUpForm then copies the choice out.
 */
#include "modules/buildup/viewer/Bp_SelectForm.h"

#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/gui/grids/EventGrid.h"

namespace buildup {

namespace {

constexpr int kClientWidth = 360;
constexpr int kClientHeight = 283;
constexpr int kColumnWidth = 358;
constexpr int kRowHeight = 18;
constexpr int kBottomHeight = 28;

}  // namespace

TBpSelectFrm::TBpSelectFrm(kiv::IKivoraKernel* AKernel, double ABuildUpNodeID) : QDialog(nullptr) {
    setObjectName("BpSelectFrm");
    setWindowTitle(QStringLiteral("Выберите форму просмотра наработки"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
    resize(kClientWidth, kClientHeight);

    BpParams = new TBpParameters(this);
    // The kernel and the node id have to be in place before LoadParameters, which takes no
    // arguments and finds them in the object.
    BpParams->FKernel = kiv::ComPtr<kiv::IKivoraKernel>(AKernel);
    BpParams->BuildUpNodeID = ABuildUpNodeID;
    BpParams->LoadParameters();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    GridForm = new kiv::TGrid(this);
    GridForm->setObjectName("GridForm");
    GridForm->SetColCount(1);
    GridForm->SetFixedCols(0);
    // One title row plus one row per form, but at least one data row: 3 forms give 4 rows, 0 forms
    // give 2. Row 1 therefore exists in both cases when it is made current below.
    GridForm->SetRowCount(std::max(FormCount(), 1) + 1);
    GridForm->SetFixedRows(1);
    GridForm->SetDefaultRowHeight(kRowHeight);
    GridForm->SetColWidths(0, kColumnWidth);
    GridForm->SetOptions(kiv::goFixedVertLine | kiv::goFixedHorzLine | kiv::goVertLine | kiv::goHorzLine |
                         kiv::goRowSelect);
    GridForm->SetRow(1);
    GridForm->OnDrawCell = [this](kiv::TGrid*, int col, int row, QRect rect, kiv::TGridDrawState state) {
        GridFormDrawCell(col, row, rect, (state & kiv::gdSelected) != 0);
    };
    // Both objects are watched because key presses arrive at the grid itself, while tooltip
    // requests arrive at its viewport.
    GridForm->installEventFilter(this);
    GridForm->viewport()->installEventFilter(this);
    layout->addWidget(GridForm, 1);

    pBottom = new QWidget(this);
    pBottom->setObjectName("pBottom");
    pBottom->setFixedHeight(kBottomHeight);
    auto* buttons = new QHBoxLayout(pBottom);
    buttons->setContentsMargins(4, 2, 4, 2);
    btnOk = new QPushButton(QStringLiteral("ОК"), pBottom);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), pBottom);
    btnCancel->setObjectName("btnCancel");
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addStretch(1);
    layout->addWidget(pBottom);

    Select = new QAction(QStringLiteral("Select"), this);
    Select->setObjectName("Select");
    addAction(Select);
    connect(Select, &QAction::triggered, this, [this] { SelectExecute(); });
    connect(btnOk, &QPushButton::clicked, Select, &QAction::trigger);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(GridForm, &kiv::TGrid::DblClick, Select, &QAction::trigger);

    FormID = 0;
    FormName.clear();
    // With an empty list the only data row names no form, so there is nothing to confirm.
    btnOk->setEnabled(FormCount() > 0);

    // The minimum width below is read from the Cancel button's geometry, so the layout is
    // activated before the dialog is shown.
    layout->activate();
    const int frameWidth = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QRect cancel = btnCancel->geometry();
    MinWidth = static_cast<uint16_t>(cancel.x() + cancel.width() + 2 * frameWidth + scrollBar);
    // Two rows of 18 pixels and the 28-pixel button panel make 64, to which the style's title bar
    // and four frame widths are added.
    MinHeight = static_cast<uint16_t>(2 * GridForm->DefaultRowHeight() + pBottom->height() + caption + 4 * frameWidth);
    setMinimumSize(MinWidth, MinHeight);

    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

TBpSelectFrm::~TBpSelectFrm() = default;

int32_t TBpSelectFrm::FormCount() const { return BpParams->BpFormList.Count(); }

QString TBpSelectFrm::RowText(int32_t ARow) const {
    // Row 0 and the filler row of an empty list fall outside 1..FormCount() and give an empty
    // text, so GetItem gets indexes from 0 to FormCount() - 1.
    if (ARow < 1 || ARow > FormCount()) return {};
    return QString::fromStdString(buildup::FormName(BpParams->BpFormList.GetItem(ARow - 1)));
}

void TBpSelectFrm::SelectExecute() {
    // On a row that names no form FormID stays 0 and FormName empty, as the constructor left them.
    const int32_t row = GridForm->Row();
    if (row >= 1 && row <= FormCount()) {
        const TBpForm& form = BpParams->BpFormList.GetItem(row - 1);
        FormID = form.IDForm;
        FormName = buildup::FormName(form);
    }
    accept();
}

void TBpSelectFrm::GridFormDrawCell(int32_t ACol, int32_t ARow, const QRect& Rect, bool Selected) {
    QPainter* canvas = GridForm->Canvas();
    if (!canvas) return;
    canvas->save();
    canvas->setPen(palette().color(Selected ? QPalette::HighlightedText : QPalette::Text));
    // A name wider than the cell is cut at its edge instead of running over the neighbouring area;
    // GridFormShowHint offers the full text for such a name.
    canvas->setClipRect(Rect);
    const QFontMetrics metrics(canvas->font());
    if (ARow == 0) {
        // Drawing text at a point places its baseline there, so the font's ascent is added to
        // bring the top of the letters 2 pixels below the cell's top.
        canvas->drawText(Rect.x() + 2, Rect.y() + 2 + metrics.ascent(), QStringLiteral("Формы"));
    } else if (ACol == 0) {
        const QString name = RowText(ARow);
        if (!name.isEmpty()) canvas->drawText(Rect.x() + 2, Rect.y() + 1 + metrics.ascent(), name);
    }
    canvas->restore();
}

bool TBpSelectFrm::GridFormShowHint(QPoint Pos, QString& Hint, bool& CanShow, QPoint& HintPos) const {
    const kiv::TGridCoord cell = GridForm->MouseCoord(Pos.x(), Pos.y());
    if (cell.X < 0 || cell.Y < 1 || cell.Y > FormCount()) return false;
    CanShow = false;
    const QString name = RowText(cell.Y);
    const QRect rect = GridForm->CellRect(cell.X, cell.Y);
    // A name measuring 400 pixels in a cell 358 wide gets the hint; one measuring 200 leaves
    // CanShow false, yet the answer is still true because the cell names a form.
    if (QFontMetrics(GridForm->font()).horizontalAdvance(name) > rect.width()) {
        Hint = name;
        HintPos = rect.topLeft();
        CanShow = true;
    }
    return true;
}

bool TBpSelectFrm::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the key before the grid does, and answering true ends its handling here, so
    // Enter confirms the row instead of being treated as a grid key.
    if (watched == GridForm && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Select->trigger();
            return true;
        }
    } else if (watched == GridForm->viewport() && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QString hint;
        bool canShow = false;
        QPoint at;
        // Over a cell naming no form the grid shows its own hint.
        if (!GridFormShowHint(help->pos(), hint, canShow, at)) return false;
        // Hiding is needed when the mouse moves from a cut name to one that fits, as the earlier
        // tooltip could still be on screen.
        if (canShow)
            QToolTip::showText(GridForm->viewport()->mapToGlobal(at), hint, GridForm->viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool SelectBuildUpForm(kiv::IKivoraKernel* Kernel, int32_t& FormID, std::string& FormName, double NodeID) {
    TBpSelectFrm dialog(Kernel, NodeID);
    // The dialog lives on the stack, so its members are copied before it goes out of scope; FormID
    // and FormName are written only after an accepted close.
    if (dialog.exec() != QDialog::Accepted) return false;
    FormID = dialog.FormID;
    FormName = dialog.FormName;
    return true;
}

}  // namespace buildup
