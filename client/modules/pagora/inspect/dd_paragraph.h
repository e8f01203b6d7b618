// The inspector's proxies of the paragraph at the caret: the designer window shows a TOIObject
// ("Стиль") whose properties read the paragraph style at the caret and, when changed, apply a
// paragraph style with the new values to the editor's selection. Its sub-objects TOIIndents and
// TOIInterval publish the indents and the line spacing.
//
// A proxy keeps a copy of the paragraph style it was given and a weak hold on the editor: once the
// editor goes, or the window sets no paragraph, the proxy lets go: its getters read defaults, its
// setters change nothing and IInspectable hides every property, so an inspector still showing the
// proxy never reaches a freed editor.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "modules/pagora/rt/RVStyle.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace pagora {

namespace rt {
class RtEditView;
}

class TOIRoot : public kiv::TImplements<kiv::TComponentWithInterface, kiv::IInspectable> {
    Q_OBJECT
public:
    // Line spacing: single, one and a half, double, in pixels, in percent.
    enum TInterval { it10, it15, it20, itPx, itPc };
    Q_ENUM(TInterval)

    explicit TOIRoot(QObject* owner = nullptr);
    ~TOIRoot() override;

    // The paragraph style at the caret, copied; nil lets go of it. Set on every proxy this one
    // owns too (recursively).
    const rt::TParaInfo* Paragraph() const;
    void SetParagraph(const rt::TParaInfo* paragraph);
    // The editor whose selection gets the applied styles (the designer's document editor), not
    // owned; nil lets go of it. Set on every proxy this one owns too.
    rt::RtEditView* Editor() const { return fEditor; }
    void SetEditor(rt::RtEditView* editor);

    // IInspectable: no name; "Якорь" for Checkpoint; Name and Tag hidden; every property read-only
    // while the editor's document is bound to a style library, hidden without a paragraph.
    std::string GetObjectName() override { return {}; }
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;
    QObject* GetPropObject(const std::string&) override { return nullptr; }

protected:
    // What a proxy reads of the paragraph and writes back as a whole.
    struct TSnapshot {
        int32_t alignment = rt::rvaLeft;
        int32_t firstIndent = 0, leftIndent = 0, rightIndent = 0;
        int32_t spaceBefore = 0, spaceAfter = 0;
        int32_t lineSpacing = 100;
        TInterval interval = it10;
    };
    // The paragraph's values; the interval type as IntervalType reads it. Defaults without one.
    TSnapshot Read();
    // The paragraph's interval type; notes whether the spacing is a custom one.
    TInterval IntervalType();
    // A paragraph style with the snapshot's values goes to the editor's selection: an equal style
    // of the sheet when there is one, else a new one; it becomes the proxy's paragraph. Nothing
    // without a paragraph or an editor.
    void Apply(const TSnapshot& snapshot);
    // Applies the paragraph with one of its values changed.
    void Change(int32_t TSnapshot::*value, int32_t to);
    // The editor's document takes its styles from a style library.
    bool BoundToLibrary() const;
    bool CustomInterval() const { return fCustInterv; }

private:
    bool fCustInterv = false;
    std::optional<rt::TParaInfo> fParagraph;
    QPointer<rt::RtEditView> fEditor;
};
using TInterval = TOIRoot::TInterval;

class TOIInterval : public TOIRoot {
    Q_OBJECT
    Q_PROPERTY(pagora::TOIRoot::TInterval IType READ GetIType WRITE SetIType)
    Q_PROPERTY(int Interval READ GetInterval WRITE SetInterval)
public:
    using TOIRoot::TOIRoot;

    TInterval GetIType();
    void SetIType(TInterval type);
    int GetInterval();
    void SetInterval(int value);

    // Adds the type names and "Интервал", "Тип"; Interval hidden unless the spacing is custom.
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;
};

class TOIIndents : public TOIRoot {
    Q_OBJECT
    Q_PROPERTY(bool FIndent READ GetFIndent WRITE SetFIndent)
    Q_PROPERTY(int LIndent READ GetLIndent WRITE SetLIndent)
    Q_PROPERTY(int RIndent READ GetRIndent WRITE SetRIndent)
    Q_PROPERTY(int TIndent READ GetTIndent WRITE SetTIndent)
    Q_PROPERTY(int BIndent READ GetBIndent WRITE SetBIndent)
public:
    using TOIRoot::TOIRoot;

    // A first-line indent is there (not 0); setting it makes it 50, clearing it 0.
    bool GetFIndent();
    void SetFIndent(bool value);
    int GetLIndent();
    void SetLIndent(int value);
    int GetRIndent();
    void SetRIndent(int value);
    // Space before and after the paragraph.
    int GetTIndent();
    void SetTIndent(int value);
    int GetBIndent();
    void SetBIndent(int value);

    void GetTranslations(kiv::TTranslationArray& translations) override;
};

class TOIObject : public TOIRoot {
    Q_OBJECT
    Q_PROPERTY(pagora::TOIObject::TRVAlignment Align READ GetAlign WRITE SetAlign)
    Q_PROPERTY(QObject* Indents READ GetIndents)
    Q_PROPERTY(QObject* Interval READ GetInterval)
    Q_PROPERTY(QString Checkpoint READ GetCheckpoint WRITE SetCheckpoint)
public:
    // The paragraph alignments the inspector offers, with the model's values.
    enum TRVAlignment { rvaLeft = rt::rvaLeft, rvaCenter = rt::rvaCenter, rvaRight = rt::rvaRight,
                        rvaJustify = rt::rvaJustify };
    Q_ENUM(TRVAlignment)

    explicit TOIObject(QObject* owner = nullptr);
    ~TOIObject() override;

    TRVAlignment GetAlign();
    void SetAlign(TRVAlignment align);
    // The sub-proxies, owned by this one.
    QObject* GetIndents() const;
    QObject* GetInterval() const;
    TOIIndents* Indents() const { return fIndents; }
    TOIInterval* IntervalProxy() const { return fInterval; }
    // The name of the checkpoint of the item at the caret, empty without one; a new name renames it
    // keeping its tag and its raise-event flag (nothing without a checkpoint).
    QString GetCheckpoint() const;
    void SetCheckpoint(const QString& name);

    // "Стиль"; adds the alignment names, "Отступы" and "Межстрочный интервал"; Checkpoint hidden
    // when the item at the caret has none.
    std::string GetObjectName() override;
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;

private:
    TOIIndents* const fIndents;
    TOIInterval* const fInterval;
};

}  // namespace pagora
