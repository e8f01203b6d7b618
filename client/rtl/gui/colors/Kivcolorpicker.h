// The colour drop-down of the designers: a popup menu (TKIVColorEditPopupMenu) that drops down a
// picker form (TKIVColorPickerForm). The form offers a palette of tints of the caller's colours, a
// list of preferred named colours, picking from the screen, a line where the user types a colour
// ("clRed", 255 or "#RRGGBB"), an optional by-layer choice, a copy command and the colour dialog.
// The drop-down's size is remembered per user in the server-kept configuration under the caller's
// topic.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rtl/core/colors/ColorUtils.h"
#include "rtl/intf/kernel/core_intf.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QTimer;
class QToolButton;

namespace kiv {

class TfmDropDown;
class TKIVColorEditPopupMenu;

using TKIVColorInternalPalette = std::vector<TColor>;

// The colours of the colour list, in their order.
extern const TColor PreferredColors[55];

// "#RRGGBB" in upper case from the colour's red, green and blue (system colours resolved).
std::string SpColorToHTML(TColor color);
// A typed colour: a colour identifier ("clRed"), an integer taken as it is, or "#" and upper-case
// hexadecimal digits read as RRGGBB ("#" alone is black). Nothing for any other text.
std::optional<TColor> ParseColorText(const std::string& text);
// The configuration kind of the drop-down's sizes.
inline constexpr int32_t kColorDialogConfiguration = 78;
// The drop-down's size before one is stored.
inline constexpr int kDefaultDropDownSize = 213;

// The form's sizes at a screen resolution: the constraints and size grown for resolutions above 96
// (rounded half to even) and the bottom panel's height, in whose layout the colour line sits 20
// pixels from the left, 180 wide.
struct TPickerMetrics {
    int minWidth = 0, minHeight = 0;
    int panelHeight = 0;
};
TPickerMetrics PickerMetrics(int dpi, int minWidth, int minHeight);

// The modal results the form ends with.
enum TPickerModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

class TKIVColorPickerForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool ShowLayerButton READ ShowLayerButton WRITE SetShowLayerButton)

public:
    static constexpr int kPaletteWidth = 200;
    static constexpr int kPaletteHeight = 122;
    static constexpr int kBaseMinSize = 200;
    static constexpr TColor kSwatchPen = 0x010101;

    explicit TKIVColorPickerForm(QWidget* AOwner = nullptr, int dpi = 0);

    virtual void UpdateColorLabel(TColor AColor, int AButtonType);
    virtual void SetSelectedColor(TColor AColor);
    void InternalSetPalette(const std::vector<TColor>& Palette);

    // Shows the form modally; the modal result (mrOk after a choice, mrCancel on Escape or close).
    int ShowModal();
    bool IsModal() const { return modal_; }
    int ModalResult() const { return modalResult_; }

    bool ShowLayerButton() const { return FShowLayerButton; }
    void SetShowLayerButton(bool v) { FShowLayerButton = v; }
    TColor SelectedColor() const { return selectedColor_; }
    // The colour btnColor shows.
    TColor GlowColor() const { return glowColor_; }
    QString LabelText() const;
    const QImage& PaletteImage() const { return paletteImage_; }
    bool Resized() const { return FResized; }

    TColor defaultColor = clNone;
    TColor layerColor = clNone;

    // The parts of the base form.
    QTabWidget* SpTBXTabControl1 = nullptr;
    QWidget* imgPalette = nullptr;
    QListWidget* SpTBXColorListBox1 = nullptr;
    QWidget* SpTBXPanel1 = nullptr;
    QToolButton* btnColorNone = nullptr;
    QToolButton* btnColorDialog = nullptr;
    QToolButton* btnColor = nullptr;
    QLabel* btnLabel = nullptr;
    QLineEdit* userColorEdit = nullptr;
    QTimer* FTimer = nullptr;

    // The event handlers, as the parts call them.
    void onChange();
    void _onShow();
    void _onTimer();
    void DoSelectionChanged();
    void CopyItemClick();
    void btnColorDialogClick();
    void btnColorDialogMouseEnter();
    // The colour list's pick (its double click, or Enter).
    void ColorListPick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TKIVColorEditPopupMenu;
    void onKeyDown(QKeyEvent* event);
    void ColorListKeyDown(QKeyEvent* event);
    void SetGlowColor(TColor color);
    void PickPaletteAt(QPoint pos);
    void EndModal(int result);

    bool FResized = false;
    bool FShowLayerButton = false;
    TColor selectedColor_ = clNone;
    TColor glowColor_ = clNone;
    QImage paletteImage_;
    int dpi_ = 96;
    bool modal_ = false;
    int modalResult_ = mrNone;
};

class TKIVColorEditPopupMenu : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool TrackColor READ TrackColor WRITE SetTrackColor)

public:
    using TNotifyEvent = std::function<void(QObject* Sender)>;

    explicit TKIVColorEditPopupMenu(QObject* AOwner = nullptr);
    ~TKIVColorEditPopupMenu() override;

    void SetPalette(const std::vector<TColor>& Palette) { FPalette = Palette; }
    // Reads the stored size of the topic from the user's configuration of the kernel; without a
    // kernel or with an empty topic nothing is read or written.
    void SetTopic(IKivoraKernel* kernel, const std::string& Topic);
    void StoreBounds();
    void RestoreBounds(bool& Resized);
    bool TrackColor() const { return FTrackColor; }
    void SetTrackColor(bool value) { FTrackColor = value; }

    // Drops the picker down under the rectangle (screen coordinates) of the parent form and returns
    // when it has closed.
    void Popup(QWidget* ParentForm, const QRect& BaseRect);
    void ClosePopup();
    // The drop-down window of the last popup; nil before the first.
    TfmDropDown* Wrapper() const { return wrapper_; }

    TNotifyEvent OnSelectColor;
    TKIVColorPickerForm* popupForm = nullptr;
    bool ShowLayerButton = false;
    TColor DefaultColor = clNone;
    TColor LayerColor = clNone;
    int StoredWidth = kDefaultDropDownSize;
    int StoredHeight = kDefaultDropDownSize;

private:
    void BeforePopup();
    void BeforeClosePopup();

    bool FTrackColor = true;
    TKIVColorInternalPalette FPalette;
    ComPtr<IConfiguration> FConf;
    std::string FTopic;
    TfmDropDown* wrapper_ = nullptr;
};

// The popup menu whose drop-down is open now; nil when none is.
TKIVColorEditPopupMenu* ActiveFormPopupMenu();

}  // namespace kiv
