// The modal viewer of one user's roles and constants: the roles page is a tree with the user at
// the root and one row per role (its name, then its path from the nearest folder up, a locked
// role marked by an overlay); the constants page embeds the editor of the component
// "consts_editor". It opens for the logged-in user; "Сменить пользователя" shows another.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "rtl/gui/trees/GridNodes.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/design/design_intf.h"

class QPushButton;
class QTabWidget;

namespace kiv {

class TTreeGrid;
class TUser;

// One role row: a locked role carries image 29 over its own image.
class TGroupNode : public TGridNodeEx {
public:
    using TGridNodeEx::TGridNodeEx;
    bool Locked = false;
    void DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState State) override;
};

// The node's name followed by the path's segments from the last to the first, joined by divider.
std::string GetCoolPath(const std::string& NodePath, const std::string& NodeName, const std::string& divider);

class TUserRolesAndConstsForm : public QDialog {
    Q_OBJECT
public:
    explicit TUserRolesAndConstsForm(QWidget* Owner = nullptr);
    ~TUserRolesAndConstsForm() override;

    void Init(IKivoraKernel* Kernel);
    void UpdateGroups();
    bool GroupIsLocked(double id);
    void btnSelectUserClick();
    void PagesActiveTabChange();

    // Opens the viewer for the kernel's logged-in user, modally; errors go to the application's
    // error display. The tree window's menu item "Роли и константы пользователей" runs it.
    static void ShowUserRolesAndConsts(IKivoraKernel* kernel);

    double CurrentUser() const { return current_user; }
    QString Title() const { return windowTitle(); }

    // --- Designed parts
    QTabWidget* Pages = nullptr;
    QWidget* ConstsTab = nullptr;
    QWidget* RolesTab = nullptr;
    TTreeGrid* trgGroups = nullptr;
    QPushButton* btnSelectUser = nullptr;
    QPushButton* btnClose = nullptr;

    // Shows that user (as the choice of another user does); a user the server refuses to show
    // raises and leaves the shown one.
    void LoadUser(double UserID);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::vector<double> GetUserGroups(double userId);
    void FillGroups(const std::vector<double>& roles);
    TGroupNode* AddGroupNode(TGridNode* Parent, double ID);

    ComPtr<IKivoraKernel> f_kernel;
    bool constants_initialized = false;
    ComPtr<IConstEditor> const_editor;
    std::unique_ptr<TUser> user;
    ComPtr<ITreeManipulator> treeManipulator;
    const platform::TImageList* images = nullptr;
    ComPtr<IKivoraSession> session;
    double current_user = 0;
    double last_selected_user = 0;
    bool shown_ = false;
};

}  // namespace kiv
