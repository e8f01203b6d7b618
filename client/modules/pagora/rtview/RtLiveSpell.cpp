/*
 * Finds misspelled words a little at a time on an idle timer and keeps them by item. RunSlice
 * takes its work in a fixed order: the item in hand, the queue of edited items, then a stack-based
 * walk through the document and its table cells. Begin splits one item into words; SpellWords
 * judges them and puts the marks in place after the last one. Queue, walk and marks refer to lists
 * by raw pointer and to items by index, so SetDocument or StructureChanged must follow whenever
 * those stop being valid.
 */
#include "modules/pagora/rtview/RtLiveSpell.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "modules/pagora/rt/RVTable.h"
#include "modules/pagora/rt/RtEdit.h"
#include "rtl/tools/errors/SysLog.h"

namespace pagora::rt {

namespace {

int64_t SteadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TRtLiveSpelling::TRtLiveSpelling(QObject* parent) : QObject(parent), clock_(SteadyNanos) {
    // A zero interval runs the slice whenever the event loop has nothing else to do.
    idle_.setInterval(0);
    connect(&idle_, &QTimer::timeout, this, &TRtLiveSpelling::RunSlice);
}

TRtLiveSpelling::~TRtLiveSpelling() = default;

void TRtLiveSpelling::SetDocument(TCustomRVData* root) {
    root_ = root;
    marks_.clear();
    queue_.clear();
    cursor_.clear();
    busy_ = false;
    if (active_) Start();
}

void TRtLiveSpelling::SetClock(TClock clock) { clock_ = clock ? std::move(clock) : TClock(SteadyNanos); }

void TRtLiveSpelling::Start() {
    // Needs both a document and a check, so SetCheck has to come before Start; lacking either, the
    // old results still go and Schedule stops the timer.
    active_ = root_ != nullptr && static_cast<bool>(check_);
    marks_.clear();
    queue_.clear();
    cursor_.clear();
    busy_ = false;
    slices_ = 0;
    if (active_) cursor_.push_back({root_, 0});
    emit marksChanged();
    Schedule();
}

void TRtLiveSpelling::Stop() {
    active_ = false;
    idle_.stop();
    cursor_.clear();
    queue_.clear();
    busy_ = false;
    if (!marks_.empty()) {
        marks_.clear();
        emit marksChanged();
    }
}

void TRtLiveSpelling::ItemChanged(TCustomRVData* list, size_t item) {
    if (!active_) return;
    const TKey key{list, item};
    // The item in hand changed under it: it is judged again from its first word.
    if (busy_ && current_ == key) busy_ = false;
    // An item waits in the queue once however often it is edited; its old marks stay until it has
    // been judged again.
    if (std::find(queue_.begin(), queue_.end(), key) == queue_.end()) queue_.push_back(key);
    Schedule();
}

void TRtLiveSpelling::StructureChanged() {
    if (active_) Start();
}

void TRtLiveSpelling::ValidateWord(const std::string& word) {
    bool changed = false;
    for (auto it = marks_.begin(); it != marks_.end();) {
        const size_t before = it->second.size();
        std::erase_if(it->second, [&](const TRtMisspelling& m) { return m.word == word; });
        changed = changed || it->second.size() != before;
        // An item left without marks leaves the map, which keeps the rule that an entry holds at
        // least one mark.
        it = it->second.empty() ? marks_.erase(it) : std::next(it);
    }
    if (changed) emit marksChanged();
}

// Items come in the map's key order, by list address and then by index, which need not be the
// order of the document.
std::vector<TRtMisspelling> TRtLiveSpelling::Misspellings() const {
    std::vector<TRtMisspelling> out;
    for (const auto& [key, list] : marks_) out.insert(out.end(), list.begin(), list.end());
    return out;
}

size_t TRtLiveSpelling::MisspellingCount() const {
    size_t n = 0;
    for (const auto& [key, list] : marks_) n += list.size();
    return n;
}

bool TRtLiveSpelling::MisspellingAt(const TCustomRVData* list, size_t item, int32_t offset, TRtMisspelling& found) const {
    auto it = marks_.find({const_cast<TCustomRVData*>(list), item});
    if (it == marks_.end()) return false;
    // Both ends count, so a caret right behind the word still finds it: a word at 4 with length 3
    // answers to offsets 4 to 7.
    for (const TRtMisspelling& m : it->second)
        if (offset >= m.from && offset <= m.from + m.length) {
            found = m;
            return true;
        }
    return false;
}

void TRtLiveSpelling::Schedule() {
    if (active_ && !Done()) {
        if (!idle_.isActive()) idle_.start();
    } else {
        idle_.stop();
    }
}

bool TRtLiveSpelling::NextItem(TCustomRVData*& list, size_t& item) {
    while (!cursor_.empty()) {
        TFrame& top = cursor_.back();
        if (top.item >= top.list->ItemCount()) {
            cursor_.pop_back();
            continue;
        }
        list = top.list;
        // Stepped past before the cells are pushed: a push may move the stack's storage and leave
        // top dangling, and the table must not be met again after its cells.
        item = top.item++;
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(&list->Item(item))) {
            // The cells come right after their table, in reverse so the first is walked first.
            for (size_t r = table->RowCount(); r-- > 0;)
                for (size_t c = table->ColCount(); c-- > 0;)
                    if (TRVTableCellData* cell = table->Cell(r, c)) cursor_.push_back({cell, 0});
            continue;
        }
        return true;
    }
    return false;
}

void TRtLiveSpelling::Begin(const TKey& key) {
    busy_ = true;
    current_ = key;
    text_.clear();
    words_.clear();
    found_.clear();
    next_ = 0;
    // With no words to judge, SpellWords finishes the item at once and erases the marks it had;
    // the same goes for items that are not text.
    if (key.second >= key.first->ItemCount()) return;
    const TCustomRVItemInfo& it = key.first->Item(key.second);
    if (!it.IsTextLike() || it.StyleNo < 0) return;
    text_ = TRtEditor::ItemText(it);
    std::vector<kiv::Wordizer::Word> words;
    // The words point into text_, and SpellWords takes their offsets from it, so it must stay
    // unchanged until the item is done.
    kiv::Wordizer::WordizeText(text_, false, words);
    kiv::Wordizer::SpellCheckableWords(words, words_);
}

bool TRtLiveSpelling::SpellWords(int64_t start, bool& changed) {
    for (; next_ < words_.size(); ++next_) {
        // The time is looked at between words only; next_ stays where it is, so the next slice
        // goes on with this very word.
        if (clock_() - start >= sliceNanos_) return false;
        const kiv::Wordizer::SpellWord& entry = words_[next_];
        if (entry.spell.empty()) continue;
        bool wrong = false;
        try {
            wrong = check_(entry.spell);
        } catch (const std::exception& e) {
            if (!failureLogged_) kiv::PutException(e);
            failureLogged_ = true;
            Stop();
            return false;
        } catch (...) {
            if (!failureLogged_) kiv::PutException();
            failureLogged_ = true;
            Stop();
            return false;
        }
        if (wrong)
            found_.push_back({current_.first, current_.second, static_cast<int32_t>(entry.word.start - text_.data()),
                              static_cast<int32_t>(entry.word.length), entry.spell});
    }
    busy_ = false;
    auto old = marks_.find(current_);
    // The marks are replaced only here, so a half-judged item keeps its old ones; an item without
    // errors loses its entry instead of keeping an empty list.
    if (found_.empty()) {
        if (old != marks_.end()) {
            marks_.erase(old);
            changed = true;
        }
    } else {
        marks_[current_] = std::move(found_);
        changed = true;
    }
    found_.clear();
    return true;
}

void TRtLiveSpelling::RunSlice() {
    if (!active_) {
        idle_.stop();
        return;
    }
    ++slices_;
    const int64_t start = clock_();
    bool changed = false;
    // The item in hand, then the edited items, then the walk, until the slice's time is up.
    while (true) {
        if (!busy_) {
            TKey key;
            if (!queue_.empty()) {
                key = queue_.front();
                queue_.erase(queue_.begin());
            } else if (!NextItem(key.first, key.second)) {
                break;
            }
            Begin(key);
        }
        if (!SpellWords(start, changed)) break;
    }
    // A check that raised has already gone through Stop, which sends its own signal, so finished()
    // must not follow.
    if (!active_) return;
    if (changed) emit marksChanged();
    if (Done()) {
        idle_.stop();
        emit finished();
    }
}

}  // namespace pagora::rt
