/*
 * Checks the search for an object's properties by value and the dialog that steps through the
 * hits. AllMatches calls FindObjectProp again and again, and the first test compares the names it
 * collects for a plain object and for one that answers IInspectable. The second test runs
 * TFindDialog between two doubles: TConfig holds the bytes the history is loaded from and saved
 * to, and TFinder records what the dialog asks. The default QLocale is shared by the whole process
 * and decides which texts read as numbers, so the first test sets it at the start and puts the C
 * locale back at its end.
 */
#include "rtl/gui/find/FindInObj.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "../../../QtTestApp.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

// Properties in alphabetical order: Amount, Big, Caption, Count, Hidden, Note, Ratio.
class TSearched : public TComponentWithInterface {
    Q_OBJECT
    Q_PROPERTY(int Count MEMBER count)
    Q_PROPERTY(double Ratio MEMBER ratio)
    Q_PROPERTY(QString Caption MEMBER caption)
    Q_PROPERTY(qint64 Big MEMBER big)
    Q_PROPERTY(double Amount MEMBER amount)
    Q_PROPERTY(QString Note MEMBER note)
    Q_PROPERTY(int Hidden MEMBER hidden)
public:
    // Count and Ratio equal 12 and Caption contains "12", so one search text meets an integer, a
    // floating number and a string.
    int count = 12;
    double ratio = 12;
    QString caption = "Заказ 112";
    // Does not fit in 32 bits, so it is found only if the search text is read as a 64-bit number.
    qint64 big = 5000000000;
    double amount = 1.5;
    // Upper case on purpose: the search for "заказ" must find it, so Cyrillic letters have to
    // compare without regard to case.
    QString note = "ЗАКАЗ продан";
    int hidden = 77;
};

// The same object, with "Hidden" and "Note" hidden from the inspector.
class TInspected : public TSearched, public IInspectable {
    Q_OBJECT
public:
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        // The cast picks the IInspectable part of the object, which has an address of its own; the
        // caller receives a counted reference, hence the AddRef before returning.
        if (iid == IInspectable::IID) {
            *out = static_cast<IInspectable*>(this);
            AddRef();
            return S_OK;
        }
        return TSearched::QueryInterface(iid, out);
    }
    // Both bases reach the same counter through these two overrides, so a reference taken by one
    // interface can be released by the other.
    uint32_t AddRef() noexcept override { return TSearched::AddRef(); }
    uint32_t Release() noexcept override { return TSearched::Release(); }
    std::string GetObjectName() override { return "inspected"; }
    void GetTranslations(TTranslationArray&) override {}
    void GetPropOptions(const std::string& name, TPropOptions& options) override {
        // Hidden and Note end with flags 5, the others with 4. Caption must still be found with 4,
        // so the search has to test the hiding bit and not just a nonzero value.
        if (name == "Hidden" || name == "Note") options.flags |= 1;
        options.flags |= 4;  // other flags do not hide
    }
    QObject* GetPropObject(const std::string&) override { return nullptr; }
};

namespace {

// Every match in turn from the start.
std::vector<std::string> AllMatches(QObject* obj, const std::string& text) {
    std::vector<std::string> out;
    int32_t index = 0;
    // The index goes in as the first position to look at and comes back as the position of the
    // match. For "12" it runs 0 to 2 (Caption), 3 to 3 (Count), 4 to 6 (Ratio), and from 7 nothing
    // is found. Without the step by one the same property would come back forever.
    for (;;) {
        const int32_t before = index;
        const std::string name = FindObjectProp(obj, text, index);
        if (name.empty()) {
            EXPECT_EQ(index, before) << "no match leaves the position";
            return out;
        }
        out.push_back(name);
        index += 1;
    }
}

TEST(FindInObj, MatchesByTheKindTheTextFits) {
    kiv::testing::App();
    QLocale::setDefault(QLocale::c());
    TSearched plain;
    TInspected inspected;
    // "+12" reads as the number 12 but is no part of "Заказ 112", so Caption drops out of that
    // row. The two rows with the inspected object repeat earlier texts and lose just the hidden
    // properties.
    const struct {
        const char* text;
        QObject* obj;
        std::vector<std::string> matches;
    } cases[] = {
        {"12", &plain, {"Caption", "Count", "Ratio"}},
        {"1.5", &plain, {"Amount"}},
        {"5000000000", &plain, {"Big"}},
        {"77", &plain, {"Hidden"}},
        {"+12", &plain, {"Count", "Ratio"}},
        {"заказ", &plain, {"Caption", "Note"}},
        {"77", &inspected, {}},
        {"заказ", &inspected, {"Caption"}},
        {"нет такого", &plain, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AllMatches(c.obj, c.text), c.matches);
    }
    // The position counts in the alphabetical list.
    int32_t index = 3;
    // The start position itself is included: from 3 the search stops at once on Count, from 4 it
    // passes Hidden and Note and stops on Ratio at 6.
    EXPECT_EQ(FindObjectProp(&plain, "12", index), "Count");
    EXPECT_EQ(index, 3);
    index = 4;
    EXPECT_EQ(FindObjectProp(&plain, "12", index), "Ratio");
    EXPECT_EQ(index, 6);

    // Under a locale with a comma, "1,5" is the number and "1.5" only a text.
    QLocale::setDefault(QLocale(QLocale::Russian));
    EXPECT_EQ(AllMatches(&plain, "1,5"), std::vector<std::string>{"Amount"});
    EXPECT_TRUE(AllMatches(&plain, "1.5").empty());
    // Later tests in the same process would otherwise read their numbers with a decimal comma.
    QLocale::setDefault(QLocale::c());
}

// Keeps the dialog data it is given and answers it back.
class TConfig : public TImplements<TInterfacedObject, IDialogConfiguration> {
public:
    std::vector<uint8_t> stored;
    int sets = 0;
    void GetDialogMetrics(QWidget*, std::vector<uint8_t>& custom_data, double) override { custom_data = stored; }
    void SetDialogMetrics(QWidget*, const std::vector<uint8_t>& custom_data, double) override {
        ++sets;
        stored = custom_data;
    }
};

// Answers the texts it is asked for as found or not, and keeps the calls.
class TFinder : public TImplements<TInterfacedObject, IObjectPropertyFinder> {
public:
    std::vector<std::pair<std::string, bool>> calls;
    std::vector<std::vector<QString>> historyAtCall;
    // Called inside Find, so historyAtCall shows the list as it was while the search ran, not
    // after it.
    std::function<std::vector<QString>()> history;
    bool found = true;
    bool Find(const std::string& text, bool fromStart) override {
        calls.emplace_back(text, fromStart);
        if (history) historyAtCall.push_back(history());
        return found;
    }
};

std::vector<QString> Items(QComboBox* combo) {
    std::vector<QString> out;
    for (int i = 0; i < combo->count(); ++i) out.push_back(combo->itemText(i));
    return out;
}

// The texts of the modal alert that the action raises; the alert is closed at once.
QString CatchAlert(const std::function<void()>& action) {
    QString seen;
    // Queued before the action, because the action does not return until the alert is closed; the
    // timer fires in the alert's own event loop.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            for (QLabel* l : dialog->findChildren<QLabel*>()) seen += l->text();
            dialog->reject();
        }
    });
    action();
    return seen;
}

TEST(FindInObj, TheDialogStepsThroughTheFinderAndKeepsTheHistory) {
    kiv::testing::App();
    ComPtr<TConfig> config{new TConfig};
    // The history is a run of ANSI strings under tag 1. The string under tag 2 stands between them
    // to show that it is skipped and does not end the loading.
    TMemoryTaggedWriter stored;
    stored.PutAnsi(1, std::string_view(StringToAnsi("счёт")));
    stored.PutAnsi(2, std::string_view("чужое"));
    stored.PutAnsi(1, std::string_view("abc"));
    config->stored = stored.ToByteArray();
    ComPtr<TFinder> finder{new TFinder};
    TFindDialog dialog(nullptr, config);
    // Set only now because it reads the combo of the dialog made on the line before.
    finder->history = [&] { return Items(dialog.FindCombo); };

    // A null finder is refused, and the dialog can still be initialised afterwards.
    EXPECT_THROW(dialog.Init(nullptr), EAssertionFailed);
    dialog.Init(finder.Get());
    EXPECT_EQ(Items(dialog.FindCombo), (std::vector<QString>{"abc", "счёт"})) << "tag-1 items, sorted";
    EXPECT_EQ(dialog.Label1->text(), "Искать:");
    EXPECT_EQ(dialog.FindCombo->maxVisibleItems(), 16);
    EXPECT_TRUE(dialog.FindNextButton->isDefault());
    EXPECT_EQ(dialog.FindBeginButton->text(), "Найти с начала");
    EXPECT_EQ(dialog.CloseButton->text(), "Закрыть");
    EXPECT_EQ(dialog.acFindNext->shortcut(), QKeySequence(Qt::Key_F3));

    // An empty text does nothing.
    dialog.FindCombo->setEditText("");
    dialog.FindNextButton->click();
    EXPECT_TRUE(finder->calls.empty());

    dialog.FindCombo->setEditText("12");
    // The button asks for a search from the start (true), the F3 action for the next hit (false).
    // Both use the text "12", which must enter the history just once.
    dialog.FindBeginButton->click();
    dialog.acFindNext->trigger();
    ASSERT_EQ(finder->calls.size(), 2u);
    EXPECT_EQ(finder->calls[0], (std::pair<std::string, bool>{"12", true}));
    EXPECT_EQ(finder->calls[1], (std::pair<std::string, bool>{"12", false}));
    EXPECT_EQ(finder->historyAtCall[0], (std::vector<QString>{"12", "abc", "счёт"})) << "added before the search";
    EXPECT_EQ(Items(dialog.FindCombo), (std::vector<QString>{"12", "abc", "счёт"})) << "once";

    // "ABC" differs from "abc": it is kept as well.
    finder->found = false;
    dialog.FindCombo->setEditText("ABC");
    const QString alert = CatchAlert([&] { dialog.FindNextButton->click(); });
    EXPECT_TRUE(alert.contains("\"ABC\" не найдено.")) << alert.toStdString();
    EXPECT_EQ(dialog.FindCombo->count(), 4) << "a text not found stays in the history";

    // Closing the dialog is what writes the history, in one call.
    dialog.reject();
    EXPECT_EQ(config->sets, 1);
    std::vector<std::string> texts;
    // Reading stops at the first tag other than 1, so the saved texts must come first and in the
    // order of the combo.
    WithTaggedReader(config->stored, [&](TTaggedReader& r) {
        while (r.NextTag() == 1) texts.push_back(AnsiToString(r.GetAnsi()));
    });
    std::vector<std::string> expected;
    for (const QString& s : Items(dialog.FindCombo)) expected.push_back(s.toStdString());
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(texts.size(), 4u);
}

}  // namespace
}  // namespace kiv

#include "FindInObjTest.moc"
