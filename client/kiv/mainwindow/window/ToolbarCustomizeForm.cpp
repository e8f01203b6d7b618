/*
 * Switches the application's skin and runs the dialog that chooses the skin and the window style.
 * The skin in use and the platform style are kept in one process-wide state that only SwitchSkin
 * changes. A click in the theme list applies a skin at once as a preview, while skinName holds the
 * one to end with, and done settles it for OK and Cancel alike. The window style is written only
 * on OK.
 */
#include "kiv/mainwindow/window/ToolbarCustomizeForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

#include "kiv/mainwindow/window/UIManager.h"
#include "rtl/gui/style/KivStyle.h"

namespace kiv {

namespace {

constexpr char kDefaultSkin[] = "Default";
constexpr int kWideWidth = 466;
constexpr int kNarrowWidth = 300;

struct TSkinChoice {
    QString current = kDefaultSkin;
    QString platformStyle;  // the style the application started with
};

// Built at the first call, so it is ready whatever the start order of other static objects.
TSkinChoice& Skins() {
    static TSkinChoice state;
    return state;
}

}  // namespace

QStringList SkinNames() {
    QStringList names{kDefaultSkin, QString::fromLatin1(TKivSkin::Name)};
    names += QStyleFactory::keys();
    return names;
}

QString CurrentSkinName() { return Skins().current; }

bool SwitchSkin(const QString& name) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || !SkinNames().contains(name)) return false;
    TSkinChoice& skins = Skins();
    // Must come before the first switch, when the starting style is still the active one. It is
    // recorded once, and the default skin is later made from it.
    if (skins.platformStyle.isEmpty()) skins.platformStyle = QApplication::style()->name();
    if (name == skins.current) return true;
    // Only when SelectKivStyle answers false does the style come from the factory. For an
    // application started with Fusion, the default skin then asks for Fusion.
    if (!SelectKivStyle(*app, name)) {
        const QString style = name == kDefaultSkin ? skins.platformStyle : name;
        QStyle* made = QStyleFactory::create(style);
        if (!made) return false;
        // Reached only once a style was made, so a failed creation does not touch the sheet here.
        // Clearing it keeps its rules from lying over the new style; setStyle takes ownership of
        // made.
        app->setStyleSheet({});
        QApplication::setStyle(made);
    }
    skins.current = name;
    return true;
}

TTBCustomizationFrm::TTBCustomizationFrm(QWidget* owner) : QDialog(owner) {
    setObjectName("TBCustomizationFrm");
    setWindowTitle("Настройка интерфейса");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAccessibleName("Настройки интерфейса");
    auto* layout = new QVBoxLayout(this);
    auto* panels = new QHBoxLayout;
    leftPanel_ = new QWidget(this);
    auto* left = new QVBoxLayout(leftPanel_);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(new QLabel("Стиль панелей инструментов", leftPanel_));
    themeList_ = new QListWidget(leftPanel_);
    left->addWidget(themeList_);
    auto* rightPanel = new QWidget(this);
    auto* right = new QVBoxLayout(rightPanel);
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(new QLabel("Стиль окон", rightPanel));
    // Radio buttons exclude each other only among siblings, so the three must keep one parent.
    sdi_ = new QRadioButton("Каждый документ в своем окне", rightPanel);
    mdi_ = new QRadioButton("Все документы в одном окне", rightPanel);
    default_ = new QRadioButton("По умолчанию", rightPanel);
    for (QRadioButton* b : {sdi_, mdi_, default_}) right->addWidget(b);
    right->addStretch();
    panels->addWidget(leftPanel_);
    panels->addWidget(rightPanel, 1);
    layout->addLayout(panels, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Отмена", this);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);
    // accept and reject both end in done, as does the title bar's close button, so the skin is
    // settled there on every way out.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Must be read before the list can preview anything: done goes back to this value unless OK
    // replaces it.
    skinName = CurrentSkinName();
    themeList_->addItems(SkinNames());
    const auto found = themeList_->findItems(skinName, Qt::MatchExactly);
    if (!found.isEmpty()) themeList_->setCurrentItem(found.front());
    // Only a click previews; the arrow keys change the current item without applying it, and done
    // picks it up on OK.
    connect(themeList_, &QListWidget::itemClicked, this, [](QListWidgetItem* item) { SwitchSkin(item->text()); });
    switch (GetWindowStyle()) {
        case TWindowStyle::Default: default_->setChecked(true); break;
        case TWindowStyle::OwnWindows: sdi_->setChecked(true); break;
        case TWindowStyle::OneWindow: mdi_->setChecked(true); break;
    }
}

void TTBCustomizationFrm::showEvent(QShowEvent* event) {
    // Read at each showing, so the flag can still be set after construction. A hidden list keeps
    // the skin in use as its current item, so OK then leaves the skin alone.
    leftPanel_->setVisible(ShowThemesPanel);
    setFixedWidth(ShowThemesPanel ? kWideWidth : kNarrowWidth);
    QDialog::showEvent(event);
}

void TTBCustomizationFrm::done(int result) {
    if (result == QDialog::Accepted) {
        // With the default skin in use, a click on Fusion and then Cancel, skinName is still the
        // default and the call below undoes the preview. With OK it becomes Fusion, which that
        // call finds already current.
        if (QListWidgetItem* item = themeList_->currentItem()) skinName = item->text();
        if (default_->isChecked())
            SetWindowStyle(TWindowStyle::Default);
        else if (mdi_->isChecked())
            SetWindowStyle(TWindowStyle::OneWindow);
        else if (sdi_->isChecked())
            SetWindowStyle(TWindowStyle::OwnWindows);
    }
    // OK keeps the chosen skin; Cancel returns to the one in use before the previews.
    SwitchSkin(skinName);
    QDialog::done(result);
}

}  // namespace kiv
