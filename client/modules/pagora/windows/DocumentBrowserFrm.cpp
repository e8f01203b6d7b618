/*
 * Shows documents and help pages in a read-only editor frame and keeps two page lists for going
 * back and forward. Both kinds of request, bytes through ShowDocument and tree nodes through
 * GotoPosition, build a TAddress, compare it with the current one, put the page being left into
 * fHistory and end in Navigate. GotoPrev and GotoNext reach Navigate too, with TakePage moving the
 * pages in between from one list to the other.
 */
#include "modules/pagora/windows/DocumentBrowserFrm.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <random>

#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/objects/ZvSystem.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace pagora {

namespace {

// Until the viewer names the document, a number no other window is likely to hold.
double RandomId() {
    std::random_device device;
    // The remainder lies between 0 and 0x7FFFFFFE, so the number cannot meet the negative ids of
    // SubstituteBrowserId.
    return static_cast<double>(device() % 0x7FFFFFFFu);
}

}  // namespace

bool SamePage(const TAddress& a, const TAddress& b) {
    if (a.nodeId != b.nodeId || a.anchor != b.anchor) return false;
    // Title and content are not compared for a node: Navigate fills them in from the tree later,
    // so a fresh address of the node already shown still has both empty.
    return a.nodeId != 0 || (a.title == b.title && a.content == b.content);
}

void KeepPage(TAddresses& list, TAddress page) {
    if (page.nodeId == 0 && page.content.empty()) return;
    list.push_back(std::move(page));
    if (list.size() > kMaxKeptPages) list.erase(list.begin(), list.begin() + (list.size() - kMaxKeptPages));
}

TAddress TakePage(TAddresses& from, TAddresses& to, TAddress shown, size_t index) {
    KIV_ASSERT(index < from.size());
    // With from = A, B, C, index 1 and S shown, target is 1: to receives S and then C, B is
    // returned and from keeps A. C is now the nearest page in to, so stepping the other way from B
    // meets C before S.
    const size_t target = from.size() - 1 - index;
    KeepPage(to, std::move(shown));
    for (size_t i = from.size() - 1; i > target; --i) KeepPage(to, std::move(from[i]));
    TAddress page = std::move(from[target]);
    from.resize(target);
    return page;
}

double SubstituteBrowserId() {
    static double last = -1;
    return --last;
}

void ShowInBrowser(kiv::IDocumentBrowser& browser, TDocumentCore& editor, const std::string& title, double id) {
    kiv::TMemoryTaggedWriter writer;
    editor.SaveDocument(writer, false);
    const std::string caption = editor.ReadOnly() ? std::string() : std::string("предв. просмотр");
    kiv::ComPtr<kiv::IDocumentView> view = browser.ViewDocument(id > 0 ? id : SubstituteBrowserId(), false, caption);
    if (!view) throw kiv::Exception("Просмотр документа недоступен");
    view->ShowDocument(writer.ToByteArray(), title, -1);
}

TBrowserFrame::TBrowserFrame(QWidget* parent) : TDocumentCoreActioned(parent), fId(RandomId()) {
    SetReadOnly(true);
}

TBrowserFrame::~TBrowserFrame() = default;

void TBrowserFrame::FreeAsControl() {
    if (fRefCount <= 0) {
        delete this;
        return;
    }
    fFreedAsControl = true;
    hide();
    // Without a parent the old window no longer deletes the frame among its children, which leaves
    // that to the last Release.
    setParent(nullptr);
}

kiv::HRESULT TBrowserFrame::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (iid == kiv::IDocumentView::IID) {
        *out = static_cast<kiv::IDocumentView*>(this);
        AddRef();
        return kiv::S_OK;
    }
    return TDocumentCoreActioned::QueryInterface(iid, out);
}

uint32_t TBrowserFrame::AddRef() noexcept { return static_cast<uint32_t>(++fRefCount); }

uint32_t TBrowserFrame::Release() noexcept {
    if (!kiv::CheckRelease(fRefCount)) return 0;
    const int32_t left = --fRefCount;
    if (left == 0 && fFreedAsControl) delete this;
    return static_cast<uint32_t>(left);
}

void TBrowserFrame::UpdateFFEdit(TDocAction& action) {
    action.SetEnabled(false);
    action.SetVisible(false);
}

kiv::ComPtr<kiv::ITreeManipulator> TBrowserFrame::Tree() const {
    auto tree = kiv::GetKernelModule<kiv::ITreeManipulator>(Kernel(), "metabase");
    if (!tree) throw kiv::Exception("Модуль \"metabase\" недоступен");
    return tree;
}

TAddress TBrowserFrame::ShownForKeeping() const {
    TAddress shown = fAddress;
    // The extra one tells a page left at the very top, stored as 1, from a page with no stored
    // position, 0.
    shown.position = verticalScrollBar()->value() + 1;
    return shown;
}

void TBrowserFrame::ShowDocument(const std::vector<uint8_t>& data, const std::string& title, int32_t anchor) {
    KIV_ASSERT(parentWidget() != nullptr);
    if (OnActivate) OnActivate();
    // The bytes are copied before Navigate replaces fAddress. The in-page link handler needs this,
    // because it passes the content and title of fAddress itself.
    TAddress address{title, 0, data, anchor, 0};
    if (SamePage(address, fAddress)) return;
    KeepPage(fHistory, ShownForKeeping());
    Navigate(std::move(address));
}

void TBrowserFrame::GotoPosition(int32_t anchor, double nodeId) {
    KIV_ASSERT(parentWidget() != nullptr);
    if (OnActivate) OnActivate();
    TAddress address;
    address.nodeId = nodeId;
    address.anchor = anchor;
    if (SamePage(address, fAddress)) return;
    KeepPage(fHistory, ShownForKeeping());
    fFuture.clear();
    Navigate(std::move(address));
}

void TBrowserFrame::SetHome(double nodeId) {
    fHome = nodeId;
    if (OnHomeChanged) OnHomeChanged();
}

void TBrowserFrame::GotoPrev(size_t index) {
    if (fHistory.empty()) return;
    Navigate(TakePage(fHistory, fFuture, ShownForKeeping(), index));
}

void TBrowserFrame::GotoNext(size_t index) {
    if (fFuture.empty()) return;
    Navigate(TakePage(fFuture, fHistory, ShownForKeeping(), index));
}

void TBrowserFrame::Navigate(TAddress address) {
    fAddress = std::move(address);
    if (fAddress.nodeId != 0) {
        kiv::ComPtr<kiv::ITreeManipulator> tree = Tree();
        kiv::TKivNodeInfo info;
        tree->GetNodeInfo(fAddress.nodeId, info, 0);
        int64_t stamp = 0;
        tree->OpenNode(fAddress.nodeId, stamp, fAddress.content);
        fAddress.title = info.Text;
    }
    LoadRawData(fAddress.content, TDocumentCodePage::CP1251, true);
    SetTitle(fAddress.title);
    if (fAddress.anchor >= 0) GotoAnchor(fAddress.anchor);
    // Comes after the jump to the anchor, so a page taken from a list returns to where it was
    // scrolled. A newly requested page has position 0 and stays at its anchor.
    if (fAddress.position > 0) verticalScrollBar()->setValue(fAddress.position - 1);
    if (OnReload) OnReload();
    setFocus();
}

TJumpTargets TBrowserFrame::JumpTargets() {
    TJumpTargets targets = TDocumentCoreActioned::JumpTargets();
    targets.gotoAnchor = [this](int32_t anchor) {
        ShowDocument(fAddress.content, fAddress.title, anchor);
        return true;
    };
    targets.showNode = [this](int32_t anchor, double node) { GotoPosition(anchor, node); };
    targets.runNode = [this](double node) { Tree()->RunNode(node); };
    return targets;
}

bool TBrowserFrame::HandleKeyDown(QKeyEvent& event) {
    if (event.key() == Qt::Key_Backspace) {
        GotoPrev(0);
        // The key counts as handled even with an empty history, so the editor does not get it.
        return true;
    }
    return TDocumentCoreActioned::HandleKeyDown(event);
}

}  // namespace pagora
