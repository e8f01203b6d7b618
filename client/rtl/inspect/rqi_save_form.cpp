/*
 * Asks where a request list goes and how much of it to save, drives the save, and opens saved
 * request files. SaveRequestInspectorToFile fills an args structure from the remembered folder and
 * choices, ExecuteSaveRequestInspectorToFile copies it into a modal dialog and back out after
 * acceptance, and the model then writes the file. Both save buttons go through Confirm, which does
 * not close the dialog while _needCheckFile is set. A change of the name field raises that flag;
 * CheckFile and the file chooser lower it.
 */
#include "rtl/inspect/rqi_save_form.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "rtl/gui/files/PathDialogs.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/inputs/NumEdit.h"
#include "rtl/tools/files/PathUtils.h"

namespace kiv {

namespace {

constexpr TTempPathGroup kRqlGroup = TTempPathGroup::tpExchange;
// Equals the initial rqlTime of TRqiSaveDefaults. The dialog also hands it back whenever no
// threshold applies, so a later choice of rbSRQL starts from 5000 again.
constexpr uint32_t kDefaultRqlTime = 5000;
const char* const kRqlFilter = "Файл инспектора запросов|*.rql";

// The value of the millisecond field as the spin rule takes it: whole milliseconds.
int64_t TruncatedValue(const TNumEdit* edit) { return static_cast<int64_t>(std::trunc(edit->Value())); }

// The folder part of a path, with its trailing separator.
std::string FolderOf(const std::string& path) {
    // The slash stays in the result: "/home/u/a.rql" gives "/home/u/", and a bare "a.rql" gives an
    // empty folder.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The remembered folder of request files; the home folder while none is remembered, so that a
// proposed name never lands in whatever folder the program was started from.
std::string RqlFolder() {
    std::string folder = GetGroupPath(kRqlGroup);
    if (folder.empty()) folder = QDir::homePath().toStdString();
    return folder;
}

}  // namespace

// Returns a mutable reference to one function static. SaveRequestInspectorToFile reads it to fill
// the dialog and overwrites it after a confirmed save.
TRqiSaveDefaults& RequestInspectorSaveDefaults() {
    static TRqiSaveDefaults defaults;
    return defaults;
}

const QIcon& RequestInspectorIcon() {
    static const QIcon icon = [] {
        QIcon i;
        i.addFile(QStringLiteral(":/kiv/bitmaps/RQ_INSPECTOR_ICON_16.png"), QSize(16, 16));
        i.addFile(QStringLiteral(":/kiv/bitmaps/RQ_INSPECTOR_ICON_32.png"), QSize(32, 32));
        return i;
    }();
    return icon;
}

TRequestInspectorSaveForm::TRequestInspectorSaveForm(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("RequestInspectorSaveForm"));
    setWindowTitle(QStringLiteral("Сохранение запросов"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    QFont tahoma = font();
    tahoma.setFamily(QStringLiteral("Tahoma"));
    setFont(tahoma);
    setWindowIcon(RequestInspectorIcon());

    auto* nameLabel = new QLabel(QStringLiteral("Имя файла"), this);
    fileNameEdit = new QLineEdit(this);
    fileNameEdit->setObjectName(QStringLiteral("fileNameEdit"));
    ChooseFileButton = new QPushButton(QStringLiteral("..."), this);
    ChooseFileButton->setObjectName(QStringLiteral("ChooseFileButton"));
    ChooseFileButton->setFixedWidth(25);

    auto* group = new QGroupBox(QStringLiteral("Параметры сохранения"), this);
    rbAllSRQL = new QRadioButton(QStringLiteral("Сохранить все серверные запросы"), group);
    rbAllSRQL->setObjectName(QStringLiteral("rbAllSRQL"));
    rbSRQL = new QRadioButton(QStringLiteral("Сохранить серверные запросы время, котрых превышает"), group);
    rbSRQL->setObjectName(QStringLiteral("rbSRQL"));
    rbRQL = new QRadioButton(QStringLiteral("Сохранить только клиентские запросы"), group);
    rbRQL->setObjectName(QStringLiteral("rbRQL"));
    // Must agree with the disabled timeEdit and the hidden timeButton set up below, because
    // setChecked emits no clicked signal and so no handler brings them in line.
    rbAllSRQL->setChecked(true);

    timeEdit = new TNumEdit(group);
    timeEdit->setObjectName(QStringLiteral("timeEdit"));
    // Unsigned whole milliseconds: the numeric mask lets only digits be typed.
    timeEdit->SetEditMask(QStringLiteral("$10.0"));
    timeEdit->SetTextAlignment(TTextAlignment::taRight);
    timeEdit->setFixedWidth(70);
    timeEdit->setEnabled(false);
    // The spin buttons right of the field: as high as it, 3 pixels narrower than that height.
    const int fieldHeight = timeEdit->sizeHint().height();
    timeEdit->setFixedHeight(fieldHeight);
    timeButton = new QWidget(group);
    timeButton->setFixedSize(fieldHeight - 3, fieldHeight);
    timeButton->setObjectName(QStringLiteral("timeButton"));
    timeButton->setCursor(Qt::ArrowCursor);
    auto* spinLayout = new QVBoxLayout(timeButton);
    spinLayout->setContentsMargins(0, 0, 0, 0);
    spinLayout->setSpacing(0);
    // Iterates over the addresses of the two members so that the loop can fill them in. With the
    // size policy Ignored the buttons take no size of their own and share the holder: a field 22
    // high gives a holder of 19 by 22 and two buttons 11 high.
    for (QToolButton** b : {&upTimeButton, &downTimeButton}) {
        *b = new QToolButton(timeButton);
        (*b)->setArrowType(b == &upTimeButton ? Qt::UpArrow : Qt::DownArrow);
        (*b)->setFocusPolicy(Qt::NoFocus);
        (*b)->setAutoRepeat(true);
        (*b)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        spinLayout->addWidget(*b);
    }
    timeButton->hide();
    auto* msec = new QLabel(QStringLiteral("мсек"), group);

    auto* choices = new QGridLayout(group);
    choices->addWidget(rbAllSRQL, 0, 0, 1, 3);
    choices->addWidget(rbSRQL, 1, 0);
    auto* field = new QHBoxLayout;
    field->setSpacing(0);
    field->addWidget(timeEdit);
    field->addWidget(timeButton);
    choices->addLayout(field, 1, 1);
    choices->addWidget(msec, 1, 2);
    choices->addWidget(rbRQL, 2, 0, 1, 3);
    choices->setColumnStretch(3, 1);

    SaveAndGoButton = new QPushButton(QStringLiteral("Сохранить и перейти к файлу"), this);
    SaveAndGoButton->setObjectName(QStringLiteral("SaveAndGoButton"));
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    SaveButton = new QPushButton(QStringLiteral("Сохранить"), this);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    SaveButton->setDefault(true);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(fileNameEdit, 1);
    nameRow->addWidget(ChooseFileButton);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SaveAndGoButton);
    buttons->addStretch(1);
    buttons->addWidget(SaveButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nameLabel);
    layout->addLayout(nameRow);
    layout->addWidget(group);
    layout->addLayout(buttons);
    // Ties the dialog to its size hint, so it follows when ThresholdChosen shows or hides the spin
    // buttons, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // textChanged also fires for setText from code, so filling in the proposed name or a chosen
    // one raises _needCheckFile just as typing does.
    connect(fileNameEdit, &QLineEdit::textChanged, this, [this] { fileNameEditChange(); });
    connect(ChooseFileButton, &QPushButton::clicked, this, [this] { AppUi::RunGuarded([this] { ChooseFileButtonClick(); }); });
    // clicked reports the user's clicks but not setChecked. Code that checks a radio button itself
    // has to call the matching handler, as ExecuteSaveRequestInspectorToFile does for rbSRQL.
    connect(rbAllSRQL, &QRadioButton::clicked, this, [this] { rbAllSRQLClick(); });
    connect(rbSRQL, &QRadioButton::clicked, this, [this] { rbSRQLClick(); });
    connect(rbRQL, &QRadioButton::clicked, this, [this] { rbRQLClick(); });
    connect(upTimeButton, &QToolButton::clicked, this, [this] { UpTimeClick(); });
    connect(downTimeButton, &QToolButton::clicked, this, [this] { DownTimeClick(); });
    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    connect(SaveAndGoButton, &QPushButton::clicked, this, [this] { SaveAndGoButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
}

// The chooser starts from saveDialogName, the bare proposed name, not from what the user has typed
// into the field. A cancelled chooser leaves both the field and _needCheckFile alone.
void TRequestInspectorSaveForm::ChooseFileButtonClick() {
    std::string name = saveDialogName;
    if (!ChooseSaveFileName("rql", kRqlFilter, kRqlGroup, name)) return;
    // Has to come before the flag is cleared: textChanged runs fileNameEditChange inside this call
    // and sets _needCheckFile again.
    fileNameEdit->setText(QString::fromStdString(name));
    // The save dialog has asked about overwriting.
    _needCheckFile = false;
}

void TRequestInspectorSaveForm::fileNameEditChange() { _needCheckFile = true; }

// Answers through _needCheckFile: false means the name may be used, true means the user refused to
// overwrite. A name that is no regular file, such as a new one, passes without a question.
void TRequestInspectorSaveForm::CheckFile() {
    const QString name = fileNameEdit->text();
    if (!QFileInfo(name).isFile()) {
        _needCheckFile = false;
        return;
    }
    // The flag is tested first, so a name already agreed to, here or in the file chooser, is not
    // asked about a second time.
    if (_needCheckFile && AppUi::ConfirmYes(QStringLiteral("Переписать существующий файл \"") + name + "\"?"))
        _needCheckFile = false;
}

// The field stays visible but disabled without a threshold, while the spin buttons disappear. The
// enabled state of timeButton is also what UpTimeClick and DownTimeClick test.
void TRequestInspectorSaveForm::ThresholdChosen(bool chosen) {
    timeEdit->setEnabled(chosen);
    timeButton->setVisible(chosen);
    timeButton->setEnabled(chosen);
}

void TRequestInspectorSaveForm::rbRQLClick() { ThresholdChosen(false); }
void TRequestInspectorSaveForm::rbSRQLClick() { ThresholdChosen(true); }
void TRequestInspectorSaveForm::rbAllSRQLClick() { ThresholdChosen(false); }

// Goes to the next multiple of 1000 above the value: 5000 and 5300 both become 6000, and 0 becomes
// 1000. The final comparison keeps the step from lowering the value.
void TRequestInspectorSaveForm::UpTimeClick() {
    if (!timeButton->isEnabled()) return;
    const int64_t next = TruncatedValue(timeEdit) / 1000 * 1000 + 1000;
    if (timeEdit->Value() <= static_cast<double>(next)) timeEdit->SetValue(static_cast<double>(next));
}

// Rounds down to a multiple of 1000 and then takes 1000 off, stopping at 0: 5000 and 5300 both
// become 4000, and 700 becomes 0.
void TRequestInspectorSaveForm::DownTimeClick() {
    if (!timeButton->isEnabled()) return;
    const int64_t next = std::max<int64_t>(0, TruncatedValue(timeEdit) / 1000 * 1000 - 1000);
    if (timeEdit->Value() >= static_cast<double>(next)) timeEdit->SetValue(static_cast<double>(next));
}

// CheckFile may ask the user, and a refusal leaves the flag set, so the dialog stays open for
// another name. goFolder is written only once the name has been accepted.
void TRequestInspectorSaveForm::Confirm(bool go) {
    CheckFile();
    if (_needCheckFile) return;
    goFolder = go;
    accept();
}

void TRequestInspectorSaveForm::SaveButtonClick() { Confirm(false); }
void TRequestInspectorSaveForm::SaveAndGoButtonClick() { Confirm(true); }

void TRequestInspectorSaveForm::CancelButtonClick() {
    goFolder = false;
    reject();
}

// args is written only after acceptance, so a cancelled dialog leaves the caller's values as they
// were.
bool ExecuteSaveRequestInspectorToFile(TSaveRequestInspectorToFileArgs& args, QWidget* owner) {
    TRequestInspectorSaveForm form(owner);
    form.saveDialogName = args.fileName;
    const std::string folder = args.folder.empty() ? RqlFolder() : args.folder;
    // The folder and the name are joined without adding a separator here, so the result of
    // GetCorrectPath has to end with one.
    form.fileNameEdit->setText(QString::fromStdString(GetCorrectPath(folder) + args.fileName));
    form.timeEdit->SetValue(args.rqlTime);
    // allSrql takes precedence over srql. With neither set, the radio button checked by the
    // constructor stays checked.
    if (args.allSrql) {
        form.rbAllSRQL->setChecked(true);
    } else if (args.srql) {
        form.rbSRQL->setChecked(true);
        form.rbSRQLClick();
    }
    // Size first, then centre: the spin buttons may just have been shown, and centring works from
    // the size the dialog has at that moment.
    form.adjustSize();
    AppUi::CentreOnOwner(&form);
    if (form.exec() != QDialog::Accepted) return false;
    // fileName goes in as a bare name and comes back as the whole text of the field, path
    // included. The folder is cut from that text, so a path typed by hand counts too.
    args.fileName = form.fileNameEdit->text().toStdString();
    args.folder = FolderOf(args.fileName);
    args.allSrql = form.rbAllSRQL->isChecked();
    args.srql = form.rbSRQL->isChecked();
    // The clamp keeps the conversion to 32 bits in range: 4294967296 becomes 4294967295 instead of
    // wrapping to 0.
    args.rqlTime = args.srql ? static_cast<uint32_t>(std::clamp<int64_t>(TruncatedValue(form.timeEdit), 0, UINT32_MAX))
                             : kDefaultRqlTime;
    // A threshold of 0 is turned into the choice of all server requests, and the time goes back to
    // 5000 so that 0 is not proposed next time.
    if (args.srql && args.rqlTime == 0) {
        args.allSrql = true;
        args.srql = false;
        args.rqlTime = kDefaultRqlTime;
    }
    args.goFolder = form.goFolder;
    return true;
}

// In Qt's format MM is the month and mm the minutes, and HH is the 24-hour clock. The correction
// runs over the finished name, so it covers the template and the suffix alike.
std::string ProposedRequestFileName(const std::string& nameTempl, const QDateTime& now) {
    std::string name = nameTempl + now.toString(QStringLiteral("-yyyy-MM-dd-HHmmss")).toStdString() + ".rql";
    // The template comes from the server's caption: no separator of it may make the name a path.
    CorrectFileNameWithoutPath(name, '_');
    return name;
}

bool SaveRequestInspectorToFile(TRequestInspectorModel& model, QWidget* ownerForm) {
    TRqiSaveDefaults& defaults = RequestInspectorSaveDefaults();
    TSaveRequestInspectorToFileArgs args;
    args.folder = RqlFolder();
    args.fileName = ProposedRequestFileName(model.nameTempl, QDateTime::currentDateTime());
    args.srql = defaults.srql;
    args.rqlTime = defaults.rqlTime;
    args.allSrql = defaults.allSrql;
    if (!ExecuteSaveRequestInspectorToFile(args, ownerForm)) return false;
    SetGroupPath(args.folder, kRqlGroup);
    // The values follow the field order of TRqiSaveDefaults. Swapping its two bool fields there
    // would still compile and would exchange the choices here.
    defaults = {args.srql, args.rqlTime, args.allSrql};
    model.SaveToFile(args);
    if (args.goFolder) OpenFolderAndSelectFile(args.fileName);
    return true;
}

bool OpenRequestInspectorFile(TRequestInspectorModel& model,
                              const std::function<void(const std::string& fileName)>& openInNewWindow) {
    std::vector<std::string> files;
    // front() below relies on at least one name being present when the chooser returns true.
    if (!ChooseOpenFileName("rql", kRqlFilter, kRqlGroup, false, files)) return false;
    if (model._fileMode)
        model.LoadFromFile(files.front());
    else
        openInNewWindow(files.front());
    return true;
}

}  // namespace kiv
