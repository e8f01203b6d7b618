#include "rtl/gui/mouse/MouseWheel.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QLineEdit>
#include <QWheelEvent>
#include <QWidget>

#include "../../../QtTestApp.h"

namespace kiv {
namespace {

// A control that scrolls by the wheel under the mouse, as the grid does.
class Scroller : public QWidget {
public:
    using QWidget::QWidget;
    int taken = 0;
    int plainWheels = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() == WheelUnderMouseEvent) {
            auto* w = static_cast<TWheelUnderMouseEvent*>(e);
            taken += w->WheelDelta();
            w->Result = true;
            return true;
        }
        return QWidget::event(e);
    }
    void wheelEvent(QWheelEvent* e) override {
        ++plainWheels;
        e->accept();
    }
};

// A widget that knows only the ordinary wheel event.
class Plain : public QWidget {
public:
    using QWidget::QWidget;
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* e) override {
        ++wheels;
        e->accept();
    }
};

class Form : public QWidget {
public:
    Form() {
        resize(300, 200);
        scroller = new Scroller(this);
        scroller->setGeometry(0, 0, 150, 100);
        inner = new QWidget(scroller);  // a child inside the scrolling control, as a viewport is
        inner->setGeometry(10, 10, 50, 50);
        plain = new Plain(this);
        plain->setGeometry(150, 0, 150, 100);
        edit = new QLineEdit(this);
        edit->setGeometry(0, 120, 150, 30);
    }
    Scroller* scroller;
    QWidget* inner;
    Plain* plain;
    QLineEdit* edit;

protected:
    void wheelEvent(QWheelEvent* e) override { MouseWheelHandler(e); }
};

TEST(MouseWheel, TheControlUnderThePointerTakesTheWheel) {
    kiv::testing::App();
    Form form;
    form.show();
    form.activateWindow();
    form.edit->setFocus();
    QApplication::processEvents();

    EXPECT_TRUE(HandleMouseWheelAt(form.inner->mapToGlobal(QPoint(5, 5)), -120));
    EXPECT_EQ(form.scroller->taken, -120) << "taken by the control holding the child, not the focused one";
    EXPECT_FALSE(HandleMouseWheelAt(form.plain->mapToGlobal(QPoint(5, 5)), 120));
    EXPECT_FALSE(HandleMouseWheelAt(form.mapToGlobal(QPoint(5, 170)), 120)) << "nothing there";

    QCursor::setPos(form.scroller->mapToGlobal(QPoint(100, 50)));
    ASSERT_EQ(QCursor::pos(), form.scroller->mapToGlobal(QPoint(100, 50)));
    EXPECT_TRUE(HandleMouseWheel(240));
    EXPECT_EQ(form.scroller->taken, 120);
}

TEST(MouseWheel, AFormsHandlerFallsBackToTheWheelEvent) {
    kiv::testing::App();
    Form form;
    form.show();
    QApplication::processEvents();
    const QPoint overPlain = form.plain->mapToGlobal(QPoint(20, 20));
    QCursor::setPos(overPlain);
    QWheelEvent e(form.mapFromGlobal(QPointF(overPlain)), QPointF(overPlain), QPoint(), QPoint(0, -120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    e.setAccepted(false);
    MouseWheelHandler(&e);
    EXPECT_TRUE(e.isAccepted());
    EXPECT_EQ(form.plain->wheels, 1) << "no control took it: the one at the point gets the wheel event";
    EXPECT_EQ(form.scroller->taken, 0);

    QCursor::setPos(form.scroller->mapToGlobal(QPoint(100, 50)));
    MouseWheelHandler(&e);
    EXPECT_EQ(form.scroller->taken, -120);
    EXPECT_EQ(form.plain->wheels, 1);
    EXPECT_EQ(form.scroller->plainWheels, 0);
}

}  // namespace
}  // namespace kiv
