/*
 * Checks that a TConfFolder keeps settings as byte blocks under numeric ids, nests folders inside
 * itself, and turns the whole tree into bytes and back. Setting builds a block holding one tagged
 * string, and ReadSetting takes it out again through a reader. StoredIds parses the result of
 * GetContent without going through SetContent, which makes the stored order visible. That order
 * follows recent use, so the sequence of calls in a test decides the id lists it expects.
 */
#include "rtl/tools/settings/ConfNode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../../support/TestPaths.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Setting(int tag, const std::string& text) {
    return WithTaggedWriter([&](TTaggedWriter& w) { w.PutString(static_cast<TBinTag>(tag), text); });
}

// Looks at the first tag of the item only. The reader of an absent id gives tag 0, so pass a
// non-zero tag, or a missing item could not be told from a found one.
std::string ReadSetting(TConfFolder& folder, double id, int tag) {
    auto reader = folder.CreateConfItemReader(id);
    return reader->NextTag() == tag ? reader->GetString() : "<missing>";
}

// The ids stored by a folder, in their stored order.
std::vector<double> StoredIds(TConfFolder& folder) {
    std::vector<double> ids;
    // GetContent does more than read: items beyond the storage count are dropped from the folder
    // itself, so calling this helper can change what later lookups find.
    TMemoryTaggedReader r(folder.GetContent());
    while (r.NextTag()) {
        ids.push_back(r.GetDouble(1));
        // A pair has two tags but the loop calls NextTag once, because GetBytes steps on to the
        // content tag itself. Leaving this call out would make the loop take the content tag for
        // the next id.
        r.GetBytes(TagStream);
    }
    return ids;
}

TEST(ConfFolder, StoredForm) {
    TConfFolder folder;
    EXPECT_TRUE(folder.IsEmpty());
    EXPECT_EQ(folder.StorageCount(), 128);
    folder.SetConfItemContent(1.0, Bytes{0x05, 0x00});
    folder.SetConfItemMemoryContent(2.5, "\x06\x01\x07", 3);
    // Most recently used first; id as an 8-byte double under tag 1, content under tag 202.
    // clang-format off
    EXPECT_EQ(folder.GetContent(), (Bytes{0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x40,  // 2.5
                                          0xCA, 0x03, 0x06, 0x01, 0x07,
                                          0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // 1.0
                                          0xCA, 0x02, 0x05, 0x00}));
    // clang-format on
}

TEST(ConfFolder, SettingsTreeSurvivesTheDisk) {
    const std::filesystem::path file = std::filesystem::path(kivtest::BuildDir()) / "tmp" / "ConfFolderTest.bin";
    std::filesystem::create_directories(file.parent_path());
    {
        // The writing folder lives in its own block, so everything checked below can come only
        // from the bytes in the file.
        TConfFolder root;
        root.SetConfItemContent(1, Setting(1, "окно"));
        TConfFolder& grid = root.GetConfItemAsFolder(2);
        grid.SetConfItemContent(10, Setting(3, "ширина 120"));
        grid.SetConfItemContent(11, Setting(3, "Ω"));
        TConfFolder& columns = grid.GetConfItemAsFolder(12);
        for (int i = 0; i < 5; ++i) columns.SetConfItemContent(100 + i, Setting(4, "колонка " + std::to_string(i)));
        root.GetConfItemAsFolder(3);  // opened, never filled: not stored
        const Bytes content = root.GetContent();
        // The stream is a temporary, destroyed at the end of this statement, which flushes and
        // closes the file before it is opened for reading.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    }
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TConfFolder root;
    root.SetContent(stored);
    // Folder 2 was opened after item 1 was set, so it comes first; folder 3 is absent because an
    // empty folder is not written.
    EXPECT_EQ(StoredIds(root), (std::vector<double>{2, 1}));
    EXPECT_EQ(ReadSetting(root, 1, 1), "окно");
    TConfFolder& grid = root.GetConfItemAsFolder(2);
    EXPECT_EQ(ReadSetting(grid, 10, 3), "ширина 120");
    EXPECT_EQ(ReadSetting(grid, 11, 3), "Ω");
    TConfFolder& columns = grid.GetConfItemAsFolder(12);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ReadSetting(columns, 100 + i, 4), "колонка " + std::to_string(i));
    EXPECT_TRUE(root.GetConfItemContent(3).empty());
    std::filesystem::remove(file);
}

TEST(ConfFolder, StoringKeepsTheMostRecentlyUsed) {
    TConfFolder folder;
    // Two more than the default storage count of 128. Reading id 1 afterwards gives the order 1,
    // 130, 129, ..., so the 128 places hold id 1 and the 127 ids from 130 down to 4.
    for (int id = 1; id <= 130; ++id) folder.SetConfItemContent(id, Setting(1, "v"));
    EXPECT_FALSE(folder.GetConfItemContent(1).empty());  // used again: now the most recent
    std::vector<double> ids = StoredIds(folder);
    ASSERT_EQ(ids.size(), 128u);
    EXPECT_EQ(ids.front(), 1);
    EXPECT_EQ(ids[1], 130);
    EXPECT_EQ(ids.back(), 4);
    // The two least recently used are gone for good.
    EXPECT_TRUE(folder.GetConfItemContent(2).empty());
    // Nothing was dropped while the items were being set; storing in StoredIds cut the list, which
    // is why these lookups come after it.
    EXPECT_TRUE(folder.GetConfItemContent(3).empty());

    // The count has a floor of 1. With one place left, folder 500 pushes out the other items
    // because opening it made it the most recent.
    folder.SetStorageCount(0);
    EXPECT_EQ(folder.StorageCount(), 1);
    folder.GetConfItemAsFolder(500).SetConfItemContent(1, Setting(1, "inner"));
    EXPECT_EQ(StoredIds(folder), (std::vector<double>{500}));
}

TEST(ConfFolder, LookupsAndTheirRecency) {
    TConfFolder folder;
    EXPECT_TRUE(folder.GetConfItemContent(7).empty());
    EXPECT_TRUE(folder.IsEmpty());  // a missing id adds nothing
    EXPECT_EQ(folder.CreateConfItemReader(7)->NextTag(), 0);
    EXPECT_TRUE(folder.IsEmpty());
    TConfFolder& nested = folder.GetConfItemAsFolder(7);
    // An opened folder counts as an item at once, even while it is empty and would be left out of
    // the stored bytes.
    EXPECT_FALSE(folder.IsEmpty());
    EXPECT_TRUE(nested.IsEmpty());
    EXPECT_EQ(&folder.GetConfItemAsFolder(7), &nested);

    folder.SetConfItemContent(1, Setting(1, "a"));
    folder.SetConfItemContent(2, Setting(1, "b"));
    // Gives folder 7 something to store, so that it shows up in the list. Changing the nested
    // folder does not move id 7 forward in its parent.
    nested.SetConfItemContent(1, Setting(1, "c"));
    EXPECT_EQ(StoredIds(folder), (std::vector<double>{2, 1, 7}));
    folder.CreateConfItemReader(7);  // reading through a reader changes no order
    EXPECT_EQ(StoredIds(folder), (std::vector<double>{2, 1, 7}));
    folder.GetConfItemAsFolder(7);
    EXPECT_EQ(StoredIds(folder), (std::vector<double>{7, 2, 1}));
}

// Once an item has been opened as a folder, GetContent writes that folder's current state. Bytes
// set directly under the same id, as for id 5 here, are replaced by it.
TEST(ConfFolder, NestedFolderWinsOverItsBytes) {
    TConfFolder root;
    TConfFolder& nested = root.GetConfItemAsFolder(5);
    nested.SetConfItemContent(1, Setting(1, "old"));
    TConfFolder copy;
    copy.SetContent(root.GetContent());
    EXPECT_EQ(ReadSetting(copy.GetConfItemAsFolder(5), 1, 1), "old");

    nested.SetConfItemContent(1, Setting(1, "new"));
    root.SetConfItemContent(5, Setting(9, "overwritten at the next store"));
    copy.SetContent(root.GetContent());
    EXPECT_EQ(ReadSetting(copy.GetConfItemAsFolder(5), 1, 1), "new");
}

// SetContent replaces the whole state but keeps nested folder objects alive, so a reference from
// GetConfItemAsFolder can be held across loads. Here folder 2 goes from "twenty" to empty and back
// to "twenty" through the same reference.
TEST(ConfFolder, LoadingEmptiesWhatTheStreamLacks) {
    TConfFolder source;
    source.SetConfItemContent(1, Setting(1, "one"));
    source.GetConfItemAsFolder(2).SetConfItemContent(20, Setting(1, "twenty"));
    const Bytes both = source.GetContent();

    TConfFolder folder;
    folder.SetContent(both);
    TConfFolder& nested = folder.GetConfItemAsFolder(2);
    folder.SetConfItemContent(3, Setting(1, "three"));
    TConfFolder only1;
    only1.SetConfItemContent(1, Setting(1, "uno"));
    folder.SetContent(only1.GetContent());
    EXPECT_EQ(ReadSetting(folder, 1, 1), "uno");
    EXPECT_TRUE(folder.GetConfItemContent(3).empty());
    EXPECT_TRUE(nested.GetConfItemContent(20).empty());  // the nested folder stays valid, emptied
    EXPECT_EQ(StoredIds(folder), (std::vector<double>{1}));

    folder.SetContent(both);  // reloads the open nested folder from the new bytes
    EXPECT_EQ(ReadSetting(nested, 20, 1), "twenty");
}

// A good pair for id 1 is followed by a broken one: a wrong id tag, an id of 4 bytes, no content
// tag, or a content length of 9 with one byte left. A failed load is not rolled back: id 1 stays
// loaded and the former item 9 is already emptied.
TEST(ConfFolder, DamagedStreams) {
    struct Case {
        Bytes content;
        std::string message;
    };
    const Bytes pair1 = {0x01, 0x08, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0xCA, 0x02, 0x05, 0x00};
    const std::vector<Case> cases = {
        {{0x02, 0x08, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, "Invalid tag tag:2 size:8 need => tag:1 size:8"},
        {{0x01, 0x04, 0, 0, 0, 0}, "Invalid tag size tag:1 size:4 need => tag:1 size:8"},
        {{0x01, 0x08, 0, 0, 0, 0, 0, 0, 0, 0x40}, "Invalid tag tag:0 size:0 need-tag:202"},
        {{0x01, 0x08, 0, 0, 0, 0, 0, 0, 0, 0x40, 0xCA, 0x09, 0x01}, "Неожиданный конец данных"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TConfFolder folder;
        folder.SetConfItemContent(9, Setting(1, "old"));
        Bytes content = pair1;
        content.insert(content.end(), c.content.begin(), c.content.end());
        try {
            folder.SetContent(content);
            ADD_FAILURE() << "no exception";
        } catch (const TaggedReaderException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(folder.GetConfItemContent(1), (Bytes{0x05, 0x00}));  // read before the failure
        EXPECT_TRUE(folder.GetConfItemContent(9).empty());
    }
}

}  // namespace
}  // namespace kiv
