// The control sums of a table node: one sum for the whole table, its record count and one sum
// per field, sortable by the header and copied as tab-separated text.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "kiv/tree/diagnostics/CheckSums.h"
#include "rtl/intf/kernel/core_intf.h"

class QToolButton;

namespace kiv {

class TGrid;
namespace platform {
class TImageList;
}

class TControlSumsFrm : public QDialog {
    Q_OBJECT
public:
    TControlSumsFrm(IKivoraKernel* kernel, QWidget* parent = nullptr);

    // Asks the server for the control sums of the table node id (its text: text) and shows
    // them modally. A failed request or a malformed reply raises before any window is shown;
    // without a count in the reply the node's record count is asked of manipulator.
    static void ShowTableCheckSums(IKivoraKernel* kernel, IKivoraSession* session, ITreeManipulator* manipulator,
                                   double id, const std::string& text);
    // The fetch of ShowTableCheckSums into form, without showing it.
    static void Fetch(TControlSumsFrm& form, IKivoraSession* session, ITreeManipulator* manipulator, double id,
                      const std::string& text);

    double table_id = 0;
    int32_t table_records = -1;
    std::string table_name;
    std::string table_digest;
    std::vector<TCheckSum> checkSum;

    TGrid* Grid() const { return grid_; }
    QToolButton* CopyButton() const { return copy_; }
    // Sorts the rows by column in that direction and repaints.
    void Sort(int column, bool ascending);
    // The row shown at data row r (from 0).
    const TCheckSum& RowAt(int r) const { return checkSum[order_[static_cast<size_t>(r)]]; }
    // The text of the selected cells, rows top to bottom joined by CR LF, cells by a tab.
    std::string SelectionToText() const;
    // The button's text: the selection when it holds more than one cell, else the whole table.
    std::string CopyText() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    IKivoraKernel* kernel_;
    TGrid* grid_;
    QToolButton* copy_;
    platform::TImageList* images_ = nullptr;
    std::vector<size_t> order_;
    int sortColumn_ = -1;
    bool ascending_ = true;
    bool shown_ = false;
    void FormShow();
    void DrawCell(int col, int row, QRect rect, uint32_t state);
    void CopyToClipboard(const std::string& text);
};

}  // namespace kiv
