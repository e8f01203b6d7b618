// The browser of documents and help pages: the document editor shown read-only, following links,
// with a back and forward history of the pages visited and a home page. Callers reach it through
// IDocumentView; the frame lives by those references as well as by its window (freeing it as a
// control waits for the last reference). GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "modules/pagora/editor/document_core_act.h"
#include "rtl/intf/documents/document_intf.h"

namespace pagora {

// One visited page.
struct TAddress {
    std::string title;
    double nodeId = 0;  // the document node shown, 0 for a page given as bytes
    std::vector<uint8_t> content;
    int32_t anchor = -1;   // the checkpoint to go to, negative for none
    int32_t position = 0;  // the vertical scroll position plus one, 0 for none
};
// The last element is the nearest page.
using TAddresses = std::vector<TAddress>;

// Each list keeps at most this many pages; the farthest goes first.
inline constexpr size_t kMaxKeptPages = 100;

// The same node and anchor; for pages given as bytes also the same title and bytes.
bool SamePage(const TAddress& a, const TAddress& b);
// Appends the page as the nearest one unless it has neither a node nor content.
void KeepPage(TAddresses& list, TAddress page);
// The entry index places before the nearest one of from; the page shown and the entries after the
// target go into to (the shown page first, then from the nearest back), from is cut before the
// target. from must hold more than index entries (assertion).
TAddress TakePage(TAddresses& from, TAddresses& to, TAddress shown, size_t index);

// The ids of previews that show no node: -2, -3, … in turn, so that a preview never names a node
// and two previews never share a window.
double SubstituteBrowserId();
// Shows the editor's document in the browser's viewer of the id (a substitute for an id that
// names no node), captioned "предв. просмотр" while the editor is editable.
void ShowInBrowser(kiv::IDocumentBrowser& browser, TDocumentCore& editor, const std::string& title, double id);

class TBrowserFrame : public TDocumentCoreActioned, public kiv::IDocumentView {
    Q_OBJECT
public:
    explicit TBrowserFrame(QWidget* parent = nullptr);
    ~TBrowserFrame() override;

    // Freed as a control: at once without references, else when the last one goes (the frame
    // leaves its window now).
    void FreeAsControl();

    // ---- IDocumentView; the frame must have a parent window (assertion).
    void ShowDocument(const std::vector<uint8_t>& data, const std::string& title, int32_t anchor) override;
    void GotoPosition(int32_t anchor, double nodeId) override;
    void SetHome(double nodeId) override;

    // index 0 is the nearest page; nothing happens while the list is empty.
    void GotoPrev(size_t index);
    void GotoNext(size_t index);

    double Id() const { return fId; }
    void SetId(double id) { fId = id; }
    const TAddresses& History() const { return fHistory; }
    const TAddresses& Future() const { return fFuture; }
    const TAddress& Address() const { return fAddress; }
    const std::string& TitleBase() const { return fTitleBase; }
    void SetTitleBase(std::string title) { fTitleBase = std::move(title); }
    double Home() const { return fHome; }

    // Fired when a caller is about to show a page, and after a page was shown.
    std::function<void()> OnActivate;
    std::function<void()> OnReload;
    // Fired when the home page changed, so that the window's Home command follows it.
    std::function<void()> OnHomeChanged;

    // ---- IUnknown: IDocumentView besides the editor's interfaces, counted by the frame.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;

    // The separate-tab command is neither offered nor shown.
    void UpdateFFEdit(TDocAction& action) override;

protected:
    // Backspace goes back one page.
    bool HandleKeyDown(QKeyEvent& event) override;
    // In-page links show the page again at their anchor, document nodes opened by command 1 are
    // shown here, and a node without a module runs through the tree.
    TJumpTargets JumpTargets() override;

private:
    void Navigate(TAddress address);
    // The page shown with its scroll position, as a list keeps it.
    TAddress ShownForKeeping() const;
    kiv::ComPtr<kiv::ITreeManipulator> Tree() const;

    int32_t fRefCount = 0;
    double fId;
    TAddresses fHistory;
    TAddresses fFuture;
    TAddress fAddress;
    std::string fTitleBase;
    bool fFreedAsControl = false;
    double fHome = 0;
};

}  // namespace pagora
