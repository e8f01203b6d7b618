#include "rtl/gui/AppUi.h"

#include <QApplication>
#include <QMessageBox>

namespace kiv {

namespace {

TAlertHook& Hook() {
    static TAlertHook hook;
    return hook;
}

}  // namespace

void AlertError(const std::string& text, const std::string& details) {
    if (Hook()) {
        Hook()(text, details);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    if (!details.empty()) box.setDetailedText(QString::fromStdString(details));
    box.exec();
}

void SetAlertHook(TAlertHook hook) { Hook() = std::move(hook); }

}  // namespace kiv
