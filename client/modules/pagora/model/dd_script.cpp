/*
 * Gives scripts an object model over a document: a document object adds text, paragraphs, tables,
 * images and links, and table and cell objects reach into the tables made. Script calls arrive
 * through the published-method lists and property calls through an index resolved from the name;
 * both end in shared functions working on a TDocConstructor, which for a cell wraps that cell's
 * content. That object keeps a current text style and a current paragraph style as numbers into
 * the document's sheet, and AddItemRule stamps them on added items. Objects that point into a
 * table hold its life token and check it before use, because a script may keep them longer than
 * the table exists.
 */
#include "modules/pagora/model/dd_script.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <type_traits>

#include "modules/pagora/model/dd_items.h"
#include "modules/pagora/model/dd_utils.h"
#include "platform/text/CodePages.h"
#include "rtl/core/params/param_list.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/script/BinaryObject.h"
#include "rtl/tools/text/StringConversions.h"

namespace pagora::script {

namespace {

constexpr const char* kNotAFunction = "ожидается аргумент типа Function";
constexpr const char* kRowOutOfRange = "№ строки выходит за диапазон";
constexpr const char* kColOutOfRange = "№ столбца выходит за диапазон";
constexpr const char* kTableGone = "Таблица больше не принадлежит документу";
// The text style added hyperlinks are drawn in (the default sheet's hyperlink style).
constexpr int32_t kHyperlinkStyle = 4;
// AppendRule writes a body under this tag and reads it back within the same call, so writer and
// reader must agree on it.
constexpr kiv::TBinTag kBodySection = 1;

// ASCII and Russian letters folded to lower case, for the names of parameters.
std::u16string Folded(const std::string& text) {
    // Folding works on UTF-16 so that a Russian letter is one unit. Capitals А to Я lie 32 below
    // their small letters just as A to Z do (U+0410 becomes U+0430), while Ё lies outside that run
    // and needs its own branch.
    std::u16string wide = kiv::platform::Utf8ToUtf16(text);
    for (char16_t& c : wide) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'А' && c <= u'Я'))
            c = static_cast<char16_t>(c + (c <= u'Z' ? 32 : 32));
        else if (c == u'Ё')
            c = u'ё';
    }
    return wide;
}
// Equal strings are answered without the two conversions; only differing ones are folded.
bool SameText(const std::string& a, const std::string& b) { return a == b || Folded(a) == Folded(b); }

// The nineteen fields a pasted parameter must share with one of the list's to be the same.
bool SameParameter(const kiv::TParamDescriptor& a, const kiv::TParamDescriptor& b) {
    // Name and Caption are compared without regard to case, the other fields exactly. One
    // differing field is enough to make the pasted parameter a new one in LoadDatamodelTextParam.
    return a.ID == b.ID && a.DataType == b.DataType && SameText(a.Name, b.Name) && SameText(a.Caption, b.Caption) &&
           a.ParamVal == b.ParamVal && a.Constant == b.Constant && a.Hidden == b.Hidden &&
           a.ParamIgnore == b.ParamIgnore && a.Format == b.Format && a.GroupIndex == b.GroupIndex &&
           a.note == b.note && a.AllValue == b.AllValue && a.associate_datasource == b.associate_datasource &&
           a.associate_field == b.associate_field && a.ReturnValue == b.ReturnValue &&
           a.applyToDatamodel == b.applyToDatamodel && a.ParamID == b.ParamID && a.NoAssigned == b.NoAssigned &&
           a.OneValue == b.OneValue && a.NotNull == b.NotNull;
}

// The status of GetString is not looked at: an argument it writes nothing for comes out as an
// empty string.
std::string ArgString(kiv::IArguments& args, int32_t index) {
    std::string text;
    args.GetString(index, text);
    return text;
}

// The text form of what a script function gave back; false for nothing (undefined or null).
bool TextOf(const kiv::TJavaScriptVar& value, std::string& text) {
    // ReplaceTexts keeps an item's text when this returns false, so a function that returns
    // nothing changes nothing. The boolean false is a value and becomes the text "false"; an
    // object variable with a null pointer counts as nothing.
    switch (value.var_type) {
        case kiv::jvkString: text = value.string_value; return true;
        case kiv::jvkInteger: text = std::to_string(value.int_value); return true;
        case kiv::jvkBoolean: text = value.int_value ? "true" : "false"; return true;
        case kiv::jvkDouble:
        case kiv::jvkDateTime: text = kiv::FloatToDecimalString(value.double_value); return true;
        case kiv::jvkObject:
            if (!value.object_value) return false;
            text = "[object Object]";
            return true;
        default: return false;
    }
}

// Recursion through the cells covers tables nested in tables. Text is appended to out, so the
// caller starts with an empty string.
void PlainTextOf(const rt::TCustomRVData& data, std::string& out) {
    for (size_t i = 0; i < data.ItemCount(); ++i) {
        const rt::TCustomRVItemInfo& item = data.Item(i);
        // The break goes before an item that begins a paragraph or follows a forced line break.
        // The first item of a list gets none, or the text of every cell would begin with an empty
        // line.
        if (i > 0 && (!item.SameAsPrev || item.BR)) out += "\r\n";
        if (item.StyleNo == rt::rvsTab) {
            out += '\t';
        } else if (const auto* table = dynamic_cast<const rt::TRVTableItemInfo*>(&item)) {
            // Cells are read row by row and each ends with CR LF, so one row holding "a" and "b"
            // gives "a\r\nb\r\n". Positions without a cell are passed over and leave no line.
            for (size_t r = 0; r < table->RowCount(); ++r)
                for (size_t c = 0; c < table->ColCount(); ++c)
                    if (const rt::TRVTableCellData* cell = table->Cell(r, c)) {
                        PlainTextOf(*cell, out);
                        out += "\r\n";
                    }
        } else {
            out += item.Text();
        }
    }
}

// The member descriptions of a binary object, the sample completion shows for AsBinary.
class TBinarySample final : public kiv::TImplements<kiv::TInterfacedObject, kiv::IReflectionProvider> {
public:
    void GetName(std::string& name) override { name = "BinaryObject"; }
    void GetFields(kiv::IReflectionConsumer* consumer) override { kiv::TScriptBinaryObject::Reflection(consumer); }
};

// The name a script gives with its first letter in either case.
std::string MemberName(const std::string& name) {
    // Only a Latin capital in first place is lowered: "FontName" and "fontName" both give
    // "fontName", while "FONTNAME" becomes "fONTNAME" and matches nothing.
    std::string member = name;
    if (!member.empty() && member[0] >= 'A' && member[0] <= 'Z') member[0] = static_cast<char>(member[0] - 'A' + 'a');
    return member;
}

// The position in the list is the property index used by the getter and setter switches, so
// reordering a list without its switches would redirect properties.
int32_t IndexOfName(const std::string& name, std::initializer_list<const char*> names) {
    const std::string member = MemberName(name);
    int32_t index = 0;
    for (const char* n : names) {
        if (member == n) return index;
        ++index;
    }
    return -1;
}

void Resolve(kiv::TResovleInfo& info, int32_t index) {
    // An unknown name leaves info as it came, so the caller sees no property resolved here.
    if (index < 0) return;
    info.kind = kiv::rkProperty;
    info.access = kiv::raReadWrite;
    info.prop_index = index;
}

// Colours and packed font styles go to scripts as plain integers through this as well.
kiv::TJavaScriptVar IntVar(int32_t value) {
    kiv::TJavaScriptVar v;
    v.var_type = kiv::jvkInteger;
    v.int_value = value;
    return v;
}

// Integers and booleans share int_value, and a double loses its fraction (2.9 gives 2). Anything
// not listed, an object for instance, counts as 0.
int32_t IntOf(const kiv::TJavaScriptVar& value) {
    switch (value.var_type) {
        case kiv::jvkInteger:
        case kiv::jvkBoolean: return value.int_value;
        case kiv::jvkDouble: return static_cast<int32_t>(value.double_value);
        case kiv::jvkString: {
            int32_t n = 0;
            // Parsing stops at the first character that is no digit: "12px" gives 12. Text that
            // does not begin with a number, or a number too large for 32 bits, leaves n at 0.
            std::from_chars(value.string_value.data(), value.string_value.data() + value.string_value.size(), n);
            return n;
        }
        default: return 0;
    }
}

// --- The script members a document and a cell share, on the document object given.

void AddText(TDocConstructor& doc, kiv::IArguments& args) {
    doc.CheckAlive();
    // Each argument goes on where the previous one ended: addText("a", "b") leaves two items in
    // one paragraph, as only line breaks inside an argument start a new one.
    for (int32_t i = 0; i < args.GetCount(); ++i) doc.AddTextRule(ArgString(args, i));
}

void AddNewText(TDocConstructor& doc, kiv::IArguments& args) {
    doc.CheckAlive();
    // The line break put before the first argument gives AddTextRule an empty first line, which is
    // what makes it open a new paragraph. Later arguments carry on in that paragraph.
    for (int32_t i = 0; i < args.GetCount(); ++i) doc.AddTextRule(i == 0 ? "\r\n" + ArgString(args, i) : ArgString(args, i));
}

void NewParagraph(TDocConstructor& doc, kiv::IArguments& args) {
    doc.CheckAlive();
    const int32_t count = args.GetCount();
    // -1 stands for "keep the current alignment" in NewParagraphRule, so a missing argument and an
    // invalid one end the same way.
    int32_t align = count > 0 ? args.GetInteger(0) : -1;
    // Only the four alignments: any other value keeps the current one.
    if (align < rt::rvaLeft || align > rt::rvaJustify) align = -1;
    const bool affect = count > 1 && args.GetInteger(1) != 0;
    const int32_t spacing = count > 2 ? args.GetInteger(2) : 0;
    // The script's spacing code becomes a percentage: 1 gives 150, 2 gives 200 and anything else,
    // a missing argument included, gives single spacing of 100.
    doc.NewParagraphRule(align, affect, spacing == 1 ? 150 : spacing == 2 ? 200 : 100);
}

void AddTable(TDocConstructor& doc, kiv::IArguments& args) {
    doc.CheckAlive();
    // Sizes come from the script: each is checked against the tables a document may hold.
    const int32_t cols = args.GetCount() > 0 ? args.GetInteger(0) : 0;
    // A missing size counts as 0 and is refused below like a negative one.
    const int32_t rows = args.GetCount() > 1 ? args.GetInteger(1) : 0;
    if (cols <= 0 || static_cast<size_t>(cols) > kMaxTableCols) throw kiv::Exception(kColOutOfRange);
    // Rows and columns have each passed their own limit before they are multiplied, so the product
    // is taken of small numbers only. A table whose sides are allowed but whose cell total is not
    // is reported with the row message.
    if (rows <= 0 || static_cast<size_t>(rows) > kMaxTableRows ||
        static_cast<size_t>(rows) * static_cast<size_t>(cols) > kMaxTableCells)
        throw kiv::Exception(kRowOutOfRange);
    auto table = std::make_unique<TDocumentTable>(&doc.Data());
    table->InitCustomTable(doc.Kernel(), &doc.Document(), false);
    table->SetRowCount(static_cast<size_t>(rows));
    table->SetColCount(static_cast<size_t>(cols));
    // Ownership of the table has moved into the document by now, so the script object must be
    // built on the reference AddItemRule returns, not on the emptied pointer.
    auto& made = static_cast<TDocumentTable&>(doc.AddItemRule(std::move(table)));
    // The size is set before this point because TTableConstructor takes its column count and its
    // number of cell slots from the table when it is created.
    kiv::ComPtr<TTableConstructor> result(new TTableConstructor(doc.Kernel(), &doc, &made));
    args.SetResultVar(ScriptObjectVar(result.Get()));
}

void AddImage(TDocConstructor& doc, kiv::IArguments& args) {
    doc.CheckAlive();
    if (args.GetCount() < 1) return;
    auto picture = std::make_unique<TDocumentPictureItem>(doc.Data());
    // Init has to come before LoadFromNode: without a kernel the picture would show its
    // missing-link placeholder instead of the node's image.
    picture->Init(doc.Kernel(), &doc.Document());
    picture->LoadFromNode(args.GetDouble(0));
    doc.AddItemRule(std::move(picture));
}

void AddHyperlink(TDocConstructor& doc, kiv::IArguments& args) {
    doc.CheckAlive();
    if (args.GetCount() < 1) return;
    kiv::ComPtr<TDocumentHyperLinkItem> link(
        new TDocumentHyperLinkItem(doc.Kernel(), &doc.Document(), args.GetDouble(0)));
    auto item = std::make_unique<TDocumentTextItem>(&doc.Data(), doc.Kernel(), link.Get());
    // The second argument is optional; when it is missing or empty, SetText is not called and the
    // item keeps the text it was created with.
    const std::string text = args.GetCount() > 1 ? ArgString(args, 1) : std::string();
    if (!text.empty()) item->SetText(text);
    rt::TCustomRVItemInfo& added = doc.AddItemRule(std::move(item));
    // The style is set after AddItemRule because that call overwrites StyleNo with the current
    // style. The current style itself stays, so text added next is not drawn as a link. A sheet
    // with four styles or fewer has no number 4, and the link then keeps the current style.
    if (doc.Document().Style().TextStyles.size() > static_cast<size_t>(kHyperlinkStyle)) added.StyleNo = kHyperlinkStyle;
}

void Append(TDocConstructor& doc, kiv::IArguments& args) {
    doc.CheckAlive();
    const int32_t count = args.GetCount();
    // A positive first argument that is no object switches style copying off and is stepped over:
    // append(1, doc) starts the loop at argument 1.
    const bool suppress = count > 0 && args.GetType(0) != kiv::jvkObject && args.GetInteger(0) > 0;
    for (int32_t i = suppress ? 1 : 0; i < count; ++i) {
        char message[96];
        kiv::ComPtr<kiv::IUnknown> object;
        if (args.GetType(i) == kiv::jvkObject) args.GetObject(i, object.Put());
        // Arguments are appended one after another, so an error at a later one leaves the earlier
        // ones in the document.
        if (!object) {
            std::snprintf(message, sizeof message, "argument:%d is null", i);
            throw kiv::Exception(message);
        }
        // A document object is tried before a binary one. The source may be a cell's content, so
        // its table is checked too before its items are read.
        if (auto source = object.As<IDocConstructor>()) {
            TDocConstructor& from = *source->GetDocConstructor();
            from.CheckAlive();
            doc.AppendRule(from.Document().Style(), from.Data(), suppress);
        } else if (auto binary = object.As<kiv::IScriptBinaryObject>()) {
            // The bytes are loaded into a temporary document first, which gives AppendRule a style
            // sheet to translate their style numbers from.
            kiv::ComPtr<TDocumentConstructor> loaded(new TDocumentConstructor(doc.Kernel()));
            loaded->LoadRawData(binary->GetRawData(), TDocumentCodePage::CP1251, true);
            doc.AppendRule(loaded->Document().Style(), loaded->Data(), suppress);
        } else {
            std::snprintf(message, sizeof message, "argument:%d is not a DocumentConstructor or a BinaryObject", i);
            throw kiv::Exception(message);
        }
        doc.SetModified();
    }
}

void ReplaceTexts(TDocConstructor& doc, kiv::IArguments& args) {
    doc.CheckAlive();
    kiv::ComPtr<kiv::IUnknown> object;
    if (args.GetType(0) == kiv::jvkObject) args.GetObject(0, object.Put());
    kiv::ComPtr<kiv::IScriptFunction> function = kiv::AsScriptFunction(object.Get());
    if (!function) throw kiv::Exception(kNotAFunction);
    // One pass collects the items; the function may change the document, so each item is reached
    // through its token only while it is still in it.
    struct TTextItem {
        rt::TCustomRVItemInfo* item;
        std::weak_ptr<const void> alive;
    };
    std::vector<TTextItem> items;
    doc.Data().EnumItems([&items](rt::TCustomRVItemInfo& item, rt::TCustomRVData&, size_t) {
        // Items without text, such as an empty paragraph's item, are never offered to the
        // function.
        if (!item.Text().empty()) items.push_back({&item, item.LifeToken()});
    });
    for (const TTextItem& entry : items) {
        // An earlier call may have removed this item, and its pointer is then dangling; the token
        // tells so without touching it.
        if (entry.alive.expired()) continue;
        kiv::TJavaScriptVar argument;
        argument.var_type = kiv::jvkString;
        argument.string_value = entry.item->Text();
        kiv::TJavaScriptVar result;
        // A failing function ends the whole pass: its message and details are raised again for the
        // calling script, and texts already replaced stay replaced.
        if (function->Call(1, &argument, &result) != kiv::S_OK) {
            kiv::ComPtr<kiv::IScriptContext> context;
            kiv::ComPtr<kiv::IScriptError> error;
            if (args.GetContext(context.Put()) == kiv::S_OK && context) context->GetLastError(error.Put());
            const std::string message = error && error->GetMessage() ? kiv::platform::Utf16ToUtf8(error->GetMessage()) : "";
            const std::string details = error && error->GetDetails() ? kiv::platform::Utf16ToUtf8(error->GetDetails()) : "";
            args.RaiseErrorWithDetails(message.c_str(), details.c_str());
            return;
        }
        std::string text;
        // The token is asked a second time because the call just made may have removed this very
        // item. Unchanged text is not written back, so a function that returns its argument does
        // not mark the document modified.
        if (!entry.alive.expired() && TextOf(result, text) && text != entry.item->Text()) {
            entry.item->SetText(text);
            doc.SetModified();
        }
    }
}

// The properties a document and a cell share: 0 fontName … 6 asText.
const std::initializer_list<const char*> kDocumentProperties = {"fontName",  "fontSize", "fontStyle",     "fontColor",
                                                                "paragraphAlign", "asBinary", "asText", "styleNo",
                                                                "styleLibraryID"};
// Indexes below 7 exist for cells too. The last two names, styleNo and styleLibraryID, are
// resolved for documents only.
constexpr int32_t kSharedProperties = 7;

// The values describe the current insertion state, not a selection: the font is that of the style
// the next text will get. The indexes follow the order of kDocumentProperties.
void GetDocumentProperty(TDocConstructor& doc, int32_t index, kiv::TJavaScriptVar& value) {
    doc.CheckAlive();
    const rt::TFontInfo& font = doc.CurrentFont();
    switch (index) {
        case 0:
            value.var_type = kiv::jvkString;
            value.string_value = font.FontName;
            break;
        case 1: value = IntVar(font.Size); break;
        case 2: value = IntVar(kiv::PackFontStyle(font.Style)); break;
        case 3: value = IntVar(static_cast<int32_t>(font.Color)); break;
        case 4: {
            const auto& paras = doc.Document().Style().ParaStyles;
            // A paragraph number beyond the sheet reads as left aligned instead of indexing past
            // its end.
            value = IntVar(static_cast<size_t>(doc.ParaNo()) < paras.size() ? paras[static_cast<size_t>(doc.ParaNo())].Alignment
                                                                           : rt::rvaLeft);
            break;
        }
        case 5: {
            // Every read stores the content anew and wraps the bytes in a new object, so a binary
            // a script keeps does not follow later changes.
            kiv::ComPtr<kiv::TScriptBinaryObject> binary(new kiv::TScriptBinaryObject(doc.SaveDocument()));
            value = ScriptObjectVar(binary.Get());
            break;
        }
        case 6:
            value.var_type = kiv::jvkString;
            value.string_value = doc.PlainText();
            break;
        case 7: value = IntVar(doc.StyleNo()); break;
        case 8:
            value.var_type = kiv::jvkDouble;
            value.double_value = doc.Document().Style().LibraryID();
            break;
        default: break;
    }
}

// Declared here because SetOwnPropValue calls it before its body appears further down.
void SetDocumentProperty(TDocConstructor& doc, int32_t index, const kiv::TJavaScriptVar& value);

}  // namespace

kiv::TJavaScriptVar ScriptObjectVar(kiv::TJsGcObject* object) {
    kiv::TJavaScriptVar v;
    v.var_type = kiv::jvkObject;
    // The cast names the interface through which the object is handed over as IUnknown. The
    // variable holds a counted reference, so the object outlives the local pointer it was made
    // with.
    v.object_value = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::IPropertyResolver*>(object));
    return v;
}

// --- TSuperClass, TDocRVData

TSuperClass::TSuperClass(kiv::IKivoraKernel* kernel) : FKernel(kernel) { KIV_ASSERT(kernel); }

std::vector<uint8_t> TDocRVData::StoreDatamodelParam(int32_t fieldId) {
    kiv::TParametersList* list = Datamodel() ? Datamodel()->GetParamsList() : nullptr;
    const int index = list ? list->IndexOf(fieldId) : -1;
    // No data model, no parameter list and an unknown field all give an empty array.
    if (index < 0) return {};
    kiv::TMemoryTaggedWriter writer;
    list->StoreParam(index, writer);
    return writer.ToByteArray();
}

// Merges the pasted parameters into the data model's list and returns the ID under which the
// pasted field is now found. Suppose the list has ID 7 "Дата" and the paste brings ID 7 "Сумма":
// they differ, so "Сумма" is added under a new ID and that ID is returned. Without a list the
// answer is 0.
int32_t TDocRVData::LoadDatamodelTextParam(int32_t oldFieldId, std::span<const uint8_t> description) {
    kiv::TParametersList* list = Datamodel() ? Datamodel()->GetParamsList() : nullptr;
    if (!list) return 0;
    kiv::TParametersList pasted(nullptr, kiv::ComPtr<kiv::IKivoraKernel>(Kernel()));
    kiv::TMemoryTaggedReader reader(description.data(), description.size());
    pasted.Load(reader);
    int32_t answer = oldFieldId;
    bool added = false;
    for (int i = 0; i < pasted.Count(); ++i) {
        const kiv::TParamDescriptor& param = *pasted.GetItem(i);
        bool known = false;
        for (int j = 0; j < list->Count() && !known; ++j) known = SameParameter(param, *list->GetItem(j));
        // A parameter the list already holds is reused under its present ID, so pasting the same
        // field twice adds it once.
        if (known) continue;
        bool nameUsed = false, idTaken = false;
        for (int j = 0; j < list->Count(); ++j) {
            const kiv::TParamDescriptor& other = *list->GetItem(j);
            // Both questions are settled before Add, since afterwards the new entry would be found
            // as its own namesake. An empty name never clashes.
            nameUsed = nameUsed || (!param.Name.empty() && SameText(other.Name, param.Name));
            idTaken = idTaken || other.ID == param.ID;
        }
        kiv::TParamDescriptor& made = *list->Add(false);
        kiv::TParametersList::AssignParam(made, param);
        // AssignParam has just copied the pasted name, so this has to follow it. A clashing name
        // is cleared, not altered, and the parameter is then told apart by its ID.
        made.Name = nameUsed ? std::string() : param.Name;
        if (idTaken) {
            made.ID = kiv::TParametersList::GetNewID();
            if (param.ID == oldFieldId) answer = made.ID;
        }
        added = true;
    }
    // The renumbering below runs only when something was added; otherwise the list is left exactly
    // as it was.
    if (!added) return answer;
    std::vector<int32_t> seen;
    for (int i = 0; i < list->Count(); ++i) {
        kiv::TParamDescriptor& param = *list->GetItem(i);
        const bool repeats = std::find(seen.begin(), seen.end(), param.ID) != seen.end();
        // The first parameter with a given ID keeps it. An ID of 0 or one seen before is replaced,
        // and the parameter then also gets a caption made from its new ID and loses its name.
        if (param.ID != 0 && !repeats) {
            seen.push_back(param.ID);
            continue;
        }
        const int32_t was = param.ID;
        param.ID = kiv::TParametersList::GetNewID();
        // The returned ID follows a renumbered parameter, or the pasted field would go on pointing
        // at the old number.
        if (was == answer) answer = param.ID;
        param.Caption = "Параметр " + std::to_string(param.ID);
        param.Name.clear();
        seen.push_back(param.ID);
    }
    return answer;
}

// --- TDocConstructor

TDocConstructor::TDocConstructor(kiv::IKivoraKernel* kernel, TDocumentText& document, rt::TCustomRVData& data,
                                 kiv::IUnknown* owner, const rt::TCustomRVItemInfo* table)
    : TImplements(kernel), FDocument(document), FData(data), FOwner(owner), FInTable(table != nullptr) {
    // Only content inside a table has a token to watch; FInTable records that, because an empty
    // token also reads as expired and a whole document would otherwise look gone.
    if (table) FTableAlive = table->LifeToken();
    Sync();
}

void TDocConstructor::SetStyleNo(int32_t style) {
    // A number the sheet does not hold would reach the items added next.
    if (style < 0 || static_cast<size_t>(style) >= FDocument.Style().TextStyles.size())
        throw kiv::Exception("Стиль текста выходит за диапазон");
    FStyleNo = style;
}

void TDocConstructor::CheckAlive() const {
    // FData refers to content the table owns, so once the table is destroyed it must not be
    // touched; the script gets an error instead.
    if (FInTable && FTableAlive.expired()) throw kiv::Exception(kTableGone);
}

void TDocConstructor::Sync() {
    // Takes the insertion state from the end of the content, so text added next continues the last
    // paragraph. It has to run again after a load replaces the items, or the old numbers would be
    // applied to the new content.
    FParaNo = FData.ItemCount() ? FData.Item(FData.ItemCount() - 1).ParaNo : 0;
    FStyleNo = 0;
    // The last item may be a picture or a table with a negative StyleNo, so the search goes back
    // to the nearest item that has a text style; style 0 remains when there is none.
    for (size_t i = FData.ItemCount(); i-- > 0;)
        if (FData.Item(i).StyleNo >= 0) {
            FStyleNo = FData.Item(i).StyleNo;
            break;
        }
}

const rt::TFontInfo& TDocConstructor::CurrentFont() const {
    const auto& styles = FDocument.Style().TextStyles;
    KIV_ASSERT(!styles.empty());
    // A number past the end falls back to style 0. The reference points into the sheet's vector
    // and is invalid once a style is added, which is why SetTextProperty copies it first.
    return styles[static_cast<size_t>(FStyleNo) < styles.size() ? static_cast<size_t>(FStyleNo) : 0];
}

rt::TCustomRVItemInfo& TDocConstructor::AddItemRule(std::unique_ptr<rt::TCustomRVItemInfo> item) {
    KIV_ASSERT(item);
    // Text items take the current style and a tab is told the text style it goes with. Other kinds
    // use a negative StyleNo to say what they are, so it must not be overwritten.
    if (item->StyleNo >= 0) {
        KIV_ASSERT(FStyleNo >= 0);
        item->StyleNo = FStyleNo;
    } else if (item->StyleNo == rt::rvsTab) {
        item->SetTextStyleNo(FStyleNo);
    }
    item->ParaNo = FParaNo;
    // An item joins the paragraph before it when both have the same paragraph style number. A
    // caller that wants a new paragraph in the same style has to clear SameAsPrev on the returned
    // item.
    item->SameAsPrev = FData.ItemCount() > 0 && FData.Item(FData.ItemCount() - 1).ParaNo == FParaNo;
    FModified = true;
    return FData.AddItem(std::move(item));
}

// Splits text into lines and lines at tabs. Adding "a\r\nb" puts "a" in the current paragraph,
// then NewParagraphRule opens the next one and "b" follows in it. Adding "a\tb" gives a text item,
// a tab item and a text item.
void TDocConstructor::AddTextRule(std::string_view text) {
    const std::vector<std::string_view> lines = SplitTextLines(text);
    bool nextInCurrentStyle = false;
    for (size_t lineNo = 0; lineNo < lines.size(); ++lineNo) {
        const std::string_view line = lines[lineNo];
        bool startsParagraph = false;
        if (lineNo == 0) {
            // An empty first line means the text began with a line break. It adds no item to
            // existing content; the next line then opens a paragraph in the current paragraph
            // style. Content that is just one empty text item is the exception: there the next
            // line goes through NewParagraphRule.
            if (line.empty() && FData.ItemCount() > 0) {
                const bool singleEmpty = FData.ItemCount() == 1 && FData.Item(0).StyleNo >= 0 && FData.Item(0).Text().empty();
                nextInCurrentStyle = !singleEmpty;
                continue;
            }
        } else if (nextInCurrentStyle) {
            startsParagraph = true;
            nextInCurrentStyle = false;
        } else {
            // This call has already added an empty text item that begins the paragraph, so the
            // line's own items follow it there.
            NewParagraphRule(-1, false, 100);
        }
        size_t piece = 0;
        bool first = true;
        const auto add = [&](std::unique_ptr<rt::TCustomRVItemInfo> item) {
            rt::TCustomRVItemInfo& added = AddItemRule(std::move(item));
            // The paragraph style number is unchanged here, so AddItemRule has joined the item to
            // the previous paragraph; clearing the flag parts them. Only the line's first item is
            // treated so, and the pieces after its tabs stay with it.
            if (first && startsParagraph) added.SameAsPrev = false;
            first = false;
        };
        for (size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', piece)) {
            auto item = std::make_unique<TDocumentTextItem>(&FData);
            item->SetText(std::string(line.substr(piece, tab - piece)));
            add(std::move(item));
            add(std::make_unique<rt::TRVTabItemInfo>());
            // The search resumes behind the tab. Two tabs in a row therefore leave an empty text
            // item between them, and a tab at the end of a line is followed by one.
            piece = tab + 1;
        }
        auto rest = std::make_unique<TDocumentTextItem>(&FData);
        rest->SetText(std::string(line.substr(piece)));
        add(std::move(rest));
    }
}

void TDocConstructor::NewParagraphRule(int32_t align, bool affectCurrentItem, int32_t lineSpacing) {
    auto& paras = FDocument.Style().ParaStyles;
    rt::TParaInfo para;
    // -1 takes over the alignment of the current paragraph style, or left when the current number
    // is not in the sheet.
    para.Alignment = align == -1 && static_cast<size_t>(FParaNo) < paras.size() ? paras[static_cast<size_t>(FParaNo)].Alignment
                     : align == -1                                              ? rt::rvaLeft
                                                                                : align;
    para.LineSpacingType = rt::rvlsPercent;
    para.LineSpacing = lineSpacing;
    // A new style is added even when an equal one exists: its unused number differs from that of
    // the last item, and this difference is what makes AddItemRule begin a paragraph. With three
    // styles in the sheet the new one is number 3.
    paras.push_back(para);
    FParaNo = static_cast<int32_t>(paras.size()) - 1;
    if (affectCurrentItem && FData.ItemCount() > 0) {
        rt::TCustomRVItemInfo& last = FData.Item(FData.ItemCount() - 1);
        const auto* text = dynamic_cast<const TDocumentTextItem*>(&last);
        const bool plain = last.StyleNo >= 0 && (!text || !text->AttachedItem());
        // The last item takes the new style only when it is plain text without a link and begins
        // its paragraph. The item added below then has the same number and joins that paragraph
        // instead of starting another.
        if (plain && !last.SameAsPrev) last.ParaNo = FParaNo;
    }
    AddItemRule(std::make_unique<TDocumentTextItem>(&FData));
}

void TDocConstructor::SetTextProperty(const std::function<void(rt::TFontInfo&)>& change) {
    auto& styles = FDocument.Style().TextStyles;
    // The change is made on a copy, because other items may use the style in the sheet. An equal
    // style is reused and otherwise the copy is added, so existing items keep their look and only
    // text added later gets the new font.
    rt::TFontInfo copy = CurrentFont();
    change(copy);
    int32_t found = FDocument.Style().FindSuchStyle(FStyleNo, copy);
    if (found < 0) {
        found = static_cast<int32_t>(styles.size());
        // The name carries the number the style is about to get: with five styles present it is
        // "<новый стиль 5>" at index 5.
        copy.StyleName = "<новый стиль " + std::to_string(found) + ">";
        copy.Standard = false;
        styles.push_back(copy);
    }
    FStyleNo = found;
}

void TDocConstructor::SetParagraphAlign(int32_t align) {
    auto& paras = FDocument.Style().ParaStyles;
    // A current number outside the sheet starts from a default paragraph style.
    rt::TParaInfo copy = static_cast<size_t>(FParaNo) < paras.size() ? paras[static_cast<size_t>(FParaNo)] : rt::TParaInfo{};
    copy.Alignment = align;
    int32_t found = FDocument.Style().FindSuchStyle(FParaNo, copy);
    if (found < 0) {
        found = static_cast<int32_t>(paras.size());
        copy.StyleName = "<новый стиль " + std::to_string(found) + ">";
        copy.Standard = false;
        paras.push_back(copy);
    }
    FParaNo = found;
    // The last paragraph takes the style.
    for (size_t i = FData.ItemCount(); i-- > 0;) {
        // Items are restyled from the end back to and including the one that begins the paragraph.
        // Changing only the last item would leave one paragraph with two style numbers.
        FData.Item(i).ParaNo = found;
        if (!FData.Item(i).SameAsPrev) break;
    }
    FModified = true;
}

// Copies the source's items to the end of FData and translates their style numbers into this
// document's sheet. The current text and paragraph styles are not moved to the appended end; the
// loading methods call Sync for that.
void TDocConstructor::AppendRule(const rt::TRVStyle& sourceStyle, rt::TCustomRVData& source, bool suppressStyles) {
    // Every kind of item is copied as it is stored, then read into this document.
    kiv::TMemoryTaggedWriter body;
    if (!StoreDocumentBody(kBodySection, body, source)) return;
    const std::vector<uint8_t> bytes = body.ToByteArray();
    kiv::TMemoryTaggedReader reader(bytes.data(), bytes.size());
    // These two reads step over the section tag and the stream tag, after which the reader stands
    // at the body record itself.
    reader.NextTag();
    reader.NextTag();
    std::unique_ptr<kiv::TMemoryTaggedReader> record;
    reader.GetStream(kiv::TagStream, record);
    // The items are first gathered in a separate list because their style numbers still mean the
    // source's sheet. Once they were in FData they could not be told from items already
    // translated.
    rt::TCustomRVData copy(&FDocument.Style(), FData.IsCell());
    LoadDocumentBody(&FDocument, *record, copy, false, Kernel());

    auto& sheet = FDocument.Style();
    std::map<int32_t, int32_t> texts, paras, lists;
    // Translates a text style number. With styles suppressed every item gets the current style,
    // and a number the source's sheet lacks becomes 0. Otherwise an equal style is reused or a
    // copy added, and the map remembers the answer: if source style 6 becomes 2 here, later items
    // with 6 get 2 without a search.
    const auto textStyle = [&](int32_t no) {
        if (suppressStyles) return FStyleNo;
        if (no < 0 || static_cast<size_t>(no) >= sourceStyle.TextStyles.size()) return 0;
        if (auto it = texts.find(no); it != texts.end()) return it->second;
        // The style is copied out before anything is added, so a source sheet that is this same
        // sheet may grow without spoiling it.
        rt::TFontInfo style = sourceStyle.TextStyles[static_cast<size_t>(no)];
        int32_t found = sheet.FindSuchStyle(0, style);
        if (found < 0) {
            style.StyleName.clear();
            style.Standard = false;
            sheet.TextStyles.push_back(style);
            found = static_cast<int32_t>(sheet.TextStyles.size()) - 1;
        }
        return texts[no] = found;
    };
    // Paragraph styles follow the same scheme, with the current paragraph style as the answer when
    // styles are suppressed.
    const auto paraStyle = [&](int32_t no) {
        if (suppressStyles) return FParaNo;
        if (no < 0 || static_cast<size_t>(no) >= sourceStyle.ParaStyles.size()) return 0;
        if (auto it = paras.find(no); it != paras.end()) return it->second;
        rt::TParaInfo style = sourceStyle.ParaStyles[static_cast<size_t>(no)];
        int32_t found = sheet.FindSuchStyle(0, style);
        if (found < 0) {
            style.StyleName.clear();
            style.Standard = false;
            sheet.ParaStyles.push_back(style);
            found = static_cast<int32_t>(sheet.ParaStyles.size()) - 1;
        }
        return paras[no] = found;
    };
    // List styles are not compared with those present: each one used is added once per call, and
    // the map keeps markers of one list together in one list. Suppressing styles does not affect
    // them.
    const auto listStyle = [&](int32_t no) {
        if (no < 0 || static_cast<size_t>(no) >= sourceStyle.ListStyles.size()) return 0;
        if (auto it = lists.find(no); it != lists.end()) return it->second;
        rt::TRVListInfo style = sourceStyle.ListStyles[static_cast<size_t>(no)];
        style.StyleName.clear();
        style.Standard = false;
        sheet.ListStyles.push_back(style);
        return lists[no] = static_cast<int32_t>(sheet.ListStyles.size()) - 1;
    };
    copy.EnumItems([&](rt::TCustomRVItemInfo& item, rt::TCustomRVData& list, size_t index) {
        // Items that are text, behave like text or are tabs carry a text style number; on other
        // items it is left alone.
        if (item.StyleNo >= 0 || item.IsTextLike() || item.StyleNo == rt::rvsTab)
            item.SetTextStyleNo(textStyle(item.TextStyleNo()));
        if (auto* marker = dynamic_cast<rt::TRVMarkerItemInfo*>(&item)) marker->ListNo = listStyle(marker->ListNo);
        // An item inside a paragraph copies the number of the item before it, which has already
        // been translated because the walk goes forward. So a paragraph keeps one number
        // throughout.
        item.ParaNo = item.SameAsPrev && index > 0 ? list.Item(index - 1).ParaNo : paraStyle(item.ParaNo);
    });
    FData.TakeItems(copy);
    FModified = true;
}

std::vector<uint8_t> TDocConstructor::SaveDocument() {
    kiv::TMemoryTaggedWriter writer;
    // A cell has no sheet of its own, so its items are stored together with the document's.
    if (WholeDocument())
        FDocument.SaveDocument(writer);
    else
        SaveDocumentData(writer, FDocument.Style(), FData);
    return writer.ToByteArray();
}

void TDocConstructor::LoadRawData(std::span<const uint8_t> data, TDocumentCodePage codePage, bool isRawData) {
    if (WholeDocument()) {
        FDocument.LoadRawData(data, codePage, isRawData);
    } else {
        // A cell's content cannot be loaded in place, as the bytes bring their own sheet. They go
        // into a temporary document whose items are then appended with their styles translated.
        // The cell is cleared only after the load, so a load that throws leaves it as it was.
        TDocumentText loaded(Kernel());
        loaded.LoadRawData(data, codePage, isRawData);
        FData.Clear();
        AppendRule(loaded.Style(), loaded.Items(), false);
    }
    Sync();
}

int TDocConstructor::LoadTextData(std::string_view text) {
    int result = 0;
    if (WholeDocument()) {
        result = FDocument.LoadTextData(text);
    } else {
        TDocumentText loaded(Kernel());
        result = loaded.LoadTextData(text);
        FData.Clear();
        AppendRule(loaded.Style(), loaded.Items(), false);
    }
    // The current style numbers belong to the replaced content, so they are taken again from the
    // new end.
    Sync();
    return result;
}

void TDocConstructor::EnumAnchors(const std::function<bool(const kiv::TAnchor&)>& visitor) const {
    for (size_t i = 0; i < FData.ItemCount(); ++i) {
        const rt::TCustomRVItemInfo& item = FData.Item(i);
        if (!item.Checkpoint) continue;
        kiv::TAnchor anchor;
        const std::string& tag = item.Checkpoint->Tag;
        // The anchor's number is read from the start of the tag; a tag that does not begin with a
        // number leaves the id at its initial value.
        std::from_chars(tag.data(), tag.data() + tag.size(), anchor.id);
        anchor.description = item.Checkpoint->Name;
        // A checkpoint without a name is described by the first non-empty text from its own item
        // onwards, and stays undescribed when none follows.
        for (size_t j = i; anchor.description.empty() && j < FData.ItemCount(); ++j) anchor.description = FData.Item(j).Text();
        if (!visitor(anchor)) return;
    }
}

std::string TDocConstructor::PlainText() const {
    std::string text;
    PlainTextOf(FData, text);
    return text;
}

// Describes members to the consumer only. Calls are resolved through PublishedMethods and
// ResolveOwnProp, so a member has to be added there as well to work.
void TDocConstructor::GetFields(kiv::IReflectionConsumer* consumer) {
    consumer->AddMethod("addText", "text: String", "void");
    consumer->AddMethod("newParagraph", "[align: Alignment, affectCurrentItem: Boolean, lineSpacing: LineSpacing]", "void");
    consumer->AddProperty("fontName", "String");
    consumer->AddProperty("fontSize", "Integer");
    consumer->AddProperty("fontStyle", "FontStyles");
    consumer->AddProperty("fontColor", "Color");
    kiv::ComPtr<TBinarySample> sample(new TBinarySample);
    consumer->AddProperty("asBinary", sample.Get());
    consumer->AddMethod("append", "[supressStyles: Boolean]{doc: DocumentConstructor|obj: BinaryObject}", "void");
    consumer->AddProperty("styleNo", "TextStyle");
    consumer->AddMethod("addTable", "rows, cols: Number", "DocumentTable");
    consumer->AddProperty("styleLibraryID", "NodeID");
}

namespace {

// The document object a script member acts on: the object itself, or a cell's content.
template <class Self>
TDocConstructor& DocOf(kiv::TJsGcObject& self) {
    // A cell is not itself a TDocConstructor, so it hands out the one wrapping its content, which
    // also checks that the table still exists.
    if constexpr (std::is_same_v<Self, TTableCell>)
        return static_cast<TTableCell&>(self).Constructor();
    else
        return static_cast<TDocConstructor&>(self);
}

// Turns a shared function into one of the signature the method table needs. Self must be the true
// class of the objects the table serves, as the cast in DocOf is not checked.
template <class Self, void (*Member)(TDocConstructor&, kiv::IArguments&)>
void Call(kiv::TJsGcObject& self, kiv::IArguments& args) {
    Member(DocOf<Self>(self), args);
}

// The members a document and a cell share; a document also replaces its texts.
template <class Self>
std::vector<kiv::TPublishedMethod> DocumentMethods() {
    std::vector<kiv::TPublishedMethod> methods = {
        {"__AddText", &Call<Self, AddText>},       {"__AddNewText", &Call<Self, AddNewText>},
        {"__NewParagraph", &Call<Self, NewParagraph>}, {"__AddTable", &Call<Self, AddTable>},
        {"__AddImage", &Call<Self, AddImage>},     {"__AddHyperlink", &Call<Self, AddHyperlink>},
    };
    if constexpr (!std::is_same_v<Self, TTableCell>) methods.push_back({"__ReplaceTexts", &Call<Self, ReplaceTexts>});
    methods.push_back({"__Append", &Call<Self, Append>});
    return methods;
}

}  // namespace

const std::vector<kiv::TPublishedMethod>& TDocConstructor::PublishedMethods() const {
    // The list is built on the first call and shared by all objects of the class.
    static const std::vector<kiv::TPublishedMethod> methods = DocumentMethods<TDocConstructor>();
    return methods;
}

void TDocConstructor::ResolveOwnProp(const std::string& name, kiv::TResovleInfo& info) {
    Resolve(info, IndexOfName(name, kDocumentProperties));
}

void TDocConstructor::GetOwnPropValue(int32_t index, kiv::TJavaScriptVar& value) {
    GetDocumentProperty(*this, index, value);
}

void TDocConstructor::SetOwnPropValue(int32_t index, const kiv::TJavaScriptVar& value) {
    SetDocumentProperty(*this, index, value);
}

namespace {

// Font properties change the current style and so affect text added later, while the alignment
// also restyles the last paragraph. Setting asBinary or asText replaces the content.
void SetDocumentProperty(TDocConstructor& doc, int32_t index, const kiv::TJavaScriptVar& value) {
    doc.CheckAlive();
    switch (index) {
        case 0: doc.SetTextProperty([&value](rt::TFontInfo& f) { f.FontName = value.string_value; }); break;
        case 1: doc.SetTextProperty([n = IntOf(value)](rt::TFontInfo& f) { f.Size = n; }); break;
        case 2:
            doc.SetTextProperty(
                [n = IntOf(value)](rt::TFontInfo& f) { f.Style = kiv::UnpackFontStyle(static_cast<uint8_t>(n)); });
            break;
        case 3: doc.SetTextProperty([n = IntOf(value)](rt::TFontInfo& f) { f.Color = static_cast<rt::TColor>(n); }); break;
        case 4: {
            const int32_t align = IntOf(value);
            // An alignment outside the four becomes left here, while NewParagraph keeps the
            // current one.
            doc.SetParagraphAlign(align >= rt::rvaLeft && align <= rt::rvaJustify ? align : rt::rvaLeft);
            break;
        }
        case 5: {
            kiv::ComPtr<kiv::IScriptBinaryObject> binary;
            // A value that is no binary object is not refused: it is treated as a load of zero
            // bytes.
            if (value.var_type == kiv::jvkObject && value.object_value)
                binary = kiv::ComPtr<kiv::IUnknown>(value.object_value).As<kiv::IScriptBinaryObject>();
            if (binary)
                doc.LoadRawData(binary->GetRawData(), TDocumentCodePage::CP1251, true);
            else
                doc.LoadRawData({}, TDocumentCodePage::CP1251, true);
            doc.SetModified();
            break;
        }
        case 6:
            if (const int result = doc.LoadTextData(value.string_value); result != 0)
                throw kiv::Exception(std::string(kDocumentLoadFailed) + ": " + LoadErrorDetails(result));
            break;
        case 7: doc.SetStyleNo(IntOf(value)); break;
        case 8: {
            // A double is taken as it is, since IntOf would cut it to 32 bits; other kinds go
            // through IntOf.
            const double id = value.var_type == kiv::jvkDouble ? value.double_value : IntOf(value);
            // The script document's sheet remembers the document's own items: they take the
            // library's styles as an editor's would.
            doc.Document().Style().SetLibraryID(id);
            break;
        }
        default: break;
    }
}

}  // namespace

// --- TDocumentConstructor

TDocumentConstructor::TDocumentConstructor(kiv::IKivoraKernel* kernel)
    : TDocumentConstructor(kernel, std::make_unique<TDocRVData>(kernel)) {}

// The base class is initialised first and reads from *data while the parameter still owns it.
// Moving the pointer into FOwnData afterwards does not move the object, so the base's references
// stay valid.
TDocumentConstructor::TDocumentConstructor(kiv::IKivoraKernel* kernel, std::unique_ptr<TDocRVData> data)
    : TDocConstructor(kernel, *data, data->Items()), FOwnData(std::move(data)) {}

// --- TTableConstructor

TTableConstructor::TTableConstructor(kiv::IKivoraKernel* kernel, TDocConstructor* owner, TDocumentTable* table)
    : TSuperClass(kernel), FOwner(owner), FTable(table), FAlive(table->LifeToken()), FCols(table->ColCount()),
      FCells(table->RowCount() * table->ColCount()) {
    KIV_ASSERT(owner);
}

TDocumentTable& TTableConstructor::Table() const {
    // Every access to the table goes through here, so a script holding on to a removed table gets
    // an error and the stale pointer is not followed.
    if (FAlive.expired()) throw kiv::Exception(kTableGone);
    return *FTable;
}

const std::vector<kiv::TPublishedMethod>& TTableConstructor::PublishedMethods() const {
    static const std::vector<kiv::TPublishedMethod> methods = {
        {"__Cells", [](kiv::TJsGcObject& s, kiv::IArguments& args) {
             auto& self = static_cast<TTableConstructor&>(s);
             TDocumentTable& table = self.Table();
             const int32_t col = args.GetCount() > 0 ? args.GetInteger(0) : -1;
             const int32_t row = args.GetCount() > 1 ? args.GetInteger(1) : -1;
             // The slots keep the shape the table had when this object was made; the divisor of at
             // least 1 covers a table without columns.
             const size_t rows = self.FCells.size() / std::max<size_t>(self.FCols, 1);
             // The table may have changed size since, so an index must fit both the slots and the
             // table as it is now.
             if (row < 0 || static_cast<size_t>(row) >= rows || static_cast<size_t>(row) >= table.RowCount())
                 throw kiv::Exception(kRowOutOfRange);
             if (col < 0 || static_cast<size_t>(col) >= self.FCols || static_cast<size_t>(col) >= table.ColCount())
                 throw kiv::Exception(kColOutOfRange);
             // A position inside the table can be without a cell; the script then gets null, not
             // an error.
             if (!table.Cell(static_cast<size_t>(row), static_cast<size_t>(col))) {
                 args.SetResultObject(nullptr);
                 return;
             }
             // Slots lie row by row: in a table of 2 rows and 3 columns, row 1, column 2 is slot
             // 5. The object is made on first use and kept, so asking again returns the same one.
             auto& slot = self.FCells[static_cast<size_t>(row) * self.FCols + static_cast<size_t>(col)];
             if (!slot) slot = kiv::ComPtr<TTableCell>(new TTableCell(self.Kernel(), &self, static_cast<size_t>(row),
                                                                      static_cast<size_t>(col)));
             args.SetResultVar(ScriptObjectVar(slot.Get()));
         }}};
    return methods;
}

void TTableConstructor::ResolveOwnProp(const std::string& name, kiv::TResovleInfo& info) {
    Resolve(info, IndexOfName(name, {"borderColor", "backColor"}));
}

void TTableConstructor::GetOwnPropValue(int32_t index, kiv::TJavaScriptVar& value) {
    TDocumentTable& table = Table();
    value = IntVar(static_cast<int32_t>(index == 0 ? table.CellBorderColor : table.Color));
}

void TTableConstructor::SetOwnPropValue(int32_t index, const kiv::TJavaScriptVar& value) {
    TDocumentTable& table = Table();
    (index == 0 ? table.CellBorderColor : table.Color) = static_cast<rt::TColor>(IntOf(value));
}

// --- TTableCell

std::string CellSizeText(int32_t size) { return size > 0 ? std::to_string(size) : std::to_string(-size) + "%"; }

// Reverses CellSizeText, where a negative number stands for a percentage: "120" gives 120 and
// "50%" gives -50. The whole text must be a number, so "12px" and a lone "%" are refused and size
// is left untouched.
bool CellSizeOfText(const std::string& text, int32_t& size) {
    if (text.empty()) return false;
    const bool percent = text.back() == '%';
    const std::string_view number(text.data(), text.size() - (percent ? 1 : 0));
    int32_t n = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (error != std::errc() || end != number.data() + number.size()) return false;
    size = percent ? -n : n;
    return true;
}

TTableCell::TTableCell(kiv::IKivoraKernel* kernel, TTableConstructor* table, size_t row, size_t col)
    : TSuperClass(kernel), FTable(table), FRow(row), FCol(col) {
    KIV_ASSERT(table);
}

rt::TRVTableCellData& TTableCell::Cell() const {
    // The cell is looked up anew by row and column on each call, with the table's life checked on
    // the way, so no cell pointer is kept between script calls.
    rt::TRVTableCellData* cell = FTable->Table().Cell(FRow, FCol);
    if (!cell) throw kiv::Exception(kTableGone);
    return *cell;
}

TDocConstructor& TTableCell::Constructor() {
    if (!FConstructor) {
        TDocConstructor& owner = FTable->Owner();
        // Made on first use, so a cell of which only the size or borders are touched never needs
        // one. Passing the table is what lets CheckAlive notice its removal.
        FConstructor = kiv::ComPtr<TDocConstructor>(new TDocConstructor(
            Kernel(), owner.Document(), Cell(), static_cast<kiv::IPropertyResolver*>(FTable.Get()), &FTable->Table()));
    }
    // The object may have been made long ago, so the table is checked on each call and not only at
    // creation.
    FConstructor->CheckAlive();
    return *FConstructor;
}

const std::vector<kiv::TPublishedMethod>& TTableCell::PublishedMethods() const {
    static const std::vector<kiv::TPublishedMethod> methods = DocumentMethods<TTableCell>();
    return methods;
}

namespace {
// The cell's own properties after the shared ones.
constexpr int32_t kCellConstructor = 100, kCellWidth = 101, kCellHeight = 102, kCellBorderColor = 103,
                  kCellBackColor = 104, kCellLeft = 105, kCellRight = 106, kCellTop = 107, kCellBottom = 108;
}  // namespace

void TTableCell::ResolveOwnProp(const std::string& name, kiv::TResovleInfo& info) {
    const int32_t shared = IndexOfName(name, kDocumentProperties);
    // styleNo and styleLibraryID are found at 7 and 8, beyond the shared ones; they fall through
    // to the cell's own list, which lacks them, and stay unresolved.
    if (shared >= 0 && shared < kSharedProperties) return Resolve(info, shared);
    const int32_t own = IndexOfName(name, {"constructor", "width", "height", "borderColor", "backColor", "visibleLeftBorder",
                                           "visibleRightBorder", "visibleTopBorder", "visibleBottomBorder"});
    // The order of the names must match the constants from 100 on: "width" is at position 1 and
    // becomes 101, kCellWidth.
    if (own >= 0) Resolve(info, kCellConstructor + own);
    // constructor is position 0 and the only property here that is read-only; the setter
    // accordingly has no case for it.
    if (own == 0) info.access = kiv::raRead;
}

void TTableCell::GetOwnPropValue(int32_t index, kiv::TJavaScriptVar& value) {
    // The shared indexes stay below 7 and the cell's own start at 100, so one comparison tells
    // them apart.
    if (index < kSharedProperties) return GetDocumentProperty(Constructor(), index, value);
    rt::TRVTableCellData& cell = Cell();
    const auto flag = [&value](bool on) {
        value.var_type = kiv::jvkBoolean;
        value.int_value = on ? 1 : 0;
    };
    switch (index) {
        case kCellConstructor: value = ScriptObjectVar(&Constructor()); break;
        case kCellWidth:
        case kCellHeight:
            value.var_type = kiv::jvkString;
            value.string_value = CellSizeText(index == kCellWidth ? cell.BestWidth : cell.BestHeight);
            break;
        case kCellBorderColor: value = IntVar(static_cast<int32_t>(cell.BorderColor)); break;
        case kCellBackColor: value = IntVar(static_cast<int32_t>(cell.Color)); break;
        case kCellLeft: flag(cell.VisibleBorders.Left); break;
        case kCellRight: flag(cell.VisibleBorders.Right); break;
        case kCellTop: flag(cell.VisibleBorders.Top); break;
        case kCellBottom: flag(cell.VisibleBorders.Bottom); break;
        default: break;
    }
}

void TTableCell::SetOwnPropValue(int32_t index, const kiv::TJavaScriptVar& value) {
    if (index < kSharedProperties) return SetDocumentProperty(Constructor(), index, value);
    rt::TRVTableCellData& cell = Cell();
    const bool on = IntOf(value) != 0;
    switch (index) {
        case kCellWidth:
        case kCellHeight: {
            int32_t size = 0;
            // A number from the script is turned into text first, so -50 and "50%" set the same
            // size. Text that cannot be read leaves the size as it was, without an error.
            if (CellSizeOfText(value.var_type == kiv::jvkString ? value.string_value : std::to_string(IntOf(value)), size))
                (index == kCellWidth ? cell.BestWidth : cell.BestHeight) = size;
            break;
        }
        case kCellBorderColor: cell.BorderColor = static_cast<rt::TColor>(IntOf(value)); break;
        case kCellBackColor: cell.Color = static_cast<rt::TColor>(IntOf(value)); break;
        case kCellLeft: cell.VisibleBorders.Left = on; break;
        case kCellRight: cell.VisibleBorders.Right = on; break;
        case kCellTop: cell.VisibleBorders.Top = on; break;
        case kCellBottom: cell.VisibleBorders.Bottom = on; break;
        default: break;
    }
}

}  // namespace pagora::script
