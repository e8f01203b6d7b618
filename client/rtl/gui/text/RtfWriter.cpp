/*
 * Builds the RTF body first, fragment by fragment, while collecting the colours it meets, because
 * the colour table stands before the body in the output and is complete only after the walk.
 */
#include "rtl/gui/text/RtfWriter.h"

#include <QColor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <vector>

#include "rtl/tools/text/RtfText.h"

namespace kiv {
namespace {

void AppendText(std::string& out, const QString& text) {
    AppendRtfText(out, std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
}

}  // namespace

std::string DocumentToRtf(const QTextDocument& document, const std::string& fontName) {
    std::vector<QRgb> colours;
    // Gives a colour's number in the RTF table, adding it on first use. Numbers start at 1 because
    // the table opens with an empty entry, the default colour: red, blue, red give 1, 2, 1.
    const auto colourIndex = [&colours](const QColor& colour) {
        const QRgb rgb = colour.rgb();
        for (size_t i = 0; i < colours.size(); ++i)
            if (colours[i] == rgb) return int(i) + 1;
        colours.push_back(rgb);
        return int(colours.size());
    };
    std::string body;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            // The braces keep a fragment's styles from running into the next one.
            body += "{";
            if (f.hasProperty(QTextFormat::ForegroundBrush))
                body += "\\cf" + std::to_string(colourIndex(f.foreground().color()));
            if (f.fontWeight() >= QFont::Bold) body += "\\b";
            if (f.fontItalic()) body += "\\i";
            if (f.fontUnderline()) body += "\\ul";
            // The space ends the last control word; without it \b followed by the text "old" would
            // read as \bold.
            body += " ";
            AppendText(body, fragment.text());
            body += "}";
        }
        if (block.next().isValid()) body += "\\par\n";
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 ";
    AppendText(out, QString::fromStdString(fontName));
    out += ";}}\n{\\colortbl;";
    for (QRgb rgb : colours)
        out += "\\red" + std::to_string(qRed(rgb)) + "\\green" + std::to_string(qGreen(rgb)) + "\\blue" +
               std::to_string(qBlue(rgb)) + ";";
    // \fs counts half-points, so 16 means 8 pt.
    out += "}\n\\f0\\fs16 " + body + "\n}\n";
    return out;
}

}  // namespace kiv
