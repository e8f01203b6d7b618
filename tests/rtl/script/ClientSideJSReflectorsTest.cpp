/*
 * Checks what the client side announces to script reflection: a Debug property and a Decimal
 * constructor. A recording consumer collects the calls, and walking the recorded providers gives
 * listings that are compared with stored golden ones.
 */
#include "rtl/script/ClientSideJSReflectors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingConsumer.h"
#include "rtl/script/ServerSideJSReflectors.h"

namespace kiv {
namespace {

using testing::GoldenListing;
using testing::NewRecorder;
using testing::OtherReferences;
using testing::ProviderName;

TEST(ClientSideCatalogue, GlobalsAreDebugThenTheDecimalConstructor) {
    auto consumer = NewRecorder();
    AddCommonClientSideJSReflectors(consumer.Get());
    EXPECT_EQ(consumer->calls, (std::vector<std::string>{R"(AddProperty "Debug" provider "ScriptLibrary")",
                                                         R"(AddMethod "Decimal" "" provider "Decimal")"}));
    // The size is asserted first because the providers are used by index below.
    ASSERT_EQ(consumer->providers.size(), 2u);
    // No reference besides the recorder's own may remain, or a provider would outlive its
    // consumer.
    for (const auto& provider : consumer->providers) EXPECT_EQ(OtherReferences(provider.Get()), 0u);

    // A walk through either global lists its object; the decimal object is the server side's.
    auto debug = NewRecorder();
    consumer->providers[0]->GetFields(debug.Get());
    EXPECT_EQ(debug->Lines(), GoldenListing("clientdebug"));
    auto decimal = NewRecorder();
    consumer->providers[1]->GetFields(decimal.Get());
    auto serverDecimal = NewRecorder();
    DecimalReflector()->GetFields(serverDecimal.Get());
    EXPECT_EQ(decimal->Lines(), GoldenListing("decimal"));
    // The golden listing fixes the content, while this comparison ties the client side to the
    // server side's decimal object call by call.
    EXPECT_EQ(decimal->calls, serverDecimal->calls);
}

TEST(ClientSideCatalogue, DebugIsTheScriptLibraryWithOneMember) {
    const ComPtr<IReflectionProvider> provider = DebugReflector();
    EXPECT_EQ(ProviderName(provider.Get()), "ScriptLibrary");
    auto listed = NewRecorder();
    provider->GetFields(listed.Get());
    auto direct = NewRecorder();
    DebugReflection(direct.Get());
    EXPECT_EQ(listed->Lines(), GoldenListing("clientdebug"));
    // The provider and the free function must report the same members in the same order, so they
    // cannot drift apart.
    EXPECT_EQ(direct->calls, listed->calls);
}

// The server side's debugging library is spelt otherwise; the client side's is not.
TEST(ClientSideCatalogue, DebugIsNamedApartFromTheServerSideLibraries) {
    // The temporary providers live until the whole expression ends, so the raw pointers stay valid
    // while the names are read.
    EXPECT_NE(ProviderName(DebugReflector().Get()), ProviderName(ColorsLibraryReflector().Get()));
}

}  // namespace
}  // namespace kiv
