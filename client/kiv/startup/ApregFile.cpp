/*
 * Collects an object name, a class id and connection data in a dialog and saves them as a
 * registration file. The free functions each do one step and know nothing of the dialog: one forms
 * the program id, one completes the file name, one builds the text and one writes it. btnOkClick
 * runs them in sequence once the fields have passed their checks. The constructor fills the
 * connection fields from the program's current server and database settings, so it needs those to
 * be loaded before the dialog is made.
 */
#include "kiv/startup/ApregFile.h"

#include <fcntl.h>

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>
#include <exception>

#include "kiv/startup/KivAuto.h"
#include "kiv/startup/cvar.h"
#include "platform/posix/PosixCalls.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/files/PathDialogs.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

constexpr char kExtension[] = ".apreg";

// Only an empty text fails; blanks pass. The error names the field by its label's text, so
// changing a label changes the message as well.
void Require(const QLineEdit* edit, const QLabel* label) {
    if (edit->text().isEmpty()) throw Exception("Не заполнено поле: " + label->text().toStdString());
}

}  // namespace

std::string ApregProgId(const std::string& objectName) { return objectName + ".Application"; }

// The size test comes first because the subtraction in compare would wrap around for a name
// shorter than the extension. Thus "a" becomes "a.apreg" and "a.apreg" stays, while "a.APREG"
// becomes "a.APREG.apreg".
std::string ApregFileName(const std::string& chosen) {
    const std::string tail = kExtension;
    const bool ends =
        chosen.size() >= tail.size() && chosen.compare(chosen.size() - tail.size(), tail.size(), tail) == 0;
    return ends ? chosen : chosen + tail;
}

std::string ApregFileText(const std::string& server, const std::string& database, const std::string& user,
                          const std::string& progId, const std::string& classId) {
    const std::string lines[] = {
        "[server]",
        "name=\"" + server + "\"",
        "[database]",
        "name=\"" + database + "\"",
        "user=\"" + user + "\"",
        "[automation]",
        "progid=\"" + progId + "\"",
        "classid=\"" + classId + "\"",
    };
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    // The lines are joined as they come from the edits, in UTF-8, and converted once at the end,
    // so the caller must write the returned bytes without converting them again.
    return StringToAnsi(text);
}

void WriteApregFile(const std::string& path, const std::string& text) {
    // The mode gives access to the owner alone, but it counts only when the file is created: an
    // existing file is emptied and keeps the mode it had.
    platform::UniqueFd fd = platform::OpenFile(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!fd) throw LastError("Не удается создать файл " + path);
    if (!platform::WriteAll(fd.Get(), text.data(), text.size())) throw LastError("Ошибка записи в файл " + path);
}

TRegisterAutomationServerForm::TRegisterAutomationServerForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Зарегистрировать автоматный объект"));
    auto* grid = new QGridLayout(this);
    Label1 = new QLabel(QStringLiteral("Имя объекта:"), this);
    edProgId = new QLineEdit(this);
    Label2 = new QLabel(QStringLiteral(".Application"), this);
    Label7 = new QLabel(QStringLiteral("CLSID:"), this);
    btnGuidGen = new QPushButton(QStringLiteral("сгенерировать"), this);
    edGuid = new QLineEdit(this);
    Label3 = new QLabel(QStringLiteral("Логин:"), this);
    edLogin = new QLineEdit(this);
    Label5 = new QLabel(QStringLiteral("Сервер:"), this);
    edHost = new QLineEdit(this);
    Label6 = new QLabel(QStringLiteral("БД:"), this);
    edDatabase = new QLineEdit(this);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(edProgId, 0, 1);
    grid->addWidget(Label2, 0, 2);
    grid->addWidget(Label7, 1, 0);
    grid->addWidget(edGuid, 1, 1);
    grid->addWidget(btnGuidGen, 1, 2);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(edLogin, 2, 1, 1, 2);
    grid->addWidget(Label5, 3, 0);
    grid->addWidget(edHost, 3, 1, 1, 2);
    grid->addWidget(Label6, 4, 0);
    grid->addWidget(edDatabase, 4, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 5, 0, 1, 3);
    setTabOrder(edProgId, btnGuidGen);
    setTabOrder(btnGuidGen, edGuid);
    setTabOrder(edGuid, edLogin);
    setTabOrder(edLogin, edHost);
    setTabOrder(edHost, edDatabase);
    setTabOrder(edDatabase, btnOk);
    setTabOrder(btnOk, btnCancel);
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    connect(btnGuidGen, &QPushButton::clicked, this, [this] { btnGuidGenClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] {
        // An exception must not travel out of a slot into Qt's event loop. Caught here it is
        // handed to the application's handler, and since accept() was not reached the dialog stays
        // open with its fields as typed.
        try {
            btnOkClick();
        } catch (...) {
            AppUi::HandleApplicationException(std::current_exception());
        }
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    // The default asks through the save dialog; it is a member so that it can be replaced before
    // OK is pressed.
    askFileName = [](std::string& fileName) {
        return ChooseSaveFileName("", kApregFilter, TTempPathGroup::tpDefault, fileName);
    };
    AppUi::CentreOnOwner(this);
    // Must come after the edits are created, since it writes into them.
    FormCreate();
}

std::string TRegisterAutomationServerForm::GetProgID() const { return ApregProgId(edProgId->text().toStdString()); }

void TRegisterAutomationServerForm::FormCreate() {
    edHost->setText(QString::fromStdString(server.name.strVal));
    edDatabase->setText(QString::fromStdString(database.name.strVal));
    edLogin->setText(QString::fromStdString(database.user.strVal));
}

void TRegisterAutomationServerForm::btnGuidGenClick() {
    // The braces and upper case give the usual registry form of a class id; btnOkClick reads the
    // text back through StringToGUID.
    edGuid->setText(QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
}

// The checks follow the order of the fields on the form, and no file is touched until they have
// passed. A cancelled save dialog returns without closing the form.
void TRegisterAutomationServerForm::btnOkClick() {
    Require(edProgId, Label1);
    // The text is parsed now and formatted again by GuidToString for the file, so what is written
    // is the converter's form of the id and not the typed one.
    const GUID classId = StringToGUID(edGuid->text().toStdString());
    Require(edLogin, Label3);
    Require(edHost, Label5);
    Require(edDatabase, Label6);
    std::string fileName;
    if (!askFileName || !askFileName(fileName)) return;
    const std::string path = ApregFileName(fileName);
    WriteApregFile(path, ApregFileText(edHost->text().toStdString(), edDatabase->text().toStdString(),
                                       edLogin->text().toStdString(), GetProgID(), GuidToString(classId)));
    accept();
}

void TRegisterAutomationServerForm::btnCancelClick() { reject(); }

void TRegisterAutomationServerForm::keyPressEvent(QKeyEvent* event) {
    // Plain Escape takes the same path as the Cancel button; what does not match goes on to
    // QDialog's own handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        QGuiApplication::mouseButtons() == Qt::NoButton) {
        btnCancelClick();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace kiv
