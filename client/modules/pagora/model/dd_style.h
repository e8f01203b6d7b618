// The document's style sheet: the default styles, its stored form (the document's tag-2 section),
// the styles a document uses, and the module's conversion between pixels and millimetres.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "modules/pagora/rt/RVData.h"
#include "modules/pagora/rt/RVStyle.h"
#include "modules/pagora/style/dd_doc_style_nodes.h"
#include "rtl/intf/ComBase.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace pagora {

class TUsedStyleFinder;

class TDocumentStyle : public rt::TRVStyle {
public:
    // The owner's item list (nullptr for a sheet without one); installs the default sheet.
    explicit TDocumentStyle(rt::TCustomRVData* ownerItems = nullptr);
    ~TDocumentStyle() override;
    TDocumentStyle(const TDocumentStyle&) = delete;
    TDocumentStyle& operator=(const TDocumentStyle&) = delete;

    // Keeps the kernel (a library is loaded through it).
    void Init(kiv::IKivoraKernel* kernel);
    // The default sheet, replacing every style; a library the owner did not fix is let go.
    void ResetToDefaults();

    // Writes the sheet as a document's tag-2 section (tag 2, then its record as 202), only when it
    // holds anything; with a finder only the styles it marks, and Standard list styles always.
    void Store(kiv::TTaggedWriter& writer, const TUsedStyleFinder* finder) const;
    // Reads a sheet record into the sheet, which is not cleared first. A malformed record raises
    // EDocumentFormat (the style-sheet section); the tagged reader's errors pass on.
    void Load(kiv::TTaggedReader& reader);

    // The bound library's node id, 0 without one.
    double LibraryID() const;
    // Binds the library of that node (0 unbinds): refuses ("Невозможно сменить библиотеку стилей") a
    // library other than the owner's fixed one; a library that cannot be loaded is logged and
    // alerted and leaves the sheet as it was, without a library.
    void SetLibraryID(double id);
    double BaseLibraryID() const { return f_BaseLib; }
    void SetBaseLibraryID(double id);
    const style::TRootNode* Library() const { return f_Library.get(); }

    // The sheet's text and paragraph styles become the library's, and every item of the owner's
    // list takes the new styles of its pair (nothing while loading or without a library).
    void ApplyStyleLibrary();
    // The styles go back to plain ones; a used style of the library is kept as a copy named by
    // its path in the library.
    void UnapplyStyleLibrary();
    // The paragraph style the library pairs with the text style; 0 when none.
    int32_t GetParaStyleIdx(int32_t textStyle) const;
    // The hyperlink text style the library offers for the paragraph style; 0 when none.
    int32_t GetHyperStyleIdx(int32_t paraStyle) const;

    // Loads a library by node id (by default through the kernel); raises when it cannot.
    using TLibraryLoader = std::function<std::unique_ptr<style::TRootNode>(double id)>;
    void SetLibraryLoader(TLibraryLoader loader) { loader_ = std::move(loader); }

    rt::TCustomRVData* OwnerItems() const { return ownerItems_; }

private:
    struct TStyleLists;
    // The sheet's text and paragraph styles become the lists' (each used style matched in them or
    // appended as a copy: by library node first when byNode), and the owner's items follow.
    void Rebind(TStyleLists& lists, bool byNode);
    // "[" + the library's text + "]/" + the names from the top-level node down to the node; empty
    // when the node is not in the bound library.
    std::string LibraryPath(int32_t nodeId) const;
    // The nearest paragraph style of the bound library at or above the node; nil when none.
    style::TAbstractNode* ParaNodeOf(int32_t nodeId) const;

    kiv::ComPtr<kiv::IKivoraKernel> f_Kernel;
    std::unique_ptr<style::TRootNode> f_Library;
    double f_BaseLib = 0;
    bool f_Loading = false;
    rt::TCustomRVData* ownerItems_;
    TLibraryLoader loader_;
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
