/*
 * Answers a drop target's questions about formats from a one-entry enumerator and builds the file
 * list on the first read, which polls the descendant's preparation until it succeeds, fails or
 * runs out of time. The state field decides which calls are legal and whether a read waits,
 * answers at once or yields nothing. Success and failure both last until Clear, so later reads do
 * not prepare again.
 */
#include "rtl/tools/clipboard/DataObject.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QUrl>

#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {
// The preparation is asked again after this long.
constexpr int kPreparationStepMs = 100;
}  // namespace

const QString TDataObject::kFileListFormat = QStringLiteral("text/uri-list");

bool TDataObject::TFormatEnumerator::Next(int count, QString& format) {
    if (count != 1 || handedOut_) return false;
    format = kFileListFormat;
    handedOut_ = true;
    return true;
}

bool TDataObject::TFormatEnumerator::Skip(int count) const { return !handedOut_ && count <= 1; }

TDataObject::TDataObject() = default;

void TDataObject::AddFile(const std::string& path) {
    // Paths may still be added while preparing, so a PrepareFiles that appends them as it goes
    // stays within the rules.
    KIV_ASSERT_MSG(state_ == dsCollecting || state_ == dsPreparing, "IllegalStateException");
    fileNames_.push_back(path);
}

void TDataObject::Clear() {
    KIV_ASSERT_MSG(state_ == dsReady || state_ == dsFailed, "IllegalStateException");
    fileNames_.clear();
    state_ = dsCollecting;
}

QStringList TDataObject::formats() const {
    QStringList list;
    // A fresh enumerator on each call, so the format is listed every time; its second Next answers
    // false and ends the loop.
    TFormatEnumerator enumerator;
    for (QString format; enumerator.Next(1, format);) list << format;
    return list;
}

bool TDataObject::hasFormat(const QString& mimeType) const { return formats().contains(mimeType); }

QVariant TDataObject::retrieveData(const QString& mimeType, QMetaType) const {
    if (!hasFormat(mimeType)) return {};
    // Qt reads through a const object; the states belong to the data it asks for.
    QByteArray data = const_cast<TDataObject*>(this)->GetData();
    // A failed preparation or an empty list reads as an invalid QVariant, not as empty bytes.
    return data.isEmpty() ? QVariant() : QVariant(data);
}

QByteArray TDataObject::GetData() {
    if (state_ == dsFailed) return {};
    if (state_ != dsReady) {
        const QDeadlineTimer giveUp(limit_);
        try {
            while (!PrepareFiles()) {
                state_ = dsPreparing;
                // Tested only after a refused attempt, so even a limit of 0 gives the preparation
                // one try.
                if (giveUp.hasExpired()) {
                    PutFmt(TLogLevel::INFO, "IDataObject.GetData: the files were not ready in %lld ms",
                           static_cast<long long>(limit_.count()));
                    state_ = dsFailed;
                    return {};
                }
                // The drag holds the GUI thread meanwhile; its windows still repaint.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                QThread::msleep(kPreparationStepMs);
            }
        } catch (const Exception& e) {
            Put(TLogLevel::INFO, "IDataObject.GetData exception: " + e.Message());
            state_ = dsFailed;
            return {};
        }
        state_ = dsReady;
    }
    QByteArray list;
    for (const std::string& path : fileNames_)
        list += QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded() + "\r\n";
    return list;
}

}  // namespace kiv
