#include "rtl/gui/trees/CommonClasses.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../KernelDouble.h"
#include "../../TreeDouble.h"
#include "platform/ui/ImageList.h"
#include "rtl/gui/trees/TreeGrid.h"

namespace kiv {
namespace {

struct WithApp {
    WithApp() { kiv::testing::App(); }
};

// --- Script names

TEST(CheckScriptName, AcceptsIdentifiersAndNamesTheFirstBadCharacter) {
    const std::string tail =
        "Допустимыми являются только:\r\n - буквы английского и русского алфавитов\r\n - цифры\r\n"
        " - символ подчеркивания.";
    auto bad = [&](const std::string& name, const std::string& ch, int pos, int code) {
        return name + " - обнаружены недопустимые символы.\r\n\"" + ch + "\" позиция: " + std::to_string(pos) +
               " код: " + std::to_string(code) + tail;
    };
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"имя_1", ""},
        {"Name_2", ""},
        {"_x", ""},
        {"АяЯа", ""},
        {"1abc", "Имя должно начинаться с буквы или символа подчеркивания."},
        {"a-b", bad("a-b", "-", 2, 45)},
        {"café", bad("café", "é", 4, 233)},
        {"ёлка", bad("ёлка", "ё", 1, 1105)},
        {"ЁЖ", bad("ЁЖ", "Ё", 1, 1025)},
        {"abc d", bad("abc d", " ", 4, 32)},
        // A bad character is named before a bad start.
        {"1-", bad("1-", "-", 2, 45)},
    };
    for (const auto& [name, message] : cases) EXPECT_EQ(CheckScriptName(name), message) << name;
}

// --- Constraint violations

TEST(ConstraintViolations, FindMatchesBothIds) {
    const TConstraintViolationDynArray v{{1, 2, "a"}, {1, 3, "b"}, {2, 3, "c"}, {1, 3, "d"}};
    EXPECT_EQ(FindConstraintViolation(v, 1, 3), 1);
    EXPECT_EQ(FindConstraintViolation(v, 2, 3), 2);
    EXPECT_EQ(FindConstraintViolation(v, 2, 2), -1);
    EXPECT_EQ(FindConstraintViolation({}, 1, 2), -1);
}

// A control that shows violations of one datasource.
class HandlerWidget : public QWidget, public IConstraintViolationHandler {
public:
    HandlerWidget(QWidget* parent, int32_t datasource, std::vector<std::string>* asked)
        : QWidget(parent), datasource_(datasource), asked_(asked) {}
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (iid == IUnknown::IID || iid == IConstraintViolationHandler::IID) {
            *out = static_cast<IConstraintViolationHandler*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    int32_t HandleConstraintViolations(const TConstraintViolationDynArray& v) override {
        asked_->push_back(objectName().toStdString());
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i].datasourceId == datasource_) return static_cast<int32_t>(i);
        return -1;
    }

private:
    int32_t datasource_;
    std::vector<std::string>* asked_;
};

struct ConstraintRouting : ::testing::Test, WithApp {
    QWidget form;
    std::vector<std::string> asked;
    HandlerWidget* Handler(QWidget* parent, const char* name, int32_t ds) {
        auto* h = new HandlerWidget(parent, ds, &asked);
        h->setObjectName(name);
        return h;
    }
};

TEST_F(ConstraintRouting, VisibleChildrenAreAskedDepthFirstAndTheFirstTakerWins) {
    // form: panel1 (plain) -> [h1 (ds 5), panel2 -> h2 (ds 7)], hidden (ds 7), h3 (ds 7)
    auto* panel1 = new QWidget(&form);
    Handler(panel1, "h1", 5);
    auto* panel2 = new QWidget(panel1);
    Handler(panel2, "h2", 7);
    Handler(&form, "hidden", 7)->hide();
    Handler(&form, "h3", 7);
    const TConstraintViolationDynArray v{{9, 1, "x"}, {7, 1, "y"}};
    EXPECT_EQ(CheckConstraintViolationInto(&form, v), 1);
    EXPECT_EQ(asked, (std::vector<std::string>{"h1", "h2"}));

    asked.clear();
    EXPECT_EQ(CheckConstraintViolationInto(&form, {{9, 1, "x"}}), -1);
    EXPECT_EQ(asked, (std::vector<std::string>{"h1", "h2", "h3"}));
    EXPECT_EQ(CheckConstraintViolationInto(panel2->findChild<QWidget*>("h2"), v), -1);  // no children
}

TEST_F(ConstraintRouting, AHandlerThatDeclinesIsNotSearchedFurther) {
    QWidget* outer = Handler(&form, "outer", 1);
    Handler(outer, "inner", 7);
    EXPECT_EQ(CheckConstraintViolationInto(&form, {{7, 1, "y"}}), -1);
    EXPECT_EQ(asked, std::vector<std::string>{"outer"});
}

// --- Pages of nodes

class PagesDesigner : public TImplements<TInterfacedObject, IMultipageDesigner> {
public:
    bool ShowPageByNodeID(double id) override {
        asked.push_back(id);
        return has;
    }
    bool has = false;
    std::vector<double> asked;
};

class LockingTree : public test::TTreeDouble {
public:
    TLockNodeResult TryLockNode(double id) override {
        locked.push_back(id);
        return answer;
    }
    TLockNodeResult answer = nlSucceed;
    std::vector<double> locked;
};

TEST(TryShowPageByNodeID, ADesignerPageEndsItElseTheLockDecides) {
    ComPtr<test::TKernelDouble> kernel(new test::TKernelDouble);
    ComPtr<LockingTree> tree(new LockingTree);
    kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree.Get()));
    ComPtr<PagesDesigner> designer(new PagesDesigner);

    designer->has = true;
    bool flag = true;
    EXPECT_TRUE(TryShowPageByNodeID(kernel.Get(), designer.Get(), 42, flag));
    EXPECT_TRUE(flag);  // untouched
    EXPECT_TRUE(tree->locked.empty());

    designer->has = false;
    struct Case {
        TLockNodeResult r;
        bool result, flag;
    };
    for (const Case& c : {Case{nlSucceed, false, true}, Case{nlFailed, false, false}, Case{nlCancelled, true, false}}) {
        tree->answer = c.r;
        flag = !c.flag;
        EXPECT_EQ(TryShowPageByNodeID(kernel.Get(), designer.Get(), 42, flag), c.result) << c.r;
        EXPECT_EQ(flag, c.flag) << c.r;
        EXPECT_EQ(TryShowPageByNodeID(kernel.Get(), nullptr, 43, flag), c.result) << c.r;
    }
    EXPECT_EQ(tree->locked.size(), 6u);
    EXPECT_EQ(designer->asked.size(), 4u);
    EXPECT_THROW(TryShowPageByNodeID(nullptr, designer.Get(), 42, flag), EAssertionFailed);
    EXPECT_THROW(TryShowPageByNodeID(nullptr, nullptr, 42, flag), EAssertionFailed);
}

// --- Aligned text

struct AlignedText : ::testing::Test, WithApp {};

// The leftmost and rightmost dark columns and the topmost dark row of the image.
QRect InkOf(const QImage& image) {
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST_F(AlignedText, PlacesTextLeftRightOrCentredAndClipsIt) {
    QImage image(200, 40, QImage::Format_RGB32);
    QFont font;
    font.setPixelSize(14);
    const QFontMetrics m(font, &image);
    const int w = m.horizontalAdvance("ШШШ");
    int lefts[3];
    int i = 0;
    for (Qt::Alignment a : {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter}) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        DrawAlignedText(p, QRect(20, 0, 160, 40), "ШШШ", a);
        p.end();
        const QRect ink = InkOf(image);
        lefts[i++] = ink.left();
        EXPECT_GE(ink.left(), 20);
        EXPECT_LE(ink.right(), 179);
    }
    EXPECT_LE(lefts[0], 22);
    EXPECT_NEAR(lefts[1], 20 + 160 - w, 3);
    EXPECT_NEAR(lefts[2], 20 + (160 - w) / 2, 3);

    // Wider than the rectangle: from its left edge, cut at its right.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    DrawAlignedText(p, QRect(30, 0, 10, 40), "ШШШ", Qt::AlignRight);
    p.end();
    const QRect ink = InkOf(image);
    EXPECT_GE(ink.left(), 30);
    EXPECT_LE(ink.right(), 39);
}

// --- TGridNodeCheck

// Image lists whose check images and node images are each filled with a colour of their own.
platform::TImageList* CheckImages() {
    static platform::TImageList* images = [] {
        auto* list = new platform::TImageList(16, 16);
        for (int i = 0; i <= TGridNodeCheck::IMG_CHECKS_BASE + 2; ++i) {
            QPixmap pm(16, 16);
            pm.fill(i >= TGridNodeCheck::IMG_CHECKS_BASE
                        ? QColor(10 + (i - TGridNodeCheck::IMG_CHECKS_BASE) * 100, 0, 0)
                        : QColor(0, 0, i % 250 + 1));
            list->Add(pm);
        }
        return list;
    }();
    return images;
}

struct CheckTree : ::testing::Test, WithApp {
    TTreeGrid grid;
    TGridNodeCheck* root = new TGridNodeCheck(&grid, CheckImages());
    std::vector<std::string> checks;
    TGridNodeCheck* Add(TGridNode* parent, const char* text) {
        auto* n = new TGridNodeCheck(nullptr, CheckImages());
        n->Text = text;
        n->SetOnCheck([this](TGridNodeCheck* node) {
            checks.push_back(node->Text.toStdString() + "=" + std::to_string(node->Checked3()));
        });
        parent->AddChild(n);
        return n;
    }
};

TEST_F(CheckTree, CheckingAParentChecksItsLeavesAndItsStateFollowsThem) {
    TGridNodeCheck* parent = Add(root, "p");
    TGridNodeCheck* a = Add(parent, "a");
    TGridNodeCheck* b = Add(parent, "b");
    TGridNodeCheck* c = Add(parent, "c");
    parent->SetChecked(true);
    EXPECT_TRUE(a->Checked() && b->Checked() && c->Checked());
    EXPECT_EQ(parent->Checked3(), csChecked);
    EXPECT_EQ(root->Checked3(), csChecked);
    // Every leaf reports its change; the parent and the root report their final state once.
    EXPECT_EQ(checks, (std::vector<std::string>{"a=1", "b=1", "c=1", "p=1"}));

    b->SetChecked(false);
    EXPECT_EQ(parent->Checked3(), csHalfChecked);
    EXPECT_EQ(root->Checked3(), csHalfChecked);
    a->SetChecked(false);
    c->SetChecked(false);
    EXPECT_EQ(parent->Checked3(), csUnchecked);
    EXPECT_EQ(root->Checked3(), csUnchecked);
}

TEST_F(CheckTree, AHalfCheckedChildMakesItsParentsHalfChecked) {
    TGridNodeCheck* p = Add(root, "p");
    TGridNodeCheck* q = Add(p, "q");
    Add(p, "other");
    TGridNodeCheck* leaf = Add(q, "leaf");
    Add(q, "leaf2");
    leaf->SetChecked(true);
    EXPECT_EQ(q->Checked3(), csHalfChecked);
    EXPECT_EQ(p->Checked3(), csHalfChecked);
    EXPECT_EQ(root->Checked3(), csHalfChecked);
}

TEST_F(CheckTree, APlainChildKeepsItsParentFromBeingChecked) {
    TGridNodeCheck* p = Add(root, "p");
    Add(p, "a");
    auto* plain = new TGridNodeEx;
    p->AddChild(plain);
    p->SetChecked(true);
    EXPECT_EQ(p->Checked3(), csHalfChecked);
}

TEST_F(CheckTree, NodesThatMayNotBeCheckedAndAnEmptyRootStayUnchecked) {
    root->SetChecked(true);
    EXPECT_EQ(root->Checked3(), csUnchecked);  // the grid's root without children
    TGridNodeCheck* p = Add(root, "p");
    TGridNodeCheck* a = Add(p, "a");
    a->AllowCheck = false;
    p->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    EXPECT_EQ(p->Checked3(), csUnchecked);
    a->SetChecked3(csChecked);
    EXPECT_FALSE(a->Checked());
}

TEST_F(CheckTree, AddingAChildRecountsTheNewParent) {
    TGridNodeCheck* p = Add(root, "p");
    TGridNodeCheck* a = Add(p, "a");
    a->SetChecked(true);
    EXPECT_EQ(p->Checked3(), csChecked);
    Add(p, "b");
    EXPECT_EQ(p->Checked3(), csHalfChecked);
}

TEST_F(CheckTree, AHandlerThatRaisesLeavesTheRecountWorking) {
    TGridNodeCheck* p = Add(root, "p");
    TGridNodeCheck* a = Add(p, "a");
    Add(p, "b");
    a->SetOnCheck([](TGridNodeCheck*) { throw std::runtime_error("handler failed"); });
    EXPECT_THROW(p->SetChecked(true), std::runtime_error);
    a->SetOnCheck({});
    p->SetChecked(true);
    EXPECT_EQ(p->Checked3(), csChecked);
    a->SetChecked(false);
    EXPECT_EQ(p->Checked3(), csHalfChecked);
}

TEST(GridNodeCheck, NeedsAnImageList) { EXPECT_THROW(TGridNodeCheck(nullptr, nullptr), EAssertionFailed); }

TEST_F(CheckTree, ImageSizeAndTheDrawnImages) {
    TGridNodeCheck* n = Add(root, "n");
    QImage image(64, 16, QImage::Format_RGB32);
    QPainter p(&image);
    struct Case {
        bool allow;
        int32_t image;
        int size;
    };
    for (const Case& c : {Case{false, 0, 0}, Case{true, 0, 16}, Case{false, 5, 16}, Case{true, 5, 32}}) {
        n->AllowCheck = c.allow;
        n->ImageIndex = c.image;
        EXPECT_EQ(n->GetImageSize(p, 0), c.size) << c.allow << " " << c.image;
    }
    auto pixel = [&](int x) { return QColor(image.pixel(x, 8)); };
    n->AllowCheck = true;
    for (TCheckState s : {csUnchecked, csChecked, csHalfChecked}) {
        n->SetChecked3(s);
        image.fill(Qt::white);
        n->DrawImage(p, QRect(0, 0, 64, 16), 0);
        EXPECT_EQ(pixel(3), QColor(10 + s * 100, 0, 0)) << s;  // IMG_CHECKS_BASE + state
        EXPECT_EQ(pixel(20), QColor(0, 0, 6));                 // the node's image 16 pixels on
    }
    n->AllowCheck = false;
    image.fill(Qt::white);
    n->DrawImage(p, QRect(0, 0, 64, 16), 0);
    EXPECT_EQ(pixel(3), QColor(0, 0, 6));
    EXPECT_EQ(pixel(20), QColor(Qt::white));
    p.end();
}

struct CheckGrid : CheckTree {
    TGridNodeCheck *a = nullptr, *b = nullptr;
    int enters = 0;
    void SetUp() override {
        root->Text = "root";
        a = Add(root, "a");
        b = Add(root, "b");
        for (TGridNodeCheck* n : {a, b}) n->SetOnEnter([this](TGridNodeCheck*) { ++enters; });
        grid.SetRootNode(root);
        root->SetExpanded(true);
        grid.resize(300, 200);
        grid.show();
        QApplication::processEvents();
    }
    void TearDown() override { grid.SetRootNode(nullptr); }
    // The point at offset x in the node's rectangle of the row.
    QPoint At(TGridNode* node, int x) {
        for (int row = 0; row < grid.Model().RowCount(); ++row)
            if (grid.GetTreeNode(row) == node) {
                const QRect r = grid.GetTreeImageRect(row);
                return {r.left() + x, r.center().y()};
            }
        ADD_FAILURE() << "no row";
        return {};
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent e(type, at, grid.viewport()->mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &e);
        QMouseEvent up(QEvent::MouseButtonRelease, at, grid.viewport()->mapToGlobal(at), button, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &up);
        QApplication::processEvents();
    }
    void Key(int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "");
        QApplication::sendEvent(&grid, &e);
        QApplication::processEvents();
    }
};

TEST_F(CheckGrid, AClickOnTheCheckBoxTogglesTheNode) {
    Mouse(QEvent::MouseButtonPress, At(a, 16));
    EXPECT_TRUE(a->Checked());
    EXPECT_EQ(root->Checked3(), csHalfChecked);
    Mouse(QEvent::MouseButtonPress, At(a, 17));
    EXPECT_TRUE(a->Checked());
    Mouse(QEvent::MouseButtonPress, At(a, 2));
    EXPECT_FALSE(a->Checked());
    a->AllowCheck = false;
    Mouse(QEvent::MouseButtonPress, At(a, 2));
    EXPECT_FALSE(a->Checked());
}

TEST_F(CheckGrid, ADoubleClickBesideTheCheckBoxEnters) {
    Mouse(QEvent::MouseButtonDblClick, At(b, 17));
    EXPECT_EQ(enters, 1);
    Mouse(QEvent::MouseButtonDblClick, At(b, 10));
    EXPECT_EQ(enters, 1);
}

TEST_F(CheckGrid, SpaceTogglesAndEnterEntersTheCurrentNode) {
    grid.SetSelectedNode(b);
    QApplication::processEvents();
    Key(Qt::Key_Space);
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(a->Checked());
    Key(Qt::Key_Return);
    EXPECT_EQ(enters, 1);
}

TEST_F(CheckGrid, ARightClickAddsTheNodeToTheSelectionAndMakesItCurrent) {
    Mouse(QEvent::MouseButtonPress, At(a, 40), Qt::RightButton);
    EXPECT_EQ(grid.SelectedNode(), a);
    EXPECT_TRUE(grid.SelectedNodes().Contain(a));
    EXPECT_FALSE(a->Checked());
    // Both the current node and the selection get the key: a toggled twice, b once.
    grid.SelectedNodes().Add(b);
    Key(Qt::Key_Space);
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(b->Checked());
}

// --- TMenuModifier, THolder, TProcAction

struct Menus : ::testing::Test, WithApp {};

TEST_F(Menus, TheModifierBuildsItemsSeparatorsAndSubmenus) {
    QMenu menu;
    ComPtr<IDesignMenuModifier> modifier(new TMenuModifier(&menu));
    std::vector<QObject*> clicked;
    modifier->AddMenuItem(
        "Открыть", [&](QObject* sender) { clicked.push_back(sender); }, 12);
    modifier->AddMenuItem("Пусто", {}, 0);
    modifier->AddSeparator();
    ComPtr<IDesignMenuModifier> sub;
    modifier->AddSubmenu("Ещё", sub, 7);
    ASSERT_TRUE(sub);
    sub->AddMenuItem(
        "Вложенный", [&](QObject* sender) { clicked.push_back(sender); }, 3);

    const QList<QAction*> items = menu.actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), "Открыть");
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_EQ(items[0]->property(TMenuModifier::kImageIndexProperty).toInt(), 12);
    EXPECT_FALSE(items[1]->isEnabled());
    EXPECT_TRUE(items[2]->isSeparator());
    ASSERT_NE(items[3]->menu(), nullptr);
    EXPECT_EQ(items[3]->text(), "Ещё");
    EXPECT_EQ(items[3]->property(TMenuModifier::kImageIndexProperty).toInt(), 7);
    const QList<QAction*> inner = items[3]->menu()->actions();
    ASSERT_EQ(inner.size(), 1);
    items[0]->trigger();
    items[1]->trigger();
    inner[0]->trigger();
    EXPECT_EQ(clicked, (std::vector<QObject*>{items[0], inner[0]}));
}

struct Tracked {
    explicit Tracked(int* freed) : freed_(freed) {}
    ~Tracked() { ++*freed_; }
    int* freed_;
};

TEST(Holder, FreesItsObjectOnlyWithAutoRelease) {
    int freed = 0;
    Tracked kept(&freed);
    {
        ComPtr<THolder> borrowed(new THolder(&kept, false));
        EXPECT_EQ(borrowed->Obj<Tracked>(), &kept);
        EXPECT_THROW(borrowed->Obj<int>(), EAssertionFailed);
    }
    EXPECT_EQ(freed, 0);
    {
        ComPtr<THolder> owned(new THolder(new Tracked(&freed), true));
        ComPtr<THolder> second = owned;
        owned = nullptr;
        EXPECT_EQ(freed, 0);
    }
    EXPECT_EQ(freed, 1);
}

// A document of items given as style numbers and texts, with two text styles.
class MarkerDocument : public TRichTextMarkerSource {
public:
    std::vector<std::pair<int, QString>> items;
    TRichTextFont styles[2];
    mutable TRichTextFont level;
    int ItemCount() const override { return static_cast<int>(items.size()); }
    int ItemStyleNo(int i) const override { return items[static_cast<size_t>(i)].first; }
    QString ItemText(int i) const override { return items[static_cast<size_t>(i)].second; }
    const TRichTextFont& TextStyleFont(int styleNo) const override { return styles[styleNo]; }
    TRichTextFont* ListLevelFont(int) const override { return &level; }
};

TEST(MarkerFont, TheFirstTextStyledItemWithATextDecides) {
    MarkerDocument doc;
    QFont styled("Arial");
    styled.setPointSize(14);
    styled.setBold(true);
    styled.setItalic(true);
    styled.setUnderline(true);
    styled.setStrikeOut(true);
    doc.styles[0] = {QFont("Courier"), Qt::green, 1};
    doc.styles[1] = {styled, Qt::blue, 204};
    struct Case {
        std::vector<std::pair<int, QString>> items;
        int marker;
        int style;  // -1: the list level's font
    };
    const Case cases[] = {
        {{{-1, ""}, {0, "раньше"}, {-1, ""}, {-5, "картинка"}, {0, ""}, {1, "текст"}, {0, "потом"}}, 2, 1},
        {{{-1, ""}, {0, ""}, {1, ""}}, 0, 0},
        {{{-1, ""}, {-3, "x"}}, 0, -1},
        {{{0, "до"}, {-1, ""}}, 1, -1},
    };
    for (const Case& c : cases) {
        doc.items = c.items;
        const ComPtr<THolder> holder = GetMarkerFont(doc, c.marker);
        TRichTextFont* font = holder->Obj<TRichTextFont>();
        if (c.style < 0) {
            EXPECT_EQ(font, &doc.level);
            continue;
        }
        ASSERT_NE(font, &doc.level);
        const TRichTextFont& s = doc.styles[c.style];
        EXPECT_EQ(font->font.family(), s.font.family());
        EXPECT_EQ(font->font.pointSizeF(), s.font.pointSizeF());
        EXPECT_EQ(font->font.bold(), s.font.bold());
        EXPECT_EQ(font->font.italic(), s.font.italic());
        EXPECT_FALSE(font->font.underline());
        EXPECT_FALSE(font->font.strikeOut());
        EXPECT_EQ(font->color, s.color);
        EXPECT_EQ(font->charset, s.charset);
    }
}

TEST_F(Menus, AProcActionRunsItsClosure) {
    QObject owner;
    int runs = 0;
    auto* action = new TProcAction(
        &owner, [&] { ++runs; }, "Дамп", "Сохраняет дамп");
    EXPECT_EQ(action->parent(), &owner);
    EXPECT_EQ(action->text(), "Дамп");
    EXPECT_EQ(action->toolTip(), "Сохраняет дамп");
    EXPECT_TRUE(action->Execute());
    action->trigger();
    EXPECT_EQ(runs, 2);
    TProcAction empty(nullptr, {}, "x", "y");
    EXPECT_FALSE(empty.Execute());
}

}  // namespace
}  // namespace kiv
