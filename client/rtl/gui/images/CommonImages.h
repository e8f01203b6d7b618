// Two image lists the whole program shares, built from the library's own bitmaps on the first
// request: the states of a check box and the caption buttons of dockable panels; and the function
// that gives a dockable panel its caption buttons.
#pragma once

#include <cstdint>

#include "platform/ui/ImageList.h"

namespace kiv {

class TDockablePanel;

// 0 an empty box, 1 a box with a green tick, 2 a box filled with silver (no value).
class TCheckImageList : public platform::TImageList {
public:
    TCheckImageList();
    // Destroying the shared list logs who did it; the next request builds a new one.
    ~TCheckImageList() override;
};

// 0 chevrons down, 1 chevrons up, 2 minimise, 3 restore, 4 maximise, 5 close, 6 and 7 spare.
class TNonClientWindowBottonsImageList : public platform::TImageList {
public:
    TNonClientWindowBottonsImageList();
    ~TNonClientWindowBottonsImageList() override;
};

// The shared lists; each asserts that it is still the list it built and holds its 3 or 8 images.
TCheckImageList* GetCheckImageList();
TNonClientWindowBottonsImageList* GetDkWinButtonsImageList();

enum TDkWinButton : int { dkwbAltMinimizeRestore, dkwbMinimizeRestore, dkwbMaximize, dkwbClose };
using TDkWinButtonSet = uint8_t;  // bit n for the button of ordinal n
constexpr TDkWinButtonSet DkWinButtons(TDkWinButton b) { return static_cast<TDkWinButtonSet>(1u << b); }

// An empty set changes nothing; otherwise the panel draws its buttons from the shared caption
// list and the buttons of the set are switched on with their images (the chevrons win over the
// bar and windows); buttons outside the set keep their options.
void SetDkPanelButtons(TDockablePanel* panel, TDkWinButtonSet buttons);

// Frees the caption-button list, as the library's unloading does; the check-box list stays.
void FinalizeCommonImages();

}  // namespace kiv
