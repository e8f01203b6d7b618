/*
 * Rewrites a tagged stream of client controls as web child records. ConvertClientControlTagsToWeb
 * starts InsertClientControlFromStream, which walks the controls, writes each record's header and
 * picks a converter from kTypeMappings by client type. The converter reads the control's own
 * stream and fills a content buffer, passing items it does not know to the common mapping; nested
 * controls are added to the same buffer by recursion. The buffer goes out as one stream when the
 * control's end item comes. Item numbers have a meaning only within their own kind of stream, so
 * the same number can map differently in two converters.
 */
#include "rtl/core/web/ClientToWeb.h"

#include <array>
#include <memory>
#include <optional>

#include "platform/text/CodePages.h"
#include "rtl/core/colors/ColorUtils.h"
#include "rtl/core/report/ReportControls.h"
#include "rtl/core/web/WebControl.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/documents/web_intf.h"

namespace kiv {

namespace {

// A stream that cannot be what a client form stores; the entry reports it as the read error.
struct TClientStreamError {};

// Client pixels to web millimetres.
constexpr double kPixelsToMillimetres = 212.0 / 805.0;

// The smallest column record: an empty item 44 and an empty item 45.
constexpr size_t kMinColumnBytes = 4;

// Item 1 opens a web child record and carries its id, item 2 its type, item 3 its options; a
// stream item with the content follows.
constexpr int kWebChildRecord = 1;
constexpr int32_t kWebGridColumnType = 501;
constexpr int32_t kWebToolbarButtonType = 503;
constexpr int32_t kNoToolbarImage = 1024;

// The control being converted: its client header and a reader on its own items.
struct TClientEnv {
    TagComponentHeader header;
    // Borrowed from InsertClientControlFromStream, which owns the stream; valid only while the
    // converter runs.
    TMemoryTaggedReader* reader = nullptr;
};

using TConverter = void (*)(TClientEnv& env, TTaggedWriter& writer);

// For web items that hold an array of integers where the client stores a single one. The span
// points at the parameter, so it must not be kept after the call.
void PutIntArray1(TTaggedWriter& writer, TBinTag tag, int32_t value) { writer.PutIntArray(tag, std::span(&value, 1)); }

// A compact text item under another tag: its bytes are the same form on both sides, so they are
// taken over as they stand, without decoding and encoding them again.
void PutText(TTaggedReader& reader, TTaggedWriter& writer, TBinTag tag) { writer.PutBytes(tag, reader.GetBytes()); }

// Takes the item after the current one when it has the tag; otherwise leaves it for the caller's
// loop and answers false.
bool FollowingIs(TTaggedReader& reader, TBinTag tag) {
    if (reader.NextTag() == tag) return true;
    reader.TagBack();
    return false;
}

// Web item 2 is the width and item 3 the height. Edges 10 and 815 are 805 pixels apart and give
// 212 millimetres. Text and edit controls pass false and get no height.
void PutSize(const TClientEnv& env, TTaggedWriter& writer, bool height) {
    const TRect& b = env.header.bounds;
    // In doubles: outside data may hold edges whose difference no 32-bit integer holds.
    writer.PutDouble(2, (static_cast<double>(b.Right) - b.Left) * kPixelsToMillimetres);
    if (height) writer.PutDouble(3, (static_cast<double>(b.Bottom) - b.Top) * kPixelsToMillimetres);
}

// The items every converter leaves to the common mapping.
void TranslateToWebControlTag(TBinTag tag, TTaggedReader& reader, TTaggedWriter& writer) {
    switch (tag) {
        case 5: {
            // The size is checked first because GetRaw fills a fixed two-byte array. Only the
            // first byte is used: 1 and 2 set the vertical alignment, 3 and 4 the horizontal one,
            // and another value leaves both at their defaults.
            reader.CheckTagSize(2);
            std::array<uint8_t, 2> align{};
            reader.GetRaw(align.data(), align.size());
            int32_t horz = whaDefault, vert = wvaDefault;
            switch (align[0]) {
                case 1: vert = wvaTop; break;
                case 2: vert = wvaBottom; break;
                case 3: horz = whaLeft; break;
                case 4: horz = whaRight; break;
                default: break;
            }
            writer.PutIntIf(4, horz, 0);
            writer.PutIntIf(5, vert, 0);
            break;
        }
        case 6: {
            TFont font;
            reader.GetFont(font);
            StoreFontAsWeb(&writer, 6, &font);
            break;
        }
        case 7: writer.PutEmpty(17); break;
        case 8: writer.PutEmpty(8); break;
        case 11: writer.PutColorIf(7, reader.GetColor(), clNone); break;
        case 13: PutText(reader, writer, 20); break;
        case 22: PutText(reader, writer, 21); break;
        // Items without a web counterpart are dropped unread; the next NextTag call moves past
        // them.
        default: break;
    }
}

// Runs one converter's loop: map answers false for the items it leaves to the common mapping.
template <class Map>
void ForEachItem(TClientEnv& env, TTaggedWriter& writer, Map map) {
    // Tag 0 is the end of the stream. The map sees an item first, and true means it is dealt with,
    // even if the converter only wanted it dropped.
    TTaggedReader& r = *env.reader;
    while (TBinTag tag = r.NextTag())
        if (!map(tag, r)) TranslateToWebControlTag(tag, r, writer);
}

void PutWFTextTags(TClientEnv& env, TTaggedWriter& w) {
    PutSize(env, w, false);
    ForEachItem(env, w, [&](TBinTag tag, TTaggedReader& r) {
        switch (tag) {
            case 15: PutText(r, w, 40); return true;
            case 18: w.PutAnsi(47, r.GetAnsi()); return true;
            // Items 15 and 35 both end up as web item 40. Item 15 is already in the compact form
            // and is copied; this one is UTF-16 and has to be converted to UTF-8.
            case 35: {
                std::u16string text;
                r.GetUnicode(text);
                w.PutString(40, platform::Utf16ToUtf8(text));
                return true;
            }
            case 47: w.PutInt(41, r.GetInt()); return true;
            case 48: PutIntArray1(w, 42, r.GetInt()); return true;
            case 50: w.PutInt(43, r.GetInt()); return true;
            case 51: w.PutBytes(44, r.GetBytes()); return true;
            case 52: w.PutInt(45, r.GetInt()); return true;
            default: return false;
        }
    });
}

void PutWFImageTags(TClientEnv& env, TTaggedWriter& w) {
    PutSize(env, w, true);
    bool stretch = false;
    ForEachItem(env, w, [&](TBinTag tag, TTaggedReader& r) {
        switch (tag) {
            case 45:
                // Item 45 only announces a node reference. If another item follows, FollowingIs
                // puts it back and the loop handles it as usual.
                if (FollowingIs(r, TagNodeRef)) w.PutDouble(TagNodeRef, r.GetDouble());
                return true;
            case 47: w.PutInt(43, r.GetInt()); return true;
            case 48: w.PutInt(44, r.GetInt()); return true;
            case 50: stretch = true; return true;
            default: return false;
        }
    });
    // Written after the loop because item 50 may come anywhere in the stream or not at all; both
    // states are written. Web item 47 has nothing to do with client item 47, which becomes 43
    // above.
    w.PutBool(47, stretch);
}

void PutWFButtonTags(TClientEnv& env, TTaggedWriter& w) {
    PutSize(env, w, true);
    ForEachItem(env, w, [&](TBinTag tag, TTaggedReader& r) {
        switch (tag) {
            case 15: PutText(r, w, 43); return true;
            case 18: w.PutAnsi(41, r.GetAnsi()); return true;
            case 49: w.PutInt(60, r.GetInt()); return true;
            // Claimed and dropped on purpose: a button's item 52 has no web item here.
            case 52: return true;
            default: return false;
        }
    });
}

void PutWFPanelTags(TClientEnv& env, TTaggedWriter& w) {
    PutSize(env, w, true);
    // A panel has no items of its own, so everything goes to the common mapping.
    ForEachItem(env, w, [](TBinTag, TTaggedReader&) { return false; });
}

void PutWFEditTags(TClientEnv& env, TTaggedWriter& w) {
    PutSize(env, w, false);
    int32_t v61 = 0, v63 = 0;
    // Optional, because a stored 0 differs from a missing item: item 64 with value 0 still writes
    // item 2 of the section, while item 61 with value 0 counts as absent.
    std::optional<int32_t> v64, v99;
    bool v70 = false;
    ForEachItem(env, w, [&](TBinTag tag, TTaggedReader& r) {
        switch (tag) {
            case 42: w.PutEmpty(19); return true;
            case 54: w.PutInt(41, r.GetInt()); return true;
            case 55: PutIntArray1(w, 42, r.GetInt()); return true;
            case 56: w.PutInt(43, r.GetInt()); return true;
            case 57: w.PutInt(45, r.GetInt()); return true;
            case 71: w.PutBytes(44, r.GetBytes()); return true;
            case 74: w.PutInt(14, r.GetInt()); return true;
            case 61: v61 = r.GetInt(); return true;
            case 63: v63 = r.GetInt(); return true;
            case 64: v64 = r.GetInt(); return true;
            case 99: v99 = r.GetInt(); return true;
            case 70: v70 = true; return true;
            default: return false;
        }
    });
    // Items 61, 63, 64, 70 and 99 are gathered first, since they may come in any order, and become
    // one nested section in a fixed order. Item 63 counts only together with 99: 63 = 5 alone
    // writes nothing, while 99 = 7 and 63 = 5 write item 3 with 7 and item 4 with 5.
    TMemoryTaggedWriter section;
    section.PutIntIf(1, v61, 0);
    if (v64) PutIntArray1(section, 2, *v64);
    if (v99) {
        PutIntArray1(section, 3, *v99);
        section.PutIntIf(4, v63, 0);
    }
    section.PutEmptyIf(6, v70);
    w.PutNonEmptyStreamAs(50, section);
}

// One client border stream (the 202 item after 114 or 123) into borders; false when none follows.
bool ReadClientBorders(TTaggedReader& reader, TWebBorders& borders) {
    if (!FollowingIs(reader, TagStream)) return false;
    std::unique_ptr<TMemoryTaggedReader> stream;
    reader.GetStream(stream);
    // The order must match the tags: 115 to 118 are the styles and 119 to 122 the colours of left,
    // right, top and bottom. Tag 117 gives index 2, the top style, and tag 121 gives index 2
    // again, the top colour.
    TWebBorderStyle* sides[] = {&borders.left, &borders.right, &borders.top, &borders.bottom};
    while (TBinTag tag = stream->NextTag()) {
        if (tag >= 115 && tag <= 118) {
            const uint8_t style = stream->GetByte();
            // Checked before the cast: the byte is outside data, and a number above the last style
            // would become an enumeration value that does not exist.
            if (style > rbsDouble) throw TClientStreamError{};
            sides[tag - 115]->border = static_cast<TBorderStyle2D>(style);
        } else if (tag >= 119 && tag <= 122) {
            sides[tag - 119]->color = stream->GetColor();
        }
    }
    return true;
}

// The column group stream after item 91, as section 55.
void StoreGridColumnVeer(TTaggedReader& reader, TTaggedWriter& writer) {
    TMemoryTaggedWriter section;
    while (TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case 1:
            case 2:
            // Each of these three items is a marker followed by an eight-byte item with two
            // integers. The first integer goes to section item 1, or to 3 for marker 3; the second
            // goes to item 2, 7 or 4 for markers 1, 2 and 3. Marker 2 with the pair 10 and 20
            // writes item 1 with 10 and item 7 with 20.
            case 3: {
                reader.Skip();
                reader.CheckTag(TagDatasourceFieldRef, 8);
                std::array<int32_t, 2> ab{};
                reader.GetRaw(ab.data(), sizeof ab);
                section.PutIntIf(tag == 3 ? 3 : 1, ab[0], 0);
                PutIntArray1(section, tag == 1 ? 2 : tag == 2 ? 7 : 4, ab[1]);
                break;
            }
            case 7: section.PutInt(5, reader.GetInt()); break;
            case 8: section.PutBytesIf(6, reader.GetBytes()); break;
            default: break;
        }
    }
    writer.PutNonEmptyStreamAs(55, section);
}

// What one column collects beside its own buffer; each column starts from a cleared one.
struct TColumnState {
    // The constructor goes through Clear so that the first column and the later ones start from
    // the same values. A new field has to be set in Clear too, or it would carry over from one
    // column to the next.
    TColumnState() { Clear(); }
    void Clear() {
        second.Reset();
        headerFont = TReportFont();
        caption.clear();
        headerValue = 0;
        headerColor = clNone;
        noHeaderFont = false;
        empty54 = true;
        headerBorders.reset();
        cellBorders.reset();
    }
    // Collects client items 55, 59, 60, 98 and 129, which become section 49 of the column.
    TMemoryTaggedWriter second;
    TReportFont headerFont;
    std::vector<uint8_t> caption;  // a compact text's bytes
    int32_t headerValue;
    TColor headerColor;
    // Set by item 62. Without it the header font is written even when no item 61 gave one, with
    // the values of a fresh TReportFont.
    bool noHeaderFont;
    // Web item 54 is written unless client item 134 was met, hence the start value true.
    bool empty54;
    std::optional<TWebBorders> headerBorders, cellBorders;
};

// The same three items a converted control begins with, but with id and options 0. The caller has
// to write the content stream after it.
void WriteChildHeader(TTaggedWriter& writer, int32_t webType) {
    writer.PutInt(kWebChildRecord, 0);
    writer.PutInt(2, webType);
    writer.PutInt(3, 0);
}

// Reads count columns, each running from item 44 to item 45, from the control's own reader. Nested
// groups use the same reader, so a call must stop right after its last column: the next item
// belongs to the enclosing one. Depth is 0 for the grid's own columns.
void StoreGridColumns(int32_t count, TClientEnv& env, TTaggedWriter& writer, int depth) {
    TMemoryTaggedReader& r = *env.reader;
    if (count <= 0) return;
    // Both limits are tested before anything is read. A column takes at least 4 bytes, so a count
    // of 1000 with 3999 bytes left is refused. The product is taken in 64 bits because a large
    // count times 4 would not fit in 32. The depth test bounds the recursion.
    if (depth >= kClientGridColumnNesting || static_cast<uint64_t>(count) * kMinColumnBytes > r.Remaining())
        throw TClientStreamError{};
    TMemoryTaggedWriter column;
    TColumnState state;
    int done = 0;
    while (done < count) {
        const TBinTag tag = r.NextTag();
        // The stream may end before count columns are done; without this the loop would go on for
        // ever, since done no longer grows.
        if (tag == 0) break;
        switch (tag) {
            // The record header goes straight to the writer, while the column's own items wait in
            // the buffer until item 45.
            case 44:
                column.Reset();
                WriteChildHeader(writer, kWebGridColumnType);
                state.Clear();
                break;
            // Child columns go into this column's buffer, not into the writer, so their records
            // end up inside its content stream.
            case 41: StoreGridColumns(r.GetInt(), env, column, depth + 1); break;
            case 46: state.caption = r.GetBytes(); break;
            // A width of 161 pixels becomes 42.4 millimetres.
            case 49: column.PutDouble(2, r.GetInt() * kPixelsToMillimetres); break;
            case 50: column.PutInt(42, r.GetInt()); break;
            case 51: PutIntArray1(column, 43, r.GetInt()); break;
            // The sense is reversed: the client stores true or false, and the web form has an
            // empty item 8 for false.
            case 52: column.PutEmptyIf(8, !r.GetBool()); break;
            case 55: state.second.PutInt(1, r.GetInt()); break;
            case 57: column.PutInt(46, r.GetInt()); break;
            case 58: column.PutInt(44, r.GetInt()); break;
            case 59: state.second.PutInt(4, r.GetInt()); break;
            case 60: PutIntArray1(state.second, 2, r.GetInt()); break;
            case 61: {
                TFont font;
                r.GetFont(font);
                TReportFont& f = state.headerFont;
                f.SetName(QString::fromStdString(font.Name));
                f.SetSize(font.Size);
                f.SetColor(font.Color);
                f.SetStyle(PackFontStyle(font.Style));
                f.SetCharset(font.Charset);
                break;
            }
            case 62: state.noHeaderFont = true; break;
            case 76: column.PutBytes(45, r.GetBytes()); break;
            case 82: state.headerValue = r.GetInt(); break;
            case 83: column.PutInt(56, r.GetInt()); break;
            case 91: {
                r.Skip();
                std::unique_ptr<TMemoryTaggedReader> veer;
                r.GetStream(TagStream, veer);
                StoreGridColumnVeer(*veer, column);
                break;
            }
            case 98: state.second.PutEmptyIf(6, r.GetInt() == 1); break;
            case 114:
            case 123: {
                TWebBorders borders;
                // Item 114 holds the borders of the cells and 123 those of the header. When no
                // stream follows, the optional stays unset and no border item is written for it.
                if (ReadClientBorders(r, borders)) (tag == 114 ? state.cellBorders : state.headerBorders) = borders;
                break;
            }
            case 129: PutIntArray1(state.second, 3, r.GetInt()); break;
            case 134: state.empty54 = false; break;
            case 145: state.headerColor = r.GetColor(); break;
            // End of a column. The header section is built only now because its parts may come in
            // any order. The buffer then goes out as the content stream of the record begun at
            // item 44, and done grows here only, so a column counts once it is complete.
            case 45: {
                TMemoryTaggedWriter header;
                if (!state.caption.empty()) header.PutBytes(1, state.caption);
                header.PutIntIf(2, state.headerValue, 0);
                header.PutColorIf(5, state.headerColor, clNone);
                if (!state.noHeaderFont) state.headerFont.StoreAsWeb(4, header);
                if (state.headerBorders) state.headerBorders->ToStream(6, header, wbpAll, rbsThin, clBlack);
                column.PutNonEmptyStreamAs(40, header);
                if (state.cellBorders) state.cellBorders->ToStream(11, column, wbpAll, rbsThin, clBlack);
                column.PutEmptyIf(54, state.empty54);
                column.PutNonEmptyStreamAs(49, state.second);
                writer.PutStream(TagStream, column);
                column.Reset();
                ++done;
                break;
            }
            default: TranslateToWebControlTag(tag, r, column); break;
        }
    }
}

void PutWFGridTags(TClientEnv& env, TTaggedWriter& w) {
    PutSize(env, w, true);
    ForEachItem(env, w, [&](TBinTag tag, TTaggedReader& r) {
        switch (tag) {
            // The columns are written directly among the grid's own items, as child records of its
            // content.
            case 41: StoreGridColumns(r.GetInt(), env, w, 0); return true;
            case 50: w.PutInt(42, r.GetInt()); return true;
            default: return false;
        }
    });
}

void PutWFPagesTags(TClientEnv& env, TTaggedWriter& w) {
    PutSize(env, w, true);
    ForEachItem(env, w, [&](TBinTag tag, TTaggedReader& r) {
        switch (tag) {
            case 46: {
                // The client's byte 0, and a byte outside 1 to 3, both mean captions at the top.
                TWebCaptionPosition pos = wcpTop;
                switch (r.GetByte()) {
                    case 1: pos = wcpBottom; break;
                    case 2: pos = wcpLeft; break;
                    case 3: pos = wcpRight; break;
                    default: break;
                }
                w.PutInt(42, pos);
                return true;
            }
            case 50: w.PutInt(43, r.GetInt()); return true;
            default: return false;
        }
    });
}

// The image of a navigator button kind; kinds outside the table keep the image before.
int32_t NavigatorImage(int32_t kind, int32_t previous) {
    static constexpr std::array<int32_t, 15> kImages{1024, 1015, 107,  2204, 2155, 2156, 1120, 7115,
                                                     7114, 1011, 1012, 1013, 1014, 3004, 3253};
    // The range is tested before the cast, because a negative kind would turn into a huge index.
    // Kind 2 gives 107; kinds -1 and 15 give previous.
    return kind >= 0 && kind < static_cast<int32_t>(kImages.size()) ? kImages[static_cast<size_t>(kind)] : previous;
}

void StoreToolbarButtons(TTaggedReader& reader, TTaggedWriter& writer) {
    if (!FollowingIs(reader, TagStream)) return;
    std::unique_ptr<TMemoryTaggedReader> buttons;
    reader.GetStream(buttons);
    TMemoryTaggedWriter button;
    // Kept from one button to the next and not reset at item 1: NavigatorImage needs the image
    // before as its fallback.
    int32_t image = 0;
    while (TBinTag tag = buttons->NextTag()) {
        TTaggedReader& r = *buttons;
        switch (tag) {
            // A button runs from item 1 to item 10: the record header goes out at once, the items
            // gather in the buffer, and item 10 writes them as the content stream.
            case 1:
                WriteChildHeader(writer, kWebToolbarButtonType);
                button.Reset();
                break;
            case 2: button.PutInt(42, r.GetInt()); break;
            case 4: PutText(r, button, 40); break;
            case 5: PutText(r, button, 41); break;
            case 7: button.PutEmpty(47); break;
            case 8: button.PutAnsi(43, r.GetAnsi()); break;
            case 9: button.PutEmpty(8); break;
            case 20: PutText(r, button, 20); break;
            case 21: button.PutEmpty(17); break;
            case 28: button.PutEmpty(45); break;
            case 30: button.PutEmpty(46); break;
            case 34: image = NavigatorImage(r.GetInt(), image); break;
            case 10:
                // Kind 0 gives 1024, which is kNoToolbarImage, the value for which no image item
                // is written.
                button.PutIntIf(42, image, kNoToolbarImage);
                writer.PutStream(TagStream, button);
                button.Reset();
                break;
            default: break;
        }
    }
}

void PutWFToolbarTags(TClientEnv& env, TTaggedWriter& w) {
    PutSize(env, w, true);
    bool flat = false;
    ForEachItem(env, w, [&](TBinTag tag, TTaggedReader& r) {
        switch (tag) {
            case 54: StoreToolbarButtons(r, w); return true;
            case 59: flat = true; return true;
            default: return false;
        }
    });
    // Written for every toolbar, 1 when item 59 was met and 0 otherwise, so it has to wait for the
    // end of the loop.
    w.PutInt(40, flat ? 1 : 0);
}

void PutWFRadioButtonTags(TClientEnv& env, TTaggedWriter& w) {
    PutSize(env, w, true);
    ForEachItem(env, w, [&](TBinTag tag, TTaggedReader& r) {
        switch (tag) {
            case 15: PutText(r, w, 43); return true;
            case 18: w.PutAnsi(41, r.GetAnsi()); return true;
            // For flags such as this the item's presence is the value, so the web item is empty as
            // well.
            case 40: w.PutEmpty(44); return true;
            case 42: w.PutEmpty(55); return true;
            default: return false;
        }
    });
}

void PutWFCheckButtonTags(TClientEnv& env, TTaggedWriter& w) {
    PutSize(env, w, true);
    ForEachItem(env, w, [&](TBinTag tag, TTaggedReader& r) {
        switch (tag) {
            case 15: PutText(r, w, 43); return true;
            // Unlike the push button and the radio button, a check button does not take item 18
            // over.
            case 18: return true;
            case 40: w.PutEmpty(44); return true;
            case 46: w.PutInt(46, r.GetInt()); return true;
            case 47: PutIntArray1(w, 47, r.GetInt()); return true;
            // The same web item that the common mapping writes for client item 7.
            case 48: w.PutEmpty(17); return true;
            case 51: w.PutEmpty(55); return true;
            default: return false;
        }
    });
}

// A page sheet gets no size. Its own items go into section 70, while the common ones are written
// directly beside it.
void PutWFPageSheetTags(TClientEnv& env, TTaggedWriter& w) {
    TMemoryTaggedWriter section;
    std::vector<uint8_t> caption;  // a compact text's bytes
    int32_t v58 = 0;
    std::vector<uint8_t> v59;
    ForEachItem(env, w, [&](TBinTag tag, TTaggedReader& r) {
        switch (tag) {
            case 15: caption = r.GetBytes(); return true;
            case 58: v58 = r.GetInt(); return true;
            case 59: v59 = r.GetBytes(); return true;
            case 56: section.PutInt(3, r.GetInt()); return true;
            case 57: PutIntArray1(section, 4, r.GetInt()); return true;
            default: return false;
        }
    });
    // The caption and item 5 are written even when empty or 0, so the section is never empty; only
    // item 6 depends on having bytes. Items 3 and 4 were written during the loop and therefore
    // stand before them.
    section.PutBytes(1, caption);
    section.PutInt(5, v58);
    section.PutBytesIf(6, v59);
    w.PutNonEmptyStreamAs(70, section);
}

struct TTypeMapping {
    int32_t client;
    int32_t web;
    TConverter convert;
};
// Client type 6 has no row and is refused like an unknown type. The array size has to equal the
// number of rows: a larger one would add a zero row, which matches client type 0 with a null
// converter.
constexpr std::array<TTypeMapping, 11> kTypeMappings{{
    {1, 101, PutWFTextTags},
    {2, 105, PutWFEditTags},
    {3, 103, PutWFButtonTags},
    {4, 111, PutWFCheckButtonTags},
    {5, 110, PutWFRadioButtonTags},
    {7, 104, PutWFPanelTags},
    {8, 102, PutWFImageTags},
    {9, 107, PutWFPagesTags},
    {10, 502, PutWFPageSheetTags},
    {11, 106, PutWFGridTags},
    {12, 108, PutWFToolbarTags},
}};

const TTypeMapping& MappingOf(int32_t clientType) {
    for (const TTypeMapping& m : kTypeMappings)
        if (m.client == clientType) return m;
    // An Exception and not a TClientStreamError, so it passes both handlers of the entry and
    // reaches the caller as the refusal, not as the read error.
    throw Exception(kClientToWebRefusedType);
}

}  // namespace

void TClientToWebConverter::InsertClientControlFromStream(TTaggedReader& reader, TTaggedWriter& writer, int depth) {
    // Each level of children adds 1 to depth, so a deeply nested stream ends in the read error
    // before it can exhaust the stack.
    if (depth >= kWebMaxNesting) throw TClientStreamError{};
    TMemoryTaggedWriter content;
    // A control's record is open from its header to its end item: its content is not written yet.
    bool open = false;
    while (TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case 2: {
                // A second header before the end item would mix two controls in one content
                // buffer.
                if (open) throw TClientStreamError{};
                TClientEnv env;
                // The header is copied as raw bytes into the struct, so the item must have exactly
                // its size.
                reader.CheckTagSize(sizeof env.header);
                reader.GetRaw(&env.header, sizeof env.header);
                // Looked up before the record is begun, so a refused type writes nothing of its
                // own.
                const TTypeMapping& mapping = MappingOf(env.header.type_id);
                writer.PutInt(1, env.header.id);
                writer.PutInt(2, mapping.web);
                writer.PutUint(3, env.header.options);
                std::unique_ptr<TMemoryTaggedReader> source;
                reader.GetStream(TagStream, source);
                env.reader = source.get();
                // The converter writes into content and not into writer, because children from
                // item 3 still have to join the same stream. The source must stay alive until it
                // returns.
                mapping.convert(env, content);
                open = true;
                break;
            }
            case 3: {
                if (!open) throw TClientStreamError{};
                reader.Skip();
                std::unique_ptr<TMemoryTaggedReader> children;
                reader.GetStream(TagStream, children);
                // The child records follow the parent's own items inside the parent's content
                // stream.
                InsertClientControlFromStream(*children, content, depth + 1);
                break;
            }
            case 16:
                if (!open) throw TClientStreamError{};
                writer.PutStream(TagStream, content);
                writer.Flush();
                // The next control at this level uses the same buffer and must find it empty.
                content.Reset();
                open = false;
                break;
            default: break;
        }
    }
    // The header is already written, and without item 16 its content never followed, so a stream
    // that ends here is broken.
    if (open) throw TClientStreamError{};
}

void TClientToWebConverter::ConvertClientControlTagsToWeb(TTaggedReader* client, TMemoryTaggedReader* web) {
    if (!client) throw Exception(kClientToWebReadError);
    // The result is built here and handed over only after the whole stream has been converted, so
    // an exception leaves the web reader as it was.
    TMemoryTaggedWriter out;
    try {
        InsertClientControlFromStream(*client, out);
    } catch (const TClientStreamError&) {
        throw Exception(kClientToWebReadError);
    } catch (const TaggedReaderException&) {
        // Both handlers give the caller the same message; this one also passes the reader's
        // exception on as the cause.
        throw Exception(kClientToWebReadError, std::current_exception());
    }
    // Without a web reader the conversion still runs in full, so a bad stream or a refused type is
    // reported all the same.
    if (web) web->SetRawData(out.ToByteArray());
}

}  // namespace kiv
