#include "kiv/kernel/SpecSymsFormShower.h"

#include <QWidget>

#include "rtl/tools/Bugs.h"

namespace kiv {

namespace {

// The window of a control: the control's parents up to the first top-level widget.
QWidget* OwnerWindow(QObject* control) {
    for (QObject* o = control; o; o = o->parent())
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow()) return w;
    return nullptr;
}

}  // namespace

TSpecSymsFormShower::TSpecSymsFormShower(std::function<void(TSpecSymsFormShower*)> released)
    : released_(std::move(released)) {}

TSpecSymsFormShower::~TSpecSymsFormShower() {
    FreeForm();
    if (released_) released_(this);
}

void TSpecSymsFormShower::ShowForm() {
    throw Exception("TSpecSymsFormShower: the special-symbols window (\"Выберите символ\") is not built yet");
}

// No window exists while it is not built, so there is none to free.
void TSpecSymsFormShower::FreeForm() {}

void TSpecSymsFormShower::SetInserter(ISpecSymsInserter* inserter) {
    // The window belongs to the window of its inserter; a new owner would make it again (and show
    // it again when it was shown), which needs the window itself.
    if (inserter) lastForm_ = OwnerWindow(inserter->GetControl());
    inserter_ = ComPtr<ISpecSymsInserter>(inserter);
}

}  // namespace kiv
