// The connecting window: while the connect procedure waits for the server, a small tool window
// names the server, the database and the user and tells the state of the connection. Closing it
// asks the procedure to give up (it reads CancelRequested after each poll). Shown, never modal;
// GUI thread only. Texts are UTF-8.
#pragma once

#include <QWidget>
#include <string>

class QLabel;

namespace kiv {

class TLoginWaitFrm : public QWidget {
public:
    static constexpr int kClientWidth = 264;
    static constexpr int kClientHeight = 81;

    // No owner; keeps the three names. The caption is the application's title.
    TLoginWaitFrm(const std::string& server, const std::string& database, const std::string& user);

    // Keeps the names for the next SetInfo, repaints and lets the application handle what is
    // pending.
    void UpdateLoginInfo(const std::string& server, const std::string& database, const std::string& user);
    // The label: "Сервер: ", "База данных: ", "Пользователь: " lines for the names that are not
    // empty, each ended by a carriage return, then one more and the state text.
    void SetInfo(const std::string& text);

    bool CancelRequested() const { return cancel_; }
    QLabel* Info() const { return info_; }

protected:
    // The user closed the window: the procedure is asked to give up, and the window hides.
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* info_;
    std::string server_, database_, user_;
    bool cancel_ = false;
};

}  // namespace kiv
