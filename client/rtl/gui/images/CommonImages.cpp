#include "rtl/gui/images/CommonImages.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>

#include "rtl/gui/docks/Docks.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

TCheckImageList* checkList = nullptr;
const void* checkListIdentity = nullptr;
TNonClientWindowBottonsImageList* buttonsList = nullptr;
const void* buttonsListIdentity = nullptr;

// Cuts the strip into images of the list's size, the colour transparent; false when the bitmap
// cannot be read.
bool LoadStrip(platform::TImageList& list, const QString& resource, QRgb transparent) {
    QImage strip(resource);
    if (strip.isNull()) return false;
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < strip.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
        for (int x = 0; x < strip.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (transparent & 0xFFFFFF)) line[x] = 0;
    }
    for (int x = 0; x + list.Width() <= strip.width(); x += list.Width())
        list.Add(QPixmap::fromImage(strip.copy(x, 0, list.Width(), list.Height())));
    return true;
}

}  // namespace

TCheckImageList::TCheckImageList() : TImageList(16, 16) {}

TCheckImageList::~TCheckImageList() {
    if (checkList != this) return;
    WriteCallStackToLog("TCheckImageList.Destroy", TLogLevel::INFO);
    checkList = nullptr;
}

TNonClientWindowBottonsImageList::TNonClientWindowBottonsImageList() : TImageList(13, 13) {}

TNonClientWindowBottonsImageList::~TNonClientWindowBottonsImageList() {
    if (buttonsList == this) buttonsList = nullptr;
}

TCheckImageList* GetCheckImageList() {
    if (!checkList) {
        checkList = new TCheckImageList;
        if (!LoadStrip(*checkList, QStringLiteral(":/kiv/bitmaps/BOOL_CHK.png"), qRgb(255, 0, 255)))
            Put(TLogLevel::INFO, "GetCheckImageList failed");
        checkListIdentity = checkList;
    }
    KIV_ASSERT(checkListIdentity == checkList);
    KIV_ASSERT(checkList->Count() == 3);
    return checkList;
}

TNonClientWindowBottonsImageList* GetDkWinButtonsImageList() {
    if (!buttonsList) {
        buttonsList = new TNonClientWindowBottonsImageList;
        // Freed while the application still exists, since its images are the application's pixmaps.
        static const bool finalizationAdded = (qAddPostRoutine(FinalizeCommonImages), true);
        (void)finalizationAdded;
        if (!LoadStrip(*buttonsList, QStringLiteral(":/kiv/bitmaps/NC_WIN_BUTTONS.png"), qRgb(255, 255, 255)))
            Put(TLogLevel::INFO, "GetDkWinButtonsImageList failed");
        buttonsListIdentity = buttonsList;
    }
    KIV_ASSERT(buttonsListIdentity == buttonsList);
    KIV_ASSERT(buttonsList->Count() == 8);
    return buttonsList;
}

void SetDkPanelButtons(TDockablePanel* panel, TDkWinButtonSet buttons) {
    if (buttons == 0) return;
    TPanelButtonOptions& o = panel->Options();
    if (buttons & DkWinButtons(dkwbAltMinimizeRestore)) {
        o.Minimize = true;
        o.MinimizeImageIndex = 0;
        o.RestoreImageIndex = 1;
    } else if (buttons & DkWinButtons(dkwbMinimizeRestore)) {
        o.Minimize = true;
        o.MinimizeImageIndex = 2;
        o.RestoreImageIndex = 3;
    }
    if (buttons & DkWinButtons(dkwbMaximize)) {
        o.Maximize = true;
        o.MaximizeImageIndex = 4;
    }
    if (buttons & DkWinButtons(dkwbClose)) {
        o.Close = true;
        o.CloseImageIndex = 5;
    }
    panel->SetImages(GetDkWinButtonsImageList());
}

void FinalizeCommonImages() { delete buttonsList; }

}  // namespace kiv
