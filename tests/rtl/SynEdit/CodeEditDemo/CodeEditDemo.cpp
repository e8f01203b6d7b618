// A manual test of the code editor: opens the editor with a chosen highlighter on its sample or
// on a file.
//
//   rtl_SynEdit_CodeEditDemo [--highlighter query|web|log|text] [--file PATH] [--wrap] [--shot PNG]
//
// --shot paints the window once into PNG and ends (for a display-less run, with
// QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QMenu>
#include <QTextStream>
#include <memory>

#include "rtl/SynEdit/SpellCheckedSynEdit.h"
#include "rtl/SynEdit/SynHighlighterKivWebRequest.h"
#include "rtl/SynEdit/SynHighlighterKvaLog.h"
#include "rtl/SynEdit/SynHighlighterSqlKivQuery.h"
#include "rtl/SynEdit/SynHighlighterTextMono.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"highlighter", "query, web, log or text", "name", "query"});
    parser.addOption({"file", "the text to open instead of the sample", "path"});
    parser.addOption({"wrap", "wrap long lines"});
    parser.addOption({"shot", "paint once into a PNG file and end", "png"});
    parser.process(app);

    std::unique_ptr<kiv::TSynCustomHighlighter> hl;
    const QString name = parser.value("highlighter");
    if (name == "query")
        hl = std::make_unique<kiv::TSynSQLKivQuery>();
    else if (name == "web")
        hl = std::make_unique<kiv::TSynKivWebRequest>();
    else if (name == "log")
        hl = std::make_unique<kiv::TSynKvaLogSyn>();
    else if (name == "text")
        hl = std::make_unique<kiv::TSynTextMonoSyn>();
    else {
        QTextStream(stderr) << "unknown highlighter: " << name << "\n";
        return 2;
    }

    // The system's editors' pattern: look-alikes always marked, spelling while the switch is on.
    kiv::TSpellCheckedSynEdit editor;
    editor.setWindowTitle("CodeEditDemo: " + hl->GetFriendlyLanguageName());
    QString text = hl->GetSampleSource();
    if (parser.isSet("file")) {
        QFile file(parser.value("file"));
        if (!file.open(QIODevice::ReadOnly)) {
            QTextStream(stderr) << "cannot open " << file.fileName() << ": " << file.errorString() << "\n";
            return 1;
        }
        text = QString::fromUtf8(file.readAll());
    }
    text.replace("\r\n", "\n");
    editor.SetText(text);
    editor.SetHighlighter(hl.get());
    editor.SetWordWrap(parser.isSet("wrap"));
    editor.OnContextMenu = [&editor, underliners = editor.OnContextMenu](QMenu& menu) {
        underliners(menu);
        menu.addSeparator();
        const kiv::TBufferCoord caret = editor.CaretXY();
        menu.addAction(QString("Строка %1, символ %2").arg(caret.Line).arg(caret.Char))->setEnabled(false);
    };
    editor.resize(760, 220);
    editor.show();
    if (parser.isSet("shot")) {
        app.processEvents();
        return editor.grab().save(parser.value("shot")) ? 0 : 1;
    }
    return app.exec();
}
