/*
 * Keeps one message window per process behind a guarded pointer: GetLogViewer makes it on the
 * first call and binds it to the kernel, and closing deletes it, so a later call makes a new one.
 * Text comes in through WriteLog, directly or from CheckServerLog, is cut into lines and appended
 * at the document's end. The find panel fills FindText and SynSearchOption, which FindAgain uses,
 * so F3 repeats the last search without the panel. The window's bounds are loaded in
 * SetFormProperty and stored in closeEvent.
 */
#include "rtl/gui/debug/LogViewer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "platform/ui/ImageList.h"
#include "rtl/gui/find/find_panel.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/mouse/MouseWheel.h"
#include "rtl/intf/kernel/core_types.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

constexpr int kCopyImage = 102;
constexpr int kFindImage = 1120;

// Goes null by itself when the window is deleted, so the functions at the end only need to test
// it.
QPointer<TFormShowLog> logViewer;

// The window's icon, loaded once per process.
const QIcon& LogIcon() {
    static const QIcon icon = [] {
        QIcon i;
        i.addFile(QStringLiteral(":/kiv/bitmaps/LOG_16.png"), QSize(16, 16));
        i.addFile(QStringLiteral(":/kiv/bitmaps/LOG_32.png"), QSize(32, 32));
        return i;
    }();
    return icon;
}

// The text's lines: split at CR LF, LF and CR; a text ending with a break ends with an empty line.
QStringList Pieces(const QString& text) {
    QString unified = text;
    // CR LF has to go first: were the single CR replaced before it, "a\r\nb" would give three
    // pieces instead of two.
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // split keeps empty parts and so gives at least one piece, which WriteLog counts on when it
    // takes the front.
    return unified.split(QLatin1Char('\n'));
}

}  // namespace

std::string LogSafeText(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Taken as unsigned: as a signed char, a byte of a UTF-8 sequence (0x80 and up) would be
        // negative, fall below 0x20 and be escaped.
        const auto c = static_cast<unsigned char>(ch);
        // Doubling the backslash keeps the two cases apart: a line feed comes out as \x0A, while
        // the same four characters typed in the text come out as \\x0A.
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

TFormShowLog::TFormShowLog(QWidget* owner) : QWidget(owner, Qt::Tool) {
    setObjectName("FormShowLog");
    // Closing frees the window together with its text; HideLogViewer is the way to keep both.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Сообщения"));
    setWindowIcon(LogIcon());
    resize(337, 194);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName("Memo");
    Memo->setReadOnly(true);
    // A long run's output would otherwise keep every insertion for an undo nobody can ask for.
    Memo->setUndoRedoEnabled(false);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo);

    auto action = [this](const char* name, const QString& caption, QKeySequence key) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            // The shortcut acts only while the focus is in this window or one of its children, and
            // only because the action is also added to the window below.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        addAction(a);
        return a;
    };
    SaveAsAction = action("SaveAsAction", QStringLiteral("Сохранить как..."), QKeySequence(Qt::CTRL | Qt::Key_S));
    ClearAction = action("ClearAction", QStringLiteral("Очистить"), {});
    CopyAction = action("CopyAction", QStringLiteral("Копировать"), QKeySequence(Qt::CTRL | Qt::Key_C));
    SelectAllAction = action("SelectAllAction", QStringLiteral("Выделить все"), QKeySequence(Qt::CTRL | Qt::Key_A));
    FindAction = action("FindAction", QStringLiteral("Найти"), QKeySequence(Qt::CTRL | Qt::Key_F));
    FindAgainAction = action("FindAgainAction", QStringLiteral("Найти далее"), QKeySequence(Qt::Key_F3));
    // SaveToFile raises when the file cannot be written, and an exception must not leave a Qt
    // slot, so this action runs guarded.
    connect(SaveAsAction, &QAction::triggered, this, [this] { AppUi::RunGuarded([this] { SaveAsActionExecute(); }); });
    connect(ClearAction, &QAction::triggered, this, [this] { ClearLog(); });
    connect(CopyAction, &QAction::triggered, Memo, &QPlainTextEdit::copy);
    connect(SelectAllAction, &QAction::triggered, Memo, &QPlainTextEdit::selectAll);
    connect(FindAction, &QAction::triggered, this, [this] { FindActionExecute(); });
    connect(FindAgainAction, &QAction::triggered, this, [this] { FindAgain(); });

    TBXPopupMenu = new QMenu(this);
    TBXPopupMenu->setObjectName("TBXPopupMenu");
    TBXPopupMenu->addAction(SaveAsAction);
    TBXPopupMenu->addSeparator();
    TBXPopupMenu->addAction(ClearAction);
    TBXPopupMenu->addAction(CopyAction);
    TBXPopupMenu->addSeparator();
    TBXPopupMenu->addAction(SelectAllAction);
    TBXPopupMenu->addAction(FindAction);
    connect(TBXPopupMenu, &QMenu::aboutToShow, this, [this] { PopupOpening(); });
    connect(Memo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { TBXPopupMenu->popup(Memo->viewport()->mapToGlobal(at)); });
}

TFormShowLog::~TFormShowLog() {
    // From here on CheckServerLog does nothing, even if it is still called while the window is
    // being taken down.
    destroying_ = true;
    // Cleared before the base destructors run, so that GetLogViewer cannot hand out a
    // half-destroyed window. A window that is not the process's one leaves the pointer alone.
    if (logViewer == this) logViewer = nullptr;
}

void TFormShowLog::SetFormProperty(IKivoraKernel* kernel) {
    _kernel = ComPtr<IKivoraKernel>(kernel);
    QObject* list = nullptr;
    kernel->GetImageList(list, size16x16);
    // The cast gives null for a missing list or one of another type; the actions then stay without
    // images.
    if (const auto* images = dynamic_cast<const platform::TImageList*>(list)) {
        CopyAction->setIcon(platform::ImageListIcon(images, kCopyImage));
        FindAction->setIcon(platform::ImageListIcon(images, kFindImage));
    }
    Config = kernel->CreateConfiguration();
    // Without a configuration the window keeps its built-in size, and closeEvent stores nothing.
    if (!Config) return;
    Config->Load(configLogViewer);
    Config->GetUIMetrics(objectName().toStdString(), this, nullptr, 2, 0);
}

void TFormShowLog::WriteLog(std::string_view text, bool newLine, bool toLog) {
    if (text.empty()) return;
    if (!isVisible()) show();
    const QTextDocument* doc = Memo->document();
    // Decided before anything is appended, because afterwards the caret would no longer be on the
    // last line. With 5 lines a caret in block 4 follows the new text, while one in block 2 stays
    // where the user reads.
    const bool follow = doc->isEmpty() || Memo->textCursor().blockNumber() == doc->blockCount() - 1;
    QStringList pieces = Pieces(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    // The log gets the whole text in one call, its line breaks escaped, not the pieces shown in
    // the window.
    if (toLog) Put(TLogLevel::INFO, LogSafeText(text));
    // The empty last piece makes the line break: "ab" becomes "ab" and "", which leaves an empty
    // line that the next call's first piece fills.
    if (newLine) pieces.append(QString());
    // The document's own cursor appends in place: the text already shown is never rebuilt.
    QTextCursor end(Memo->document());
    end.movePosition(QTextCursor::End);
    // One change of the document for the whole text: its layout follows once.
    end.beginEditBlock();
    end.insertText(pieces.front());
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        end.insertBlock();
        end.insertText(pieces[i]);
    }
    end.endEditBlock();
    if (follow) {
        // The caret goes to the start of the last line, not its end, since without wrapping a long
        // line would scroll the view sideways. Being on the last line, it also keeps the next call
        // following.
        end.movePosition(QTextCursor::StartOfBlock);
        Memo->setTextCursor(end);
    }
    Memo->viewport()->update();
}

void TFormShowLog::CheckServerLog() {
    // Before SetFormProperty there is no kernel to pull from.
    if (destroying_ || !_kernel) return;
    // When nothing was pulled, WriteLog returns at once and a hidden window stays hidden.
    WriteLog(_kernel->PullServerLog(), true, true);
}

void TFormShowLog::ClearLog() { Memo->clear(); }

std::string TFormShowLog::GetText() const { return Memo->toPlainText().toStdString(); }

void TFormShowLog::SaveToFile(const QString& fileName) const {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(Memo->toPlainText().toUtf8()) < 0)
        throw Exception("Не удалось записать файл " + fileName.toStdString() + ": " + file.errorString().toStdString());
}

void TFormShowLog::FindAgain() {
    // The last match stays selected in the editor, and find starts past a selection, so repeated
    // calls move on from match to match in the chosen direction. The search does not wrap round.
    const QTextCursor found = Memo->document()->find(FindText, Memo->textCursor(), SynSearchOption);
    if (found.isNull() || FindText.isEmpty()) {
        AppUi::AdvMessageBox(QStringLiteral("Поиск"), QStringLiteral("Не найдено!"), 0x40);
        return;
    }
    Memo->setTextCursor(found);
}

void TFormShowLog::closeEvent(QCloseEvent* event) {
    // The bounds are taken while the window still exists; it is deleted once the close is
    // accepted.
    if (Config) {
        AppUi::RunGuarded([this] {
            Config->SetUIMetrics(this, 2, 0);
            Config->Store();
        });
    }
    QWidget::closeEvent(event);
}

void TFormShowLog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Beside the form the user works in, on its screen.
    QWidget* active = QApplication::activeWindow();
    // With no active window, or when this one is active itself, the position stays as it is.
    if (active && active != this) move(AppUi::PositionToOwnerFormScreen(pos(), size(), active));
}

void TFormShowLog::wheelEvent(QWheelEvent* event) { MouseWheelHandler(event); }

void TFormShowLog::PopupOpening() {
    const bool lines = !Memo->document()->isEmpty();
    CopyAction->setEnabled(lines);
    SelectAllAction->setEnabled(lines);
    FindAction->setEnabled(lines);
}

void TFormShowLog::SaveAsActionExecute() {
    QString name = QFileDialog::getSaveFileName(this, QString(), QString(), QStringLiteral("Текстовые файлы (*.txt)"));
    if (name.isEmpty()) return;
    // "run" is saved as "run.txt", while "RUN.TXT" keeps its name.
    if (!name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) name += QLatin1String(".txt");
    SaveToFile(name);
}

void TFormShowLog::FindActionExecute() {
    // The panel is made on the first search, belongs to this window and is reused, its text set to
    // the last searched one.
    if (!FindDialog) {
        FindDialog = new TFindPanel(this);
        FindDialog->OnFind = [this](TFindPanel*) { FindPanelFind(); };
    }
    FindDialog->SetFindText(FindText);
    FindDialog->Execute();
}

void TFormShowLog::FindPanelFind() {
    FindText = FindDialog->FindText();
    const TFindOptions options = FindDialog->Options();
    // The flags are rebuilt from nothing, so an option switched off since the last search does not
    // linger. Qt has a flag for backward only, hence the reversed test of frDown.
    SynSearchOption = {};
    if (options & frMatchCase) SynSearchOption |= QTextDocument::FindCaseSensitively;
    if (options & frWholeWord) SynSearchOption |= QTextDocument::FindWholeWords;
    if (!(options & frDown)) SynSearchOption |= QTextDocument::FindBackward;
    FindAgain();
}

TFormShowLog* GetLogViewer(IKivoraKernel* kernel) {
    KIV_ASSERT(kernel);
    if (kernel->IsBatchMode()) return nullptr;
    if (!logViewer) {
        // Made without an owner, so it lives until it is closed.
        logViewer = new TFormShowLog(nullptr);
        logViewer->SetFormProperty(kernel);
    }
    return logViewer.data();
}

void HideLogViewer() {
    if (logViewer) logViewer->hide();
}

void CloseLogViewer() {
    // close() runs closeEvent, which stores the bounds, before the window is deleted.
    if (logViewer) logViewer->close();
}

}  // namespace kiv
