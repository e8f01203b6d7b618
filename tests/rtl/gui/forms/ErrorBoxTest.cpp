// The error box as the user meets it: what it shows and hides, its toggle, its sizes, the text it
// copies, and where it keeps away.
#include "rtl/gui/forms/ErrorBox.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "../../../QtTestApp.h"
#include "../../KernelDouble.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/debug/ExpMM.h"

namespace kiv {
namespace {

// Looks a child up by object name and type at any depth. A miss records a failure with the name
// but still returns null, because gtest's fatal assertions work only in functions that return
// void; callers that dereference the result at once rely on the name existing.
template <class W>
W* Child(QWidget* box, const char* name) {
    W* w = box->findChild<W*>(name);
    EXPECT_TRUE(w) << name;
    return w;
}

// The rows separate the inputs: empty details give NoDetails whether or not there is content,
// non-empty details start Collapsed, and asking for a cancel button also changes the OK button's
// caption.
TEST(ErrorBox, InitShowsWhatItIsGiven) {
    testing::App();
    struct Case {
        QString instruction, content, details;
        bool withCancel;
        bool contentShown;
        int toggle;
        QString okCaption;
    };
    const Case cases[] = {
        {"ошибка", "", "", false, false, TErrorMessageBox::NoDetails, "OK"},
        {"ошибка", "причина", "", false, true, TErrorMessageBox::NoDetails, "OK"},
        {"ошибка", "причина", "стек", false, true, TErrorMessageBox::Collapsed, "OK"},
        {"ошибка", "", "стек", true, false, TErrorMessageBox::Collapsed, "Продолжить"},
    };
    for (const Case& c : cases) {
        TErrorMessageBox box(nullptr);
        box.Init(c.instruction, c.content, c.details, c.withCancel, true);
        EXPECT_EQ(Child<QLabel>(&box, "InstructionLabel")->text(), c.instruction);
        // The box is not shown here, so isVisible would be false whatever Init did; isVisibleTo
        // tells whether the label would appear together with the box.
        EXPECT_EQ(Child<QLabel>(&box, "ContentLabel")->isVisibleTo(&box), c.contentShown);
        EXPECT_EQ(box.ToggleImage(), c.toggle);
        EXPECT_EQ(Child<QPushButton>(&box, "OKButton")->text(), c.okCaption);
        // Looked up without Child, because in three of the four rows the button's absence is the
        // expected result and must not count as a failure.
        QPushButton* cancel = box.findChild<QPushButton*>("CancelButton");
        EXPECT_EQ(cancel != nullptr, c.withCancel);
        if (cancel) {
            EXPECT_EQ(cancel->text(), "Отмена");
        }
        EXPECT_EQ(Child<QTextEdit>(&box, "ExpandedTextMemo")->toPlainText(), c.details);
        EXPECT_EQ(Child<QPushButton>(&box, "CopyButton")->toolTip(), "Копировать Ctrl+C");
        EXPECT_EQ(Child<QPushButton>(&box, "SendButton")->toolTip(), "Отправить сообщение об ошибке");
        EXPECT_FALSE(Child<QPushButton>(&box, "SendButton")->isHidden()) << "the reporter sends";
        EXPECT_GE(box.width(), box.minimumWidth());
    }
}

// Walks the toggle through one full cycle. Entering, leaving and pressing change only the picture,
// and the release flips the details: Collapsed, CollapsedPressed, Expanded, then ExpandedPressed
// and back to Collapsed.
TEST(ErrorBox, TheToggleFollowsTheMouseAndFlipsTheDetails) {
    testing::App();
    TErrorMessageBox box(nullptr);
    box.Init("ошибка", "причина", "строка 1\nстрока 2", false, true);
    box.show();
    QLabel* toggle = Child<QLabel>(&box, "ButtonImage");
    QWidget* details = Child<QWidget>(&box, "ExpandedTextPanel");
    // sendEvent delivers at once and does not take ownership, so these two stack events can be
    // sent repeatedly, and the test does not depend on where the real pointer is.
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    // Kept from before the first flip: expanding must exceed this height, and collapsing must
    // return to exactly this value.
    const int collapsedHeight = box.height();
    QApplication::sendEvent(toggle, &enter);
    EXPECT_EQ(box.ToggleImage(), TErrorMessageBox::CollapsedHover);
    QApplication::sendEvent(toggle, &leave);
    EXPECT_EQ(box.ToggleImage(), TErrorMessageBox::Collapsed);
    QTest::mousePress(toggle, Qt::LeftButton);
    EXPECT_EQ(box.ToggleImage(), TErrorMessageBox::CollapsedPressed);
    QTest::mouseRelease(toggle, Qt::LeftButton);
    EXPECT_EQ(box.ToggleImage(), TErrorMessageBox::Expanded);
    EXPECT_TRUE(box.IsExpanded());
    EXPECT_TRUE(details->isVisible());
    EXPECT_GT(box.height(), collapsedHeight);
    QApplication::sendEvent(toggle, &enter);
    EXPECT_EQ(box.ToggleImage(), TErrorMessageBox::ExpandedHover);
    QTest::mousePress(toggle, Qt::LeftButton);
    EXPECT_EQ(box.ToggleImage(), TErrorMessageBox::ExpandedPressed);
    QTest::mouseRelease(toggle, Qt::LeftButton);
    EXPECT_EQ(box.ToggleImage(), TErrorMessageBox::Collapsed);
    EXPECT_FALSE(details->isVisible());
    EXPECT_EQ(box.height(), collapsedHeight);

    // With empty details the toggle is inert: the same Enter event and a full click leave both its
    // picture and the expanded state as they were.
    TErrorMessageBox bare(nullptr);
    bare.Init("ошибка", "", "", false, true);
    QLabel* dead = Child<QLabel>(&bare, "ButtonImage");
    QApplication::sendEvent(dead, &enter);
    QTest::mouseClick(dead, Qt::LeftButton);
    EXPECT_EQ(bare.ToggleImage(), TErrorMessageBox::NoDetails);
    EXPECT_FALSE(bare.IsExpanded());
}

// Runs Init twice on one box, a long text and then an empty one. Without KeepSize the second call
// must lower the height; with it the box keeps at least the size the long text gave it.
TEST(ErrorBox, SizesGrowOnlyWithKeepSize) {
    testing::App();
    const QString longText = QString("слово ").repeated(200);
    struct Case {
        bool keepSize;
        bool shrinks;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        TErrorMessageBox box(nullptr);
        box.KeepSize = c.keepSize;
        box.Init("ошибка", longText, "", false, true);
        const QSize big = box.size();
        box.Init("ошибка", "", "", false, true);
        EXPECT_EQ(box.height() < big.height(), c.shrinks) << c.keepSize;
        // Only the KeepSize row limits the width; in the other row the bound is 0, which leaves
        // the width free.
        EXPECT_GE(box.width(), c.keepSize ? big.width() : 0);
    }
}

TEST(ErrorBox, EveryLineOfTheMessageAndTheVersionFitTheirPanel) {
    testing::App();
    const QString line = "Невозможно установить соединение с сервером 127.0.0.1:1";
    const QString longLine = QString("слово ").repeated(60);
    // Four shapes of message: one line, two lines, six lines with a trailing line feed, and 360
    // characters without a line feed, which can fit only by wrapping.
    for (const QString& instruction :
         {line, line + "\n(connect) Connection refused", QString(line + "\n").repeated(6), longLine}) {
        SCOPED_TRACE(instruction.toStdString());
        TErrorMessageBox box(nullptr);
        box.Init(instruction, "", "", false, true);
        box.show();
        // Layout requests arrive as posted events, so they have to run before the geometry below
        // is read.
        QCoreApplication::processEvents();
        auto* label = Child<QLabel>(&box, "InstructionLabel");
        auto* version = Child<QLabel>(&box, "VersionLabel");
        auto* panel = Child<QWidget>(&box, "InstructionPanel");
        // heightForWidth gives the height the wrapped text needs at the width the label really
        // got, so a label sized for fewer lines fails here.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the message is cut";
        EXPECT_LE(label->geometry().bottom(), version->geometry().top());
        EXPECT_LE(version->geometry().bottom(), panel->contentsRect().bottom());
        EXPECT_GE(version->height(), version->sizeHint().height());
    }
}

// Parts are separated by an empty line, and the text also ends with one. A bare "\n" becomes
// "\r\n" while an existing pair stays single: "три\r\nчетыре\nпять" comes out as
// "три\r\nчетыре\r\nпять", not with a doubled "\r".
TEST(ErrorBox, BareLineFeedsAreShownAndCopiedAsPairs) {
    testing::App();
    QuorvelKernel = nullptr;
    TErrorMessageBox box(nullptr);
    box.Init("раз\nдва", "три\r\nчетыре\nпять", "шесть\nсемь", false, true);
    const QString expected = "раз\r\nдва\r\n\r\nтри\r\nчетыре\r\nпять\r\n\r\nшесть\r\nсемь\r\n\r\n";
    EXPECT_EQ(box.FormatMessage(), expected);
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(Child<QPushButton>(&box, "CopyButton"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    // Cleared again so that the text the button has just copied cannot satisfy the check of
    // Ctrl+C.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);

    // Empty content and details add nothing, not even their separators, so one part and its
    // closing empty line remain.
    TErrorMessageBox plain(nullptr);
    plain.Init("ошибка", "", "", false, true);
    EXPECT_EQ(plain.FormatMessage(), "ошибка\r\n\r\n");
}

TEST(ErrorBox, DoubleClickTurnsTheLabelIntoASelectableCopy) {
    testing::App();
    TErrorMessageBox box(nullptr);
    box.Init("ошибка", "причина", "", false, true);
    // isVisible is false while an ancestor is hidden, so the check on the memo at the end needs
    // the box on screen.
    box.show();
    QTest::mouseDClick(Child<QLabel>(&box, "ContentLabel"), Qt::LeftButton);
    QTextEdit* memo = Child<QTextEdit>(&box, "ContentLabelMemo");
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->toPlainText(), "причина");
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_TRUE(memo->isVisible());
}

// Reads the box that the call opens and closes it with the button named.
struct Seen {
    // Stays false, with the texts empty, when the call returns without opening an error box.
    bool shown = false;
    QString instruction, content, details;
};
// The call blocks inside the box's own event loop, so the reading has to happen from a timer
// started beforehand, which fires in that loop. If no box opens, the call simply returns and the
// timer dies with this function.
Seen Open(const std::function<void()>& call, const char* press = "OKButton") {
    testing::App();
    Seen seen;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<TErrorMessageBox*>(QApplication::activeModalWidget());
        // The timer fires on successive passes of the loop, so a tick that comes before the box is
        // up, or that meets a different modal window, just waits for the next one.
        if (!box) return;
        // Stopped before the click so that one box is read per call. The texts are copied out
        // first as well, since closing may destroy the box.
        timer.stop();
        seen.shown = true;
        seen.instruction = box->findChild<QLabel*>("InstructionLabel")->text();
        seen.content = box->findChild<QLabel*>("ContentLabel")->text();
        seen.details = box->findChild<QTextEdit*>("ExpandedTextMemo")->toPlainText();
        box->findChild<QPushButton*>(press)->click();
    });
    timer.start();
    call();
    return seen;
}

// The message "bad allocation" is replaced by a text of its own, and the caller's content moves
// below the memory report, after a line feed.
TEST(ErrorBox, BadAllocationNamesTheMemoryFirst) {
    const Seen seen = Open([] { ErrorMessageBoxE("bad allocation", "где", ""); });
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.instruction, "Невозможно выделить память");
    EXPECT_TRUE(seen.content.endsWith("\nгде")) << seen.content.toStdString();
    // The figures move between the two reports; the report's first label leads the text.
    const QString report = QString::fromStdString(GetMemoryUsageString('\n'));
    // Compares up to and including the first colon: a report beginning "A: 5" would be checked as
    // "A:", leaving the changing number out.
    EXPECT_TRUE(seen.content.startsWith(report.left(report.indexOf(':') + 1))) << seen.content.toStdString();
}

TEST(ErrorBox, NothingIsShownInBatchModeOrWhileTheInterfaceIsDisabled) {
    testing::App();
    ComPtr<test::TKernelDouble> kernel(new test::TKernelDouble);
    QuorvelKernel = ComPtr<IKivoraKernel>(kernel.Get());
    struct Case {
        bool batch, disabled, shown;
    };
    for (const Case c : {Case{true, false, false}, Case{false, true, false}, Case{false, false, true}}) {
        // Set in each pass, so the batch mode of the first row does not leak into the next two.
        kernel->batchMode = c.batch;
        if (c.disabled) AppUi::BeginDisableAppUI();
        bool answer = false;
        const Seen seen = Open([&] { answer = ErrorMessageBoxConfirm("ошибка", "", ""); }, "CancelButton");
        const Seen plain = Open([] { ErrorMessageBoxE("ошибка", "", ""); });
        // Paired with the Begin call in the same pass. The last row expects a box, so it would
        // fail if the interface stayed disabled.
        if (c.disabled) AppUi::EndDisableAppUI();
        EXPECT_EQ(seen.shown, c.shown);
        EXPECT_EQ(plain.shown, c.shown);
        EXPECT_EQ(answer, !c.shown);  // no box answers yes; the shown one was cancelled
    }
    // The last row left batch mode off and the interface enabled, so the box opens; Open presses
    // OK by default, which must answer true.
    const Seen go = Open([] { EXPECT_TRUE(ErrorMessageBoxConfirm("ошибка", "", "")); });
    EXPECT_TRUE(go.shown);
    // The kernel pointer is global, so it is cleared here to keep this test's double from serving
    // later tests.
    QuorvelKernel = nullptr;
}

// With a title, the title is the instruction and the exception's message and addition form the
// content, joined by a line feed. Without one the message moves up: "текст" becomes the
// instruction and "добавка" alone the content.
TEST(ErrorBox, ExceptionsShowTheirParts) {
    const DetailedException detailed("текст", "добавка", "подробно");
    const Exception plain("сообщение");
    struct Case {
        QString text;
        // A pointer to the base class, so the addition and the details can be reached only through
        // the object's dynamic type.
        const std::exception* e;
        QString instruction, content, detailsStart;
    };
    const Case cases[] = {
        {"заголовок", &detailed, "заголовок", "текст\nдобавка", "подробно\n"},
        {"", &detailed, "текст", "добавка", "подробно\n"},
        {"заголовок", &plain, "заголовок", "сообщение", ""},
        {"", &plain, "сообщение", "", ""},
    };
    for (const Case& c : cases) {
        const Seen seen = Open([&] { AppUi::AlertException(c.text, c.e); });
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.instruction, c.instruction);
        EXPECT_EQ(seen.content, c.content);
        // Only the beginning is compared, so further text may follow the exception's own details;
        // for the plain exception the empty prefix accepts anything.
        EXPECT_TRUE(seen.details.startsWith(c.detailsStart)) << seen.details.toStdString();
    }
}

}  // namespace
}  // namespace kiv
