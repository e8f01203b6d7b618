// The viewer as a user opens it, against kva's build-up demo over the real network library on
// loopback: the demo node's form over E1, the period and totals changed and recalculated, the
// options the next viewer finds, the form asked for when none is given, and a record without a
// table refused before any window. A picture of the viewer is kept among the test's artefacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "../../../support/TestPaths.h"
#include "../BuildupKvaSuite.h"
#include "modules/buildup/viewer/Bp_Grid.h"
#include "modules/buildup/viewer/Bp_SelectForm.h"
#include "modules/buildup/viewer/Bp_Viewer.h"

namespace buildup {
namespace {

constexpr double kPlain = 17021, kEquipment = 17004;

// The figures of a result row in the demo form: the period, the times in work, in repair, in
// reserve and in faults.
struct Row {
    std::string period, work, repair, reserve, fault;
    bool operator==(const Row&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << r.period << " | " << r.work << " | " << r.repair << " | " << r.reserve << " | " << r.fault;
}

class ViewerAtKva : public test::BuildupKvaSuite {
protected:
    static void TearDownTestSuite() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TBpViewerForm*>(w)) delete w;
        BuildupKvaSuite::TearDownTestSuite();
    }

    static int Viewers() {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) n += qobject_cast<TBpViewerForm*>(w) && w->isVisible();
        return n;
    }
    static TBpViewerForm* Open(int32_t form) {
        ShowBuildUpViewer(Kernel(), form, nullptr, kPlain, kEquipment, 1, {});
        return LastBuildUpViewer();
    }
    static void Close(TBpViewerForm* v) {
        v->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The user's choice of period and totals, then the calculation.
    static void Recalculate(TBpViewerForm& v, const char* start, const char* end, std::vector<TBpTotalsBox> on) {
        v.meStDate->setText(QString::fromUtf8(start));
        v.meEndDate->setText(QString::fromUtf8(end));
        for (size_t i = 0; i < kTotalsBoxCount; ++i) {
            const bool wanted = std::find(on.begin(), on.end(), static_cast<TBpTotalsBox>(i)) != on.end();
            if (!wanted && v.cbTotals[i]->isChecked()) v.cbTotals[i]->click();
        }
        for (const TBpTotalsBox box : on)
            if (!v.cbTotals[box]->isChecked()) v.cbTotals[box]->click();
        v.action_bp_calculate->trigger();
    }
    // The data rows as the grid shows them.
    static std::vector<Row> Rows(TBpViewerForm& v) {
        const auto column = [&](int32_t fid) {
            const TBpFieldFormList& columns = v.mgMain->Columns();
            for (int32_t c = 0; c < columns.Count(); ++c)
                if (columns.GetItem(c).FID == fid && columns.GetItem(c).FGroupFieldID == 0) return c;
            ADD_FAILURE() << "no column of field " << fid;
            return -1;
        };
        const int32_t period = column(-15), work = column(-12), repair = column(-10), reserve = column(-9),
                      fault = column(-23);
        std::vector<Row> rows;
        for (int32_t r = v.mgMain->FixedRows(); r < v.mgMain->RowCount(); ++r) {
            TBpViewerModel& m = v.Model();
            rows.push_back({m.CellText(period, r), m.CellText(work, r), m.CellText(repair, r), m.CellText(reserve, r),
                            m.CellText(fault, r)});
        }
        return rows;
    }
};

// E1's year of 2010 with the seasonal clock (the viewer always calculates with it), by months and
// the year, as the calculator's own suite wrote it by hand; then March by decades.
TEST_F(ViewerAtKva, TheDemoNodeShowsE1sResultRowsAndRecalculatesForTheChosenPeriod) {
    TBpViewerForm* v = Open(1);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->isVisible());
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Основная"));
    EXPECT_EQ(Viewers(), 1);

    Recalculate(*v, "01.01.2010", "31.12.2010", {tbYears, tbMonths});
    const auto month = [](const char* period, const char* work, const char* repair = "0:00",
                          const char* reserve = "0:00", const char* fault = "0:00") {
        return Row{period, work, repair, reserve, fault};
    };
    EXPECT_EQ(Rows(*v), (std::vector<Row>{
                            month("01.2010", "744:00"),
                            month("02.2010", "672:00"),
                            month("03.2010", "715:00", "28:00"),
                            month("04.2010", "720:00"),
                            month("05.2010", "735:30", "0:00", "0:00", "8:30"),
                            month("06.2010", "720:00"),
                            month("07.2010", "744:00"),
                            month("08.2010", "744:00"),
                            month("09.2010", "720:00"),
                            month("10.2010", "736:00", "0:00", "4:30"),
                            month("11.2010", "720:00"),
                            month("12.2010", "520:00", "224:00"),
                            month("2010 год", "8490:30", "252:00", "4:30", "8:30"),
                            month("Итого за период", "8490:30", "252:00", "4:30", "8:30"),
                        }));
    // The switching times are day columns: not shown without day totals.
    for (int32_t c = 0; c < v->mgMain->Columns().Count(); ++c) EXPECT_NE(v->mgMain->Columns().GetItem(c).FID, -14);

    Recalculate(*v, "01.03.2010", "31.03.2010", {tbDecades});
    EXPECT_EQ(Rows(*v), (std::vector<Row>{
                            month("03.2010 : декада 1", "240:00"),
                            month("03.2010 : декада 2", "212:00", "28:00"),
                            month("03.2010 : декада 3", "263:00"),
                            month("Итого за период", "715:00", "28:00"),
                        }));

    const std::filesystem::path artefacts = std::filesystem::path(kivtest::BuildDir()) / "tests" / "artefacts";
    std::filesystem::create_directories(artefacts);
    EXPECT_TRUE(v->grab().save(QString::fromStdString((artefacts / "buildup-viewer.png").string())));

    // The next viewer starts with this one's start date and boxes, and its own end date.
    Close(v);
    TBpViewerForm* next = Open(1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->meStDate->text(), QStringLiteral("01.03.2010"));
    EXPECT_NE(next->meEndDate->text(), QStringLiteral("31.03.2010"));
    for (size_t i = 0; i < kTotalsBoxCount; ++i) EXPECT_EQ(next->cbTotals[i]->isChecked(), i == tbDecades) << i;
    Close(next);
    EXPECT_EQ(Viewers(), 0);
}

TEST_F(ViewerAtKva, WithoutAFormTheUserPicksOneFirst) {
    int asked = 0;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TBpSelectFrm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ++asked;
        dialog->btnOk->click();
    });
    TBpViewerForm* v = Open(0);
    EXPECT_EQ(asked, 1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Model().FFormID, 1);
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Основная"));
    Close(v);

    // Cancelled: nothing else happens.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<TBpSelectFrm*>(QApplication::activeModalWidget())) dialog->btnCancel->click();
    });
    const QPointer<TBpViewerForm> before = LastBuildUpViewer();
    ShowBuildUpViewer(Kernel(), 0, nullptr, kPlain, kEquipment, 1, {});
    EXPECT_EQ(LastBuildUpViewer(), before.data());
    EXPECT_EQ(Viewers(), 0);
}

// Inside a modal window the viewer is shown modally: the call returns once the user closed it.
TEST_F(ViewerAtKva, InsideAModalWindowTheViewerIsModalToo) {
    QDialog outer;
    bool modal = false, returned = false, closedFirst = false;
    QTimer::singleShot(0, &outer, [&] {
        QTimer::singleShot(0, [&] {
            TBpViewerForm* v = LastBuildUpViewer();
            ASSERT_NE(v, nullptr);
            modal = v->isVisible() && v->windowModality() == Qt::ApplicationModal;
            closedFirst = !returned;
            v->close();
        });
        ShowBuildUpViewer(Kernel(), 1, nullptr, kPlain, kEquipment, 1, {});
        returned = true;
        outer.accept();
    });
    outer.exec();
    EXPECT_TRUE(modal);
    EXPECT_TRUE(returned);
    EXPECT_TRUE(closedFirst) << "the call waited for the viewer";
    EXPECT_EQ(LastBuildUpViewer(), nullptr) << "the closed viewer freed itself";
}

// The refusal leaves the call before the window is shown; the window made for it is freed.
TEST_F(ViewerAtKva, ARecordWithoutATableIsRefusedBeforeAnyWindow) {
    const QPointer<TBpViewerForm> before = LastBuildUpViewer();
    EXPECT_THROW(
        {
            try {
                ShowBuildUpViewer(Kernel(), 1, nullptr, kPlain, 0, 1, {});
            } catch (const BuildupError& e) {
                EXPECT_EQ(std::string(e.what()), "Не задана группа для расчета наработки");
                throw;
            }
        },
        BuildupError);
    EXPECT_EQ(LastBuildUpViewer(), before.data());
    EXPECT_EQ(Viewers(), 0);
    int viewers = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) viewers += qobject_cast<TBpViewerForm*>(w) != nullptr;
    EXPECT_EQ(viewers, 0) << "no hidden window is left either";
}

}  // namespace
}  // namespace buildup
