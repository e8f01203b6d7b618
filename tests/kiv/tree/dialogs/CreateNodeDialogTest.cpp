// The create-node dialog offscreen, without a configuration: the pages and the types a parent
// allows, the orders, the favourites under a filtering parent, the search with its keyboard-layout
// fallback, and which rows may be chosen.
#include "kiv/tree/dialogs/CreateNodeDialog.h"

#include <gtest/gtest.h>

#include <QInputDialog>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "../../../QtTestApp.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

// A parent whose record names the child types it allows (tag 63, one bit per type).
class TParent : public TKivNode {
public:
    explicit TParent(const std::vector<int32_t>& types) {
        std::vector<uint8_t> bits(8, 0);
        for (int32_t t : types) bits[size_t(t / 8)] |= uint8_t(1u << (t % 8));
        TMemoryTaggedWriter w;
        w.PutRaw(63, bits.data(), bits.size());
        const std::vector<uint8_t> record = w.ToByteArray();
        TMemoryTaggedReader reader(record.data(), record.size());
        bool hasChildren = false;
        ApplyRecord(reader, hasChildren);
    }
};

class CreateNodeDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        kiv::testing::App();
        struct Row {
            int32_t type;
            const char* title;
            float rating;
        };
        // ids 1..6 in this order
        const Row rows[] = {{11, "Форма", 1}, {12, "Таблица", 5},    {15, "Отчёт", 3},
                            {0, "Папка", 2},  {11, "Привет мир", 0}, {25, "Внешние файлы", 4}};
        for (const Row& r : rows) {
            TNodeConstructor* c = constructors.Add();
            c->NodeType = r.type;
            c->Title = r.title;
            c->DefName = std::string("Новый ") + r.title;
            c->Rating = r.rating;
        }
        TConstrPage* general = pages.Add("Общие");
        general->Constructors = {1, 2, 3, 4};
        TConstrPage* other = pages.Add("Свои");
        other->Constructors = {5, 6, 99};
        rec.Constructors = &constructors;
        rec.ConstrPages = &pages;
    }
    std::unique_ptr<TCreateNodeDialog> Open(TKivNode* parent) {
        return std::make_unique<TCreateNodeDialog>(nullptr, parent, &rec);
    }

    TNodeConstructorList constructors;
    TConstrPageList pages;
    TIntfRec rec;
};

TEST_F(CreateNodeDialogTest, PagesShowTheAllowedTypesByRatingOrTitle) {
    TParent parent({11, 12});
    auto d = Open(&parent);
    EXPECT_TRUE(d->PagesShown());
    EXPECT_EQ(d->Shown(), (std::vector<int32_t>{2, 1})) << "rating first, types 15 and 0 not allowed here";
    d->SelectPage(1);
    EXPECT_EQ(d->Shown(), std::vector<int32_t>{5}) << "an unknown id and a type not allowed are left out";
    TKivNode any;  // no types named: every type
    d = Open(&any);
    EXPECT_EQ(d->Shown(), (std::vector<int32_t>{2, 3, 4, 1}));
    d->action_sort->trigger();
    EXPECT_EQ(d->Shown(), (std::vector<int32_t>{3, 4, 2, 1})) << "Отчёт, Папка, Таблица, Форма";
    EXPECT_EQ(ConstrPageImage("Общие"), 25);
    EXPECT_EQ(ConstrPageImage("Данные"), 6);
    EXPECT_EQ(ConstrPageImage("Администрирование"), 14);
    EXPECT_EQ(ConstrPageImage("Графика"), 26);
    EXPECT_EQ(ConstrPageImage("Прочие"), 2);
    EXPECT_EQ(ConstrPageImage("Свои"), 0);
}

TEST_F(CreateNodeDialogTest, FavouritesMoveByTheRowsShownUnderAFilteringParent) {
    TParent parent({11, 12});
    auto d = Open(&parent);
    for (int32_t id : {1, 3, 2, 5}) d->SetFavorite(id, true);
    d->SetFavorite(3, true);  // already one
    EXPECT_EQ(d->Favorites(), (std::vector<int32_t>{1, 3, 2, 5}));
    d->action_favorites->trigger();
    EXPECT_FALSE(d->PagesShown());
    EXPECT_EQ(d->Shown(), (std::vector<int32_t>{1, 2, 5})) << "the report is not allowed here";
    // Row 0 (1) down: it trades places with row 1 (2), not with the hidden 3.
    EXPECT_EQ(d->MoveFavorite(0, false), 1);
    EXPECT_EQ(d->Shown(), (std::vector<int32_t>{2, 1, 5}));
    EXPECT_EQ(d->Favorites(), (std::vector<int32_t>{2, 3, 1, 5}));
    EXPECT_EQ(d->GetCurrentConstructor()->ID, 1);
    EXPECT_EQ(d->MoveFavorite(0, true), 0);
    EXPECT_EQ(d->MoveFavorite(2, false), 0);
    // By the key, with the current row.
    QTest::keyClick(d->grdTypes, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(d->Shown(), (std::vector<int32_t>{2, 5, 1}));
    d->SetFavorite(5, false);
    EXPECT_EQ(d->Favorites(), (std::vector<int32_t>{2, 3, 1}));
    d->action_favorites_toggle->trigger();  // the current row's, 1: removed
    EXPECT_EQ(d->Favorites(), (std::vector<int32_t>{2, 3}));
    d->action_favorites_toggle->trigger();
    EXPECT_EQ(d->Favorites(), (std::vector<int32_t>{2, 3, 1}));
    EXPECT_EQ(d->action_favorites_toggle->text(), QStringLiteral("Убрать из избранного"));

    // A click on the current row's star toggles it; elsewhere in the row it does not.
    d->resize(512, 550);
    d->show();
    QWidget* rows = d->grdTypes->viewport();
    const int y = d->grdTypes->visualItemRect(d->grdTypes->item(d->grdTypes->currentRow())).center().y();
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(rows->width() - 16, y));
    EXPECT_EQ(d->Favorites(), (std::vector<int32_t>{2, 3}));
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(40, y));
    EXPECT_EQ(d->Favorites(), (std::vector<int32_t>{2, 3}));
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(rows->width() - 10, y));
    EXPECT_EQ(d->Favorites(), (std::vector<int32_t>{2, 3, 1}));
}

TEST_F(CreateNodeDialogTest, SearchFallsBackToTheCyrillicLayout) {
    EXPECT_EQ(TCreateNodeDialog::LatinToCyrillicLayout("ghbdtn"), QStringLiteral("привет"));
    EXPECT_EQ(TCreateNodeDialog::LatinToCyrillicLayout("Ntcn,."), QStringLiteral("Nестбю"));
    EXPECT_EQ(TCreateNodeDialog::LatinToCyrillicLayout("qwertyuiop[]asdfghjkl;'zxcvbnm,."),
              QStringLiteral("йцукенгшщзхъфывапролджэячсмитьбю"));
    TKivNode any;
    auto d = Open(&any);
    d->show();
    // A character typed in the list opens the search with it.
    QTest::keyClicks(d->grdTypes, "g");
    EXPECT_TRUE(d->SearchShown());
    EXPECT_EQ(d->edtFind->text(), QStringLiteral("g"));
    d->edtFind->setText("ghbdtn");
    EXPECT_EQ(d->Shown(), std::vector<int32_t>{5});
    d->edtFind->setText(QStringLiteral("ТАБ"));
    EXPECT_EQ(d->Shown(), std::vector<int32_t>{2});
    d->edtFind->setText("zzz");
    EXPECT_TRUE(d->Shown().empty());
    EXPECT_EQ(d->grdTypes->count(), 1) << "one empty row";
    EXPECT_FALSE(d->btnOk->isEnabled());
    EXPECT_EQ(d->edtFind->palette().color(QPalette::Text), QColor(Qt::red));
    // Enter with nothing found stays in the search; Esc closes the search, not the window.
    QTest::keyClick(d->edtFind, Qt::Key_Return);
    EXPECT_TRUE(d->SearchShown());
    d->edtFind->setText(QStringLiteral("а"));
    EXPECT_EQ(d->Shown().size(), 4u);
    QTest::keyClick(d->edtFind, Qt::Key_Down);
    EXPECT_FALSE(d->SearchShown());
    EXPECT_FALSE(d->PagesShown()) << "the found list stays";
    EXPECT_TRUE(d->btnOk->isEnabled());
    d->btnCancelClick();
    EXPECT_TRUE(d->PagesShown());
    EXPECT_TRUE(d->isVisible());
    d->btnCancelClick();
    EXPECT_FALSE(d->isVisible());
}

TEST_F(CreateNodeDialogTest, ARememberedChoiceOpensItsPage) {
    TKivNode any;
    auto d = Open(&any);
    d->SelectConstructor(6);
    EXPECT_EQ(d->grdGroups->currentRow(), 1);
    ASSERT_TRUE(d->GetCurrentConstructor());
    EXPECT_EQ(d->GetCurrentConstructor()->ID, 6);
    d->SelectConstructor(3);
    EXPECT_EQ(d->grdGroups->currentRow(), 0);
    EXPECT_EQ(d->GetCurrentConstructor()->ID, 3);
}

// Runs act on the first visible top-level window of type T once the event loop shows it.
template <class T>
void OnWindow(std::function<void(T*)> act) {
    QTimer::singleShot(10, [act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = dynamic_cast<T*>(w); t && t->isVisible()) return act(t);
        OnWindow<T>(act);
    });
}

TEST_F(CreateNodeDialogTest, ExecuteAsksForTheNameExceptForExternalFiles) {
    TKivNode any;
    int32_t id = 0;
    std::string name = "stale";
    OnWindow<TCreateNodeDialog>([](TCreateNodeDialog* d) {
        d->SelectConstructor(6);
        d->btnOkClick();
    });
    ASSERT_TRUE(TCreateNodeDialog::Execute(nullptr, &rec, &any, id, name));
    EXPECT_EQ(id, 6);
    EXPECT_EQ(name, "Новый Внешние файлы") << "no prompt for type 25";

    QString prefilled, caption;
    OnWindow<TCreateNodeDialog>([&](TCreateNodeDialog* d) {
        d->SelectConstructor(1);
        OnWindow<QInputDialog>([&](QInputDialog* input) {
            caption = input->windowTitle();
            prefilled = input->textValue();
            input->setTextValue(QStringLiteral("Моя форма"));
            input->accept();
        });
        d->btnOkClick();
    });
    ASSERT_TRUE(TCreateNodeDialog::Execute(nullptr, &rec, &any, id, name));
    EXPECT_EQ(id, 1);
    EXPECT_EQ(caption, QStringLiteral("Запрос имени нового узла"));
    EXPECT_EQ(prefilled, QStringLiteral("Новый Форма"));
    EXPECT_EQ(name, "Моя форма");

    // The prompt cancelled: false, and the id stays.
    OnWindow<TCreateNodeDialog>([](TCreateNodeDialog* d) {
        d->SelectConstructor(2);
        OnWindow<QInputDialog>([](QInputDialog* input) { input->reject(); });
        d->btnOkClick();
    });
    EXPECT_FALSE(TCreateNodeDialog::Execute(nullptr, &rec, &any, id, name));
    EXPECT_EQ(id, 1);
    // The window cancelled.
    OnWindow<TCreateNodeDialog>([](TCreateNodeDialog* d) { d->btnCancelClick(); });
    EXPECT_FALSE(TCreateNodeDialog::Execute(nullptr, &rec, &any, id, name));
    EXPECT_TRUE(name.empty());
}

}  // namespace
}  // namespace kiv
