/*
 * Opens and reuses the windows around the request inspector frame. The
 * ExecuteServerRequestInspectorForm functions share one window through currentDlg: they build a
 * scope, choose its kind, let the frame load the records and only then bring the window to the
 * front. ExecuteServerRequestInspector takes the same steps on a fresh modal window that never
 * enters currentDlg. Both kinds of window restore their metrics in the constructor and store them
 * in closeEvent.
 */
#include "rtl/inspect/ssrq_inspector_dlg.h"

#include <QCloseEvent>
#include <QIcon>
#include <QPointer>
#include <QVBoxLayout>

#include "rtl/gui/forms/AppUi.h"
#include "rtl/inspect/ssrq_inspector.h"

namespace kiv {

namespace {

// A QPointer, so it turns nil by itself when the window is destroyed.
QPointer<TServerRequestInspectorDlg> currentDlg;

void ShowInFront(QWidget* form) {
    AppUi::ShowForm(form);
    form->raise();
    form->activateWindow();
}

// The place and size kept in the configuration of the inspectors (kind 82).
ComPtr<IConfiguration> InspectorConfiguration() {
    // Nil without a kernel, so callers test the result before using it.
    ComPtr<IConfiguration> config = QuorvelKernel ? QuorvelKernel->CreateConfiguration() : nullptr;
    if (config) config->Load(configRequestInspector);
    return config;
}

// Stays 0 when there is no kernel or no session.
double SessionId() {
    double id = 0;
    if (ComPtr<IKivoraSession> session = QuorvelKernel ? QuorvelKernel->GetKivoraSession() : nullptr)
        session->GetSessionId(&id);
    return id;
}

}  // namespace

const QIcon& ServerRequestInspectorIcon() {
    // Built on the first call rather than at static initialization, because Qt pixmaps need the
    // application object to exist.
    static const QIcon icon = [] {
        QIcon i;
        i.addFile(QStringLiteral(":/kiv/bitmaps/SSRQ_INSPECTOR_ICON_16.png"), QSize(16, 16));
        i.addFile(QStringLiteral(":/kiv/bitmaps/SSRQ_INSPECTOR_ICON_32.png"), QSize(32, 32));
        return i;
    }();
    return icon;
}

TServerRequestInspectorDlg::TServerRequestInspectorDlg(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("TServerRequestInspectorDlg");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Инспектор запросов серверных модулей к СУБД"));
    setWindowIcon(ServerRequestInspectorIcon());
    resize(800, 480);
    frame = new TSSRequestInspectorFrame(this, QuorvelKernel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    connect(frame, &TSSRequestInspectorFrame::CaptionChanged, this, [this](const QString& c) { setWindowTitle(c); });
    // Centres over the parent form: with its centre at (960, 540) and the 800 x 480 size set
    // above, the window moves to (560, 300).
    if (QWidget* over = AppUi::GetDialogParentForm(); over && over != this) {
        const QRect r = over->frameGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
    // Runs after the default size and centring so that stored metrics can override them. The
    // object name is the lookup key and must be set before this.
    if (ComPtr<IConfiguration> config = InspectorConfiguration())
        config->GetUIMetrics(objectName().toStdString(), this, nullptr, 0, 0);
}

void TServerRequestInspectorDlg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    frame->grid->SetColWidths(0, 10);
    frame->grid->setFocus();
}

void TServerRequestInspectorDlg::closeEvent(QCloseEvent* event) {
    AppUi::RunGuarded([this] {
        // WA_DeleteOnClose destroys the window only after this event, so the pointer is cleared
        // now to keep a new request from reusing a closing window. The comparison leaves
        // currentDlg alone when a modal window closes.
        if (currentDlg == this) currentDlg = nullptr;
        if (ComPtr<IConfiguration> config = InspectorConfiguration()) {
            config->SetUIMetrics(this, 0, 0);
            config->Store();
        }
    });
    QWidget::closeEvent(event);
}

void ExecuteServerRequestInspectorForm(std::span<const int32_t> requestNos, double ownerId, double nodeId,
                                       bool currentSession, int32_t contextType, std::span<const uint8_t> content,
                                       const std::string& fileName) {
    if (!QuorvelKernel) return;
    if (!currentDlg) {
        TServerRequestInspectorDlg* made = nullptr;
        AppUi::CreateTopLevelForm(made);
        currentDlg = made;
    }
    TSSRqArgs scope;
    scope.contextType = contextType;
    for (int32_t no : requestNos)
        if (no != 0) scope.rqNo.push_back(no);
    if (ownerId != 0) scope.ownerId = {ownerId};
    if (nodeId != 0) scope.nodeId = {nodeId};
    if (currentSession) scope.sessionId = SessionId();
    TSSInspectingKind kind = currentSession ? TSSInspectingKind::ssikSession : TSSInspectingKind::ssikAll;
    // Counts the numbers left after zeros were dropped: {0, 57} gives one and ssikRequest, even
    // with currentSession set, while {57, 58} keeps the kind chosen above.
    if (scope.rqNo.size() == 1) kind = TSSInspectingKind::ssikRequest;
    if (!content.empty() || !fileName.empty())
        currentDlg->frame->UpdateFromContent(&scope, kind, fileName, content);
    else
        currentDlg->frame->UpdateData(&scope, kind);
    ShowInFront(currentDlg);
}

void ExecuteServerRequestInspectorForm_All() { ExecuteServerRequestInspectorForm({}, 0, 0, false, -1, {}, {}); }

void ExecuteServerRequestInspectorFormWithFile(const std::string& fileName) {
    ExecuteServerRequestInspectorForm_All();
    // Still nil when the call above returned early for lack of a kernel.
    if (!currentDlg) return;
    currentDlg->frame->LoadFromFile(fileName);
    ShowInFront(currentDlg);
}

void ExecuteServerRequestInspector(QWidget* owner, int32_t requestNo) {
    if (!QuorvelKernel) return;
    TServerRequestInspectorDlg* dlg = nullptr;
    AppUi::CreateTopLevelForm(dlg);
    // The flags are passed again because setParent without them would turn the window into an
    // embedded child widget.
    if (owner) dlg->setParent(owner, dlg->windowFlags());
    // Set before the window is shown, since Qt ignores a modality change on a visible window until
    // it is shown again.
    dlg->setWindowModality(Qt::ApplicationModal);
    TSSRqArgs scope;
    scope.contextType = -1;
    scope.rqNo = {requestNo};
    scope.sessionId = SessionId();
    dlg->frame->UpdateData(&scope, TSSInspectingKind::ssikRequest);
    ShowInFront(dlg);
}

TServerRequestInspectorDlg* CurrentServerRequestInspector() { return currentDlg.data(); }

}  // namespace kiv
