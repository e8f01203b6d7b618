/*
 * Looks up file types in Qt's MIME database and passes files and addresses to the desktop through
 * QDesktopServices or the session bus. Both type lookups go through NameOf, whose result is the
 * kind of name IsRunnableMimeType takes. The opening functions do not ask IsRunnableMimeType
 * themselves, so that check belongs to the caller and comes first. OpenAddress lets through only
 * what IsDesktopAddress accepts, and ShowInFolder falls back to opening the folder when the D-Bus
 * call fails.
 */
#include "platform/shell/DesktopShell.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStringList>
#include <QUrl>
#include <algorithm>

namespace kiv::platform {

namespace {

// With no match the database returns its default type, application/octet-stream, which becomes ""
// here.
std::string NameOf(const QMimeType& type) { return type.isDefault() ? std::string() : type.name().toStdString(); }

}  // namespace

std::string MimeTypeOfName(const std::string& fileName) {
    return NameOf(QMimeDatabase().mimeTypeForFile(QString::fromStdString(fileName), QMimeDatabase::MatchExtension));
}

std::string MimeTypeOfData(const void* data, size_t size) {
    // fromRawData does not copy, so data must stay valid until the lookup below has finished.
    const QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(data), static_cast<qsizetype>(size));
    return NameOf(QMimeDatabase().mimeTypeForData(bytes));
}

bool IsRunnableMimeType(const std::string& mimeType) {
    if (mimeType.empty()) return false;
    static const char* const kRunnable[] = {
        "application/x-executable",
        "application/x-pie-executable",
        "application/x-sharedlib",
        "application/x-shellscript",
        "application/x-desktop",
        "application/x-ms-dos-executable",
        "application/x-msdownload",
        "application/vnd.microsoft.portable-executable",
        "application/x-msi",
        "application/x-bat",
        "application/x-ms-shortcut",
        "application/x-java-archive",
        "application/x-executable-script",
        "application/x-object",
    };
    const QMimeType type = QMimeDatabase().mimeTypeForName(QString::fromStdString(mimeType));
    return std::any_of(std::begin(kRunnable), std::end(kRunnable), [&](const char* runnable) {
        // The plain comparison still works for a name the database does not know, where type is
        // invalid and has no parents to follow.
        return mimeType == runnable || (type.isValid() && type.inherits(QString::fromLatin1(runnable)));
    });
}

QIcon IconOfExtension(const std::string& extension, int& width, int& height) {
    // The database matches whole file names, so ".pdf" is looked up as "file.pdf"; no such file
    // has to exist.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("file") + QString::fromStdString(extension),
                                                           QMimeDatabase::MatchExtension);
    if (type.isDefault()) return {};
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull()) return {};
    QSize largest;
    // A default QSize is -1 by -1 with a product of 1, so 16 by 16 (256) replaces it.
    for (const QSize& s : icon.availableSizes())
        if (s.width() * s.height() > largest.width() * largest.height()) largest = s;
    // An icon that lists no sizes leaves largest invalid; it is then asked what it would deliver
    // for 256 by 256.
    if (!largest.isValid()) largest = icon.actualSize(QSize(256, 256));
    width = largest.width();
    height = largest.height();
    return icon;
}

bool OpenWithDefaultApplication(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

bool OpenLocalFile(const std::string& path, const std::string& fragment) {
    const QString file = QString::fromStdString(path);
    if (!QFileInfo(file).isFile()) return false;
    QUrl url = QUrl::fromLocalFile(file);
    // Set apart from the path, so a # in the file name stays part of the name.
    if (!fragment.empty()) url.setFragment(QString::fromStdString(fragment));
    return QDesktopServices::openUrl(url);
}

bool IsDesktopAddress(const std::string& address) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    // A mailto address keeps its recipient in the path and has no host; "mailto:?subject=x" has an
    // empty path and is refused.
    if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool OpenAddress(const std::string& address) {
    if (!IsDesktopAddress(address)) return false;
    // Parsed in the same strict mode as the check, so the URL opened is the one that was accepted.
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
}

namespace {
// A file manager that has not answered by then is taken to be absent.
constexpr int kFileManagerTimeoutMs = 5000;

// Asks the desktop's file manager to show the file selected in its folder.
bool ShowItemInFileManager(const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Blocks the caller until a reply or the timeout; an error reply or a timeout is not a
    // ReplyMessage and gives false.
    return bus.call(call, QDBus::Block, kFileManagerTimeoutMs).type() == QDBusMessage::ReplyMessage;
}
}  // namespace

bool ShowInFolder(const std::string& path) {
    const QFileInfo file(QString::fromStdString(path));
    // The path is made absolute because the file manager is another process with its own working
    // directory.
    if (ShowItemInFileManager(file.absoluteFilePath())) return true;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()));
}

}  // namespace kiv::platform
