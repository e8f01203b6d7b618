// The screen's forms in the order they were made (Qt's list of top-level widgets has none), and
// the actions whose state the UI layer refreshes when it goes idle and before a menu shows.
#pragma once

#include <QAction>
#include <QApplication>
#include <QWidget>
#include <vector>

namespace kiv {

// Adds a top-level window to the screen's forms; it leaves them when it is destroyed. Adding one
// twice keeps its first place.
void RegisterScreenForm(QWidget* form);
// The screen's forms that still exist, oldest first.
std::vector<QWidget*> ScreenForms();
// The window that has the focus, nil when none has.
QWidget* ScreenActiveForm();

// A top-level window that the object which made it keeps and frees (the kernel's notification
// window, the messenger's form): the program's end frees only the windows nobody owns.
void SetWindowOwned(QWidget* window);
bool IsWindowOwned(const QWidget* window);

// An action that sets its own state in Update. Every one is updated after the user's input has
// been handled (on the next pass of the event loop) and before a menu shows.
class TUpdatingAction : public QAction {
    Q_OBJECT
public:
    explicit TUpdatingAction(QObject* owner);
    ~TUpdatingAction() override;
    virtual void Update() = 0;
};

// Updates every updating action now.
void UpdateActions();

// The hourglass for the life of a step: Qt's override cursor, restored however the step ends.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace kiv
