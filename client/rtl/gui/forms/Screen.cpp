#include "rtl/gui/forms/Screen.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace kiv {

namespace {

std::vector<QPointer<QWidget>>& Forms() {
    static std::vector<QPointer<QWidget>> forms;
    return forms;
}

std::vector<TUpdatingAction*>& Actions() {
    static std::vector<TUpdatingAction*> actions;
    return actions;
}

// Schedules the update of the actions after input and runs it before a menu shows.
class TIdleWatcher : public QObject {
public:
    static void Install() {
        static TIdleWatcher* watcher = nullptr;
        if (!watcher && qApp) {
            watcher = new TIdleWatcher;
            watcher->setParent(qApp);
            qApp->installEventFilter(watcher);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
            case QEvent::KeyRelease:
            case QEvent::MouseButtonRelease:
            case QEvent::FocusIn:
                if (!pending_) {
                    pending_ = true;
                    QTimer::singleShot(0, this, [this] {
                        pending_ = false;
                        UpdateActions();
                    });
                }
                break;
            case QEvent::Show:
                if (qobject_cast<QMenu*>(watched)) UpdateActions();
                break;
            default: break;
        }
        return false;
    }

private:
    bool pending_ = false;
};

// The mark an owned window carries: it goes with the window.
constexpr char kOwnedProperty[] = "kivOwnedWindow";

}  // namespace

void SetWindowOwned(QWidget* window) {
    if (window) window->setProperty(kOwnedProperty, true);
}

bool IsWindowOwned(const QWidget* window) { return window && window->property(kOwnedProperty).toBool(); }

void RegisterScreenForm(QWidget* form) {
    auto& forms = Forms();
    std::erase_if(forms, [](const QPointer<QWidget>& f) { return f.isNull(); });
    if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.emplace_back(form);
}

std::vector<QWidget*> ScreenForms() {
    std::vector<QWidget*> out;
    for (const QPointer<QWidget>& f : Forms())
        if (f) out.push_back(f.data());
    return out;
}

QWidget* ScreenActiveForm() { return QApplication::activeWindow(); }

TUpdatingAction::TUpdatingAction(QObject* owner) : QAction(owner) {
    Actions().push_back(this);
    TIdleWatcher::Install();
}

TUpdatingAction::~TUpdatingAction() { std::erase(Actions(), this); }

void UpdateActions() {
    // An update may free actions: walk a copy and skip those gone meanwhile.
    const std::vector<TUpdatingAction*> now = Actions();
    for (TUpdatingAction* a : now)
        if (std::find(Actions().begin(), Actions().end(), a) != Actions().end()) a->Update();
}

}  // namespace kiv
