/*
 * Exercises the expression editor control from loading and storing through typing, clipboard,
 * brackets, folding, conditions, menus and drops. The usual path is to add elements to the
 * fixture's expression, hand it over with SetExpression, act on the control, and compare either
 * the text from Describe or the stored bytes. Items typed or pasted into the control do not appear
 * in the fixture's expression, while elements added to that expression stay there, so tests that
 * load again clear it first. Elements added after SetExpression reach the control with the next
 * SetExpression call.
 */
#include "rtl/core/expr/ExpEditorControl.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QTest>
#include <random>

#include "../../../support/GoldenBytes.h"
#include "../../../support/GoldenFonts.h"
#include "../../../support/GoldenImage.h"
#include "EditorFakes.h"
#include "rtl/standins/FormatManager.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using test::EditorFixture;

class ExpEditorControlTest : public ::testing::Test, public EditorFixture {
protected:
    template <class E>
    E* Add(bool sameIsPrev = true) {
        auto* e = NewElement<E>();
        // The first element cannot continue a line, so the flag is forced to false while the list
        // is empty. With the default argument three calls give false, true, true; Add(false)
        // starts a new line anywhere.
        e->SetSameIsPrev(sameIsPrev && !expression->Elements().IsEmpty());
        expression->Elements().Add(e);
        return e;
    }
    // The collapsed flag and the caption matter on an opening bracket: loading a collapsed one
    // folds everything up to its matching closing bracket into one group item that shows the
    // caption.
    TSymbolExprElement* Symbol(TUESymbol value, bool collapsed = false, std::string caption = {}) {
        auto* e = Add<TSymbolExprElement>();
        e->FValue = value;
        e->FIsCollapsed = collapsed;
        e->FCaption = std::move(caption);
        return e;
    }
};

// The visible entries of a menu or toolbar by caption, separators as "-".
std::vector<std::string> Captions(QWidget* root) {
    std::vector<std::string> out;
    for (QAction* a : root->actions())
        if (a->isVisible()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return out;
}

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
    // Fifteen styles are numbered 0 to 14, and the table above covers the last nine, 6 to 14.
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
    // The underline has a colour of its own, so text in style 14 stays black above an
    // error-coloured dashed line.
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
    // Set before the load so that the check for an unmodified control further down proves
    // SetExpression clears the flag, and does not merely find it unset.
    control->SetModified(true);
    control->SetExpression(expression.get());
    ASSERT_EQ(control->ItemCount(), 12);
    // Four element kinds share one item class: field, global constant, parameter and data source
    // property all become TArgumentItem, at positions 0, 9, 10 and 11. A new element kind needs
    // its place in this mapping as well as in the loader.
    const std::vector<const std::type_info*> kinds = {
        &typeid(TArgumentItem), &typeid(TOperationItem), &typeid(TConstantItem), &typeid(TOperationItem),
        &typeid(TFunctionItem), &typeid(TSymbolItem),    &typeid(TSymbolItem),   &typeid(TDecorationItem),
        &typeid(TInsertItem),   &typeid(TArgumentItem),  &typeid(TArgumentItem), &typeid(TArgumentItem)};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(typeid(*control->Item(i)), *kinds[static_cast<size_t>(i)]) << i;
        auto* item = dynamic_cast<TProxyRVLabelItemInfo*>(control->Item(i));
        // The item holds the very element object of the expression, not a copy. Changing the
        // element later is therefore visible to the item once it is refreshed, which the golden
        // image test relies on.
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
    // The kind decides which item a load creates, and its number is the 11 in the expected error
    // text.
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
    // The load throws in the middle of its work, so these two checks make sure the edit depth and
    // the paint suspension are unwound on the way out. A depth left at 1 would keep later edits
    // from ever finishing, and a suspended control would stop painting.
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
    // Seven elements become three items: "a", the group, "c". Brackets are matched by depth, so
    // the first closing bracket ends the inner pair and the second ends the group, which leaves
    // five elements inside it: "(", "b", "(", ")", ")".
    ASSERT_EQ(control->ItemCount(), 3);
    auto* group = dynamic_cast<TGroupItem*>(control->Item(1));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetElements().Count(), 5);
    EXPECT_EQ(group->text, "Сумма");
    // Storing writes a group as the elements it holds, the collapsed flag included, so folding
    // leaves no trace in the bytes.
    EXPECT_EQ(control->ToBinary(), original);
    EXPECT_FALSE(control->CanUndo());
}

TEST_F(ExpEditorControlTest, StoreItemsChecksItsRange) {
    Add<TDecorationExprElement>();
    Add<TDecorationExprElement>();
    control->SetExpression(expression.get());
    TMemoryTaggedWriter writer;
    // Both ends of the range are inclusive. With two items the accepted ranges satisfy 0 <= start
    // <= finish <= 1, and each pair here breaks one part of that: a negative start, a finish
    // before the start, a finish past the last item.
    for (auto [start, finish] : {std::pair{-1, 0}, {1, 0}, {0, 2}}) {
        EXPECT_THROW(control->StoreItems(start, finish, writer), EAssertionFailed) << start << finish;
    }
    // The writer is the one the rejected calls received, so finding a single element afterwards
    // also shows that those calls threw before writing anything.
    control->StoreItems(1, 1, writer);
    TUniversalExpression one(nullptr, kernel);
    one.LoadFromBinary(writer.ToByteArray());
    EXPECT_EQ(one.Elements().Count(), 1);
    TExpressionEditorControl fresh;
    // A control that was given no expression refuses to hand one out.
    EXPECT_THROW(fresh.GetExpression(&one), EAssertionFailed);
}

TEST_F(ExpEditorControlTest, GetExpressionIntoTheOwnAndAnotherExpression) {
    Add<TDecorationExprElement>()->FText = "x";
    Add<TOperationExprElement>();
    control->SetExpression(expression.get());
    TUniversalExpression other(nullptr, kernel);
    // The target starts with an element of its own, so equal bytes afterwards show that
    // GetExpression replaces the content and does not append to it.
    other.Elements().Add(new TDecorationExprElement(kernel, &other));
    control->SetModified(true);
    control->GetExpression(&other);
    EXPECT_FALSE(control->IsModified());
    EXPECT_EQ(other.ToBinary(), expression->ToBinary());
    // Source and target are the same expression here. The items' elements must survive the
    // replacement of the list they came from; clearing it too early would lose both of them.
    control->GetExpression(expression.get());
    EXPECT_EQ(expression->Elements().Count(), 2);
    EXPECT_EQ(other.ToBinary(), expression->ToBinary());
}

// The offset of the first byte where the two differ; -1 when they are equal.
long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a == b) return -1;
    // The overload with both end iterators stops at the shorter input. When one vector is a prefix
    // of the other, as with {1, 2} and {1, 2, 3}, the result is the shorter length, here 2.
    auto [pa, pb] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return pa - a.begin();
}

// Thirty expressions of every kind, several lines and folded groups, from a fixed seed.
std::vector<uint8_t> MakeStoredExpression(ComPtr<IKivoraKernel> kernel, unsigned seed) {
    // The engine's sequence is fixed by the C++ standard, and the draws are reduced with % because
    // the standard distributions may differ between libraries. A seed thus names the same
    // expression everywhere, and adding or removing one draw changes everything generated after
    // it.
    std::mt19937 random(seed);
    TUniversalExpression e(nullptr, kernel);
    auto add = [&](TBaseExprElement* element) {
        // For the first element the && stops before the draw, so it takes one number less from the
        // engine than the others. Later elements continue the line three times out of four on
        // average.
        element->SetSameIsPrev(!e.Elements().IsEmpty() && random() % 4 != 0);
        element->SetName(random() % 3 == 0 ? "имя" + std::to_string(seed) : "");
        e.Elements().Add(element);
    };
    // Counts rounds, not elements: 3 to 27 of them. A bracketed stretch adds three elements in one
    // round, so the result may hold up to 81.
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
                // Type 2 gets a number in eighths, up to 999 / 8 = 124.875. Such values are exact
                // in a double, so no rounding can enter a comparison of bytes.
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
                // FValue is left at the element's default, which serves as the opening bracket;
                // the closing one below has to set its symbol.
                open->FCaption = random() % 2 ? "группа" : "";
                // Without a caption the bracket stays unfolded and the second draw is skipped, so
                // a collapsed bracket made here has a caption to show.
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
    // Counts group items over all seeds, because the byte comparison would pass just as well if no
    // bracket ever folded.
    int folded = 0;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        const auto stored = MakeStoredExpression(kernel, seed);
        expression->LoadFromBinary(stored);
        control->SetExpression(expression.get());
        for (int i = 0; i < control->ItemCount(); ++i) folded += dynamic_cast<TGroupItem*>(control->Item(i)) != nullptr;
        // The bytes are checked along two ways out of the control: stored directly here, and
        // through GetExpression into a separate expression below. The seed is printed so that a
        // failing expression can be built again alone.
        EXPECT_EQ(FirstDifference(control->ToBinary(), stored), -1) << seed;
        TUniversalExpression target(nullptr, kernel);
        control->GetExpression(&target);
        EXPECT_EQ(FirstDifference(target.ToBinary(), stored), -1) << seed;
    }
    EXPECT_GT(folded, 2);  // the table does hold folded groups
}

TEST_F(ExpEditorControlTest, AnExpressionOfEveryKindLooksAsStored) {
    // Has to succeed before anything is laid out. Text widths and glyph shapes depend on the font,
    // and the picture is compared without tolerance.
    ASSERT_TRUE(test::UseGoldenFonts());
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
    // The provider now points at a local object, so the pointer is taken back at the end of the
    // test before the list goes out of scope.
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
    // No field 9 was added to the fixture, so this element puts a field that cannot be resolved
    // into the picture.
    auto* missing = Add<TFieldExprElement>(false);
    missing->FDatasourceID = 1;
    missing->FFieldPath = {9};
    control->SetExpression(expression.get());
    // Element 8 is the global constant, added without an id. It gets id 5 after the load, and
    // since item and element are shared, the Refresh loop below is enough to bring the new title
    // into the item.
    auto* g = static_cast<TGlobalConstantExprElement*>(expression->Elements().GetElement(8));
    g->FGlobalConstID = 5;
    for (int i = 0; i < control->ItemCount(); ++i)
        if (auto* item = dynamic_cast<TProxyRVLabelItemInfo*>(control->Item(i))) item->Refresh();
    // The states are set directly on items 1, 2 and 4: the equals operation, the text constant and
    // the second field. Their positions match the elements' because the folded group comes later
    // in the document.
    dynamic_cast<TProxyRVLabelItemInfo*>(control->Item(1))->SetError("Ошибка");
    dynamic_cast<TProxyRVLabelItemInfo*>(control->Item(2))->selected = true;
    dynamic_cast<TProxyRVLabelItemInfo*>(control->Item(4))->current = true;
    control->SetCaretAtEnd();
    // Refreshed captions can have other widths than the loaded ones, so the lines are laid out
    // again before painting.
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

// The inspector's selection is the current item alone; a reformat keeps the caret's place.
TEST_F(ExpEditorControlTest, TheInspectableItemAndUpdateView) {
    expression->Elements().Clear();
    control->SetExpression(expression.get());
    // Starts with a null entry to show that the call replaces the list's content. An empty
    // document must leave it empty, and later the one current item must stand alone in it.
    std::vector<IInspectable*> items{nullptr};
    control->GetInspectableItems(items);
    EXPECT_TRUE(items.empty()) << "an empty document offers nothing";
    control->AddOperationItem(opPlus);
    control->AddOperationItem(opMinus);
    control->AddOperationItem(opMulti);
    control->SetCaret(1, 0);
    control->GetInspectableItems(items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], dynamic_cast<IInspectable*>(control->Item(control->GetCurItemNo())));
    ComPtr<IObjectInspectorSelection> selection =
        ComPtr<IUnknown>(static_cast<IObjectInspectorSelection*>(control.get())).As<IObjectInspectorSelection>();
    EXPECT_NE(selection, nullptr);
    // The linear caret is one number for the whole document, so comparing it before and after
    // UpdateView needs no knowledge of items or offsets.
    control->SetLinearCaret(2);
    control->UpdateView();
    EXPECT_EQ(control->LinearCaret(), 2);
}

TEST_F(ExpEditorControlTest, WhatTheItemsAsk) {
    EXPECT_FALSE(control->IsSimpleProprties());
    EXPECT_EQ(control->GetParametersList(), nullptr);
    TParametersList params(nullptr, kernel);
    provider->parameters = &params;
    EXPECT_EQ(control->GetParametersList(), &params);
    provider->parameters = nullptr;
    // Without Init there is no provider to ask, and the answer is null rather than a failure.
    TExpressionEditorControl bare;
    EXPECT_EQ(bare.GetParametersList(), nullptr);

    // The format manager is asked for once.
    EXPECT_EQ(control->GetFormatManager(), nullptr);
    kernel->components["format_manager"] = CreateStandInFormatManager();
    // The first lookup found nothing, and that result is kept too: registering the component
    // afterwards changes nothing for this control. A manager has to be in the kernel before the
    // first request, as it is for the control created next.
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
    // Id 1 occurs in both groups, and the lookup returns the one added first, "Округлить".
    // GetFunctionsArray drops no duplicates, so it lists all three entries, with "Второй" last.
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
    // Changes the caller's list after the call. The control still answers "Округлить", so it works
    // on its own copy.
    props[0].caption = "изменено";
    EXPECT_EQ(control->GetDatasourceProps()[0].caption, "Округлить");
}

TEST_F(ExpEditorControlTest, EditsLiftReadOnlyAndCountChanges) {
    std::vector<std::string> events;
    QObject::connect(control.get(), &TExpressionEditorControl::selectItem, [&] { events.push_back("select"); });
    QObject::connect(control.get(), &TExpressionEditorControl::endEdit, [&] { events.push_back("end"); });
    control->SetReadOnly(true);
    // Edits nest. The outermost BeginEdit lifts read-only, the inner pair changes nothing visible,
    // and the last EndEdit restores read-only and emits selectItem before endEdit. Code that
    // listens to endEdit can count on the selection having been announced.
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
    // Setting the flag counts as a change and clearing it does not, so the two calls raise the
    // number by one.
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
    // The item's entries first, then the commands, twice the same.
    for (int round = 0; round < 2; ++round) {
        // Each showing puts the current item's entries in front of the fixed commands. Entries
        // left from the previous showing would appear a second time in round two.
        emit control->popupAboutToShow();
        EXPECT_EQ(Captions(mine),
                  (std::vector<std::string>{"Изменить на ...", "-", "Добавить условие", "Добавить аргумент",
                                            "Добавить константу", "Добавить операцию", "-", "Отменить", "Повторить",
                                            "-", "Копировать", "Вставить", "-", "Переместить влево",
                                            "Переместить вправо", "-", "Добавить скобки", "Группировка элементов"}));
    }
    EXPECT_FALSE(control->UndoAction()->isEnabled());

    int clicked = 0;
    // The last argument travels as the action's data, and the handler receives the action itself,
    // which lets one handler serve many entries. The caption doubles as the tooltip.
    QAction* item = control->createItem(
        control.get(), "Пункт", 109, [&](QAction* a) { clicked = a->data().toInt(); }, 7);
    EXPECT_EQ(item->toolTip(), QString("Пункт"));
    EXPECT_FALSE(item->icon().isNull());
    item->trigger();
    EXPECT_EQ(clicked, 7);
    // Image number 0 means no icon, and a null handler is accepted for an entry that does nothing
    // itself.
    QAction* noImage = control->createItem(control.get(), "Без", 0, nullptr);
    EXPECT_TRUE(noImage->icon().isNull());
    QMenu* sub = control->createSubMenu(control.get(), "Добавить", 203);
    EXPECT_EQ(sub->title(), QString("Добавить"));
    EXPECT_FALSE(sub->icon().isNull());
    QToolBar* bar = control->CreateToolbar();
    EXPECT_EQ(bar->iconSize(), QSize(24, 24));
}

// ---- the control at work

// The items written back: an operation as its shortcut's table name, a symbol as its character,
// other kinds by letter (a argument, c constant, f function, d decoration, i insert, g group), a
// new line as "|".
std::string Describe(TExpressionEditorControl& control) {
    std::string out;
    for (int i = 0; i < control.ItemCount(); ++i) {
        TSurfaceItem* item = control.Item(i);
        // The first item gets no separator, whatever its line flag says. Example: a field and a
        // plus on one line followed by an "and" on the next give "a op0 | op10".
        if (i > 0) out += item->SameAsPrev ? " " : " | ";
        // The number is the operation's enum value, for instance 0 for opPlus, 1 for opMinus, 9
        // for opEqual and 10 for opAnd. A symbol that is neither bracket is written as a comma,
        // and a decoration carries the length of its text, so two spaces give "d2".
        if (auto* op = dynamic_cast<TOperationItem*>(item))
            out += "op" + std::to_string(op->GetOperation());
        else if (auto* symbol = dynamic_cast<TSymbolItem*>(item))
            out += symbol->GetSymbol() == symLBrace ? "(" : symbol->GetSymbol() == symRBrace ? ")" : ",";
        else if (dynamic_cast<TArgumentItem*>(item))
            out += "a";
        else if (dynamic_cast<TConstantItem*>(item))
            out += "c";
        else if (dynamic_cast<TFunctionItem*>(item))
            out += "f";
        else if (auto* d = dynamic_cast<TDecorationItem*>(item))
            out += "d" + std::to_string(d->GetValue().size());
        else if (dynamic_cast<TInsertItem*>(item))
            out += "i";
        else if (dynamic_cast<TGroupItem*>(item))
            out += "g";
        else
            out += "?";
    }
    return out;
}

class ExpEditorControlWorkTest : public ExpEditorControlTest {
protected:
    void SetUp() override {
        AddField(1, "Товар", 3);
        // Stands in for the dialog: an argument added by a command is set to field 1 of data
        // source 1 at once, so no test waits for a user. Tests that need another outcome install
        // their own callback.
        control->SetOnDoTune([](TArgumentItem* item) { item->SetDatasourceField(1, {1}, 0); });
    }
    // Appends to what the expression already holds and then loads it all. Tests use this in two
    // ways: they clear first for a fresh start, or add a captioned bracket first and let Load
    // supply the rest. Everything added here continues the line, and a character other than "a",
    // "+", "(" and ")" becomes a comma.
    void Load(const std::string& symbols) {
        for (char c : symbols) {
            if (c == 'a') {
                auto* f = Add<TFieldExprElement>();
                f->FDatasourceID = 1;
                f->FFieldPath = {1};
            } else if (c == '+') {
                Add<TOperationExprElement>()->FOperationKind = opPlus;
            } else {
                Symbol(c == '(' ? symLBrace : c == ')' ? symRBrace : symComma);
            }
        }
        control->SetExpression(expression.get());
    }
};

TEST_F(ExpEditorControlWorkTest, TypedCharactersBecomeItems) {
    struct Case {
        const char* typed;
        std::string items;
    } cases[] = {
        {"!=", "op13"}, {"+=", "op0 op9"}, {">=", "op8"},
        {"<=", "op6"},  {"=", "op9"},      {"-*/%&|@", "op1 op2 op3 op4 op10 op11 op14"},
        {"(", "( )"},   {"((", "( ( )"},   {")", ")"},
        {",", ","},     {" ", "d1"},       {"xyz9", ""},
    };
    for (const Case& c : cases) {
        // The expression has no elements in this test, so loading it empties the control and
        // resets the modified flag between cases.
        control->SetExpression(expression.get());
        // Two characters that form one operation end as a single item, so "!=" gives op13, while
        // "+=" has no such meaning and stays op0 op9. "(" brings its closing partner, but the
        // second one of "((" stands right before a ")" and comes alone, hence "( ( )". Letters and
        // digits are ignored and leave the document unmodified.
        QTest::keyClicks(control.get(), QString::fromUtf8(c.typed));
        EXPECT_EQ(Describe(*control), c.items) << c.typed;
        EXPECT_EQ(control->IsModified(), !c.items.empty()) << c.typed;
    }
}

TEST_F(ExpEditorControlWorkTest, ABracketBeforeAClosingOneComesAlone) {
    Load(")");
    control->SetCaret(0, 0);
    QTest::keyClick(control.get(), '(');
    EXPECT_EQ(Describe(*control), "( )");
    // Typed into empty space, the caret lands between the pair.
    control->SetExpression(expression.get());
    expression->Elements().Clear();
    control->SetExpression(expression.get());
    // The plus shows where the caret went after the bracket pair was made: behind the pair the
    // result would read "( ) op0".
    QTest::keyClicks(control.get(), "(+");
    EXPECT_EQ(Describe(*control), "( op0 )");
}

TEST_F(ExpEditorControlWorkTest, KeysActOnTheItems) {
    struct Case {
        std::string loaded;
        // An item index and an offset within the item: 0 is in front of it, 1 behind it. {1, 0}
        // with Delete and {1, 1} with Backspace therefore both act on item 1.
        TSurfacePlace caret;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::string items;
        // False for a key that finds nothing to do, such as Ctrl+Left on the first item. Such a
        // key must leave the modified flag unset and emit no endEdit.
        bool changes = true;
    } cases[] = {
        {"a+", {0, 1}, Qt::Key_Tab, Qt::NoModifier, "a d2 op0"},
        {"a+a", {1, 0}, Qt::Key_Left, Qt::ControlModifier, "op0 a a"},
        {"a+a", {1, 0}, Qt::Key_Down, Qt::ControlModifier, "op0 a a"},
        {"a+(", {1, 0}, Qt::Key_Right, Qt::ControlModifier, "a ( op0"},
        {"a+(", {1, 0}, Qt::Key_Up, Qt::ControlModifier, "a ( op0"},
        {"a+(", {0, 0}, Qt::Key_Left, Qt::ControlModifier, "a op0 (", false},
        {"a()", {1, 0}, Qt::Key_Delete, Qt::NoModifier, "a"},
        {"a()", {1, 1}, Qt::Key_Backspace, Qt::NoModifier, "a"},
        {"a(a)", {1, 0}, Qt::Key_Delete, Qt::NoModifier, "a a )"},
        {"a+", {1, 1}, Qt::Key_Backspace, Qt::NoModifier, "a"},
        {"a+", {0, 1}, Qt::Key_Return, Qt::NoModifier, "a | op0"},
    };
    for (const Case& c : cases) {
        expression->Elements().Clear();
        Load(c.loaded);
        control->SetCaret(c.caret.item, c.caret.offset);
        int ends = 0;
        auto connection = QObject::connect(control.get(), &TExpressionEditorControl::endEdit, [&] { ++ends; });
        // Ctrl with Left or Down moves the item towards the start, with Right or Up towards the
        // end. Deleting a bracket takes its partner along when nothing stands between them, so
        // "a()" leaves "a"; with content inside just the one bracket goes, so "a(a)" leaves "a a
        // )".
        QTest::keyClick(control.get(), c.key, c.modifiers);
        // The handler holds a reference to this round's counter, which ends with the loop body, so
        // the connection must not outlive it.
        QObject::disconnect(connection);
        EXPECT_EQ(Describe(*control), c.items) << c.loaded << " " << c.key;
        EXPECT_EQ(control->IsModified(), c.changes) << c.loaded << " " << c.key;
        EXPECT_EQ(ends >= 1, c.changes) << c.loaded << " " << c.key;
    }
}

TEST_F(ExpEditorControlWorkTest, MovingKeepsEachPlacesLine) {
    expression->Elements().Clear();
    Load("a+");
    Add<TOperationExprElement>(false)->FOperationKind = opAnd;
    control->SetExpression(expression.get());
    ASSERT_EQ(Describe(*control), "a op0 | op10");
    control->SetCaret(2, 0);
    // The items at 1 and 2 change places, but the line break belongs to the position and not to
    // the item: "a op0 | op10" becomes "a op10 | op0". The caret goes along with the moved item,
    // from 2 to 1, and a single undo restores both order and lines.
    control->MoveLeftClick();
    EXPECT_EQ(Describe(*control), "a op10 | op0");
    EXPECT_EQ(control->Caret(), (TSurfacePlace{1, 0}));
    control->Undo();
    EXPECT_EQ(Describe(*control), "a op0 | op10");
    // Nothing moves past either end.
    control->SetCaret(0, 0);
    control->MoveLeftClick();
    control->SetCaret(2, 0);
    control->MoveRightClick();
    EXPECT_EQ(Describe(*control), "a op0 | op10");
}

TEST_F(ExpEditorControlWorkTest, TheCaretMarksBracketsAndTheirPartners) {
    expression->Elements().Clear();
    Load("((a)");
    auto label = [&](int i) { return dynamic_cast<TProxyRVLabelItemInfo*>(control->Item(i)); };
    // In "((a)" the inner bracket 1 pairs with 3, and bracket 0 has no partner. With the caret on
    // either half both are marked in the pair colour; on bracket 0 that bracket alone is marked,
    // in another colour. On the argument nothing is marked, so the colour of that row is not
    // compared.
    struct Case {
        int caret;
        std::vector<int> selected;
        TColor color;
    } cases[] = {
        {1, {1, 3}, 0x00FFFF},
        {3, {1, 3}, 0x00FFFF},
        {0, {0}, 0x80FF80},
        {2, {}, 0},
    };
    for (const Case& c : cases) {
        control->SetCaret(c.caret, 0);
        for (int i = 0; i < control->ItemCount(); ++i) {
            const bool selected = std::count(c.selected.begin(), c.selected.end(), i) > 0;
            EXPECT_EQ(label(i)->selected, selected) << c.caret << " " << i;
            EXPECT_EQ(label(i)->current, i == c.caret) << c.caret << " " << i;
            if (selected) {
                EXPECT_EQ(label(i)->selColor, c.color) << c.caret << " " << i;
            }
        }
    }
    // The partner of each bracket, from one pairing, matches the search.
    const std::vector<int>& partners = control->BracketPartners();
    // One entry per item, holding the partner's index. -1 stands both for an item that is no
    // bracket and for a bracket without a partner.
    EXPECT_EQ(partners, (std::vector<int>{-1, 3, -1, 1}));
    EXPECT_EQ(control->GetProperBracket(1, true), 3);
    EXPECT_EQ(control->GetProperBracket(0, true), -1);
    // Ctrl+] selects the partner.
    control->SetCaret(1, 0);
    QTest::keyClick(control.get(), Qt::Key_BracketRight, Qt::ControlModifier);
    int first = 0, last = 0;
    ASSERT_TRUE(control->SelectedItems(first, last));
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 3);
}

TEST_F(ExpEditorControlWorkTest, CtrlGSelectsTheElementOfTheId) {
    expression->Elements().Clear();
    Load("a+a");
    // Read from the item because the query expects an element id, which is not the item's position
    // in the document.
    const int32_t id = dynamic_cast<IExpEditorItem*>(control->Item(2))->GetID();
    for (auto [answer, ok, selected] : std::vector<std::tuple<QString, bool, int>>{
             {QString::number(id), true, 2}, {QString::number(id), false, -1}, {"x", true, -1}, {"9999", true, -1}}) {
        // The first case selects item 2. Without this the refused and unmatched answers after it
        // would still find that selection and not the expected -1.
        control->Deselect();
        QString caption, prompt;
        // Replaces the input prompt. The returned flag plays the part of OK or Cancel, and the
        // cases show that the selection needs both an accepted prompt and a number that belongs to
        // an element.
        control->SetInputQuery([&](const QString& c, const QString& p, QString& value) {
            caption = c;
            prompt = p;
            value = answer;
            return ok;
        });
        QTest::keyClick(control.get(), Qt::Key_G, Qt::ControlModifier);
        EXPECT_EQ(caption, QString("Переход к элементу"));
        EXPECT_EQ(prompt, QString("Введите ID элемента"));
        int first = -1, last = -1;
        const bool any = control->SelectedItems(first, last);
        EXPECT_EQ(any ? first : -1, selected) << answer.toStdString();
    }
}

TEST_F(ExpEditorControlWorkTest, CopiedItemsPasteAsNewElements) {
    expression->Elements().Clear();
    Load("a+a");
    // From the front of item 0 to the back of item 2, so all three items are selected whole.
    control->SetSelection({0, 0}, {2, 1});
    QTest::keyClick(control.get(), Qt::Key_C, Qt::ControlModifier);
    std::vector<uint8_t> block(4096);
    QBuffer buffer;
    GetClipboardMemoryStream(control->ClipboardFormat(), buffer);
    const QByteArray bytes = buffer.data();
    ASSERT_FALSE(bytes.isEmpty());
    TMemoryTaggedReader reader(bytes.constData(), bytes.size());
    std::vector<TBinTag> tags;
    while (TBinTag tag = reader.NextTag()) tags.push_back(tag);
    // Each copied item is a pair: its kind under tag 1, then its content as a stream under tag
    // 202. PasteItems reads the same sequence.
    EXPECT_EQ(tags, (std::vector<TBinTag>{1, 202, 1, 202, 1, 202}));

    std::set<int32_t> ids;
    // Collects the ids of the originals. After the paste an insertion into the same set succeeds
    // only for a new id, so the pasted items must differ from the originals and from each other.
    for (int i = 0; i < 3; ++i) ids.insert(dynamic_cast<IExpEditorItem*>(control->Item(i))->GetID());
    control->Deselect();
    control->SetCaretAtEnd();
    const uint32_t changes = control->ChangeNo();
    QTest::keyClick(control.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Describe(*control), "a op0 a a op0 a");
    // A paste counts one change per item, three here, not one for the whole block.
    EXPECT_EQ(control->ChangeNo(), changes + 3);
    for (int i = 3; i < 6; ++i)
        EXPECT_TRUE(ids.insert(dynamic_cast<IExpEditorItem*>(control->Item(i))->GetID()).second);

    // Cut takes the selection away; paste brings it back.
    control->SetSelection({3, 0}, {5, 1});
    QTest::keyClick(control.get(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Describe(*control), "a op0 a");
    QTest::keyClick(control.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Describe(*control), "a op0 a a op0 a");
    const std::vector<uint8_t> stored = control->ToBinary();
    TUniversalExpression copy(nullptr, kernel);
    copy.LoadFromBinary(stored);
    EXPECT_EQ(copy.Elements().Items().size(), 6u);
}

TEST_F(ExpEditorControlWorkTest, BadBlocksStopWithTheItemsBeforeThem) {
    // Writes one valid item in the clipboard's layout: the kind, then a stream with opMinus under
    // tag 4. It comes first in each block and is the "op1" that must remain after the failure.
    auto good = [](TMemoryTaggedWriter& w) {
        w.PutInt(1, eekOperation);
        TMemoryTaggedWriter e;
        e.PutInt(4, opMinus);
        w.PutStream(e);
    };
    struct Case {
        const char* name;
        std::function<void(TMemoryTaggedWriter&)> bad;
    } cases[] = {
        {"unknown kind",
         [](TMemoryTaggedWriter& w) {
             w.PutInt(1, 42);
             TMemoryTaggedWriter e;
             w.PutStream(e);
         }},
        {"short kind",
         [](TMemoryTaggedWriter& w) {
             // Two bytes under tag 1, where the valid item has the value written by PutInt.
             int16_t k = 6;
             w.PutRaw(1, &k, sizeof k);
         }},
        {"no stream", [](TMemoryTaggedWriter& w) { w.PutInt(1, eekOperation); }},
        {"other tag for the stream",
         [](TMemoryTaggedWriter& w) {
             w.PutInt(1, eekOperation);
             w.PutInt(7, 1);
         }},
    };
    for (const Case& c : cases) {
        expression->Elements().Clear();
        control->SetExpression(expression.get());
        TMemoryTaggedWriter w;
        good(w);
        c.bad(w);
        const std::vector<uint8_t> bytes = w.ToByteArray();
        TMemoryTaggedReader reader(bytes.data(), bytes.size());
        // The items are inserted while the block is being read, so the failure comes after the
        // valid one is already in the document. It stays there, and painting and edit depth must
        // be back to normal even though the call ended in an exception.
        EXPECT_ANY_THROW(control->PasteItems(reader)) << c.name;
        EXPECT_EQ(Describe(*control), "op1") << c.name;
        EXPECT_FALSE(control->PaintSuspended()) << c.name;
        EXPECT_EQ(control->EditDepth(), 0) << c.name;
    }
}

TEST_F(ExpEditorControlWorkTest, ABlockIsBounded) {
    TMemoryTaggedWriter w;
    // The <= writes one item more than the limit. The paste throws at that last one, and the
    // kMaxPasteItems items before it remain in the document.
    for (int i = 0; i <= TExpressionEditorControl::kMaxPasteItems; ++i) {
        w.PutInt(1, eelDecor);
        TMemoryTaggedWriter e;
        e.PutString(24, " ");
        w.PutStream(e);
    }
    const std::vector<uint8_t> bytes = w.ToByteArray();
    TMemoryTaggedReader reader(bytes.data(), bytes.size());
    EXPECT_ANY_THROW(control->PasteItems(reader));
    EXPECT_EQ(control->ItemCount(), TExpressionEditorControl::kMaxPasteItems);
}

TEST_F(ExpEditorControlWorkTest, ConditionsGoBehindTheOneAtTheCaret) {
    expression->Elements().Clear();
    control->SetExpression(expression.get());
    control->AddConditionButtonClick();
    EXPECT_EQ(Describe(*control), "a op9 c");
    auto* constant = dynamic_cast<TConstantItem*>(control->Item(2));
    ASSERT_NE(constant, nullptr);
    // The constant is linked to the operation it is compared by, and its type comes from the
    // chosen field: 3, as given to AddField in SetUp.
    EXPECT_EQ(constant->LinkOperation(), control->Item(1));
    EXPECT_EQ(constant->GetDatatype(), 3);
    EXPECT_EQ(control->Caret(), (TSurfacePlace{2, 0}));
    // The caret stands on the constant of the first condition, so the new one follows it. An "and"
    // on its own line joins them, which makes 3 + 1 + 3 = 7 items.
    control->AddConditionButtonClick();
    EXPECT_EQ(Describe(*control), "a op9 c | op10 | a op9 c");
    // An argument that stays empty adds nothing.
    control->SetOnDoTune([](TArgumentItem*) {});
    control->AddConditionButtonClick();
    EXPECT_EQ(control->ItemCount(), 7);
    // A pasted condition goes behind the one at the caret, joined by "and" on its own line; what
    // followed goes on after the pasted items.
    control->SetSelection({4, 0}, {6, 1});
    control->CopyToClipboard();
    control->Deselect();
    control->SetCaret(2, 0);
    control->PasteCondition();
    // The paste inserts four items behind item 2: a new "and" and the copied "a op9 c". The old
    // "and" now continues the pasted line instead of starting one, and the condition after it
    // keeps its own line, 11 items in all.
    EXPECT_EQ(Describe(*control), "a op9 c | op10 | a op9 c op10 | a op9 c");
}

TEST_F(ExpEditorControlWorkTest, AConditionOnANodeComparesWithNull) {
    AddField(2, "Узел", 10);
    control->SetOnDoTune([](TArgumentItem* item) { item->SetDatasourceField(1, {2}, 0); });
    control->AddConditionButtonClick();
    ASSERT_EQ(Describe(*control), "a op9 c");
    auto* constant = static_cast<TConstantItem*>(control->Item(2));
    // The constant takes over the field's type 10 and is null from the start, whereas the
    // condition on a field of type 3 makes an ordinary constant.
    EXPECT_EQ(constant->GetDatatype(), 10);
    EXPECT_TRUE(constant->GetIsNull());
}

TEST_F(ExpEditorControlWorkTest, AFunctionBringsItsBrackets) {
    expression->Elements().Clear();
    control->SetExpression(expression.get());
    control->AddFunctionItem(7);
    EXPECT_EQ(Describe(*control), "f ( )");
    // Offset 1 of item 1 is right behind the opening bracket, where the arguments are to be typed.
    EXPECT_EQ(control->Caret(), (TSurfacePlace{1, 1}));
    // In front of an existing "(" the new function uses the brackets that are there. Bringing its
    // own would give "f f ( ) ( )".
    control->SetCaret(1, 0);
    control->AddFunctionItem(8);
    EXPECT_EQ(Describe(*control), "f f ( )");
}

TEST_F(ExpEditorControlWorkTest, BracesGoAroundTheSelection) {
    expression->Elements().Clear();
    Load("a+a");
    control->SetSelection({0, 0}, {2, 1});
    control->AddBracesByBounds();
    EXPECT_EQ(Describe(*control), "( a op0 a )");
    int first = 0, last = 0;
    // The selection still covers the same three items, whose indexes moved from 0..2 to 1..3 when
    // the opening bracket went in before them.
    ASSERT_TRUE(control->SelectedItems(first, last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);
    // A selection that already starts with "(" is left alone.
    control->SetSelection({0, 0}, {2, 1});
    control->AddBracesByBounds();
    EXPECT_EQ(control->ItemCount(), 5);
}

TEST_F(ExpEditorControlWorkTest, ActionsFollowTheDocumentAndTheClipboard) {
    expression->Elements().Clear();
    // Added before Load, which appends "a)" to it. This gives the opening bracket a caption, which
    // Load's own brackets lack.
    Symbol(symLBrace, false, "Итог");
    Load("a)");
    // The clipboard is shared by the whole process and may hold items from an earlier test, which
    // would leave the paste action enabled.
    ClearClipboard();
    control->SetCaret(1, 0);
    control->RefreshActions();
    EXPECT_TRUE(control->GroupAction()->isEnabled());
    EXPECT_FALSE(control->GroupAction()->isChecked());
    EXPECT_FALSE(control->PasteAction()->isEnabled());
    EXPECT_FALSE(control->UndoAction()->isEnabled());
    // One action works both ways: it folds the brackets around the caret, and on a group, where it
    // shows as checked, it unfolds them again.
    control->GroupAction()->trigger();
    EXPECT_EQ(Describe(*control), "g");
    control->SetCaret(0, 0);
    control->RefreshActions();
    EXPECT_TRUE(control->GroupAction()->isChecked());
    control->GroupAction()->trigger();
    EXPECT_EQ(Describe(*control), "( a )");
    // Covers the single item 1, the argument inside the brackets. Copying it fills the clipboard,
    // and that enables the paste action at the next refresh.
    control->SetSelection({1, 0}, {1, 1});
    control->CopyAction()->trigger();
    control->RefreshActions();
    EXPECT_TRUE(control->PasteAction()->isEnabled());
    // A ")" cannot be grouped.
    control->SetCaret(2, 0);
    control->RefreshActions();
    EXPECT_FALSE(control->GroupAction()->isEnabled());
    int f1 = 0;
    control->SetOnF1Click([&] { ++f1; });
    QTest::keyClick(control.get(), Qt::Key_F1);
    EXPECT_EQ(f1, 1);
}

TEST_F(ExpEditorControlWorkTest, AGroupUnfoldsAgain) {
    expression->Elements().Clear();
    Symbol(symLBrace, false, "Итог");
    Load("a+a)");
    ASSERT_TRUE(control->CanGroup(2));
    int bracket = -1;
    // The optional second argument receives the index of the enclosing opening bracket, here 0,
    // which is the index GroupItems takes.
    EXPECT_TRUE(control->CanGroup(1, &bracket));
    EXPECT_EQ(bracket, 0);
    EXPECT_FALSE(control->CanGroup(4));
    control->GroupItems(0);
    EXPECT_EQ(Describe(*control), "g");
    // Stored and loaded, the group folds again.
    TUniversalExpression stored(nullptr, kernel);
    control->GetExpression(&stored);
    control->SetExpression(&stored);
    EXPECT_EQ(Describe(*control), "g");
    control->UngroupItems(0);
    EXPECT_EQ(Describe(*control), "( a op0 a )");
    // The document was freshly loaded before the group was opened, so this shows that unfolding
    // leaves no step on the undo list.
    EXPECT_FALSE(control->CanUndo());
}

TEST_F(ExpEditorControlWorkTest, TheToolbarsCommandsByOptions) {
    QWidget root;
    struct Case {
        TExprToolbarOptions options;
        bool grouping, argument, conditionsMenu, commands;
    } cases[] = {
        {62, true, true, false, true},
        {62 & ~(1u << etoGrouping), false, true, false, true},
        {62 & ~(1u << etoArguments), true, false, false, true},
        {1 | (1u << etoClear), false, false, false, false},
    };
    control->SetOperations(arithUniOperations | compareUniOperations);
    for (const Case& c : cases) {
        // etoClear makes the call empty the widget first. Without it the entries of the previous
        // case would remain and the checks for absent commands would fail.
        control->FillToolMenuItems(&root, c.options | (1u << etoClear));
        const std::vector<std::string> captions = Captions(&root);
        auto has = [&](const char* caption) { return std::count(captions.begin(), captions.end(), caption) > 0; };
        EXPECT_EQ(has("Группировка элементов"), c.grouping) << c.options;
        EXPECT_EQ(has("Добавить аргумент"), c.argument) << c.options;
        EXPECT_EQ(has("Добавить условие"), c.commands) << c.options;
        EXPECT_EQ(has("Добавить сравнение"), c.commands && (c.options & (1u << etoConditions))) << c.options;
        EXPECT_TRUE(has("Отменить")) << c.options;
        EXPECT_EQ(control->ToolbarOptions(), c.options | (1u << etoClear));
    }
    // The constants by type, the two of the look with etoGuiConstants.
    control->FillToolMenuItems(&root, 62);
    QMenu* constants = nullptr;
    for (QAction* a : root.actions())
        if (a->text() == QString("Добавить константу")) constants = a->menu();
    ASSERT_NE(constants, nullptr);
    EXPECT_EQ(Captions(constants),
              (std::vector<std::string>{"Дробное", "Строка", "Дата/время", "Логическое", "Цвет", "Начертание шрифта"}));
    // Entry 1 is "Строка". The new constant gets its type, 3, from the menu entry, without a
    // further question.
    constants->actions()[1]->trigger();
    EXPECT_EQ(Describe(*control), "c");
    EXPECT_EQ(static_cast<TConstantItem*>(control->Item(0))->GetDatatype(), 3);
}

TEST_F(ExpEditorControlWorkTest, FunctionGroupsAsButtonsSubmenusAndPlainEntries) {
    auto funcs = [](std::vector<std::pair<int32_t, int32_t>> idsAndKinds) {
        TUEFunctionsInfo out;
        for (auto [id, kind] : idsAndKinds) {
            TUEFunctionInfo f;
            f.ID = id;
            f.kind = static_cast<TUEFuncKind>(kind);
            f.caption = "Ф" + std::to_string(id);
            out.push_back(f);
        }
        return out;
    };
    QWidget root;
    control->FillToolMenuItems(&root, 62);
    // Captions skips invisible actions, so this passes if the function menu is present but hidden.
    for (const std::string& caption : Captions(&root))
        EXPECT_NE(caption, "Добавить функцию") << "hidden without groups";
    control->AddFunctions(funcs({{1, 0}, {2, 0}}), "Кнопка", 5, false, false, true);
    // The two functions differ in kind, which is what puts the separator between "Ф3" and "Ф4" in
    // the menu below.
    control->AddFunctions(funcs({{3, 0}, {4, 1}}), "Прямо", 0, false, true, false);
    control->AddFunctions(funcs({{5, 0}}), "Подменю", 0, true, true, false);
    // A button group without functions still gets its button, but a disabled one.
    control->AddFunctions({}, "Пустая", 0, false, false, true);
    control->Settings().TextInsertCaption = "Вставка текста";
    control->FillToolMenuItems(&root, 62 | (1u << etoClear));
    QAction* button = nullptr;
    QAction* empty = nullptr;
    QMenu* functions = nullptr;
    for (QAction* a : root.actions()) {
        // A filled button group is labelled with its first function, "Ф1", and not with the
        // group's caption "Кнопка". The empty group has no function to name and falls back on its
        // own caption.
        if (a->text() == QString("Ф1")) button = a;
        if (a->text() == QString("Пустая")) empty = a;
        if (a->text() == QString("Добавить функцию")) functions = a->menu();
    }
    ASSERT_NE(button, nullptr);
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(functions, nullptr);
    EXPECT_FALSE(empty->isEnabled());
    EXPECT_EQ(Captions(button->menu()), (std::vector<std::string>{"Ф1", "Ф2"}));
    // The first group's entries stand directly in the menu and the second group forms a submenu.
    // The text insert entry comes last and appears because a caption was set for it; separators
    // divide the three parts.
    EXPECT_EQ(Captions(functions), (std::vector<std::string>{"Ф3", "-", "Ф4", "-", "Подменю", "-", "Вставка текста"}));
    EXPECT_TRUE(functions->menuAction()->isEnabled());
    // Triggering the button itself, without opening its menu, inserts the group's first function,
    // brackets included.
    button->trigger();
    EXPECT_EQ(Describe(*control), "f ( )");
    EXPECT_EQ(static_cast<TFunctionItem*>(control->Item(0))->GetFunctionID(), 1);
}

TEST_F(ExpEditorControlWorkTest, OperationsInRadioGroups) {
    QWidget root;
    control->FillToolMenuWithOperations(&root, SetOf({opLess, opEqual, opAnd, opOr}));
    const auto actions = root.actions();
    // Two comparisons, a separator and two logical operations. The group index changes at the
    // separator and keeps the choices of the two parts independent.
    ASSERT_EQ(actions.size(), 5);
    EXPECT_TRUE(actions[2]->isSeparator());
    std::vector<int> groups;
    for (QAction* a : actions) {
        if (a->isSeparator()) continue;
        groups.push_back(a->property("groupIndex").toInt());
        EXPECT_TRUE(a->isCheckable());
        EXPECT_EQ(a->font().bold(), InOperations(logicUniOperations, a->data().toInt()));
    }
    EXPECT_EQ(groups, (std::vector<int>{1, 1, 2, 2}));
    // Logical operations show their short caption in bold with the translation as tooltip;
    // comparisons show the translation as the text itself.
    EXPECT_EQ(actions[3]->text(), QString::fromStdString(FindOperationInfo(opAnd)->caption));
    EXPECT_EQ(actions[3]->toolTip(), QString::fromStdString(FindOperationInfo(opAnd)->translation));
    // In the table's order ("Равно" before "Меньше"), captioned by the translation.
    EXPECT_EQ(actions[0]->data().toInt(), opEqual);
    EXPECT_EQ(actions[0]->text(), QString::fromStdString(FindOperationInfo(opEqual)->translation));
    actions[0]->trigger();
    actions[1]->trigger();
    EXPECT_FALSE(actions[0]->isChecked());
    EXPECT_TRUE(actions[1]->isChecked());
    // Another group's entry leaves the first group's choice.
    actions[3]->trigger();
    EXPECT_TRUE(actions[1]->isChecked());
    // Each trigger also inserted its operation behind the previous one, so the checked state
    // follows the last choice while the document collects all three.
    EXPECT_EQ(Describe(*control), "op9 op5 op10");
}

TEST_F(ExpEditorControlWorkTest, HighlightQueriesAskTheArguments) {
    expression->Elements().Clear();
    Load("a+(");
    auto* param = Add<TParamExprElement>();
    param->FParamID = 4;
    // Load has already handed the expression over, and the parameter was added after that, so a
    // second load is needed for it to become an item.
    control->SetExpression(expression.get());
    control->SetCaret(0, 0);
    EXPECT_TRUE(control->IsFieldHighlightеd(1, {1}));
    // The whole path has to match: {1} is the argument's field, and a longer path that merely
    // begins with it does not count.
    EXPECT_FALSE(control->IsFieldHighlightеd(1, {1, 2}));
    EXPECT_FALSE(control->IsFieldHighlightеd(2, {1}));
    EXPECT_FALSE(control->IsParamHighlightеd(4));
    // Covers items 1 to 3, the plus, the bracket and the parameter. With a selection the items in
    // it are asked, so the parameter now matches and the field at item 0 no longer does. Id 4
    // counts as a parameter and not as a global constant.
    control->SetSelection({1, 0}, {3, 1});
    EXPECT_TRUE(control->IsParamHighlightеd(4));
    EXPECT_FALSE(control->IsFieldHighlightеd(1, {1}));
    EXPECT_FALSE(control->IsGlobalConstHighlightеd(4));
}

// A drag source that tunes arguments to field 1 of data source 1 for one design kind.
class TTuneSource : public QWidget, public ITuneProvider {
public:
    HRESULT QueryInterface(const GUID&, void**) noexcept override { return E_NOINTERFACE; }
    // The counts are constant, so releasing an interface pointer does not destroy the widget. Its
    // lifetime is that of the test's local variable.
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    void TuneArgumentItem(int32_t, TArgumentItem*& item) override { item->SetDatasourceField(1, {1}, 0); }
    // Accepts exactly the kind set by the test. A source with kind 0 is taken and one with kind 3
    // is not, so the editor asks with 0.
    bool CanDoTuning(int32_t designKind) override { return designKind == kind; }
    int kind = 0;
};

TEST_F(ExpEditorControlWorkTest, DropsComeOnlyFromProviders) {
    TTuneSource provider;
    // Declared after its parent and therefore destroyed before it. In the reverse order the parent
    // would try to delete a child that lives on the stack.
    QWidget child(&provider);
    QWidget stranger;
    struct Case {
        QObject* source;
        int kind;
        bool taken;
    } cases[] = {
        {&provider, 0, true}, {&child, 0, true}, {&provider, 3, false}, {&stranger, 0, false}, {nullptr, 0, false},
    };
    for (const Case& c : cases) {
        expression->Elements().Clear();
        control->SetExpression(expression.get());
        provider.kind = c.kind;
        // The provider may be the source itself or a parent of it, as for the child widget. A
        // widget with no provider above it and a null source both give null, and the document
        // stays empty.
        EXPECT_EQ(control->DropProvider(c.source) != nullptr, c.taken);
        EXPECT_EQ(control->DropArgument(c.source) != nullptr, c.taken);
        EXPECT_EQ(Describe(*control), c.taken ? "a" : "");
        if (c.taken) {
            auto* argument = static_cast<TArgumentItem*>(control->Item(0));
            EXPECT_EQ(argument->GetField(), std::vector<int32_t>{1});
            EXPECT_TRUE(control->IsModified());
        }
        // A drop event built here has no drag of this program behind it, as one from another
        // program: never taken.
        QMimeData data;
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        emit control->dropped(&drop);
        EXPECT_FALSE(drop.isAccepted());
        EXPECT_EQ(control->ItemCount(), c.taken ? 1 : 0);
    }
    // Read-only for the user, the editor takes no drop.
    control->SetReadOnly(true);
    provider.kind = 0;
    // This source was accepted in the first case with the same kind, so the refusal comes from the
    // read-only state alone.
    EXPECT_EQ(control->DropArgument(&provider), nullptr);
    control->SetReadOnly(false);
}

// Typing, Tab, Ctrl+X and Ctrl+V on an empty editor store the expression of a golden file
// (KIV_WRITE_GOLDEN=1 writes it instead).
TEST_F(ExpEditorControlWorkTest, AKeySequenceStoresTheGoldenBytes) {
    expression->Elements().Clear();
    control->SetExpression(expression.get());
    QTest::keyClicks(control.get(), "(!=");
    QTest::keyClick(control.get(), Qt::Key_Tab);
    // The "1" at the end is ignored like other digits and leaves no item. The rest lands inside
    // the bracket pair made by "(", which is why ")" stays last.
    QTest::keyClicks(control.get(), "<=1");
    EXPECT_EQ(Describe(*control), "( op13 d2 op6 )");
    // The end place is the back of the last item, so the cut takes all five items and leaves the
    // control empty.
    control->SetSelection({0, 0}, {control->ItemCount() - 1, 1});
    QTest::keyClick(control.get(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(control->ItemCount(), 0);
    QTest::keyClick(control.get(), Qt::Key_V, Qt::ControlModifier);
    // The first paste leaves the clipboard as it was, so the same block goes in twice, the second
    // time behind the first, and each copy gets ids of its own.
    QTest::keyClick(control.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Describe(*control), "( op13 d2 op6 ) ( op13 d2 op6 )");
    const std::vector<uint8_t> bytes = control->ToBinary();
    EXPECT_TRUE(test::MatchesGoldenBytes(bytes, QStringLiteral("expr/typed-sequence.bin")));
    // What the bytes say: ten elements with new ids, 6 to 15 (the cut ones took 1 to 5 when they
    // were copied).
    TUniversalExpression loaded(nullptr, kernel);
    loaded.LoadFromBinary(bytes);
    ASSERT_EQ(loaded.Elements().Items().size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(loaded.Elements().Items()[i]->StoredID(), i + 6);
}

}  // namespace
}  // namespace kiv
