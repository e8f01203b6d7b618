#include "kiv/startup/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "rtl/tools/errors/SysLog.h"

namespace kiv {

bool InstallQtTranslations() {
    // The translator lives as long as the application uses it: for the rest of the process.
    static QTranslator* translator = nullptr;
    if (translator) return true;
    if (!QCoreApplication::instance()) return false;
    auto* loaded = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!loaded->load("qtbase_ru", folder)) {
        delete loaded;
        Put(TLogLevel::WARN, "Qt's Russian translations are missing in " + folder.toStdString());
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    translator = loaded;
    return true;
}

}  // namespace kiv
