// The compact strip of chosen node types under a form's filter: one 20-pixel cell per type with
// its image, "[N типов]" for more than eight, "Все типы узлов" for all; the type's name as the
// hint; a click opens the node-type selection dialog. Used by the available-nodes form and the
// metadata diagnostics form. GUI thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "rtl/gui/dialogs/NodeTypeSelectionDlg.h"

namespace kiv {

class IKivoraKernel;

// The plural ending of a counted word: "ов" for 11 to 19, else by the last digit "" for 1, "а" for
// 2 to 4, "ов" for the others; "" for a number below 0.
std::string PluralRu(int n);
// "[N тип…]" with the ending for N.
QString NodeTypesCountLabel(int count);

class TNodeTypesStrip : public QWidget {
public:
    using TNodeTypesInfo = NodeTypeSelectionDlg::TNodeTypesInfo;
    static constexpr int kCellSize = 20;

    TNodeTypesStrip(QWidget* parent, IKivoraKernel* kernel);

    // The dialog, pre-set with the current choice; on OK the choice is taken and laid out.
    void Choose();
    const TNodeTypesInfo& Selected() const { return selected_; }
    bool AllSelected() const { return all_; }
    int ColumnCount() const { return columns_; }
    // The hint of the cell at x: the name of its type; empty with all types or without a type.
    QString HintAt(int x) const;
    TNodeTypeSelectionDialog& Dialog() { return *dialog_; }

    // Runs the dialog modally; true on OK (its own run unless a test replaces it).
    std::function<bool(TNodeTypeSelectionDialog& dialog)> RunDialog;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void LayOut();
    // More than eight types: the label alone.
    bool Counted() const { return !all_ && selected_.size() > 8; }

    TNodeTypeSelectionDialog* dialog_;
    QObject* images_ = nullptr;
    TNodeTypesInfo selected_;
    bool all_ = false;
    int columns_ = 1;
};

}  // namespace kiv
