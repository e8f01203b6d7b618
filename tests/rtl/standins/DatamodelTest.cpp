#include "rtl/standins/Datamodel.h"

#include <gtest/gtest.h>

#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

ComPtr<IDesignDatamodel> Make() {
    ComPtr<IDesignDatamodel> datamodel;
    CreateStandInDatamodelFactory(nullptr)->CreateDesignDatamodel(datamodel);
    return datamodel;
}

TBytes Stored(IDesignDatamodel* datamodel) {
    return WithTaggedWriter([&](TTaggedWriter& w) { datamodel->Store(w); });
}

TEST(StandInDatamodel, EachIsNewAndEmptyAndKeepsTheStreamItLoaded) {
    const ComPtr<IDesignDatamodel> first = Make();
    const ComPtr<IDesignDatamodel> second = Make();
    ASSERT_TRUE(first);
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_TRUE(Stored(first.Get()).empty());

    const TBytes stream = WithTaggedWriter([](TTaggedWriter& w) {
        w.PutInt(1, 7);
        w.PutAnsi(2, "Заказы");
        TMemoryTaggedWriter nested;
        nested.PutDouble(3, 2.5);
        w.PutInputParameters(nested);
    });
    TMemoryTaggedReader reader(stream.data(), stream.size());
    first->Load(reader);
    EXPECT_EQ(Stored(first.Get()), stream);
    EXPECT_TRUE(Stored(second.Get()).empty());

    // A second load replaces what the first kept.
    const TBytes other = WithTaggedWriter([](TTaggedWriter& w) { w.PutInt(5, 1); });
    TMemoryTaggedReader otherReader(other.data(), other.size());
    first->Load(otherReader);
    EXPECT_EQ(Stored(first.Get()), other);
}

TEST(StandInDatamodel, ATruncatedStreamRaises) {
    TBytes stream = WithTaggedWriter([](TTaggedWriter& w) { w.PutAnsi(2, "Заказы"); });
    stream.pop_back();
    TMemoryTaggedReader reader(stream.data(), stream.size());
    EXPECT_THROW(Make()->Load(reader), TaggedReaderException);
}

}  // namespace
}  // namespace kiv
