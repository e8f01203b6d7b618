// The modal box "О программе": the product line, the title the server defines, the connection
// (server, database, user, client version with revision and build time), the lines the server
// sends of itself and, on request, the product's list of changes. It offers to associate the
// launch-settings files (*.zlt) with this client, and turns a pasted call stack (Ctrl+I in the
// connection text) into source locations.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QStringList>

#include "rtl/tools/errors/Bugs.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace kiv {

class IKivoraKernel;
class IKivoraSession;

struct TAboutVersion {
    int major = 0, minor = 0, release = 0;
    QString Text() const { return QString::asprintf("%d.%d.%d", major, minor, release); }
};

// The lines the server sends of itself and its text (request 78).
struct TServerInfo {
    QStringList lines;
    QString text;
};
// Asks the server; an error is raised. Nothing is asked of an offline session.
TServerInfo GetServerInfo(IKivoraSession* session);

// The revision in the marker "{$Revision: N $}" of the list of changes: 0 without a marker, −1
// without its end, −2 when N is no integer.
int GetRevision(const QString& changeLog);
// The list of changes; cut: from the entry of the version on.
QStringList LoadChangeLog(const QString& changeLog, bool cut, const QString& version);
// The legend without its revision line and the rule below it.
QStringList LoadLegend(const QString& legend);
// "Клиент v 5.2.1205 r<revision> [<build time>]".
QString ClientLine(const TAboutVersion& version, int revision, const QDateTime& buildTime);
// The time this program was built.
QDateTime BuildTime();
// At most 64 addresses, each in square brackets as hexadecimal digits.
TCallStack ParseCallStack(const QString& text);

// The command that opens a file with the program: its path, in double quotes when it holds a
// blank, and "%1" in double quotes.
QString OpenCommand(const QString& program);

// The association of *.zlt files with a program in a user's data folder: a shared-mime-info
// package that names the type, and the program's desktop entry that opens it.
class TZltAssociation {
public:
    TZltAssociation(QString dataHome, QString program);
    // 1: both files say exactly this; 0: one is missing or says something else (another client);
    // −1: one cannot be read.
    int State() const;
    // Writes both files; raises with the reason when one cannot be written.
    void Write() const;

    QString MimeFile() const;
    QString DesktopFile() const;
    QByteArray MimeContent() const;
    QByteArray DesktopContent() const;

private:
    QString dataHome_;
    QString program_;
};

class TFormAbout final : public QDialog {
    Q_OBJECT
public:
    TFormAbout(QWidget* owner, TAboutVersion version, TZltAssociation association);

    // Fills the box from the kernel's session, shows it modally and, when the user confirmed the
    // association, writes it (a failure shown as a warning). A failed server request is raised
    // before the box shows.
    void ShowAbout(IKivoraKernel* kernel);
    // The filling alone.
    void Fill(IKivoraKernel* kernel);
    // Writes the association when the box was closed with OK and the check box asks for it.
    void ApplyAssociation();

    QLabel* Title() const { return Label10; }
    QLabel* ServerLines() const { return LastClientVersion; }
    QLabel* InfoCaption() const { return Label6; }
    QPlainTextEdit* Connection() const { return edVersion; }
    QPlainTextEdit* ChangeLog() const { return memChangelog; }
    QCheckBox* RegisterZlt() const { return chkRegisterZlt; }
    QPushButton* Ok() const { return btnOk; }
    QPushButton* Cancel() const { return btnCancel; }
    QPushButton* ViewChangeLog() const { return btnViewChangeLog; }

    // The list of changes and its legend in turns.
    void ViewChangeLogClick();
    // Opening with Shift shows the list of changes at once.
    void Opened(bool shiftHeld);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void RegisterZltClick();
    void ShowLines(const QStringList& lines);
    void VersionKey(QKeyEvent* e);

    TAboutVersion version_;
    TZltAssociation association_;
    QWidget* pnlClient = nullptr;
    QLabel* lblInfo = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* LastClientVersion = nullptr;
    QLabel* Label6 = nullptr;
    QWidget* Bevel2 = nullptr;
    QPlainTextEdit* edVersion = nullptr;
    QPlainTextEdit* memChangelog = nullptr;
    QCheckBox* chkRegisterZlt = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnViewChangeLog = nullptr;
    bool FViewChangeLog = true;
};

}  // namespace kiv
