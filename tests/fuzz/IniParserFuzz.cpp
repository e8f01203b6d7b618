// Arbitrary bytes read as an ini text, then every parameter of every section read every way the
// sections offer: no crash, no sanitizer report, no error but the loader's own exceptions.
#include <string>

#include "rtl/tools/settings/IniLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kiv;
    ComPtr<TIniLoader> loader(new TIniLoader());
    try {
        loader->LoadIniBuffer(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const Exception&) {
        // the sections read before the error stay and are looked at below
    }
    ComPtr<ISectionList> all = loader->GetAllSections();
    for (int32_t i = 0; i < all->Count(); ++i) {
        ComPtr<ISection> s = all->ByIndex(i);
        s->GetNames();
        try {
            loader->GetSection(s->SectionType(), s->Name());
        } catch (const Exception&) {
        }
        for (int32_t p = 0; p < s->ParamCount(); ++p) {
            s->ParamByName(s->ParamName(p));
            s->ParamAsPath(p);
            s->ParamAsValList(p);
            s->ParamAsSectionList(p, s->SectionType());
            s->ParamAsObjectIDList(p, s->SectionType());
            try {
                s->ParamAsSection(p, s->SectionType());
            } catch (const Exception&) {
            }
            try {
                s->ParamAsObjectID(p, s->SectionType());
            } catch (const Exception&) {
            }
        }
    }
    return 0;
}
