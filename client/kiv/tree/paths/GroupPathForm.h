// The dialog "Настройте расположения библиотек примитивов и шаблонов схем.": the user's folders of
// the scheme primitive libraries and of the scheme templates, each chosen by a folder choice, with
// a return to the defaults below the documents folder. It makes the folders the user picks and
// stores nothing; its caller reads the choice.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kiv {

// The default folders' names below the documents folder.
inline constexpr char kUserLibsFolderName[] = "Zandor Библиотеки";
inline constexpr char kUserTemplatesFolderName[] = "Zandor Шаблоны";

// The user's documents folder, with a trailing "/".
std::string DocumentsFolder();

class TSettingUpGroupPathForm : public QDialog {
    Q_OBJECT
public:
    // The owner is not used: the dialog has none.
    explicit TSettingUpGroupPathForm(QWidget* AOwner = nullptr);

    const std::string& UserLibsPath() const { return _userLibsPath; }
    const std::string& UserTemplatesPath() const { return _userTemplatesPath; }
    const std::string& DefaultLibsPath() const { return _defaultLibsPath; }
    const std::string& DefaultTemplatesPath() const { return _defaultTemplatesPath; }
    // Trailing separators dropped; shown below "Документы" when inside the documents folder.
    void SetUserLibsPath(const std::string& path);
    void SetUserTemplatesPath(const std::string& path);
    void bDefaultClick();
    void eUserLibsSubEditButton0Click();
    void eUserTemplatesSubEditButton0Click();

    // The folder choice: the chosen folder, empty when cancelled (the desktop's dialog unless a
    // test replaces it).
    std::function<QString(const QString& caption, const QString& current)> SelectDirectory;

    QLabel* lblLibs = nullptr;
    QLabel* lblTemplates = nullptr;
    QLineEdit* eUserLibs = nullptr;
    QLineEdit* eUserTemplates = nullptr;
    QToolButton* eUserLibsButton = nullptr;
    QToolButton* eUserTemplatesButton = nullptr;
    QPushButton* bSave = nullptr;
    QPushButton* bCancel = nullptr;
    QPushButton* bDefault = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetPath(std::string& field, QLineEdit* edit, const std::string& path);
    void Choose(std::string& field, QLineEdit* edit, const QString& caption);
    void UpdateDefaultButton();

    std::string _documents;
    std::string _defaultLibsPath;
    std::string _defaultTemplatesPath;
    std::string _userLibsPath;
    std::string _userTemplatesPath;
};

}  // namespace kiv
