// The dialog "Подсказка" that lists the program's command-line options and its ini-file
// parameters, both made from the table of configuration variables, so that it always matches
// what the program accepts. The start shows it for "-?" ("-? ini": the ini page first) and ends.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace kiv {

class THelpOptionsForm final : public QDialog {
    Q_OBJECT
public:
    explicit THelpOptionsForm(QWidget* parent = nullptr);

    // The ini page first, else the command-line page.
    void ShowIniPage(bool ini);

    QTabWidget* Pages() const { return tabHelp_; }
    QPlainTextEdit* CommandLineText() const { return memHelpCmd_; }
    QPlainTextEdit* IniText() const { return memHelpIni_; }

private:
    QTabWidget* tabHelp_ = nullptr;
    QPlainTextEdit* memHelpCmd_ = nullptr;
    QPlainTextEdit* memHelpIni_ = nullptr;
    QPushButton* btnClose_ = nullptr;
};

// Shows the dialog modally on the page asked for; without a screen to show it on (no widget
// application, the offscreen or minimal platform) the text of that page goes to the standard
// output.
void ShowHelpOptions(bool iniPage);

}  // namespace kiv
