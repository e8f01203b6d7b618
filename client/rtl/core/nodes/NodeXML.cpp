/*
 * Turns tagged binary content into indented XML, naming items by tag definitions that are grouped
 * in namespaces and inherited through parents. TXtd merges and links the namespaces; TXmlExporter
 * looks tags up through them and, after Init, can get more definitions from the modules.
 * ExportItem reads tag after tag and hands each to its definition's procedure or to PutRaw, which
 * opens nested tagged bytes by calling back into the exporter. TXmlSaxWriter keeps its lines in
 * memory until the outermost element closes, because that element's start tag may still need the
 * prefix declaration.
 */
#include "rtl/core/nodes/NodeXML.h"

#include <QString>

#include "rtl/core/nodes/NodeXML_Ext.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/kernel/ini_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/settings/IniLoader.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

constexpr std::string_view kRootNamespace = "__root";
// Sections nested deeper than this (nested streams within nested streams) are not opened, so
// that no content can exhaust the stack of the export.
constexpr int kMaxNesting = 100;
// Counts the ExportItem calls open on this thread, whichever exporter they belong to, so the way
// through PutRaw and back is counted too.
thread_local int exportNesting = 0;

std::string Upper(std::string_view s) {
    // QString changes case by Unicode, so Cyrillic names match in either case as well.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toUpper().toStdString();
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// The assertion must not return: going on to __builtin_unreachable is undefined behaviour, and the
// callers rely on stopping here before they change a parent.
[[noreturn]] void Incompatible() {
    KIV_ASSERT_MSG(false, "Namespaces isn`t compatible.");
    __builtin_unreachable();
}

// Cuts blanks only; tabs and line breaks stay. A text of nothing but blanks gives an empty string.
std::string Trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Whether text[at..] opens a comment of the export's own: "<!--", a text without "--", "-->".
size_t CommentEnd(std::string_view text, size_t at) {
    if (text.substr(at, 4) != "<!--") return std::string_view::npos;
    // In "<!--a--b-->" the first "--" after the opening is followed by "b", so this is not taken
    // as a comment and XmlEscapeText escapes it. XML allows no "--" inside a comment.
    const size_t close = text.find("--", at + 4);
    if (close == std::string_view::npos || text.substr(close, 3) != "-->") return std::string_view::npos;
    return close + 3;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TNamespace::TNamespace(std::string name, std::string parent) : f_Name(std::move(name)) {
    f_Parent.Symbolic = std::move(parent);
}

// TagDef may be null when only the existence matters; it is left untouched when the tag is not
// found.
bool TNamespace::FindTagDef(uint8_t TagID, TTagDef* TagDef) const {
    for (const TTagDef& d : f_Defs) {
        if (d.ID == TagID) {
            if (TagDef) *TagDef = d;
            return true;
        }
    }
    return false;
}

void TNamespace::AddTagDef(uint8_t TagID, std::string Name, TTypeProc DataType, std::string Link,
                           std::string AdvParam) {
    TTagDef old;
    if (FindTagDef(TagID, &old)) {
        KIV_ASSERT_MSG(false, "Tag redefinition! in namespace: " + Quoted(f_Name) + "\noriginal:" + Quoted(old.Name) +
                                  "\nnew:" + Quoted(Name));
    }
    TTagDef d;
    d.ID = TagID;
    d.Name = std::move(Name);
    d.DataType = DataType;
    d.Link.Symbolic = std::move(Link);
    d.AdvParam = std::move(AdvParam);
    f_Defs.push_back(std::move(d));
    // The new link has only its symbolic name so far; the flag makes the next Link resolve it.
    LinkingNeed = true;
}

// Definitions already here win over those of src with the same tag. Links are copied by name only,
// so no Direct pointer leads into the source's set. A namespace without a parent takes over that
// of src; one with a parent accepts only a src that names the same.
void TNamespace::Merge(const TNamespace* src) {
    if (!src) return;
    if (!f_Parent.Symbolic.empty() && f_Parent.Symbolic != src->f_Parent.Symbolic) Incompatible();
    if (f_Parent.Symbolic != src->f_Parent.Symbolic) {
        f_Parent.Symbolic = src->f_Parent.Symbolic;
        // Lookups prefer Direct to the name, so a pointer left here would hide the new parent
        // until the next Link.
        f_Parent.Direct = nullptr;
        LinkingNeed = true;
    }
    for (const TTagDef& d : src->f_Defs)
        if (!FindTagDef(d.ID, nullptr)) AddTagDef(d.ID, d.Name, d.DataType, d.Link.Symbolic, d.AdvParam);
}

// ---------------------------------------------------------------------------------------------

TNamespace* TXtd::FindNamespace(std::string_view Namespace) const {
    const std::string upper = CaseInsensitive ? Upper(Namespace) : std::string();
    for (const auto& ns : f_Namespace) {
        if (CaseInsensitive ? Upper(ns->f_Name) == upper : ns->f_Name == Namespace) return ns.get();
    }
    return nullptr;
}

// Use the returned pointer, not the one passed in: when the name is already known, the passed
// namespace is only merged and then destroyed. The set holds pointers, so addresses kept in Direct
// stay valid while it grows.
TNamespace* TXtd::AddNamespace(std::unique_ptr<TNamespace> Namespace) {
    if (TNamespace* existing = FindNamespace(Namespace->f_Name)) {
        existing->Merge(Namespace.get());
        return existing;
    }
    f_Namespace.push_back(std::move(Namespace));
    return f_Namespace.back().get();
}

TNamespace* TXtd::CreateNamespace(const std::string& name, const std::string& parent) {
    if (TNamespace* ns = FindNamespace(name)) {
        if (!ns->f_Parent.Symbolic.empty() && ns->f_Parent.Symbolic != parent) Incompatible();
        if (ns->f_Parent.Symbolic != parent) {
            ns->f_Parent.Symbolic = parent;
            ns->f_Parent.Direct = nullptr;
            ns->LinkingNeed = true;
        }
        return ns;
    }
    return AddNamespace(std::make_unique<TNamespace>(name, parent));
}

void TXtd::Merge(const TXtd& src) {
    for (const auto& ns : src.f_Namespace) {
        // AddNamespace takes ownership, while src keeps its namespaces, so a copy is handed over.
        auto copy = std::make_unique<TNamespace>(ns->f_Name, ns->f_Parent.Symbolic);
        copy->Merge(ns.get());
        AddNamespace(std::move(copy));
    }
    // The warnings are dropped here; a caller who wants them calls Link itself.
    if (AutoPrelink) Link(false);
}

// Copies the definitions of src and of its parents into dst, nearest first: if src and its parent
// both define tag 5, dst gets the one of src. Tags that dst had before stay as they are, and an
// unknown dst changes nothing.
void TXtd::MergeToNamespace(const std::string& dst, const std::string& src) {
    TNamespace* target = FindNamespace(dst);
    if (!target) return;
    const TNamespace* from = FindNamespace(src);
    // Each namespace once, whatever circle the parents make.
    for (size_t steps = 0; from && steps <= f_Namespace.size(); ++steps) {
        if (from != target) {
            for (const TTagDef& d : from->f_Defs)
                if (!target->FindTagDef(d.ID, nullptr))
                    target->AddTagDef(d.ID, d.Name, d.DataType, d.Link.Symbolic, d.AdvParam);
        }
        from = from->f_Parent.Direct ? from->f_Parent.Direct : FindNamespace(from->f_Parent.Symbolic);
    }
}

// Without fRelink only flagged namespaces are visited and resolved links are kept; with it the
// links are looked up afresh. Returns one warning line per link whose namespace is not found, or
// an empty string.
std::string TXtd::Link(bool fRelink) {
    std::string warnings;
    for (const auto& ns : f_Namespace) {
        if (!ns->LinkingNeed && !fRelink) continue;
        ns->LinkingNeed = false;
        for (TTagDef& d : ns->f_Defs) {
            if (d.Link.Symbolic.empty() || (d.Link.Direct && !fRelink)) continue;
            d.Link.Direct = FindNamespace(d.Link.Symbolic);
            if (!d.Link.Direct) {
                warnings += "Warning: Namespace " + Quoted(d.Link.Symbolic) + " not found!\n";
                // Flagged again, so that a later plain Link retries after the namespace has been
                // added.
                ns->LinkingNeed = true;
            }
        }
        if (!ns->f_Parent.Symbolic.empty()) ns->f_Parent.Direct = FindNamespace(ns->f_Parent.Symbolic);
    }
    return warnings;
}

// ---------------------------------------------------------------------------------------------

TXmlExporter::TXmlExporter() {
    // The root is where FindTagDef looks last. If a namespace without a parent lacks tag 202, the
    // search goes on to the root and finds "Stream" with ttShortItem.
    TNamespace* root = TagDefinitions.CreateNamespace(std::string(kRootNamespace), "");
    root->AddTagDef(150, "KivoraMtdSignature", ttTag, "", "");
    root->AddTagDef(151, "NodeRefID", ttFloat, "", "");
    root->AddTagDef(154, "ACL", ttAcl, "", "");
    root->AddTagDef(156, "Access", ttInt, "", "");
    root->AddTagDef(160, "ConstantID", ttInt, "", "");
    root->AddTagDef(162, "DatasourceID", ttInt, "", "");
    root->AddTagDef(163, "FieldID", ttInt, "", "");
    root->AddTagDef(202, "Stream", ttShortItem, "", "");
}

TXmlExporter::~TXmlExporter() = default;

// May be called again, since both lists are rebuilt. Without a kernel or ini environment they stay
// empty, and the component and control lookups then define nothing.
void TXmlExporter::Init(IKivoraKernel* krn) {
    fKernel = ComPtr<IKivoraKernel>(krn);
    fComponents.clear();
    fControls.clear();
    if (!krn) return;
    const ComPtr<IIniEnvironment> ini = krn->GetIniEnvironment();
    if (!ini) return;
    auto read = [&](const char* type, TComDescriptors& into) {
        const ComPtr<ISectionList> list = ini->GetTypedSections(type);
        if (!list) return;
        for (int32_t i = 0; i < list->Count(); ++i) {
            const ComPtr<ISection> s = list->ByIndex(i);
            if (!s) continue;
            // The -1 marks a section without a readable ID, which is dropped below. A MODULE
            // parameter replaces the section's own module name.
            TComDescriptor d{-1, s->ModuleName()};
            for (int32_t p = 0; p < s->ParamCount(); ++p) {
                const std::string name = Upper(s->ParamName(p));
                if (name == "ID") {
                    int32_t value = 0;
                    if (IniStrToInt(s->ParamByIndex(p), value)) d.TypeID = value;
                } else if (name == "MODULE") {
                    d.Module = s->ParamByIndex(p);
                }
            }
            if (d.TypeID != -1) into.push_back(std::move(d));
        }
    };
    // The order counts: GetComponentTagDefs tries descriptors in list order, so a design_component
    // comes before a server_component with the same ID.
    read("design_component", fComponents);
    read("server_component", fComponents);
    read("report_control", fControls);
    read("form_control", fControls);
    read("web_control", fControls);
}

// Searches the namespace, then its parents by pointer or else by name, then the root; the nearest
// definition wins. A null Namespace starts at the root.
bool TXmlExporter::FindTagDef(const TNamespace* Namespace, uint8_t TagID, TTagDef* TagDef) const {
    const TNamespace* ns = Namespace ? Namespace : TagDefinitions.FindNamespace(kRootNamespace);
    // A circle of parents is walked once around at most.
    for (size_t steps = 0; ns && steps <= TagDefinitions.Namespaces().size() + 1; ++steps) {
        if (ns->FindTagDef(TagID, TagDef)) return true;
        if (ns->f_Parent.Direct) {
            ns = ns->f_Parent.Direct;
        } else if (!ns->f_Parent.Symbolic.empty() && TagDefinitions.FindNamespace(ns->f_Parent.Symbolic)) {
            ns = TagDefinitions.FindNamespace(ns->f_Parent.Symbolic);
        } else if (ns->f_Name != kRootNamespace) {
            ns = TagDefinitions.FindNamespace(kRootNamespace);
        } else {
            ns = nullptr;
        }
    }
    return false;
}

bool TXmlExporter::FindTagDef(std::string_view NamespaceName, uint8_t TagID, TTagDef* TagDef) const {
    // An unknown name gives a null namespace, so only the root's definitions are searched.
    return FindTagDef(TagDefinitions.FindNamespace(NamespaceName), TagID, TagDef);
}

// Writes one section from the reader's position up to the end of the stream or the break tag. With
// BreakFirst the first BreakTag ends the section; without it the first is exported as an item and
// the second ends it. For BreakTag 2 without BreakFirst, the tags 2, 3, 5, 2 give a section of 2,
// 3, 5.
void TXmlExporter::ExportItem(const TLink& Link, const std::string& NamespaceName, TTaggedReader& Reader,
                              TXmlBuilder& Xml, const std::string& AdvParam, int32_t BreakTag, bool BreakFirst) {
    // The outermost call sees 0 and the hundredth 99; a call inside that one raises. Raised before
    // the count goes up, so the count stays balanced, and when the call came from an item, the
    // loop one level up records the text there.
    if (exportNesting >= kMaxNesting) throw Exception("Слишком глубокая вложенность данных");
    ++exportNesting;
    // Lowers the count on return and on an exception alike; otherwise one failure would shrink the
    // depth left to later exports on this thread.
    struct Leave {
        ~Leave() { --exportNesting; }
    } leave;

    const TNamespace* ns = Link.Direct ? Link.Direct : TagDefinitions.FindNamespace(Link.Symbolic);
    bool begun = false;
    while (true) {
        TBinTag tag = 0;
        try {
            tag = Reader.NextTag();
        } catch (const Exception& e) {  // a damaged stream ends the section with its reason
            // The section is opened even if nothing came before the damage, so that the reason
            // stands inside it and the EndSection below has its start tag.
            if (!begun) Xml.BeginSection(NamespaceName, AdvParam);
            begun = true;
            Xml.Put("Tag", "<!--" + e.Message() + "-->", "");
            break;
        }
        if (tag == 0) break;
        if (tag == BreakTag) {
            if (BreakFirst) {
                // The tag is put back so that the caller reads it again as the start of what
                // follows.
                Reader.TagBack();
                break;
            }
            BreakFirst = true;
        }
        // Opened only at the first item, so a section without items becomes a single empty element
        // at the end.
        if (!begun) {
            Xml.BeginSection(NamespaceName, AdvParam);
            begun = true;
        }
        const std::string element = "Tag" + std::to_string(tag);
        TTagDef def;
        // A failure on an item, its bytes cut off included, is recorded and the export goes on.
        try {
            if (!FindTagDef(ns, tag, &def)) {
                Xml.PutRaw(element, Reader.GetBytes(), *this, "");
            } else if (def.DataType) {
                // The procedure reads the item's value itself and gets the exporter, through which
                // it can export nested content.
                def.DataType(def, Reader, Xml, *this);
            } else {
                Xml.PutRaw(element, Reader.GetBytes(), *this, "UNIMPLEMENTED");
            }
        } catch (const Exception& e) {
            Xml.Put(element, "<!--" + e.Message() + "-->", "");
        }
    }
    if (begun) {
        Xml.EndSection(NamespaceName);
    } else {
        Xml.PutTag(NamespaceName, AdvParam);
    }
}

void TXmlExporter::ExportItem(const std::string& Namespace, TTaggedReader& Reader, TXmlBuilder& Xml,
                              const std::string& AdvParam, int32_t BreakTag) {
    TLink link;
    link.Symbolic = Namespace;
    // The namespace name serves as the element name too, and the first BreakTag ends the section.
    ExportItem(link, Namespace, Reader, Xml, AdvParam, BreakTag, true);
}

void TXmlExporter::ExportUndefined(const std::string& Name, TTaggedReader& Reader, TXmlBuilder& Xml,
                                   const std::string& AdvParam) {
    // The break tag -1 matches no tag, so the section runs to the end of the stream. Trimmed
    // removes the leading blank that an empty AdvParam leaves. A name without a namespace still
    // gets the root's definitions.
    ExportItem(Name, Reader, Xml, Trimmed(AdvParam + " " + XmlAttr("xtd:hint", "undefined-item")), -1);
}

std::string TXmlExporter::GetModuleByTypeID(int32_t TypeID) const {
    KIV_ASSERT(fKernel);
    const ComPtr<IIniEnvironment> ini = fKernel->GetIniEnvironment();
    if (!ini) return {};
    const ComPtr<ISectionList> list = ini->GetTypedSections("node_type");
    if (!list) return {};
    for (int32_t i = 0; i < list->Count(); ++i) {
        const ComPtr<ISection> s = list->ByIndex(i);
        // A matching section without a module name is passed over, so a later one for the same
        // type can still supply it.
        if (s && s->ID() == TypeID && !s->ModuleName().empty()) return s->ModuleName();
    }
    return {};
}

void TXmlExporter::GetModuleTagDefs(int32_t TypeID, TXtd& XTagDefs, const std::string& Module) {
    // Cleared before anything can fail, so no root name from an earlier type remains.
    XTagDefs.Root.clear();
    try {
        // A given Module comes first, then the fixed one for type 7, and only then the node_type
        // sections.
        const std::string module = !Module.empty() ? Module : TypeID == 7 ? "database" : GetModuleByTypeID(TypeID);
        if (module.empty()) return;
        KIV_ASSERT(fKernel);
        ComPtr<ITagDefinitor> definitor;
        fKernel->GetModule(module, ITagDefinitor::IID, reinterpret_cast<void**>(definitor.Put()));
        if (definitor) definitor->DefineTags(TypeID, XTagDefs);
    } catch (...) {  // the content stays undefined and is shown as raw items
    }
}

void TXmlExporter::GetComponentTagDefs(int32_t TypeID, TXtd& XTagDefs) {
    if (!fKernel) return;
    for (const TComDescriptor& d : fComponents) {
        if (d.TypeID != TypeID) continue;
        try {
            ComPtr<IDesignComponentProvider> provider;
            fKernel->GetModule(d.Module, IDesignComponentProvider::IID, reinterpret_cast<void**>(provider.Put()));
            // Without a provider the next descriptor of this type is tried. The first provider
            // found ends the search, even if its factory defines no tags.
            if (!provider) continue;
            if (const ComPtr<ITagDefinitor> definitor = provider->GetComponentFactory(TypeID).As<ITagDefinitor>())
                definitor->DefineTags(TypeID, XTagDefs);
            return;
        } catch (...) {  // the next module may have it
        }
    }
}

void TXmlExporter::GetControlTagDefs(int32_t TypeID, TXtd& XTagDefs) {
    if (!fKernel) return;
    for (const TComDescriptor& d : fControls) {
        if (d.TypeID != TypeID) continue;
        try {
            ComPtr<IFormControlProvider> provider;
            fKernel->GetModule(d.Module, IFormControlProvider::IID, reinterpret_cast<void**>(provider.Put()));
            if (!provider) return;
            if (const ComPtr<ITagDefinitor> definitor = provider->GetControlFactory(TypeID).As<ITagDefinitor>())
                definitor->DefineTags(TypeID, XTagDefs);
        } catch (...) {  // the control stays undefined
        }
        // Unlike for components, only the first descriptor of the type is tried, whether or not it
        // succeeds.
        return;
    }
}

// ---------------------------------------------------------------------------------------------

std::string XmlEscapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') {
            // Whole comments pass unescaped, because ExportItem and PutRaw put their notes into
            // the element text that way.
            const size_t end = CommentEnd(text, i);
            if (end != std::string_view::npos) {
                out.append(text.substr(i, end - i));
                // The loop adds the last step: in "a<!--x-->" the comment starts at 1 and ends
                // before 9, so i becomes 8 and goes on at 9.
                i = end - 1;
            } else {
                out += "&lt;";
            }
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
    return out;
}

// An apostrophe needs no escape, since XmlAttr puts the value in double quotes. Escaping ">"
// matters to StartLine, which takes the first ">" of a line as the end of its start tag.
std::string XmlEscapeAttr(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string XmlAttr(std::string_view name, std::string_view value) {
    return std::string(name) + "=\"" + XmlEscapeAttr(value) + "\"";
}

// ---------------------------------------------------------------------------------------------

void TXmlSaxWriter::WriteLine(const std::string& text) {
    if (!fHeaderWrited) {
        // Goes straight to Write while the lines wait in pending, so the header comes out before
        // them.
        Write("<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + CRSym);
        fHeaderWrited = true;
    }
    pending += f_Tabs;
    pending += text;
    pending += CRSym;
}

// Only now is it known whether the prefix was used anywhere under the root. Inserting it moves the
// text behind it, so the stored position is reset along with the buffer. A root that is still open
// has its start tag sent off by this and can take no declaration later.
void TXmlSaxWriter::Flush() {
    if (usesPrefix && rootTagEnd != std::string::npos)
        pending.insert(rootTagEnd, " " + XmlAttr("xmlns:xtd", kXtdNamespaceUri));
    if (!pending.empty()) Write(pending);
    pending.clear();
    rootTagEnd = std::string::npos;
    usesPrefix = false;
}

void TXmlSaxWriter::StartLine(const std::string& line, const std::string& attributes) {
    // Only the attributes are searched, so the prefix in an element's text does not cause a
    // declaration.
    if (attributes.find("xtd:") != std::string::npos) usesPrefix = true;
    const bool root = depth == 0;
    WriteLine(line);
    if (!root) return;
    // The declaration of the prefix goes before the ">" (or "/>") that ends the start tag.
    const size_t lineStart = pending.size() - CRSym.size() - line.size();
    // In "<A/>" the ">" is at 3 with "/" before it, so the position becomes 2 and the declaration
    // lands between "A" and "/>". Attributes must arrive escaped, or a ">" in a value would be
    // taken for the end.
    size_t headEnd = line.find('>');
    if (headEnd > 0 && line[headEnd - 1] == '/') --headEnd;
    rootTagEnd = lineStart + headEnd;
}

void TXmlSaxWriter::Element(const std::string& line, const std::string& attributes, bool opensLevel, bool closesLevel) {
    if (closesLevel) {
        WriteLine(line);
        // Kept from going below 0, so a surplus end tag does not stop the next element from
        // counting as a root.
        depth = std::max(0, depth - 1);
    } else {
        StartLine(line, attributes);
        if (opensLevel) ++depth;
    }
    if (depth == 0) Flush();
}

void TXmlSaxWriter::Clear() {
    // Sends off what is pending before the header flag is reset, so the next document starts with
    // its own header.
    Flush();
    fHeaderWrited = false;
}

void TXmlSaxWriter::BeginSection(const std::string& _name, const std::string& AdvParam) {
    Element(AdvParam.empty() ? "<" + _name + ">" : "<" + _name + " " + AdvParam + ">", AdvParam, true, false);
    // Indented after the start tag is written, and EndSection takes the step back before the end
    // tag, so both stand at the same indent.
    f_Tabs += TabSym;
}

void TXmlSaxWriter::EndSection(const std::string& _name) {
    if (f_Tabs.size() >= TabSym.size()) f_Tabs.resize(f_Tabs.size() - TabSym.size());
    Element("</" + _name + ">", {}, false, true);
}

void TXmlSaxWriter::PutTag(const std::string& tag, const std::string& AdvParam) {
    Element(AdvParam.empty() ? "<" + tag + "/>" : "<" + tag + " " + AdvParam + "/>", AdvParam, false, false);
}

void TXmlSaxWriter::Put(const std::string& tag, const std::string& Value, const std::string& adv) {
    const std::string head = adv.empty() ? "<" + tag + ">" : "<" + tag + " " + adv + ">";
    // A value without a line break stays on one line as escaped text; any other goes into a CDATA
    // section, where escapes would show literally.
    if (Value.find('\n') == std::string::npos) {
        Element(head + XmlEscapeText(StrToXml(Value)) + "</" + tag + ">", adv, false, false);
        return;
    }
    // The text stands as it is in a CDATA section; "]]>" in it is split across two sections, and
    // control characters that XML cannot carry become blanks.
    std::string cdata;
    cdata.reserve(Value.size());
    for (size_t i = 0; i < Value.size(); ++i) {
        const char c = Value[i];
        // "a]]>b" becomes "a]]]]><![CDATA[>b": the first section ends after "]]" and the second
        // begins with ">". The step of 2 and the loop's own pass over the three characters.
        if (Value.compare(i, 3, "]]>") == 0) {
            cdata += "]]]]><![CDATA[>";
            i += 2;
        } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            cdata += ' ';
        } else {
            cdata += c;
        }
    }
    StartLine(head + " <![CDATA[", adv);
    pending += cdata;
    pending += '\n';
    WriteLine("]]></" + tag + ">");
    // This path does not go through Element, so a multi-line value that is itself the root must be
    // flushed here.
    if (depth == 0) Flush();
}

void TXmlSaxWriter::PutRaw(const std::string& tag, std::span<const uint8_t> raw, TXmlExporter& Exporter,
                           const std::string& comm) {
    if (raw.empty() && comm.empty()) {
        PutTag(tag, "");
        return;
    }
    // Bytes that read as a tagged stream are opened as a section of their own, to any depth below
    // the limit. At the limit they fall through to the hex form, where ExportItem would raise.
    if (TTaggedReader::VerifyTags(raw.data(), raw.size()) && exportNesting < kMaxNesting) {
        TMemoryTaggedReader nested(raw.data(), raw.size());
        Exporter.ExportUndefined(tag, nested, *this, "");
        return;
    }
    std::string text, typeName;
    Raw2Hex(raw.data(), raw.size(), Exporter.RawAs, text, &typeName);
    // The note follows the hex text and appears only in this form, not when the bytes are opened
    // as a nested section.
    if (!comm.empty()) text += "<!--" + comm + "-->";
    Put(tag, text, XmlAttr("xtd:type", typeName));
}

}  // namespace kiv
