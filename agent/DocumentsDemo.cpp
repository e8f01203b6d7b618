/*
 * Builds a small folder of documents, a picture and a style library with fixed ids and built-in
 * contents. AddDocumentsDemo makes the nodes through DemoNodes, then writes their contents, gives
 * the demo user rights on the folder and lastly releases the id block.
 */
#include "agent/DocumentsDemo.h"

#include <string>
#include <vector>

#include "agent/DemoNodes.h"
#include "agent/TreeStore.h"
#include "rtl/intf/kernel/NodeTypes.h"

namespace kva {
namespace {

using namespace documents;

constexpr double kBuilderSession = -18000;

#include "DocumentsDemoBytes.inc"

// The view copies nothing; it points at the built-in bytes, and the explicit size keeps zero bytes
// inside them.
std::string_view View(const unsigned char* bytes, size_t size) { return {reinterpret_cast<const char*>(bytes), size}; }

}  // namespace

const std::string_view documents::kHelpContent = View(helpBytes, sizeof helpBytes);
const std::string_view documents::kAppendixContent = View(appendixBytes, sizeof appendixBytes);
const std::string_view documents::kLogoContent = View(logoBytes, sizeof logoBytes);
const std::string_view documents::kStylesContent = View(stylesBytes, sizeof stylesBytes);
const std::string_view documents::kHelpStyledContent = View(helpStylesBytes, sizeof helpStylesBytes);

void AddDocumentsDemo(Database& db, TreeStore& tree, int64_t adminLogin, int64_t userLogin) {
    // DemoNodes keeps a reference to this principal, so it must be declared before nodes and
    // outlive it.
    const Principal admin = tree.Who(adminLogin);
    // The block spans the first to the last id of the enum; a node added with an id outside that
    // span would not be covered.
    DemoNodes nodes(db, tree, admin, kFolder, kHelpStyled, kBuilderSession);
    // The folder comes first because the other nodes name it as their parent.
    nodes.Add(kFolder, node::kRoot, nodetype::kFolder, "Документы");
    nodes.Add(kHelp, kFolder, nodetype::kDocument, "Справка");
    nodes.Add(kAppendix, kFolder, nodetype::kDocument, "Приложение");
    nodes.Add(kLogo, kFolder, nodetype::kPicture, "Логотип");
    nodes.Add(kStyles, kFolder, nodetype::kStyleLibrary, "Стили");
    nodes.Add(kHelpStyled, kFolder, nodetype::kDocument, "Справка (стили)");
    tree.WriteContent(admin, kHelp, std::string(kHelpContent), 0, false);
    tree.WriteContent(admin, kAppendix, std::string(kAppendixContent), 0, false);
    tree.WriteContent(admin, kLogo, std::string(kLogoContent), 0, false);
    tree.WriteContent(admin, kStyles, std::string(kStylesContent), 0, false);
    tree.WriteContent(admin, kHelpStyled, std::string(kHelpStyledContent), 0, false);
    // The demo user makes and changes documents here.
    tree.SetAcl(admin, kFolder, {tree.Who(userLogin).node, right::kWorking, 0}, nodes.Touched());
    nodes.Finish();
}

}  // namespace kva
