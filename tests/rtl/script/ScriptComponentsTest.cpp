/*
 * Tests two walks over QObject ownership: one goes down and detaches components from a script
 * framework, the other goes up to find an owner that provides a messages panel. Small fakes record
 * or implement just what the walks look for.
 */
#include "rtl/script/ScriptComponents.h"

#include <gtest/gtest.h>

#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {
namespace {

// Records the components it detaches, by name.
class TFramework final : public TImplements<TInterfacedObject, IScriptFramework> {
public:
    std::vector<std::string> detached;
    void DetachComponent(QObject* component) noexcept override {
        detached.push_back(component->objectName().toStdString());
    }
};

// Adds nothing but the interface, which is enough for the walk to leave out the object and all it
// owns.
class TDetachable final : public TImplements<TComponentWithInterface, ICustomDetachableObject> {
public:
    using TImplements::TImplements;
};

class TPanelOwner final : public TImplements<TComponentWithInterface, IMessagesPanelProvider> {
public:
    using TImplements::TImplements;
};

QObject* Named(QObject* object, const char* name) {
    object->setObjectName(name);
    return object;
}

TEST(DetachComponentFromScript, DetachesOwnedComponentsInOrderSkippingDetachableTrees) {
    QObject root;
    root.setObjectName("root");
    Named(new QObject(&root), "a");
    QObject* b = Named(new QObject(&root), "b");
    Named(new QObject(b), "b1");
    QObject* b2 = Named(new QObject(b), "b2");
    Named(new QObject(b2), "b21");
    QObject* marked = Named(new TDetachable(&root), "marked");
    Named(new QObject(marked), "inside");
    Named(new QObject(&root), "z");
    ComPtr<TFramework> framework(new TFramework);
    DetachComponentFromScript(framework.Get(), &root);
    // Owned components come before their owner, siblings in order of creation: b21, b2, then b.
    // Neither "marked" nor its child "inside" appears, and the root itself comes last.
    EXPECT_EQ(framework->detached, (std::vector<std::string>{"a", "b1", "b21", "b2", "b", "z", "root"}));
}

TEST(FindMessagesPanelProvider, WalksUpTheOwners) {
    TPanelOwner owner;
    QObject* middle = new QObject(&owner);
    QObject* leaf = new QObject(middle);
    ComPtr<IMessagesPanelProvider> provider;
    ASSERT_TRUE(FindMessagesPanelProvider(leaf, provider));
    EXPECT_EQ(provider.Get(), static_cast<IMessagesPanelProvider*>(&owner));
    // Emptied first, so that the last check shows the failed search left it null and not a
    // leftover from the search before.
    provider.Reset();
    QObject alone;
    EXPECT_FALSE(FindMessagesPanelProvider(&alone, provider));
    EXPECT_FALSE(provider);
}

}  // namespace
}  // namespace kiv
