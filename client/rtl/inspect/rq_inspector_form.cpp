/*
 * Opens and closes the inspector's windows around a shared frame, which holds the model and does
 * the reading. The live window is found again through liveForm: the first opening creates it and
 * applies its stored metrics, each opening refreshes its data before showing it, and closing it
 * stores the metrics. A file window is made anew for each call, loads its file before it is shown
 * and never enters liveForm. On closing, the model's file mode decides whether anything is stored.
 */
#include "rtl/inspect/rq_inspector_form.h"

#include "rtl/inspect/rqi_save_form.h"

#include <QCloseEvent>
#include <QIcon>
#include <QPointer>
#include <QVBoxLayout>

#include "rtl/gui/forms/AppUi.h"
#include "rtl/inspect/rq_inspector.h"

namespace kiv {

namespace {

// Becomes null by itself when the window is destroyed, so a window freed by some way other than
// closing leaves no dangling pointer.
QPointer<TRequestInspectorForm> liveForm;

// A new window with its frame, centred over the window the user works in.
TRequestInspectorForm* CreateInspectorForm() {
    TRequestInspectorForm* form = nullptr;
    AppUi::CreateTopLevelForm(form);
    if (QWidget* over = AppUi::GetDialogParentForm(); over && over != form) {
        const QRect r = over->frameGeometry();
        form->move(r.center() - QPoint(form->width() / 2, form->height() / 2));
    }
    return form;
}

void Show(TRequestInspectorForm* form) {
    AppUi::ShowForm(form);
    form->raise();
    form->activateWindow();
}

}  // namespace

TRequestInspectorForm::TRequestInspectorForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("TRequestInspectorForm");
    // Closing frees the window, so code that keeps a pointer to it needs a QPointer, as liveForm
    // is.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Инспектор запросов"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setWindowIcon(RequestInspectorIcon());
    resize(584, 362);
    frame = new TRequestInspectorFrame(this, QuorvelKernel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
}

// The object name set in the constructor names the metrics to look up, so renaming the form loses
// the place stored under the old name.
void TRequestInspectorForm::LoadMetrics() {
    IKivoraKernel* kernel = frame->model.kernel.Get();
    if (!kernel) return;
    if (ComPtr<IConfiguration> config = kernel->CreateConfiguration()) {
        config->Load(configRequestInspector);
        config->GetUIMetrics(objectName().toStdString(), this, nullptr, 0, 0);
    }
}

void TRequestInspectorForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TRequestInspectorForm::FormShow() { frame->grid->SetColWidths(0, 10); }

void TRequestInspectorForm::closeEvent(QCloseEvent* event) {
    AppUi::RunGuarded([this] { FormClose(); });
    QWidget::closeEvent(event);
}

void TRequestInspectorForm::FormClose() {
    // Qt deletes a closed WA_DeleteOnClose window later, from the event loop. Until then the
    // QPointer would still be set, and an opening in between would show the dying window instead
    // of making a new one.
    if (liveForm == this) liveForm = nullptr;
    // File windows keep nothing: only the live one's place is the user's.
    if (frame->model._fileMode) return;
    IKivoraKernel* kernel = frame->model.kernel.Get();
    if (!kernel) return;
    if (ComPtr<IConfiguration> config = kernel->CreateConfiguration()) {
        config->Load(configRequestInspector);
        config->SetUIMetrics(this, 0, 0);
        config->Store();
    }
}

void ExecuteRequestInspector() {
    if (!QuorvelKernel) return;
    if (!liveForm) {
        liveForm = CreateInspectorForm();
        liveForm->LoadMetrics();
    }
    liveForm->frame->UpdateData(nullptr, false);
    Show(liveForm);
}

void ExecuteRequestInspectorWithFile(const std::string& fileName) {
    if (!QuorvelKernel) return;
    TRequestInspectorForm* form = CreateInspectorForm();
    try {
        form->frame->LoadFromFile(fileName);
    } catch (...) {
        // A window without requests helps nobody: it goes, the error goes on to be reported.
        delete form;
        throw;
    }
    Show(form);
}

TRequestInspectorForm* LiveRequestInspector() { return liveForm.data(); }

}  // namespace kiv
