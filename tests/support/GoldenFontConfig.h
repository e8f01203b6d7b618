// The font configuration of the tests that draw text and compare what they draw: fontconfig's own
// file, limited to the DejaVu faces of the Debian packages scripts/setup installs, the face names the
// client asks for bound to them, and fixed rendering settings. GoldenFonts.h gives it to a test
// program; the program kiv_golden_fontconfig prints it for a test that starts the client itself.
#pragma once

#include <string>

namespace kiv::test {

inline constexpr const char* kGoldenFontFolder = "/usr/share/fonts/truetype/dejavu";

// The face names the client and the tests ask for, by the DejaVu family each stands for.
extern const char* const kGoldenMonospaced[6];
extern const char* const kGoldenSerif[4];
extern const char* const kGoldenSans[14];

// The configuration file's text, its cache in the folder cache.
std::string GoldenFontConfiguration(const std::string& cache);

}  // namespace kiv::test
