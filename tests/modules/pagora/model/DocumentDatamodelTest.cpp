// The datamodel section: kept as opaque bytes while an editor shows the document, handed to the
// datamodel attached to it, and written back.
#include <gtest/gtest.h>

#include "DocumentBuilder.h"
#include "rtl/standins/Datamodel.h"

namespace pagora::test {
namespace {

std::vector<uint8_t> DatamodelBytes() {
    kiv::TMemoryTaggedWriter dm;
    dm.PutDouble(1, 4001);
    dm.PutString(7, "параметры документа");
    return dm.ToByteArray();
}

// Saves a document of one text and appends the section by hand, tag 3 as an empty item and then
// the record as a stream, so the section is the last thing in the bytes.
std::vector<uint8_t> DocumentWithDatamodel() {
    TDocumentText doc;
    Builder(doc).Text("текст");
    std::vector<uint8_t> bytes = Saved(doc);
    kiv::TMemoryTaggedWriter writer = kiv::TMemoryTaggedWriter::FromExistingTaggedData(bytes);
    writer.PutEmpty(3);
    writer.PutStream(DatamodelBytes());
    return writer.ToByteArray();
}

// The tags of the document's outer items.
std::vector<int> OuterTags(const std::vector<uint8_t>& bytes) {
    std::vector<int> tags;
    kiv::TMemoryTaggedReader reader(bytes.data(), bytes.size());
    for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) tags.push_back(tag);
    return tags;
}

// The factory is a temporary that is gone after the call below, so the returned pointer is what
// the test holds the datamodel by while the document works with it.
kiv::ComPtr<kiv::IDesignDatamodel> StandInDatamodel() {
    kiv::ComPtr<kiv::IDesignDatamodel> datamodel;
    kiv::CreateStandInDatamodelFactory(nullptr)->CreateDesignDatamodel(datamodel);
    return datamodel;
}

TEST(DocumentDatamodel, WithAnEditorTheBytesGoToTheDatamodelAndBackUnchanged) {
    const std::vector<uint8_t> bytes = DocumentWithDatamodel();
    ASSERT_EQ(OuterTags(bytes), (std::vector<int>{150, 2, 202, 1, 202, 3, 202}));
    TDocumentText doc;
    // Set before the load, because the load decides by it whether section 3 is kept.
    doc.SetHasEditor(true);
    doc.LoadRawData(bytes, TDocumentCodePage::UTF8, true);
    EXPECT_EQ(doc.DatamodelData(), DatamodelBytes());
    const auto datamodel = StandInDatamodel();
    doc.LoadDatamodel(datamodel.Get());
    EXPECT_EQ(Hex(Saved(doc)), Hex(bytes));

    // Forgotten, the section is not written again.
    doc.ClearDatamodelDependences();
    EXPECT_TRUE(doc.DatamodelData().empty());
    const std::vector<uint8_t> without = Saved(doc);
    // The expected bytes are the original without its last section: the payload and the 2 and 2
    // bytes that tag 3 and the head of its stream take.
    EXPECT_EQ(Hex(without), Hex(std::vector<uint8_t>(bytes.begin(), bytes.end() - 2 - 2 - DatamodelBytes().size())));
}

TEST(DocumentDatamodel, WithoutAnEditorTheSectionIsPassedOver) {
    TDocumentText doc;
    doc.LoadRawData(DocumentWithDatamodel(), TDocumentCodePage::UTF8, true);
    EXPECT_TRUE(doc.DatamodelData().empty());
    EXPECT_EQ(doc.Items().ItemCount(), 1u);
    // Setting the flag after the load brings nothing back, so the save below ends with the body.
    doc.SetHasEditor(true);
    const std::vector<uint8_t> saved = Saved(doc);
    EXPECT_EQ(OuterTags(saved), (std::vector<int>{150, 2, 202, 1, 202}));
}

TEST(DocumentDatamodel, AnAttachedDatamodelIsStoredEvenWhenTheDocumentHadNone) {
    TDocumentText doc;
    doc.SetHasEditor(true);
    Builder(doc).Text("текст");
    const auto datamodel = StandInDatamodel();
    {
        kiv::TMemoryTaggedReader reader(DatamodelBytes());
        datamodel->Load(reader);
    }
    doc.LoadDatamodel(datamodel.Get());
    // The saved bytes are not used; the call is here for DatamodelData, which must hold the
    // datamodel's record after it.
    Saved(doc);
    EXPECT_EQ(doc.DatamodelData(), DatamodelBytes());
}

// Text loaded as raw data forgets the datamodel of the document before.
TEST(DocumentDatamodel, RawDataReplacesTheDatamodelToo) {
    TDocumentText doc;
    doc.SetHasEditor(true);
    doc.LoadRawData(DocumentWithDatamodel(), TDocumentCodePage::UTF8, true);
    // Without this check the test would also pass for a document that never kept the section.
    ASSERT_FALSE(doc.DatamodelData().empty());
    const std::string text = "просто текст";
    doc.LoadRawData(std::vector<uint8_t>(text.begin(), text.end()), TDocumentCodePage::UTF8, true);
    EXPECT_TRUE(doc.DatamodelData().empty());
    EXPECT_EQ(OuterTags(Saved(doc)), (std::vector<int>{150, 2, 202, 1, 202}));
}

}  // namespace
}  // namespace pagora::test
