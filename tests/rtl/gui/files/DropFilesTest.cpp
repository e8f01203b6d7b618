/*
 * Drives TDropFiles with made-up drags and checks which mode it picks, which files it lists and
 * when their bytes are read. Most tests fill a mime object, pass it through EnterAndDrop and then
 * read the list by Count and GetScriptFileObject; others come in through the script property
 * resolver, through Qt events sent to a widget, or through the clipboard. Enter goes before drop,
 * as the mode is already set when enter returns. The fixture first brings up the Qt application,
 * which widgets, events and the clipboard need.
 */
#include "rtl/gui/files/DropFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <functional>

#include "../../../QtTestApp.h"
#include "rtl/script/BinaryObject.h"

namespace kiv {
namespace {

// A drag source that hands out its contents only when asked, as a mail client does, and records
// the formats it was asked for.
class TRecordingMime final : public QMimeData {
public:
    // Kept beside the hash because QHash has no order of its own; formats() must answer in the
    // order of the Offer calls.
    QStringList offered;
    // Mutable because Qt declares retrieveData const, and that is where the requests are recorded.
    mutable QStringList asked;
    QHash<QString, QByteArray> values;

    void Offer(const QString& format, QByteArray bytes) {
        offered << format;
        values[format] = std::move(bytes);
    }
    QStringList formats() const override { return offered; }
    bool hasFormat(const QString& f) const override { return offered.contains(f); }

protected:
    // QMimeData's own getters fetch through this call, so a read of the contents leaves an entry
    // in asked. A format that was not offered gives an empty byte array, not an invalid QVariant.
    QVariant retrieveData(const QString& f, QMetaType) const override {
        asked << f;
        return values.value(f);
    }
};

ComPtr<TDropFiles> NewDropFiles() { return ComPtr<TDropFiles>(new TDropFiles); }

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Enter, then drop with copy offered; the drop's result.
bool EnterAndDrop(TDropFiles& d, const QMimeData& data) {
    // Move is offered as well, so the check after enter proves that the action was narrowed to
    // copy and not just left alone.
    Qt::DropActions effect = Qt::CopyAction | Qt::MoveAction;
    // A false result can thus mean a refusal at enter or a failed drop; callers that care check
    // Mode or Count afterwards.
    if (!d.DropTargetDragEnter(&data, effect)) return false;
    EXPECT_EQ(effect, Qt::CopyAction);
    effect = Qt::CopyAction;
    return d.DropTargetDrop(&data, effect);
}

// The file is closed when f goes out of scope, so its bytes are on disk for the caller. WriteOnly
// truncates, so a second call with the same name replaces the contents.
QString WriteFile(const QTemporaryDir& dir, const QString& name, QByteArray bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

class DropFilesTest : public ::testing::Test {
protected:
    void SetUp() override { testing::App(); }
};

TEST_F(DropFilesTest, TheModeFollowsWhatTheDragOffersAndMoveOnlyIsRefused) {
    // The expected mode also gives the expected answer: dfmNone stands for a refusal by enter,
    // over and drop alike.
    struct Case {
        const char* name;
        QStringList formats;
        bool withImage;
        Qt::DropActions effects;
        TDropFilesMode mode;
    };
    const QString desc = kFileDescriptorFormat, cont = kFileContentsFormat;
    const Case cases[] = {
        {"contents with their names", {desc, cont}, false, Qt::CopyAction, TDropFilesMode::dfmContent},
        {"names without contents", {desc}, false, Qt::CopyAction, TDropFilesMode::dfmNone},
        {"a file list wins over contents",
         {desc, cont, "text/uri-list"},
         false,
         Qt::CopyAction,
         TDropFilesMode::dfmDrop},
        {"a file list", {"text/uri-list"}, false, Qt::CopyAction | Qt::MoveAction, TDropFilesMode::dfmDrop},
        {"move only", {"text/uri-list"}, false, Qt::MoveAction, TDropFilesMode::dfmNone},
        {"an image with DropWithImage", {"image/png"}, true, Qt::CopyAction, TDropFilesMode::dfmImage},
        {"an image without DropWithImage", {"image/png"}, false, Qt::CopyAction, TDropFilesMode::dfmNone},
        {"plain text", {"text/plain"}, true, Qt::CopyAction, TDropFilesMode::dfmNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingMime data;
        // One byte "x" is no picture, yet the image/png case must still be accepted at enter, so
        // the mode cannot depend on whether the image decodes.
        for (const QString& f : c.formats) data.Offer(f, "x");
        auto d = NewDropFiles();
        d->SetDropWithImage(c.withImage);
        Qt::DropActions effect = c.effects;
        EXPECT_EQ(d->DropTargetDragEnter(&data, effect), c.mode != TDropFilesMode::dfmNone);
        EXPECT_EQ(d->Mode(), c.mode);
        // The action becomes copy even for a refused drag such as plain text, so acceptance has to
        // be read from the return value. With move only there is no copy to narrow to, and the
        // action is not checked.
        if (c.effects.testFlag(Qt::CopyAction)) {
            EXPECT_EQ(effect, Qt::CopyAction);
        }
        // DropTargetDragOver gets no mime data, so its answer has to come from what enter left
        // behind.
        Qt::DropActions over = c.effects;
        EXPECT_EQ(d->DropTargetDragOver(over), c.mode != TDropFilesMode::dfmNone);
        Qt::DropActions drop = c.effects;
        // A drop that follows a refused enter must fail too. The accepted modes are left to other
        // tests, as the "x" bytes here are no real file list or image.
        if (c.mode == TDropFilesMode::dfmNone) {
            EXPECT_FALSE(d->DropTargetDrop(&data, drop));
        }
    }
}

TEST_F(DropFilesTest, ContentsAreAskedByPositionAndASingleOneWithMinusOne) {
    struct Case {
        QByteArray names;
        QStringList expectedAsked;
    };
    // Names are split at line feeds: three names ask for positions 0, 1 and 2 in that order, while
    // one name asks with -1 instead of 0.
    const Case cases[] = {
        {"a.txt\nb.txt\nc.txt", {ContentFormat(0), ContentFormat(1), ContentFormat(2)}},
        {"only.txt", {ContentFormat(-1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.toStdString());
        TRecordingMime data;
        data.Offer(kFileDescriptorFormat, c.names);
        data.Offer(kFileContentsFormat, "single");
        // The numbered contents are offered in the single-name case as well, so asking with -1
        // there is a choice and not the lack of anything else.
        for (int i = 0; i < 3; ++i) data.Offer(ContentFormat(i), "content " + QByteArray::number(i));
        auto d = NewDropFiles();
        ASSERT_TRUE(EnterAndDrop(*d, data));
        // The names have to be read too, and how often does not matter here. What remains is
        // compared whole, so a content asked for twice or out of order fails.
        data.asked.removeAll(kFileDescriptorFormat);
        EXPECT_EQ(data.asked, c.expectedAsked);
        ASSERT_EQ(d->Count(), c.expectedAsked.size());
        if (d->Count() == 1) {
            EXPECT_EQ(d->GetScriptFileObject(0)->Name(), "only.txt");
            // "single" was offered under kFileContentsFormat, so that is the format that position
            // -1 stands for.
            EXPECT_EQ(d->GetScriptFileObject(0)->RawData(), Bytes("single"));
        } else {
            EXPECT_EQ(d->GetScriptFileObject(2)->Name(), "c.txt");
            EXPECT_EQ(d->GetScriptFileObject(2)->RawData(), Bytes("content 2"));
        }
    }
}

TEST_F(DropFilesTest, ContentNamesBecomeSafeBaseNamesOfAtMost260Characters) {
    TRecordingMime data;
    // The first name keeps its last component only. The second is 304 characters long and is cut
    // at 260, which takes the ".txt" with it.
    data.Offer(kFileDescriptorFormat, "../../etc/passwd\n" + QByteArray(300, 'n') + ".txt");
    // This format is enough for enter to accept the drag, but two names ask for positions 0 and 1,
    // which are not offered. The drop still succeeds and the entries stay, with empty bytes.
    data.Offer(kFileContentsFormat, "");
    auto d = NewDropFiles();
    ASSERT_TRUE(EnterAndDrop(*d, data));
    ASSERT_EQ(d->Count(), 2);
    EXPECT_EQ(d->GetScriptFileObject(0)->Name(), "passwd");
    EXPECT_EQ(d->GetScriptFileObject(1)->Name(), std::string(260, 'n'));
    EXPECT_TRUE(d->GetScriptFileObject(1)->RawData().empty()) << "no content was offered for it";
}

TEST_F(DropFilesTest, AFileListKeepsPlainFilesOnlyAndReadsThemOnDemand) {
    QTemporaryDir dir;
    // A deep folder: the name is what is kept, not the start of the path.
    QString deep = "d";
    // 30 levels of 22 characters give a folder path of more than 660 characters, far beyond the
    // 260 kept of a name.
    for (int i = 0; i < 30; ++i) deep += "/folder-of-some-length";
    ASSERT_TRUE(QDir(dir.path()).mkpath(deep));
    const QString file = WriteFile(dir, deep + "/report.txt", "first");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    // The link leads to the very file that is listed, so following it would raise the count to 2.
    ASSERT_EQ(::symlink(file.toLocal8Bit().constData(), dir.filePath("link.txt").toLocal8Bit().constData()), 0);
    QMimeData data;
    // Of the five addresses the folder, the link, the missing path and the web address are dropped
    // without failing the whole drop.
    data.setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(dir.filePath("folder")),
                  QUrl::fromLocalFile(dir.filePath("link.txt")), QUrl::fromLocalFile(dir.filePath("missing")),
                  QUrl("https://example.org/x.txt")});
    auto d = NewDropFiles();
    ASSERT_TRUE(EnterAndDrop(*d, data));
    ASSERT_EQ(d->Count(), 1);
    TScriptFileContent* f = d->GetScriptFileObject(0);
    EXPECT_EQ(f->Name(), "report.txt");
    WriteFile(dir, deep + "/report.txt", "changed");
    EXPECT_EQ(f->RawData(), Bytes("changed")) << "read when asked, not at the drop";
    // An index just past the end or below zero gives null, not an error.
    EXPECT_EQ(d->GetScriptFileObject(1), nullptr);
    EXPECT_EQ(d->GetScriptFileObject(-1), nullptr);
}

TEST_F(DropFilesTest, AnUnreadableOrOversizeFileGivesEmptyBytes) {
    QTemporaryDir dir;
    const QString big = dir.filePath("big.bin");
    // Lengthens the one-byte file to the first size over the limit. The added part reads as zeros,
    // so an empty result can only come from the size check.
    ASSERT_EQ(::truncate(WriteFile(dir, "big.bin", "x").toLocal8Bit().constData(), kMaxDroppedContent + 1), 0);
    const QString gone = WriteFile(dir, "gone.txt", "bytes");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(big), QUrl::fromLocalFile(gone)});
    auto d = NewDropFiles();
    ASSERT_TRUE(EnterAndDrop(*d, data));
    // Size is no reason to leave a file out of the list; it counts when the bytes are read.
    ASSERT_EQ(d->Count(), 2);
    EXPECT_TRUE(d->GetScriptFileObject(0)->RawData().empty());
    // Removed after the drop, so the failure happens inside RawData, which must answer with no
    // bytes.
    QFile::remove(gone);
    EXPECT_TRUE(d->GetScriptFileObject(1)->RawData().empty());
}

TEST_F(DropFilesTest, AnImageDropIsSavedAsGifOrPng) {
    QImage red(4, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    struct Case {
        QString format;
        QByteArray bytes;
        std::string name;
    };
    // The GIF bytes are only a header and dots and could not be decoded, so that case passes only
    // if they are handed on untouched.
    const Case cases[] = {{"image/gif", "GIF89a...", "clip.gif"}, {"image/png", png, "clip.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingMime data;
        data.Offer(c.format, c.bytes);
        auto d = NewDropFiles();
        d->SetDropWithImage(true);
        ASSERT_TRUE(EnterAndDrop(*d, data));
        ASSERT_EQ(d->Count(), 1);
        EXPECT_EQ(d->GetScriptFileObject(0)->Name(), c.name);
        const std::vector<uint8_t> raw = d->GetScriptFileObject(0)->RawData();
        if (c.name == "clip.gif") {
            EXPECT_EQ(raw, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        } else {
            // The PNG is compared by size and pixel, since encoding the same picture again may
            // give other bytes.
            const QImage back = QImage::fromData(raw.data(), static_cast<int>(raw.size()), "PNG");
            EXPECT_EQ(back.size(), QSize(4, 3));
            EXPECT_EQ(back.pixel(1, 1), QColor(Qt::red).rgb());
        }
    }
    TRecordingMime broken;
    broken.Offer("image/png", "not a picture");
    auto d = NewDropFiles();
    d->SetDropWithImage(true);
    EXPECT_FALSE(EnterAndDrop(*d, broken));
    EXPECT_EQ(d->Count(), 0) << "a failure leaves an empty list";
}

TEST_F(DropFilesTest, TheListLastsUntilTheNextEnterOrLeave) {
    TRecordingMime data;
    data.Offer(kFileDescriptorFormat, "a\nb");
    data.Offer(kFileContentsFormat, "");
    // The first round ends the list by a new drag that is refused, the second by a leave. Either
    // way the list must outlive the drop itself.
    for (bool viaLeave : {false, true}) {
        auto d = NewDropFiles();
        ASSERT_TRUE(EnterAndDrop(*d, data));
        EXPECT_EQ(d->Count(), 2);
        if (viaLeave) {
            EXPECT_TRUE(d->DropTargetDragLeave());
        } else {
            TRecordingMime text;
            text.Offer("text/plain", "x");
            Qt::DropActions effect = Qt::CopyAction;
            // Even a refused enter clears the files and mode of the drop before it.
            EXPECT_FALSE(d->DropTargetDragEnter(&text, effect));
        }
        EXPECT_EQ(d->Count(), 0);
        EXPECT_EQ(d->Mode(), TDropFilesMode::dfmNone);
    }
}

TEST_F(DropFilesTest, ScriptsReachTheFilesThroughThePropertyResolver) {
    TRecordingMime data;
    data.Offer(kFileDescriptorFormat, "a.bin\nb.bin");
    data.Offer(kFileContentsFormat, "");
    data.Offer(ContentFormat(0), "AA");
    data.Offer(ContentFormat(1), "BBB");
    auto d = NewDropFiles();
    ASSERT_TRUE(EnterAndDrop(*d, data));
    IPropertyResolver* resolver = d.Get();
    TJavaScriptVar v;
    // On the list object a property index is the position of a file, so 1 is "b.bin".
    resolver->GetPropValue(1, v);
    ASSERT_EQ(v.var_type, jvkObject);
    ComPtr<IPropertyResolver> file = v.object_value.As<IPropertyResolver>();
    ASSERT_TRUE(file);
    EXPECT_EQ(file.Get(), static_cast<IPropertyResolver*>(d->GetScriptFileObject(1))) << "kept with the entry";
    TJavaScriptVar outside;
    // Two files have indexes 0 and 1; the first index past them leaves the value empty.
    resolver->GetPropValue(2, outside);
    EXPECT_EQ(outside.var_type, jvkEmpty);

    TResovleInfo info;
    // Scripts reach a property in two steps: the name is resolved to an index, then the value is
    // read by that index.
    file->ResolveProp(u"Name", info);
    ASSERT_EQ(info.kind, rkProperty);
    TJavaScriptVar name;
    file->GetPropValue(info.prop_index, name);
    EXPECT_EQ(name.string_value, "b.bin");
    file->ResolveProp(u"RawData", info);
    ASSERT_EQ(info.kind, rkProperty);
    TJavaScriptVar raw;
    file->GetPropValue(info.prop_index, raw);
    EXPECT_EQ(raw.var_type, jvkTaggedObject);
    EXPECT_EQ(raw.tagged_jso, Bytes("BBB"));
    file->ResolveProp(u"content", info);
    EXPECT_EQ(info.kind, rkMethod);
    d->ResolveProp(u"fileCount", info);
    EXPECT_EQ(info.kind, rkMethod);
    // info still holds rkMethod from the line before, so the resolver has to write rkNone itself
    // for an unknown name.
    d->ResolveProp(u"Count", info);
    EXPECT_EQ(info.kind, rkNone) << "the list resolves no names of its own";
}

TEST_F(DropFilesTest, AFileManagerDropOnTheControlListsTheFiles) {
    QTemporaryDir dir;
    const QString a = WriteFile(dir, "a.txt", "A"), b = WriteFile(dir, "b.txt", "B");
    QWidget control;
    auto d = NewDropFiles();
    // Attaching must switch acceptDrops on, because Qt delivers no drags to a widget without it.
    d->AttachTo(&control);
    EXPECT_TRUE(control.acceptDrops());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    QDragEnterEvent enter({5, 5}, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    // sendEvent handles the event before it returns, so acceptance and the chosen action can be
    // read at once.
    QApplication::sendEvent(&control, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop({5, 5}, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&control, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_EQ(d->Count(), 2);
    EXPECT_EQ(d->GetScriptFileObject(0)->Name(), "a.txt");
    EXPECT_EQ(d->GetScriptFileObject(1)->RawData(), Bytes("B"));

    // The same files with move alone are refused, and that enter also empties the list of the drop
    // before.
    QDragEnterEvent moveOnly({5, 5}, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&control, &moveOnly);
    EXPECT_FALSE(moveOnly.isAccepted());
    EXPECT_EQ(d->Count(), 0);
}

TEST_F(DropFilesTest, TheClipboardOffersFilesAsAListOfUrlsOrNamedContents) {
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        bool expected;
    };
    // /tmp/a.txt is not created here: the answer follows the kind of data on the clipboard, and
    // plain text that looks like a path does not count.
    const Case cases[] = {
        {"a file list", [](QMimeData& d) { d.setUrls({QUrl::fromLocalFile("/tmp/a.txt")}); }, true},
        {"named contents",
         [](QMimeData& d) {
             d.setData(kFileDescriptorFormat, "a.txt");
             d.setData(kFileContentsFormat, "A");
         },
         true},
        {"names alone", [](QMimeData& d) { d.setData(kFileDescriptorFormat, "a.txt"); }, false},
        {"text", [](QMimeData& d) { d.setText("/tmp/a.txt"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clipboard takes ownership of the object, so each case needs a new one and none is
        // deleted here.
        auto* data = new QMimeData;
        c.fill(*data);
        QGuiApplication::clipboard()->setMimeData(data);
        EXPECT_EQ(DropFilesInClipboard(), c.expected);
    }
}

}  // namespace
}  // namespace kiv
