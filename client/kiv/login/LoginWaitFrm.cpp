/*
 * Shows the connection state in a small window that is driven by the waiting caller. The caller
 * sets the names with UpdateLoginInfo and the text with SetInfo, and reads the cancel flag that
 * closing the window sets.
 */
#include "kiv/login/LoginWaitFrm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace kiv {

TLoginWaitFrm::TLoginWaitFrm(const std::string& server, const std::string& database, const std::string& user)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowSystemMenuHint),
      info_(new QLabel(this)),
      server_(server),
      database_(database),
      user_(user) {
    setWindowTitle(QApplication::applicationDisplayName());
    setFixedSize(kClientWidth, kClientHeight);
    info_->setObjectName("info");
    info_->setAlignment(Qt::AlignCenter);
    info_->setWordWrap(true);
    QFont font = info_->font();
    font.setPixelSize(13);
    info_->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(info_);
    // Subtracts half the client size from the centre of the screen: a centre of (960, 540) puts
    // the window at (828, 500).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(kClientWidth / 2, kClientHeight / 2));
}

void TLoginWaitFrm::UpdateLoginInfo(const std::string& server, const std::string& database, const std::string& user) {
    server_ = server;
    database_ = database;
    user_ = user;
    update();
    // Lets a click on the close button arrive while the caller is busy waiting, so cancel_ may
    // have changed on return. The label keeps its old text until SetInfo.
    QCoreApplication::processEvents();
}

void TLoginWaitFrm::SetInfo(const std::string& text) {
    std::string lines;
    if (!server_.empty()) lines += "Сервер: " + server_ + "\r";
    if (!database_.empty()) lines += "База данных: " + database_ + "\r";
    if (!user_.empty()) lines += "Пользователь: " + user_ + "\r";
    lines += "\r" + text;
    // The label breaks lines at line feeds.
    QString shown = QString::fromStdString(lines);
    shown.replace('\r', '\n');
    info_->setText(shown);
}

void TLoginWaitFrm::closeEvent(QCloseEvent* event) {
    // Nothing in the class resets this, so a request to cancel stays in force for the window's
    // life.
    cancel_ = true;
    event->accept();  // the window is not deleted on close: it only hides
}

}  // namespace kiv
