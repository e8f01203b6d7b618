#include "agent/DocumentsDemo.h"

#include <string>
#include <vector>

#include "agent/DemoIds.h"
#include "agent/TreeStore.h"
#include "rtl/intf/kernel/NodeTypes.h"

namespace kva {
namespace {

using namespace documents;

constexpr double kBuilderSession = -18000;

#include "DocumentsDemoBytes.inc"

std::string_view View(const unsigned char* bytes, size_t size) { return {reinterpret_cast<const char*>(bytes), size}; }

}  // namespace

const std::string_view documents::kHelpContent = View(helpBytes, sizeof helpBytes);
const std::string_view documents::kAppendixContent = View(appendixBytes, sizeof appendixBytes);
const std::string_view documents::kLogoContent = View(logoBytes, sizeof logoBytes);

void AddDocumentsDemo(Database& db, TreeStore& tree, int64_t adminLogin, int64_t userLogin) {
    DemoIdBlock ids(db, tree, adminLogin, kFolder, kLogo, kBuilderSession);
    ids.Add(kFolder, node::kRoot, nodetype::kFolder, "Документы");
    ids.Add(kHelp, kFolder, nodetype::kDocument, "Справка");
    ids.Add(kAppendix, kFolder, nodetype::kDocument, "Приложение");
    ids.Add(kLogo, kFolder, nodetype::kPicture, "Логотип");
    const Principal& admin = ids.Admin();
    tree.WriteContent(admin, kHelp, std::string(kHelpContent), 0, false);
    tree.WriteContent(admin, kAppendix, std::string(kAppendixContent), 0, false);
    tree.WriteContent(admin, kLogo, std::string(kLogoContent), 0, false);
    // The demo user makes and changes documents here.
    tree.SetAcl(admin, kFolder, {tree.Who(userLogin).node, right::kWorking, 0}, ids.Touched());
}

}  // namespace kva
