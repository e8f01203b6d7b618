// Every image id the program names has a picture in its own image set (client/kiv/Modules): the
// ids of its ini files and of its module libraries', the image constants of its code (found by
// reading the sources, so that a new constant is walked too) and the tables other parts read. Each
// draws a picture at 16 pixels that is neither empty nor the placeholder of an id without one.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "../../QtTestApp.h"
#include "../../support/TestPaths.h"
#include "kiv/images/ImgManager.h"
#include "kiv/mainwindow/messenger/MessengerForm.h"
#include "rtl/gui/trees/CommonClasses.h"
#include "rtl/tools/settings/IniLoader.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// Where each id was named, for the failure message.
using TNamedIds = std::map<int32_t, std::string>;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "image = N" in any section of the program's ini files.
void IniImageIds(const fs::path& modules, TNamedIds& ids) {
    const std::regex image(R"((^|\n)\s*image\s*=\s*(\d+))", std::regex::icase);
    for (const auto& entry : fs::recursive_directory_iterator(modules)) {
        if (entry.path().extension() != ".ini") continue;
        const std::string text = ReadText(entry.path());
        for (std::sregex_iterator m(text.begin(), text.end(), image), end; m != end; ++m)
            ids.emplace(std::stoi((*m)[2]), entry.path().filename().string());
    }
}

// The constants of the client's code that name an image by number: "constexpr int... kXImage = N"
// and the like (names that end in Image or Icon, or begin with kImage, kIcon or IMG_), without the
// ones that are sizes, positions or markers of no image.
void CodeImageIds(const fs::path& client, TNamedIds& ids) {
    const std::regex declaration(R"(constexpr\s+(?:int|int32_t|uint32_t)\s+([^;]*);)");
    const std::regex constant(R"(\b(k\w+|IMG_\w+)\s*=\s*(\d+))");
    const std::regex imageName(R"(^(k\w*(Image|Icon)|kImage\w+|kIcon\w+|IMG_\w+)$)");
    const std::regex notAnImage(std::string(R"(Size|Left|Right|Width|Height|Gap|Edges|Count|Col(?![a-z])|Top(?![a-z]))") +
                                R"(|^kNo|^kBig|^kImage$|_NONE$|Folder$|Type$|Collection$)");
    for (const auto& entry : fs::recursive_directory_iterator(client)) {
        const fs::path& path = entry.path();
        if (path.extension() != ".cpp" && path.extension() != ".h") continue;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            // The regular expressions only where a constant is declared: the sources are large.
            if (line.find("constexpr") == std::string::npos) continue;
            std::smatch d;
            if (!std::regex_search(line, d, declaration)) continue;
            const std::string list = d[1];
            const std::sregex_iterator end;
            for (std::sregex_iterator c(list.begin(), list.end(), constant); c != end; ++c) {
                const std::string name = (*c)[1];
                if (!std::regex_match(name, imageName) || std::regex_search(name, notAnImage)) continue;
                ids.emplace(std::stoi((*c)[2]), fs::relative(path, client).string() + " " + name);
            }
        }
    }
}

class ProgramImages : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        const fs::path program = fs::path(kivtest::SourceDir()) / "client" / "kiv";
        ini = ComPtr<TIniLoader>(new TIniLoader);
        ini->LoadFromDirectory((program / "Modules").string());
        store = ComPtr<TImageManager>(new TImageManager);
        store->programFolder = program.string() + "/";
        store->modulesFolder = (program / "Modules").string();
        store->InitFromIni(ini.Get());
    }

    // The id drawn at 16 pixels on a transparent square.
    QImage Drawn(int32_t id) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        store->Draw(id, &p, 0, 0, size16x16, true, false);
        return image;
    }

    ComPtr<TIniLoader> ini;
    ComPtr<TImageManager> store;
};

TEST_F(ProgramImages, EveryIdTheProgramNamesDrawsAPictureOfItsOwn) {
    TNamedIds ids;
    const fs::path source(kivtest::SourceDir());
    IniImageIds(source / "client" / "kiv" / "Modules", ids);
    // The module libraries' ini files, which the program's Modules folder holds beside its own.
    IniImageIds(source / "client" / "modules", ids);
    CodeImageIds(source / "client", ids);
    // The tables other parts draw from, by their own names.
    for (TCheckState state : {csUnchecked, csChecked, csHalfChecked})
        ids.emplace(TGridNodeCheck::IMG_CHECKS_BASE + state, "the tree grid's check boxes");
    ids.emplace(kMessengerClientsImage, "the messenger's clients");
    for (const TMessengerSmiley& smiley : kMessengerSmileys) ids.emplace(smiley.image, smiley.text);
    // The walk found what it is there to find: the scan of the code and of the ini files did read.
    for (int32_t known : {2, 65, 3490, 3532, 7114, 3655})
        ASSERT_TRUE(ids.count(known)) << known << " is named by the program, the walk missed it";
    ASSERT_GT(ids.size(), 60u);

    const QImage placeholder = Drawn(-12345);
    for (const auto& [id, where] : ids) {
        if (id <= 0) continue;  // 0 and below: no image asked
        SCOPED_TRACE(std::to_string(id) + " (" + where + ")");
        TImageSizes sizes = 0;
        store->GetImageSizes(id, sizes);
        EXPECT_NE(sizes, 0u) << "no picture in the program's image set";
        const QImage image = Drawn(id);
        EXPECT_NE(image, placeholder) << "the placeholder of a missing picture";
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) opaque += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        EXPECT_GT(opaque, 8) << "an empty picture";
    }
}

}  // namespace
}  // namespace kiv
