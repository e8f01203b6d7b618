/*
 * Holds style properties as variant values, where monostate or a missing entry means unset, and
 * resolves an unset one by climbing the parents to the root. The root ends the search with its
 * font and defaults. Inspector groups keep no values and pass reads and writes to the style that
 * owns them. Edits go through SetProp, which reports a real change through SetModified; the root
 * turns that into its Modified flag and notices. Loading reads the bytes into a temporary root and
 * then takes over its contents, with notices held back meanwhile.
 */
#include "modules/pagora/style/dd_doc_style_nodes.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <QObject>

#include "platform/ui/ImageList.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace pagora::style {

namespace {

// These three return null for unset and for another type. The pointer leads into the variant
// passed in, so callers keep the result of GetProp or Inherited in a named variable while they use
// it.
const int32_t* IntOf(const TPropValue& v) { return std::get_if<int32_t>(&v); }
const bool* BoolOf(const TPropValue& v) { return std::get_if<bool>(&v); }
const std::string* StrOf(const TPropValue& v) { return std::get_if<std::string>(&v); }

// Text of spaces alone gives an empty string, as the second loop stops at b. For "  12 " b ends at
// 2 and e at 4, which leaves "12". The casts are needed because isspace is undefined for negative
// char values.
std::string Trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

void ReadTextStyleProperty(TAbstractStyleNode& node, kiv::TTaggedReader& reader) {
    const kiv::TBinTag tag = reader.CurrentTag();
    switch (tag) {
        case prop::FontName: node.SetProp(tag, reader.GetString()); break;
        case prop::FontSize: node.SetProp(tag, reader.GetInt()); break;
        case prop::Bold:
        case prop::Italic:
        case prop::Underline:
        case prop::Jump: node.SetProp(tag, reader.GetBool()); break;
        case prop::Color:
        case prop::BgColor: node.SetProp(tag, reader.GetInt()); break;
        // An unknown tag must still be consumed, so that the reader moves on to the next property.
        default: reader.Skip(); break;
    }
}

void WriteTextStyleProperties(const TStyleNode& node, kiv::TTaggedWriter& writer) {
    for (int32_t id : {prop::FontName, prop::FontSize, prop::Bold, prop::Italic, prop::Underline, prop::Color,
                       prop::BgColor, prop::Jump}) {
        // An unset property matches none of the three tests and leaves no record, so it is still
        // inherited after a reload. Writing a default here instead would cut the style off from
        // its parent.
        const TPropValue v = node.GetProp(id);
        if (const std::string* s = StrOf(v)) writer.PutString(id, *s);
        if (const int32_t* i = IntOf(v)) writer.PutInt(id, *i);
        if (const bool* b = BoolOf(v)) writer.PutBool(id, *b);
    }
}

}  // namespace

// --- TAbstractStyleNode

const TAbstractStyleNode* TAbstractStyleNode::StyleParent() const {
    // Null both without a parent and when the parent is not a style node; Inherited then stops
    // climbing.
    return dynamic_cast<const TAbstractStyleNode*>(Parent());
}

TPropValue TAbstractStyleNode::Inherited(int32_t id) const {
    TPropValue own = GetProp(id);
    // A stored false or 0 counts as a value and ends the search. With Bold unset here, false in
    // the style above and true in the root's font, the result is false.
    if (!std::holds_alternative<std::monostate>(own)) return own;
    const TAbstractStyleNode* above = StyleParent();
    return above ? above->Inherited(id) : TPropValue{};
}

void TAbstractStyleNode::GetTranslations(kiv::TTranslationArray& translations) {
    TAbstractNode::GetTranslations(translations);
    translations.push_back({"bDefault", "наследуется"});
    translations.push_back({"bTrue", "да"});
    translations.push_back({"bFalse", "нет"});
    translations.push_back({"None", "наследуется"});
}

// Looks at the node's own value alone, so the inspector can show "inherited" instead of the value
// that comes from above.
TBoolean TAbstractStyleNode::GetBoolean(int32_t id) const {
    const TPropValue v = GetProp(id);
    if (const bool* b = BoolOf(v)) return *b ? TBoolean::bTrue : TBoolean::bFalse;
    return TBoolean::bDefault;
}

void TAbstractStyleNode::SetBoolean(int32_t id, TBoolean value) {
    // bDefault becomes monostate, which makes SetProp remove the entry; bFalse is stored and
    // overrides the style above.
    SetProp(id, value == TBoolean::bDefault ? TPropValue{} : TPropValue{value == TBoolean::bTrue});
}

rt::TColor TAbstractStyleNode::GetColor(int32_t id) const {
    const TPropValue v = GetProp(id);
    if (const int32_t* i = IntOf(v)) return static_cast<rt::TColor>(*i);
    return rt::clNone;
}

void TAbstractStyleNode::SetColor(int32_t id, rt::TColor value) {
    // clNone stands for unset in both directions, so a style cannot use it here to override a
    // colour from above.
    SetProp(id, value == rt::clNone ? TPropValue{} : TPropValue{static_cast<int32_t>(value)});
}

std::string TAbstractStyleNode::GetNumber(int32_t id) const {
    const TPropValue v = GetProp(id);
    if (const int32_t* i = IntOf(v)) return std::to_string(*i);
    return {};
}

// " +12 " is trimmed to "+12" and stored as 12. "12.5" fails because parsing stops at the point,
// before the end, and "99999999999" fails because it does not fit 32 bits. Both throw before
// SetProp is reached.
void TAbstractStyleNode::SetNumber(int32_t id, const std::string& text) {
    const std::string t = Trimmed(text);
    if (t.empty()) {
        SetProp(id, {});
        return;
    }
    int32_t n = 0;
    const char* end = t.data() + t.size();
    // from_chars does not accept a leading plus, so it is stepped over. A lone "+" leaves nothing
    // to parse and is refused.
    const auto [ptr, ec] = std::from_chars(t.data() + (t[0] == '+' ? 1 : 0), end, n);
    if (ec != std::errc() || ptr != end) throw kiv::Exception("Значение должно быть числом");
    SetProp(id, n);
}

// --- TStyleNode

TPropValue TStyleNode::GetProp(int32_t id) const {
    // An id occurs at most once in the list, because SetProp looks for it before adding.
    for (const TProp& p : f_Props)
        if (p.id == id) return p.val;
    return {};
}

// Unset is kept as the absence of an entry, never as a stored monostate. Unsetting a missing
// property or storing an equal value returns early, so it does not mark anything modified. The
// comparison includes the type: integer 1 and true differ.
void TStyleNode::SetProp(int32_t id, const TPropValue& value) {
    auto it = std::find_if(f_Props.begin(), f_Props.end(), [id](const TProp& p) { return p.id == id; });
    if (it == f_Props.end()) {
        if (std::holds_alternative<std::monostate>(value)) return;
        f_Props.push_back({id, value});
    } else {
        if (it->val == value) return;
        if (std::holds_alternative<std::monostate>(value))
            f_Props.erase(it);
        else
            it->val = value;
    }
    SetModified();
}

// --- groups

void TStyleGroup::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    // The base fills the options first, so the changes below are made on top of its result.
    TAbstractStyleNode::GetPropOptions(propName, options);
    if (propName == "ID") options.flags |= kOptionHidden;
    options.image_index = -1;
}

std::string TFontStyle::FontName() const {
    const TPropValue v = GetProp(prop::FontName);
    const std::string* s = StrOf(v);
    return s ? *s : std::string();
}

void TFontStyle::SetFontName(const std::string& name) {
    const std::string t = Trimmed(name);
    // A name of spaces alone unsets the property, so the font name is inherited again.
    SetProp(prop::FontName, t.empty() ? TPropValue{} : TPropValue{t});
}

kiv::TDesignFontSize TFontStyle::DesignFontSize() const {
    const TPropValue v = GetProp(prop::FontSize);
    const int32_t* i = IntOf(v);
    return {i ? *i : 0};
}

void TFontStyle::SetDesignFontSize(kiv::TDesignFontSize size) {
    // Size 0 is the inspector's form of unset, matching what DesignFontSize returns when there is
    // no own value.
    SetProp(prop::FontSize, size.value == 0 ? TPropValue{} : TPropValue{size.value});
}

void TFontStyle::GetTranslations(kiv::TTranslationArray& translations) {
    TStyleGroup::GetTranslations(translations);
    translations.insert(translations.end(), {{"FontName", "Имя"},
                                             {"FontSize", "Размер"},
                                             {"Bold", "Жирный"},
                                             {"Italic", "Курсив"},
                                             {"Underline", "Подчеркнутый"},
                                             {"Color", "Цвет"}});
}

void TMarginStyle::GetTranslations(kiv::TTranslationArray& translations) {
    TStyleGroup::GetTranslations(translations);
    translations.insert(translations.end(), {{"First", "Красная строка"},
                                             {"Left", "Слева"},
                                             {"Right", "Справа"},
                                             {"Top", "Сверху"},
                                             {"Bottom", "Снизу"}});
}

// --- TFontStyleNode

TFontStyleNode::TFontStyleNode() { f_ImageIndex = kFontStyleImage; }

void TFontStyleNode::ReadProperty(kiv::TTaggedReader& reader) { ReadTextStyleProperty(*this, reader); }

void TFontStyleNode::WriteProperties(kiv::TTaggedWriter& writer) { WriteTextStyleProperties(*this, writer); }

// Jump and BgColor are named here because they are properties of the style itself, not of its Font
// group.
void TFontStyleNode::GetTranslations(kiv::TTranslationArray& translations) {
    TStyleNode::GetTranslations(translations);
    translations.push_back({"Jump", "Гиперссылка"});
    translations.push_back({"BgColor", "Цвет фона"});
}

QObject* TFontStyleNode::GetPropObject(const std::string& propName) {
    // The group is a member of this node and lives as long as it does; the caller must not delete
    // it.
    return propName == "Font" ? &f_Font : nullptr;
}

// Overlays the resolved values on the caller's structure. Name, size and colour stay as the caller
// had them when no level gives a value, while BackColor and Jump are written regardless. Under a
// library root, name, size, colour and the three flags are always found, since the root answers
// from its font.
void TFontStyleNode::FillFontStyle(rt::TFontInfo& style) {
    if (const TPropValue v = Inherited(prop::FontName); const std::string* s = StrOf(v)) style.FontName = *s;
    if (const TPropValue v = Inherited(prop::FontSize); const int32_t* i = IntOf(v)) style.Size = *i;
    const TPropValue b = Inherited(prop::Bold), i = Inherited(prop::Italic), u = Inherited(prop::Underline);
    // The flags are replaced as one set as soon as one of them is known, and unknown ones count as
    // off. Own Bold true with Italic and Underline false from the root gives just fsBold.
    if (BoolOf(b) || BoolOf(i) || BoolOf(u)) {
        kiv::TFontStyles set;
        if (BoolOf(b) && *BoolOf(b)) set.set(kiv::fsBold);
        if (BoolOf(i) && *BoolOf(i)) set.set(kiv::fsItalic);
        if (BoolOf(u) && *BoolOf(u)) set.set(kiv::fsUnderline);
        style.Style = set;
    }
    if (const TPropValue v = Inherited(prop::Color); const int32_t* c = IntOf(v)) style.Color = static_cast<rt::TColor>(*c);
    const TPropValue bg = Inherited(prop::BgColor);
    style.BackColor = IntOf(bg) ? static_cast<rt::TColor>(*IntOf(bg)) : rt::clNone;
    const TPropValue jump = Inherited(prop::Jump);
    style.Jump = BoolOf(jump) && *BoolOf(jump);
}

// --- TParaStyleNode

THAlign AlignOfCode(int32_t code) {
    // An unknown code reads as left. haDefault is never returned, so callers must test for an
    // unset property themselves, as Align does.
    switch (code) {
        case rt::rvaRight: return THAlign::haRight;
        case rt::rvaCenter: return THAlign::haCenter;
        case rt::rvaJustify: return THAlign::haWidth;
        default: return THAlign::haLeft;
    }
}

int32_t CodeOfAlign(THAlign align) {
    switch (align) {
        case THAlign::haRight: return rt::rvaRight;
        case THAlign::haCenter: return rt::rvaCenter;
        case THAlign::haWidth: return rt::rvaJustify;
        // haDefault would end up here as left, which is why SetAlign handles it before calling.
        default: return rt::rvaLeft;
    }
}

TParaStyleNode::TParaStyleNode() { f_ImageIndex = kParaStyleImage; }

THAlign TParaStyleNode::Align() const {
    const TPropValue v = GetProp(prop::Align);
    return IntOf(v) ? AlignOfCode(*IntOf(v)) : THAlign::haDefault;
}

void TParaStyleNode::SetAlign(THAlign align) {
    // Inheriting is stored as no entry at all, since the alignment codes have no value for it.
    SetProp(prop::Align, align == THAlign::haDefault ? TPropValue{} : TPropValue{CodeOfAlign(align)});
}

void TParaStyleNode::ReadProperty(kiv::TTaggedReader& reader) {
    const kiv::TBinTag tag = reader.CurrentTag();
    // Relies on the ids from Align to Bottom forming one run of integer properties;
    // WriteProperties walks the same run. An id of another type placed inside it would be read
    // wrongly.
    if (tag >= prop::Align && tag <= prop::Bottom)
        SetProp(tag, reader.GetInt());
    else
        TFontStyleNode::ReadProperty(reader);
}

void TParaStyleNode::WriteProperties(kiv::TTaggedWriter& writer) {
    // The text properties are written first, but reading goes by tag and does not depend on this
    // order.
    TFontStyleNode::WriteProperties(writer);
    for (int32_t id = prop::Align; id <= prop::Bottom; ++id)
        if (const TPropValue v = GetProp(id); const int32_t* i = IntOf(v)) writer.PutInt(id, *i);
}

void TParaStyleNode::GetTranslations(kiv::TTranslationArray& translations) {
    TFontStyleNode::GetTranslations(translations);
    translations.insert(translations.end(), {{"haDefault", "наследуется"},
                                             {"haLeft", "влево"},
                                             {"haCenter", "по-центру"},
                                             {"haRight", "вправо"},
                                             {"haWidth", "по-ширине"},
                                             {"Margins", "Отступы"}});
}

void TParaStyleNode::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    TFontStyleNode::GetPropOptions(propName, options);
    // Hides Jump in the inspector alone; a stored value is still read and written by the base
    // class.
    if (propName == "Jump") options.flags |= kOptionHidden;
}

QObject* TParaStyleNode::GetPropObject(const std::string& propName) {
    // Other names, "Font" among them, are left to the base class.
    return propName == "Margins" ? &f_Margin : TFontStyleNode::GetPropObject(propName);
}

void TParaStyleNode::FillParaStyle(rt::TParaInfo& style) {
    if (const TPropValue v = Inherited(prop::Align); const int32_t* i = IntOf(v))
        style.Alignment = CodeOfAlign(AlignOfCode(*i));
    // Pairs each property with the field it fills. With Left 20 in this style and Right set
    // nowhere above, LeftIndent becomes 20 and RightIndent keeps the caller's value.
    struct {
        int32_t id;
        int32_t rt::TParaInfo::*field;
    } const fields[] = {{prop::First, &rt::TParaInfo::FirstIndent},
                        {prop::Left, &rt::TParaInfo::LeftIndent},
                        {prop::Right, &rt::TParaInfo::RightIndent},
                        {prop::Top, &rt::TParaInfo::SpaceBefore},
                        {prop::Bottom, &rt::TParaInfo::SpaceAfter}};
    for (const auto& f : fields)
        if (const TPropValue v = Inherited(f.id); const int32_t* i = IntOf(v)) style.*f.field = *i;
}

// --- TRootNode

TRootNode::TRootNode(double nodeId) {
    // Fields are assigned directly, without SetFont or SetProp, so a new library does not count as
    // modified. LoadFromBytes builds its temporary root here too, which makes this font the one
    // used when the bytes hold no font record.
    f_Id = TakeNewId();
    f_NodeInfo.NodeID = nodeId;
    f_Font.Name = "Times New Roman";
    f_Font.Size = 12;
    f_Font.Color = rt::clBlack;
    f_Loading = false;
}

// The delegated constructor has finished before this body runs, so an exception thrown below still
// runs the destructor and releases what was acquired.
TRootNode::TRootNode(kiv::IKivoraKernel* kernel, double nodeId) : TRootNode(nodeId) {
    f_Kernel = kiv::ComPtr<kiv::IKivoraKernel>(kernel);
    QObject* images = nullptr;
    if (kernel) kernel->GetImageList(images, kiv::size16x16);
    f_Images = dynamic_cast<const kiv::platform::TImageList*>(images);
    auto tree = kiv::GetKernelComponent<kiv::ITreeManipulator>(kernel, "metabase");
    if (tree && tree->GetNodeInfo(nodeId, f_NodeInfo, kiv::SetOf({kiv::tmPathNeeded}))) f_ImageIndex = f_NodeInfo.ImageID;
    // GetNodeInfo was given the whole structure to fill, so the id is put back; SaveToNode writes
    // to the node it names.
    f_NodeInfo.NodeID = nodeId;
    kiv::ComPtr<kiv::IKivoraSession> session = kernel ? kernel->GetKivoraSession() : nullptr;
    kiv::ComPtr<kiv::INodesStorage> storage;
    if (session) session->GetNodesStorage(storage.Put());
    if (!storage) throw kiv::Exception("невозможно получить контент узла библиотеки стилей");
    std::vector<uint8_t> bytes;
    kiv::ComPtr<kiv::IError> error;
    uint32_t checksum = 0;
    // A copy is passed, so a failed call leaves the member as it was.
    int64_t stamp = _contentStamp;
    if (!storage->GetContent(nodeId, stamp, bytes, error.Put(), checksum)) {
        kiv::CheckError(error, "При попытке получить контент узла", "невозможно получить контент узла библиотеки стилей");
        // Reached when CheckError returns without raising, so a failed read never goes on to load
        // the empty bytes as a valid library.
        throw kiv::Exception("невозможно получить контент узла библиотеки стилей");
    }
    _contentStamp = stamp;
    LoadFromBytes(bytes);
}

void TRootNode::SetFont(const kiv::TFont& font) {
    // Setting an equal font must not mark the library modified or notify listeners.
    if (font.Name == f_Font.Name && font.Size == f_Font.Size && font.Charset == f_Font.Charset &&
        font.Style == f_Font.Style && font.Color == f_Font.Color)
        return;
    f_Font = font;
    SetModified();
}

// Unlike a paragraph style, the root has no inherited state: unset reads as left.
int32_t TRootNode::Align() const {
    const TPropValue v = GetProp(prop::Align);
    return IntOf(v) ? *IntOf(v) : rt::rvaLeft;
}

void TRootNode::SetAlign(int32_t align) { SetProp(prop::Align, align); }

void TRootNode::LoadFromBytes(const std::vector<uint8_t>& bytes) {
    // Read apart first: malformed data changes nothing of this library.
    TRootNode read;
    // Keeps SetModified quiet in the temporary root while properties are being read into it.
    read.f_Loading = true;
    // Empty content is valid and gives a library with the default font and no styles.
    if (!bytes.empty()) {
        kiv::TMemoryTaggedReader reader(bytes);
        read.ReadTree(reader, false);
    }
    // From here on this library is changed. The flag stops the steps below from marking it
    // modified or calling OnChanged halfway through.
    f_Loading = true;
    f_Id = read.f_Id;
    f_Descript = read.f_Descript;
    f_Props = read.f_Props;
    f_Font = read.f_Font;
    ReplaceChildren(read);
    // Links are resolved once the children stand in this tree, because the temporary root is
    // destroyed on return.
    ResolveLinks(*this);
    EndLoading();
    // Cleared after loading has ended, so that nothing done on the way leaves fresh content marked
    // as changed.
    f_Modified = false;
    // Comes last, as the view makes its rows from the new children. The node id, kernel and
    // content stamp are not part of the bytes and stay as they were.
    if (IStyleTreeView* view = View()) view->StructureChanged(*this);
}

// Does not touch Modified; that is cleared by SaveToNode once the storage has accepted the bytes.
std::vector<uint8_t> TRootNode::SaveToBytes() {
    kiv::TMemoryTaggedWriter writer;
    Write(writer, false);
    return writer.ToByteArray();
}

void TRootNode::SaveToNode() {
    // Without CanModify the call returns silently and writes nothing; it does not raise.
    if (ReadOnly()) return;
    const std::vector<uint8_t> bytes = SaveToBytes();
    kiv::ComPtr<kiv::IKivoraSession> session = f_Kernel ? f_Kernel->GetKivoraSession() : nullptr;
    kiv::ComPtr<kiv::INodesStorage> storage;
    if (session) session->GetNodesStorage(storage.Put());
    if (!storage) throw kiv::Exception("При попытке сохранить контент узла");
    kiv::ComPtr<kiv::IError> error;
    int64_t stamp = _contentStamp;
    const bool written =
        storage->SetContent(f_NodeInfo.NodeID, stamp, bytes.data(), static_cast<uint32_t>(bytes.size()), error.Put());
    // The storage's stamp is kept either way; Modified stays until a write succeeds.
    _contentStamp = stamp;
    if (!written) {
        kiv::CheckError(error, "При попытке сохранить контент узла");
        // Covers a refusal for which CheckError did not raise, so Modified is not cleared below.
        throw kiv::Exception("При попытке сохранить контент узла");
    }
    f_Modified = false;
    // Listeners are told after a save as well, and find Modified already false.
    if (OnChanged) OnChanged();
}

// Ends the climb started by the styles. Font attributes come from f_Font and not from the property
// list, so GetProp can be unset where this gives a value. BgColor, Align and First always yield an
// integer: clNone, left and 0 when unset. Others, such as Left, may still come back unset.
TPropValue TRootNode::Inherited(int32_t id) const {
    switch (id) {
        case prop::FontName: return f_Font.Name;
        case prop::FontSize: return f_Font.Size;
        case prop::Bold: return f_Font.Style.test(kiv::fsBold);
        case prop::Italic: return f_Font.Style.test(kiv::fsItalic);
        case prop::Underline: return f_Font.Style.test(kiv::fsUnderline);
        case prop::Color: return static_cast<int32_t>(f_Font.Color);
        case prop::BgColor: return static_cast<int32_t>(GetColor(prop::BgColor));
        case prop::Align: return Align();
        case prop::First: {
            const TPropValue v = GetProp(prop::First);
            return IntOf(v) ? v : TPropValue{0};
        }
        default: return GetProp(id);
    }
}

void TRootNode::ReadProperty(kiv::TTaggedReader& reader) {
    const kiv::TBinTag tag = reader.CurrentTag();
    switch (tag) {
        case prop::Font: reader.GetFont(f_Font); break;
        case prop::Align:
        case prop::First: SetProp(tag, reader.GetInt()); break;
        // SetColor turns a stored clNone back into unset. WriteProperties writes clNone for a
        // missing background, so the state survives a save and reload.
        case prop::BgColor: SetColor(prop::BgColor, static_cast<rt::TColor>(reader.GetInt())); break;
        default: reader.Skip(); break;
    }
}

// Unlike the styles, the root writes its defaults out. An unset First is saved as 0, and after a
// reload it is an explicit 0, so FirstMargin changes from empty text to "0".
void TRootNode::WriteProperties(kiv::TTaggedWriter& writer) {
    writer.PutFont(prop::Font, f_Font);
    writer.PutInt(prop::Align, Align());
    const TPropValue first = GetProp(prop::First);
    writer.PutInt(prop::First, IntOf(first) ? *IntOf(first) : 0);
    writer.PutColor(prop::BgColor, BgColor());
}

void TRootNode::GetTranslations(kiv::TTranslationArray& translations) {
    TStyleNode::GetTranslations(translations);
    translations.insert(translations.end(), {{"FirstMargin", "Красная строка"},
                                             {"rvaLeft", "влево"},
                                             {"rvaCenter", "по-центру"},
                                             {"rvaRight", "вправо"},
                                             {"rvaJustify", "по-ширине"},
                                             {"BgColor", "Цвет фона"}});
}

void TRootNode::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    TStyleNode::GetPropOptions(propName, options);
    if (propName == "NodeID") options.flags |= kOptionHidden;
}

void TRootNode::SetModified() {
    // Values read from storage pass through SetProp too and must not count as edits.
    if (f_Loading) return;
    // Set before OnChanged, so a listener that asks Modified gets the new state.
    f_Modified = true;
    if (OnChanged) OnChanged();
    if (IStyleTreeView* view = View()) view->Repaint(*this);
}

// Supplies the style types a library can hold; other types are left to the base class.
std::unique_ptr<TAbstractNode> TRootNode::NewNode(int32_t type) const {
    switch (type) {
        case kFontStyleType: return std::make_unique<TFontStyleNode>();
        case kParaStyleType: return std::make_unique<TParaStyleNode>();
        default: return TStyleNode::NewNode(type);
    }
}

// The root starts from nothing above it, so it copies its font without a lookup. Jump is not
// written and keeps the caller's value.
void TRootNode::FillFontStyle(rt::TFontInfo& style) {
    style.FontName = f_Font.Name;
    style.Size = f_Font.Size;
    style.Style = f_Font.Style;
    style.Color = f_Font.Color;
    style.BackColor = BgColor();
}

// Fills alignment and first line indent; the side indents and the spacing keep the caller's
// values.
void TRootNode::FillParaStyle(rt::TParaInfo& style) {
    style.Alignment = Align();
    const TPropValue first = Inherited(prop::First);
    style.FirstIndent = IntOf(first) ? *IntOf(first) : 0;
}

}  // namespace pagora::style
