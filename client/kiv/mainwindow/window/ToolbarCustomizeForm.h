// The dialog "Настройки интерфейса" of the toolbars menu: the skin of the program (a list of the
// program's own look and the Qt styles, "Default" being the platform's style; a click previews,
// Cancel returns to the skin in use before) and the process-wide window style. Where either is kept
// between runs is not the dialog's; the window style is the process-wide one of the user-interface
// manager. GUI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidget;
class QRadioButton;
class QWidget;

namespace kiv {

// The skins the program can switch to: "Default" first, then its own look and the Qt styles.
QStringList SkinNames();
// The skin in use: "Default" until one is switched to.
QString CurrentSkinName();
// Switches the application to that skin; false for an unknown name, which changes nothing.
bool SwitchSkin(const QString& name);

class TTBCustomizationFrm final : public QDialog {
public:
    explicit TTBCustomizationFrm(QWidget* owner = nullptr);

    // Set by the manager before each showing: the skins list shows only with it.
    bool ShowThemesPanel = false;

    QListWidget* ThemeList() const { return themeList_; }
    QRadioButton* SdiButton() const { return sdi_; }
    QRadioButton* MdiButton() const { return mdi_; }
    QRadioButton* DefaultButton() const { return default_; }
    QWidget* ThemesPanel() const { return leftPanel_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString skinName;
    QWidget* leftPanel_ = nullptr;
    QListWidget* themeList_ = nullptr;
    QRadioButton* sdi_ = nullptr;
    QRadioButton* mdi_ = nullptr;
    QRadioButton* default_ = nullptr;
};

}  // namespace kiv
