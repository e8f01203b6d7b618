#include "GoldenFontConfig.h"

#include <iterator>

namespace kiv::test {

// The face names the client and the tests ask for, by the DejaVu family each stands for. The
// generic names are those Qt's themes and style hints ask fontconfig for.
const char* const kGoldenMonospaced[6] = {"Courier New", "Courier", "Consolas", "Lucida Console", "Fixedsys", "monospace"};
const char* const kGoldenSerif[4] = {"Times New Roman", "Times", "MS Serif", "serif"};
const char* const kGoldenSans[14] = {
    "Arial",     "Tahoma", "MS Sans Serif", "Microsoft Sans Serif", "Segoe UI",   "Verdana",    "Calibri",
    "Helvetica", "System", "Small Fonts",   "MS Shell Dlg 2",       "Sans Serif", "sans-serif", "sans"};

namespace {

std::string Aliases(const char* const* names, size_t count, const char* family) {
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += std::string("  <alias binding=\"same\"><family>") + names[i] + "</family><prefer><family>" + family +
               "</family></prefer></alias>\n";
    return out;
}

// The configuration fontconfig reads instead of /etc/fonts/fonts.conf: the DejaVu folder alone; the
// face names above bound to their DejaVu family ahead of any other name; every other name falling
// back to DejaVu Sans; and the rendering settings of Debian's defaults (slight hinting, grey
// antialiasing, no hinting of DejaVu below 7.5 pixels), stated here so that neither /etc/fonts nor
// a user's fonts.conf can change a pixel.
}  // namespace

std::string GoldenFontConfiguration(const std::string& cache) {
    std::string conf =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n";
    conf += std::string("  <dir>") + kGoldenFontFolder + "</dir>\n";
    conf += "  <cachedir>" + cache + "</cachedir>\n";
    conf += Aliases(kGoldenMonospaced, std::size(kGoldenMonospaced), "DejaVu Sans Mono");
    conf += Aliases(kGoldenSerif, std::size(kGoldenSerif), "DejaVu Serif");
    conf += Aliases(kGoldenSans, std::size(kGoldenSans), "DejaVu Sans");
    conf +=
        "  <match target=\"pattern\"><edit name=\"family\" mode=\"append_last\"><string>DejaVu Sans</string>"
        "</edit></match>\n"
        "  <match target=\"pattern\">\n"
        "    <edit name=\"antialias\" mode=\"assign\"><bool>true</bool></edit>\n"
        "    <edit name=\"hinting\" mode=\"assign\"><bool>true</bool></edit>\n"
        "    <edit name=\"hintstyle\" mode=\"assign\"><const>hintslight</const></edit>\n"
        "    <edit name=\"autohint\" mode=\"assign\"><bool>false</bool></edit>\n"
        "    <edit name=\"rgba\" mode=\"assign\"><const>none</const></edit>\n"
        "    <edit name=\"lcdfilter\" mode=\"assign\"><const>lcddefault</const></edit>\n"
        "    <edit name=\"embeddedbitmap\" mode=\"assign\"><bool>false</bool></edit>\n"
        "  </match>\n";
    for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"})
        conf += std::string("  <match target=\"font\"><test name=\"family\"><string>") + family +
                "</string></test><test compare=\"less\" name=\"pixelsize\"><double>7.5</double></test>"
                "<edit name=\"hinting\"><bool>false</bool></edit></match>\n";
    conf += "</fontconfig>\n";
    return conf;
}

}  // namespace kiv::test
