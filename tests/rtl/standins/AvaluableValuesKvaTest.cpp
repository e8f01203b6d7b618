// The "avaluable_values" stand-in over kva's demo tables, with the "table_metadata" stand-in: the
// currencies (301, 20 rows shown by 2 NAME: 1 "Российский рубль", 2 "Доллар США", 3 "Евро"),
// which the orders' 6 CURRENCY refers to, and the orders (101, 200 rows shown by 1 NUM), of which
// the order lines' 1 ORDER_REF uses only 1 … 50. The lists are driven on offscreen windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>

#include "../../QtTestApp.h"
#include "../../kiv/KvaSession.h"
#include "../core/params/ParamsDoubles.h"
#include "ValuesListDriver.h"
#include "rtl/standins/AvaluableValues.h"
#include "rtl/standins/TableMetadata.h"

namespace kiv {
namespace {

constexpr double kOrders = 101, kLines = 107, kCurrencies = 301;

std::vector<double> Ids(const TAvalRes& values) {
    std::vector<double> ids;
    for (const TAvalResItem& item : values) ids.push_back(item.rec_id);
    return ids;
}

// Logs in for each test and gives the kernel double its session and table metadata. The selector
// is built as a member, before SetUp has filled the kernel, so it has to look both up when it is
// called.
class ValuesAtKva : public test::KvaSuite {
protected:
    void SetUp() override {
        // The lists are widgets, and Qt needs its application object before the first widget is
        // made.
        testing::App();
        kernel->session = Login("user", kva::test::kUserPassword);
        ASSERT_TRUE(kernel->session);
        kernel->components["table_metadata"] =
            ComPtr<IUnknown>(static_cast<ITableFactory*>(CreateStandInTableFactory(kernel.Get()).Get()));
    }
    void TearDown() override {
        kernel->components.clear();
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the session can still
        // be null here when the login failed.
        if (kernel->session) kernel->session->Close();
    }

    ComPtr<test::KernelOverSession> kernel{new test::KernelOverSession};
    // Initialised from the kernel, so it must stay declared after it.
    ComPtr<IAvaluableValuesSelector> selector = CreateStandInValuesSelector(kernel.Get());
};

TEST_F(ValuesAtKva, TextsOfReferencedAndDirectoryRowsInTheOrderAsked) {
    // The old entry shows that the call replaces the contents of the vector and does not append to
    // them.
    std::vector<std::string> texts{"прежнее"};
    // Texts match the ids by position. The unknown 987654 therefore yields an empty string in
    // second place and is not left out, which would shift the later texts.
    selector->GetReferenceTexts(kCurrencies, 2, {2, 987654, 1, 3}, texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"Доллар США", "", "Российский рубль", "Евро"}));
    selector->GetReferenceTexts(kCurrencies, 99, {1, 2}, texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"", ""})) << "a field the table lacks";

    // The table and field name the link, while the ids are those of the rows it points to: 3 and 1
    // are currencies, not orders.
    selector->GetDirectoryTexts({{kOrders, 6}}, {3, 1, 987654}, texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"Евро", "Российский рубль", ""}));
    selector->GetDirectoryTexts({{kOrders, 3}}, {3, 1}, texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"", ""})) << "a field that refers to no rows";
}

TEST_F(ValuesAtKva, ALinkFieldOffersTheRowsOfItsTableByTheirDisplayField) {
    // Each case starts with currency 2 held, which is list row 1, since here a row's id is its
    // index plus one. Toggling rows 2 and 4 adds ids 3 and 5, giving 2, 3 and 5; toggling row 1
    // removes the only tick and leaves nothing.
    struct Case {
        const char* what;
        int32_t mode;
        std::vector<int> rows;  // several: rows to toggle; one: the row to pick
        bool confirm;
        std::vector<double> after;
    } cases[] = {
        {"several ticked", 3, {2, 4}, true, {2, 3, 5}},
        {"the current untied", 3, {1}, true, {}},
        {"one picked", 0, {4}, true, {5}},
        {"the current kept", 0, {}, true, {2}},
        {"cancelled", 3, {0, 2}, false, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAvalRes values = {{QVariant(), QVariant(2.0), 2}};
        QStringList texts;
        std::vector<bool> ticked;
        QString current;
        // Registered before SelectValues, which does not return until the list is closed. Texts
        // and ticks are read before the rows are changed, so they show the list as it opened.
        test::WhenListShown([&](TAvaluableValuesDialog* dialog) {
            QListWidget* list = dialog->Values();
            for (int i = 0; i < list->count(); ++i) {
                texts << list->item(i)->text();
                ticked.push_back(list->item(i)->checkState() == Qt::Checked);
            }
            if (list->currentItem()) current = list->currentItem()->text();
            for (int row : c.rows) {
                QListWidgetItem* item = list->item(row);
                // The lowest bit of the mode asks for a check list: mode 3 has it set and ticks
                // are toggled, mode 0 lacks it and one row is made current.
                if (c.mode & 1)
                    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
                else
                    list->setCurrentItem(item);
            }
            c.confirm ? dialog->accept() : dialog->reject();
        });
        EXPECT_EQ(selector->SelectValues({{kOrders, 6}}, {}, c.mode, 0, values), c.confirm);
        // Fatal on a mismatch, because the checks below index into the collected rows.
        ASSERT_EQ(texts.size(), 20);
        EXPECT_EQ(texts.mid(0, 3), (QStringList{"Российский рубль", "Доллар США", "Евро"}));
        if (c.mode & 1) {
            EXPECT_TRUE(ticked[1]) << "the current row is ticked";
            EXPECT_EQ(std::count(ticked.begin(), ticked.end(), true), 1);
        } else {
            EXPECT_EQ(current, "Доллар США") << "the current row is picked";
        }
        // After a cancel this must still be the starting value, although the callback had already
        // toggled rows.
        EXPECT_EQ(Ids(values), c.after);
    }
}

TEST_F(ValuesAtKva, EveryRowIsOfferedAlsoOneNoRowRefersTo) {
    int offered = 0;
    QString last;
    test::WhenListShown([&](TAvaluableValuesDialog* dialog) {
        offered = dialog->Values()->count();
        last = dialog->Values()->item(offered - 1)->text();
        // The last index is 199, which is order 200. No order line refers to it, so a list built
        // from the values in use would end at 50.
        dialog->Values()->setCurrentRow(offered - 1);
        dialog->accept();
    });
    TAvalRes values;
    EXPECT_TRUE(selector->SelectValues({{kLines, 1}}, {}, 0, 0, values));
    EXPECT_EQ(offered, 200) << "the order lines refer to orders 1 … 50 only";
    EXPECT_EQ(last, "200");
    EXPECT_EQ(Ids(values), std::vector<double>{200});
}

// Field 1 holds plain text and links to no table, so the list comes from the values found in the
// field itself. The dialog is accepted unchanged, as just the count matters.
TEST_F(ValuesAtKva, APlainFieldStillOffersItsDistinctValues) {
    int offered = 0;
    test::WhenListShown([&](TAvaluableValuesDialog* dialog) {
        offered = dialog->Values()->count();
        dialog->accept();
    });
    TAvalRes values;
    EXPECT_TRUE(selector->SelectValues({{kCurrencies, 1}}, {}, 3, 0, values));
    EXPECT_EQ(offered, 20);
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// kva's build-up demo: the events' 603 "Событие" refers to the directory "События" (17001, shown by
// 101 Name: 1 "Включение" … 8 "Простой вне ремонта").
constexpr double kEventRows = 17006, kEventNames = 17001;
constexpr int32_t kEventField = 603;

class ValuesAtBuildupDemo : public ValuesAtKva {
protected:
    // Hides the base's static function of the same name. GoogleTest calls the one of the class
    // named in TEST_F, so this suite gets the build-up demo's data.
    static void SetUpTestSuite() { StartSuite({"--demo-buildup"}); }
};

TEST_F(ValuesAtBuildupDemo, TheEventsTextsInTheOrderAsked) {
    std::vector<std::string> texts;
    selector->GetReferenceTexts(kEventNames, 101, {1, 6, 8, 987654}, texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"Включение", "Осмотр", "Простой вне ремонта", ""}));
    selector->GetDirectoryTexts({{kEventRows, kEventField}}, {2, 987654, 7}, texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"В ремонт", "", "Демонтаж"}));
}

TEST_F(ValuesAtBuildupDemo, TheEventFieldOffersTheEightEventsToTickOrToPickOne) {
    // Listed in id order, so index i holds event i + 1.
    const QStringList names{"Включение",         "В ремонт", "В резерв", "Вне резерва",
                            "Аварийный останов", "Осмотр",   "Демонтаж", "Простой вне ремонта"};
    // Event 3 is held at the start. Ticking rows 0 and 5 adds events 1 and 6, and the result
    // follows the list: 1, 3, 6. Ticks are set here, not toggled, so a case should name rows that
    // are not yet ticked.
    struct Case {
        const char* what;
        int32_t mode;
        std::vector<int> rows;
        bool confirm;
        std::vector<double> after;
    } cases[] = {
        {"several ticked", 2 | 1, {0, 5}, true, {1, 3, 6}},
        {"one picked", 0, {6}, true, {7}},
        {"cancelled", 3, {0}, false, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAvalRes values = {{QVariant(), QVariant(3.0), 3}};
        QStringList texts;
        test::WhenListShown([&](TAvaluableValuesDialog* dialog) {
            QListWidget* list = dialog->Values();
            for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
            for (int row : c.rows) {
                QListWidgetItem* item = list->item(row);
                if (c.mode & 1)
                    item->setCheckState(Qt::Checked);
                else
                    list->setCurrentItem(item);
            }
            c.confirm ? dialog->accept() : dialog->reject();
        });
        EXPECT_EQ(selector->SelectValues({{kEventRows, kEventField}}, {}, c.mode, 0, values), c.confirm);
        EXPECT_EQ(texts, names);
        EXPECT_EQ(Ids(values), c.after);
    }
}

}  // namespace
}  // namespace kiv
