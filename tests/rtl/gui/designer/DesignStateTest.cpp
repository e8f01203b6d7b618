#include "rtl/gui/designer/DesignState.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "rtl/intf/modules/fd_intf.h"

namespace kiv {
namespace {

// A designed form's owner: answers IFormDesigner and writes down what it is asked.
class TDesignerWindow : public QWidget, public IFormDesigner {
public:
    bool answer = true;
    std::vector<std::pair<QObject*, QEvent::Type>> asked;

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (iid == IID || iid == IUnknown::IID) {
            *out = static_cast<IFormDesigner*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    bool IsDesignMsg(QObject* control, QEvent& message) override {
        asked.emplace_back(control, message.type());
        return answer;
    }
};

// A designed form: the designer window owns a control of 100 x 100 with a child at 10..29.
struct DesignedForm : ::testing::Test {
    DesignedForm() {
        control = new QWidget(&designer);
        control->setGeometry(0, 0, 100, 100);
        child = new QWidget(control);
        child->setGeometry(10, 10, 20, 20);
        designer.show();
    }
    QApplication& app = testing::App();  // before any widget
    TDesignerWindow designer;
    QWidget* control = nullptr;
    QWidget* child = nullptr;
};

std::unique_ptr<QEvent> MouseEventAt(QEvent::Type type, QPointF pos) {
    if (type == QEvent::Wheel)
        return std::make_unique<QWheelEvent>(pos, pos, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                             Qt::NoScrollPhase, false);
    return std::make_unique<QMouseEvent>(type, pos, pos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
}

// Every mouse event over the child is left to the child; beside it the designer decides.
TEST_F(DesignedForm, MouseEventsOverAChildAreTheChilds) {
    const QEvent::Type kinds[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseMove, QEvent::Wheel};
    for (QEvent::Type kind : kinds) {
        SCOPED_TRACE(kind);
        designer.asked.clear();
        std::unique_ptr<QEvent> over = MouseEventAt(kind, QPointF(15, 15));
        EXPECT_FALSE(IsFormDesigerMsg(control, *over));
        EXPECT_TRUE(designer.asked.empty());

        std::unique_ptr<QEvent> beside = MouseEventAt(kind, QPointF(50, 50));
        designer.answer = true;
        EXPECT_TRUE(IsFormDesigerMsg(control, *beside));
        designer.answer = false;
        EXPECT_FALSE(IsFormDesigerMsg(control, *beside));
        ASSERT_EQ(designer.asked.size(), 2u);
        EXPECT_EQ(designer.asked[0], std::make_pair(static_cast<QObject*>(control), kind));
    }
}

// An event without a position goes to the designer even when a child lies at the origin.
TEST_F(DesignedForm, OtherEventsTheDesignerDecides) {
    child->setGeometry(0, 0, 20, 20);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_TRUE(IsFormDesigerMsg(control, key));
    ASSERT_EQ(designer.asked.size(), 1u);
    EXPECT_EQ(designer.asked[0].second, QEvent::KeyPress);
}

// A component that is no widget has no children under the pointer: the designer decides.
TEST_F(DesignedForm, AComponentThatIsNoWidgetAsksTheDesigner) {
    QObject component(&designer);
    std::unique_ptr<QEvent> press = MouseEventAt(QEvent::MouseButtonPress, QPointF(15, 15));
    EXPECT_TRUE(IsFormDesigerMsg(&component, *press));
    EXPECT_EQ(designer.asked.size(), 1u);
}

TEST(FormDesignerMessages, NoDesigningOwnerTakesNothing) {
    testing::App();
    QWidget plainOwner;
    QWidget control(&plainOwner);
    QWidget orphan;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_FALSE(IsFormDesigerMsg(&control, key));
    EXPECT_FALSE(IsFormDesigerMsg(&orphan, key));
    EXPECT_FALSE(IsFormDesigerMsg(nullptr, key));
}

// The state reaches every owned component at any depth, and leaves a subtree alone above it.
TEST(DesignState, ReachesEveryOwnedComponent) {
    QObject form;
    QObject* panel = new QObject(&form);
    QObject* button = new QObject(panel);
    QObject* label = new QObject(&form);
    const QObject* all[] = {&form, panel, button, label};
    for (const QObject* c : all) EXPECT_FALSE(IsDesigning(c));

    ActivateDisign(&form);
    for (const QObject* c : all) EXPECT_TRUE(IsDesigning(c));

    DeactivateDisign(panel);
    EXPECT_TRUE(IsDesigning(&form));
    EXPECT_FALSE(IsDesigning(panel));
    EXPECT_FALSE(IsDesigning(button));
    EXPECT_TRUE(IsDesigning(label));

    DeactivateDisign(&form);
    for (const QObject* c : all) EXPECT_FALSE(IsDesigning(c));
    EXPECT_FALSE(IsDesigning(nullptr));
}

}  // namespace
}  // namespace kiv
