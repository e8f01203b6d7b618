/*
 * Turns the tagged items of a node into XML elements: the tt routines are the readers that tag
 * definitions can point to, and the exporters below run them over a whole node. ExportNode gets
 * the definitions for the node's type, merges them into the exporter's own set and starts a
 * section; a routine then takes its value from the reader, formats it and hands it to the builder.
 * Routines for nested data call ExportItem again, so sections nest with the same builder and
 * exporter. The reader's position is shared state: a routine that steps to the next item or back
 * decides where the section continues. The stream exporter finally recodes the UTF-8 output to
 * code page 1251.
 */
#include "rtl/core/nodes/NodeXML_Ext.h"

#include <zlib.h>

#include <QIODevice>
#include <QString>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/text/CodePages.h"
#include "rtl/core/colors/ColorNames.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/ID.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

// Indexed by the node type number, so an entry can't be moved or removed. The nullptr gaps (13 and
// 34 to 39) hold the later names in place and make NodeTypeName fall back to the number.
constexpr const char* kNodeTypeNames[50] = {
    "FolderNode",
    "TrashNode",
    "SymlinkNode",
    "UserNode",
    "UserGroupNode",
    "DeletedNode",
    "ServerNode",
    "ConstNode",
    "AuditNode",
    "GuiStylesNode",
    "DatabaseNode",
    "FormNode",
    "TableNode",
    nullptr,
    "ScriptNode",
    "ReportNode",
    "ConfigNode",
    "BuildupNode",
    "PictureNode",
    "FindNode",
    "RunNode",
    "RepairNode",
    "ReplicaNode",
    "ImportNode",
    "ScriptDataNode",
    "FilesNode",
    "SchemeNode",
    "SchemeLibraryNode",
    "SchemeLibraryGroupNode",
    "SchemeDatabindNode",
    "SchemeLayerNode",
    "SchemeLibraryStylesNode",
    "StyleThemeNode",
    "ClassificatorPrimitiveNode",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "TopologyNode",
    "AgreementNode",
    "DocumentNode",
    "SqlScriptNode",
    "ExternalAppNode",
    "WebFormNode",
    "AlertingNode",
    "ServersideScriptNode",
    "ServerSizeTableNode",
    "QueryNode",
};

// In this and the next two tables the position is the byte stored in the item, so the order is
// part of the data format. EnumToStr takes its upper limit from the table's length.
constexpr const char* kBorderStyles[] = {"bsNone", "bsSingle"};
constexpr const char* kBevelCuts[] = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
constexpr const char* kBevelKinds[] = {"bkNone", "bkTile", "bkSoft", "bkFlat"};

// Bytes that count as text in code page 1251: tab, line ends, printable ASCII, the letters from
// 0xC0 up, and 0xA8, 0xB8 and 0xB9 (Ё, ё and №). One other byte anywhere makes Raw2Hex treat the
// whole block as binary.
bool IsTextByte(uint8_t b) {
    return b == 0x09 || b == 0x0A || b == 0x0D || (b >= 0x20 && b <= 0x7E) || b == 0xA8 || b == 0xB8 || b == 0xB9 ||
           b >= 0xC0;
}

std::string Hex8(uint32_t v) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

std::string Ansi1251(std::span<const uint8_t> bytes) {
    return cp1251ToString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The parts of a definition's parameter split at ":"; none for an empty one.
std::vector<std::string> Parts(const std::string& s) {
    // An empty string gives no parts, but empty pieces between colons are kept: "5:false" gives
    // "5" and "false", "5:" gives "5" and "". Callers therefore test the number of parts before
    // they index.
    std::vector<std::string> parts;
    if (s.empty()) return parts;
    size_t at = 0;
    while (true) {
        const size_t colon = s.find(':', at);
        parts.push_back(s.substr(at, colon == std::string::npos ? std::string::npos : colon - at));
        if (colon == std::string::npos) return parts;
        at = colon + 1;
    }
}

// On failure value is overwritten with 0, not left alone, so a caller with another default has to
// set it again after a false result.
bool ToInt(const std::string& s, int& value) {
    bool ok = false;
    value = QString::fromStdString(s).trimmed().toInt(&ok);
    return ok;
}

// The array is taken by reference so that sizeof gives all 8 bytes; as a plain pointer parameter
// it would give the size of a pointer.
void Fixed8(TTaggedReader& r, int32_t (&v)[2]) { r.GetRaw(v, sizeof v); }

// The nested stream of the current item into a section in the definition's namespace.
void ExportStream(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter& ex) {
    // The nested reader holds just this item's stream, so no break tag is needed (-1) and the
    // section ends with the stream. The outer reader isn't passed on.
    std::unique_ptr<TMemoryTaggedReader> nested;
    r.GetStream(nested);
    ex.ExportItem(def.Link, def.Name, *nested, xml, "", -1, true);
}

}  // namespace

// A NUL becomes the two characters "/0", so bytes 41 00 42 read "A/0B". This is done before
// ConvertToViewable, which then sees no NUL.
std::string StrToXml(std::string_view S) {
    std::string out;
    out.reserve(S.size());
    for (char c : S) {
        if (c == '\0') {
            out += "/0";
        } else {
            out += c;
        }
    }
    return ConvertToViewable(out);
}

// Writes the bytes as text and names the chosen form in TypeName, which may be null. With rpAuto,
// lengths 1, 2 and 4 are shown as unsigned numbers, 8 as a double when plausible, and the rest as
// text, hex or a checksum. A fixed Presentation skips this choice. Empty input clears both results
// before Data is read.
void Raw2Hex(const void* Data, size_t Len, TRawPresentation Presentation, std::string& Text, std::string* TypeName) {
    std::string type;
    Text.clear();
    const auto* p = static_cast<const uint8_t*>(Data);
    if (Len == 0) {
        if (TypeName) TypeName->clear();
        return;
    }
    if (Presentation == rpAuto) {
        // Stays 0 unless there are exactly 8 bytes. The range test below also turns away 0 itself,
        // so eight zero bytes aren't shown as a double but fall through to the hex dump.
        double d = 0;
        if (Len == 8) std::memcpy(&d, p, 8);
        const double a = std::fabs(d);
        if (Len == 1) {
            Text = std::to_string(p[0]);
            type = "ubyte";
        } else if (Len == 2) {
            // Low byte first: 34 12 gives 0x1234, shown as 4660.
            Text = std::to_string(static_cast<unsigned>(p[0] | p[1] << 8));
            type = "ushort";
        } else if (Len == 4) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            Text = std::to_string(v);
            type = "uint";
        } else if (Len == 8 && std::isfinite(d) && a >= 1e-20 && a <= 1e20) {
            Text = FloatToStr(d);
            type = "double";
        } else {
            // Text is accepted up to 1024 bytes. Otherwise more than 512 bytes are reduced to a
            // checksum and shorter blocks are dumped: 600 bytes with one non-text byte give a CRC,
            // 500 such bytes give 1000 hex digits.
            bool text = Len <= 1024;
            for (size_t i = 0; text && i < Len; ++i) text = IsTextByte(p[i]);
            Presentation = text ? rpStr : Len > 512 ? rpCRC : rpHEX;
        }
    }
    // Presentation is still rpAuto here when a number was already written above; that case must
    // leave Text and type alone.
    switch (Presentation) {
        case rpAuto: break;
        case rpCRC:
            Text = Hex8(static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(Len))));
            type = "crc32";
            break;
        case rpHEX: {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            Text.reserve(Len * 2);
            for (size_t i = 0; i < Len; ++i) {
                Text += kDigits[p[i] >> 4];
                Text += kDigits[p[i] & 15];
            }
            type = "hexdump";
            break;
        }
        case rpStr:
            Text = StrToXml(Ansi1251({p, Len}));
            type = "ansi";
            break;
    }
    if (TypeName) *TypeName = type;
}

// A value outside the table gives an XML comment in place of a name, so the export goes on and the
// number stays visible: 5 with two names gives "Enum=5 out of range[0..1]" inside the comment.
std::string EnumToStr(int Value, std::span<const char* const> Names) {
    const int last = static_cast<int>(Names.size()) - 1;
    if (Value >= 0 && Value <= last) return Names[static_cast<size_t>(Value)];
    return "<!--Enum=" + std::to_string(Value) + " out of range[0.." + std::to_string(last) + "]!-->";
}

// Numbers past the table and its gaps come back as digits: 12 gives "TableNode", 13 gives "13".
std::string NodeTypeName(int32_t type) {
    if (type >= 0 && type < 50 && kNodeTypeNames[type]) return kNodeTypeNames[type];
    return std::to_string(type);
}

// A color in the name table is written as "cl" and its name, another one as "$" and eight hex
// digits, such as "$00123456".
std::string ColorText(uint32_t color) {
    const int i = IndexOfColor(color);
    if (i >= 0) return "cl" + GetColorEntry(i).name;
    return "$" + Hex8(color);
}

// ---------------------------------------------------------------------------------------------

void ttNone(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&) {}

void ttTag(const TTagDef& def, TTaggedReader&, TXmlBuilder& xml, TXmlExporter&) { xml.PutTag(def.Name, ""); }

void ttRaw(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter& ex) {
    xml.PutRaw(def.Name, r.GetBytes(), ex, "");
}

// Each byte is written lowest bit first, so the character position equals the bit number: 05 gives
// "10100000", and bit 0 of the second byte is character 8.
void ttMask(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter&) {
    const std::vector<uint8_t> bytes = r.GetBytes();
    std::string bits;
    bits.reserve(bytes.size() * 8);
    for (uint8_t b : bytes)
        for (int i = 0; i < 8; ++i) bits += (b >> i) & 1 ? '1' : '0';
    xml.Put(def.Name, bits, XmlAttr("xtd:type", "BINARY"));
}

void ttBool(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter&) {
    xml.Put(def.Name, r.GetBool() ? "True" : "False", "");
}

void ttInt(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter&) {
    xml.Put(def.Name, std::to_string(r.GetInt()), "");
}

void ttIntArray(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter&) {
    std::string text;
    for (int32_t v : r.GetIntArray()) text += (text.empty() ? "" : ",") + std::to_string(v);
    xml.Put(def.Name, text, "");
}

void ttFloat(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter&) {
    xml.Put(def.Name, FloatToStr(r.GetDouble()), "");
}

void ttWord(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter& ex) { ttInt(def, r, xml, ex); }

// The value is not in this item but in the one after it, written as the noderef attribute of an
// element without text.
void ttFloatRef(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter&) {
    // The item itself only marks the reference; a following item of another tag is lost.
    if (r.NextTag() == TagNodeRef) {
        xml.PutTag(def.Name, XmlAttr("noderef", FloatToStr(r.GetDouble())));
    } else {
        xml.PutTag(def.Name, "");
    }
}

void ttString(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter&) {
    xml.Put(def.Name, StrToXml(Ansi1251(r.GetBytes())), "");
}

// Unlike ttString, the decoded text goes to the builder without StrToXml, so its characters are
// passed on as they were decoded.
void ttScript(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter&) {
    xml.Put(def.Name, Ansi1251(r.GetBytes()), "");
}

void ttColor(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter&) {
    xml.Put(def.Name, ColorText(r.GetColor()), "");
}

void ttFont(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter&) {
    TFont font;
    r.GetFont(font);
    // The order follows the bit numbers of font.Style. Bits 0 and 2 give "fsBold,fsUnderline"; no
    // bits give an empty style attribute.
    static constexpr const char* kStyles[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
    std::string style;
    for (size_t i = 0; i < 4; ++i)
        if (font.Style.test(i)) style += (style.empty() ? "" : ",") + std::string(kStyles[i]);
    xml.Put(def.Name, font.Name,
            XmlAttr("color", ColorText(font.Color)) + " " + XmlAttr("size", std::to_string(font.Size)) + " " +
                XmlAttr("style", style));
}

void ttPoint(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter&) {
    int32_t v[2];
    Fixed8(r, v);
    xml.Put(def.Name, std::to_string(v[0]) + "," + std::to_string(v[1]), "");
}

void ttFloatPoint(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter&) {
    int32_t v[2];
    Fixed8(r, v);
    xml.Put(def.Name, FloatToStr(v[0]) + "," + FloatToStr(v[1]), "");
}

void ttRect(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter&) {
    int32_t v[4];
    r.GetRaw(v, sizeof v);
    xml.BeginSection(def.Name, "");
    xml.Put("TopLeft", std::to_string(v[0]) + "," + std::to_string(v[1]), "");
    xml.Put("BottomRight", std::to_string(v[2]) + "," + std::to_string(v[3]), "");
    xml.EndSection(def.Name);
}

void ttShortItem(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter& ex) {
    ExportStream(def, r, xml, ex);
}

// The nested items are in a TagStream item following this one, whereas ttShortItem finds them in
// its own item. If another tag follows, no element is written. A 0 from NextTag means there is no
// further item, so nothing is put back.
void ttSubItem(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter& ex) {
    const TBinTag next = r.NextTag();
    if (next == TagStream) {
        ExportStream(def, r, xml, ex);
    } else if (next != 0) {
        r.TagBack();  // not this item's stream: the section goes on with it
    }
}

void ttAcl(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter&) {
    const std::vector<uint8_t> bytes = r.GetBytes();
    xml.BeginSection(def.Name, "");
    // Records of 16 bytes: an 8-byte double for the user, then two 4-byte masks. The condition
    // leaves out a shorter tail, so 40 bytes give two entries. memcpy is used because the byte
    // buffer promises no alignment for these types.
    for (size_t at = 0; at + 16 <= bytes.size(); at += 16) {
        double user;
        uint32_t allowed, denied;
        std::memcpy(&user, bytes.data() + at, 8);
        std::memcpy(&allowed, bytes.data() + at + 8, 4);
        std::memcpy(&denied, bytes.data() + at + 12, 4);
        xml.BeginSection("Entry", "");
        xml.Put("UserID", FloatToStr(user), "");
        xml.Put("Allowed", std::to_string(allowed), "");
        xml.Put("Denied", std::to_string(denied), "");
        xml.EndSection("Entry");
    }
    xml.EndSection(def.Name);
}

void ttDate(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter&) {
    xml.Put(def.Name, DateTimeToStrChk(r.GetDouble()), "");
}

void ttModalResult(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter&) {
    const int32_t v = r.GetInt();
    static constexpr const char* kNames[] = {"mrNone",  "mrOk",     "mrCancel", "mrAbort",
                                             "mrRetry", "mrIgnore", "mrYes",    "mrNo"};
    std::string text;
    // The names cover 0 to 7 without gaps and then 12 to 14; 8 to 11, like other values, are
    // written as numbers.
    if (v >= 0 && v <= 7) {
        text = kNames[v];
    } else if (v == 12) {
        text = "mrAll";
    } else if (v == 13) {
        text = "mrNoToAll";
    } else if (v == 14) {
        text = "mrYesToAll";
    } else {
        text = std::to_string(v);
    }
    xml.Put(def.Name, text, "");
}

// AdvParam is "module:type": "Grid:7" asks for the definitions of type 7 with module name "Grid".
// The stream is taken from the item after this one. When no root is found the section still gets
// written, under a name built from the definition's own, such as "Props-Grid", or "Props-XXX" with
// an empty parameter.
void ttModule(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter& ex) {
    r.NextTag();
    std::unique_ptr<TMemoryTaggedReader> nested;
    r.GetStream(TagStream, nested);
    const std::vector<std::string> parts = Parts(def.AdvParam);
    std::string ns;
    if (parts.empty()) {
        ns = def.Name + "-XXX";
    } else {
        int typeId = -1;
        // A missing or unreadable type number has to end as -1, and ToInt would have left 0, which
        // is a real type.
        if (parts.size() < 2 || !ToInt(parts[1], typeId)) typeId = -1;
        TXtd defs;
        ex.GetModuleTagDefs(typeId, defs, parts[0]);
        if (!defs.Root.empty()) {
            // Must come before ExportItem, which gets only the name and looks it up in the
            // exporter's definitions. The merged definitions stay there for later items too.
            ex.TagDefinitions.Merge(defs);
            ns = defs.Root;
        } else {
            ns = def.Name + "-" + parts[0];
        }
    }
    ex.ExportItem(ns, *nested, xml, "", -1);
}

// Continues with the same reader in another namespace. AdvParam is "breakTag:breakFirst": "5:0"
// gives 5 and false. Without a readable number there is no break tag, and a second part other than
// "false" or "0" leaves breakFirst true.
void ttRedirect(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter& ex) {
    const std::vector<std::string> parts = Parts(def.AdvParam);
    int breakTag = -1;
    if (parts.empty() || !ToInt(parts[0], breakTag)) breakTag = -1;
    bool breakFirst = true;
    if (parts.size() >= 2) {
        const QString b = QString::fromStdString(parts[1]).trimmed();
        if (b.compare("false", Qt::CaseInsensitive) == 0 || b == "0") breakFirst = false;
    }
    // The current item is the first one of the new section, so it is put back for ExportItem to
    // read again; otherwise it would be missing from the output.
    r.TagBack();
    ex.ExportItem(def.Link, def.Name, r, xml, "", breakTag, breakFirst);
}

void ttNodeType(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter&) {
    xml.Put(def.Name, NodeTypeName(r.GetInt()), "");
}

void ttBorderStyle(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter&) {
    xml.Put(def.Name, EnumToStr(r.GetByte(), kBorderStyles), "");
}

void ttBevelCut(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter&) {
    xml.Put(def.Name, EnumToStr(r.GetByte(), kBevelCuts), "");
}

void ttBevelKind(const TTagDef& def, TTaggedReader& r, TXmlBuilder& xml, TXmlExporter&) {
    xml.Put(def.Name, EnumToStr(r.GetByte(), kBevelKinds), "");
}

// ---------------------------------------------------------------------------------------------

TXmlSaxExporter::TXmlSaxExporter(IKivoraKernel* krn) : fExporter(std::make_unique<TXmlExporter>()) {
    fExporter->Init(krn);
}

// Without a root namespace for the type the content is exported as undefined items under "Node"
// and the number, such as "Node42". Otherwise the root namespace names the element, unless
// RootName is given: then RootName is the element and the namespace moves to a type attribute,
// placed before RootAdvParams.
void TXmlSaxExporter::ExportNode(int32_t TypeID, TTaggedReader& Content, const std::string& RootName,
                                 const std::string& RootAdvParams) {
    TXtd defs;
    fExporter->GetModuleTagDefs(TypeID, defs);
    if (defs.Root.empty()) {
        fExporter->ExportUndefined("Node" + std::to_string(TypeID), Content, *this, RootAdvParams);
    } else {
        // The definitions gather in the exporter over several calls; a tag already defined in a
        // namespace keeps its first definition.
        fExporter->TagDefinitions.Merge(defs);
        std::string element = defs.Root, attributes = RootAdvParams;
        if (!RootName.empty()) {
            element = RootName;
            attributes = XmlAttr("type", defs.Root) + (RootAdvParams.empty() ? "" : " " + RootAdvParams);
        }
        // The link carries the namespace by name, apart from the element name, so a caller's
        // RootName doesn't affect which definitions are used.
        TLink link;
        link.Symbolic = defs.Root;
        fExporter->ExportItem(link, element, Content, *this, attributes, -1, true);
    }
    // Serves both branches: the lines of the root element are held back until it is complete, and
    // this writes out what is still waiting.
    Flush();
}

// ---------------------------------------------------------------------------------------------

namespace {

// Used just where content has to be fetched. Exporting given bytes or a folder doesn't come here
// and so doesn't meet these assertions.
ComPtr<ITreeManipulator> TreeService(IKivoraKernel* kernel) {
    KIV_ASSERT(kernel);
    ComPtr<ITreeManipulator> tree;
    kernel->GetComponent("metabase", ITreeManipulator::IID, reinterpret_cast<void**>(tree.Put()));
    KIV_ASSERT(tree);
    return tree;
}

}  // namespace

void TXmlStringExporter::ExportNode(double NodeID) {
    const ComPtr<ITreeManipulator> tree = TreeService(Kernel());
    TKivNodeInfo info;
    // The node's type is needed to choose the definitions, so the info is read before the content.
    // An unknown ID ends in an exception before anything is written.
    if (!tree->GetNodeInfo(NodeID, info, 0)) throw Exception("Узел " + FormatID(NodeID) + " не найден");
    int64_t stamp = 0;
    std::vector<uint8_t> content;
    tree->OpenNode(NodeID, stamp, content);
    ExportNode(info.NodeTypeID, content);
}

void TXmlStringExporter::ExportNode(int32_t TypeID, std::span<const uint8_t> Content) {
    TMemoryTaggedReader reader(Content.data(), Content.size());
    TXmlSaxExporter::ExportNode(TypeID, reader);
}

void TXmlStringExporter::Clear() {
    TXmlSaxExporter::Clear();
    RawData.clear();
}

// The stream is kept as a plain pointer and written to on each Write, so it has to stay open until
// the last export has returned.
TXmlStreamExporter::TXmlStreamExporter(IKivoraKernel* AKernel, QIODevice* AStream)
    : TXmlSaxExporter(AKernel), FStream(AStream) {}

void TXmlStreamExporter::ExportNode(const TKivNodeInfo& NodeInfo, const std::string& RootName,
                                    const std::string& RootAdvParams) {
    // A folder is written as a single tag with no content read: RootName "Item" gives an Item
    // element with type="Folder". This path returns early and so needs its own Flush.
    if (NodeInfo.NodeTypeID == 0) {
        const std::string attributes = XmlAttr("type", "Folder") + (RootAdvParams.empty() ? "" : " " + RootAdvParams);
        PutTag(RootName.empty() ? "Folder" : RootName, attributes);
        Flush();
        return;
    }
    const ComPtr<ITreeManipulator> tree = TreeService(Kernel());
    int64_t stamp = 0;
    std::vector<uint8_t> content;
    tree->OpenNode(NodeInfo.NodeID, stamp, content);
    TMemoryTaggedReader reader(std::move(content));
    ExportNode(NodeInfo.NodeTypeID, reader, RootName, RootAdvParams);
}

void TXmlStreamExporter::Clear() {
    TXmlSaxExporter::Clear();
    FStream->seek(0);
    KIV_ASSERT_MSG(false, "TStream isn`t support \"Clear\" method.");
}

// Tries the whole text at once and goes character by character only if that fails. The buffer is
// big enough because a 1251 character takes one byte and at least one in UTF-8. The count written
// is n, not the buffer size: six Cyrillic letters take 12 bytes in UTF-8 and 6 here.
void TXmlStreamExporter::Write(const std::string& text) {
    std::string bytes(text.size(), '\0');
    int n = platform::Utf8ToSingleByteExact(1251, text, bytes.data(), static_cast<int>(bytes.size()));
    if (n < 0) {
        // Character by character: what 1251 lacks becomes a numeric character reference.
        bytes.clear();
        const std::u16string units = platform::Utf8ToUtf16(text);
        for (size_t i = 0; i < units.size(); ++i) {
            // A character above U+FFFF takes two units and must become one reference: D83D DE00
            // gives "&#128512;". The extra step at the end of the loop skips the second unit.
            const bool pair =
                i + 1 < units.size() && QChar::isHighSurrogate(units[i]) && QChar::isLowSurrogate(units[i + 1]);
            const std::u16string_view one(units.data() + i, pair ? 2 : 1);
            const std::string utf8 = platform::Utf16ToUtf8(one);
            char b = 0;
            if (!pair && platform::Utf8ToSingleByteExact(1251, utf8, &b, 1) == 1) {
                bytes += b;
            } else {
                const char32_t cp = pair ? QChar::surrogateToUcs4(units[i], units[i + 1]) : units[i];
                bytes += "&#" + std::to_string(static_cast<uint32_t>(cp)) + ";";
            }
            if (pair) ++i;
        }
        n = static_cast<int>(bytes.size());
    }
    // A short write counts as a failure too, since the rest of the piece would be missing from the
    // XML.
    if (FStream->write(bytes.data(), n) != n)
        throw EStreamError("Stream write error: " + FStream->errorString().toStdString());
}

}  // namespace kiv
