// The demo's documents (agent/PROTOCOL.md lists them): a folder "Документы" under the root with the
// document "Справка", the document it links to, the picture node "Логотип", the style library
// "Стили" and "Справка" bound to it as "Справка (стили)", where the demo user works. Their contents are stored as given: the bytes under agent/documents, made by the document
// module's writer (the module's tests compare them with what it writes) and built into kva.
#pragma once

#include <cstdint>
#include <string_view>

namespace kva {

class Database;
class TreeStore;

namespace documents {
// The fixed ids of the demo's nodes: the same whichever other demo options come with it.
enum : int64_t {
    kFolder = 18000,    // "Документы"
    kHelp = 18001,      // "Справка"
    kAppendix = 18002,  // "Приложение", which "Справка" links to
    kLogo = 18003,      // "Логотип", a picture
    kStyles = 18004,    // "Стили", a style library
    kHelpStyled = 18005,  // "Справка (стили)", bound to "Стили"
};
// The contents of the nodes.
extern const std::string_view kHelpContent, kAppendixContent, kLogoContent, kStylesContent, kHelpStyledContent;
}  // namespace documents

void AddDocumentsDemo(Database& db, TreeStore& tree, int64_t adminLogin, int64_t userLogin);

}  // namespace kva
