/*
 * Drives the file dialogs without a user. A test stores a remembered folder for a path group, arms
 * an answer with WhenShown and then calls a chooser, which blocks until that answer accepts or
 * rejects the dialog; the answer therefore has to be armed first. Afterwards the test looks at the
 * returned names, the filter index and the folder now remembered. The last two tests show no
 * dialog: they check the fallback for a missing start folder and the URL handed to the file
 * manager.
 */
#include "rtl/gui/files/PathDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <functional>

#include "../../tools/QtApplication.h"
#include "../../tools/TempConfig.h"

using namespace kiv;
namespace fs = std::filesystem;

namespace {

// Registered during static initialisation, so the application object is set up before the first
// test and outlasts the last. GoogleTest owns the environment; the variable exists just to make
// the call happen.
[[maybe_unused]] auto* const qtApplication = ::testing::AddGlobalTestEnvironment(new test::QtApplication<QApplication>);

// Receives what would be handed to the file manager.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls its handler by name through the meta-object, so this has to be a slot
    // of a Q_OBJECT class, and the .moc file is included at the end.
    void Open(const QUrl& url) { urls << url; }
};

class PathDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = config.Dir() + "/files";
        fs::create_directories(folder);
        for (const char* f : {"a.txt", "b.txt"}) std::ofstream(folder + "/" + f) << "x";
        // Load and store get the same key, so GetGroupPath reads back what SetGroupPath or a
        // chooser has written.
        SetGroupPathKeys([](std::string& load, std::string& store) {
            load = store = "Software\\Norvane\\Quorvel\\Test";
            return true;
        });
    }
    void TearDown() override { SetGroupPathKeys({}); }

    // Runs answer on the file dialog once it is shown.
    static void WhenShown(std::function<void(QFileDialog*)> answer) {
        // The dialog exists only inside the chooser's own event loop, so a timer polls for it. The
        // timer lives on the heap and answer is copied, because WhenShown returns before the
        // dialog appears.
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, answer] {
            // Ticks before the dialog is up, or while another kind of modal window is active, do
            // nothing and the polling goes on.
            if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                // Stopped before answering, since answer may run a nested event loop in which
                // another tick would answer twice. deleteLater is used because the timer is still
                // emitting its signal.
                timer->stop();
                timer->deleteLater();
                answer(d);
            }
        });
        timer->start(5);
    }

    test::TempConfig config;
    std::string folder;
};

TEST_F(PathDialogsTest, OpenStartsInTheGroupsFolderAndRemembersTheNewOne) {
    SetGroupPath(folder, TTempPathGroup::tpExchange);
    // The chosen file lies in another folder than the starting one, so the remembered path has to
    // change.
    fs::create_directories(folder + "/sub");
    std::ofstream(folder + "/sub/c.dat") << "y";
    QStringList filters;
    QString startedIn;
    WhenShown([&](QFileDialog* d) {
        startedIn = d->directory().absolutePath();
        filters = d->nameFilters();
        d->selectFile(QString::fromStdString(folder + "/sub/c.dat"));
        // QFileDialog declares accept as protected, so it is invoked by name; reject is public and
        // can be called directly.
        QMetaObject::invokeMethod(d, "accept");
    });
    // The entry already present shows that the choice is appended and the vector not cleared.
    std::vector<std::string> files{"kept"};
    ASSERT_TRUE(
        ChooseOpenFileName(".dat", "Данные (*.dat)|*.dat|Все|*.dat;*.txt", TTempPathGroup::tpExchange, false, files));
    EXPECT_EQ(startedIn.toStdString(), folder);
    // Masks are appended in brackets even where the caption already shows them, hence the doubled
    // "(*.dat)". The semicolon between masks becomes the blank that Qt expects.
    EXPECT_EQ(filters, (QStringList{"Данные (*.dat) (*.dat)", "Все (*.dat *.txt)"}));
    EXPECT_EQ(files, (std::vector<std::string>{"kept", folder + "/sub/c.dat"}));
    EXPECT_EQ(GetGroupPath(TTempPathGroup::tpExchange), folder + "/sub");
}

TEST_F(PathDialogsTest, OpenSeveralAndCancel) {
    SetGroupPath(folder, TTempPathGroup::tpDefault);
    WhenShown([](QFileDialog* d) {
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFiles);
        // Several names are typed in quotes with blanks between them, the form QFileDialog parses
        // for ExistingFiles. The edit is found by the object name Qt gives it in its own,
        // non-native dialog.
        d->findChild<QLineEdit*>("fileNameEdit")->setText("\"a.txt\" \"b.txt\"");
        QMetaObject::invokeMethod(d, "accept");
    });
    std::vector<std::string> files;
    ASSERT_TRUE(ChooseOpenFileName("", "", TTempPathGroup::tpDefault, true, files));
    // Sorted because the order in which the dialog reports the files is not under test.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{folder + "/a.txt", folder + "/b.txt"}));

    WhenShown([](QFileDialog* d) { d->reject(); });
    files.clear();
    EXPECT_FALSE(ChooseOpenFileName("", "", TTempPathGroup::tpDefault, false, files));
    EXPECT_TRUE(files.empty());
}

TEST_F(PathDialogsTest, SaveProposesTheNameAndAsksBeforeOverwriting) {
    SetGroupPath(folder, TTempPathGroup::tpSchemes);
    WhenShown([&](QFileDialog* d) {
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_FALSE(d->testOption(QFileDialog::DontConfirmOverwrite));
        // The extension is passed as ".scm", while Qt keeps the suffix without its dot.
        EXPECT_EQ(d->defaultSuffix(), "scm");
        EXPECT_EQ(d->findChild<QLineEdit*>("fileNameEdit")->text(), "new.scm");
        QMetaObject::invokeMethod(d, "accept");
    });
    // Goes in as the proposed name and comes back as the full path. No new.scm exists in the
    // folder, so accepting raises no overwrite question.
    std::string name = "new.scm";
    ASSERT_TRUE(ChooseSaveFileName(".scm", "Схемы|*.scm", TTempPathGroup::tpSchemes, name));
    EXPECT_EQ(name, folder + "/new.scm");
    EXPECT_EQ(GetGroupPath(TTempPathGroup::tpSchemes), folder);
}

// The filter the user ends on comes back counted from 1; the one asked for is offered first.
TEST_F(PathDialogsTest, SaveAnswersTheFilterChosen) {
    SetGroupPath(folder, TTempPathGroup::tpDefault);
    const std::string filter = "RTF|*.rtf|HTML|*.*htm*|Текст|*.txt|Все|*.*";
    struct Case {
        int offered;        // the index on entry
        QString offeredAs;  // the filter the dialog shows first
        int choose;         // the filter the user picks, 0 for none
        int answered;
    };
    // Offers 0 and 9 lie outside 1 to 4 and fall back to the first filter. In the last case the
    // dialog opens on RTF, the user picks the second filter, and 2 comes back.
    const Case cases[] = {
        {0, "RTF (*.rtf)", 0, 1},
        {2, "HTML (*.*htm*)", 0, 2},
        {1, "RTF (*.rtf)", 3, 3},
        {1, "RTF (*.rtf)", 4, 4},
        {9, "RTF (*.rtf)", 2, 2},
    };
    for (const Case& c : cases) {
        QString shown;
        WhenShown([&](QFileDialog* d) {
            shown = d->selectedNameFilter();
            // choose counts from 1 and the list from 0.
            if (c.choose > 0) d->selectNameFilter(d->nameFilters()[c.choose - 1]);
            d->findChild<QLineEdit*>("fileNameEdit")->setText("out.x");
            QMetaObject::invokeMethod(d, "accept");
        });
        // Set afresh in every round, since an accepted call replaces the name with a full path.
        std::string name = "out.x";
        int index = c.offered;
        ASSERT_TRUE(ChooseSaveFileName("", filter, TTempPathGroup::tpDefault, name, &index));
        EXPECT_EQ(shown, c.offeredAs) << c.offered;
        EXPECT_EQ(index, c.answered) << c.offered << " " << c.choose;
    }
    // Cancelled: the index stays.
    WhenShown([](QFileDialog* d) { d->reject(); });
    std::string name = "out.x";
    // Differs from 1, so a cancelled call that reset the index would show.
    int index = 3;
    EXPECT_FALSE(ChooseSaveFileName("", filter, TTempPathGroup::tpDefault, name, &index));
    EXPECT_EQ(index, 3);
}

// The first check has to come before anything is stored for this group. An existing folder is then
// returned character for character, ".." included; a missing one yields the desktop.
TEST_F(PathDialogsTest, AFolderThatIsGoneFallsBackToTheDesktop) {
    EXPECT_EQ(DialogStartFolder(TTempPathGroup::tpSchemeLibs), "");    // nothing remembered
    SetGroupPath(folder + "/../files", TTempPathGroup::tpSchemeLibs);  // the user's choice, kept
    EXPECT_EQ(DialogStartFolder(TTempPathGroup::tpSchemeLibs), folder + "/../files");
    SetGroupPath(folder + "/gone", TTempPathGroup::tpSchemeLibs);
    EXPECT_EQ(DialogStartFolder(TTempPathGroup::tpSchemeLibs),
              QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString());
    EXPECT_EQ(GetGroupPath(TTempPathGroup::tpSchemeLibs), folder + "/gone");  // not overwritten
}

TEST_F(PathDialogsTest, TheFileManagerGetsTheFolderAsAUrl) {
    // No session bus: the desktop's file-manager service cannot be asked, the folder is opened.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString("unix:path=" + folder + "/no-bus"));
    UrlCatcher catcher;
    // The handler takes the place of a real file manager, which would otherwise be started.
    QDesktopServices::setUrlHandler("file", &catcher, "Open");
    // No file of that name exists, yet the call succeeds, and the URL carries the folder alone.
    EXPECT_TRUE(OpenFolderAndSelectFile(folder + "/a b; rm -rf x.txt"));
    // Removed before the ASSERT, which could leave the test early with the local catcher still
    // registered.
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toLocalFile().toStdString(), folder);
}

}  // namespace

#include "PathDialogsTest.moc"
