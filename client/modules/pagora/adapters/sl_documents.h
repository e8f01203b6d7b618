// The script library "Documents": constants for alignment, text style and line spacing, script
// documents made new, and conversions between stored documents and plain text, plus a spelling
// test of one word.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "rtl/core/servertask/ScriptLibrary.h"
#include "rtl/intf/documents/document_intf.h"

namespace pagora {

// A named group of integer constants that scripts read as Documents.<group>.<NAME>, the entry's name
// in any letter case.
class TDocumentProperties final
    : public kiv::TImplements<kiv::TInterfacedObject, kiv::IPropertyResolver, kiv::IReflectionProvider> {
public:
    struct TPropEntry {
        int32_t value;
        std::string name;  // upper case
    };
    TDocumentProperties(std::string name, std::vector<TPropEntry> entries);
    const std::string& Name() const { return name_; }

    void ResolveProp(const char16_t* name, kiv::TResovleInfo& info) noexcept override;
    void GetPropValue(int32_t, kiv::TJavaScriptVar&) noexcept override {}
    void SetPropValue(int32_t, const kiv::TJavaScriptVar&) noexcept override {}
    void GetName(std::string& name) override { name = name_; }
    void GetFields(kiv::IReflectionConsumer* consumer) override;

private:
    std::string name_;
    std::vector<TPropEntry> entries_;
};

// The library lives by its references; its groups live as long as it does and as long as a script
// keeps one. The spell checker is the kernel's component "spell_checker", taken on the first
// spelling test and kept; without one every word is answered false (no checker accepts it).
class TDocumentsLibrary : public kiv::TImplements<kiv::TScriptLibrary, kiv::IPropertyResolver> {
    Q_OBJECT
public:
    explicit TDocumentsLibrary(kiv::IKivoraKernel* kernel);

    // The methods for completion (createDocument, convertToPlainText, convertToDocument), then
    // one property per group; the spelling test is callable but not described.
    void GetFields(kiv::IReflectionConsumer* consumer) override;
    // The methods, the groups by their exact names and the library's constants by theirs.
    void ResolveProp(const char16_t* name, kiv::TResovleInfo& info) noexcept override;
    void GetPropValue(int32_t, kiv::TJavaScriptVar&) noexcept override {}
    void SetPropValue(int32_t, const kiv::TJavaScriptVar&) noexcept override {}

protected:
    ~TDocumentsLibrary() override = default;

private:
    static void Invoke(kiv::IPropertyResolver* self, int32_t index, kiv::IArguments* args) noexcept;
    void CreateDocument(kiv::IArguments& args);
    void ConvertToPlainText(kiv::IArguments& args);
    void SpellCheckWord(kiv::IArguments& args);
    void ConvertToDocument(kiv::IArguments& args);

    std::vector<kiv::ComPtr<TDocumentProperties>> groups_;
    kiv::ComPtr<kiv::ISpellChecker> spellChecker_;
    bool spellCheckerTaken_ = false;
};

// The library object as a module hands it out for the name "Documents".
kiv::ComPtr<kiv::IScriptLibrary> CreateDocumentsLibrary(kiv::IKivoraKernel* kernel);

}  // namespace pagora
