// The modal window "История изменения атрибутов пользователей": the server's history of changes to
// users, groups and roles (request 124), filtered by period, by one user, group or role and by the
// kind of change, shown as a two-level tree (the changed node, then each change with its time and
// author), the note of the selected change below it, and copied whole as text and as an HTML
// table. The history is the administrators': the server's refusal is shown as it comes.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/intf/kernel/core_intf.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QAction;
class QMenu;

namespace kiv {

class TKIVDatePicker;

struct TRoleModification {
    double ModTime = 0;
    double ModUserId = 0;
    std::string ModUserName;
    double group = 0;
    std::string groupName;
    int32_t Operation = 0;
    std::string Comment;
};
using TRoleModifications = std::vector<TRoleModification>;

struct TUserAccessRightsHistory {
    double NodeId = 0;
    int32_t NodeType = 0;
    std::string NodeName;
    bool Deleted = false;
    TRoleModifications Mods;
};
using TUsersAccessRightsHistory = std::vector<TUserAccessRightsHistory>;

// The name of an operation code ("" outside 0 to 8) and its image (-1: none).
std::string OperationName(int32_t operation);
int32_t OperationImage(int32_t operation);

// The filter as the request sends it.
struct THistoryFilter {
    double start = 0;
    bool endTicked = true;
    double end = 0;  // the picker's value; one day is added when sent
    bool userTicked = false;
    double user = -1;
    std::vector<int32_t> operations;  // the ticked ones, in the order 1, 2, 6, 7, 8
};
std::vector<uint8_t> HistoryRequestBody(const THistoryFilter& filter);
// The answer of request 124; items before the first node and unknown tags are skipped.
TUsersAccessRightsHistory ReadHistory(const std::vector<uint8_t>& answer);
// "Копировать все": the tab-stopped text and the HTML table.
std::string HistoryPlainText(const TUsersAccessRightsHistory& history);
std::string HistoryHtml(const TUsersAccessRightsHistory& history);
// The note of a change: "%s [%.0f]" of the role for operations 1 and 2, then the comment for
// operations 6, 7 and 8.
std::string ModificationNote(const TRoleModification& mod);

class TAccessRightsChangeForm;

// The history's tree: Ctrl+C copies the id of the row's node (the tree column of a node row) or
// of a change's author (column 2 of a change row); the selection fills the note.
class TARTreeGrid : public TTreeGrid {
public:
    TARTreeGrid(TAccessRightsChangeForm* form, QWidget* parent);
    void KeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift) override;
    // The columns a third, a sixth and the rest of the width.
    void FitColumns();

protected:
    void SelectionChanged() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TAccessRightsChangeForm* form_;
};

class TAccessRightsChangeForm : public QDialog {
    Q_OBJECT
public:
    explicit TAccessRightsChangeForm(QWidget* owner = nullptr);
    ~TAccessRightsChangeForm() override;

    // The kernel and a user, group or role node to filter by (-1: none); then the first request.
    void Init(IKivoraKernel* kernel, double nodeId);
    // Creates, initialises and runs the window modally; errors go to the application's display.
    // The tree window's access-history menu item and the kernel's node command 133 run it.
    static void ShowAccessRightsHistory(IKivoraKernel* kernel, double nodeId);

    void acRefreshExecute();
    void editSelUserSubEditButton0Click();
    void miCopyAllClick();
    THistoryFilter Filter() const;
    const TUsersAccessRightsHistory& History() const { return fHistory; }
    // The selected row's note, as the memo shows it.
    void ShowNote(TGridNode* node);

    // --- Designed parts
    QCheckBox* UserFilterCB = nullptr;
    QLineEdit* editSelUser = nullptr;
    TKIVDatePicker* dtpStartDate = nullptr;
    QCheckBox* EndDateCheckBox = nullptr;
    TKIVDatePicker* dtpEndDate = nullptr;
    QCheckBox* DeleteCB = nullptr;
    QCheckBox* addCB = nullptr;
    QCheckBox* constCB = nullptr;
    QCheckBox* startCB = nullptr;
    QCheckBox* privateCB = nullptr;
    QAction* acRefresh = nullptr;
    QAction* miCopyAll = nullptr;
    QMenu* TreeMenu = nullptr;
    QPlainTextEdit* Comment = nullptr;
    TARTreeGrid* fTreeGrid = nullptr;
    double fSelectedUser = -1;

protected:
    // Closing keeps the window's placement with the top-most form's dialog configuration.
    void done(int result) override;

private:
    void RebuildTree();
    // The node's name and image, false when its record cannot be read.
    bool NodeNameAndImage(double id, std::string& name, int32_t& image);

    ComPtr<IKivoraKernel> fKernel;
    ComPtr<IKivoraSession> fSession;
    ComPtr<ITreeManipulator> fTreeManipulator;
    const platform::TImageList* fImages16x16 = nullptr;
    TUsersAccessRightsHistory fHistory;
    TGridNode* root_ = nullptr;
};

}  // namespace kiv
