// The "avaluable_values" component while no module of the installation provides one: the values a
// table field holds, read through the session's direct reads, or the values a caller gives,
// offered in a check list ("Возможные значения") in which the user ticks the ones to take. The
// kernel serves it only when no ini file names a module for "avaluable_values".
#pragma once

#include <QDialog>

#include "rtl/intf/datamodel/datamodel_intf.h"

class QListWidget;

namespace kiv {

// The check list: one row per value, the current values ticked.
class TAvaluableValuesDialog : public QDialog {
    Q_OBJECT

public:
    TAvaluableValuesDialog(const QVariantList& available, const TAvalRes& current, QWidget* parent = nullptr);
    // The ticked values, in the order of the list.
    TAvalRes Chosen() const;
    QListWidget* Values() const { return values_; }

private:
    QVariantList available_;
    QListWidget* values_;
};

// Reaches the session through kernel at every call (the component is made before the login); the
// kernel is not held.
ComPtr<IAvaluableValuesSelector> CreateStandInValuesSelector(IKivoraKernel* kernel);

}  // namespace kiv
