// A result box's document as RTF: the font and colour tables, the character styles, escapes.
#include "rtl/gui/text/RtfWriter.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

#include "../../../QtTestApp.h"

namespace kiv {
namespace {

TEST(RtfWriter, StylesColoursAndEscapesAsRtf) {
    testing::App();
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));
    red.setFontWeight(QFont::Bold);
    cursor.insertText("Ok {a}\\", red);
    cursor.insertBlock();
    QTextCharFormat plain;
    plain.setFontItalic(true);
    cursor.insertText("Да\t", plain);
    EXPECT_EQ(DocumentToRtf(document, "MS Sans Serif"),
              "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 MS Sans Serif;}}\n"
              "{\\colortbl;\\red255\\green0\\blue0;}\n"
              "\\f0\\fs16 {\\cf1\\b Ok \\{a\\}\\\\}\\par\n{\\i \\u1044?\\u1072?\\tab }\n}\n");
}

}  // namespace
}  // namespace kiv
