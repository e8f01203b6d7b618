#include "GoldenFonts.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "../QtTestApp.h"
#include "GoldenFontConfig.h"

namespace kiv::test {
namespace {

struct Face {
    const char* file;
    const char* family;
    const char* package;
};

// The faces the golden images were drawn with: regular and bold of the three families from the
// core package, their oblique and italic faces (the mini-HTML's <i>, a designer's italic font) from
// the extra one, so that italic text is drawn from a real face rather than one Qt slants itself.
constexpr Face kFaces[] = {
    {"DejaVuSans.ttf", "DejaVu Sans", "fonts-dejavu-core"},
    {"DejaVuSans-Bold.ttf", "DejaVu Sans", "fonts-dejavu-core"},
    {"DejaVuSansMono.ttf", "DejaVu Sans Mono", "fonts-dejavu-core"},
    {"DejaVuSansMono-Bold.ttf", "DejaVu Sans Mono", "fonts-dejavu-core"},
    {"DejaVuSerif.ttf", "DejaVu Serif", "fonts-dejavu-core"},
    {"DejaVuSerif-Bold.ttf", "DejaVu Serif", "fonts-dejavu-core"},
    {"DejaVuSans-Oblique.ttf", "DejaVu Sans", "fonts-dejavu-extra"},
    {"DejaVuSans-BoldOblique.ttf", "DejaVu Sans", "fonts-dejavu-extra"},
    {"DejaVuSansMono-Oblique.ttf", "DejaVu Sans Mono", "fonts-dejavu-extra"},
    {"DejaVuSansMono-BoldOblique.ttf", "DejaVu Sans Mono", "fonts-dejavu-extra"},
    {"DejaVuSerif-Italic.ttf", "DejaVu Serif", "fonts-dejavu-extra"},
    {"DejaVuSerif-BoldItalic.ttf", "DejaVu Serif", "fonts-dejavu-extra"},
};

// The configuration's folder for the program's life, made before main so that fontconfig, which
// reads FONTCONFIG_FILE once, when the first font is asked for, never sees the machine's own.
class ProgramFontConfiguration {
public:
    ProgramFontConfiguration() {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/kiv-golden-fonts-XXXXXX";
        if (!mkdtemp(folder.data())) return;
        folder_ = folder;
        file_ = folder_ + "/fonts.conf";
        std::ofstream(file_) << GoldenFontConfiguration(folder_ + "/cache");
        setenv("FONTCONFIG_FILE", file_.c_str(), 1);
    }
    ~ProgramFontConfiguration() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    ProgramFontConfiguration(const ProgramFontConfiguration&) = delete;
    ProgramFontConfiguration& operator=(const ProgramFontConfiguration&) = delete;

    const std::string& File() const { return file_; }

private:
    std::string folder_;
    std::string file_;
};

const ProgramFontConfiguration configuration;

// What is wrong with the program's fonts, empty when nothing; worked out once, the first time a
// test asks, since application fonts stay registered for the program's life.
QString Problems() {
    QStringList problems;
    if (configuration.File().empty() || qgetenv("FONTCONFIG_FILE") != configuration.File().c_str())
        problems << QStringLiteral("FONTCONFIG_FILE is not the golden fonts' configuration");
    for (const Face& face : kFaces) {
        const QString path = QString::fromLatin1(kGoldenFontFolder) + u'/' + QLatin1String(face.file);
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0)
            problems << QStringLiteral("%1 does not load (package %2, installed by scripts/setup)")
                            .arg(path, QLatin1String(face.package));
        else if (!QFontDatabase::applicationFontFamilies(id).contains(QLatin1String(face.family)))
            problems << QStringLiteral("%1 is not of %2").arg(path, QLatin1String(face.family));
    }
    // The application started before the configuration was read: the machine's fonts are in. Qt
    // lists fontconfig's three generic families beside the fonts, resolved through the configuration.
    const QStringList generic = {QStringLiteral("Sans Serif"), QStringLiteral("Serif"), QStringLiteral("Monospace")};
    for (const QString& family : QFontDatabase::families())
        if (!family.startsWith(QLatin1String("DejaVu")) && !generic.contains(family))
            problems << QStringLiteral("the font database holds %1").arg(family);
    const auto resolves = [&](const QFont& font, const char* family) {
        const QString got = QFontInfo(font).family();
        if (got != QLatin1String(family))
            problems << QStringLiteral("%1 resolves to %2, not %3").arg(font.family(), got, QLatin1String(family));
    };
    for (const char* name : kGoldenMonospaced) resolves(QFont(QLatin1String(name)), "DejaVu Sans Mono");
    for (const char* name : kGoldenSerif) resolves(QFont(QLatin1String(name)), "DejaVu Serif");
    for (const char* name : kGoldenSans) resolves(QFont(QLatin1String(name)), "DejaVu Sans");
    resolves(QFontDatabase::systemFont(QFontDatabase::FixedFont), "DejaVu Sans Mono");
    resolves(QFontDatabase::systemFont(QFontDatabase::GeneralFont), "DejaVu Sans");
    resolves(QFont(QStringLiteral("No Such Face Anywhere")), "DejaVu Sans");
    QFont italic(QStringLiteral("DejaVu Sans"));
    italic.setItalic(true);
    if (QRawFont::fromFont(italic).styleName() != QLatin1String("Oblique"))
        problems << QStringLiteral("italic DejaVu Sans is drawn from %1, not from DejaVu Sans Oblique")
                        .arg(QRawFont::fromFont(italic).styleName());
    return problems.join(QStringLiteral("; "));
}

}  // namespace

bool UseGoldenFonts() {
    kiv::testing::App();
    static const QString problems = Problems();
    if (problems.isEmpty()) return true;
    ADD_FAILURE() << "the golden fonts: " << problems.toStdString();
    return false;
}

QString MissingGlyphs(const QFont& font, const QString& text) {
    const QRawFont face = QRawFont::fromFont(font);
    QString missing;
    for (const char32_t c : text.toUcs4())
        if (c >= 0x20 && !face.supportsCharacter(c) && !missing.toUcs4().contains(c))
            missing += QString::fromUcs4(&c, 1);
    return missing;
}

}  // namespace kiv::test
