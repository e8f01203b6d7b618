// The window that reads documents and help pages: the browser frame under a toolbar with printing,
// home, back and forward (the last two with drop-down lists of the pages, nearest first). A
// viewer is never restored from the window configuration and never asks to save.
#pragma once

#include <QAction>
#include <string>

#include "modules/pagora/windows/DocumentBrowserFrm.h"
#include "rtl/gui/designer/TopLevelDesignerForm.h"
#include "rtl/intf/kernel/core_intf.h"

class QMenu;
class QToolBar;
class QToolButton;

namespace pagora {

// The help window's caption and image, and the viewer's.
inline constexpr const char* kHelpCaption = "Справка";
inline constexpr const char* kViewerCaption = "Документ";
inline constexpr int32_t kHelpImage = 2210;
inline constexpr int32_t kViewerImage = 31;

// One entry of the back or forward drop-down: the frame and an index, negative (-1 the nearest)
// for History, positive (1 the nearest) for Future. Choosing it goes there.
class THistoryPopupItem : public QAction {
    Q_OBJECT
public:
    THistoryPopupItem(TBrowserFrame& frame, int index, QObject* parent);
    int Index() const { return index_; }

private:
    TBrowserFrame& frame_;
    int index_;
};

class TDocumentViewerForm : public kiv::TTopLevelNodeDesignerForm {
    Q_OBJECT
public:
    // The frame is made with the window, read-only over its whole client area.
    TDocumentViewerForm(QWidget* owner, const TDescriptor& descriptor);
    // The frame leaves the window and is freed first (later, while callers hold it).
    ~TDocumentViewerForm() override;

    // The kernel's image list for the toolbar; the frame's Id, TitleBase and kernel; the caption
    // and the window image.
    void Init(kiv::IKivoraKernel* kernel, double id, const std::string& title);
    void SetHelp(bool help) { fHelp = help; }
    TBrowserFrame* Viewer() const { return fViewer; }

    // The four commands' enabled states.
    void UpdateActions();
    // The drop-downs' entries, made anew each time they open.
    void FillPrevMenu(QMenu& menu);
    void FillNextMenu(QMenu& menu);

    QAction* ActionPrev() const { return action_prev; }
    QAction* ActionNext() const { return action_next; }
    QAction* ActionPrint() const { return action_print; }
    QAction* ActionHome() const { return action_home; }
    QToolBar* Toolbar() const { return tlbMain; }

    QString GetFullCaption() override { return Caption(); }
    bool AllowStoreInConfig() override { return false; }
    bool IsModified() override { return false; }
    void Save() override {}

private:
    // After each page: a help window shows the page title and its base caption, a viewer the
    // title alone; an empty title keeps the base caption.
    void UpdateCaption();
    QString BaseCaption() const;
    void SetImages();

    kiv::ComPtr<kiv::IKivoraKernel> fKernel;
    TBrowserFrame* fViewer = nullptr;
    bool fHelp = false;
    QObject* fImages = nullptr;
    QToolBar* tlbMain = nullptr;
    QAction* tiPrint = nullptr;
    QAction* tiHome = nullptr;
    QToolButton* tiPrev = nullptr;
    QToolButton* tiNext = nullptr;
    QWidget* pnlMain = nullptr;
    QAction* action_prev = nullptr;
    QAction* action_next = nullptr;
    QAction* action_print = nullptr;
    QAction* action_home = nullptr;
};

}  // namespace pagora
