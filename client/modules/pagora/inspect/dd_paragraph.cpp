/*
 * Lets the inspector show and change a paragraph's style through a small tree of proxies:
 * TOIObject at the top, with TOIIndents and TOIInterval as its Qt children. SetEditor and
 * SetParagraph hand the editor and a copy of the style down that tree, and both must be given
 * before anything is shown. Getters take a snapshot with Read; setters change one value in such a
 * snapshot and pass it whole to Apply, which finds or adds a matching style in the sheet and
 * applies it. The flag fCustInterv, shared by reading and writing, remembers whether the line
 * spacing is a custom one.
 */
#include "modules/pagora/inspect/dd_paragraph.h"

#include "modules/pagora/model/dd_style.h"
#include "modules/pagora/rt/RVItem.h"
#include "modules/pagora/rtview/RtEditView.h"

namespace pagora {

namespace {

// The option flags of the proxies' properties.
constexpr uint32_t kHidden = 1;
constexpr uint32_t kReadOnly = 8;

// Percent spacings that are the three standard ones.
TInterval StandardInterval(int32_t percent, bool& standard) {
    standard = true;
    switch (percent) {
        case 100: return TOIRoot::it10;
        case 150: return TOIRoot::it15;
        case 200: return TOIRoot::it20;
        default: standard = false; return TOIRoot::itPc;
    }
}

}  // namespace

TOIRoot::TOIRoot(QObject* owner) : TImplements(owner) {}

TOIRoot::~TOIRoot() = default;

// Non-nil means that both the style and the editor are there, so code that has tested it may use
// the editor without a further check.
const rt::TParaInfo* TOIRoot::Paragraph() const { return fEditor && fParagraph ? &*fParagraph : nullptr; }

void TOIRoot::SetParagraph(const rt::TParaInfo* paragraph) {
    // The style is copied, so the proxy does not depend on how long the caller's pointer stays
    // valid.
    if (paragraph)
        fParagraph = *paragraph;
    else
        fParagraph.reset();
    // Reaches direct children only; each of them hands the style on to its own.
    for (TOIRoot* owned : findChildren<TOIRoot*>(Qt::FindDirectChildrenOnly)) owned->SetParagraph(paragraph);
}

void TOIRoot::SetEditor(rt::RtEditView* editor) {
    fEditor = editor;
    for (TOIRoot* owned : findChildren<TOIRoot*>(Qt::FindDirectChildrenOnly)) owned->SetEditor(editor);
}

void TOIRoot::GetTranslations(kiv::TTranslationArray& translations) {
    translations.push_back({"Checkpoint", "Якорь"});
}

void TOIRoot::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    // Flags are only ever added, so a subclass that calls this first can hide more but does not
    // reveal what is hidden here.
    if (!Paragraph() || propName == "Name" || propName == "Tag") options.flags |= kHidden;
    if (BoundToLibrary()) options.flags |= kReadOnly;
}

bool TOIRoot::BoundToLibrary() const {
    if (!fEditor || !fEditor->Editor()) return false;
    // The cast is made on the address, so a style sheet of another class gives nil and counts as
    // unbound; so does library number 0.
    const auto* style = dynamic_cast<const TDocumentStyle*>(&fEditor->Editor()->Style());
    return style && style->LibraryID() != 0;
}

TInterval TOIRoot::IntervalType() {
    const rt::TParaInfo* paragraph = Paragraph();
    if (!paragraph) return it10;
    TInterval result = paragraph->LineSpacingType == rt::rvlsSpaceBetween ? itPx : itPc;
    bool standard = false;
    const TInterval named = StandardInterval(paragraph->LineSpacing, standard);
    // A percent spacing of 150 reads as it15 unless fCustInterv is set; then it stays itPc, so
    // that someone who chose percentages and typed 150 is not switched to the named kind. A
    // spacing in pixels is never renamed: 100 pixels is itPx, not it10.
    if (!fCustInterv && standard && result == itPc) result = named;
    // Reading therefore has a side effect: the flag is brought in line with the kind just
    // returned.
    fCustInterv = result == itPx || result == itPc;
    return result;
}

TOIRoot::TSnapshot TOIRoot::Read() {
    TSnapshot snapshot;
    const rt::TParaInfo* paragraph = Paragraph();
    // Without a paragraph the snapshot keeps its defaults, and Apply drops it, having no paragraph
    // either.
    if (!paragraph) return snapshot;
    snapshot.alignment = paragraph->Alignment;
    snapshot.firstIndent = paragraph->FirstIndent;
    snapshot.leftIndent = paragraph->LeftIndent;
    snapshot.rightIndent = paragraph->RightIndent;
    snapshot.spaceBefore = paragraph->SpaceBefore;
    snapshot.spaceAfter = paragraph->SpaceAfter;
    snapshot.lineSpacing = paragraph->LineSpacing;
    snapshot.interval = IntervalType();
    return snapshot;
}

void TOIRoot::Apply(const TSnapshot& snapshot) {
    const rt::TParaInfo* paragraph = Paragraph();
    if (!paragraph || !fEditor->Editor()) return;
    // Starting from the full style keeps the attributes that the snapshot does not carry.
    rt::TParaInfo style = *paragraph;
    style.Alignment = snapshot.alignment;
    style.FirstIndent = snapshot.firstIndent;
    style.LeftIndent = snapshot.leftIndent;
    style.RightIndent = snapshot.rightIndent;
    style.SpaceBefore = snapshot.spaceBefore;
    style.SpaceAfter = snapshot.spaceAfter;
    // The three named kinds set the number themselves and pass over snapshot.lineSpacing; a typed
    // number counts only with itPx or itPc.
    switch (snapshot.interval) {
        case it10: style.LineSpacingType = rt::rvlsPercent, style.LineSpacing = 100; break;
        case it15: style.LineSpacingType = rt::rvlsPercent, style.LineSpacing = 150; break;
        case it20: style.LineSpacingType = rt::rvlsPercent, style.LineSpacing = 200; break;
        case itPx: style.LineSpacingType = rt::rvlsSpaceBetween, style.LineSpacing = snapshot.lineSpacing; break;
        case itPc: style.LineSpacingType = rt::rvlsPercent, style.LineSpacing = snapshot.lineSpacing; break;
    }
    // Set from the kind asked for, so itPc at 150 still reads as itPc next time.
    fCustInterv = snapshot.interval == itPx || snapshot.interval == itPc;
    // An equal style of the sheet serves; else the sheet gets one (with the edit, for undo).
    int32_t number = fEditor->Editor()->Style().FindSuchStyle(0, style);
    if (number < 0) number = fEditor->Editor()->AddParaStyle(style);
    fEditor->ApplyParaStyle(number);
    // The proxy takes up the style as it stands in the sheet, so the next Read shows what was
    // applied.
    SetParagraph(&fEditor->Editor()->Style().ParaStyles[static_cast<size_t>(number)]);
}

// Works for any int32_t field, named by a pointer to member. The other fields go back as they were
// read: changing an indent at 150 percent reads it15 and writes 150 percent again.
void TOIRoot::Change(int32_t TSnapshot::*value, int32_t to) {
    TSnapshot snapshot = Read();
    snapshot.*value = to;
    Apply(snapshot);
}

// ---- TOIInterval

TInterval TOIInterval::GetIType() { return Read().interval; }

// Change handles int32_t fields only, so the kind takes the same read, modify and apply path by
// hand. The flag that Read sets on the way is replaced in Apply by the kind given here.
void TOIInterval::SetIType(TInterval type) {
    TSnapshot snapshot = Read();
    snapshot.interval = type;
    Apply(snapshot);
}

int TOIInterval::GetInterval() { return Read().lineSpacing; }

void TOIInterval::SetInterval(int value) { Change(&TSnapshot::lineSpacing, value); }

void TOIInterval::GetTranslations(kiv::TTranslationArray& translations) {
    TOIRoot::GetTranslations(translations);
    translations.push_back({"it10", "Одинарный"});
    translations.push_back({"it15", "Полуторный"});
    translations.push_back({"it20", "Двойной"});
    translations.push_back({"itPx", "в пикселах ..."});
    translations.push_back({"itPc", "в процентах ..."});
    translations.push_back({"Interval", "Интервал"});
    translations.push_back({"IType", "Тип"});
}

void TOIInterval::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    TOIRoot::GetPropOptions(propName, options);
    if (propName != "Interval") return;
    IntervalType();  // decides whether the spacing is a custom one
    // A named kind fixes the spacing, which leaves no number to enter.
    if (!CustomInterval()) options.flags |= kHidden;
}

// ---- TOIIndents

bool TOIIndents::GetFIndent() { return Read().firstIndent != 0; }

// The property only tells whether there is an indent: 30 reads as true, and writing true makes it
// 50.
void TOIIndents::SetFIndent(bool value) { Change(&TSnapshot::firstIndent, value ? 50 : 0); }

int TOIIndents::GetLIndent() { return Read().leftIndent; }

void TOIIndents::SetLIndent(int value) { Change(&TSnapshot::leftIndent, value); }

int TOIIndents::GetRIndent() { return Read().rightIndent; }

void TOIIndents::SetRIndent(int value) { Change(&TSnapshot::rightIndent, value); }

int TOIIndents::GetTIndent() { return Read().spaceBefore; }

void TOIIndents::SetTIndent(int value) { Change(&TSnapshot::spaceBefore, value); }

int TOIIndents::GetBIndent() { return Read().spaceAfter; }

void TOIIndents::SetBIndent(int value) { Change(&TSnapshot::spaceAfter, value); }

void TOIIndents::GetTranslations(kiv::TTranslationArray& translations) {
    TOIRoot::GetTranslations(translations);
    translations.push_back({"LIndent", "Слева"});
    translations.push_back({"RIndent", "Справа"});
    translations.push_back({"TIndent", "Сверху"});
    translations.push_back({"BIndent", "Снизу"});
    translations.push_back({"FIndent", "Красная строка"});
}

// ---- TOIObject

TOIObject::TOIObject(QObject* owner) : TOIRoot(owner), fIndents(new TOIIndents(this)), fInterval(new TOIInterval(this)) {}

TOIObject::~TOIObject() = default;

// A plain cast, so the values of TRVAlignment must match the numbers the model keeps in Alignment.
TOIObject::TRVAlignment TOIObject::GetAlign() { return static_cast<TRVAlignment>(Read().alignment); }

void TOIObject::SetAlign(TRVAlignment align) { Change(&TSnapshot::alignment, align); }

QObject* TOIObject::GetIndents() const { return fIndents; }

QObject* TOIObject::GetInterval() const { return fInterval; }

QString TOIObject::GetCheckpoint() const {
    // The checkpoint belongs to the editor's current item, not to the style, so it is read from
    // the item each time and is not part of the snapshot.
    rt::TCustomRVItemInfo* item = Paragraph() ? Editor()->CurItem() : nullptr;
    return item && item->Checkpoint ? QString::fromStdString(item->Checkpoint->Name) : QString();
}

void TOIObject::SetCheckpoint(const QString& name) {
    rt::TCustomRVItemInfo* item = Paragraph() ? Editor()->CurItem() : nullptr;
    // This only renames: an item without a checkpoint does not get one.
    if (!item || !item->Checkpoint || !Editor()->Editor()) return;
    // The change is made on a copy and handed to the editor, so the item's own checkpoint is not
    // altered behind its back. The view is reformatted only if the editor accepts it.
    rt::TRVCheckpoint renamed = *item->Checkpoint;
    renamed.Name = name.toStdString();
    if (Editor()->Editor()->SetCheckpoint(renamed)) Editor()->Reformat();
}

std::string TOIObject::GetObjectName() { return "Стиль"; }

void TOIObject::GetTranslations(kiv::TTranslationArray& translations) {
    TOIRoot::GetTranslations(translations);
    translations.push_back({"rvaLeft", "По левому краю"});
    translations.push_back({"rvaCenter", "По центру"});
    translations.push_back({"rvaRight", "По правому краю"});
    translations.push_back({"rvaJustify", "По ширине"});
    translations.push_back({"Indents", "Отступы"});
    // Here the key names the property that opens the spacing proxy; in TOIInterval the same key
    // names the number, hence the different caption.
    translations.push_back({"Interval", "Межстрочный интервал"});
}

void TOIObject::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    TOIRoot::GetPropOptions(propName, options);
    if (propName == "Checkpoint") {
        rt::TCustomRVItemInfo* item = Paragraph() ? Editor()->CurItem() : nullptr;
        // Hidden in the same case in which SetCheckpoint would find nothing to rename.
        if (!item || !item->Checkpoint) options.flags |= kHidden;
    }
}

}  // namespace pagora
