// The window of the server-module request inspector and the ways to open it: one window per
// process for the scopes of the client inspector, the main program's ".srql" files and the whole
// server list, and a modal window of its own for one request. The window keeps its place and size
// in the user's configuration.
#pragma once

#include <QWidget>
#include <cstdint>
#include <span>
#include <string>

namespace kiv {

class TSSRequestInspectorFrame;

class TServerRequestInspectorDlg final : public QWidget {
    Q_OBJECT

public:
    explicit TServerRequestInspectorDlg(QWidget* owner);
    TSSRequestInspectorFrame* frame;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

// The window's icon in 16 and 32 pixels, loaded once per process.
const QIcon& ServerRequestInspectorIcon();

// Opens the single window (made when absent) for a scope: the non-zero request numbers, the
// owner and node when not 0, the session's own statements when currentSession is set. With record
// bytes or a file name the records come from the bytes, else from the server. Nothing without a
// kernel.
void ExecuteServerRequestInspectorForm(std::span<const int32_t> requestNos, double ownerId, double nodeId,
                                       bool currentSession, int32_t contextType, std::span<const uint8_t> content,
                                       const std::string& fileName);
// Everything the server keeps.
void ExecuteServerRequestInspectorForm_All();
// The server's whole list, then the file's records in the same window; the reader's error is raised.
void ExecuteServerRequestInspectorFormWithFile(const std::string& fileName);
// A modal window of its own for one request of the session, freed when closed.
void ExecuteServerRequestInspector(QWidget* owner, int32_t requestNo);
// The single window; nil while there is none.
TServerRequestInspectorDlg* CurrentServerRequestInspector();

}  // namespace kiv
