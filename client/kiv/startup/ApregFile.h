// The automation-server registration file (".apreg") and the dialog that writes one: the object's
// name, its class id, and the connection (server, database, user) that the registered server is
// to use. The file is an ini file of eight lines that the program reads back when it is started
// with the file's name (its registration run): section "automation" for the registration itself,
// the others as the program's configuration. It never holds a password.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kiv {

inline constexpr char kApregFilter[] = "Automation KIV Registration files|*.apreg";

// The object's name and ".Application".
std::string ApregProgId(const std::string& objectName);
// The chosen name with ".apreg" appended unless it ends with it (letter case counts).
std::string ApregFileName(const std::string& chosen);
// The file's bytes: eight lines ended by CR LF, in code page 1251, each value in double quotes as
// it stands.
std::string ApregFileText(const std::string& server, const std::string& database, const std::string& user,
                          const std::string& progId, const std::string& classId);
// Creates or overwrites the file; raises LastError when it cannot be written.
void WriteApregFile(const std::string& path, const std::string& text);

class TRegisterAutomationServerForm : public QDialog {
    Q_OBJECT

public:
    explicit TRegisterAutomationServerForm(QWidget* owner = nullptr);

    std::string GetProgID() const;

    // The save dialog; fileName receives the chosen name. A test sets its own.
    using TAskFileName = std::function<bool(std::string& fileName)>;
    TAskFileName askFileName;

    QLineEdit* edProgId;
    QPushButton* btnGuidGen;
    QLineEdit* edGuid;
    QLineEdit* edLogin;
    QLineEdit* edHost;
    QLineEdit* edDatabase;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;

    void FormCreate();
    void btnGuidGenClick();
    // Checks the fields (the first that fails raises its error), asks for the file name and writes
    // the file; closes the dialog when it is written.
    void btnOkClick();
    void btnCancelClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace kiv
