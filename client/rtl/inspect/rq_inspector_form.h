// The windows of the client request inspector: one live window per process, which shows the
// session's registry and keeps its place and size in the user's configuration, and any number of
// windows that each show one request file and keep nothing.
#pragma once

#include <QWidget>
#include <string>

namespace kiv {

class TRequestInspectorFrame;

class TRequestInspectorForm final : public QWidget {
    Q_OBJECT

public:
    explicit TRequestInspectorForm(QWidget* owner);
    TRequestInspectorFrame* frame;

    // The stored place and size of the live window (configuration kind 82) applied to this one.
    void LoadMetrics();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void FormClose();
};

// Opens the live window (made on first use), refreshes it from the session and brings it to the
// front; nothing without a kernel.
void ExecuteRequestInspector();
// A new window for a request file, shown in front; nothing without a kernel. A file that cannot be
// read raises its error, and its window is freed before.
void ExecuteRequestInspectorWithFile(const std::string& fileName);
// The live window; nil while there is none.
TRequestInspectorForm* LiveRequestInspector();

}  // namespace kiv
