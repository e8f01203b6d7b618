// Saving the client request inspector's requests into a request file and opening one: the dialog
// "Сохранение запросов" that asks for the file and how much of the server-side data of the
// requests to add, the choices it proposes next (remembered for the process), and the two
// commands of the inspector's toolbar that the inspector frames call.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

#include "rtl/inspect/rq_inspector_core.h"

class QIcon;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace kiv {

class TNumEdit;

// The choices a save proposes, shared by every inspector of the process.
struct TRqiSaveDefaults {
    bool srql = false;
    uint32_t rqlTime = 5000;
    bool allSrql = false;
};
TRqiSaveDefaults& RequestInspectorSaveDefaults();

// The inspector's icon in 16 and 32 pixels, loaded on first use and kept for the process.
const QIcon& RequestInspectorIcon();

class TRequestInspectorSaveForm : public QDialog {
    Q_OBJECT

public:
    explicit TRequestInspectorSaveForm(QWidget* owner = nullptr);

    QLineEdit* fileNameEdit;
    QPushButton* ChooseFileButton;
    QRadioButton* rbAllSRQL;
    QRadioButton* rbSRQL;
    QRadioButton* rbRQL;
    TNumEdit* timeEdit;
    QWidget* timeButton;  // the spin buttons right of timeEdit
    QToolButton* upTimeButton;
    QToolButton* downTimeButton;
    QPushButton* SaveAndGoButton;
    QPushButton* CancelButton;
    QPushButton* SaveButton;

    bool goFolder = false;
    bool _needCheckFile = true;  // until the file name has been confirmed
    std::string saveDialogName;  // the name the save dialog proposes

    void ChooseFileButtonClick();
    void fileNameEditChange();
    void CheckFile();
    void rbRQLClick();
    void rbSRQLClick();
    void rbAllSRQLClick();
    void UpTimeClick();
    void DownTimeClick();
    void SaveButtonClick();
    void SaveAndGoButtonClick();
    void CancelButtonClick();

private:
    void ThresholdChosen(bool chosen);
    void Confirm(bool go);
};

// Shows the dialog over owner for args (folder, fileName, srql, rqlTime, allSrql); true when the
// user saved, with args holding the file, its folder and the choices.
bool ExecuteSaveRequestInspectorToFile(TSaveRequestInspectorToFileArgs& args, QWidget* owner = nullptr);

// nameTempl, "-", the date "yyyy-mm-dd", "-", the time "hhnnss" and ".rql"; what would make the
// name a path is replaced.
std::string ProposedRequestFileName(const std::string& nameTempl, const QDateTime& now);

// "Сохранить в файл": the dialog over ownerForm with the proposed name and the remembered choices;
// when confirmed the folder and choices are remembered, the model's requests are written and, when
// asked, the folder is shown with the file selected. False when the user cancelled. A failure to
// write is raised (the remembered folder and choices stay).
bool SaveRequestInspectorToFile(TRequestInspectorModel& model, QWidget* ownerForm);

// "Загрузить из файла": a request file chosen in the remembered folder (which becomes the chosen
// file's); a model that shows a file loads it in place, a live one hands it to openInNewWindow.
// False when no file was chosen. A file that cannot be read is raised.
bool OpenRequestInspectorFile(TRequestInspectorModel& model,
                              const std::function<void(const std::string& fileName)>& openInNewWindow);

}  // namespace kiv
