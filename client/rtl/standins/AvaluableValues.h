// The "avaluable_values" component while no module of the installation provides one: the values a
// table field holds, read through the session's direct reads, the rows of the table a link or
// directory field refers to, or the values a caller gives, offered in a list ("Возможные
// значения") in which the user ticks the ones to take or picks one; and the display texts of the
// rows that such fields hold. The kernel serves it only when no ini file names a module for
// "avaluable_values".
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "rtl/intf/datamodel/datamodel_intf.h"

class QListWidget;

namespace kiv {

// One row of the list: its text, what it gives when taken, and whether it is taken now.
struct TAvaluableValuesOffer {
    QString text;
    TAvalResItem item;
    bool held = false;
};

// The list: with several, a check list with the held rows ticked; else a list in which one row is
// picked, the held one first.
class TAvaluableValuesDialog : public QDialog {
    Q_OBJECT

public:
    TAvaluableValuesDialog(std::vector<TAvaluableValuesOffer> offers, bool several, QWidget* parent = nullptr);
    // The ticked rows (or the picked one), in the order of the list.
    TAvalRes Chosen() const;
    QListWidget* Values() const { return values_; }

private:
    std::vector<TAvaluableValuesOffer> offers_;
    bool several_;
    QListWidget* values_;
};

// Reaches the session and "table_metadata" through kernel at every call (the component is made
// before the login); the kernel is not held.
ComPtr<IAvaluableValuesSelector> CreateStandInValuesSelector(IKivoraKernel* kernel);

}  // namespace kiv
