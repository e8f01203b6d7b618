// The progress window of an interactive client update: three step rows, a progress bar and the
// cancel button. On a 100 ms timer it waits for the server's answer to the update request, reads
// the archive from a mirror when the answer is a redirect, checks the archive's size and
// signature, unpacks it, backs the current client up and installs the new one; an error undoes
// every move. Its modal result says whether the caller restarts. GUI thread only.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "kiv/login/update_version.h"
#include "kiv/update/UpdateFiles.h"
#include "rtl/intf/ComBase.h"

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kiv {

class TAutoUpdateFrm : public QDialog, public TUpdateProgress {
public:
    static constexpr int kClientWidth = 529;
    static constexpr int kClientHeight = 189;
    static constexpr int kTimerMs = 100;
    // The modal results.
    static constexpr int mrOk = 1, mrCancel = 2, mrAbort = 3;
    // The step markers.
    static constexpr const char* kCurrentMarker = "●";
    static constexpr const char* kFinishedMarker = "✔";

    TAutoUpdateFrm();
    ~TAutoUpdateFrm() override;

    // The request, the progress range 0..updateSize, the three folders and the offer the archive
    // must match; step 1 becomes current, 2 and 3 are cleared.
    void Init(IAsyncExecutor* executor, int updateSize, const std::string& root, const std::string& backup,
              const std::string& newVersion, const TVersionRec& offer);

    // One tick of the work.
    void TimerTimer();
    // Whether the window may close: while the cancel button is enabled or the work has ended.
    bool FormCloseQuery() const;
    void CancelBtnClick();

    // TUpdateProgress, for the file steps.
    bool Canceled() const override { return canceled; }
    void SetRange(int maximum) override;
    void SetPosition(int position) override;
    void ProcessMessages() override;
    void BeginMoves() override;

    // A close that FormCloseQuery allows ends with Cancel.
    void reject() override;

    QLabel* lb_1;
    QLabel* lb_2;
    QLabel* lb_3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QProgressBar* Progress;
    QPushButton* CancelBtn;
    QTimer* Timer;

    bool end_update = false;
    bool canceled = false;
    TFileOperationList backupList, installList;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Work();
    void Fail(const std::exception& e);

    ComPtr<IAsyncExecutor> _executor;
    std::string pathRoot, pathBackup, pathNewVersion;
    TVersionRec offer_;
};

}  // namespace kiv
