// The fonts that the tests comparing drawn text with a golden image draw with, the same on every
// machine whatever other fonts it has: the DejaVu faces of the Debian packages that scripts/setup
// installs (fonts-dejavu-core and, for the oblique faces, fonts-dejavu-extra).
//
// A program that links GoldenFonts.cpp starts with a font configuration of its own (FONTCONFIG_FILE,
// set before main and so before the application object): its only fonts are the DejaVu folder's, the
// face names the client asks for (Courier New, Arial, Tahoma, Times New Roman, the generic families,
// any unknown name) resolve to DejaVu Sans Mono, DejaVu Sans or DejaVu Serif, and the hinting is fixed
// rather than taken from /etc/fonts or the user's own configuration. A glyph a face lacks can then
// only come from another DejaVu face. tests/CMakeLists.txt names the suites whose programs link it.
#pragma once

#include <QFont>
#include <QString>

namespace kiv::test {

// Starts the application object when there is none, registers the DejaVu faces the golden images
// were drawn with as application fonts (from their files) and checks that the font database holds
// nothing else and that the client's face names resolve to them. False, with a failure of the
// running test that says what is missing, when any of that does not hold.
bool UseGoldenFonts();

// The characters of the text (each once, in order) that the face the font resolves to has no glyph
// for: a golden text must be drawn from the face itself, never from a fallback.
QString MissingGlyphs(const QFont& font, const QString& text);

}  // namespace kiv::test
