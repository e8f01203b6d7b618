/*
 * Builds a dialog with two read-only path fields and keeps, for each, the full path beside the
 * shortened text on screen. Both the folder choice and the return to defaults go through SetPath,
 * which stores the path, rewrites the field and recalculates whether the default button is
 * enabled. That enabled state is also a result: it means at least one folder differs from its
 * default, and TGroupPaths reads it when saving. Saving and cancelling only close the dialog, so
 * the caller must read the paths afterwards.
 */
#include "kiv/tree/paths/GroupPathForm.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>

#include "rtl/tools/files/PathUtils.h"

namespace kiv {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Ignores case but not separators, so both sides must come without a trailing one: SetPath strips
// it and the defaults are built without it.
bool SameFolder(const std::string& a, const std::string& b) { return Q(a).compare(Q(b), Qt::CaseInsensitive) == 0; }

}  // namespace

std::string DocumentsFolder() {
    return GetCorrectPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());
}

TSettingUpGroupPathForm::TSettingUpGroupPathForm(QWidget*) : QDialog(nullptr) {
    setWindowTitle(QStringLiteral("Настройте расположения библиотек примитивов и шаблонов схем."));
    resize(635, 136);
    _documents = DocumentsFolder();
    _defaultLibsPath = _documents + kUserLibsFolderName;
    _defaultTemplatesPath = _documents + kUserTemplatesFolderName;

    auto* grid = new QGridLayout(this);
    const auto row = [this, grid](int at, const char* caption, QLabel*& label, QLineEdit*& edit, QToolButton*& button,
                                  const char* name) {
        label = new QLabel(QString::fromUtf8(caption), this);
        edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setReadOnly(true);
        button = new QToolButton(this);
        button->setText(QStringLiteral("..."));
        grid->addWidget(label, at * 2, 0, 1, 2);
        grid->addWidget(edit, at * 2 + 1, 0);
        grid->addWidget(button, at * 2 + 1, 1);
    };
    row(0, "Путь к пользовательским библиотекам схем", lblLibs, eUserLibs, eUserLibsButton, "eUserLibs");
    row(1, "Путь к пользовательским шаблонам схем", lblTemplates, eUserTemplates, eUserTemplatesButton,
        "eUserTemplates");
    auto* buttons = new QHBoxLayout;
    bDefault = new QPushButton(QStringLiteral("Восстановить по умолчанию"), this);
    bSave = new QPushButton(QStringLiteral("Сохранить"), this);
    bCancel = new QPushButton(QStringLiteral("Отменить"), this);
    buttons->addWidget(bDefault);
    buttons->addStretch();
    buttons->addWidget(bSave);
    buttons->addWidget(bCancel);
    grid->addLayout(buttons, 4, 0, 1, 2);
    bSave->setDefault(true);

    connect(bSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bDefault, &QPushButton::clicked, this, [this] { bDefaultClick(); });
    connect(eUserLibsButton, &QToolButton::clicked, this, [this] { eUserLibsSubEditButton0Click(); });
    connect(eUserTemplatesButton, &QToolButton::clicked, this, [this] { eUserTemplatesSubEditButton0Click(); });
    SelectDirectory = [this](const QString& caption, const QString& current) {
        return QFileDialog::getExistingDirectory(this, caption, current, QFileDialog::ShowDirsOnly);
    };
    UpdateDefaultButton();
}

void TSettingUpGroupPathForm::SetPath(std::string& field, QLineEdit* edit, const std::string& path) {
    std::string folder = path;
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    field = folder;
    // Below the documents folder: "Документы" and the rest from the separator that ends it.
    const QString text = Q(folder);
    const QString documents = Q(_documents);
    // The separator at the end of documents stops a sibling such as /home/u/Documents2 from
    // matching, and the size test stops a bare / from matching every absolute path. With
    // /home/u/Documents/ (18 characters) the path /home/u/Documents/Libs is cut at 17 and shown as
    // Документы/Libs. The documents folder itself has lost its separator and is shown in full.
    if (documents.size() > 1 && text.startsWith(documents, Qt::CaseInsensitive))
        edit->setText(QStringLiteral("Документы") + text.mid(documents.size() - 1));
    else
        edit->setText(text);
    UpdateDefaultButton();
}

void TSettingUpGroupPathForm::SetUserLibsPath(const std::string& path) { SetPath(_userLibsPath, eUserLibs, path); }

void TSettingUpGroupPathForm::SetUserTemplatesPath(const std::string& path) {
    SetPath(_userTemplatesPath, eUserTemplates, path);
}

void TSettingUpGroupPathForm::bDefaultClick() {
    SetUserLibsPath(_defaultLibsPath);
    SetUserTemplatesPath(_defaultTemplatesPath);
}

void TSettingUpGroupPathForm::Choose(std::string& field, QLineEdit* edit, const QString& caption) {
    // The choice starts from the stored full path, since the field's text may be the shortened
    // one.
    const QString chosen = SelectDirectory(caption, Q(field));
    // A folder that cannot be made keeps the previous one.
    if (chosen.isEmpty() || !QDir().mkpath(chosen)) return;
    SetPath(field, edit, chosen.toStdString());
}

void TSettingUpGroupPathForm::eUserLibsSubEditButton0Click() {
    Choose(_userLibsPath, eUserLibs, QStringLiteral("Выбор расположения библиотек"));
}

void TSettingUpGroupPathForm::eUserTemplatesSubEditButton0Click() {
    Choose(_userTemplatesPath, eUserTemplates, QStringLiteral("Выбор расположения шаблонов"));
}

void TSettingUpGroupPathForm::UpdateDefaultButton() {
    bDefault->setEnabled(!SameFolder(_userLibsPath, _defaultLibsPath) ||
                         !SameFolder(_userTemplatesPath, _defaultTemplatesPath));
}

void TSettingUpGroupPathForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the width can change.
    setMinimumHeight(height());
    setMaximumHeight(minimumHeight());
    // Room for the left button plus twice the width and height of bSave: with a right edge at 199
    // and bSave 80 by 24 the minimum is 199 + 1 + 160 + 48 = 408. The layout has placed the
    // buttons only by the time the dialog is shown.
    setMinimumWidth(bDefault->geometry().right() + 1 + 2 * bSave->width() + 2 * bSave->height());
    UpdateDefaultButton();
}

}  // namespace kiv
