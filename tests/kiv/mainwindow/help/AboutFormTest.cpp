/*
 * Checks the about box from its text helpers up to the dialog, without a server. The helpers are
 * tested on plain strings: the revision marker, the change log and its legend, the client line and
 * a pasted call stack. The file association is then written to and read from a temporary folder,
 * and its state decides which buttons the dialog shows. The dialog tests share an offline session
 * and a hook that collects warnings, and each one calls Fill before it looks at the widgets.
 */
#include "kiv/mainwindow/help/AboutForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../support/NullSessionOperations.h"
#include "../../../support/TestPaths.h"
#include "kiv/mainwindow/help/ChangeLog.h"
#include "rtl/gui/forms/AppUi.h"

namespace kiv {
namespace {

const TAboutVersion kVersion{5, 2, 1205};

struct TRevisionCase {
    const char* name;
    QString text;
    int revision;
};

class GetRevisionTable : public ::testing::TestWithParam<TRevisionCase> {};

TEST_P(GetRevisionTable, ReadsTheMarker) { EXPECT_EQ(GetRevision(GetParam().text), GetParam().revision); }

// A missing marker gives 0, one that is never closed gives -1, and one whose content is not a
// number gives -2. "12a" is refused as a whole and not read as 12.
INSTANTIATE_TEST_SUITE_P(Cases, GetRevisionTable,
                         ::testing::Values(TRevisionCase{"Good", "x\n{$Revision: 1205 $}\n", 1205},
                                           TRevisionCase{"Blanks", "{$Revision:   77   $}", 77},
                                           TRevisionCase{"Missing", "no marker here", 0},
                                           TRevisionCase{"NoEnd", "{$Revision: 12", -1},
                                           TRevisionCase{"NotANumber", "{$Revision: 12a $}", -2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Compares the built-in change log, cut for 5.2.1205, with a stored text, so a new entry in the
// log must go together with a new fixture.
TEST(AboutTexts, TheChangeLogIsCutAtThisVersionsEntry) {
    std::ifstream golden(kivtest::FixturesDir() + "/about/changelog-5.2.1205.txt");
    std::stringstream expected;
    expected << golden.rdbuf();
    ASSERT_FALSE(expected.str().empty());
    // Joining puts no break after the last line, so one is added to match the end of the stored
    // file.
    EXPECT_EQ(LoadChangeLog(ChangeLogText(), true, kVersion.Text()).join('\n') + '\n',
              QString::fromStdString(expected.str()));
    // Uncut: everything; a version without an entry: nothing is left.
    EXPECT_EQ(LoadChangeLog("a\r\nb\r\n", false, "9.9.9"), (QStringList{"a", "b"}));
    EXPECT_TRUE(LoadChangeLog(ChangeLogText(), true, "9.9.9").isEmpty());
    EXPECT_EQ(GetRevision(ChangeLogText()), 1205);
}

TEST(AboutTexts, TheLegendLosesItsMarkerAndTheRuleBelowIt) {
    // The rule directly under the marker goes with it, but the second one, under the heading,
    // stays.
    EXPECT_EQ(LoadLegend("{$Revision: 1 $}\n----------\nЛегенда:\n----------\n"),
              (QStringList{"Легенда:", "----------"}));
    // The line after the marker is removed only if it is a rule; here it is ordinary text and is
    // kept.
    EXPECT_EQ(LoadLegend("a\n{$Revision: 1 $}\nb\n"), (QStringList{"a", "b"}));
    EXPECT_EQ(LoadLegend(ChangeLogLegend()).first(), "Легенда:");
}

TEST(AboutTexts, TheClientLineAndTheOpenCommand) {
    const QDateTime time(QDate(2026, 12, 19), QTime(12, 30));
    // An error code from GetRevision is printed as it is, so -2 shows up as "r-2".
    const QString line = ClientLine(kVersion, -2, time);
    EXPECT_TRUE(line.startsWith("Клиент v 5.2.1205 r-2 [")) << line.toStdString();
    EXPECT_TRUE(line.endsWith("]"));
    EXPECT_TRUE(BuildTime().isValid());
    // The program path gets quotes only if it contains a blank; the placeholder for the file has
    // them in both cases.
    EXPECT_EQ(OpenCommand("/opt/kiv/bin/kiv"), "/opt/kiv/bin/kiv \"%1\"");
    EXPECT_EQ(OpenCommand("/opt/my kiv/kiv"), "\"/opt/my kiv/kiv\" \"%1\"");
}

TEST(AboutTexts, APastedCallStackKeepsItsFirstSixtyFourAddresses) {
    QString text = "stack: [00A0f] junk [ff] ";
    // With the two addresses before them these make 72, eight more than the stack keeps. Entry 63
    // is therefore the one for i = 61, and the last eight are dropped.
    for (int i = 0; i < 70; ++i) text += QString("[%1]").arg(0x1000 + i, 0, 16);
    const TCallStack stack = ParseCallStack(text);
    EXPECT_EQ(stack.items[0], reinterpret_cast<const void*>(0xA0F));
    EXPECT_EQ(stack.items[1], reinterpret_cast<const void*>(0xFF));
    EXPECT_EQ(stack.items[2], reinterpret_cast<const void*>(0x1000));
    EXPECT_EQ(stack.items[63], reinterpret_cast<const void*>(0x1000 + 61));
    // Characters outside brackets count for nothing; a bracket never closed stores nothing.
    const TCallStack open = ParseCallStack("[12");
    EXPECT_EQ(open.items[0], nullptr);
}

// Works in a temporary data folder, so the user's own associations are neither read nor changed.
class ZltAssociation : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home_.isValid()); }
    QTemporaryDir home_;
};

TEST_F(ZltAssociation, IsWrittenAndReadBackInTheDataFolder) {
    // The path contains a blank on purpose, so the command in the desktop entry has to be quoted.
    TZltAssociation mine(home_.path(), "/opt/my kiv/kiv");
    EXPECT_EQ(mine.State(), 0);
    mine.Write();
    EXPECT_EQ(mine.State(), 1);
    QFile desktop(mine.DesktopFile());
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(desktop.readAll());
    EXPECT_TRUE(entry.contains("Exec=\"/opt/my kiv/kiv\" %f\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("MimeType=application/x-zlt;"));
    // Another client's association is no association of this one.
    EXPECT_EQ(TZltAssociation(home_.path(), "/usr/bin/other").State(), 0);
    // A file that cannot be read.
    ASSERT_TRUE(QFile::remove(mine.MimeFile()));
    // A folder now stands where the file was, so the path exists but cannot be read. The file had
    // to be removed first, as mkpath cannot replace it.
    ASSERT_TRUE(QDir().mkpath(mine.MimeFile()));
    EXPECT_EQ(mine.State(), -1);
}

TEST_F(ZltAssociation, AFolderThatCannotBeMadeIsReported) {
    QFile blocker(home_.path() + "/mime");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder must go
    blocker.close();
    TZltAssociation association(home_.path(), "/opt/kiv/kiv");
    EXPECT_THROW(association.Write(), std::exception);
}

// An offline session: no request, the application's own caption.
class TOfflineSession final : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    // Type 1 makes the box treat the session as offline.
    int32_t GetSessionType() noexcept override { return 1; }
    void CreateSyncExecutor(ISyncExecutor** out) noexcept override {
        // Counts the attempts to talk to a server, so a test can demand that there were none.
        ++executors;
        *out = nullptr;
    }
    int executors = 0;
};

class TSessionKernel final : public test::TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
};

// Common ground for the dialog tests: an offline session behind a kernel double and an empty
// folder for the association.
class AboutBox : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        ASSERT_TRUE(home_.isValid());
        offline_ = ComPtr<TOfflineSession>(new TOfflineSession);
        kernel_ = ComPtr<TSessionKernel>(new TSessionKernel);
        kernel_->session = ComPtr<IKivoraSession>(offline_.Get());
        // Warnings are collected here instead of opening a message box, which would wait for a
        // click. The hook holds a pointer to the fixture, so TearDown must remove it.
        AppUi::SetAlertHook([this](const std::string& text, const std::string&) { alerts_.push_back(text); });
    }
    void TearDown() override { AppUi::SetAlertHook({}); }
    // A new object on the same folder each time, so a test can look at the state independently of
    // the one inside the box.
    TZltAssociation Association() const { return TZltAssociation(home_.path(), "/opt/kiv/kiv"); }

    QTemporaryDir home_;
    ComPtr<TOfflineSession> offline_;
    ComPtr<TSessionKernel> kernel_;
    std::vector<std::string> alerts_;
};

TEST_F(AboutBox, OfflineItAsksNothingAndNamesTheApplication) {
    TFormAbout box(nullptr, kVersion, Association());
    box.Fill(kernel_.Get());
    EXPECT_EQ(offline_->executors, 0);
    EXPECT_EQ(box.InfoCaption()->text(), "Информация о приложении");
    EXPECT_TRUE(box.ServerLines()->text().isEmpty());
    EXPECT_FALSE(box.Title()->text().isEmpty());
    EXPECT_TRUE(box.Connection()->toPlainText().startsWith("Клиент v 5.2.1205 r1205 ["));
    EXPECT_EQ(box.windowTitle(), "О программе");
}

TEST_F(AboutBox, WithoutTheAssociationTickingAndOkWriteIt) {
    TFormAbout box(nullptr, kVersion, Association());
    box.Fill(kernel_.Get());
    // isVisible answers false for the children of a window that is not shown, so the checks on
    // buttons need this.
    box.show();
    EXPECT_TRUE(box.RegisterZlt()->isEnabled());
    EXPECT_FALSE(box.Ok()->isVisible());
    // With nothing to apply there is a single closing button, the cancel button labelled OK.
    // Ticking the box brings out the real OK and gives this one its usual name.
    EXPECT_EQ(box.Cancel()->text(), "OK");
    EXPECT_TRUE(box.ViewChangeLog()->isVisible());
    box.RegisterZlt()->click();
    EXPECT_TRUE(box.Ok()->isVisible());
    EXPECT_EQ(box.Cancel()->text(), "Отмена");
    EXPECT_FALSE(box.ViewChangeLog()->isVisible());
    box.Ok()->click();
    EXPECT_EQ(box.result(), QDialog::Accepted);
    // The click on OK sets the result; the writing is asked for separately.
    box.ApplyAssociation();
    EXPECT_EQ(Association().State(), 1);
    EXPECT_TRUE(alerts_.empty());
}

TEST_F(AboutBox, AnExistingAssociationIsShownCheckedAndNotWrittenAgain) {
    // Must come before the box is built and filled, since the box shows the state it finds then.
    Association().Write();
    TFormAbout box(nullptr, kVersion, Association());
    box.Fill(kernel_.Get());
    box.show();
    EXPECT_EQ(box.RegisterZlt()->checkState(), Qt::Checked);
    EXPECT_FALSE(box.RegisterZlt()->isEnabled());
    EXPECT_TRUE(box.Ok()->isVisible());
    EXPECT_EQ(box.Cancel()->text(), "Отмена");
    EXPECT_FALSE(box.ViewChangeLog()->isVisible());
    // With the file deleted, any new write by ApplyAssociation would bring it back and be noticed.
    ASSERT_TRUE(QFile::remove(Association().MimeFile()));
    box.ApplyAssociation();
    EXPECT_FALSE(QFile::exists(Association().MimeFile())) << "OK writes nothing";
}

TEST_F(AboutBox, AnUnreadableAssociationGreysTheBoxAndAFailedWriteWarns) {
    // A folder in place of the desktop file makes the state unreadable, which is shown as a
    // half-checked box that cannot be changed.
    ASSERT_TRUE(QDir().mkpath(Association().DesktopFile()));
    TFormAbout grey(nullptr, kVersion, Association());
    grey.Fill(kernel_.Get());
    EXPECT_EQ(grey.RegisterZlt()->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(grey.RegisterZlt()->isEnabled());
    // Writing into a folder that is a file.
    QTemporaryDir other;
    QFile blocker(other.path() + "/mime");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TFormAbout box(nullptr, kVersion, TZltAssociation(other.path(), "/opt/kiv/kiv"));
    box.Fill(kernel_.Get());
    box.RegisterZlt()->click();
    // Write throws here, but ApplyAssociation turns that into a single warning and lets no
    // exception out.
    box.ApplyAssociation();
    EXPECT_EQ(alerts_, (std::vector<std::string>{"Не могу записать значения реестра"}));
}

TEST_F(AboutBox, TheChangeLogAndItsLegendInTurnsAndShiftAtOpening) {
    TFormAbout box(nullptr, kVersion, Association());
    box.Fill(kernel_.Get());
    box.show();
    // The argument says whether Shift was held at opening; false leaves the change log hidden.
    box.Opened(false);
    EXPECT_FALSE(box.ChangeLog()->isVisible());
    box.ViewChangeLogClick();
    EXPECT_TRUE(box.ChangeLog()->isVisible());
    EXPECT_TRUE(box.ChangeLog()->toPlainText().startsWith("5.2.1205"));
    // The button names what the next click will show, not what is on display: "Легенда" while the
    // changes are visible, and the other way round.
    EXPECT_EQ(box.ViewChangeLog()->text(), "Легенда");
    box.ViewChangeLogClick();
    EXPECT_TRUE(box.ChangeLog()->toPlainText().startsWith("Легенда:"));
    EXPECT_EQ(box.ViewChangeLog()->text(), "Изменения");
    TFormAbout shifted(nullptr, kVersion, Association());
    shifted.Fill(kernel_.Get());
    shifted.show();
    shifted.Opened(true);
    EXPECT_TRUE(shifted.ChangeLog()->isVisible());
    EXPECT_TRUE(shifted.ChangeLog()->toPlainText().startsWith("5.2.1205"));
}

TEST_F(AboutBox, CtrlIDecodesAPastedStackAndEscapeCloses) {
    TFormAbout box(nullptr, kVersion, Association());
    box.Fill(kernel_.Get());
    box.show();
    QPlainTextEdit* edit = box.Connection();
    QKeyEvent ctrlI(QEvent::KeyPress, Qt::Key_I, Qt::ControlModifier);
    QApplication::sendEvent(edit, &ctrlI);
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_TRUE(edit->toPlainText().isEmpty());
    edit->setPlainText("[1000][2000]");
    QApplication::sendEvent(edit, &ctrlI);
    EXPECT_TRUE(edit->isReadOnly());
    // The expected text is worked out in the same run, since what addresses resolve to depends on
    // the process.
    TCallStack expected = ParseCallStack("[1000][2000]");
    // The edit field gives its lines back with bare line feeds, so the decoded text is brought to
    // the same form before comparing.
    EXPECT_EQ(edit->toPlainText(), QString::fromStdString(expected.ToString()).replace("\r\n", "\n"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the edit field, which has the focus in use, and must still close the whole
    // box as a cancel.
    QApplication::sendEvent(edit, &escape);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace kiv
