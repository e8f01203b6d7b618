/*
 * Shows documents in a browser frame under a toolbar with print, home, back and forward. The
 * toolbar's commands go to the frame, which keeps the address, the history and the future. The
 * frame reports back through OnReload and OnHomeChanged, and these refresh the caption and the
 * enabled state of the actions. The back and forward lists are built from the frame's state each
 * time they open. The constructor wires all this, Init then supplies the kernel and the starting
 * id, and the destructor unhooks the callbacks before it releases the frame.
 */
#include "modules/pagora/windows/dd_viewer.h"

#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ui/ImageList.h"

namespace pagora {

namespace {

constexpr int kPrintImage = 3253;
constexpr int kHomeImage = 2263;
constexpr int kPrevImage = 3471;
constexpr int kNextImage = 3470;

QAction* MakeAction(QObject* owner, const char* name, const QString& caption, const QString& hint) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    // Without a hint, as for the home action, the tooltip falls back to the caption while the
    // status tip stays empty.
    action->setToolTip(hint.isEmpty() ? caption : hint);
    action->setStatusTip(hint);
    return action;
}

// A drop-down combo item: the click runs the action, the arrow opens the list.
QToolButton* MakeDropDown(QToolBar* bar, const char* name, QAction* action) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    // The button takes its text, icon and enabled state from the action, so disabling the action
    // in UpdateActions disables the button as well.
    button->setDefaultAction(action);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setMenu(new QMenu(button));
    bar->addWidget(button);
    return button;
}

}  // namespace

// The sign of index picks the list and its magnitude counts back from the list's end, where the
// nearest page stands. With three history entries, -1 gives k = 0 and list[2], the page just left,
// while -3 gives k = 2 and list[0], the oldest. Index must not be 0 and its magnitude must not
// exceed the list's size, because the element is read unchecked.
THistoryPopupItem::THistoryPopupItem(TBrowserFrame& frame, int index, QObject* parent)
    : QAction(parent), frame_(frame), index_(index) {
    const TAddresses& list = index < 0 ? frame.History() : frame.Future();
    const size_t k = static_cast<size_t>(index < 0 ? -index : index) - 1;
    setText(QString::fromStdString(list[list.size() - 1 - k].title));
    // The same zero-based k goes to the frame, so the first item of a list does what a click on
    // the button does with GotoPrev(0) or GotoNext(0).
    connect(this, &QAction::triggered, this, [this, k] {
        if (index_ < 0)
            frame_.GotoPrev(k);
        else
            frame_.GotoNext(k);
    });
}

TDocumentViewerForm::TDocumentViewerForm(QWidget* owner, const TDescriptor& descriptor)
    : kiv::TTopLevelNodeDesignerForm(owner, descriptor, nullptr) {
    resize(630, 570);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tlbMain = new QToolBar(this);
    tlbMain->setObjectName(QStringLiteral("tlbMain"));
    pnlMain = new QWidget(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    layout->addWidget(tlbMain);
    layout->addWidget(pnlMain, 1);
    auto* client = new QVBoxLayout(pnlMain);
    client->setContentsMargins(0, 0, 0, 0);
    fViewer = new TBrowserFrame(pnlMain);
    client->addWidget(fViewer);

    action_prev = MakeAction(this, "action_prev", QStringLiteral("Назад"), QStringLiteral("На предыдущую страницу"));
    action_next = MakeAction(this, "action_next", QStringLiteral("Вперед"), QStringLiteral("На следующую страницу"));
    action_print = MakeAction(this, "action_print", QStringLiteral("Печатать документ"),
                              QStringLiteral("Печатать документ"));
    action_home = MakeAction(this, "action_home", QStringLiteral("Домой"), {});
    connect(action_prev, &QAction::triggered, this, [this] { fViewer->GotoPrev(0); });
    connect(action_next, &QAction::triggered, this, [this] { fViewer->GotoNext(0); });
    connect(action_print, &QAction::triggered, this, [this] { fViewer->ActionPrint->Execute(); });
    connect(action_home, &QAction::triggered, this, [this] { fViewer->GotoPosition(-1, fViewer->Home()); });

    tiPrint = action_print;
    tlbMain->addAction(tiPrint);
    tlbMain->addSeparator();
    tiHome = action_home;
    tlbMain->addAction(tiHome);
    tiPrev = MakeDropDown(tlbMain, "tiPrev", action_prev);
    tiNext = MakeDropDown(tlbMain, "tiNext", action_next);
    // The menus stay empty until they are about to show, so navigation need not keep them up to
    // date.
    connect(tiPrev->menu(), &QMenu::aboutToShow, this, [this] { FillPrevMenu(*tiPrev->menu()); });
    connect(tiNext->menu(), &QMenu::aboutToShow, this, [this] { FillNextMenu(*tiNext->menu()); });

    fViewer->OnReload = [this] {
        UpdateCaption();
        UpdateActions();
    };
    fViewer->OnHomeChanged = [this] { UpdateActions(); };
    // Nothing has been reported by the frame yet, so the initial enabled state is set by hand.
    UpdateActions();
}

// The callbacks capture this window and use fViewer, which is null from here on. They are cleared
// before FreeAsControl so that a reload or a home change reported during the release cannot reach
// a window being destroyed.
TDocumentViewerForm::~TDocumentViewerForm() {
    TBrowserFrame* viewer = fViewer;
    fViewer = nullptr;
    viewer->OnReload = nullptr;
    viewer->OnHomeChanged = nullptr;
    viewer->FreeAsControl();
}

// fHelp chooses the caption and the icon here, so it must have its value before this call.
// SetImages comes after the image list has been fetched, because it reads fImages.
void TDocumentViewerForm::Init(kiv::IKivoraKernel* kernel, double id, const std::string& title) {
    fKernel = kiv::ComPtr<kiv::IKivoraKernel>(kernel);
    if (kernel) kernel->GetImageList(fImages, kiv::size24x24);
    fViewer->SetId(id);
    fViewer->SetTitleBase(title);
    fViewer->Init(kernel);
    SetCaption(BaseCaption());
    SetImageIndex(fHelp ? kHelpImage : kViewerImage);
    SetImages();
}

QString TDocumentViewerForm::BaseCaption() const {
    return QString::fromUtf8(fHelp ? kHelpCaption : kViewerCaption);
}

void TDocumentViewerForm::SetImages() {
    // The cast gives null when there is no list or it is of another type, and that null is what
    // ImageListIcon receives.
    const auto* images = dynamic_cast<const kiv::platform::TImageList*>(fImages);
    action_print->setIcon(kiv::platform::ImageListIcon(images, kPrintImage));
    action_home->setIcon(kiv::platform::ImageListIcon(images, kHomeImage));
    action_prev->setIcon(kiv::platform::ImageListIcon(images, kPrevImage));
    action_next->setIcon(kiv::platform::ImageListIcon(images, kNextImage));
}

// A document titled "A" shows as "A" in the viewer and as "A - " plus the base caption in help
// mode; an empty title leaves the base caption alone.
void TDocumentViewerForm::UpdateCaption() {
    const QString title = QString::fromStdString(fViewer->Address().title);
    if (title.isEmpty())
        SetCaption(BaseCaption());
    else
        SetCaption(fHelp ? title + QStringLiteral(" - ") + BaseCaption() : title);
    FullCaptionChanged();
}

void TDocumentViewerForm::UpdateActions() {
    action_prev->setEnabled(!fViewer->History().empty());
    action_next->setEnabled(!fViewer->Future().empty());
    const double home = fViewer->Home();
    // Home is offered only when one is set and it is not the page on show: with home 42 the action
    // is enabled on node 57, disabled on node 42, and a home of 0 disables it everywhere.
    action_home->setEnabled(home > 0 && home != fViewer->Address().nodeId);
}

// Items hold positions, not addresses, so those from an earlier opening may point at other pages
// after navigation. The menu is their parent, and clear deletes them before new ones are added.
// Three history entries give -1, -2, -3, with the nearest page on top.
void TDocumentViewerForm::FillPrevMenu(QMenu& menu) {
    menu.clear();
    const int count = static_cast<int>(fViewer->History().size());
    for (int k = 1; k <= count; ++k) menu.addAction(new THistoryPopupItem(*fViewer, -k, &menu));
}

// Positive indexes make the items read the future list, again with the nearest page first.
void TDocumentViewerForm::FillNextMenu(QMenu& menu) {
    menu.clear();
    const int count = static_cast<int>(fViewer->Future().size());
    for (int k = 1; k <= count; ++k) menu.addAction(new THistoryPopupItem(*fViewer, k, &menu));
}

}  // namespace pagora
