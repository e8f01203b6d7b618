// The items of the rich-text model. An item's style number tells its kind: 0 or more a text item in
// that text style, below 0 the kinds named here. Items are owned by their item list and counted by
// reference without being freed by a release: interfaces handed out for an item (IDocumentItem and
// the like) keep no item alive, and an item freed while a reference is left is a programming error.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rtl/intf/ComBase.h"

namespace pagora::rt {

class TCustomRVData;

inline constexpr int32_t rvsPicture = -3;
inline constexpr int32_t rvsListMarker = -11;
inline constexpr int32_t rvsTab = -12;
inline constexpr int32_t rvsTable = -60;
inline constexpr int32_t rvsLabel = -300;

// Only the low six bits of an item's options are options.
inline constexpr uint8_t kItemOptionsMask = 0x3F;

// A named checkpoint (an anchor): its name, the text of its tag and whether reaching it raises
// the editor's event.
struct TRVCheckpoint {
    std::string Name;
    std::string Tag;
    bool RaiseEvent = false;
    bool operator==(const TRVCheckpoint&) const = default;
};

enum TRVExtraItemProperty : int32_t { rvepUnknown, rvepImageWidth, rvepImageHeight };

// A picture drawn at its shown size: premultiplied 32-bit ARGB pixels, row after row.
struct TRVDrawingCopy {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint32_t> Pixels;
};

class TCustomRVItemInfo : public kiv::IUnknown {
public:
    TCustomRVItemInfo() = default;
    TCustomRVItemInfo(const TCustomRVItemInfo&) = delete;
    TCustomRVItemInfo& operator=(const TCustomRVItemInfo&) = delete;
    // A reference still held is a programming error (AssertNoRefs).
    virtual ~TCustomRVItemInfo();

    int32_t StyleNo = 0;
    int32_t ParaNo = 0;
    bool SameAsPrev = false;  // continues the paragraph of the previous item
    bool BR = false;          // starts a new line inside the paragraph
    bool PageBreakBefore = false;
    bool Unicode = false;  // the text is in the model's own form (see TCustomRVData::AddItem)
    std::string Tag;       // the item's tag text
    std::unique_ptr<TRVCheckpoint> Checkpoint;

    uint8_t ItemOptions() const { return itemOptions_; }
    void SetItemOptions(uint8_t options) { itemOptions_ = options & kItemOptionsMask; }

    // The item's text (UTF-8); empty for kinds without text.
    const std::string& Text() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }

    // The text style a text-bearing item of a negative kind draws with; StyleNo for the rest.
    virtual int32_t TextStyleNo() const { return StyleNo; }
    virtual void SetTextStyleNo(int32_t style) { StyleNo = style; }
    // A text item or a label: text that a style draws.
    virtual bool IsTextLike() const { return false; }
    // The item fills a line of its own (a table): it never carries a new-line mark.
    virtual bool FullWidth() const { return false; }

    // The loading protocol (TCustomRVData::AddItem).
    virtual void BeforeLoading() {}
    virtual void AfterLoading() {}
    virtual void Inserted(TCustomRVData& /*list*/, size_t /*index*/) {}

    // IUnknown: the item answers IUnknown and whatever GetInterface adds; counted, never freed.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return refs_.Increment(); }
    uint32_t Release() noexcept override { return refs_.Decrement(); }
    uint32_t RefCount() const noexcept { return refs_.Value(); }

    // A token that lives exactly as long as the item: whoever keeps a weak copy (an inspector's
    // object, say) learns that the item left its document without touching the freed item.
    std::weak_ptr<const void> LifeToken() const;

protected:
    // The interface iid of the item, or nullptr; a kind that answers one adds it here.
    virtual void* GetInterface(const kiv::GUID& iid) noexcept;

private:
    kiv::RefCount refs_;
    uint8_t itemOptions_ = 0;
    std::string text_;
    // Made on the first request: most items are never watched.
    mutable std::shared_ptr<const char> life_;
};

class TRVTextItemInfo : public TCustomRVItemInfo {
public:
    TRVTextItemInfo() = default;
    bool IsTextLike() const override { return true; }
};

// A label: text in a text style of its own, with the label's style number.
class TRVLabelItemInfo : public TCustomRVItemInfo {
public:
    TRVLabelItemInfo() { StyleNo = rvsLabel; }
    int32_t TextStyleNo() const override { return textStyle_; }
    void SetTextStyleNo(int32_t style) override { textStyle_ = style; }
    bool IsTextLike() const override { return true; }

private:
    int32_t textStyle_ = 0;
};

class TRVTabItemInfo : public TCustomRVItemInfo {
public:
    TRVTabItemInfo() { StyleNo = rvsTab; }
    int32_t TextStyleNo() const override { return textStyle_; }
    void SetTextStyleNo(int32_t style) override { textStyle_ = style; }

private:
    int32_t textStyle_ = 0;
};

// A picture: its bytes as stored, and the size it is shown at as extra integer properties.
class TRVGraphicItemInfo : public TCustomRVItemInfo {
public:
    TRVGraphicItemInfo() { StyleNo = rvsPicture; }
    std::vector<uint8_t> Image;

    // False for a property the item does not have. A kind that ties the shown sides together sets
    // them its own way.
    bool GetExtraIntProperty(TRVExtraItemProperty prop, int32_t& value) const;
    virtual bool SetExtraIntProperty(TRVExtraItemProperty prop, int32_t value);

    // The cached copy the engine draws at width x height, made by the item; nullptr when the
    // item keeps none, and the engine then draws Image itself.
    virtual const TRVDrawingCopy* DrawingCopy(int32_t /*width*/, int32_t /*height*/) { return nullptr; }

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
};

// A list marker: the list style and level it numbers, and where the numbering restarts. The
// counter and the text it shows are the marker list's to compute (TRVMarkerList::Recount).
class TRVMarkerItemInfo : public TCustomRVItemInfo {
public:
    TRVMarkerItemInfo() { StyleNo = rvsListMarker; }
    TRVMarkerItemInfo(int32_t listNo, int32_t level, int32_t startFrom, bool reset)
        : ListNo(listNo), Level(level), StartFrom(startFrom), Reset(reset) {
        StyleNo = rvsListMarker;
    }

    int32_t ListNo = 0;
    int32_t Level = 0;
    int32_t StartFrom = 1;
    bool Reset = false;

    int32_t Counter = 0;
    std::string DisplayString;
};

}  // namespace pagora::rt
