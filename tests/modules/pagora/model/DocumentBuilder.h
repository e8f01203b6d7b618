// Documents built through the model for the tests, and comparisons of two documents item by item
// and style by style.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/rt/RVItemClasses.h"
#include "modules/pagora/rt/RVTable.h"

namespace pagora::test {

// Appends items to a document's list, each starting a paragraph unless told to continue.
class Builder {
public:
    // Keeps a reference, so the document must outlive the builder. Items reach the document as
    // each call runs; only a page break waits, and one still waiting when the builder goes is
    // lost.
    explicit Builder(TDocumentText& doc) : doc_(doc) {}

    // The style and paragraph numbers are stored without a check, so the sheet must hold them
    // first, as when TextStyles is resized to 8 before style 7 is used. Text("a").Text("b", 0, 0,
    // true) gives two items in one paragraph.
    Builder& Text(std::string text, int32_t style = 0, int32_t para = 0, bool continues = false) {
        auto item = std::make_unique<TDocumentTextItem>(&doc_.Items());
        item->SetText(std::move(text));
        item->StyleNo = style;
        Place(*item, para, continues);
        return Add(std::move(item));
    }
    // SameAsPrev false together with BR true means a line break inside the paragraph, not a new
    // paragraph. Place leaves BR alone, so the fields are set here.
    Builder& NewLine(std::string text, int32_t style = 0, int32_t para = 0) {
        auto item = std::make_unique<TDocumentTextItem>(&doc_.Items());
        item->SetText(std::move(text));
        item->StyleNo = style;
        item->ParaNo = para;
        item->SameAsPrev = false;
        item->BR = true;
        return Add(std::move(item));
    }
    // A tab continues the line of the item before it. Its text style goes through SetTextStyleNo,
    // and StyleNo stays as the item's constructor left it.
    Builder& Tab(int32_t textStyle = 0, int32_t para = 0) {
        auto tab = std::make_unique<rt::TRVTabItemInfo>();
        tab->SetTextStyleNo(textStyle);
        Place(*tab, para, true);
        return Add(std::move(tab));
    }
    // Adds two items, so item indexes after it move by two. A waiting page break lands on the
    // marker, which is added first. Text meant for the same list entry must pass continues as
    // true.
    Builder& Marker(int32_t list, int32_t level, int32_t para = 0, bool reset = false, int32_t startFrom = 1) {
        // The item takes startFrom before reset, the reverse of this method's own order; swapped
        // arguments would still compile, since int and bool convert to each other.
        auto marker = std::make_unique<rt::TRVMarkerItemInfo>(list, level, startFrom, reset);
        marker->ParaNo = para;
        Add(std::move(marker));
        // As a read document has it: the marker's text continues its paragraph.
        auto text = rt::CreateTextItem(doc_.Items());
        text->SameAsPrev = true;
        text->ParaNo = para;
        return Add(std::move(text));
    }
    Builder& PageBreak() {
        pageBreak_ = true;
        return *this;
    }
    // Does not go through Add, so a page break asked for earlier keeps waiting:
    // PageBreak().Checkpoint("", "17").Text(...) puts the break on the text.
    Builder& Checkpoint(std::string name, std::string tag) {
        doc_.Items().AddNamedCheckpointExTag(std::move(name), false, std::move(tag));
        return *this;
    }

private:
    static void Place(rt::TCustomRVItemInfo& item, int32_t para, bool continues) {
        item.ParaNo = para;
        item.SameAsPrev = continues;
    }
    // Writes PageBreakBefore on each item, over any value set earlier, then clears the flag so
    // that one PageBreak marks one item. The list takes ownership.
    Builder& Add(std::unique_ptr<rt::TCustomRVItemInfo> item) {
        item->PageBreakBefore = pageBreak_;
        pageBreak_ = false;
        doc_.Items().AddItem(std::move(item));
        return *this;
    }

    TDocumentText& doc_;
    bool pageBreak_ = false;
};

// Libraries of no styles, one for any node id asked for.
inline TDocumentStyle::TLibraryLoader EmptyLibraries() {
    return [](double id) { return std::make_unique<style::TRootNode>(id); };
}

inline std::vector<uint8_t> Saved(TDocumentText& doc) {
    kiv::TMemoryTaggedWriter writer;
    doc.SaveDocument(writer);
    return writer.ToByteArray();
}

// The type name depends on the compiler, so these lines are for comparing within one run, not for
// storing. Image data and table cells have no field here; comparing saved bytes covers them.
inline std::string Describe(const rt::TCustomRVItemInfo& item) {
    std::ostringstream out;
    out << typeid(item).name() << " style " << item.StyleNo << " text style " << item.TextStyleNo() << " para "
        << item.ParaNo << (item.SameAsPrev ? " continues" : "") << (item.BR ? " br" : "")
        << (item.PageBreakBefore ? " page-break" : "") << " text \"" << item.Text() << "\"";
    // Printed even when the name is empty, so a nameless checkpoint still differs from none.
    if (item.Checkpoint) out << " checkpoint \"" << item.Checkpoint->Name << "\" tag \"" << item.Checkpoint->Tag << "\"";
    if (auto* m = dynamic_cast<const rt::TRVMarkerItemInfo*>(&item))
        out << " list " << m->ListNo << " level " << m->Level << " start " << m->StartFrom << (m->Reset ? " reset" : "");
    return out.str();
}

// Colours and style bits print as decimal numbers: 0x0000FF shows as 255 and 0x00FFFF as 65535.
inline std::string Describe(const rt::TFontInfo& f) {
    std::ostringstream out;
    out << f.FontName << " " << f.Size << " style " << f.Style.to_ulong() << " colour " << f.Color << " back "
        << f.BackColor << " sss " << f.SubSuperScriptType << " base " << f.BaseStyleNo << (f.Jump ? " jump" : "")
        << " vshift " << f.VShift;
    return out.str();
}

// ExpectSameStyles sees only what is printed here, so a field must be added to this line to be
// compared.
inline std::string Describe(const rt::TParaInfo& p) {
    std::ostringstream out;
    out << "align " << p.Alignment << " indents " << p.LeftIndent << "/" << p.RightIndent << "/" << p.FirstIndent
        << " space " << p.SpaceBefore << "/" << p.SpaceAfter << " line " << p.LineSpacingType << "/" << p.LineSpacing
        << " base " << p.BaseStyleNo;
    return out.str();
}

inline std::string Describe(const rt::TRVListInfo& l) {
    std::ostringstream out;
    out << "\"" << l.StyleName << "\"" << (l.Standard ? " standard" : "");
    for (const auto& level : l.Levels)
        out << " [" << level.ListType << " \"" << level.FormatString << "\" " << level.Font.Name << " "
            << level.Font.Size << " " << level.StartFrom << " " << level.MarkerIndent << " " << level.LeftIndent << "]";
    return out.str();
}

// The Describe overloads must stand above this template: their argument types live in rt, so
// lookup by argument would not find one declared later in this namespace.
template <class Styles>
std::vector<std::string> DescribeAll(const Styles& styles) {
    std::vector<std::string> out;
    for (const auto& s : styles) out.push_back(Describe(s));
    return out;
}

inline std::vector<std::string> DescribeItems(const TDocumentText& doc) {
    std::vector<std::string> out;
    for (const auto& item : doc.Items().Items()) out.push_back(Describe(*item));
    return out;
}

// Item by item, and the styles the items can name (the sheet read back holds the stored ones).
inline void ExpectSameItems(const TDocumentText& a, const TDocumentText& b) {
    EXPECT_EQ(DescribeItems(a), DescribeItems(b));
}

// Compares by position and count, so an extra style that no item uses also fails.
inline void ExpectSameStyles(const TDocumentStyle& a, const TDocumentStyle& b) {
    EXPECT_EQ(DescribeAll(a.TextStyles), DescribeAll(b.TextStyles));
    EXPECT_EQ(DescribeAll(a.ParaStyles), DescribeAll(b.ParaStyles));
    EXPECT_EQ(DescribeAll(a.ListStyles), DescribeAll(b.ListStyles));
}

// The buffer fits two digits, a space and the terminating zero; bytes 0A FF give "0a ff ".
inline std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x ", b);
        out += buf;
    }
    return out;
}

// An entry of a stream: an empty item of the tag, then the record that fill writes.
inline void PutEntry(kiv::TTaggedWriter& writer, kiv::TBinTag tag,
                     const std::function<void(kiv::TMemoryTaggedWriter&)>& fill) {
    // The record gets a writer of its own because it is stored whole, after the tag. A fill that
    // writes nothing still leaves the tag and an empty record.
    kiv::TMemoryTaggedWriter record;
    fill(record);
    writer.PutEmpty(tag);
    writer.PutStream(record);
}

}  // namespace pagora::test
