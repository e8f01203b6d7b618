// Live spelling of a document on the GUI thread: the words of the text items (the Wordizer's
// checkable words) are judged in slices run when the event loop is idle, each slice stopping once
// its time is up (kSliceNanos by the clock, which tests inject), between two words, so that a long
// paragraph is judged over several slices. Edited items are judged again first; a change of the
// document's structure starts over. A check that raises is logged once and switches live spelling
// off.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "modules/pagora/rt/RVData.h"
#include "rtl/intf/documents/document_intf.h"

namespace pagora::rt {

// A misspelled word: its item, the UTF-16 range in the item's text and the word as checked.
struct TRtMisspelling {
    TCustomRVData* list = nullptr;
    size_t item = 0;
    int32_t from = 0;
    int32_t length = 0;
    std::string word;  // UTF-8
};

class TRtLiveSpelling : public QObject {
    Q_OBJECT

public:
    static constexpr int64_t kSliceNanos = 5'000'000;
    // A monotonic clock in nanoseconds.
    using TClock = std::function<int64_t()>;
    // True when the word (UTF-8) is misspelled; it may raise.
    using TCheck = std::function<bool(const std::string& word)>;

    explicit TRtLiveSpelling(QObject* parent = nullptr);
    ~TRtLiveSpelling() override;

    // The document spelled (not owned); the results are dropped.
    void SetDocument(TCustomRVData* root);
    void SetCheck(TCheck check) { check_ = std::move(check); }
    void SetClock(TClock clock);
    void SetSliceNanos(int64_t nanos) { sliceNanos_ = nanos; }

    // Spells the whole document again from its start (live spelling on).
    void Start();
    // Live spelling off: no more slices, the results dropped.
    void Stop();
    bool Active() const { return active_; }
    // Every queued item was judged.
    bool Done() const { return !active_ || (!busy_ && cursor_.empty() && queue_.empty()); }
    // Slices run since Start.
    size_t SlicesRun() const { return slices_; }

    // The item's text changed: its words are judged again before the rest.
    void ItemChanged(TCustomRVData* list, size_t item);
    // Items were added or removed: the results are dropped and spelling starts over.
    void StructureChanged();
    // The word is right from now on: its marks go everywhere.
    void ValidateWord(const std::string& word);

    // The misspellings found so far, by list and item.
    std::vector<TRtMisspelling> Misspellings() const;
    size_t MisspellingCount() const;
    // The misspelling around the offset of the item; false when there is none.
    bool MisspellingAt(const TCustomRVData* list, size_t item, int32_t offset, TRtMisspelling& found) const;

    // Runs one slice now (the idle timer does it otherwise).
    void RunSlice();

signals:
    // The marks changed (after a slice that changed them, a validation or a restart).
    void marksChanged();
    // Every queued item was judged.
    void finished();

private:
    using TKey = std::pair<TCustomRVData*, size_t>;
    struct TFrame {
        TCustomRVData* list = nullptr;
        size_t item = 0;
    };
    // Takes up the item: its words are judged from the first.
    void Begin(const TKey& key);
    // Judges the current item's words until the slice's end; true when the item is done (its marks
    // put in place), false when time ran out or the check raised (live spelling is then off).
    bool SpellWords(int64_t start, bool& changed);
    // The next item of the document walk; false at the end.
    bool NextItem(TCustomRVData*& list, size_t& item);
    void Schedule();

    TCustomRVData* root_ = nullptr;
    TCheck check_;
    TClock clock_;
    int64_t sliceNanos_ = kSliceNanos;
    bool active_ = false;
    bool failureLogged_ = false;
    size_t slices_ = 0;
    std::vector<TFrame> cursor_;  // the document walk, a stack of lists (tables' cells inside)
    std::vector<TKey> queue_;     // items edited since they were judged
    std::map<TKey, std::vector<TRtMisspelling>> marks_;
    // The item being judged: its text, its checkable words, the next one and the misspellings so far.
    bool busy_ = false;
    TKey current_;
    std::u16string text_;
    std::vector<kiv::Wordizer::SpellWord> words_;
    size_t next_ = 0;
    std::vector<TRtMisspelling> found_;
    QTimer idle_;
};

}  // namespace pagora::rt
