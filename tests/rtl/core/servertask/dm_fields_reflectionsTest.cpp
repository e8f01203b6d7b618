/*
 * Checks which name and members GetFieldReflection gives for a field type and its two flags,
 * serverTask and param. The expected listings are put together from shared pieces, and Describe
 * collects the real ones through a recording consumer, so whole lists are compared, order
 * included. Further tests cover the nested provider behind "bind", the sharing of providers
 * between types, and their lifetime, which does not depend on references.
 */
#include "rtl/core/servertask/dm_fields_reflections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../../support/RecordingConsumer.h"

namespace kiv {
namespace {

using Listing = std::vector<std::string>;

// Joins the parts in the order given and drops no duplicates, so the result is the exact sequence
// a provider must report.
Listing Concat(std::initializer_list<Listing> parts) {
    Listing all;
    for (const Listing& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The member tables of field objects, as script completion must offer them.
const Listing kServerTaskParam = {"property asArray: Array",
                                  "property asBinary: Blob",
                                  "property asNumber: Number",
                                  "property asString: String",
                                  "property asDateValue: Number",
                                  "property asDate: DateTime",
                                  "property asBoolean: Boolean",
                                  "property isNull: Boolean",
                                  "property name: String",
                                  "property caption: String",
                                  "property valueCount: Number",
                                  "method toString(): String",
                                  "method clear(): void",
                                  "method valueByIndex(index: Number): Object",
                                  "method addValue(...): void",
                                  "method addMultiple(...): void",
                                  "method setIgnore(): void",
                                  "property isIgnored: Boolean",
                                  "method contains(value): Boolean",
                                  "method assign(...): void"};
// These constants are built at run time, from top to bottom. The pieces must stay above the
// listings that Concat makes from them, or it would read vectors not yet constructed.
const Listing kIdentity = {"property id: Number", "property dataType: Number", "property caption: String",
                           "property name: String"};
// The identity again under field-prefixed names. Plain fields and the plain geo field list it
// after kIdentity; parameters do not.
const Listing kFieldIdentity = {"property fieldID: Number", "property fieldDataType: Number",
                                "property fieldCaption: String", "property fieldName: String"};
// Shared by the plain field and the parameter listings. The server-task table stands apart: it has
// no "value" or "isModified" and orders its members differently.
const Listing kValues = {"property value: Variant",      "property asNumber: Number",   "property asString: String",
                         "property asDateValue: Number", "property asDate: DateTime",   "property asBoolean: Boolean",
                         "property isNull: Boolean",     "property isIgnored: Boolean", "property isModified: Boolean",
                         "method toString(): String",    "method clear(): void",        "method setIgnore(): void",
                         "method assign(...): void"};
const Listing kField = Concat(
    {kIdentity, kFieldIdentity, kValues, {"method addElementRecord(): void", "property rowset: RuntimeDataSet"}});
// Differs from kField in more than its tail: contains() comes between the identity and the values,
// and there is no rowset.
const Listing kParam =
    Concat({kIdentity,
            {"method contains(value): Boolean"},
            kValues,
            {"method addValue(...): void", "method addMultiple(...): void", "property valueCount: Number",
             "method valueByIndex(index: Number): Object", "property bind: ParameterBind"}});
// Follows the common members of a string field or parameter, but is left out for a server task.
// The quotes are part of the expected type text.
const Listing kSort = {"property sortModificator: \"smDefault\"|\"smRightAlign\""};
// Unlike kSort, this is appended for server tasks too. That listing therefore holds two asBinary
// entries, first as Blob from kServerTaskParam, then as BinaryObject from here.
const Listing kBlob = {"method saveToFile(FileName: String): void", "method loadFromFile(FileName: String): void",
                       "property asBinary: BinaryObject", "property blobSize: Number"};
// Takes the place of kServerTaskParam for type 14: no value accessors, and no assign().
const Listing kGeoServerTask = {"property isNull: Boolean", "property name: String",    "property caption: String",
                                "method clear(): void",     "method setIgnore(): void", "property isIgnored: Boolean"};
// Stands where other types have kValues. The plain geo field adds a rowset after it, the geo
// parameter ends with it.
const Listing kGeoTail = {"property isNull: Boolean", "property isIgnored: Boolean", "method clear(): void",
                          "method setIgnore(): void", "method assign(...): void"};

struct Named {
    std::string name;
    Listing members;
};

// Borrows the provider for the length of the call. It works on any provider, so the bind test uses
// it for the nested one as well.
Named Describe(IReflectionProvider* provider) {
    Named n;
    provider->GetName(n.name);
    ComPtr<test::TRecordingConsumer> consumer(new test::TRecordingConsumer);
    provider->GetFields(consumer.Get());
    n.members = consumer->members;
    return n;
}

struct Case {
    int32_t type;
    bool serverTask;
    bool param;
    std::string name;
    Listing members;
};

class FieldReflectionListing : public testing::TestWithParam<Case> {};

TEST_P(FieldReflectionListing, NamesAndListsTheMembersInOrder) {
    const Case& c = GetParam();
    // The temporary returned by GetFieldReflection lives until the end of this statement, so the
    // raw pointer stays valid while Describe runs.
    Named got = Describe(GetFieldReflection(c.type, c.serverTask, c.param).Get());
    EXPECT_EQ(got.name, c.name);
    EXPECT_EQ(got.members, c.members);
}

// Several type numbers share a name: 2, 5 and -1 are DoubleField, 8 and 9 are BlobField. When both
// flags are set, serverTask wins: type 7 with true, true expects kServerTaskParam, not kParam.
INSTANTIATE_TEST_SUITE_P(
    Types, FieldReflectionListing,
    testing::Values(Case{1, false, false, "IntField", kField}, Case{1, false, true, "IntField", kParam},
                    Case{1, true, false, "IntField", kServerTaskParam}, Case{2, false, false, "DoubleField", kField},
                    Case{5, false, true, "DoubleField", kParam}, Case{-1, true, true, "DoubleField", kServerTaskParam},
                    Case{3, false, false, "StringField", Concat({kField, kSort})},
                    Case{3, false, true, "StringField", Concat({kParam, kSort})},
                    Case{3, true, false, "StringField", kServerTaskParam},
                    Case{4, false, false, "DateTimeField", kField}, Case{6, false, true, "ReferenceField", kParam},
                    Case{7, true, true, "BooleanField", kServerTaskParam},
                    Case{8, false, false, "BlobField", Concat({kField, kBlob})},
                    Case{9, false, true, "BlobField", Concat({kParam, kBlob})},
                    Case{8, true, false, "BlobField", Concat({kServerTaskParam, kBlob})},
                    Case{14, true, false, "GeoField", kGeoServerTask},
                    Case{14, false, false, "GeoField",
                         Concat({kIdentity, kFieldIdentity, kGeoTail, {"property rowset: RuntimeDataSet"}})},
                    Case{14, false, true, "GeoField", Concat({kIdentity, kGeoTail})},
                    // Any other type: the plain field listing, whatever the flags.
                    Case{99, true, true, "UnknownField", kField}, Case{0, false, true, "UnknownField", kField},
                    Case{10, true, false, "UnknownField", kField}));

TEST(FieldReflection, TheParameterBindListsItsOwnMembers) {
    // The provider handed to the consumer for "bind" describes the bind object.
    class BindCatcher : public test::TRecordingConsumer {
    public:
        Named bind;
        // Calls the base first so that the outer listing is still recorded, then describes the
        // bind provider at once instead of keeping the pointer. The using-declaration below keeps
        // the other AddProperty overloads visible, which this override would hide.
        void AddProperty(const std::string& name, IReflectionProvider* provider) override {
            TRecordingConsumer::AddProperty(name, provider);
            if (name == "bind") bind = Describe(provider);
        }
        using TRecordingConsumer::AddProperty;
    };
    ComPtr<BindCatcher> consumer(new BindCatcher);
    // Type 9 as a parameter gives kParam followed by kBlob, so one listing has both the bind and
    // blob members after it.
    GetFieldReflection(9, false, true)->GetFields(consumer.Get());
    EXPECT_EQ(consumer->bind.name, "ParameterBind");
    EXPECT_EQ(consumer->bind.members,
              (Listing{"property kind: Number", "property arg: Number", "method evaluate(): void"}));
    // The bind comes before the blob members.
    const auto& m = consumer->members;
    // Gives the position in the listing, or m.size() for a name that is absent. A missing bind
    // therefore fails the comparison below.
    auto at = [&](const std::string& s) { return std::find(m.begin(), m.end(), s) - m.begin(); };
    EXPECT_LT(at("property bind: ParameterBind"), at("method saveToFile(FileName: String): void"));
}

// Compares addresses. Both temporaries live through each comparison, so equal pointers mean one
// object and not memory used again.
TEST(FieldReflection, OneProviderPerClassAndFlagPair) {
    // 2, 5 and -1 share one provider when the flags are equal; other flags give another one.
    EXPECT_EQ(GetFieldReflection(5, true, false).Get(), GetFieldReflection(-1, true, false).Get());
    EXPECT_EQ(GetFieldReflection(2, true, false).Get(), GetFieldReflection(5, true, false).Get());
    EXPECT_NE(GetFieldReflection(5, true, false).Get(), GetFieldReflection(5, false, false).Get());
    // Every type out of the table is the one "UnknownField" provider.
    EXPECT_EQ(GetFieldReflection(99, true, true).Get(), GetFieldReflection(12, false, false).Get());
}

TEST(FieldReflection, ProvidersKeptSideBySideKeepTheirOwnListings) {
    ComPtr<IReflectionProvider> field = GetFieldReflection(3, false, false);
    // Same type, other flags, requested before the first provider is listed. If the flags were
    // kept per class, this request would change what the first one reports.
    ComPtr<IReflectionProvider> taskParam = GetFieldReflection(3, true, false);
    // Listed after both requests, each still lists for its own flags.
    EXPECT_EQ(Describe(field.Get()).members, Concat({kField, kSort}));
    EXPECT_EQ(Describe(taskParam.Get()).members, kServerTaskParam);
}

TEST(FieldReflection, ReferencesOnlyCount) {
    // The temporary reference is gone after this line. Using p later relies on the provider living
    // on with no references held.
    IReflectionProvider* p = GetFieldReflection(7, false, false).Get();
    {
        ComPtr<IReflectionProvider> held = GetFieldReflection(7, false, false);
        // Takes the count up and down once more. If the last release freed the provider, GetName
        // below would read freed memory.
        held.Reset();
    }
    std::string name;
    p->GetName(name);  // still alive after its last reference went
    EXPECT_EQ(name, "BooleanField");
}

}  // namespace
}  // namespace kiv
