/*
 * Runs the update from a timer that the constructor starts. Ticks do nothing until Init supplies
 * the executor; then they show the received bytes while the request is in state 1, and the first
 * other state stops the timer and starts Work. Work does all the remaining steps on the GUI
 * thread, and pumping events in between lets a cancel click set the canceled flag that it polls.
 * An exception from Work ends in Fail, which rolls back from the two operation lists.
 */
#include "kiv/login/AutoUpdateForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "kiv/update/MirrorDownload.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

TAutoUpdateFrm::TAutoUpdateFrm() {
    setWindowTitle(QString::fromUtf8("Запуск ПО"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* steps = new QGridLayout;
    const char* captions[] = {"Получение данных с сервера", "Распаковка файлов", "Настройка"};
    QLabel** markers[] = {&lb_1, &lb_2, &lb_3};
    QLabel** labels[] = {&Label4, &Label5, &Label6};
    // The arrays hold addresses of the members, so one loop creates them all: i = 0 makes lb_1 and
    // Label4 in row 0. A marker's minimum width is twice that of the finished sign, which keeps
    // the captions from shifting when markers change.
    for (int i = 0; i < 3; ++i) {
        *markers[i] = new QLabel(QStringLiteral("?"), this);
        (*markers[i])->setAlignment(Qt::AlignCenter);
        (*markers[i])->setMinimumWidth(fontMetrics().horizontalAdvance(QString::fromUtf8(kFinishedMarker)) * 2);
        *labels[i] = new QLabel(QString::fromUtf8(captions[i]), this);
        steps->addWidget(*markers[i], i, 0);
        steps->addWidget(*labels[i], i, 1);
    }
    steps->setColumnStretch(1, 1);
    Progress = new QProgressBar(this);
    Progress->setTextVisible(false);
    CancelBtn = new QPushButton(QString::fromUtf8("Отмена"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(steps);
    layout->addStretch(1);
    layout->addWidget(Progress);
    layout->addLayout(buttons);
    resize(kClientWidth, kClientHeight);
    if (QScreen* screen = QApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    Timer = new QTimer(this);
    Timer->setInterval(kTimerMs);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    Timer->start();
}

TAutoUpdateFrm::~TAutoUpdateFrm() = default;

void TAutoUpdateFrm::Init(IAsyncExecutor* executor, int updateSize, const std::string& root, const std::string& backup,
                          const std::string& newVersion, const TVersionRec& offer) {
    _executor = ComPtr<IAsyncExecutor>(executor);
    pathRoot = root;
    pathBackup = backup;
    pathNewVersion = newVersion;
    offer_ = offer;
    // A negative size counts as 0, and Qt shows the range 0..0 as a busy indicator.
    Progress->setRange(0, std::max(updateSize, 0));
    Progress->setValue(0);
    lb_1->setText(QString::fromUtf8(kCurrentMarker));
    lb_2->clear();
    lb_3->clear();
}

void TAutoUpdateFrm::SetRange(int maximum) { Progress->setRange(0, std::max(maximum, 0)); }

// QProgressBar ignores a value outside its range, so a position beyond the end is clamped to show
// a full bar: 1500 in a range of 0..1000 becomes 1000. SetRange keeps the maximum from being
// negative, as clamp needs.
void TAutoUpdateFrm::SetPosition(int position) { Progress->setValue(std::clamp(position, 0, Progress->maximum())); }

void TAutoUpdateFrm::ProcessMessages() { QApplication::processEvents(); }

// Disabling the button also makes FormCloseQuery refuse, so the window cannot be closed by the
// user until end_update is set.
void TAutoUpdateFrm::BeginMoves() {
    lb_3->setText(QString::fromUtf8(kFinishedMarker));
    CancelBtn->setEnabled(false);
}

bool TAutoUpdateFrm::FormCloseQuery() const { return CancelBtn->isEnabled() || end_update; }

void TAutoUpdateFrm::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

// Escape calls this without a close event, so the question must be asked here as well as in
// closeEvent.
void TAutoUpdateFrm::reject() {
    if (FormCloseQuery()) done(mrCancel);
}

// The click may arrive while Work is still on the stack, from its ProcessMessages call. done does
// not unwind Work; the flag does, at its next check.
void TAutoUpdateFrm::CancelBtnClick() {
    Put(TLogLevel::INFO, "update client: cancelling");
    canceled = true;
    if (_executor) _executor->Cancel(StringToAnsi("прервано пользователем").c_str());
    done(mrCancel);
}

void TAutoUpdateFrm::TimerTimer() {
    if (!_executor) return;
    if (_executor->GetState() == 1) {
        TRequestStateInfo info;
        // The count is capped before it is narrowed: 3000000000 would turn negative as an int, but
        // becomes 2147483647 and is then clamped to the bar's maximum.
        if (_executor->GetStateInfo(info))
            SetPosition(static_cast<int>(std::min<uint32_t>(info.received_bytes, INT32_MAX)));
        return;
    }
    // Must come before Work, which pumps events: a tick handled there would otherwise start Work a
    // second time.
    Timer->stop();
    try {
        Work();
    } catch (const std::exception& e) {
        Fail(e);
    }
}

void TAutoUpdateFrm::Work() {
    std::vector<uint8_t> archive;
    ComPtr<IError> error;
    _executor->GetResultBytes(archive, error.Put());
    CheckError(error);
    // Has to be taken while archive still holds the server's answer, since a mirror download
    // replaces those bytes below.
    const std::vector<uint8_t> signature = RedirectSignature(archive, offer_.signature);
    if (TTaggedReader::ContainsSignature(archive)) {
        SetPosition(0);
        std::vector<uint8_t> downloaded;
        DownloadFromMirror(
            archive,
            [this](int64_t position, bool& cancel) {
                // A click handled by ProcessMessages at the end of one call is reported to the
                // download at the next.
                cancel = canceled;
                SetPosition(static_cast<int>(std::min<int64_t>(position, INT32_MAX)));
                ProcessMessages();
            },
            downloaded);
        // An empty download ends like a cancel, without an error message; no client file has been
        // moved yet.
        if (canceled || downloaded.empty()) {
            done(mrCancel);
            return;
        }
        archive.swap(downloaded);
    }
    // Checks the final bytes, whether they came directly or from a mirror, and does so before
    // anything is unpacked.
    CheckUpdateArchive(archive, offer_, signature, pathRoot);
    lb_1->setText(QString::fromUtf8(kFinishedMarker));
    lb_2->setText(QString::fromUtf8(kCurrentMarker));
    std::vector<std::string> names;
    UnpackNewClient(pathNewVersion, archive, names, this);
    ProcessMessages();
    const auto cancelled = [this] {
        if (canceled) done(mrCancel);
        return canceled;
    };
    if (cancelled()) return;
    lb_2->setText(QString::fromUtf8(kFinishedMarker));
    lb_3->setText(QString::fromUtf8(kCurrentMarker));
    Put(TLogLevel::INFO, "update client: backup current client " + pathRoot + " to " + pathBackup);
    MoveClientFilesGuarded(pathRoot, pathBackup, ClientBackupFiles, backupList, this, false);
    if (cancelled()) return;
    DeleteObsoleteClientFiles(pathRoot);
    ProcessMessages();
    if (cancelled()) return;
    Put(TLogLevel::INFO, "update client: install new client " + pathNewVersion + " to " + pathRoot);
    // The names come from UnpackNewClient, so the install goes by the archive's content. No cancel
    // check follows this step.
    MoveClientFilesGuarded(pathNewVersion, pathRoot, names, installList, this, false);
    lb_3->setText(QString::fromUtf8(kFinishedMarker));
    end_update = true;
    done(mrOk);
}

// Rolls back before reporting, so the files do not stay half moved while the message is shown. An
// error before the first move finds both lists empty.
void TAutoUpdateFrm::Fail(const std::exception& e) {
    Put(TLogLevel::INFO, std::string("update client error: ") + e.what());
    RollbackUpdate(installList, backupList);
    ShowUpdateError(e.what());
    end_update = true;
    PutException(e);
    done(mrAbort);
}

}  // namespace kiv
