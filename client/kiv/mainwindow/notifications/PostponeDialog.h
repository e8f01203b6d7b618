// The moment to postpone a notification to, entered as a date and a time.
#pragma once

#include <QDialog>

class QPushButton;

namespace kiv {

class TKIVDateTimePiker;

class TPostponeDialog : public QDialog {
    Q_OBJECT

public:
    explicit TPostponeDialog(QWidget* owner);

    // The date-time entered: the moment itself, not a length of time; 0 while the text is not a
    // whole date and time (OK stays disabled then).
    double GetSelectedInterval() const;
    TKIVDateTimePiker* Editor() const { return edit_; }
    QPushButton* OkButton() const { return ok_; }

private:
    TKIVDateTimePiker* edit_;
    QPushButton* ok_;
};

}  // namespace kiv
