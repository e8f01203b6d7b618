// The save dialog of the request inspector on an offscreen display: what it proposes and what the
// process remembers after each save, the spin rule, the question before overwriting, the save
// dialog's file, the folder shown afterwards, and the open command in live and file inspectors.
#include "rtl/inspect/rqi_save_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <functional>

#include "../../QtTestApp.h"
#include "../tools/TempConfig.h"
#include "rtl/gui/inputs/NumEdit.h"
#include "rtl/tools/files/PathUtils.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// Runs act on the first modal window that match accepts, once it is shown (polled, so that it
// also reaches a window opened from inside another's modal loop).
void WhenModal(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act) {
    // The timer has no parent and outlives this call, because the caller goes on to open the
    // window that the timer waits for. Its polling needs a running event loop, which the modal
    // window itself supplies.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, match, act] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !match(w)) return;
        // Stopped before act runs: act may open another modal window, and in that nested loop a
        // timer still running could call act a second time. The deletion is deferred because this
        // code runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start(5);
}

// Call this before the code that opens the form, since that code does not return until the form is
// closed. Act then runs inside the form's loop and has to end it, by a button or by reject.
void WhenSaveForm(std::function<void(TRequestInspectorSaveForm*)> act) {
    WhenModal([](QWidget* w) { return qobject_cast<TRequestInspectorSaveForm*>(w) != nullptr; },
              [act](QWidget* w) { act(qobject_cast<TRequestInspectorSaveForm*>(w)); });
}

// Answers the yes/no question by the button captioned answer, keeping the question's text.
void WhenQuestion(const QString& answer, QString* question) {
    WhenModal(
        [](QWidget* w) {
            // The question is recognised by what it is not: the save form below it and the two Qt
            // dialogs are passed over, and the next other modal window is taken.
            return !qobject_cast<TRequestInspectorSaveForm*>(w) && !qobject_cast<QFileDialog*>(w) &&
                   !qobject_cast<QMessageBox*>(w);
        },
        [answer, question](QWidget* w) {
            // The text is stored only for the overwriting question, so a string that is still
            // empty afterwards means that it was not asked.
            for (QLabel* label : w->findChildren<QLabel*>())
                if (label->text().startsWith("Переписать")) *question = label->text();
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->text() == answer) b->click();
        });
}

// Receives what would be handed to the file manager.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Has to be a slot taking one QUrl, because QDesktopServices invokes the handler by the name
    // given as text.
    void Open(const QUrl& url) { urls << url; }
};

class RqiSaveFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        folder = config.Dir() + "/rql";
        fs::create_directories(folder);
        // The keys are replaced before the first SetGroupPath, so that the path is stored under
        // the test key. Load and store get the same key, so a path one save stores is the one the
        // next reads.
        SetGroupPathKeys([](std::string& load, std::string& store) {
            load = store = "Software\\Norvane\\Quorvel\\RqiTest";
            return true;
        });
        SetGroupPath(folder, TTempPathGroup::tpExchange);
        // The defaults belong to the process, so what an earlier test confirmed would otherwise be
        // proposed in this one.
        RequestInspectorSaveDefaults() = {};
        model.nameTempl = "kiv_test";
    }
    void TearDown() override { SetGroupPathKeys({}); }

    test::TempConfig config;
    std::string folder;
    TRequestInspectorModel model{nullptr};
};

// The rows run in order and each starts from what the one before left behind, so moving or
// removing a row changes what the next should propose.
TEST_F(RqiSaveFormTest, EachSaveProposesWhatTheLastConfirmedOneChose) {
    enum Choice { All, Threshold, ClientOnly };
    const struct {
        const char* what;
        Choice proposed;
        double proposedTime;
        Choice chosen;
        double time;
        // What is kept after the save. It can differ from what was chosen: Threshold with 0 is
        // kept as {false, 5000, true}, and the next row therefore proposes All with 5000.
        TRqiSaveDefaults remembered;
    } steps[] = {
        {"first save of the process", All, 5000, Threshold, 0, {false, 5000, true}},
        {"a zero threshold was stored as all-server", All, 5000, Threshold, 7000, {true, 7000, false}},
        {"the threshold is proposed again", Threshold, 7000, ClientOnly, 7000, {false, 5000, false}},
        {"client-only is not remembered", All, 5000, All, 5000, {false, 5000, true}},
    };
    for (const auto& s : steps) {
        Choice shown = ClientOnly;
        double shownTime = -1;
        bool fieldEnabled = false, spinShown = false;
        QString name;
        WhenSaveForm([&](TRequestInspectorSaveForm* f) {
            shown = f->rbAllSRQL->isChecked() ? All : f->rbSRQL->isChecked() ? Threshold : ClientOnly;
            shownTime = f->timeEdit->Value();
            fieldEnabled = f->timeEdit->isEnabled();
            spinShown = f->timeButton->isVisibleTo(f);
            name = f->fileNameEdit->text();
            QRadioButton* choice = s.chosen == All ? f->rbAllSRQL : s.chosen == Threshold ? f->rbSRQL : f->rbRQL;
            choice->click();
            // Set for every choice, to show that the time counts only with the threshold: the
            // third row sets 7000 with client-only and 5000 is remembered.
            f->timeEdit->SetValue(s.time);
            f->SaveButton->click();
        });
        ASSERT_TRUE(SaveRequestInspectorToFile(model, nullptr)) << s.what;
        EXPECT_EQ(shown, s.proposed) << s.what;
        EXPECT_EQ(shownTime, s.proposedTime) << s.what;
        EXPECT_EQ(fieldEnabled, s.proposed == Threshold) << s.what;
        EXPECT_EQ(spinShown, s.proposed == Threshold) << s.what;
        const TRqiSaveDefaults& d = RequestInspectorSaveDefaults();
        EXPECT_EQ(d.srql, s.remembered.srql) << s.what;
        EXPECT_EQ(d.rqlTime, s.remembered.rqlTime) << s.what;
        EXPECT_EQ(d.allSrql, s.remembered.allSrql) << s.what;
        // The proposed file lies in the remembered folder and was written.
        const std::string file = name.toStdString();
        EXPECT_EQ(file.rfind(folder + "/kiv_test-", 0), 0u) << file;
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_EQ(GetGroupPath(TTempPathGroup::tpExchange), folder + "/") << s.what;
        // Two steps can fall in the same second and get the same proposed name; a file left here
        // would then bring up the overwriting question, which nobody answers.
        fs::remove(file);
    }
}

TEST_F(RqiSaveFormTest, CancelKeepsTheDefaultsAndWritesNothing) {
    RequestInspectorSaveDefaults() = {true, 3000, false};
    WhenSaveForm([](TRequestInspectorSaveForm* f) {
        f->rbRQL->click();
        f->CancelButton->click();
    });
    EXPECT_FALSE(SaveRequestInspectorToFile(model, nullptr));
    EXPECT_TRUE(RequestInspectorSaveDefaults().srql);
    EXPECT_EQ(RequestInspectorSaveDefaults().rqlTime, 3000u);
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(RqiSaveFormTest, AFailedWriteIsRaisedWithTheChoicesAlreadyRemembered) {
    const std::string missing = folder + "/gone/x.rql";
    WhenSaveForm([&](TRequestInspectorSaveForm* f) {
        f->fileNameEdit->setText(QString::fromStdString(missing));
        f->rbSRQL->click();
        f->timeEdit->SetValue(2500);
        f->SaveButton->click();
    });
    EXPECT_ANY_THROW(SaveRequestInspectorToFile(model, nullptr));
    EXPECT_TRUE(RequestInspectorSaveDefaults().srql);
    EXPECT_EQ(RequestInspectorSaveDefaults().rqlTime, 2500u);
    // The folder is remembered too, which shows that path and choices are stored before the file
    // is written.
    EXPECT_EQ(GetGroupPath(TTempPathGroup::tpExchange), folder + "/gone/");
    EXPECT_FALSE(fs::exists(missing));
}

// Both directions expect the fraction dropped before the step: 5500 counts as 5 seconds, so up
// gives 6000 and down gives 4000, not 5000. From 800 the step down would reach -1 second and stops
// at 0.
TEST_F(RqiSaveFormTest, TheSpinGoesToTheNextWholeSecondAndNotBelowZero) {
    const struct {
        double start;
        bool up;
        bool threshold;  // the threshold choice made (the spin buttons on)
        double after;
    } cases[] = {
        {5500, true, true, 6000}, {5500, false, true, 4000}, {800, false, true, 0},  {5000, true, true, 6000},
        {5000, false, true, 4000}, {0, false, true, 0},      {5500, true, false, 5500},
    };
    for (const auto& c : cases) {
        TRequestInspectorSaveForm form;
        form.show();
        (c.threshold ? form.rbSRQL : form.rbRQL)->click();
        form.timeEdit->SetValue(c.start);
        // The handlers are called directly, so the last case reaches them although the threshold
        // is not chosen, and the value has to stay 5500.
        c.up ? form.UpTimeClick() : form.DownTimeClick();
        EXPECT_EQ(form.timeEdit->Value(), c.after) << c.start << (c.up ? " up" : " down");
        if (c.threshold) {
            EXPECT_EQ(form.timeButton->height(), form.timeEdit->height());
            EXPECT_EQ(form.timeButton->width(), form.timeEdit->height() - 3);
        }
    }
}

TEST_F(RqiSaveFormTest, ATypedExistingNameAsksAndNoKeepsTheDialog) {
    const std::string existing = folder + "/old.rql";
    std::ofstream(existing) << "old";
    QString question;
    bool openAfterNo = false, askedAgain = false;
    WhenSaveForm([&](TRequestInspectorSaveForm* f) {
        f->fileNameEdit->setText(QString::fromStdString(existing));
        // Armed before the click, because the click on SaveButton does not return until the
        // question has been answered.
        WhenQuestion("Нет", &question);
        f->SaveButton->click();
        // After the refusal the form stays open with the check still pending, which is why the
        // second attempt with the same name asks again.
        openAfterNo = f->isVisible() && f->_needCheckFile;
        QString again;
        WhenQuestion("Да", &again);
        f->SaveAndGoButton->click();
        askedAgain = !again.isEmpty();
    });
    TSaveRequestInspectorToFileArgs args{"", "new.rql", false, 5000, false, false};
    ASSERT_TRUE(ExecuteSaveRequestInspectorToFile(args));
    EXPECT_EQ(question.toStdString(), "Переписать существующий файл \"" + existing + "\"?");
    EXPECT_TRUE(openAfterNo);
    EXPECT_TRUE(askedAgain);
    EXPECT_EQ(args.fileName, existing);
    EXPECT_EQ(args.folder, folder + "/");
    EXPECT_TRUE(args.goFolder);
}

TEST_F(RqiSaveFormTest, AFileChosenThroughTheSaveDialogIsNotAskedAgain) {
    const std::string existing = folder + "/chosen.rql";
    std::ofstream(existing) << "old";
    QString question, startedIn;
    WhenSaveForm([&](TRequestInspectorSaveForm* f) {
        WhenModal([](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
                  [&](QWidget* w) {
                      auto* d = qobject_cast<QFileDialog*>(w);
                      startedIn = d->directory().absolutePath();
                      // The save dialog's own overwrite prompt is answered yes.
                      WhenModal([](QWidget* m) { return qobject_cast<QMessageBox*>(m) != nullptr; },
                                [](QWidget* m) {
                                    auto* box = qobject_cast<QMessageBox*>(m);
                                    box->button(QMessageBox::Yes)->click();
                                });
                      d->selectFile(QString::fromStdString(existing));
                      // Accept is queued so that this callback returns first and the dialog's own
                      // loop runs it, with the prompt's answer already armed. It is called by name
                      // because QFileDialog declares accept protected.
                      QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
                  });
        f->ChooseFileButton->click();
        WhenQuestion("Нет", &question);
        f->SaveButton->click();
        // If the question did come up, the No would leave the form open; rejecting it lets the
        // call return and the test fail instead of waiting for ever.
        if (f->isVisible()) f->reject();
    });
    TSaveRequestInspectorToFileArgs args{"", "proposed.rql", true, 4000, false, false};
    ASSERT_TRUE(ExecuteSaveRequestInspectorToFile(args));
    EXPECT_EQ(startedIn.toStdString(), folder);
    EXPECT_TRUE(question.isEmpty()) << question.toStdString();
    EXPECT_EQ(args.fileName, existing);
    EXPECT_TRUE(args.srql);
    EXPECT_EQ(args.rqlTime, 4000u);
    EXPECT_FALSE(args.goFolder);
}

TEST_F(RqiSaveFormTest, SaveAndGoShowsTheNewFileInItsFolder) {
    // Leads the session bus to a socket that does not exist, so that no file manager is reached
    // over it and the folder comes to the URL handler instead.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString("unix:path=" + folder + "/no-bus"));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "Open");
    std::string written;
    WhenSaveForm([&](TRequestInspectorSaveForm* f) {
        written = f->fileNameEdit->text().toStdString();
        f->rbRQL->click();
        f->SaveAndGoButton->click();
    });
    const bool saved = SaveRequestInspectorToFile(model, nullptr);
    // Taken back before the assertions, since a failing ASSERT leaves the test at once and would
    // skip this line.
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_TRUE(saved);
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toLocalFile().toStdString(), folder);
    // What was written is a request file.
    TRequestInspectorModel reader(nullptr);
    reader.LoadFromFile(written);
    EXPECT_TRUE(reader._fileMode);
    EXPECT_EQ(reader.srqlFileName, written);
}

TEST_F(RqiSaveFormTest, OpeningLoadsInAFileInspectorAndHandsOverInALiveOne) {
    const std::string other = config.Dir() + "/other";
    fs::create_directories(other);
    const std::string file = other + "/opened.rql";
    WhenSaveForm([&](TRequestInspectorSaveForm* f) {
        f->fileNameEdit->setText(QString::fromStdString(file));
        f->rbRQL->click();
        f->SaveButton->click();
    });
    ASSERT_TRUE(SaveRequestInspectorToFile(model, nullptr));
    // The save above moved the exchange folder to other; setting it back makes the starting folder
    // of the first dialog distinguishable.
    SetGroupPath(folder, TTempPathGroup::tpExchange);
    // The live case has to come first: it starts in folder and leaves other behind, where the file
    // case is then expected to start.
    for (const bool fileMode : {false, true}) {
        TRequestInspectorModel target(nullptr);
        target._fileMode = fileMode;
        QString startedIn;
        QStringList filters;
        WhenModal([](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
                  [&](QWidget* w) {
                      auto* d = qobject_cast<QFileDialog*>(w);
                      startedIn = d->directory().absolutePath();
                      filters = d->nameFilters();
                      d->selectFile(QString::fromStdString(file));
                      QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
                  });
        std::vector<std::string> handed;
        // A live inspector passes the name to the callback and stays without a file name itself; a
        // file inspector loads the file and the callback gets nothing.
        ASSERT_TRUE(OpenRequestInspectorFile(target, [&](const std::string& f) { handed.push_back(f); }));
        EXPECT_EQ(startedIn.toStdString(), fileMode ? other : folder);
        EXPECT_EQ(filters, QStringList{"Файл инспектора запросов (*.rql)"});
        EXPECT_EQ(GetGroupPath(TTempPathGroup::tpExchange), other);
        EXPECT_EQ(handed, fileMode ? std::vector<std::string>{} : std::vector<std::string>{file});
        EXPECT_EQ(target.srqlFileName, fileMode ? file : "");
    }
}

// A fixed moment makes the whole name comparable. Slashes, colons and asterisks become underscores
// while dots stay, so "../db/x" turns into one plain file name; an empty template leaves the name
// starting with the dash.
TEST(RqiProposedName, TheTemplateTheMomentAndNoPath) {
    const QDateTime at(QDate(2026, 12, 30), QTime(1, 2, 3));
    const struct {
        const char* templ;
        const char* name;
    } cases[] = {
        {"kiv_test", "kiv_test-2026-12-30-010203.rql"},
        {"", "-2026-12-30-010203.rql"},
        {"../db/x", ".._db_x-2026-12-30-010203.rql"},
        {"a:b*c", "a_b_c-2026-12-30-010203.rql"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProposedRequestFileName(c.templ, at), c.name) << c.templ;
}

TEST(RqiIcon, TwoSizesLoadedOnceAndOnTheDialog) {
    testing::App();
    const QIcon& icon = RequestInspectorIcon();
    EXPECT_EQ(&icon, &RequestInspectorIcon());
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}}));
    TRequestInspectorSaveForm form;
    // Equal cache keys mean that the dialog shares this icon's data and did not load its own.
    EXPECT_EQ(form.windowIcon().cacheKey(), icon.cacheKey());
    EXPECT_EQ(form.windowTitle(), "Сохранение запросов");
    EXPECT_TRUE(form.SaveButton->isDefault());
    EXPECT_TRUE(form.rbAllSRQL->isChecked());
    EXPECT_FALSE(form.timeEdit->isEnabled());
    EXPECT_EQ(form.font().family(), "Tahoma");
    EXPECT_TRUE(form.timeEdit->IsOurMask());
    EXPECT_TRUE(form.timeEdit->Unsigned());
    EXPECT_EQ(form.timeEdit->Decimals(), 0);
    EXPECT_EQ(form.timeEdit->TextAlignment(), TTextAlignment::taRight);
}

}  // namespace
}  // namespace kiv

#include "rqi_save_formTest.moc"
