// Drives the value selector's list on an offscreen window: what a test does once the list shows.
#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

#include "rtl/standins/AvaluableValues.h"

namespace kiv::test {

// Runs pick on the list once it is shown; a list still shown afterwards is cancelled.
inline void WhenListShown(std::function<void(TAvaluableValuesDialog*)> pick) {
    QTimer::singleShot(0, [pick] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<TAvaluableValuesDialog*>(w); dialog && dialog->isVisible()) {
                pick(dialog);
                if (dialog->isVisible()) dialog->reject();
                return;
            }
    });
}

}  // namespace kiv::test
