// The document's style sheet: the default styles, its stored form (the document's tag-2 section),
// the styles a document uses, and the module's conversion between pixels and millimetres.
#pragma once

#include <cstdint>
#include <vector>

#include "modules/pagora/rt/RVData.h"
#include "modules/pagora/rt/RVStyle.h"
#include "rtl/intf/ComBase.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace pagora {

class TUsedStyleFinder;

// The style library a sheet is bound to, as far as the sheet holds it here: the library's node id.
// The library's tree and the binding of its styles come with the style libraries.
struct TStyleLibraryRef {
    double ID = 0;
};

class TDocumentStyle : public rt::TRVStyle {
public:
    // The owner's item list (nullptr for a sheet without one); installs the default sheet.
    explicit TDocumentStyle(rt::TCustomRVData* ownerItems = nullptr);

    // Keeps the kernel (a library is loaded through it).
    void Init(kiv::IKivoraKernel* kernel);
    // The default sheet, replacing every style.
    void ResetToDefaults();

    // Writes the sheet as a document's tag-2 section (tag 2, then its record as 202), only when it
    // holds anything; with a finder only the styles it marks, and Standard list styles always.
    void Store(kiv::TTaggedWriter& writer, const TUsedStyleFinder* finder) const;
    // Reads a sheet record into the sheet, which is not cleared first. A malformed record raises
    // EDocumentFormat (the style-sheet section); the tagged reader's errors pass on.
    void Load(kiv::TTaggedReader& reader);

    double LibraryID() const { return f_Library.ID; }
    // Refuses ("Невозможно сменить библиотеку стилей") a library other than the owner's fixed one.
    void SetLibraryID(double id);
    double BaseLibraryID() const { return f_BaseLib; }
    void SetBaseLibraryID(double id);

    rt::TCustomRVData* OwnerItems() const { return ownerItems_; }

private:
    kiv::ComPtr<kiv::IKivoraKernel> f_Kernel;
    TStyleLibraryRef f_Library;
    double f_BaseLib = 0;
    bool f_Loading = false;
    rt::TCustomRVData* ownerItems_;
};

// The styles a document uses: made over an item list (table cells included).
class TUsedStyleFinder {
public:
    explicit TUsedStyleFinder(rt::TCustomRVData& items);

    bool IsTextStyleUsed(int32_t no) const { return IsUsed(f_UsedTextStyles, no); }
    bool IsParaStyleUsed(int32_t no) const { return IsUsed(f_UsedParaStyles, no); }
    bool IsListStyleUsed(int32_t no) const { return IsUsed(f_UsedListStyles, no); }
    bool UsedLabels() const { return f_UsedLabels; }

private:
    static bool IsUsed(const std::vector<bool>& used, int32_t no) {
        return no >= 0 && static_cast<size_t>(no) < used.size() && used[static_cast<size_t>(no)];
    }
    static void Mark(std::vector<bool>& used, int32_t no);

    bool f_UsedLabels = false;
    std::vector<bool> f_UsedTextStyles;
    std::vector<bool> f_UsedParaStyles;
    std::vector<bool> f_UsedListStyles;
};

// Millimetres = pixels × 212/805; pixels = millimetres ÷ (212/805), rounded to the nearest.
inline constexpr double kMillimetresPerPixel = 212.0 / 805.0;
double PixelsToMillimetres(int32_t pixels);
int32_t MillimetresToPixels(double millimetres);

}  // namespace pagora
