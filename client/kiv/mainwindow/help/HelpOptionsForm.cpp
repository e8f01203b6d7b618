/*
 * Builds a read-only, two-page text dialog from the usage texts that CommandLineUsageText and
 * IniUsageText produce. ShowHelpOptions is the entry: it first decides whether a dialog could be
 * seen at all, and then either writes one text to the standard output or runs the dialog modally.
 * The constructor fetches both texts once, so switching pages only changes the visible tab.
 */
#include "kiv/mainwindow/help/HelpOptionsForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdio>

#include "kiv/startup/cvar.h"

namespace kiv {

namespace {

constexpr int kWidth = 415, kHeight = 469;

QPlainTextEdit* Memo(QWidget* parent, const std::string& text) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setReadOnly(true);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setPlainText(QString::fromStdString(text));
    return memo;
}

}  // namespace

THelpOptionsForm::THelpOptionsForm(QWidget* parent) : QDialog(parent) {
    setObjectName("HelpOptionsForm");
    setWindowTitle("Подсказка");
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont font("Tahoma");
    font.setPointSize(8);
    setFont(font);
    // ShowHelpOptions centres the form by this size before showing it: half of 415 by 469 is taken
    // from the centre of the free screen area.
    resize(kWidth, kHeight);
    std::string cmd, ini;
    CommandLineUsageText(cmd);
    IniUsageText(ini);
    tabHelp_ = new QTabWidget(this);
    tabHelp_->setObjectName("tabHelp");
    memHelpCmd_ = Memo(tabHelp_, cmd);
    memHelpCmd_->setObjectName("memHelpCmd");
    memHelpIni_ = Memo(tabHelp_, ini);
    memHelpIni_->setObjectName("memHelpIni");
    // The order of these two calls fixes the page numbers, 0 for the command line and 1 for the
    // ini file, on which ShowIniPage relies.
    tabHelp_->addTab(memHelpCmd_, "Параметры командной строки");
    tabHelp_->addTab(memHelpIni_, "Параметры .ini файла");
    tabHelp_->setCurrentIndex(0);
    btnClose_ = new QPushButton("Закрыть", this);
    btnClose_->setObjectName("btnClose");
    btnClose_->setDefault(true);
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnClose_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabHelp_, 1);
    layout->addLayout(buttons);
}

void THelpOptionsForm::ShowIniPage(bool ini) { tabHelp_->setCurrentIndex(ini ? 1 : 0); }

void ShowHelpOptions(bool iniPage) {
    // Nobody would see a dialog on a platform without a screen: it would only wait for ever.
    const bool screenless = !qobject_cast<QApplication*>(QCoreApplication::instance()) ||
                            QGuiApplication::platformName() == "offscreen" ||
                            QGuiApplication::platformName() == "minimal";
    if (screenless) {
        std::string text;
        if (iniPage)
            IniUsageText(text);
        else
            CommandLineUsageText(text);
        // Written by length and not as a format string, so a percent sign in the text comes out
        // unchanged.
        std::fwrite(text.data(), 1, text.size(), stdout);
        return;
    }
    THelpOptionsForm form;
    form.ShowIniPage(iniPage);
    // Centred on the screen.
    if (const QScreen* screen = form.screen()) form.move(screen->availableGeometry().center() - form.rect().center());
    form.exec();
}

}  // namespace kiv
