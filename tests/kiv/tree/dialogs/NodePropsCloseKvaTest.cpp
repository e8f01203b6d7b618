// The node-properties frame's closing question against kva, offscreen. Apart from the other
// suites of the frame because its question box runs a modal loop, in which Qt's own pooled
// threads report a race inside Qt to the thread sanitizer.
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include "NodePropsKvaFixture.h"

namespace kiv {
namespace {

using test::AddFolder;
using test::NodePropsAdminKva;

// Presses the button of that caption in the question box that comes up next; the box's text
// goes to question.
void AnswerNextQuestion(const QString& caption, QString* question) {
    QTimer::singleShot(0, [caption, question] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return AnswerNextQuestion(caption, question);
        *question = box->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == caption || (caption.isEmpty() && box->buttonRole(b) == QMessageBox::RejectRole)) {
                b->click();
                return;
            }
    });
}

TEST_F(NodePropsAdminKva, EscapeAsksAboutUnsavedChanges) {
    const double node = AddFolder(*executor, 100, "Закрытие");
    TNodeProps& p = Show(node);
    int closed = 0;
    p.OnCloseHost = [&closed] { ++closed; };
    QLineEdit* name = Child<QLineEdit>("edName");
    Type(name, "Несохранённое");
    QString question;
    AnswerNextQuestion({}, &question);  // Cancel
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(name, &esc);
    EXPECT_EQ(question, "Сохранить изменения?");
    EXPECT_TRUE(p.HasChanges()) << "Cancel keeps the frame with its changes";
    EXPECT_EQ(name->text(), "Несохранённое");
    QApplication::processEvents();
    EXPECT_EQ(closed, 0);

    AnswerNextQuestion("Не сохранять", &question);
    QApplication::sendEvent(name, &esc);
    EXPECT_FALSE(p.HasChanges());
    EXPECT_EQ(name->text(), "Закрытие") << "reloaded";
    EXPECT_EQ(closed, 0) << "the host is closed through a queued call";
    QApplication::processEvents();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Fresh(node).Text, "Закрытие");

    // Without changes Esc closes at once.
    QApplication::sendEvent(name, &esc);
    QApplication::processEvents();
    EXPECT_EQ(closed, 2);
}

}  // namespace
}  // namespace kiv
