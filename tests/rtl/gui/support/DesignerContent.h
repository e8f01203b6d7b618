// What the tests of designers with content share: an autosave assistant with the kernel's contract
// (a private folder per test, one "<id>.node" file per node, the question answered by the test),
// a node storage that keeps the contents it is given with their stamps and refuses a stale stamp
// as the server does, a kernel handing both out and keeping the savepoint listeners, and a
// designer whose content is a list of texts.
#pragma once

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../../../support/NullNodesStorageOperations.h"
#include "../../../support/NullSessionOperations.h"
#include "FormsFixture.h"
#include "rtl/gui/designer/TopLevelDesignerForm.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

// A designer whose content is texts (tag 5 each); every Add is one change.
class TTextsDesigner : public TTopLevelNodeDesignerFormEx {
public:
    TTextsDesigner(QWidget* owner, const TDescriptor& d) : TTopLevelNodeDesignerFormEx(owner, d) {}

    std::vector<std::string> texts;
    std::vector<TSavingOptions> savedWith;
    uint32_t advChanges = 0;
    // The content bytes fail to load when this text is among them.
    std::string refuse;
    int writesToFail = 0;

    void Add(const std::string& text) {
        texts.push_back(text);
        IncModified();
    }
    void LoadContent(const std::vector<uint8_t>& Data) override {
        texts.clear();
        WithTaggedReader(Data, [&](TTaggedReader& r) {
            while (r.NextTag() == 5) {
                std::string t(r.CurrentTagSize(), '\0');
                r.GetRaw(t.data(), t.size());
                if (!refuse.empty() && t == refuse) throw DetailedException("Повреждённое содержимое");
                texts.push_back(t);
            }
        });
    }
    uint32_t GetAdvModChNo() override { return advChanges; }
    void SaveContent(TTaggedWriter& Writer, TSavingOptions Options) override {
        savedWith.push_back(Options);
        if (writesToFail > 0) {
            --writesToFail;
            throw DetailedException("Нет места на диске");
        }
        for (const std::string& t : texts) Writer.PutAnsi(5, t);
    }
};

namespace test {

inline std::vector<uint8_t> TextsContent(const std::vector<std::string>& texts) {
    TMemoryTaggedWriter w;
    for (const std::string& t : texts) w.PutAnsi(5, t);
    return w.ToByteArray();
}

// Local copies in a temporary folder; node records for GetNodeModificationTime come from times.
class TAutosaveDouble : public TImplements<TInterfacedObject, IAutosaveAssistant> {
public:
    struct Question {
        double fileTime, storedTime, node;
    };
    QTemporaryDir root;
    std::string version = "4.12.90";
    std::map<double, double> times;  // fresh content times of nodes
    std::vector<Question> questions;
    std::deque<bool> answers;  // true: the local copy (when empty)
    std::vector<double> deleted;
    bool folderFails = false;
    std::string base;  // another folder for the copies, when set

    std::string Folder() const { return (base.empty() ? root.path().toStdString() : base) + "/AUTOSAVE/srv"; }
    std::string PathOf(double node) const {
        return Folder() + "/" + QString::number(node, 'f', 0).toStdString() + ".node";
    }

    void CreateAutosaveFilePath(std::string& Folder_, std::string& Name, double NodeID) override {
        if (folderFails) throw DetailedException("Папка '" + Folder() + "' не может быть создана.");
        QDir().mkpath(QString::fromStdString(Folder()));
        ::chmod(Folder().c_str(), 0700);
        Folder_ = Folder();
        Name = QString::number(NodeID, 'f', 0).toStdString() + ".node";
    }
    bool LocalCopyExists(std::string& Folder_, std::string& Name, double NodeID) override {
        Folder_ = Folder();
        Name = QString::number(NodeID, 'f', 0).toStdString() + ".node";
        return QFile::exists(QString::fromStdString(PathOf(NodeID)));
    }
    bool GetNodeModificationTime(double& Time, double NodeID) override {
        auto it = times.find(NodeID);
        if (it == times.end()) return false;
        Time = it->second;
        return true;
    }
    void GetServerVersion(std::string& Version) override { Version = version; }
    void DeleteLocalCopy(double NodeID) override {
        deleted.push_back(NodeID);
        QFile::remove(QString::fromStdString(PathOf(NodeID)));
    }
    bool ShowLocalCopyConfirmForm(double, double) override {
        ADD_FAILURE() << "designers do not ask for forms";
        return false;
    }
    bool ShowLocalCopyConfirm(double FileTime, double StoredTime, double NodeID) override {
        questions.push_back({FileTime, StoredTime, NodeID});
        if (answers.empty()) return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    bool CopyExists(double node) const { return QFile::exists(QString::fromStdString(PathOf(node))); }
    std::vector<uint8_t> CopyBytes(double node) const {
        QFile f(QString::fromStdString(PathOf(node)));
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QByteArray b = f.readAll();
        return std::vector<uint8_t>(b.begin(), b.end());
    }
    void WriteCopy(double node, const std::vector<uint8_t>& bytes) {
        std::string folder, name;
        CreateAutosaveFilePath(folder, name, node);
        QFile f(QString::fromStdString(PathOf(node)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
};

class TErrorText : public TImplements<TInterfacedObject, IError> {
public:
    explicit TErrorText(std::string m) : message(std::move(m)) {}
    std::string message;
    const char* GetText() noexcept override { return message.c_str(); }
    const char* GetMessage() noexcept override { return message.c_str(); }
    const char* GetExtraText() noexcept override { return ""; }
    const char* GetDetailing() noexcept override { return ""; }
};

// Node contents with stamps; a write with a stamp that is not 0 and not the stored one is refused.
class TContentStorage : public kivtest::NullNodesStorageOperations<TImplements<TInterfacedObject, INodesStorage>> {
public:
    struct Stored {
        std::vector<uint8_t> bytes;
        int64_t stamp = 0;
    };
    std::map<double, Stored> nodes;
    std::vector<int64_t> writeStamps;
    // Writes go to this instead, when set (the kva tests).
    std::function<bool(double, int64_t&, const std::vector<uint8_t>&, std::string&)> write;

    bool GetContent(double nodeId, int64_t& stamp, std::vector<uint8_t>& bytes, IError** error,
                    uint32_t&) noexcept override {
        *error = nullptr;
        auto it = nodes.find(nodeId);
        if (it == nodes.end()) return false;
        stamp = it->second.stamp;
        bytes = it->second.bytes;
        return true;
    }
    bool SetContent(double nodeId, int64_t& stamp, const void* data, uint32_t size, IError** error) noexcept override {
        *error = nullptr;
        writeStamps.push_back(stamp);
        const auto* p = static_cast<const uint8_t*>(data);
        const std::vector<uint8_t> bytes(p, p + size);
        std::string refusal;
        if (write) {
            if (write(nodeId, stamp, bytes, refusal)) return true;
        } else {
            Stored& s = nodes[nodeId];
            if (stamp == 0 || stamp == s.stamp) {
                s.bytes = bytes;
                stamp = ++s.stamp;
                return true;
            }
            refusal = "Содержимое узла изменено другим пользователем";
        }
        *error = new TErrorText(refusal);
        (*error)->AddRef();
        return false;
    }
};

class TContentSession : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    ComPtr<TContentStorage> storage{new TContentStorage};
    void GetNodesStorage(INodesStorage** out) noexcept override {
        *out = storage.Get();
        storage->AddRef();
    }
};

class TDesignerKernel : public TFormsKernel {
public:
    ComPtr<TAutosaveDouble> assistant{new TAutosaveDouble};
    ComPtr<TContentSession> session{new TContentSession};
    std::vector<TSavepointListener> listeners;

    bool withoutAssistant = false;  // as the kernel is until it has one
    ComPtr<IAutosaveAssistant> GetAutosaveAssistant() override {
        return withoutAssistant ? nullptr : ComPtr<IAutosaveAssistant>(assistant.Get());
    }
    ComPtr<IKivoraSession> GetKivoraSession() override { return ComPtr<IKivoraSession>(session.Get()); }
    void RegisterSavepointListener(TSavepointListener l) override { listeners.push_back(l); }
    void UnregisterSavepointListener(TSavepointListener l) override { std::erase(listeners, l); }
    void MakeSavepoint() override {
        for (const TSavepointListener& l : std::vector<TSavepointListener>(listeners)) l();
    }
};

// The designers' clock, set by the test and restored when it goes.
class TDesignerClock {
public:
    TDesignerClock() {
        SetDesignerTickSource([this] { return now; });
    }
    ~TDesignerClock() { SetDesignerTickSource({}); }
    uint32_t now = 5000;
};

}  // namespace test
}  // namespace kiv
