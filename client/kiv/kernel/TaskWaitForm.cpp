/*
 * Builds and paints the wait window: a state panel with buttons, one row per visible task, and a
 * log pane that can be folded away. BeginModal disables the other windows and EndModal enables
 * them again, while the event processing stays with the listener. UpdateView is the central
 * refresh: it fits the height to rows and log, moves the clocks and sets caption and buttons from
 * the first task and the whole list. ShowResult sets _syncTime, which freezes the clocks until
 * ResetResult clears it. The listener owns the window, and the destructor reports back to it
 * through FormGone.
 */
#include "kiv/kernel/TaskWaitForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "kiv/kernel/TaskListener.h"
#include "platform/ui/ImageList.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

constexpr char kWidthTopic[] = "WaitWindow";
// Must not be zero: LoadWindowWidth stops reading at a zero tag.
constexpr TBinTag kWidthTag = 1;
// The running animation of the state image.
constexpr char kRunningMovie[] = ":/kiv/animations/1.gif";
// Image of the 32 x 32 list drawn over the icon of a task that runs an action on double-click.
constexpr int kActionOverlay = 5;
constexpr int kMinWidth = 500;
constexpr int kMinHeight = 110;

// Half-way between two colours, channel by channel.
QColor MixColors(const QColor& a, const QColor& b) {
    // The shift rounds down: pure red (255, 0, 0) mixed with white gives (255, 127, 127).
    return QColor((a.red() + b.red()) >> 1, (a.green() + b.green()) >> 1, (a.blue() + b.blue()) >> 1);
}

struct TStateColors {
    QColor bar, background;
};

TStateColors ColorsOf(TTaskState state) {
    const QColor white(255, 255, 255);
    QColor tint;
    switch (state) {
        case TTaskState::tsSuspended: tint = MixColors(QColor(0, 128, 0), white); break;
        case TTaskState::tsCancelled: tint = MixColors(QColor(255, 255, 0), white); break;
        case TTaskState::tsError: tint = MixColors(QColor(255, 0, 0), white); break;
        // Running tasks have no bar colour here; DrawRow takes the palette's highlight colour for
        // them.
        case TTaskState::tsRunning: return {QColor(), QColor(248, 252, 255)};
    }
    // Two more mixes pale the tint for the background. For an error the bar is (255, 127, 127),
    // and the background goes through (255, 191, 191) to (255, 223, 223).
    return {tint, MixColors(MixColors(tint, white), white)};
}

// The task list: rows painted by the window, a double-click runs the row's action.
class TTaskGrid final : public QWidget {
public:
    explicit TTaskGrid(TTaskWaitForm* form) : QWidget(form), form_(form) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The row count is at least one even without tasks; DrawRow ignores a row that has no task
        // behind it.
        for (int row = 0; row < form_->RowCount(); ++row)
            form_->DrawRow(painter, row, QRect(0, row * kTaskRowHeight, width(), kTaskRowHeight));
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // Whole rows above the click give the index; RowDoubleClicked checks it against the
        // current task list.
        form_->RowDoubleClicked(static_cast<int>(event->position().y()) / kTaskRowHeight);
    }

private:
    TTaskWaitForm* form_;
};

// The state label: a click shows the error of an error result.
class TStateLabel final : public QLabel {
public:
    TStateLabel(const QString& text, TTaskWaitForm* form) : QLabel(text, form), form_(form) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton) form_->StateClicked();
    }

private:
    TTaskWaitForm* form_;
};

// Building a std::string from a null pointer is undefined, so null becomes an empty text.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

QString ElapsedText(uint32_t ms) {
    // Part seconds are dropped. 65000 ms gives 01:05; 3725000 ms is 3725 seconds, that is 1 hour,
    // 62 % 60 = 2 minutes and 5 seconds, shown with the hours in front.
    const uint32_t seconds = ms / 1000;
    const uint32_t hours = seconds / 3600, minutes = seconds / 60 % 60, rest = seconds % 60;
    const QString ns = QString("%1:%2").arg(minutes, 2, 10, QChar('0')).arg(rest, 2, 10, QChar('0'));
    return hours > 0 ? QString("%1ч. ").arg(hours, 2, 10, QChar('0')) + ns : ns;
}

TTaskWaitForm::TTaskWaitForm(TTaskListener* listener) : QWidget(nullptr, Qt::Dialog), _listener(listener) {
    // The listener deletes the window; Qt must not do so on close, or the listener's other work
    // with it would be cut short.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName("WaitForm");
    setWindowTitle("Выполняется");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setMinimumSize(kMinWidth, kMinHeight);
    // The minimum size set above takes precedence, so the width starts at 500 rather than 484.
    resize(484, 182);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlButtons = new QWidget(this);
    pnlButtons->setFixedHeight(34 + 10);
    auto* buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(5, 5, 5, 5);
    imgState = new QLabel(pnlButtons);
    imgState->setFixedSize(32, 32);
    _gifka = new QMovie(kRunningMovie, QByteArray(), this);
    imgState->setMovie(_gifka);
    _gifka->start();
    auto* labels = new QVBoxLayout;
    labels->setSpacing(0);
    // The label gets the form here because it calls StateClicked on it; the layout later moves it
    // into the button panel without changing that pointer.
    lblState = new TStateLabel("Выполняется", this);
    lblState->setObjectName("lblState");
    lblTime = new QLabel("00:00", pnlButtons);
    lblTime->setObjectName("lblTime");
    lblTime->setFixedWidth(80);
    QFont bold = lblTime->font();
    bold.setBold(true);
    lblTime->setFont(bold);
    labels->addWidget(lblState);
    labels->addWidget(lblTime);
    chkAutoContinue = new QCheckBox("Закрыть по завершении", pnlButtons);
    chkAutoContinue->setVisible(false);
    btnCancel = new QPushButton("Отменить", pnlButtons);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setFixedSize(75, 28);
    // Escape works through this button and so has no effect while the button is disabled or
    // hidden.
    btnCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    btnSync = new QPushButton("Закрыть", pnlButtons);
    btnSync->setObjectName("btnSync");
    btnSync->setFixedSize(75, 28);
    btnSync->setDefault(true);
    btnSync->setEnabled(false);
    btnSync->setVisible(false);
    buttons->addWidget(imgState);
    buttons->addLayout(labels, 1);
    buttons->addWidget(chkAutoContinue);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnSync);
    grdTasks = new TTaskGrid(this);
    grdTasks->setFixedHeight(kTaskRowHeight);
    memLog = new QPlainTextEdit(this);
    memLog->setObjectName("memLog");
    memLog->setReadOnly(true);
    memLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memLog->setVisible(false);
    btnToggleLog = new QToolButton(this);
    btnToggleLog->setObjectName("btnToggleLog");
    btnToggleLog->setText("^^^");
    btnToggleLog->setToolTip("Показать/скрыть лог");
    btnToggleLog->setAutoRaise(true);
    btnToggleLog->setFixedHeight(10);
    btnToggleLog->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    btnToggleLog->setVisible(false);
    layout->addWidget(pnlButtons);
    layout->addWidget(grdTasks);
    layout->addWidget(memLog, 1);
    layout->addWidget(btnToggleLog);

    connect(btnCancel, &QPushButton::clicked, this, [this] { _listener->DoUserCancel(); });
    // Only records the answer: the loop in WaitForUser sees the nonzero value and ends the wait.
    connect(btnSync, &QPushButton::clicked, this, [this] { modalResult_ = 1; });
    connect(btnToggleLog, &QToolButton::clicked, this, [this] { ToggleLogClicked(); });

    if (QWidget* active = QApplication::activeWindow()) setWindowIcon(active->windowIcon());
    if (IKivoraKernel* kernel = _listener->Kernel()) _adminRole = kernel->GetUserUiSettings().adminRole;
    // Comes after the default size is set, so that a stored width replaces it.
    LoadWindowWidth();
}

TTaskWaitForm::~TTaskWaitForm() {
    // An exception leaving a destructor would end the program, and it would also skip the enabling
    // of the other windows below.
    try {
        StoreWindowWidth();
    } catch (...) {
        PutException();
    }
    // Whatever ends the window gives back the windows it disabled.
    for (QPointer<QWidget>& w : disabled_)
        if (w) w->setEnabled(true);
    // Clears the listener's pointer, whichever way the window was deleted.
    _listener->FormGone(this);
}

void TTaskWaitForm::LoadWindowWidth() {
    IKivoraKernel* kernel = _listener->Kernel();
    ComPtr<IConfiguration> config = kernel ? kernel->AppConfig() : ComPtr<IConfiguration>();
    if (!config) return;
    TMemoryTaggedReader reader(config->GetTopic(kWidthTopic));
    try {
        // Tags other than the width are ignored. A stored width of 300 is raised to 500, and the
        // height is left as it is.
        while (TBinTag tag = reader.NextTag())
            if (tag == kWidthTag) resize(std::max(reader.GetInt(), kMinWidth), height());
    } catch (...) {
        // A damaged topic leaves the default width; the next close stores a sound one.
        PutException();
    }
}

void TTaskWaitForm::StoreWindowWidth() {
    IKivoraKernel* kernel = _listener->Kernel();
    ComPtr<IConfiguration> config = kernel ? kernel->AppConfig() : ComPtr<IConfiguration>();
    if (!config) return;
    TMemoryTaggedWriter writer;
    writer.PutInt(kWidthTag, width());
    config->SetTopic(kWidthTopic, writer.ToByteArray());
}

void TTaskWaitForm::BeginModal() {
    // Taken before anything is disabled or shown, since both can change the active window.
    activeWindow_ = QApplication::activeWindow();
    disabled_.clear();
    // Windows that are already disabled are not recorded, so the end of the wait does not enable
    // what something else had disabled. The guarded pointers allow for windows destroyed
    // meanwhile.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isWindow() && w->isVisible() && w->isEnabled()) {
            w->setEnabled(false);
            disabled_.emplace_back(w);
        }
    // Showing runs showEvent, which centres the window and forces a full refresh.
    show();
    activateWindow();
    const auto& tasks = _listener->Tasks();
    if (!tasks.empty() && tasks.front()->Task()->GetProgress() == 0)
        Put(TLogLevel::DEBUG, "wait window: taskbar progress indeterminate");
}

void TTaskWaitForm::EndModal() {
    // If the user has moved to another window, the earlier one is not brought forward again.
    if (QApplication::activeWindow() != this) activeWindow_ = nullptr;
    hide();
    for (QPointer<QWidget>& w : disabled_)
        if (w) w->setEnabled(true);
    // Emptied so that the destructor does not enable these windows a second time, when they may
    // have been disabled for another reason.
    disabled_.clear();
    if (activeWindow_) activeWindow_->activateWindow();
    activeWindow_ = nullptr;
}

// Unsigned subtraction survives a tick wrap: from 0xFFFFFF00 to 0x00000100 is 0x200, that is 512
// ms. With a sync time set, the result stands still.
uint32_t TTaskWaitForm::Elapsed(uint32_t since) const { return (_syncTime ? *_syncTime : _listener->Tick()) - since; }

bool TTaskWaitForm::UpdateRowCount(uint32_t now) {
    int rows = 0;
    for (const TTaskDescriptor* d : _listener->Tasks()) {
        // Stops at the first task not yet due, even if a later one is. The visible rows are thus
        // the start of the task list, and a row number is also a task index.
        if (static_cast<int32_t>(now - d->ShowTick()) < 0) break;
        ++rows;
    }
    // One row is kept even when no task is due, so the list does not collapse to nothing.
    rows = std::max(rows, 1);
    const bool changed = rows != rowCount_;
    rowCount_ = rows;
    return changed;
}

void TTaskWaitForm::UpdateView(bool force) {
    const uint32_t now = _listener->Tick();
    // The count comes first in the condition because it must be updated on a forced refresh too.
    if (UpdateRowCount(now) || force) {
        grdTasks->setFixedHeight(kTaskRowHeight * rowCount_);
        const int h = grdTasks->height() + pnlButtons->height();
        // Lifts the limits left by an earlier pass; a fixed height from the state without a log
        // would otherwise block the resize below.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        const bool hasLines = !memLog->document()->isEmpty();
        if (btnToggleLog->isVisible()) {
            // With a log height of 100 the window becomes h + 102 + 9 + 10 = h + 121 high. Folded,
            // the log counts as 0 and h + 19 remains, which is also the minimum height.
            const int l = collapsed_ ? 0 : logHeight_ + 2;
            memLog->setVisible(!collapsed_);
            if (!collapsed_) memLog->setMinimumHeight(std::min(logHeight_, kLogPaneHeight / 4));
            resize(width(), h + l + 9 + btnToggleLog->height());
            setMinimumHeight(h + 9 + btnToggleLog->height());
        } else if (hasLines) {
            // The toggle button is not visible yet but there are lines: the log opens unfolded at
            // its standard height.
            btnToggleLog->setVisible(true);
            memLog->setVisible(true);
            collapsed_ = false;
            logHeight_ = kLogPaneHeight;
            resize(width(), h + kLogPaneHeight + 9 + btnToggleLog->height());
            setMinimumHeight(h + 9 + btnToggleLog->height());
        } else {
            setFixedHeight(h);
        }
        btnToggleLog->setText(collapsed_ ? "·····" : "^^^");
    }
    // Clocks and rows are redrawn at most once per step, however often the tasks call in. The
    // unsigned difference also holds across a tick wrap.
    if (force || now - chnoTime_ > kWaitViewStepMs) {
        lblTime->setText(ElapsedText(Elapsed(_listener->WindowStartTick())));
        grdTasks->update();
        chnoTime_ = now;
    }
    const auto& tasks = _listener->Tasks();
    // Caption and buttons are rebuilt only on force, on the first pass or after a counter has
    // moved. Without tasks the counters are not stored, so the rebuild is still due at the next
    // call.
    if ((force || !chnoValid_ || _listener->TasksChangeNo() != chnoTasks_ || _listener->SelfChangeNo() != chnoLstn_) &&
        !tasks.empty()) {
        ITask* first = tasks.front()->Task();
        const QString caption =
            first->GetCaption().empty() ? QString("Выполняется") : QString::fromStdString(first->GetCaption());
        setWindowTitle(caption);
        lblState->setText(caption);
        const bool result = _syncTime.has_value();
        // The first task alone decides whether a cancel button is wanted at all; a single strict
        // task anywhere in the list then hides it from users without the admin role.
        const bool mayCancel = !result && !first->HideCancelButton();
        if (result || mayCancel) {
            btnSync->setVisible(true);
            btnSync->setEnabled(result);
            btnCancel->setEnabled(mayCancel);
            const bool strict = std::any_of(tasks.begin(), tasks.end(),
                                            [](const TTaskDescriptor* d) { return d->Task()->StrictCancel(); });
            btnCancel->setVisible(_adminRole || !strict);
        } else {
            btnSync->setVisible(false);
            btnCancel->setVisible(false);
        }
        chkAutoContinue->setVisible(std::any_of(tasks.begin(), tasks.end(),
                                                [](const TTaskDescriptor* d) { return d->Task()->CanAutoContinue(); }));
        chnoTasks_ = _listener->TasksChangeNo();
        chnoLstn_ = _listener->SelfChangeNo();
        chnoValid_ = true;
    }
    if (isVisible()) setFocus();
}

void TTaskWaitForm::SetStateLook(const QColor& color, bool bold, bool underline) {
    QPalette palette = lblState->palette();
    palette.setColor(QPalette::WindowText, color);
    lblState->setPalette(palette);
    QFont font = lblState->font();
    font.setBold(bold);
    font.setUnderline(underline);
    lblState->setFont(font);
}

bool TTaskWaitForm::ShowResult(IError* error, bool cancelled) {
    QStyle* s = style();
    // An error takes precedence over a cancel, and both are shown even when the user chose to
    // close on completion.
    if (error) {
        SetStateLook(Qt::red, true, true);
        lblState->setText("Ошибка");
        lblState->setCursor(Qt::PointingHandCursor);
        imgState->setPixmap(s->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
        btnSync->setText("Закрыть");
    } else if (cancelled) {
        SetStateLook(QColor(128, 128, 0), true, false);
        lblState->setText("Прервано");
        imgState->setPixmap(s->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
        btnSync->setText("Закрыть");
    } else if (chkAutoContinue->isChecked()) {
        // Leaves before anything is changed, so there is nothing for ResetResult to undo.
        return false;
    } else {
        SetStateLook(palette().color(QPalette::WindowText), true, false);
        const auto& tasks = _listener->Tasks();
        // With at most one task the work counts as finished and its result text is shown. With two
        // or more this is a pause, and the button offers to continue.
        if (tasks.size() < 2) {
            const std::string result = tasks.empty() ? std::string() : tasks.front()->Task()->GetResultText();
            lblState->setText(result.empty() ? QString("Завершено успешно") : QString::fromStdString(result));
            imgState->setPixmap(s->standardIcon(QStyle::SP_DialogApplyButton).pixmap(32, 32));
            btnSync->setText("Закрыть");
        } else {
            lblState->setText("Ожидание");
            imgState->setPixmap(s->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
            btnSync->setText("Продолжить");
        }
    }
    btnSync->setEnabled(true);
    btnSync->setVisible(true);
    btnSync->setFocus();
    btnCancel->setEnabled(false);
    // Stops the clocks at this moment and makes DoUserCancel return at once while the result is on
    // display.
    _syncTime = _listener->Tick();
    // Kept for StateClicked until ResetResult drops it; null for a result without an error.
    _error = ComPtr<IError>(error);
    grdTasks->update();
    return true;
}

void TTaskWaitForm::ResetResult() {
    // Setting a pixmap took the animation off the label. The movie belongs to the window, so it
    // can be attached again.
    imgState->setMovie(_gifka);
    _error.Reset();
    _syncTime.reset();
    btnSync->setEnabled(false);
    btnCancel->setEnabled(true);
    SetStateLook(palette().color(QPalette::WindowText), false, false);
    lblState->unsetCursor();
}

void TTaskWaitForm::StateClicked() {
    if (!_error) return;
    const DetailedException e(Text(_error->GetMessage()), Text(_error->GetExtraText()), Text(_error->GetDetailing()));
    AppUi::AlertException(QString(), &e);
}

void TTaskWaitForm::AppendLog(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const QString text = QString::fromStdString(line);
        // Both kinds of line end are split and blank lines dropped: "a\r\n\r\nb" adds the two
        // lines a and b.
        for (const QString& piece : text.split(QRegularExpression("\r\n|\r|\n"), Qt::SkipEmptyParts))
            memLog->appendPlainText(piece);
    }
    memLog->moveCursor(QTextCursor::End);
}

void TTaskWaitForm::ToggleLogClicked() {
    // The height is saved while the log is still open, so that unfolding brings back the size the
    // user gave it.
    if (!collapsed_) logHeight_ = memLog->height();
    collapsed_ = !collapsed_;
    UpdateView(true);
}

void TTaskWaitForm::CollapseLog() {
    logHeight_ = memLog->isVisible() ? memLog->height() : kLogPaneHeight;
    collapsed_ = true;
    // The button must be visible before the refresh: otherwise UpdateView would take its branch
    // for first lines and unfold the log again.
    if (!btnToggleLog->isVisible() && !memLog->document()->isEmpty()) btnToggleLog->setVisible(true);
    UpdateView(true);
}

void TTaskWaitForm::RowDoubleClicked(int row) {
    const auto& tasks = _listener->Tasks();
    // The grid has at least one row, so a double-click can land on a row without a task.
    if (row < 0 || row >= static_cast<int>(tasks.size())) return;
    ITask* task = tasks[static_cast<size_t>(row)]->Task();
    if (task->OnAction()) task->OnAction()(task);
}

void TTaskWaitForm::DrawRow(QPainter& painter, int row, const QRect& rect) {
    const auto& tasks = _listener->Tasks();
    if (row >= static_cast<int>(tasks.size())) return;
    const TTaskDescriptor* d = tasks[static_cast<size_t>(row)];
    ITask* task = d->Task();
    // Keeps the bar inside the row: a progress of 1.7 counts as 1, and a negative one as 0, which
    // draws no bar.
    const double progress = std::clamp(task->GetProgress(), 0.0, 1.0);
    const TStateColors colors = ColorsOf(d->State());
    QColor background = colors.background;
    // A running task with progress gets the plain base colour, against which the highlight bar
    // stands out.
    if (d->State() == TTaskState::tsRunning && progress > 0) background = palette().color(QPalette::Base);
    painter.fillRect(rect, background);
    painter.setPen(QColor(192, 192, 192));
    painter.drawRoundedRect(rect.adjusted(0, 0, -1, -1), 1, 1);
    if (progress > 0) {
        QRect bar = rect;
        // A row 500 wide at progress 0.25 gets its right edge at left + 125; fractions of a pixel
        // are cut off.
        bar.setRight(rect.left() + static_cast<int>(std::trunc(rect.width() * progress)));
        const QColor tint =
            d->State() == TTaskState::tsRunning ? palette().color(QPalette::Highlight).lighter(160) : colors.bar;
        painter.fillRect(bar, tint);
        painter.drawRoundedRect(bar.adjusted(0, 0, -1, -1), 1, 1);
    }
    QObject* listObject = nullptr;
    if (IKivoraKernel* kernel = _listener->Kernel()) kernel->GetImageList(listObject, size32x32);
    // Without a kernel the object stays null and the cast gives null, so the row is drawn without
    // images.
    if (auto* images = dynamic_cast<platform::TImageList*>(listObject)) {
        const QPoint centre(rect.left() + kTaskRowHeight / 2, rect.center().y());
        auto drawImage = [&](int index) {
            const QPixmap image = images->Image(index);
            painter.drawPixmap(centre - QPoint(image.width() / 2, image.height() / 2), image);
        };
        // Icon 0 stands for no icon. The action mark is drawn second so that it lies on top.
        if (task->GetIcon() != 0) drawImage(task->GetIcon());
        if (task->OnAction()) drawImage(kActionOverlay);
    }
    QRect r = rect;
    // The leftmost part, about as wide as the row is high, is kept for the icon; the text starts
    // after the dotted line.
    r.setLeft(r.left() + kTaskRowHeight - 1);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DotLine));
    painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
    r.setLeft(r.left() + 4);
    painter.setPen(palette().color(QPalette::Text));
    const QString time = ElapsedText(Elapsed(d->StartTick()));
    // The time's width plus 10 is taken from the text area, so a long text does not run under the
    // time.
    const int timeRoom = painter.fontMetrics().horizontalAdvance(time) + 10;
    const QString instruction = QString::fromStdString(task->GetInstruction());
    const QString text = QString::fromStdString(task->GetText());
    QFont regular = painter.font(), bold = regular;
    bold.setBold(true);
    QRect textRect = r.adjusted(0, 0, -timeRoom, 0);
    QRect upper = textRect, lower = textRect;
    upper.setBottom(textRect.center().y());
    lower.setTop(textRect.center().y());
    // An instruction takes the upper half in bold and the text the lower. A text alone uses the
    // whole height and may wrap.
    if (!instruction.isEmpty()) {
        painter.setFont(bold);
        painter.drawText(upper, Qt::AlignLeft | Qt::AlignVCenter, instruction);
        painter.setFont(regular);
        if (!text.isEmpty()) painter.drawText(lower, Qt::AlignLeft | Qt::AlignVCenter, text);
    } else if (!text.isEmpty()) {
        painter.drawText(textRect.adjusted(0, 1, 0, -1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
    } else if (row > 0) {
        // A task with neither instruction nor text shows its caption. Row 0 is left out because
        // its caption is already the window's title.
        upper.setRight(r.right());
        painter.setFont(bold);
        painter.drawText(upper, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(task->GetCaption()));
        painter.setFont(regular);
    }
    painter.drawText(r.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, time);
}

void TTaskWaitForm::closeEvent(QCloseEvent* event) {
    // The close command ends a result display as Close does, and while tasks run asks to cancel.
    event->ignore();
    // Ends a running WaitForUser loop. DoUserCancel then does nothing if a result is on display,
    // because the sync time is set.
    modalResult_ = 2;
    _listener->DoUserCancel();
}

void TTaskWaitForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Dragging the window so small that less than 2 pixels of log remain counts as folding it. The
    // saved log height is not touched, so the toggle button can restore it.
    if (btnToggleLog->isVisible() && memLog->isVisible() && memLog->height() < 2) {
        collapsed_ = true;
        btnToggleLog->setText("·····");
    }
}

void TTaskWaitForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Center();
    UpdateView(true);
}

void TTaskWaitForm::Center() {
    QWidget* active = QApplication::activeWindow();
    QRect area;
    if (active && active != this) {
        const AppUi::TRect m = AppUi::GetFormMonitorRect(active);
        // The monitor's right and bottom lie one past the area, while QRect takes its last pixel:
        // 0 to 1920 becomes 0 to 1919.
        area = QRect(QPoint(m.Left, m.Top), QPoint(m.Right - 1, m.Bottom - 1));
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    // Without an active window or a screen there is nothing to centre on, and the position stays.
    if (area.isEmpty()) return;
    if (width() > area.width()) resize(area.width(), height());
    // The added 1 makes up for the inclusive right edge: for 0 to 1919 and a width of 500, (0 +
    // 1919 + 1 - 500) / 2 = 710.
    move((area.left() + area.right() + 1 - width()) / 2, (area.top() + area.bottom() + 1 - height()) / 2);
}

}  // namespace kiv
