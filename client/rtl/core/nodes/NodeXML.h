// Readable XML of tagged streams (node content and settings), for inspection and export. Tag
// definitions give each tag number of a content kind an element name and a reader routine;
// definitions are grouped into named namespaces that inherit from their parents; a builder
// receives the elements. Each module describes its tags through ITagDefinitor.
//
// The XML written is well-formed: markup characters in texts and attribute values are entity
// references, a CDATA text holding "]]>" is split, and the "xtd" prefix is declared on the root
// element when the export uses it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/intf/ComBase.h"
#include "rtl/intf/kernel/xml_intf.h"

namespace kiv {

class IKivoraKernel;
class TTaggedReader;
class TXmlBuilder;
class TXmlExporter;
class TNamespace;
struct TTagDef;

// Reads the current item (and possibly following ones) and writes its elements.
using TTypeProc = void (*)(const TTagDef& TagDef, TTaggedReader& Reader, TXmlBuilder& Xml, TXmlExporter& XmlExporter);

struct TLink {
    TNamespace* Direct = nullptr;  // once resolved
    std::string Symbolic;
};

struct TTagDef {
    uint8_t ID = 0;
    std::string Name;
    TTypeProc DataType = nullptr;
    TLink Link;  // where the item's nested items are looked up
    std::string AdvParam;
};
using TTagDefs = std::vector<TTagDef>;

// How undefined bytes are shown.
enum TRawPresentation { rpAuto, rpCRC, rpHEX, rpStr };

// The namespace of the prefix of the export's own attributes (xtd:type, xtd:hint).
inline constexpr std::string_view kXtdNamespaceUri = "urn:kivora:xtd";

class TNamespace {
public:
    TNamespace(std::string name, std::string parent);

    // True and a copy of the first definition of the tag number.
    bool FindTagDef(uint8_t TagID, TTagDef* TagDef) const;
    // A tag number defined here already is an assertion failure naming both definitions.
    void AddTagDef(uint8_t TagID, std::string Name, TTypeProc DataType, std::string Link, std::string AdvParam);
    // Takes src's parent and the definitions of the tag numbers not defined here.
    void Merge(const TNamespace* src);

    std::string f_Name;
    TLink f_Parent;
    TTagDefs f_Defs;
    bool LinkingNeed = true;
};

class TXtd {
public:
    TXtd() = default;
    TXtd(const TXtd&) = delete;
    TXtd& operator=(const TXtd&) = delete;

    TNamespace* FindNamespace(std::string_view Namespace) const;
    // Merged into the namespace of that name when there is one, else kept.
    TNamespace* AddNamespace(std::unique_ptr<TNamespace> Namespace);
    TNamespace* CreateNamespace(const std::string& name, const std::string& parent);
    void Merge(const TXtd& src);
    // The namespace src and each of its ancestors merged into dst.
    void MergeToNamespace(const std::string& dst, const std::string& src);
    // Resolves the links by name; the warnings of the names not found, which stay to be linked.
    std::string Link(bool fRelink);

    const std::vector<std::unique_ptr<TNamespace>>& Namespaces() const { return f_Namespace; }

    bool AutoPrelink = false;
    bool CaseInsensitive = false;
    std::string Root;

private:
    std::vector<std::unique_ptr<TNamespace>> f_Namespace;
};

struct TComDescriptor {
    int32_t TypeID = -1;
    std::string Module;
};
using TComDescriptors = std::vector<TComDescriptor>;

class TXmlExporter {
public:
    TXmlExporter();
    ~TXmlExporter();
    TXmlExporter(const TXmlExporter&) = delete;
    TXmlExporter& operator=(const TXmlExporter&) = delete;

    // Keeps the kernel and reads the component and control descriptors of its ini environment.
    void Init(IKivoraKernel* krn);

    // The lookup with inheritance: the namespace, its ancestors, then "__root".
    bool FindTagDef(const TNamespace* Namespace, uint8_t TagID, TTagDef* TagDef) const;
    bool FindTagDef(std::string_view NamespaceName, uint8_t TagID, TTagDef* TagDef) const;

    // The reader's items as one section named NamespaceName, up to the end or the break tag (-1:
    // none); an item of BreakTag ends the section before it when BreakFirst, else from the next.
    void ExportItem(const TLink& Link, const std::string& NamespaceName, TTaggedReader& Reader, TXmlBuilder& Xml,
                    const std::string& AdvParam, int32_t BreakTag, bool BreakFirst);
    void ExportItem(const std::string& Namespace, TTaggedReader& Reader, TXmlBuilder& Xml, const std::string& AdvParam,
                    int32_t BreakTag);
    // A section of items that no definition describes, marked xtd:hint="undefined-item".
    void ExportUndefined(const std::string& Name, TTaggedReader& Reader, TXmlBuilder& Xml, const std::string& AdvParam);

    // Module lookups; every failure on the way leaves the definitions as they were.
    std::string GetModuleByTypeID(int32_t TypeID) const;
    void GetModuleTagDefs(int32_t TypeID, TXtd& XTagDefs, const std::string& Module = {});
    void GetComponentTagDefs(int32_t TypeID, TXtd& XTagDefs);
    void GetControlTagDefs(int32_t TypeID, TXtd& XTagDefs);

    IKivoraKernel* Kernel() const { return fKernel.Get(); }
    const TComDescriptors& Components() const { return fComponents; }
    const TComDescriptors& Controls() const { return fControls; }

    TXtd TagDefinitions;
    TRawPresentation RawAs = rpAuto;

private:
    ComPtr<IKivoraKernel> fKernel;
    TComDescriptors fComponents;
    TComDescriptors fControls;
};

// The receiver of the XML.
class TXmlBuilder {
public:
    virtual ~TXmlBuilder() = default;
    virtual void Clear() = 0;
    virtual void BeginSection(const std::string& _name, const std::string& AdvParam) = 0;
    virtual void EndSection(const std::string& _name) = 0;
    virtual void Put(const std::string& tag, const std::string& Value, const std::string& adv) = 0;
    virtual void PutTag(const std::string& tag, const std::string& AdvParam) = 0;
    virtual void PutRaw(const std::string& tag, std::span<const uint8_t> raw, TXmlExporter& Exporter,
                        const std::string& comm) = 0;
};

// Writes lines: the declaration first, two blanks of indentation per level, CR LF after each.
class TXmlSaxWriter : public TXmlBuilder {
public:
    void WriteLine(const std::string& text);
    // Forgets that the declaration was written; the indentation stays.
    void Clear() override;
    void BeginSection(const std::string& _name, const std::string& AdvParam) override;
    void EndSection(const std::string& _name) override;
    void Put(const std::string& tag, const std::string& Value, const std::string& adv) override;
    void PutTag(const std::string& tag, const std::string& AdvParam) override;
    void PutRaw(const std::string& tag, std::span<const uint8_t> raw, TXmlExporter& Exporter,
                const std::string& comm) override;

    // Writes what waits for the root element to be complete; the exporters call it at the end.
    void Flush();

    const std::string TabSym = "  ";
    const std::string CRSym = "\r\n";

protected:
    // Takes every piece of the output (UTF-8).
    virtual void Write(const std::string& text) = 0;

private:
    // A line that starts an element (or holds a whole one).
    void StartLine(const std::string& line, const std::string& attributes);
    void Element(const std::string& line, const std::string& attributes, bool opensLevel, bool closesLevel);

    std::string f_Tabs;
    bool fHeaderWrited = false;
    // The root element's lines wait here until it is complete, so that the prefix declaration
    // can be put on its first line when anything inside uses the prefix.
    std::string pending;
    size_t rootTagEnd = std::string::npos;  // where the declaration goes in pending
    int depth = 0;
    bool usesPrefix = false;
};

// Texts for XML: markup characters in element text (comments made by the export kept as they
// are) and in attribute values as entity references.
std::string XmlEscapeText(std::string_view text);
std::string XmlEscapeAttr(std::string_view value);
// name="value" with the value escaped.
std::string XmlAttr(std::string_view name, std::string_view value);

}  // namespace kiv
