#include "kiv/kernel/SpecSymsFormShower.h"

#include <QWidget>

#include "rtl/gui/dialogs/spec_sym_sel_form.h"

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
    if (!form_) {
        form_ = new TSpecSymsForm(lastForm_);
        form_->SetInserter(inserter_.Get());
    }
    form_->show();
    form_->raise();
}

void TSpecSymsFormShower::FreeForm() { delete form_.data(); }

TSpecSymsForm* TSpecSymsFormShower::Form() const { return form_.data(); }

void TSpecSymsFormShower::SetInserter(ISpecSymsInserter* inserter) {
    if (inserter) {
        QWidget* owner = OwnerWindow(inserter->GetControl());
        if (owner != lastForm_) {
            // The window belongs to the window of its inserter: made again there, and shown
            // again when it was shown.
            const bool wasVisible = form_ && form_->isVisible();
            FreeForm();
            lastForm_ = owner;
            inserter_ = ComPtr<ISpecSymsInserter>(inserter);
            if (wasVisible) ShowForm();
        }
    }
    inserter_ = ComPtr<ISpecSymsInserter>(inserter);
    if (form_) form_->SetInserter(inserter);
}

}  // namespace kiv
