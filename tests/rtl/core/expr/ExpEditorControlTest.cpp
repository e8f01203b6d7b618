#include "rtl/core/expr/ExpEditorControl.h"

#include <gtest/gtest.h>

#include <random>

#include "../../../support/GoldenImage.h"
#include "EditorFakes.h"
#include "rtl/standins/FormatManager.h"
#include "rtl/tools/Bugs.h"
#include "rtl/tools/TaggedIO.h"

namespace kiv {
namespace {

using test::EditorFixture;

class ExpEditorControlTest : public ::testing::Test, public EditorFixture {
protected:
    template <class E>
    E* Add(bool sameIsPrev = true) {
        auto* e = NewElement<E>();
        e->SetSameIsPrev(sameIsPrev && !expression->Elements().IsEmpty());
        expression->Elements().Add(e);
        return e;
    }
    TSymbolExprElement* Symbol(TUESymbol value, bool collapsed = false, std::string caption = {}) {
        auto* e = Add<TSymbolExprElement>();
        e->FValue = value;
        e->FIsCollapsed = collapsed;
        e->FCaption = std::move(caption);
        return e;
    }
};

TEST_F(ExpEditorControlTest, TheEditorsTextStyles) {
    struct Case {
        int number;
        QColor color;
        bool bold, italic, underline;
    } cases[] = {
        {6, Qt::black, false, false, false},
        {7, Qt::black, true, false, false},
        {8, ItemColor(CL_ITEM_ERROR), false, false, false},
        {9, Qt::gray, false, true, false},
        {10, Qt::blue, false, false, false},
        {11, ItemColor(CL_ITEM_ERROR), false, false, false},
        {12, Qt::black, false, true, false},
        {13, Qt::blue, true, false, false},
        {14, Qt::black, true, false, true},
    };
    ASSERT_EQ(control->StyleCount(), 15);
    for (const Case& c : cases) {
        const TSurfaceTextStyle& s = control->Style(c.number);
        EXPECT_EQ(s.face, QString("Verdana")) << c.number;
        EXPECT_EQ(s.size, 10);
        EXPECT_EQ(s.color, c.color) << c.number;
        EXPECT_EQ(s.bold, c.bold) << c.number;
        EXPECT_EQ(s.italic, c.italic) << c.number;
        EXPECT_EQ(s.underline, c.underline) << c.number;
    }
    EXPECT_TRUE(control->Style(14).dashedUnderline);
    EXPECT_EQ(control->Style(14).underlineColor, ItemColor(CL_ITEM_ERROR));
}

TEST_F(ExpEditorControlTest, LoadsAnItemPerElementWithItsLines) {
    AddField(1, "Товар", 3);
    auto* field = Add<TFieldExprElement>();
    field->FDatasourceID = 1;
    field->FFieldPath = {1};
    Add<TOperationExprElement>()->FOperationKind = opEqual;
    Add<TConstantExprElement>();
    Add<TOperationExprElement>(false)->FOperationKind = opAnd;
    Add<TFunctionExprElement>(false);
    Symbol(symLBrace);
    Symbol(symRBrace);
    Add<TDecorationExprElement>()->FText = " ";
    Add<TInsertExprElement>()->FValue = "x";
    Add<TGlobalConstantExprElement>();
    Add<TParamExprElement>();
    Add<TDatasourcePropertyExprElement>();
    control->SetModified(true);
    control->SetExpression(expression.get());
    ASSERT_EQ(control->ItemCount(), 12);
    const std::vector<const std::type_info*> kinds = {
        &typeid(TArgumentItem), &typeid(TOperationItem), &typeid(TConstantItem), &typeid(TOperationItem),
        &typeid(TFunctionItem), &typeid(TSymbolItem),    &typeid(TSymbolItem),   &typeid(TDecorationItem),
        &typeid(TInsertItem),   &typeid(TArgumentItem),  &typeid(TArgumentItem), &typeid(TArgumentItem)};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(typeid(*control->Item(i)), *kinds[static_cast<size_t>(i)]) << i;
        auto* item = dynamic_cast<TProxyRVLabelItemInfo*>(control->Item(i));
        EXPECT_EQ(item->Element(), expression->Elements().GetElement(i));
    }
    // Items 3 and 4 start lines of their own.
    std::vector<int> tops;
    for (int i = 0; i < 12; ++i) tops.push_back(control->Item(i)->Rect.top());
    EXPECT_EQ(tops[1], tops[0]);
    EXPECT_GT(tops[3], tops[2]);
    EXPECT_GT(tops[4], tops[3]);
    EXPECT_EQ(tops[11], tops[4]);
    EXPECT_FALSE(control->IsModified());
    EXPECT_FALSE(control->CanUndo());
}

// An element of a kind the editor has no item for.
class VirtualElement : public TBaseExprElement {
public:
    using TBaseExprElement::TBaseExprElement;
    TUniPriority GetPriority() override { return upNone; }
    std::string TextPresentation() override { return "v"; }
    void LoadTag(TBinTag, TTaggedReader& reader) override { reader.GetBytes(); }
    TExprElementKind Kind() const override { return eekVirtualCondition; }
};

TEST_F(ExpEditorControlTest, AnUnknownKindIsAnErrorWithItsNumber) {
    Add<TDecorationExprElement>();
    expression->Elements().Add(NewElement<VirtualElement>());
    Add<TDecorationExprElement>();
    try {
        control->SetExpression(expression.get());
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Неизвестный тип элемента выражения [11]");
    }
    EXPECT_EQ(control->ItemCount(), 1);  // the items read before it stay
    EXPECT_EQ(control->EditDepth(), 0);
    EXPECT_FALSE(control->PaintSuspended());
}

TEST_F(ExpEditorControlTest, CollapsedGroupsFoldAgainAndStoreTheirElements) {
    Add<TDecorationExprElement>()->FText = "a";
    Symbol(symLBrace, true, "Сумма");
    Add<TDecorationExprElement>()->FText = "b";
    Symbol(symLBrace);
    Symbol(symRBrace);
    Symbol(symRBrace);
    Add<TDecorationExprElement>()->FText = "c";
    const auto original = expression->ToBinary();
    control->SetExpression(expression.get());
    ASSERT_EQ(control->ItemCount(), 3);
    auto* group = dynamic_cast<TGroupItem*>(control->Item(1));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetElements().Count(), 5);
    EXPECT_EQ(group->text, "Сумма");
    EXPECT_EQ(control->ToBinary(), original);
    EXPECT_FALSE(control->CanUndo());
}

TEST_F(ExpEditorControlTest, StoreItemsChecksItsRange) {
    Add<TDecorationExprElement>();
    Add<TDecorationExprElement>();
    control->SetExpression(expression.get());
    TMemoryTaggedWriter writer;
    for (auto [start, finish] : {std::pair{-1, 0}, {1, 0}, {0, 2}}) {
        EXPECT_THROW(control->StoreItems(start, finish, writer), EAssertionFailed) << start << finish;
    }
    control->StoreItems(1, 1, writer);
    TUniversalExpression one(nullptr, kernel);
    one.LoadFromBinary(writer.ToByteArray());
    EXPECT_EQ(one.Elements().Count(), 1);
    TExpressionEditorControl fresh;
    EXPECT_THROW(fresh.GetExpression(&one), EAssertionFailed);
}

TEST_F(ExpEditorControlTest, GetExpressionIntoTheOwnAndAnotherExpression) {
    Add<TDecorationExprElement>()->FText = "x";
    Add<TOperationExprElement>();
    control->SetExpression(expression.get());
    TUniversalExpression other(nullptr, kernel);
    other.Elements().Add(new TDecorationExprElement(kernel, &other));
    control->SetModified(true);
    control->GetExpression(&other);
    EXPECT_FALSE(control->IsModified());
    EXPECT_EQ(other.ToBinary(), expression->ToBinary());
    control->GetExpression(expression.get());
    EXPECT_EQ(expression->Elements().Count(), 2);
    EXPECT_EQ(other.ToBinary(), expression->ToBinary());
}

// The offset of the first byte where the two differ; -1 when they are equal.
long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a == b) return -1;
    auto [pa, pb] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return pa - a.begin();
}

// Thirty expressions of every kind, several lines and folded groups, from a fixed seed.
std::vector<uint8_t> MakeStoredExpression(ComPtr<IKivoraKernel> kernel, unsigned seed) {
    std::mt19937 random(seed);
    TUniversalExpression e(nullptr, kernel);
    auto add = [&](TBaseExprElement* element) {
        element->SetSameIsPrev(!e.Elements().IsEmpty() && random() % 4 != 0);
        element->SetName(random() % 3 == 0 ? "имя" + std::to_string(seed) : "");
        e.Elements().Add(element);
    };
    const int count = 3 + static_cast<int>(random() % 25);
    for (int i = 0; i < count; ++i) {
        switch (random() % 11) {
            case 0: {
                auto* f = new TFieldExprElement(kernel, &e);
                f->FDatasourceID = 1;
                f->FFieldPath = {static_cast<int32_t>(random() % 3 + 1), 2};
                add(f);
                break;
            }
            case 1: {
                auto* c = new TConstantExprElement(kernel, &e);
                c->SetDataType(random() % 2 ? 2 : 3);
                if (c->DataType() == 2)
                    c->SetNumberValue(static_cast<double>(random() % 1000) / 8);
                else
                    c->SetTextValue("текст");
                add(c);
                break;
            }
            case 2: {
                auto* g = new TGlobalConstantExprElement(kernel, &e);
                g->FGlobalConstID = static_cast<int32_t>(random() % 9);
                add(g);
                break;
            }
            case 3: {
                auto* p = new TParamExprElement(kernel, &e);
                p->FParamID = static_cast<int32_t>(random() % 9);
                add(p);
                break;
            }
            case 4: {
                auto* f = new TFunctionExprElement(kernel, &e);
                f->FFuncID = static_cast<int32_t>(random() % 5);
                if (random() % 2) f->_args = {1, 2, 3};
                add(f);
                break;
            }
            case 5: {
                auto* o = new TOperationExprElement(kernel, &e);
                o->FOperationKind = static_cast<TUEOperation>(random() % 20);
                o->mRangeAny = random() % 2;
                add(o);
                break;
            }
            case 6: {
                // A bracketed stretch, folded now and then, with something inside.
                auto* open = new TSymbolExprElement(kernel, &e);
                open->FCaption = random() % 2 ? "группа" : "";
                open->FIsCollapsed = !open->FCaption.empty() && random() % 2;
                add(open);
                auto* inner = new TDecorationExprElement(kernel, &e);
                inner->FText = "в";
                add(inner);
                auto* close = new TSymbolExprElement(kernel, &e);
                close->FValue = symRBrace;
                add(close);
                break;
            }
            case 7: {
                auto* s = new TSymbolExprElement(kernel, &e);
                s->FValue = symComma;
                add(s);
                break;
            }
            case 8: {
                auto* d = new TDecorationExprElement(kernel, &e);
                d->FText = "  ";
                add(d);
                break;
            }
            case 9: {
                auto* in = new TInsertExprElement(kernel, &e);
                in->FValue = "/*вставка*/";
                add(in);
                break;
            }
            default: {
                auto* d = new TDatasourcePropertyExprElement(kernel, &e);
                d->_datasourceId = 1;
                d->_propId = static_cast<int32_t>(random() % 4);
                add(d);
            }
        }
    }
    return e.ToBinary();
}

TEST_F(ExpEditorControlTest, ThirtyStoredExpressionsComeBackByteForByte) {
    AddField(1, "Товар", 3);
    AddField(2, "Цена", 2);
    int folded = 0;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        const auto stored = MakeStoredExpression(kernel, seed);
        expression->LoadFromBinary(stored);
        control->SetExpression(expression.get());
        for (int i = 0; i < control->ItemCount(); ++i) folded += dynamic_cast<TGroupItem*>(control->Item(i)) != nullptr;
        EXPECT_EQ(FirstDifference(control->ToBinary(), stored), -1) << seed;
        TUniversalExpression target(nullptr, kernel);
        control->GetExpression(&target);
        EXPECT_EQ(FirstDifference(target.ToBinary(), stored), -1) << seed;
    }
    EXPECT_GT(folded, 2);  // the table does hold folded groups
}

TEST_F(ExpEditorControlTest, AnExpressionOfEveryKindLooksAsStored) {
    kernel->components["format_manager"] = CreateStandInFormatManager();
    AddField(1, "Товар", 3, "Склад.Товар");
    AddField(2, "Дата поставки", 4, "Накладная.Поставка.Дата поставки", 401);
    TConstDescriptor d;
    d.title = "Ставка НДС";
    d.data_type = 2;
    kernel->consts->consts[5] = d;
    TParametersList params(nullptr, kernel);
    PParamDescriptor p = params.Add(true);
    p->Caption = "Период";
    provider->parameters = &params;
    control->Settings().TextInsertIcon = 77;

    auto* f1 = Add<TFieldExprElement>();
    f1->FDatasourceID = 1;
    f1->FFieldPath = {1};
    Add<TOperationExprElement>()->FOperationKind = opEqual;
    Add<TConstantExprElement>()->SetTextValue("гвозди");
    Add<TOperationExprElement>(false)->FOperationKind = opAnd;
    auto* f2 = Add<TFieldExprElement>(false);
    f2->FDatasourceID = 1;
    f2->FFieldPath = {2};
    auto* more = Add<TOperationExprElement>();
    more->FOperationKind = opMoreEqual;
    more->mOperationRange = opDateRangeMY;
    more->mRangeAny = true;
    auto* date = Add<TConstantExprElement>();
    date->SetDataType(4);
    date->SetDateTimeValue(45400.5);
    Add<TOperationExprElement>(false)->FOperationKind = opOr;
    Add<TGlobalConstantExprElement>();
    Add<TOperationExprElement>()->FOperationKind = opStartWith;
    Add<TParamExprElement>()->FParamID = p->ID;
    Add<TOperationExprElement>(false)->FOperationKind = opNo;
    Add<TFunctionExprElement>()->FFuncID = 1;
    Symbol(symLBrace);
    auto* boolean = Add<TConstantExprElement>();
    boolean->SetDataType(7);
    boolean->SetBooleanValue(true);
    Symbol(symComma);
    auto* colour = Add<TConstantExprElement>();
    colour->SetDataType(kExprColorType);
    colour->SetNumberValue(0x0000FF);
    Symbol(symRBrace);
    Add<TDecorationExprElement>()->FText = "  ";
    Add<TInsertExprElement>()->FValue = "/*sql*/";
    Symbol(symLBrace, true, "Итог");
    Add<TDatasourcePropertyExprElement>()->_propId = 3;
    Symbol(symRBrace);
    auto* missing = Add<TFieldExprElement>(false);
    missing->FDatasourceID = 1;
    missing->FFieldPath = {9};
    control->SetExpression(expression.get());
    auto* g = static_cast<TGlobalConstantExprElement*>(expression->Elements().GetElement(8));
    g->FGlobalConstID = 5;
    for (int i = 0; i < control->ItemCount(); ++i)
        if (auto* item = dynamic_cast<TProxyRVLabelItemInfo*>(control->Item(i))) item->Refresh();
    dynamic_cast<TProxyRVLabelItemInfo*>(control->Item(1))->SetError("Ошибка");
    dynamic_cast<TProxyRVLabelItemInfo*>(control->Item(2))->selected = true;
    dynamic_cast<TProxyRVLabelItemInfo*>(control->Item(4))->current = true;
    control->SetCaretAtEnd();
    control->Reformat();

    QImage shot(640, 240, QImage::Format_ARGB32);
    shot.fill(Qt::white);
    {
        QPainter painter(&shot);
        control->PaintDocument(painter, shot.rect());
    }
    EXPECT_EQ(test::GoldenImageDifference(shot, QStringLiteral("expr/editor-every-kind.png")), 0)
        << "KIV_WRITE_GOLDEN=1 writes the golden image to review";
    provider->parameters = nullptr;
}

TEST_F(ExpEditorControlTest, WhatTheItemsAsk) {
    EXPECT_FALSE(control->IsSimpleProprties());
    EXPECT_EQ(control->GetParametersList(), nullptr);
    TParametersList params(nullptr, kernel);
    provider->parameters = &params;
    EXPECT_EQ(control->GetParametersList(), &params);
    provider->parameters = nullptr;
    TExpressionEditorControl bare;
    EXPECT_EQ(bare.GetParametersList(), nullptr);

    // The format manager is asked for once.
    EXPECT_EQ(control->GetFormatManager(), nullptr);
    kernel->components["format_manager"] = CreateStandInFormatManager();
    EXPECT_EQ(control->GetFormatManager(), nullptr);
    TExpressionEditorControl late;
    late.Init(kernel);
    EXPECT_NE(late.GetFormatManager(), nullptr);

    TUEFunctionInfo a, b, c;
    a.ID = 1;
    a.caption = "Округлить";
    b.ID = 2;
    b.caption = "Максимум";
    c.ID = 1;
    c.caption = "Второй";
    control->AddFunctions({a, b}, "Математические", 5, true, false, false);
    control->AddFunctions({c}, "Прочие", 0, false, true, true);
    TUEFunctionInfo info;
    EXPECT_TRUE(control->GetFunctionInfo(1, info));
    EXPECT_EQ(info.caption, "Округлить");
    EXPECT_FALSE(control->GetFunctionInfo(3, info));
    EXPECT_EQ(control->GetFunctionCaption(2), "Максимум");
    EXPECT_EQ(control->GetFunctionCaption(3), "");
    TUEFunctionsInfo all;
    control->GetFunctionsArray(all);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].caption, "Второй");
    EXPECT_TRUE(control->Functions()[0].isSubmenu);
    EXPECT_TRUE(control->Functions()[1].isButton);

    TUEFunctionsInfo props{a};
    control->SetDatasourceProps(props);
    props[0].caption = "изменено";
    EXPECT_EQ(control->GetDatasourceProps()[0].caption, "Округлить");
}

TEST_F(ExpEditorControlTest, EditsLiftReadOnlyAndCountChanges) {
    std::vector<std::string> events;
    QObject::connect(control.get(), &TExpressionEditorControl::selectItem, [&] { events.push_back("select"); });
    QObject::connect(control.get(), &TExpressionEditorControl::endEdit, [&] { events.push_back("end"); });
    control->SetReadOnly(true);
    control->BeginEdit();
    EXPECT_FALSE(control->ReadOnly());
    control->BeginEdit();
    control->InsertItem(std::make_unique<TSymbolItem>(control.get()));
    control->EndEdit();
    EXPECT_FALSE(control->ReadOnly());
    EXPECT_TRUE(events.empty());
    control->EndEdit();
    EXPECT_TRUE(control->ReadOnly());
    EXPECT_EQ(events, (std::vector<std::string>{"select", "end"}));
    const uint32_t before = control->ChangeNo();
    control->SetModified(true);
    control->SetModified(false);
    EXPECT_EQ(control->ChangeNo(), before + 1);
}

TEST_F(ExpEditorControlTest, PopupAndMenuHelpers) {
    ASSERT_NE(control->PopupMenu(), nullptr);
    QMenu* mine = control->PopupMenu();
    control->Init(kernel);
    EXPECT_EQ(control->PopupMenu(), mine);  // kept

    Add<TOperationExprElement>();
    control->SetExpression(expression.get());
    control->SetCaret(0, 0);
    emit control->popupAboutToShow();
    const auto actions = mine->actions();
    ASSERT_GE(actions.size(), 4);
    ASSERT_NE(actions[0]->menu(), nullptr);
    EXPECT_EQ(actions[0]->menu()->title(), QString("Изменить на ..."));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2], control->UndoAction());
    EXPECT_FALSE(control->UndoAction()->isEnabled());

    int clicked = 0;
    QAction* item = control->createItem(
        control.get(), "Пункт", 109, [&](QAction* a) { clicked = a->data().toInt(); }, 7);
    EXPECT_EQ(item->toolTip(), QString("Пункт"));
    EXPECT_FALSE(item->icon().isNull());
    item->trigger();
    EXPECT_EQ(clicked, 7);
    QAction* noImage = control->createItem(control.get(), "Без", 0, nullptr);
    EXPECT_TRUE(noImage->icon().isNull());
    QMenu* sub = control->createSubMenu(control.get(), "Добавить", 203);
    EXPECT_EQ(sub->title(), QString("Добавить"));
    EXPECT_FALSE(sub->icon().isNull());
    QToolBar* bar = control->CreateToolbar();
    EXPECT_EQ(bar->iconSize(), QSize(24, 24));
}

}  // namespace
}  // namespace kiv
