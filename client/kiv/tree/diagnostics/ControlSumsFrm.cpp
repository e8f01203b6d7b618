/*
 * Fetches the control sums of one table and shows them in a modal dialog whose grid can be sorted
 * by its header and copied as text. Fetch sends the request, decodes the reply and fills the
 * form's public fields; the first showEvent then runs FormShow, which sizes the grid and finds the
 * images. Fetch therefore has to come before the form is shown. Sorting moves only the indices in
 * order_, never the rows of checkSum, and both painting and copying reach the rows through order_.
 */
#include "kiv/tree/diagnostics/ControlSumsFrm.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "kiv/kernel/SessionRequests.h"
#include "platform/ui/ImageList.h"
#include "rtl/core/nodes/core_consts.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

constexpr uint32_t kControlSumsRequest = 529;
const char* const kCaption = "Контрольные суммы";

}  // namespace

TControlSumsFrm::TControlSumsFrm(IKivoraKernel* kernel, QWidget* parent)
    : QDialog(parent), kernel_(kernel), grid_(new TGrid(this)), copy_(new QToolButton(this)) {
    setObjectName("ControlSumsFrm");
    setWindowTitle(QString::fromUtf8(kCaption));
    setMinimumSize(500, 250);
    // Qt raises the width to the minimum of 500 set above, so the dialog starts at 500 by 262.
    resize(484, 262);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(this);
    copy_->setText("Копировать");
    copy_->setToolTip("Копировать в буфер обмена");
    copy_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addWidget(copy_);
    layout->addWidget(bar);
    layout->addWidget(grid_);
    grid_->SetColCount(3);
    grid_->SetFixedCols(0);
    grid_->SetFixedRows(1);
    grid_->SetRowCount(2);
    grid_->SetDefaultRowHeight(18);
    grid_->SetOptions(static_cast<TGridOptions>(kDefaultGridOptions | goColSizing));
    // DrawCell has to paint the background as well as the text, because the grid's own drawing is
    // off.
    grid_->SetDefaultDrawing(false);
    grid_->OnDrawCell = [this](TGrid*, int col, int row, QRect rect, TGridDrawState state) {
        DrawCell(col, row, rect, state);
    };
    // Both objects are watched: Qt delivers a scroll area's mouse events to its viewport, while
    // key presses are taken from whichever of the two gets them.
    grid_->installEventFilter(this);
    grid_->viewport()->installEventFilter(this);
    connect(copy_, &QToolButton::clicked, this, [this] { CopyToClipboard(CopyText()); });
}

void TControlSumsFrm::Fetch(TControlSumsFrm& form, IKivoraSession* session, ITreeManipulator* manipulator, double id,
                            const std::string& text) {
    const std::vector<uint8_t> reply = ExecuteSyncRequest(session, kControlSumsRequest, id);
    // Read whole before anything of the form changes: a malformed reply leaves it as it was.
    TTableCheckSums sums = ReadTableCheckSums(reply);
    char number[64];
    // Prints the id without fraction or exponent, so text "Orders" with id 1234567 becomes "Orders
    // [1234567]". A number too long for the buffer is cut, not written past its end.
    std::snprintf(number, sizeof number, "%.0f", id);
    form.table_id = id;
    form.table_name = text + " [" + number + "]";
    form.table_digest = sums.digest;
    form.table_records = sums.records;
    // -1 means the reply gave no count; a count of 0 in the reply is kept. If the node cannot be
    // read the count becomes 0, and without a manipulator it stays -1.
    if (form.table_records == -1 && manipulator) {
        TKivNodeInfo info;
        form.table_records = manipulator->GetNodeInfo(id, info, SetOf({tmRecordCount})) ? info.recordCount : 0;
    }
    // The rows must be in place before SetFixedCheckSumRows, which writes into the two fixed ones
    // among them.
    form.checkSum = std::move(sums.rows);
    SetFixedCheckSumRows(form.checkSum, form.table_name, form.table_digest, form.table_records);
}

void TControlSumsFrm::ShowTableCheckSums(IKivoraKernel* kernel, IKivoraSession* session, ITreeManipulator* manipulator,
                                         double id, const std::string& text) {
    // The form lives on the stack: exec returns only once the dialog is closed, and an exception
    // from Fetch destroys the form before it is shown.
    TControlSumsFrm form(kernel);
    Fetch(form, session, manipulator, id, text);
    form.exec();
}

void TControlSumsFrm::showEvent(QShowEvent* event) {
    // Qt sends a show event on each showing, so the flag keeps a later one from running FormShow
    // again and resetting the order the user sorted.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
    QDialog::showEvent(event);
}

void TControlSumsFrm::FormShow() {
    setWindowTitle(QString::fromUtf8(kCaption) + ": " + QString::fromStdString(table_name));
    order_.resize(checkSum.size());
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    // One header row plus at least one data row: 7 sums give 8 rows, and none give 2, the second
    // of which DrawCell leaves unpainted.
    grid_->SetRowCount(static_cast<int>(std::max<size_t>(checkSum.size(), 1)) + 1);
    const QFontMetrics metrics(grid_->font());
    grid_->SetColWidths(0, metrics.horizontalAdvance("00000000000") + 4);
    grid_->SetColWidths(2, metrics.horizontalAdvance(QString(32, '0')) + 8);
    if (kernel_) {
        QObject* list = nullptr;
        kernel_->GetImageList(list, size16x16);
        // images_ stays null when the list is missing or of another type; the button then has no
        // icon and DrawCell draws titles alone.
        images_ = dynamic_cast<platform::TImageList*>(list);
        if (images_) copy_->setIcon(QIcon(images_->Image(102)));
        // A table the component does not know leaves the rows without images.
        if (ComPtr<ITableFactory> tables = GetKernelComponent<ITableFactory>(kernel_, "table_metadata")) {
            ComPtr<ITableMetadata> table;
            tables->GetTableMetadata(table.Put(), table_id);
            if (table)
                for (TCheckSum& row : checkSum) {
                    TFieldDescriptor field;
                    // The ids of fixed rows (-100 and -99) mark rows and are no field ids, so they
                    // are not looked up. A field that is not found keeps its image index.
                    if (!row.fixed && table->GetFieldByID(static_cast<int32_t>(row.id), field))
                        row.imageIndex = getFieldTypeToImage(field.DataType);
                }
        }
    }
    grid_->viewport()->update();
}

void TControlSumsFrm::Sort(int column, bool ascending) {
    sortColumn_ = column;
    ascending_ = ascending;
    // The sort starts from the current order and is stable, so sorting by title and then by digest
    // leaves equal digests in title order. When descending, CompareCheckSums gives a positive
    // result for a fixed row against a field row, and c > 0 still puts the fixed row first.
    std::stable_sort(order_.begin(), order_.end(), [this, column, ascending](size_t a, size_t b) {
        const int c = CompareCheckSums(checkSum[a], checkSum[b], column, ascending);
        return ascending ? c < 0 : c > 0;
    });
    grid_->viewport()->update();
}

void TControlSumsFrm::DrawCell(int col, int row, QRect rect, uint32_t state) {
    QPainter* canvas = grid_->Canvas();
    if (!canvas) return;
    static const char* const titles[] = {"ID", "Наименование", "Контрольная сумма"};
    if (row == 0) {
        canvas->fillRect(rect, grid_->FixedColor());
        canvas->drawText(rect, Qt::AlignCenter, QString::fromUtf8(titles[col]));
        return;
    }
    // Row 0 is the header, so grid row 1 shows order_[0]. Until FormShow has filled order_, each
    // data row falls out at the check below.
    const size_t r = static_cast<size_t>(row - 1);
    if (r >= order_.size()) return;
    const TCheckSum& sum = checkSum[order_[r]];
    const bool selected = state & gdSelected;
    canvas->fillRect(rect,
                     selected ? palette().highlight().color() : (sum.fixed ? grid_->FixedColor() : grid_->Color()));
    canvas->setPen(selected ? palette().highlightedText().color() : palette().text().color());
    QRect text = rect.adjusted(2, 0, -2, 0);
    const QString value = QString::fromStdString(CheckSumCellText(sum, col));
    if (col == 0) {
        canvas->drawText(text, Qt::AlignRight | Qt::AlignVCenter, value);
        return;
    }
    // Index 0 stands for no image. With an image 16 pixels wide the text starts 22 pixels from the
    // cell's left edge (2 + 16 + 4).
    if (col == 1 && sum.imageIndex != 0 && images_) {
        images_->Draw(*canvas, rect.left() + 2, rect.top() + 1, sum.imageIndex);
        text.setLeft(rect.left() + 2 + images_->Width() + 4);
    }
    canvas->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, value);
}

std::string TControlSumsFrm::SelectionToText() const {
    const TGridRect s = grid_->Selection();
    std::vector<const TCheckSum*> rows;
    // Clips the selection to real data: the header is left out, as is the spare row of an empty
    // table. Selected grid rows 0 to 2 give data rows 0 and 1.
    for (int r = std::max(s.Top, 1); r <= s.Bottom && static_cast<size_t>(r - 1) < order_.size(); ++r)
        rows.push_back(&RowAt(r - 1));
    return CheckSumsText(rows, s.Left, s.Right);
}

std::string TControlSumsFrm::CopyText() const {
    const TGridRect s = grid_->Selection();
    // The grid always reports some selection, so a single cell is taken as none and the whole
    // table is copied in its shown order.
    if (s.Right > s.Left || s.Bottom > s.Top) return SelectionToText();
    std::vector<const TCheckSum*> rows;
    for (size_t r = 0; r < order_.size(); ++r) rows.push_back(&RowAt(static_cast<int>(r)));
    return CheckSumsText(rows, 0, 2);
}

void TControlSumsFrm::CopyToClipboard(const std::string& text) {
    QApplication::clipboard()->setText(QString::fromStdString(text));
}

bool TControlSumsFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* e = static_cast<QMouseEvent*>(event);
        int col = -1, row = -1;
        grid_->MouseToCell(static_cast<int>(e->position().x()), static_cast<int>(e->position().y()), col, row);
        if (row == 0 && col >= 0 && e->button() == Qt::LeftButton) {
            // A second click on the same column reverses the direction, another column starts
            // ascending. sortColumn_ starts at -1, so the first click always sorts ascending.
            Sort(col, col == sortColumn_ ? !ascending_ : true);
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
        if (e->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
        if (e->key() == Qt::Key_A && mods == Qt::ControlModifier) {
            // Left, top, right, bottom: the three columns from row 1 down, without the header. The
            // minimum of 1 keeps the bottom from rising above the top when there are no rows.
            grid_->SetSelection({0, 1, 2, static_cast<int32_t>(std::max<size_t>(order_.size(), 1))});
            grid_->viewport()->update();
            return true;
        }
        // Ctrl+C copies the selection even if it is one cell, whereas Ctrl+Shift+C below does what
        // the button does.
        if (e->key() == Qt::Key_C && mods == Qt::ControlModifier) {
            CopyToClipboard(SelectionToText());
            return true;
        }
        if (e->key() == Qt::Key_C && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
            CopyToClipboard(CopyText());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kiv
