// The reader routines that tag definitions point to, the text helpers that make values
// printable, and the exporters of node content: TXmlSaxExporter by node type,
// TXmlStringExporter into a string, TXmlStreamExporter into a stream in Windows-1251.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/core/nodes/NodeXML.h"

class QIODevice;

namespace kiv {

struct TKivNodeInfo;

// U+0000 as "/0", then TAB, LF and CR as \t, \n and \r and other control characters as blanks.
std::string StrToXml(std::string_view S);
// The printable form of undefined bytes and its type name: "ubyte", "ushort", "uint", "double",
// "crc32", "hexdump" or "ansi".
void Raw2Hex(const void* Data, size_t Len, TRawPresentation Presentation, std::string& Text,
             std::string* TypeName = nullptr);
// Names[Value], or a comment telling the value out of range.
std::string EnumToStr(int Value, std::span<const char* const> Names);
// The name of a node type 0..49, else the number.
std::string NodeTypeName(int32_t type);
// The colour as the class library writes it: "cl" and the table's name, else "$" and eight
// upper-case hexadecimal digits.
std::string ColorText(uint32_t color);

// Reader routines.
void ttNone(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttTag(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttRaw(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttMask(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttBool(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttInt(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttIntArray(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttFloat(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttWord(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttFloatRef(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttString(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttScript(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttColor(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttFont(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttPoint(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttFloatPoint(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttRect(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttShortItem(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttSubItem(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttAcl(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttDate(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttModalResult(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttModule(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttRedirect(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttNodeType(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttBorderStyle(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttBevelCut(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);
void ttBevelKind(const TTagDef&, TTaggedReader&, TXmlBuilder&, TXmlExporter&);

// Exports the content of one node by its node type.
class TXmlSaxExporter : public TXmlSaxWriter {
public:
    explicit TXmlSaxExporter(IKivoraKernel* krn);

    // With a RootName the root element is RootName with the attribute type holding the
    // definitions' Root; without one it is named Root. A type that no module defines is exported
    // as "Node" and the type number, its items undefined.
    void ExportNode(int32_t TypeID, TTaggedReader& Content, const std::string& RootName = {},
                    const std::string& RootAdvParams = {});

    TXmlExporter& Exporter() { return *fExporter; }

protected:
    IKivoraKernel* Kernel() const { return fExporter->Kernel(); }

private:
    std::unique_ptr<TXmlExporter> fExporter;
};

class TXmlStringExporter : public TXmlSaxExporter {
public:
    using TXmlSaxExporter::ExportNode;
    using TXmlSaxExporter::TXmlSaxExporter;

    // The node's content from the metadata tree service; its errors pass and leave RawData as
    // it was.
    void ExportNode(double NodeID);
    void ExportNode(int32_t TypeID, std::span<const uint8_t> Content);
    void Clear() override;

    std::string RawData;

protected:
    void Write(const std::string& text) override { RawData += text; }
};

class TXmlStreamExporter : public TXmlSaxExporter {
public:
    TXmlStreamExporter(IKivoraKernel* AKernel, QIODevice* AStream);
    using TXmlSaxExporter::ExportNode;

    // A folder is one empty element with type="Folder"; other nodes are fetched and exported.
    void ExportNode(const TKivNodeInfo& NodeInfo, const std::string& RootName = {},
                    const std::string& RootAdvParams = {});
    // A stream cannot be emptied: forgets the declaration, rewinds and fails its assertion.
    void Clear() override;

protected:
    // In Windows-1251, as the declaration says; a character it lacks becomes "&#N;".
    void Write(const std::string& text) override;

private:
    QIODevice* FStream;
};

}  // namespace kiv
