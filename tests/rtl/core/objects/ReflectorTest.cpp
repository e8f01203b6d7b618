/*
 * Exercises Reflector(), which wraps a name and a listing procedure into a counted
 * IReflectionProvider. GetFields() runs the procedure on the consumer it is given, and
 * TRecordingConsumer turns each reported member into a line of text, so the tests can compare
 * whole listings. The provider keeps the procedure, so what it captures by reference must outlive
 * the provider.
 */
#include "rtl/core/objects/Reflector.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../../support/RecordingConsumer.h"

namespace kiv {
namespace {

using test::TRecordingConsumer;

TEST(Reflector, AnswersItsNameAndTheProviderInterface) {
    ComPtr<IReflectionProvider> provider = Reflector("Decimal", {});
    std::string name;
    provider->GetName(name);
    EXPECT_EQ(name, "Decimal");
    ComPtr<IReflectionProvider> asked;
    EXPECT_EQ(provider->QueryInterface(IReflectionProvider::IID, reinterpret_cast<void**>(asked.Put())), S_OK);
    EXPECT_EQ(asked.Get(), provider.Get());
}

// Every listing runs the procedure again: a member added between two listings shows in the second.
TEST(Reflector, ListsAnewOnEveryCall) {
    int listings = 0;
    std::string extra;
    ComPtr<IReflectionProvider> provider = Reflector("Point", [&](IReflectionConsumer* consumer) {
        ++listings;
        consumer->AddProperty("x", "Number");
        // The nested provider is a temporary that dies at the end of this statement, so a consumer
        // that wants it longer must take its own reference. Its name becomes the method's result
        // type, ": Point".
        consumer->AddMethod("moveTo", "x: Number, y: Number", Reflector("Point", {}).Get());
        if (!extra.empty()) consumer->AddProperty(extra, "String");
    });
    ComPtr<TRecordingConsumer> first(new TRecordingConsumer);
    provider->GetFields(first.Get());
    extra = "label";
    ComPtr<TRecordingConsumer> second(new TRecordingConsumer);
    provider->GetFields(second.Get());

    EXPECT_EQ(listings, 2);
    EXPECT_EQ(first->members,
              (std::vector<std::string>{"property x: Number", "method moveTo(x: Number, y: Number): Point"}));
    EXPECT_EQ(second->members,
              (std::vector<std::string>{"property x: Number", "method moveTo(x: Number, y: Number): Point",
                                        "property label: String"}));
}

TEST(Reflector, WhatTheProcedureRaisesReachesTheCaller) {
    ComPtr<IReflectionProvider> provider = Reflector("Broken", [](IReflectionConsumer* consumer) {
        consumer->AddProperty("before", "Integer");
        throw std::runtime_error("listing failed");
    });
    ComPtr<TRecordingConsumer> consumer(new TRecordingConsumer);
    EXPECT_THROW(provider->GetFields(consumer.Get()), std::runtime_error);
    // Nothing is rolled back: members reported before the exception stay with the consumer.
    EXPECT_EQ(consumer->members, (std::vector<std::string>{"property before: Integer"}));
}

// The procedure, and what it holds, lives exactly as long as the provider.
TEST(Reflector, KeepsTheProcedureUntilTheLastReferenceGoes) {
    auto state = std::make_shared<int>(0);
    std::weak_ptr<int> watch = state;
    ComPtr<IReflectionProvider> provider = Reflector("Held", [state](IReflectionConsumer*) { ++*state; });
    // From here the copy captured by the procedure is the one strong reference left, so the weak
    // pointer expires exactly when the procedure is destroyed.
    state.reset();
    ComPtr<IReflectionProvider> second = provider;
    provider = nullptr;
    EXPECT_FALSE(watch.expired());
    second = nullptr;
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace kiv
