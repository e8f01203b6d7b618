// The modal window in which the user chooses what kind of node to create under a parent node: the
// metabase module's node constructors by their pages, limited to the types the parent allows,
// with a favourites view, sorting by title and a type-ahead search that also understands text
// typed in the Latin keyboard layout. The favourites, the view options and the last choice live
// in the user's configuration on the server. It returns the chosen constructor and the name; it
// creates nothing itself. GUI thread only.
#pragma once

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kiv/tree/nodes/KivNode.h"
#include "kiv/tree/nodes/TreeTypes.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

// The constructor-node type that is made without asking for a name.
inline constexpr int32_t kExternalFilesNodeType = 25;

// The image of a constructor page by its name; 0 for a name outside the table.
int32_t ConstrPageImage(const std::string& pageName);

class TCreateNodeDialog : public QDialog {
public:
    // The dialog for parent; on OK the chosen constructor's id and the name (its DefName, then
    // what the name prompt answered, except for external-file nodes).
    static bool Execute(IKivoraKernel* kernel, PIntfRec intfRec, TKivNode* parent, int32_t& constructorID,
                        std::string& nodeName);

    TCreateNodeDialog(IKivoraKernel* kernel, TKivNode* parent, PIntfRec intfRec);
    ~TCreateNodeDialog() override;

    // Keys of the Russian layout's letter rows typed in the US layout become those letters.
    static QString LatinToCyrillicLayout(const QString& text);

    // --- What the window shows and does, also for the tests
    const std::vector<int32_t>& Shown() const { return f_Constructors; }
    const std::vector<int32_t>& Favorites() const { return f_Favorites; }
    // The constructor of the current row; nil when the row holds none.
    TNodeConstructor* GetCurrentConstructor() const;
    void SelectConstructor(int32_t id);
    bool IsFavorite(int32_t id) const;
    void SetFavorite(int32_t id, bool on);
    // Moves the favourite of a row one row up or down among the rows shown: the step taken.
    int MoveFavorite(int row, bool up);
    bool FavoritesView() const { return action_favorites->isChecked(); }
    bool SortByTitle() const { return action_sort->isChecked(); }
    bool SearchShown() const { return !pnlFind->isHidden(); }
    bool PagesShown() const { return !grdGroups->isHidden(); }
    // Shows the page of that row.
    void SelectPage(int row);
    void btnOkClick();
    void btnCancelClick();

    // --- Designed parts
    QListWidget* grdGroups = nullptr;
    QListWidget* grdTypes = nullptr;
    QWidget* pnlFind = nullptr;
    QLabel* lblFind = nullptr;
    QLineEdit* edtFind = nullptr;
    QPushButton* btnFindClose = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QAction* action_find = nullptr;
    QAction* action_find_close = nullptr;
    QAction* action_sort = nullptr;
    QAction* action_favorites = nullptr;
    QAction* action_favorites_toggle = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override { btnCancelClick(); }
    void done(int result) override;

private:
    void ShowConstructors(const std::vector<int32_t>& ids);
    std::vector<int32_t> FindConstructors(const QString& text) const;
    std::vector<int32_t> AllConstructors() const;
    void ShowCurrentPage();
    void FindExecute();
    void FindCloseExecute();
    void FindChanged();
    bool FindKeyDown(int key);
    void UpdateActions();
    void FillTypes();
    // The strip 8 to 24 pixels from the right edge of the types list, where a row's star is.
    bool InStarZone(int x) const;
    void StoreState();

    ComPtr<IKivoraKernel> f_Kernel;
    TKivNode* f_Node = nullptr;
    PIntfRec f_IntfRec = nullptr;
    ComPtr<IConfiguration> f_Config;
    std::vector<int32_t> f_Favorites;
    std::vector<int32_t> f_Constructors;
    std::vector<int32_t> f_ConstructorsUnsorted;
    std::vector<int32_t> f_ConstrPagesImages;
    std::vector<int32_t> allowed_;  // the parent's child types; empty: all
    bool stored_ = false;
};

}  // namespace kiv
