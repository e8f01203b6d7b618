/*
 * Shows the about box: client and server details, the change log with its legend, and a check box
 * that associates *.zlt files with this client. ShowAbout drives it: Fill gathers the texts and
 * the association's state, Opened picks the first view, and after exec() an accepted box writes
 * the association. The free functions do the text and request work without touching the dialog.
 * TZltAssociation keeps two files under the data directory and judges its state by comparing them
 * with what it would write now. The event filter adds keys that work while a text field has the
 * focus.
 */
#include "kiv/mainwindow/help/AboutForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

#include "kiv/mainwindow/help/ChangeLog.h"
#include "kiv/startup/cvar.h"
#include "platform/ui/KeyCodes.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

constexpr uint32_t kServerInfoRequest = 78;
constexpr int32_t kTitleConstant = -1;
constexpr int32_t kOfflineSession = 1;
const QString kOfflineTitle = "Автономный клиент";
const QString kMimeType = "application/x-zlt";
const char* const kNoAdminRights = "Перезапустите клиента с привилегиями администратора";

QString FromAnsi(const std::string& text) { return QString::fromStdString(cp1251ToString(text)); }

// Splits on LF and drops a CR before it, so "a\r\nb\n" gives "a" and "b". Only one empty last line
// is removed, the one a final line break leaves; empty text gives an empty list.
QStringList Lines(const QString& text) {
    QStringList lines = text.split('\n');
    for (QString& line : lines)
        if (line.endsWith('\r')) line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// The file's content; 0 missing, -1 unreadable.
int ReadExactly(const QString& path, const QByteArray& expected) {
    QFile file(path);
    if (!file.exists()) return 0;
    if (!file.open(QIODevice::ReadOnly)) return -1;
    // A file with other content counts as 0, just like a missing one, so that it may be written
    // over; 1 needs every byte to match.
    return file.readAll() == expected ? 1 : 0;
}

// Replaces the file as a whole or throws: QSaveFile writes to a temporary file and puts it in
// place only on commit(), so a failed write leaves the earlier file as it was.
void WriteFile(const QString& path, const QByteArray& content) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        const int code = errno;
        throw Exception(code == EACCES ? kNoAdminRights : std::strerror(code));
    }
    QSaveFile file(path);
    // The order matters, since || stops at the first failure: a short write never reaches
    // commit().
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw Exception(file.error() == QFileDevice::PermissionsError ? kNoAdminRights
                                                                      : file.errorString().toStdString());
}

int HexDigit(QChar ch) {
    const char16_t c = ch.unicode();
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

QFrame* Line(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

// Asks the server for its description with one synchronous request. Without a session, or with an
// offline one, the result is empty and nothing is sent; an online session that yields no executor
// throws.
TServerInfo GetServerInfo(IKivoraSession* session) {
    TServerInfo info;
    if (!session || session->GetSessionType() == kOfflineSession) return info;
    ComPtr<ISyncExecutor> executor;
    session->CreateSyncExecutor(executor.Put());
    if (!executor) throw Exception("Нет исполнителя запросов сеанса");
    TMemoryTaggedWriter body;
    for (TBinTag tag : {7, 4, 9}) body.PutEmpty(tag);
    TRequestHeader header;
    header.RequestID = kServerInfoRequest;
    std::vector<uint8_t> reply;
    ComPtr<IError> error;
    executor->ExecuteBytes(header, body.ToByteArray(), reply, error.Put());
    CheckError(error);
    TMemoryTaggedReader reader(std::move(reply));
    // Tag 0 ends the reply. Tags 2 and 3 carry cp1251 text and add lines in the order they arrive,
    // tag 10 is taken as UTF-8 and a later one replaces an earlier one, and other tags store
    // nothing.
    for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag == 2 || tag == 3)
            info.lines << FromAnsi(reader.GetAnsi());
        else if (tag == 10)
            info.text = QString::fromStdString(reader.GetString());
    }
    return info;
}

// Reads the number out of the marker: "{$Revision: 1234 $}" gives 1234. Failures have their own
// values, 0 for no marker, -1 for one that is not closed and -2 for content that is not a number,
// and ClientLine prints them as they come, for example r-1.
int GetRevision(const QString& changeLog) {
    const QString start = "{$Revision: ";
    const int at = changeLog.indexOf(start);
    if (at < 0) return 0;
    const int from = at + static_cast<int>(start.size());
    const int end = changeLog.indexOf(" $}", from);
    if (end < 0) return -1;
    bool ok = false;
    const int revision = changeLog.mid(from, end - from).trimmed().toInt(&ok);
    return ok ? revision : -2;
}

QStringList LoadChangeLog(const QString& changeLog, bool cut, const QString& version) {
    QStringList lines = Lines(changeLog);
    // Cutting drops the lines above the first one that contains the version. If no line contains
    // it, the list ends up empty.
    if (cut)
        while (!lines.isEmpty() && !lines.first().contains(version)) lines.removeFirst();
    return lines;
}

QStringList LoadLegend(const QString& legend) {
    QStringList lines = Lines(legend);
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].contains("{$Revision")) continue;
        // Removal moves the next line to index i, so the ruler under the revision line is looked
        // for at the same i, after a new bounds check. Only the first revision line is treated,
        // and the loop ends before its index could go stale.
        lines.removeAt(i);
        if (i < lines.size() && lines[i].contains("----------")) lines.removeAt(i);
        break;
    }
    return lines;
}

QString ClientLine(const TAboutVersion& version, int revision, const QDateTime& buildTime) {
    const QString time = QLocale::system().toString(buildTime, QLocale::ShortFormat);
    // The temporary from toUtf8() lives until the end of the whole expression, so the pointer
    // passed to asprintf stays valid during the call.
    return QString::asprintf("Клиент v %d.%d.%d r%d [%s]", version.major, version.minor, version.release, revision,
                             time.toUtf8().constData());
}

// The stamp is fixed when this source file is compiled, so it moves on only when this file is
// built again, not when others are.
QDateTime BuildTime() {
    // The compiler's own stamp: "Mmm dd yyyy" (a day below 10 padded with a blank) and "hh:mm:ss".
    const QString date = QString::fromLatin1(__DATE__).simplified();
    // The month abbreviation is English whatever the user's language, hence the C locale rather
    // than the system's.
    const QDateTime stamp = QLocale::c().toDateTime(date + " " + QString::fromLatin1(__TIME__), "MMM d yyyy hh:mm:ss");
    return stamp;
}

// Collects the hexadecimal numbers in square brackets, in order: "[1F] text [a0]" gives 0x1F and
// 0xA0. Other characters inside the brackets are skipped, so "[0x1F]" is 0x1F as well.
TCallStack ParseCallStack(const QString& text) {
    TCallStack stack;
    int index = -1;
    uintptr_t value = 0;
    for (QChar ch : text) {
        if (ch == '[') {
            // Brackets beyond kMaxItems end the parse, which keeps index within the items array.
            if (++index >= TCallStack::kMaxItems) break;
            // Letters a to f in the text between brackets also feed value, so it must start from
            // zero at each opening bracket.
            value = 0;
        } else if (const int digit = HexDigit(ch); digit >= 0) {
            value = (value << 4) + static_cast<uintptr_t>(digit);
        } else if (ch == ']' && index >= 0 && index < TCallStack::kMaxItems) {
            stack.items[index] = reinterpret_cast<const void*>(value);
        }
    }
    return stack;
}

// The path is quoted only if it contains a blank: /opt/my app/kiv becomes "/opt/my app/kiv" "%1",
// while /opt/kiv stays bare before "%1".
QString OpenCommand(const QString& program) {
    const QString path = program.contains(' ') ? '"' + program + '"' : program;
    return path + " \"%1\"";
}

// --- the association ----------------------------------------------------------------------------

TZltAssociation::TZltAssociation(QString dataHome, QString program)
    : dataHome_(std::move(dataHome)), program_(std::move(program)) {}

QString TZltAssociation::MimeFile() const { return dataHome_ + "/mime/packages/kiv-zlt.xml"; }

QString TZltAssociation::DesktopFile() const { return dataHome_ + "/applications/kiv-zlt.desktop"; }

// State compares this text byte for byte with the file on disk, so any edit here, even to a blank,
// makes an association written earlier read as absent. The same goes for DesktopContent, which
// also changes with the program's path.
QByteArray TZltAssociation::MimeContent() const {
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
               "  <mime-type type=\"%1\">\n"
               "    <comment>Ярлык запуска клиента с заданными настройками</comment>\n"
               "    <glob pattern=\"*.zlt\"/>\n"
               "  </mime-type>\n"
               "</mime-info>\n")
        .arg(kMimeType)
        .toUtf8();
}

QByteArray TZltAssociation::DesktopContent() const {
    // The desktop entry names the file by %f where the open command says "%1".
    QString exec = OpenCommand(program_);
    exec.replace("\"%1\"", "%f");
    // The two-argument arg() fills both places in one pass, so a "%2" inside the program path is
    // not taken for a place to fill.
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Клиент (ZLT-файлы)\n"
               "Exec=%1\n"
               "MimeType=%2;\n"
               "NoDisplay=true\n")
        .arg(exec, kMimeType)
        .toUtf8();
}

int TZltAssociation::State() const {
    // The lower of the two results wins: 1 needs both files to match, one missing or different
    // file gives 0, and one unreadable file gives -1 whatever the other holds.
    return std::min(ReadExactly(DesktopFile(), DesktopContent()), ReadExactly(MimeFile(), MimeContent()));
}

// Throws at the first file that fails, so the desktop entry is not written when the MIME file
// could not be. A half-written pair does not read as 1 in State, and writing again replaces both
// files.
void TZltAssociation::Write() const {
    WriteFile(MimeFile(), MimeContent());
    WriteFile(DesktopFile(), DesktopContent());
}

// --- the box --------------------------------------------------------------------------------------

TFormAbout::TFormAbout(QWidget* owner, TAboutVersion version, TZltAssociation association)
    : QDialog(owner), version_(version), association_(std::move(association)) {
    setObjectName("FormAbout");
    setWindowTitle("О программе");
    setMinimumSize(543, 429);
    resize(561, 440);
    auto* image = new QLabel(this);
    image->setFixedWidth(93);
    image->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    image->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    pnlClient = new QWidget(this);
    lblInfo = new QLabel(QString("Клиент платформы, версия %1").arg(version_.Text()), pnlClient);
    lblInfo->setWordWrap(true);
    Label10 = new QLabel(pnlClient);
    Label10->setWordWrap(true);
    QFont bold = Label10->font();
    bold.setBold(true);
    bold.setPixelSize(15);
    Label10->setFont(bold);
    LastClientVersion = new QLabel(pnlClient);
    Label6 = new QLabel("Информация о подключении", pnlClient);
    Bevel2 = Line(pnlClient);
    edVersion = new QPlainTextEdit(pnlClient);
    edVersion->setObjectName("edVersion");
    edVersion->setReadOnly(true);
    // Key presses go to the focused field and not to the dialog, so both text fields are watched
    // through eventFilter.
    edVersion->installEventFilter(this);
    auto* client = new QVBoxLayout(pnlClient);
    client->addWidget(lblInfo);
    client->addWidget(Line(pnlClient));
    client->addWidget(Label10);
    client->addWidget(LastClientVersion);
    client->addWidget(Line(pnlClient));
    client->addWidget(Label6);
    client->addWidget(Bevel2);
    client->addWidget(edVersion, 1);
    memChangelog = new QPlainTextEdit(this);
    memChangelog->setObjectName("memChangelog");
    memChangelog->setReadOnly(true);
    memChangelog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Shares the middle row with pnlClient, so it starts hidden and ShowLines swaps the two.
    memChangelog->hide();
    memChangelog->installEventFilter(this);
    chkRegisterZlt = new QCheckBox("связать *.zlt файлы с этим клиентом", this);
    chkRegisterZlt->setToolTip(
        "ZLT-файл представляет собой ярлык для запуска клиента с заданными настройками: параметры подключение к БД, "
        "настройка автообновления");
    // clicked comes only from the user, not from setCheckState, which is why Fill calls
    // RegisterZltClick itself.
    connect(chkRegisterZlt, &QCheckBox::clicked, this, [this] { RegisterZltClick(); });
    btnOk = new QPushButton("OK", this);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    btnCancel = new QPushButton("Отмена", this);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    btnViewChangeLog = new QPushButton("Изменения", this);
    btnViewChangeLog->hide();
    connect(btnViewChangeLog, &QPushButton::clicked, this, [this] { ViewChangeLogClick(); });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(chkRegisterZlt);
    bottom->addStretch(1);
    bottom->addWidget(btnViewChangeLog);
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    auto* middle = new QHBoxLayout;
    middle->addWidget(image);
    middle->addWidget(pnlClient, 1);
    middle->addWidget(memChangelog, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
    edVersion->setFocus();
}

void TFormAbout::Fill(IKivoraKernel* kernel) {
    ComPtr<IKivoraSession> session = kernel ? kernel->GetKivoraSession() : nullptr;
    // A null kernel gives a null session and so counts as offline; the online branches below can
    // therefore use kernel and session without further checks.
    const bool offline = !session || session->GetSessionType() == kOfflineSession;
    QString title = kOfflineTitle;
    if (!offline) {
        std::string value;
        TConstState state{};
        // Without the constants value stays empty, and then Label10 keeps the text it had.
        if (ComPtr<IGlobalConsts> consts = kernel->GetGlobalConsts()) consts->GetString(kTitleConstant, value, state);
        title = QString::fromStdString(ConvertToStorable(cp1251ToString(value)));
    }
    if (!title.isEmpty()) Label10->setText(title);
    // An exception from here leaves both Fill and ShowAbout, so the box does not open at all.
    const TServerInfo info = offline ? TServerInfo{} : GetServerInfo(session.Get());
    LastClientVersion->setText(info.lines.join('\n'));
    QStringList lines;
    if (!info.text.isEmpty()) lines << info.text << QString();
    const QString clientLine = ClientLine(version_, GetRevision(ChangeLogText()), BuildTime());
    if (!offline) {
        // Zeroed so that the name reads as empty if the call writes nothing.
        char name[1024] = {};
        session->GetLoginInfo(nullptr, name, sizeof name, nullptr);
        lines << "Сервер: " + QString::fromStdString(server.name.strVal)
              << "База данных: " + QString::fromStdString(database.name.strVal) << "Пользователь: " + FromAnsi(name)
              << clientLine;
    } else {
        lines << clientLine;
        Label6->setText("Информация о приложении");
        Bevel2->hide();
    }
    edVersion->setPlainText(lines.join('\n'));
    // State 1 shows the box checked and 0 unchecked, while -1 shows it partially checked. It is
    // enabled only for 0, the one case in which there is something to write and the files could be
    // examined.
    const int state = association_.State();
    chkRegisterZlt->setTristate(state < 0);
    chkRegisterZlt->setCheckState(state > 0 ? Qt::Checked : state < 0 ? Qt::PartiallyChecked : Qt::Unchecked);
    chkRegisterZlt->setEnabled(state == 0);
    RegisterZltClick();
}

// Opened must follow Fill: Fill ends by setting the visibility of the buttons, and Opened may then
// show btnViewChangeLog against that setting.
void TFormAbout::ShowAbout(IKivoraKernel* kernel) {
    Fill(kernel);
    Opened(platform::ShiftKeyHeld());
    if (exec() == QDialog::Accepted) ApplyAssociation();
}

void TFormAbout::ApplyAssociation() {
    // A disabled box that is checked means the files already match, so only a check made by the
    // user leads to writing.
    if (!chkRegisterZlt->isEnabled() || chkRegisterZlt->checkState() != Qt::Checked) return;
    try {
        association_.Write();
    } catch (const std::exception& e) {
        // The box is already closed by now, so a failed write is reported as a warning and goes no
        // further.
        AppUi::AlertWarning("Не могу записать значения реестра", QString::fromStdString(e.what()));
    }
}

// Checked, the box offers OK to write the association and "Отмена" to leave it. Otherwise btnOk is
// hidden and btnCancel takes over the "OK" caption, still ending in reject(), so closing the box
// that way writes nothing.
void TFormAbout::RegisterZltClick() {
    const bool checked = chkRegisterZlt->checkState() == Qt::Checked;
    btnOk->setVisible(checked);
    btnOk->setDefault(checked);
    btnCancel->setDefault(!checked);
    btnCancel->setText(checked ? "Отмена" : "OK");
    btnViewChangeLog->setVisible(!checked);
}

// One field serves both the change log and the legend: the text is replaced on each call and the
// client panel gives up its place.
void TFormAbout::ShowLines(const QStringList& lines) {
    memChangelog->setPlainText(lines.join('\n'));
    pnlClient->hide();
    memChangelog->show();
    memChangelog->setFocus();
}

// FViewChangeLog says what the next click shows, and the caption is set to match: from true, the
// first click shows the change log and offers "Легенда", the second shows the legend and offers
// "Изменения".
void TFormAbout::ViewChangeLogClick() {
    if (FViewChangeLog) {
        ShowLines(LoadChangeLog(ChangeLogText(), true, version_.Text()));
        btnViewChangeLog->setText("Легенда");
    } else {
        ShowLines(LoadLegend(ChangeLogLegend()));
        btnViewChangeLog->setText("Изменения");
    }
    FViewChangeLog = !FViewChangeLog;
}

void TFormAbout::Opened(bool shiftHeld) {
    FViewChangeLog = true;
    if (!shiftHeld) return;
    // With Shift held the box opens straight on the change log, cut to start at the running
    // version.
    ShowLines(LoadChangeLog(ChangeLogText(), true, version_.Text()));
    btnViewChangeLog->show();
}

void TFormAbout::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) return reject();
    QDialog::keyPressEvent(e);
}

// Works in two steps. The first press empties the read-only field and opens it for typing or
// pasting a call stack; the second replaces that text with the parsed stack's own rendering and
// locks the field again. The connection details shown before are not restored.
void TFormAbout::VersionKey(QKeyEvent* e) {
    if (edVersion->isReadOnly()) {
        edVersion->clear();
        edVersion->setReadOnly(false);
        return;
    }
    edVersion->setPlainText(QString::fromStdString(ParseCallStack(edVersion->toPlainText()).ToString()));
    edVersion->setReadOnly(true);
    e->accept();
}

bool TFormAbout::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, e);
    // The cast relies on the type check above, since only key events have this layout.
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (watched == edVersion && key->key() == Qt::Key_I && key->modifiers() == Qt::ControlModifier) {
        VersionKey(key);
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

}  // namespace kiv
