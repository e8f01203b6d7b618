// The reference dialog, offscreen: what it shows for a reference (the name, the node type's
// actions with the default one named, the chosen command), its default buttons, and what OK and
// Cancel leave on the reference.
#include "kiv/tree/quickaccess/FavRefProps.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "../../../QtTestApp.h"
#include "../QuickAccessDoubles.h"
#include "kiv/tree/quickaccess/Favourites.h"

namespace kiv {
namespace {

class FavRefPropsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        kiv::testing::App();
        kernel->nodes->Put(17, "Отчёт о заказах");
        TNodeTypeRec* type = types.Add();
        type->Id = 9;
        for (auto [command, title, byDefault] : {std::tuple{501, "Открыть", true}, {502, "Печать", false}}) {
            TNodeAction* a = type->Actions->Add();
            a->Command = command;
            a->Default = byDefault;
            TCommand* c = commands.Add();
            c->ID = command;
            c->Title = title;
        }
        rec.NodeTypes = &types;
        rec.Commands = &commands;
        root = std::make_unique<TFastAccessNode>(nullptr, kernel.Get(), false);
        ref = root->Favourites()->AddNode(17, -1);
    }
    // Opens the dialog modally and lets act work in it once it shows; the dialog's result.
    bool Launch(const std::function<void(TFavRefProperties&)>& act) {
        QTimer::singleShot(0, [act] {
            auto* d = dynamic_cast<TFavRefProperties*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            act(*d);
        });
        return TFavRefProperties::Launch(ref, &rec, kernel.Get());
    }

    ComPtr<test::TQuickAccessKernel> kernel{new test::TQuickAccessKernel};
    TNodeTypeList types;
    TCommandList commands;
    TIntfRec rec;
    std::unique_ptr<TFastAccessNode> root;
    TFavNodeRef* ref = nullptr;
};

TEST_F(FavRefPropsDialog, ShowsTheReferenceAndItsNodesActions) {
    ref->SetName("Мой отчёт");
    ref->SetCommand(502);
    TFavRefProperties d;
    d.Fill(ref, &rec, kernel.Get());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Свойства ссылки: Мой отчёт"));
    EXPECT_EQ(d.edtName->text(), QStringLiteral("Мой отчёт"));
    ASSERT_EQ(d.cbxAction->count(), 3);
    EXPECT_EQ(d.cbxAction->itemText(0), QStringLiteral("По умолчанию (Открыть)"));
    EXPECT_EQ(d.cbxAction->itemText(2), QStringLiteral("Печать"));
    EXPECT_EQ(d.cbxAction->currentIndex(), 2);
    d.btnDefaultName->click();
    d.btnDefaultAction->click();
    EXPECT_EQ(d.edtName->text(), QStringLiteral("Отчёт о заказах"));
    EXPECT_EQ(d.cbxAction->currentIndex(), 0);
    EXPECT_EQ(d.btnDefaultName->toolTip(), QStringLiteral("Установить имя по-умолчанию"));

    // Without a default action the first item is the bare default.
    types.GetByID(9)->Actions->Get(0)->Default = false;
    d.Fill(ref, &rec, kernel.Get());
    EXPECT_EQ(d.cbxAction->itemText(0), QStringLiteral("По умолчанию"));
    // A node whose record is gone offers the default alone.
    kernel->nodes->nodes.clear();
    d.Fill(ref, &rec, kernel.Get());
    EXPECT_EQ(d.cbxAction->count(), 1);
}

TEST_F(FavRefPropsDialog, OkAppliesAndCancelLeavesTheReference) {
    EXPECT_TRUE(Launch([](TFavRefProperties& d) {
        d.edtName->setText(QStringLiteral("Заказы"));
        d.cbxAction->setCurrentIndex(2);
        d.btOK->click();
    }));
    EXPECT_EQ(ref->Name(), "Заказы");
    EXPECT_EQ(ref->Command(), 502);
    EXPECT_TRUE(root->Modified());

    EXPECT_FALSE(Launch([](TFavRefProperties& d) {
        d.edtName->setText(QStringLiteral("Не то"));
        d.btCancel->click();
    }));
    EXPECT_EQ(ref->Name(), "Заказы");

    // The node's own name typed back follows the node again; the first item is command 0.
    EXPECT_TRUE(Launch([](TFavRefProperties& d) {
        d.btnDefaultName->click();
        d.btnDefaultAction->click();
        d.btOK->click();
    }));
    EXPECT_EQ(ref->Name(), "");
    EXPECT_EQ(ref->Command(), 0);
    EXPECT_EQ(ref->GetCaption(), QStringLiteral("Отчёт о заказах"));
}

}  // namespace
}  // namespace kiv
