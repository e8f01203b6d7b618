/*
 * Builds and runs the modal box that shows an error with its message, content and folding details,
 * and lets the user copy it or send it as a report. The free functions at the end lead to ShowBox,
 * which creates the box, sets the icon, calls Init and then runs it, unless dialogs are disabled
 * or the kernel runs in batch mode. Texts are stored with "\r\n" for copying and reporting and are
 * shown with "\n". Init measures the texts and stores the sizes that SetExpanded later uses to
 * fold and unfold the details, so it has to come first.
 */
#include "rtl/gui/forms/ErrorBox.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/forms/BugReporter.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/errors/BugReport.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/debug/ExpMM.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

// The box as designed: its width, the width of the labels beside the icon, the heights of the
// panels before Init sizes them.
constexpr int kDesignWidth = 480, kDesignLabelWidth = 400, kDesignInstructionHeight = 52, kBottomHeight = 44;
constexpr int kToggleSize = 20;

// Falls back from the widget's screen to the primary one and then to a fixed size, so that the
// sizes derived from it stay usable without a screen.
QRect WorkArea(const QWidget* w) {
    const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Every line feed that no carriage return precedes gets one.
QString WithCarriageReturns(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Looks back in the input, not in the output: "a\nb" becomes "a\r\nb", while "a\r\nb"
        // stays as it is. The test for the first character keeps the look back inside the text.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// What a label shows of a text: Qt breaks lines at the line feed alone.
QString Shown(const QString& text) { return QString(text).replace("\r\n", "\n"); }

// The rectangle is practically unlimited in height, so the text wraps at width and its full height
// comes back. An empty text is measured as a short sample, which gives the height of one line and
// not zero.
QSize Measure(const QFont& font, int width, const QString& text) {
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap | Qt::TextExpandTabs,
                      text.isEmpty() ? QStringLiteral("Wqjp") : Shown(text))
        .size();
}

QFrame* Panel(QWidget* parent, const char* name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    return panel;
}

// Without a kernel only the sections that disable dialogs count.
bool NoBoxMayShow() { return AppUi::isDisableAppUI() || (QuorvelKernel && QuorvelKernel->IsBatchMode()); }

}  // namespace

QString GetClientAndServerVersions() {
    if (!QuorvelKernel) return {};
    return "v" + QCoreApplication::applicationVersion() + "/" +
           QString::fromStdString(QuorvelKernel->GetServerVersion());
}

TErrorMessageBox::TErrorMessageBox(QWidget* owner) : QDialog(owner) {
    setObjectName("ErrorMessageBox");
    setSizeGripEnabled(true);
    const QWidget* active = QApplication::activeWindow();
    const QString caption = active ? active->windowTitle() : QString();
    setWindowTitle(caption.isEmpty() ? QApplication::applicationDisplayName() : caption);
    const QRect area = WorkArea(this);
    minLabelWidth_ = kDesignLabelWidth;
    // Two thirds of the work area less the 80 pixels the design keeps beside the labels: an area
    // 1920 wide gives 1280 + 400 - 480 = 1200. At 720 or less the design's 400 remains.
    maxLabelWidth_ = std::max(kDesignLabelWidth, area.width() * 2 / 3 + kDesignLabelWidth - kDesignWidth);
    setMaximumHeight(area.height() * 85 / 100);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    instructionPanel_ = Panel(this, "InstructionPanel");
    auto* top = new QHBoxLayout(instructionPanel_);
    iconImage_ = new QLabel(instructionPanel_);
    iconImage_->setObjectName("IconImage");
    top->addWidget(iconImage_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    instructionLabel_ = new QLabel(instructionPanel_);
    instructionLabel_->setObjectName("InstructionLabel");
    instructionLabel_->setWordWrap(true);
    // Plain text keeps Qt from taking angle brackets in a message for markup; the content label
    // does the same.
    instructionLabel_->setTextFormat(Qt::PlainText);
    QFont bold = instructionLabel_->font();
    bold.setBold(true);
    instructionLabel_->setFont(bold);
    versionLabel_ = new QLabel(GetClientAndServerVersions(), instructionPanel_);
    versionLabel_->setObjectName("VersionLabel");
    texts->addWidget(instructionLabel_, 1);
    texts->addWidget(versionLabel_, 0, Qt::AlignRight);
    top->addLayout(texts, 1);
    layout->addWidget(instructionPanel_);

    auto* centre = Panel(this, "CentrPanel");
    auto* centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    contentPanel_ = Panel(centre, "ContentPanel");
    auto* contentLayout = new QVBoxLayout(contentPanel_);
    contentLayout->setContentsMargins(60, 0, 6, 6);
    contentLabel_ = new QLabel(contentPanel_);
    contentLabel_->setObjectName("ContentLabel");
    contentLabel_->setWordWrap(true);
    contentLabel_->setTextFormat(Qt::PlainText);
    contentLayout->addWidget(contentLabel_);
    centreLayout->addWidget(contentPanel_);
    expandedTextPanel_ = Panel(centre, "ExpandedTextPanel");
    auto* detailsLayout = new QVBoxLayout(expandedTextPanel_);
    detailsLayout->setContentsMargins(6, 6, 6, 6);
    expandedTextMemo_ = new QTextEdit(expandedTextPanel_);
    expandedTextMemo_->setObjectName("ExpandedTextMemo");
    expandedTextMemo_->setReadOnly(true);
    expandedTextMemo_->setAcceptRichText(false);
    // Replaces the editor's built-in menu by the one below, which offers just the copy action.
    expandedTextMemo_->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* copyAction = new QAction(QStringLiteral("Копировать"), expandedTextMemo_);
    copyAction->setObjectName("action_copy");
    connect(copyAction, &QAction::triggered, expandedTextMemo_, &QTextEdit::copy);
    connect(expandedTextMemo_, &QWidget::customContextMenuRequested, this, [this, copyAction](const QPoint& at) {
        QMenu menu(expandedTextMemo_);
        menu.addAction(copyAction);
        menu.exec(expandedTextMemo_->mapToGlobal(at));
    });
    detailsLayout->addWidget(expandedTextMemo_);
    expandedTextPanel_->setVisible(false);
    centreLayout->addWidget(expandedTextPanel_, 1);
    layout->addWidget(centre, 1);

    bottomPanel_ = Panel(this, "BottomPanel");
    bottomPanel_->setFixedHeight(kBottomHeight);
    auto* bottom = new QHBoxLayout(bottomPanel_);
    buttonImage_ = new QLabel(bottomPanel_);
    buttonImage_->setObjectName("ButtonImage");
    buttonImage_->setFixedSize(kToggleSize, kToggleSize);
    // A label has no clicked signal, so eventFilter turns its mouse events into hover, press and
    // toggle.
    buttonImage_->installEventFilter(this);
    bottom->addWidget(buttonImage_);
    copyButton_ = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon), QString(), bottomPanel_);
    copyButton_->setObjectName("CopyButton");
    copyButton_->setToolTip(QStringLiteral("Копировать Ctrl+C"));
    // A push button in a dialog is auto-default unless told otherwise and would take over Enter
    // once it has the focus. With this off here and on the send button, Enter stays with OK.
    copyButton_->setAutoDefault(false);
    connect(copyButton_, &QPushButton::clicked, this, &TErrorMessageBox::Copy);
    bottom->addWidget(copyButton_);
    sendButton_ = new QPushButton(style()->standardIcon(QStyle::SP_ArrowForward), QString(), bottomPanel_);
    sendButton_->setObjectName("SendButton");
    sendButton_->setToolTip(QStringLiteral("Отправить сообщение об ошибке"));
    sendButton_->setAutoDefault(false);
    connect(sendButton_, &QPushButton::clicked, this, &TErrorMessageBox::Send);
    bottom->addWidget(sendButton_);
    bottom->addStretch(1);
    okButton_ = new QPushButton(QStringLiteral("OK"), bottomPanel_);
    okButton_->setObjectName("OKButton");
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(okButton_);
    layout->addWidget(bottomPanel_);

    // The filter on both labels is what lets a double click swap them for selectable text.
    instructionLabel_->installEventFilter(this);
    contentLabel_->installEventFilter(this);
    // The initial choice; Init moves it to the cancel button and SelectDetails to the details.
    focusOnShow_ = okButton_;
    SetToggle(NoDetails);
}

void TErrorMessageBox::SetIcon(platform::TaskDialogIcon icon) {
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    iconImage_->setPixmap(style()->standardIcon(platform::StylePixmap(icon), nullptr, this).pixmap(size, size));
}

void TErrorMessageBox::Init(const QString& instruction, const QString& content, const QString& expandedText,
                            bool withCancel, bool withActiveForms) {
    // Taken before the box is shown, while the focus is still on the control the user was in.
    // Without a focused widget the path is empty. Send passes the same path on to the report.
    modulePath_ = ComputeCurrentModulePath(QApplication::focusWidget());
    instruction_ = WithCarriageReturns(instruction);
    content_ = WithCarriageReturns(content);
    expanded_text_ = WithCarriageReturns(expandedText);
    if (withActiveForms && !modulePath_.empty()) {
        QString line = QStringLiteral("active-forms: ");
        // Format 'f' without decimals writes ids in full, where the default would turn 1234567
        // into 1.23457e+06. Ids 7 and 3 give "active-forms: 7,3", placed above the caller's
        // details.
        for (size_t i = 0; i < modulePath_.size(); ++i)
            line += (i ? "," : "") + QString::number(modulePath_[i], 'f', 0);
        expanded_text_ = expanded_text_.isEmpty() ? line : line + "\r\n" + expanded_text_;
    }
    instructionLabel_->setText(Shown(instruction_));
    contentLabel_->setText(Shown(content_));

    const QRect area = WorkArea(this);
    const int maxExtra = std::max(0, area.width() * 2 / 3 - kDesignWidth);
    const QSize instructionSize = Measure(instructionLabel_->font(), maxLabelWidth_, instruction_);
    const QSize contentSize = Measure(contentLabel_->font(), maxLabelWidth_, content_);
    // How much wider than designed the box must be: a message 520 wide and a shorter content give
    // 520 - 400 = 120, so the box becomes 600 wide. The limit that follows matters for a long word
    // that cannot be wrapped.
    int extra = std::max({0, instructionSize.width() - minLabelWidth_, contentSize.width() - minLabelWidth_});
    extra = std::min(extra, maxExtra);

    // The panel holds the message, the version line under it and the layout's margins: its
    // height is what its layout needs at the box's width, so that no line of a long message is cut.
    const int instructionHeight = std::max({kDesignInstructionHeight, instructionSize.height() + 20,
                                            instructionPanel_->layout()->totalHeightForWidth(kDesignWidth + extra)});
    instructionPanel_->setFixedHeight(instructionHeight);
    const bool hasContent = !content_.isEmpty();
    contentLabel_->setVisible(hasContent);
    // Without content the panel shrinks to a strip of 6 pixels; the sample height that Measure
    // gives for an empty text is not used.
    const int contentHeight = hasContent ? contentSize.height() + 12 : 6;
    contentPanel_->setFixedHeight(contentHeight);

    const bool hasDetails = !expanded_text_.isEmpty();
    expandedWidth_ = kDesignWidth + extra;
    if (hasDetails) {
        expandedTextMemo_->setPlainText(Shown(expanded_text_));
        const QSize memo = Measure(expandedTextMemo_->font(), maxLabelWidth_, expanded_text_);
        // Long details take at most half the work area and scroll beyond that. The 18 added below
        // make room for the panel's margins of 6 above and below.
        const int memoHeight = std::min(memo.height(), area.height() / 2);
        minExpandedHeight_ = memoHeight + 18;
        const int memoExtra = memo.width() - minLabelWidth_;
        // Details wider than the message widen the box only once they are unfolded. With extra 120
        // and details 700 wide, memoExtra is 300 and the unfolded width 780, if the screen allows
        // it, plus the scroll bar, the frame and 6.
        if (memoExtra > extra) {
            const int edges = 2 * expandedTextMemo_->frameWidth();
            expandedWidth_ = kDesignWidth + std::min(maxExtra, memoExtra) +
                             style()->pixelMetric(QStyle::PM_ScrollBarExtent) + edges + 6;
        }
        // A repeated Init keeps the details folded or unfolded as they were.
        SetToggle(expanded_ ? Expanded : Collapsed);
    } else {
        expandedTextMemo_->clear();
        SetToggle(NoDetails);
    }

    // The check for an existing button keeps a repeated Init from adding a second one. OK still
    // accepts under its new caption, but the focus starts on the cancel button, which as an
    // auto-default button then takes Enter.
    if (withCancel && !cancelButton_) {
        okButton_->setText(QStringLiteral("Продолжить"));
        cancelButton_ = new QPushButton(QStringLiteral("Отмена"), bottomPanel_);
        cancelButton_->setObjectName("CancelButton");
        QFont small = cancelButton_->font();
        small.setPointSize(9);
        cancelButton_->setFont(small);
        connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
        bottomPanel_->layout()->addWidget(cancelButton_);
        focusOnShow_ = cancelButton_;
    }

    const int height = instructionHeight + contentHeight + kBottomHeight;
    const int width = kDesignWidth + extra;
    // With KeepSize the box only grows: one 700 wide stays so for a message that needs 600, and
    // the width reached becomes its minimum.
    if (KeepSize) {
        const int grownWidth = std::max(this->width(), width);
        resize(grownWidth, std::max(this->height(), height));
        setMinimumSize(grownWidth, height + kBottomHeight);
    } else {
        // The minimum is set first because resize is held to the minimum in force, and one left by
        // an earlier Init could be larger than the new size.
        setMinimumSize(width, height);
        resize(width, height);
    }
}

// Init measures the details in the font set at that time, so a family set afterwards does not
// change the sizes already computed.
void TErrorMessageBox::SetDetailsFont(const QString& family) {
    QFont font = expandedTextMemo_->font();
    font.setFamily(family);
    expandedTextMemo_->setFont(font);
}

// The positions count in the stored details, where a line break is "\r\n" and where the
// "active-forms" line comes first if Init added it. Call it after Init, which replaces the text.
void TErrorMessageBox::SelectDetails(int start, int length) {
    // The memo shows every "\r\n" as one line break.
    const auto shownAt = [this](int at) {
        // Takes off one for each line break before the position: in "ab\r\ncd" the "c" is at 4,
        // and the memo has it at 3.
        return at - static_cast<int>(QStringView(expanded_text_).left(at).count(QStringLiteral("\r\n")));
    };
    QTextCursor cursor(expandedTextMemo_->document());
    cursor.setPosition(shownAt(start));
    // Moving the cursor with the anchor kept selects everything from the first position to this
    // one.
    cursor.setPosition(shownAt(start + length), QTextCursor::KeepAnchor);
    expandedTextMemo_->setTextCursor(cursor);
    focusOnShow_ = expandedTextMemo_;
}

// Changes only the stored state and the picture; folding and sizes are the work of SetExpanded.
// NoDetails shows the arrow greyed out.
void TErrorMessageBox::SetToggle(int state) {
    toggleState_ = state;
    const bool open = state >= Expanded && state <= ExpandedPressed;
    const QIcon icon = style()->standardIcon(open ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown);
    QIcon::Mode mode = QIcon::Normal;
    if (state == CollapsedHover || state == ExpandedHover) mode = QIcon::Active;
    if (state == CollapsedPressed || state == ExpandedPressed) mode = QIcon::Selected;
    if (state == NoDetails) mode = QIcon::Disabled;
    buttonImage_->setPixmap(icon.pixmap(kToggleSize, kToggleSize, mode));
}

void TErrorMessageBox::SetExpanded(bool expanded) {
    if (toggleState_ == NoDetails || expanded == expanded_) return;
    // Read before the panel is hidden, so that a height the user gave the details by resizing the
    // box comes back the next time they are unfolded.
    if (!expanded) expandedHeight_ = expandedTextPanel_->height();
    expanded_ = expanded;
    const int panelHeight = std::max(expandedHeight_, minExpandedHeight_);
    const int collapsedHeight = instructionPanel_->height() + contentPanel_->height() + kBottomHeight;
    if (expanded) {
        expandedTextPanel_->setVisible(true);
        // With panels of 52 and 6, the bottom panel of 44 and details that need 118, the folded
        // height is 102 and the minimum 220. The maximum set in the constructor still limits the
        // resize that follows.
        setMinimumHeight(collapsedHeight + minExpandedHeight_);
        resize(std::max(width(), expandedWidth_), collapsedHeight + panelHeight);
    } else {
        expandedTextPanel_->setVisible(false);
        // The minimum must drop before the resize, or the box would be held at its unfolded
        // height. The width is left as it is.
        setMinimumHeight(collapsedHeight);
        resize(width(), collapsedHeight);
    }
    SetToggle(expanded ? Expanded : Collapsed);
    // Unfolding makes the box grow downwards, so its lower edge may now lie below the work area.
    KeepInWorkArea();
}

void TErrorMessageBox::KeepInWorkArea() {
    const QRect area = WorkArea(this);
    QRect frame = frameGeometry();
    // Moves up by the overlap: a frame ending at 1100 over an area ending at 1039 goes up 61
    // pixels. The top of the area is the limit, so that the title bar stays in reach even when the
    // box is too tall.
    if (frame.bottom() > area.bottom()) move(x(), std::max(area.top(), y() - (frame.bottom() - area.bottom())));
}

bool TErrorMessageBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == buttonImage_ && toggleState_ != NoDetails) {
        // The sums below rely on the hover and pressed states following their base state directly,
        // as 1 and 2 more.
        const int base = expanded_ ? Expanded : Collapsed;
        switch (event->type()) {
            case QEvent::Enter: SetToggle(base + 1); break;
            case QEvent::Leave: SetToggle(base); break;
            case QEvent::MouseButtonPress: SetToggle(base + 2); break;
            // The state changes on release; SetExpanded then replaces the pressed picture with the
            // plain one of the new state.
            case QEvent::MouseButtonRelease: SetExpanded(!expanded_); break;
            default: break;
        }
    } else if ((watched == instructionLabel_ || watched == contentLabel_) &&
               event->type() == QEvent::MouseButtonDblClick) {
        // The cast holds because watched has just been compared with the two labels. The event is
        // consumed, as the label is no longer shown.
        MakeSelectable(static_cast<QLabel*>(watched));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TErrorMessageBox::MakeSelectable(QLabel* label) {
    auto* memo = new QTextEdit(label->parentWidget());
    memo->setObjectName(label->objectName() + "Memo");
    memo->setFrameShape(QFrame::NoFrame);
    memo->setReadOnly(true);
    memo->setFont(label->font());
    memo->setPlainText(label->text());
    memo->setPalette(label->palette());
    // replaceWidget hands back the layout item of the old widget, which the caller owns, hence the
    // delete; the label itself is not deleted by it. The search includes nested layouts, which the
    // instruction label needs because it sits in a layout inside the panel's own.
    delete label->parentWidget()->layout()->replaceWidget(label, memo);
    label->hide();
    memo->show();
    memo->setFocus();
}

// The text for both the clipboard and the report. It is built from the stored texts with "\r\n",
// ends with the version line and includes the details even while they are folded.
QString TErrorMessageBox::FormatMessage() const {
    QString text = instruction_ + "\r\n\r\n";
    if (contentLabel_->isVisibleTo(this)) text += content_ + "\r\n\r\n";
    if (!expanded_text_.isEmpty()) text += expanded_text_ + "\r\n\r\n";
    return text + versionLabel_->text();
}

void TErrorMessageBox::Copy() { QGuiApplication::clipboard()->setText(FormatMessage()); }

void TErrorMessageBox::keyPressEvent(QKeyEvent* event) {
    // Copies the whole message when the focused child leaves the key to the dialog. Other keys go
    // on to QDialog, which closes the box on Escape.
    if (event->matches(QKeySequence::Copy)) {
        Copy();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TErrorMessageBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Done at showing and not earlier, because Init and SelectDetails may still change the target.
    if (focusOnShow_) focusOnShow_->setFocus();
}

void TErrorMessageBox::Send() {
    // Declared outside the try so that the handler can tell how far things got. Still empty, the
    // report was not created and a box says so; filled, only starting the reporter failed, and the
    // folder is opened for the user.
    std::string folder;
    try {
        folder = CreateBugReport(FormatMessage().toStdString(), modulePath_);
        ExecuteSeparateReporter(folder);
    } catch (const std::exception& e) {
        PutException(e);
        if (folder.empty())
            ErrorMessageBoxE(QStringLiteral("Не удалось подготовить отчёт об ошибке"), QString::fromUtf8(e.what()), {});
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
    }
}

namespace {

int ShowBox(const QString& instruction, const QString& content, const QString& expandedText,
            platform::TaskDialogIcon icon, bool withCancel) {
    QString shownInstruction = instruction, shownContent = content;
    // Only this exact text is replaced. The memory figures then come first and the caller's
    // content follows below them.
    if (instruction == "bad allocation") {
        shownInstruction = QStringLiteral("Невозможно выделить память");
        shownContent = QString::fromStdString(GetMemoryUsageString('\n')) + "\n" + content;
    }
    TErrorMessageBox box(QApplication::activeWindow());
    box.SetIcon(icon);
    // Active forms are always asked for here, so the details can be unfolded even when the caller
    // gave none, provided the focus was inside a node's window.
    box.Init(shownInstruction, shownContent, expandedText, withCancel, true);
    return box.exec();
}

}  // namespace

void ErrorMessageBox(const QString& instruction, const QString& content, const QString& expandedText,
                     platform::TaskDialogIcon icon) {
    if (NoBoxMayShow()) return;
    ShowBox(instruction, content, expandedText, icon, false);
}

void ErrorMessageBox(const DetailedException& e) {
    // The line break between the two parts keeps the details from ever being empty, so the toggle
    // is enabled for these exceptions.
    ErrorMessageBox(QString::fromStdString(e.Text()), QString::fromStdString(e.ExtraText()),
                    QString::fromStdString(e.Detailing() + "\r\n" + e.StackTrace()), platform::TaskDialogIcon::Error);
}

void ErrorMessageBoxE(const QString& instruction, const QString& content, const QString& expandedText) {
    ErrorMessageBox(instruction, content, expandedText, platform::TaskDialogIcon::Error);
}

void ErrorMessageBoxW(const QString& instruction, const QString& content, const QString& expandedText) {
    ErrorMessageBox(instruction, content, expandedText, platform::TaskDialogIcon::Warning);
}

bool ErrorMessageBoxConfirm(const QString& instruction, const QString& content, const QString& expandedText) {
    // Where no box may show, the answer is to continue, so an unattended run does not stop here.
    // When the box is shown, Escape and the cancel button both give false.
    if (NoBoxMayShow()) return true;
    return ShowBox(instruction, content, expandedText, platform::TaskDialogIcon::Error, true) == QDialog::Accepted;
}

}  // namespace kiv
