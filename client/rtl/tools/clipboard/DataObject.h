// The data of a drag that carries files out of the client to the file manager or another program.
// The files need not exist when the drag starts: the first time the drop target asks for the
// data, the descendant's preparation is asked again and again until the files are in place. The
// one format offered is the file list (text/uri-list).
#pragma once

#include <QMimeData>
#include <chrono>
#include <string>
#include <vector>

namespace kiv {

class TDataObject : public QMimeData {
public:
    // Collecting files, preparing them (the preparation answered false at least once), ready, failed.
    enum TState { dsCollecting = 0, dsPreparing = 1, dsReady = 2, dsFailed = 3 };

    // Hands out the one offered format once per Reset.
    class TFormatEnumerator {
    public:
        // True with the format when asked for one entry that was not handed out yet.
        bool Next(int count, QString& format);
        // True when count entries (at most one, not handed out) can be skipped; marks nothing.
        bool Skip(int count) const;
        void Reset() { handedOut_ = false; }

    private:
        bool handedOut_ = false;
    };

    static const QString kFileListFormat;

    TDataObject();

    // Appends a full path; while collecting or preparing only.
    void AddFile(const std::string& path);
    // Forgets the paths and collects again; when ready or failed only.
    void Clear();
    TState State() const { return state_; }
    const std::vector<std::string>& FileNames() const { return fileNames_; }
    // The preparation is given up (the object fails) after this long; 10 minutes unless set.
    void SetPreparationLimit(std::chrono::milliseconds limit) { limit_ = limit; }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    // True when every file is in place.
    virtual bool PrepareFiles() = 0;
    // The file list once the files are ready; nothing for another format, when failed or with no
    // paths.
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QByteArray GetData();

    TState state_ = dsCollecting;
    std::vector<std::string> fileNames_;
    std::chrono::milliseconds limit_ = std::chrono::minutes(10);
};

}  // namespace kiv
