/*
 * Fills the tables that let the exporter turn the module's tagged binary streams into XML. Each
 * row ties a tag number to an element name and a routine; the routine takes the item's value from
 * the reader and puts it in the builder, or hands a nested item to the namespace its link names.
 * The links form a graph, not just a tree: a table cell's content leads back to the document body,
 * and a style library node to its own namespace. The local routines add enumerations, border
 * sides, numbered styles and library nodes to the shared ones. No state is kept here; everything
 * goes into the definitions passed in.
 */
#include "modules/pagora/model/xtd_document.h"

#include <memory>

#include "rtl/core/nodes/NodeXML_Ext.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace pagora {

using kiv::TNamespace;

namespace {

// The definitions of one namespace: tag, name, routine, the namespace of nested items, and the
// parameter of a redirect.
struct TDef {
    // Unique only within its namespace: 1 is Body in "Document" but TextItem in "DocumentBody".
    uint8_t tag;
    const char* name;
    kiv::TTypeProc proc;
    // The link is a name, not a pointer, so a row may refer to a namespace that is defined further
    // down. A misspelt link still compiles.
    const char* link = "";
    const char* param = "";
};

// Rows are added in the order written. That order is free of the tag numbers, which each row
// states for itself.
void Define(kiv::TXtd& defs, const std::string& ns, std::initializer_list<TDef> tags) {
    TNamespace* space = defs.CreateNamespace(ns, "");
    for (const TDef& d : tags) space->AddTagDef(d.tag, d.name, d.proc, d.link, d.param);
}

// PutEnum passes on just the stored number and one of these lists, so a name's position is what
// ties it to a value. Inserting or reordering names would change how existing documents are shown.
constexpr const char* kSubSuper[] = {"rvsssNormal", "rvsssSubscript", "rvsssSuperScript"};
constexpr const char* kAlignments[] = {"rvaLeft", "rvaRight", "rvaCenter", "rvaJustify", "rvaDistribute"};
constexpr const char* kListTypes[] = {"bullet",     "picture",    "imageList",  "decimal",          "lowerAlpha",
                                      "upperAlpha", "lowerRoman", "upperRoman", "imageListCounter", "unicodeBullet"};
// Indexed directly by ttLibraryNode, after its range check: 0 is "symlink", 4 is "list".
constexpr const char* kLibraryNodeKinds[] = {"symlink", "font", "paragraph", "table", "list"};

// Takes a span so that lists of different lengths share one routine, each bringing its own bound
// along.
void PutEnum(const kiv::TTagDef& def, kiv::TTaggedReader& r, kiv::TXmlBuilder& xml, std::span<const char* const> names) {
    xml.Put(def.Name, kiv::EnumToStr(r.GetInt(), names), "");
}

}  // namespace

// Any non-zero byte counts as set, whatever its value. 0x00000101 gives "Left,Right", 0x01010101
// gives "All", and 0 gives an empty text.
std::string BordersText(uint32_t sides) {
    static constexpr const char* kSides[] = {"Left", "Right", "Top", "Bottom"};
    bool all = true;
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // Side i sits in bits 8*i to 8*i+7, so Top (i = 2) is tested after a shift by 16.
        if ((sides >> (8 * i)) & 0xFF) {
            text += (text.empty() ? "" : ",") + std::string(kSides[i]);
        } else {
            // One clear byte is enough to rule out "All"; the names gathered so far are then the
            // result.
            all = false;
        }
    }
    return all ? "All" : text;
}

// The id has to be read before ExportItem, which goes on reading from the same reader. Passing
// def.ID as the end mark means the linked namespace must not use that tag itself: a style's own
// item with that number would end the style early.
void ttStyle(const kiv::TTagDef& def, kiv::TTaggedReader& r, kiv::TXmlBuilder& xml, kiv::TXmlExporter& ex) {
    const int32_t id = r.GetInt();
    ex.ExportItem(def.Link, def.Name, r, xml, kiv::XmlAttr("id", std::to_string(id)), def.ID, true);
}

// Serves both the table's HidedBorders and the cell's Borders. It names the bytes that are set and
// leaves it to the element's name to say what being set means.
void ttBorders(const kiv::TTagDef& def, kiv::TTaggedReader& r, kiv::TXmlBuilder& xml, kiv::TXmlExporter&) {
    xml.Put(def.Name, BordersText(r.GetUint()), "");
}

void ttSubSuperScript(const kiv::TTagDef& def, kiv::TTaggedReader& r, kiv::TXmlBuilder& xml, kiv::TXmlExporter&) {
    PutEnum(def, r, xml, kSubSuper);
}

// Used for document paragraph styles and for library style properties alike, so a change to the
// list shows in both sets.
void ttAlignment(const kiv::TTagDef& def, kiv::TTaggedReader& r, kiv::TXmlBuilder& xml, kiv::TXmlExporter&) {
    PutEnum(def, r, xml, kAlignments);
}

void ttListType(const kiv::TTagDef& def, kiv::TTaggedReader& r, kiv::TXmlBuilder& xml, kiv::TXmlExporter&) {
    PutEnum(def, r, xml, kListTypes);
}

// The link of the Node row is "DocumentStyle" itself, so a record may hold further nodes, and a
// library of any depth is exported by recursion through this routine.
void ttLibraryNode(const kiv::TTagDef& def, kiv::TTaggedReader& r, kiv::TXmlBuilder& xml, kiv::TXmlExporter& ex) {
    const int32_t kind = r.GetInt();
    // An unlisted kind, such as -1 or 5, does not stop the export: the node is still written, with
    // the type "unknown".
    const char* name = kind >= 0 && kind < static_cast<int32_t>(std::size(kLibraryNodeKinds)) ? kLibraryNodeKinds[kind]
                                                                                             : "unknown";
    // The record is the item after the kind, so the reader is moved on by hand here. The tag is
    // checked before GetStream so that another item is not taken for a record.
    r.NextTag();
    r.CheckTag(kiv::TagStream);
    std::unique_ptr<kiv::TMemoryTaggedReader> record;
    r.GetStream(record);
    // Items come from the record's own reader, not from r. The end mark -1 equals none of the
    // uint8_t tags, so no item's tag ends the node, unlike in ttStyle.
    ex.ExportItem(def.Link, "Node", *record, xml, kiv::XmlAttr("type", name), -1, true);
}

// Builds the graph from "Document" downwards. A new kind of item needs both a row in its parent
// and a namespace under exactly the name the row links to.
void DefineDocumentTags(kiv::TXtd& defs) {
    using namespace kiv;
    Define(defs, "Document",
           {{1, "Body", ttSubItem, "DocumentBody"},
            {2, "Styles", ttSubItem, "DocumentStyles"},
            {3, "DataModel", ttSubItem, "DocumentDataModel"}});
    // PageBreak is the one row without a link; the other items each open a namespace of their own.
    Define(defs, "DocumentBody",
           {{1, "TextItem", ttSubItem, "DocumentTextItem"},
            {3, "PictureItem", ttSubItem, "DocumentPictureItem"},
            {4, "HypertextItem", ttSubItem, "DocumentHypertextItem"},
            {9, "HyperschemeItem", ttSubItem, "DocumentHyperschemeItem"},
            {5, "TableItem", ttSubItem, "DocumentTableItem"},
            {6, "TabItem", ttSubItem, "DocumentTabItem"},
            {7, "MarkerItem", ttSubItem, "DocumentMarkerItem"},
            {8, "PageBreak", ttTag},
            {10, "Checkpoint", ttSubItem, "DocumentItemCheckpoint"},
            {11, "SignItem", ttSubItem, "DocumentSignItem"}});
    Define(defs, "DocumentTableItem",
           {{1, "RowsCount", ttInt},
            {2, "ColsCount", ttInt},
            {11, "BackgroundColor", ttColor},
            {12, "BorderColor", ttColor},
            {4, "Cells", ttSubItem, "DocumentCells"},
            {5, "Last", ttTag},
            {6, "ParagraphNo", ttInt},
            {13, "BestWidth", ttInt},
            {14, "BorderWidth", ttInt},
            {15, "CellHSpacing", ttInt},
            {16, "CellVSpacing", ttInt},
            {17, "CellHPadding", ttInt},
            {18, "CellVPadding", ttInt},
            {19, "HidedBorders", ttBorders}});
    // The redirect's parameter "2" is the tag of the row beside it, which has no name and renders
    // nothing. The two numbers have to change together.
    Define(defs, "DocumentCells", {{1, "Cell", ttRedirect, "DocumentCell", "2"}, {2, "", ttNone}});
    // Data leads back to DocumentBody, so a table inside a cell is covered by these same
    // definitions: body, table item, cells, cell, body. Tag 1, which brought the exporter here
    // from DocumentCells, is given ttNone.
    Define(defs, "DocumentCell",
           {{1, "Cell", ttNone},
            {3, "RowN", ttInt},
            {4, "ColN", ttInt},
            {5, "Width", ttInt},
            {6, "Height", ttInt},
            {7, "Rowspan", ttInt},
            {8, "Colspan", ttInt},
            {11, "BackgroundColor", ttColor},
            {12, "BorderColor", ttColor},
            {9, "Borders", ttBorders},
            {10, "Data", ttSubItem, "DocumentBody"}});
    Define(defs, "DocumentTextItem",
           {{1, "Text", ttString}, {2, "StyleNo", ttInt}, {4, "Last", ttTag}, {5, "BR", ttTag}, {3, "ParagraphNo", ttInt}});
    Define(defs, "DocumentTabItem",
           {{1, "Text", ttString}, {2, "AssociatedTextStyleNo", ttInt}, {4, "Last", ttTag}, {5, "BR", ttTag}});
    // Numbers are not shared between item kinds: 2 is Height here but StyleNo in a text item, and
    // ParagraphNo is 6 here but 3 there.
    Define(defs, "DocumentPictureItem",
           {{2, "Height", ttInt},
            {3, "Width", ttInt},
            {5, "Data", ttRaw},
            {6, "ParagraphNo", ttInt},
            {7, "Last", ttTag},
            {151, "NodeID", ttFloat},
            {20, "AssociatedTextStyleNo", ttInt}});
    Define(defs, "DocumentHypertextItem",
           {{4, "Text", ttString},
            {5, "ActionID", ttInt},
            {6, "ParagraphNo", ttInt},
            {7, "Last", ttTag},
            {8, "StyleNo", ttInt},
            {151, "NodeID", ttFloatRef},
            {9, "AnchorID", ttInt},
            {10, "ExternalLink", ttString}});
    Define(defs, "DocumentHyperschemeItem",
           {{1, "Text", ttString},
            {2, "ParagraphNo", ttInt},
            {3, "Last", ttTag},
            {4, "StyleNo", ttInt},
            {8, "SchemeID", ttFloat},
            {5, "Point", ttFloatPoint},
            {6, "ViewPointOrg", ttFloatPoint},
            {7, "ViewPointScale", ttFloatPoint}});
    Define(defs, "DocumentMarkerItem",
           {{1, "StyleNo", ttInt}, {2, "LevelNo", ttInt}, {3, "StartFrom", ttInt}, {4, "Restart", ttTag}});
    Define(defs, "DocumentItemCheckpoint", {{1, "Id", ttInt}, {2, "Description", ttString}});
    Define(defs, "DocumentStyles",
           {{1, "TextStyles", ttShortItem, "DocumentTextStyles"},
            {2, "ParagraphStyles", ttShortItem, "DocumentParaStyles"},
            {3, "ListStyles", ttShortItem, "DocumentListStyles"},
            {4, "LibraryID", ttFloatRef}});
    // Tag 4 both starts a style and, through ttStyle, ends the one before it. With two styles
    // stored as 4, 1, 2, 4, 1 the second 4 closes the first element, so DocumentTextStyle must
    // keep 4 free.
    Define(defs, "DocumentTextStyles", {{4, "Style", ttStyle, "DocumentTextStyle"}});
    Define(defs, "DocumentTextStyle",
           {{1, "Font", ttFont},
            {2, "BgColor", ttColor},
            {5, "Super", ttSubSuperScript},
            {6, "LibID", ttInt},
            {7, "Hyper", ttTag},
            {21, "VShift", ttInt}});
    // Here 9 is the separator, which is why the paragraph style's rows go from 8 to 10.
    Define(defs, "DocumentParaStyles", {{9, "Style", ttStyle, "DocumentParaStyle"}});
    Define(defs, "DocumentParaStyle",
           {{1, "Align", ttAlignment},
            {6, "FirstMargin", ttInt},
            {2, "LeftMargin", ttInt},
            {3, "RightMargin", ttInt},
            {4, "TopMargin", ttInt},
            {5, "BottomMargin", ttInt},
            {7, "LineSpacing", ttInt},
            {8, "LineSpacingType", ttInt},
            {10, "LibID", ttInt}});
    // Here 1 is the separator, so the list style's own rows begin at 2. Its levels use 1 again,
    // one namespace further down.
    Define(defs, "DocumentListStyles", {{1, "Style", ttStyle, "DocumentListStyle"}});
    Define(defs, "DocumentListStyle",
           {{2, "Name", ttString}, {3, "Level", ttShortItem, "DocumentListStyleLevel"}, {4, "Standart", ttTag}});
    Define(defs, "DocumentListStyleLevel",
           {{1, "Type", ttListType},
            {2, "Format", ttString},
            {3, "Font", ttFont},
            {4, "StartFrom", ttInt},
            {5, "MarkerIndent", ttInt},
            {6, "LeftIndent", ttInt}});
    // No row has a link, so the data model is shown as a flat run of values; ParentID and ID are
    // plain integers and produce no nesting in the XML.
    Define(defs, "DocumentDataModel",
           {{3, "DMNode", ttInt}, {2, "ParentID", ttInt}, {1, "ID", ttInt}, {7, "Description", ttString},
            {8, "UniqueID", ttFloat}});
    defs.Root = "Document";
}

// Shares no namespace with the document's content: the links run only from fc_Document to
// ToolbarProps and from there to the two visibility tables.
void DefineFcDocumentTags(kiv::TXtd& defs) {
    using namespace kiv;
    Define(defs, "fc_Document",
           {{22, "Description", ttString},
            {1, "DataSourceID", ttInt},
            {2, "DataFieldID", ttInt},
            {3, "ReadOnly", ttTag},
            {4, "ToolbarProps", ttSubItem, "ToolbarProps"},
            {5, "TitleFieldID", ttInt},
            {6, "TitleSourceID", ttInt},
            {7, "BorderStyle", ttBorderStyle},
            {8, "StyleLibraryID", ttFloatRef},
            {10, "ScrollVisible", ttInt},
            {11, "ScrollToTheEnd", ttTag},
            {12, "CodePage", ttInt}});
    Define(defs, "ToolbarProps",
           {{4, "GroupsVisibility", ttSubItem, "GroupsVisibility"}, {5, "ItemsVisibility", ttSubItem, "ItemsVisibility"}});
    Define(defs, "ItemsVisibility",
           {{1, "TextStyles", ttBool},
            {2, "ParaStyles", ttBool},
            {3, "FontName", ttBool},
            {4, "FontSize", ttBool},
            {5, "FontStyle", ttBool},
            {6, "Color", ttBool},
            {7, "BgColor", ttBool},
            {8, "SpecSym", ttBool},
            {9, "SpellCheck", ttBool},
            {10, "Printer", ttBool},
            {11, "SaveAs", ttBool},
            {12, "FontSupSub", ttBool},
            {13, "Checkpoint", ttBool},
            {14, "InspectorObjects", ttBool}});
    // Position and number differ here: Scheme stands seventh but has tag 12, and Advanched after
    // it has 7. Tags 1 to 12 are all taken, so a new row needs a higher one.
    Define(defs, "GroupsVisibility",
           {{1, "Clipboard", ttBool},
            {2, "UndoRedo", ttBool},
            {3, "Styles", ttBool},
            {4, "Fonts", ttBool},
            {5, "Colors", ttBool},
            {6, "Alignment", ttBool},
            {12, "Scheme", ttBool},
            {7, "Advanched", ttBool},
            {8, "PrintSaving", ttBool},
            {9, "Options", ttBool},
            {10, "FullEditing", ttBool},
            {11, "Lists", ttBool}});
    defs.Root = "fc_Document";
}

void DefineDocumentStyleTags(kiv::TXtd& defs) {
    using namespace kiv;
    Define(defs, "DocumentStyle",
           {{1, "Node", ttLibraryNode, "DocumentStyle"},
            {3, "Id", ttInt},
            {4, "Description", ttString},
            {2, "Properties", ttShortItem, "DocumentStyleProps"},
            {5, "Reference", ttInt}});
    // Character and paragraph properties share this one namespace, in separate number ranges: 1 to
    // 8 for the font, 32 to 37 for the paragraph, and 64 and 65 for two more colours.
    Define(defs, "DocumentStyleProps",
           {{1, "FontName", ttString},
            {2, "FontSize", ttInt},
            {3, "FontBold", ttBool},
            {4, "FontItalic", ttBool},
            {5, "FontUnderline", ttBool},
            {6, "FontColor", ttColor},
            {7, "FontBgColor", ttColor},
            {8, "Font", ttFont},
            {32, "ParaAlign", ttAlignment},
            {33, "ParaFirstMargin", ttInt},
            {34, "ParaLeftMargin", ttInt},
            {35, "ParaRightMargin", ttInt},
            {36, "ParaTopMargin", ttInt},
            {37, "ParaBottomMargin", ttInt},
            {64, "BorderColor", ttColor},
            {65, "BackgroundColor", ttColor}});
    defs.Root = "DocumentStyle";
}

}  // namespace pagora
