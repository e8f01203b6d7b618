// The layout of an item list of the rich-text model: paragraphs cut into lines of runs at a width,
// tables with their columns, rows and cells (each cell an item list laid out on its own), and the
// questions asked of a laid-out document: its height, where an item or a character stands, what
// lies under a point, the items behind jump ids and the checkpoints. Positions are pixels at
// 96 dpi, the document's units; Qt shapes the texts underneath and stays behind the shapes.
//
// The layout reads the model; it never changes it. After a change of one paragraph, FormatTail
// lays out that paragraph again and moves what follows; any other change needs Format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modules/pagora/rt/RVData.h"
#include "modules/pagora/rt/RVTable.h"

class QImage;
class QTextLayout;

namespace pagora::rt {

// Every outside length is held within these before it is laid out.
inline constexpr int32_t kMaxLength = 32767;
inline constexpr int32_t kMaxPictureSide = 2048;
// Default tab stops stand every half inch.
inline constexpr int32_t kTabStep = 48;

struct TRtRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool Contains(int32_t px, int32_t py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool operator==(const TRtRect&) const = default;
};

// The pictures of image-list bullets: the kernel's image lists, by list and index.
class TRtImageLists {
public:
    virtual ~TRtImageLists() = default;
    // nullptr when the list or the index is unknown.
    virtual const QImage* ListImage(int32_t list, int32_t index) const = 0;
};

// Qt's shaping of one text, owned by the paragraph that laid it out.
struct TRtShape;
struct TRtShapeDeleter {
    void operator()(TRtShape* shape) const;
};
using TRtShapePtr = std::unique_ptr<TRtShape, TRtShapeDeleter>;
// The fonts of the text styles and their metrics, made once per Format.
struct TRtFontCache;
struct TRtFontCacheDeleter {
    void operator()(TRtFontCache* cache) const;
};
// The shaped text, laid out on one line of unbounded width.
const QTextLayout& ShapedText(const TRtShape& shape);

enum class TRtRunKind : uint8_t { Text, Tab, Marker, Picture, Table };

// A piece of a line: a character range of a text item, or a whole item of another kind.
struct TRtRun {
    TRtRunKind kind = TRtRunKind::Text;
    size_t item = 0;
    int32_t from = 0;  // UTF-16 positions in the item's text (text and labels); 0 and 1 otherwise
    int32_t to = 0;
    int32_t x = 0;  // from the layout's left edge
    int32_t width = 0;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t lift = 0;  // how far the run's baseline stands above the line's (sub/superscripts, VShift)
    int32_t textStyle = 0;  // the text style drawn with (text and tab runs)
    TColor color = clNone;  // VCL colours of the text and of its background
    TColor backColor = clNone;
    const TRtShape* shape = nullptr;  // text and marker runs
    int32_t shapeX = 0;  // where `from` stands in the shape
};

struct TRtLine {
    int32_t top = 0;  // from the paragraph's top
    int32_t height = 0;
    int32_t baseline = 0;  // from the line's top
    size_t firstRun = 0;
    size_t endRun = 0;
};

class TRtLayout;

struct TRtCellBox {
    size_t row = 0;
    size_t col = 0;
    TRtRect rect;  // from the table's top-left corner
    int32_t contentTop = 0;  // the content's top inside the cell, after the vertical alignment
    int32_t contentLeft = 0;
    TRVTableCellData* cell = nullptr;
    std::unique_ptr<TRtLayout> content;
};

struct TRtTableBox {
    TRVTableItemInfo* table = nullptr;
    int32_t x = 0;  // the table's left edge from the layout's
    int32_t width = 0;
    int32_t height = 0;
    std::vector<int32_t> colX, colWidth;  // from the table's left edge
    std::vector<int32_t> rowY, rowHeight;  // from the table's top
    std::vector<TRtCellBox> cells;
};

struct TRtPara {
    size_t firstItem = 0;
    size_t endItem = 0;
    int32_t top = 0;
    int32_t height = 0;
    int32_t contentTop = 0;  // the first line's top from the paragraph's (its space before)
    bool pageBreakBefore = false;
    std::vector<TRtRun> runs;
    std::vector<TRtLine> lines;
    std::unique_ptr<TRtTableBox> table;
    std::vector<TRtShapePtr> shapes;
};

// What lies under a point: the innermost list (a cell's inside tables) and the item and character.
struct TRtHit {
    const TRtLayout* layout = nullptr;
    size_t item = 0;
    int32_t offset = 0;  // characters before the point in a text; 0 or 1 (left or right half) otherwise
};

// The table cell under a point, nested tables first.
struct TRtCellHit {
    const TRtLayout* layout = nullptr;  // the list that holds the table
    TRVTableItemInfo* table = nullptr;
    size_t row = 0;
    size_t col = 0;
};

// An item of a laid-out list, anywhere in the document.
struct TRtItemRef {
    const TRtLayout* layout = nullptr;
    size_t item = 0;
};

class TRtLayout {
public:
    explicit TRtLayout(TCustomRVData& data, const TRtImageLists* images = nullptr);
    TRtLayout(const TRtLayout&) = delete;
    TRtLayout& operator=(const TRtLayout&) = delete;
    ~TRtLayout();

    TCustomRVData& Data() const { return data_; }
    const TRVStyle& Style() const;
    const TRtImageLists* Images() const { return images_; }

    // Lays the whole list out at the width (clamped to 1 ... kMaxLength).
    void Format(int32_t width);
    // Lays out again the paragraph that holds the item (its text or style changed) and moves the
    // paragraphs after it; the paragraphs themselves must not have changed their items.
    void FormatTail(size_t item);
    // The paragraphs laid out again by the last Format or FormatTail.
    size_t LastFormatted() const { return lastFormatted_; }
    // Changes with every Format and FormatTail: what was kept of the runs' shapes is then gone.
    uint64_t Generation() const { return generation_; }

    int32_t Width() const { return width_; }
    int32_t Height() const;
    const std::vector<TRtPara>& Paras() const { return paras_; }
    // The paragraph that holds the item.
    size_t ParaOf(size_t item) const;
    // The paragraphs whose lines reach into [top, bottom), as a range [first, end).
    void ParasIn(int32_t top, int32_t bottom, size_t& first, size_t& end) const;
    // Where this list's top-left corner stands in the document's (the root's is 0, 0).
    void Origin(int32_t& x, int32_t& y) const;

    // The item's box in this list's coordinates (the box of its first run); false for an item
    // that was not laid out.
    bool ItemRect(size_t item, TRtRect& rect) const;
    // Where the caret stands before the character (text items) or item side (others).
    bool CharRect(size_t item, int32_t offset, TRtRect& rect) const;

    TRtHit HitTest(int32_t x, int32_t y) const;
    bool CellAt(int32_t x, int32_t y, TRtCellHit& hit) const;

    // Hyperlink texts (items in a text style with Jump) in document order, cells included; the
    // index is the jump id. The root's list holds them all.
    const std::vector<TRtItemRef>& Jumps() const { return jumps_; }
    // The item of a jump id; false for an id that is not one.
    bool JumpItem(int32_t id, TRtItemRef& ref) const;
    int32_t JumpIdOf(const TRtLayout* layout, size_t item) const;
    // The first item carrying a checkpoint with that tag, anywhere in the document.
    bool FindCheckpoint(const std::string& tag, TRtItemRef& ref) const;

    // The text of the item as Qt holds it (UTF-16), made once per Format.
    const std::u16string& ItemText(size_t item) const;

    // The list of the cell that holds this one; nullptr for the document's.
    const TRtLayout* Parent() const { return parent_; }

private:
    friend class TRtParaBuilder;
    // A cell's list is laid out one nesting level deeper than the list of its table.
    void FormatAt(int32_t width, int depth);
    void LayPara(TRtPara& para);
    void Restack(size_t from);
    void CollectJumps();
    void CollectJumps(std::vector<TRtItemRef>& jumps) const;
    // The jumps of one paragraph of this list (the document's) found again in place.
    void UpdateJumps(const TRtPara& para);
    // The item of the document's own list that holds the referred item (a table for a cell's).
    size_t RootItemOf(const TRtItemRef& ref) const;

    TCustomRVData& data_;
    const TRtImageLists* images_;
    TRtLayout* parent_ = nullptr;
    size_t parentPara_ = 0;
    int32_t parentX_ = 0;  // from the parent paragraph's table box
    int32_t parentY_ = 0;
    int32_t width_ = 1;
    int depth_ = 0;
    size_t lastFormatted_ = 0;
    uint64_t generation_ = 0;
    bool cutLogged_ = false;  // the document's: a cut was logged by this Format
    std::vector<TRtPara> paras_;
    std::vector<std::u16string> texts_;
    std::vector<TRtItemRef> jumps_;
    std::unique_ptr<TRtFontCache, TRtFontCacheDeleter> fonts_;
};

}  // namespace pagora::rt
