/*
 * Resolves names for scripts and runs the calls behind them. A looked-up name goes through
 * ResolveProp, which answers with a method index plus the address of Invoke, with a group object,
 * or with an integer constant. The script's call then arrives at the static Invoke, which picks
 * the instance method by that index; the method reads its arguments from IArguments and puts its
 * result there. The method table and the switch in Invoke therefore share one numbering and must
 * change together. Exceptions end at these two entry points: look-ups log them, calls turn them
 * into script errors.
 */
#include "modules/pagora/adapters/sl_documents.h"

#include "modules/pagora/model/dd_presentation.h"
#include "modules/pagora/model/dd_script.h"
#include "platform/text/CodePages.h"
#include "rtl/script/BinaryObject.h"

namespace pagora {

namespace {

constexpr const char* kTooFewArguments = "Недостаточно аргументов";
constexpr const char* kBinaryExpected = "Ожидается BinaryObject";

// The library's own constants: their names in exactly this case.
constexpr kiv::TIntegerConst kLibraryConstants[] = {
    {u"AlignLeft", 0}, {u"AlignRight", 1}, {u"AlignCenter", 2}, {u"AlignJustify", 3}};

// The published methods, in the library's order, as scripts call them.
constexpr const char* kMethods[] = {"createDocument", "convertToPlainText", "spellCheckWord", "convertToDocument"};

// A null name becomes an empty string, which equals no method or group name, so the look-up simply
// finds nothing there.
std::string Utf8(const char16_t* name) { return name ? kiv::platform::Utf16ToUtf8(name) : std::string(); }

// Only a to z change. The bytes of non-Latin letters in UTF-8 lie outside that range and pass
// through whole.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The bytes of the first argument, for methods that take a stored document. The count is checked
// before index 0 is read, and an object without IScriptBinaryObject raises kBinaryExpected; Invoke
// turns either exception into the script's error.
std::vector<uint8_t> BinaryArgument(kiv::IArguments& args) {
    if (args.GetCount() < 1) throw kiv::Exception(kTooFewArguments);
    kiv::ComPtr<kiv::IUnknown> object;
    if (args.GetType(0) == kiv::jvkObject) args.GetObject(0, object.Put());
    auto binary = object.As<kiv::IScriptBinaryObject>();
    if (!binary) throw kiv::Exception(kBinaryExpected);
    return binary->GetRawData();
}

}  // namespace

TDocumentProperties::TDocumentProperties(std::string name, std::vector<TPropEntry> entries)
    : name_(std::move(name)), entries_(std::move(entries)) {}

// Only the wanted name is raised to upper case, so an entry stored with a lower-case letter could
// never match. For Alignment, "left" and "Left" both become "LEFT" and give 0. An unknown name
// leaves info as the caller passed it.
void TDocumentProperties::ResolveProp(const char16_t* name, kiv::TResovleInfo& info) noexcept {
    try {
        const std::string wanted = Upper(Utf8(name));
        for (const TPropEntry& entry : entries_)
            if (entry.name == wanted) {
                info.kind = kiv::rkConstInt;
                info.const_int = entry.value;
                return;
            }
    } catch (...) {
        kiv::PutException();
    }
}

void TDocumentProperties::GetFields(kiv::IReflectionConsumer* consumer) {
    for (const TPropEntry& entry : entries_) consumer->AddProperty(entry.name, name_);
}

TDocumentsLibrary::TDocumentsLibrary(kiv::IKivoraKernel* kernel) : TImplements(kernel) {
    // These values repeat the library's Align constants: Documents.Alignment.CENTER and
    // Documents.AlignCenter both read 2. Change the two lists together.
    groups_.emplace_back(new TDocumentProperties(
        "Alignment", {{0, "LEFT"}, {1, "RIGHT"}, {2, "CENTER"}, {3, "JUSTIFY"}}));
    groups_.emplace_back(new TDocumentProperties("TextStyle", {{0, "TEXT"}, {1, "HEADER"}, {2, "SUBHEADER"}}));
    groups_.emplace_back(new TDocumentProperties("LineSpacing", {{0, "IT10"}, {1, "IT15"}, {2, "IT20"}}));
}

// These descriptions are written by hand apart from kMethods, so a method added to the table
// becomes callable but stays out of completion until it is described here too.
void TDocumentsLibrary::GetFields(kiv::IReflectionConsumer* consumer) {
    consumer->AddMethod("createDocument", "", "DocumentConstructor");
    consumer->AddMethod("convertToPlainText", "doc: Binary", "String");
    consumer->AddMethod("convertToDocument", "text: String", "Binary");
    for (const auto& group : groups_) consumer->AddProperty(group->Name(), group.Get());
}

// Methods win over groups and groups over constants, since the first match returns. Unlike the
// entries of a group, these names must match in case.
void TDocumentsLibrary::ResolveProp(const char16_t* name, kiv::TResovleInfo& info) noexcept {
    try {
        info = {};
        const std::string wanted = Utf8(name);
        for (size_t i = 0; i < std::size(kMethods); ++i)
            if (wanted == kMethods[i]) {
                info.kind = kiv::rkMethod;
                info.access = kiv::raRead;
                // The position in kMethods comes back as Invoke's index: "convertToPlainText" is
                // at 1 and runs case 1.
                info.prop_index = static_cast<int32_t>(i);
                // The address loses its type here, so whoever calls it must use exactly the
                // signature of Invoke.
                info.address = reinterpret_cast<void*>(&TDocumentsLibrary::Invoke);
                return;
            }
        for (const auto& group : groups_)
            if (wanted == group->Name()) {
                info.kind = kiv::rkConstObject;
                info.const_object = static_cast<kiv::IPropertyResolver*>(group.Get());
                return;
            }
        kiv::ResolveIntegerConst(kLibraryConstants, static_cast<int32_t>(std::size(kLibraryConstants)) - 1, name, info);
    } catch (...) {
        kiv::PutException();
        // A failure halfway must not leave a partly filled answer that reads as a resolved name.
        info = {};
    }
}

// The downcast holds because only this class's ResolveProp gives out the address, so self has to
// be the object that resolved the name. Being noexcept, the function must catch everything: an
// escaping exception would end the process.
void TDocumentsLibrary::Invoke(kiv::IPropertyResolver* self, int32_t index, kiv::IArguments* args) noexcept {
    if (!args) return;
    auto* library = static_cast<TDocumentsLibrary*>(self);
    try {
        switch (index) {
            case 0: library->CreateDocument(*args); break;
            case 1: library->ConvertToPlainText(*args); break;
            case 2: library->SpellCheckWord(*args); break;
            case 3: library->ConvertToDocument(*args); break;
            default: break;
        }
    } catch (const std::exception& e) {
        args->RaiseError(e.what());
    } catch (...) {
        args->RaiseError("unknown exception");
    }
}

void TDocumentsLibrary::CreateDocument(kiv::IArguments& args) {
    kiv::ComPtr<script::TDocumentConstructor> document(new script::TDocumentConstructor(Kernel()));
    args.SetResultVar(script::ScriptObjectVar(document.Get()));
}

void TDocumentsLibrary::ConvertToPlainText(kiv::IArguments& args) {
    const std::vector<uint8_t> bytes = BinaryArgument(args);
    // The module's own presenter without a length bound: a stored document's texts (tabs and other
    // items add nothing, paragraphs start lines), else the bytes as text.
    args.SetResultString(StoredDocumentText(bytes, 0x7FFFFFFF).c_str());
}

void TDocumentsLibrary::SpellCheckWord(kiv::IArguments& args) {
    // The flag, not the pointer, records the attempt. A kernel without a checker is asked once,
    // and one that appears later is not noticed by this library object.
    if (!spellCheckerTaken_) {
        spellChecker_ = kiv::GetKernelComponent<kiv::ISpellChecker>(Kernel(), "spell_checker");
        spellCheckerTaken_ = true;
    }
    // Without an argument the word stays empty and is tested as such.
    std::string word;
    if (args.GetCount() > 0) args.GetString(0, word);
    args.SetResultBoolean(spellChecker_ && spellChecker_->CheckWord(word) ? 1 : 0);
}

void TDocumentsLibrary::ConvertToDocument(kiv::IArguments& args) {
    std::string text;
    if (args.GetCount() > 0) args.GetString(0, text);
    kiv::ComPtr<script::TDocumentConstructor> document(new script::TDocumentConstructor(Kernel()));
    // Any non-zero code is a failed load: the script gets the error with the details for that
    // code, and the return keeps a result from being set.
    if (const int result = document->LoadTextData(text); result != 0) {
        args.RaiseErrorWithDetails(kDocumentLoadFailed, LoadErrorDetails(result).c_str());
        return;
    }
    kiv::ComPtr<kiv::TScriptBinaryObject> binary(new kiv::TScriptBinaryObject(document->SaveDocument()));
    args.SetResultVar(script::ScriptObjectVar(binary.Get()));
}

kiv::ComPtr<kiv::IScriptLibrary> CreateDocumentsLibrary(kiv::IKivoraKernel* kernel) {
    return kiv::ComPtr<kiv::IScriptLibrary>(new TDocumentsLibrary(kernel));
}

}  // namespace pagora
