// What the editor's suites share: a small style library, a spell checker, the keys a test
// presses, the document's stored bytes, its first table and a paste run to its end.
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "modules/pagora/editor/document_core.h"
#include "modules/pagora/model/dd_style.h"
#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/style/dd_doc_style_nodes.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/objects/ZvSystem.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace pagora::test {

inline void Key(QWidget& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&w, &press);
}

inline void Type(QWidget& w, const QString& text) {
    for (QChar ch : text) Key(w, ch == u' ' ? Qt::Key_Space : 0, Qt::NoModifier, QString(ch));
}

inline std::vector<uint8_t> Saved(TDocumentCore& core) {
    kiv::TMemoryTaggedWriter writer;
    core.SaveDocument(writer, false);
    return writer.ToByteArray();
}

inline TDocumentTable* TableOf(TDocumentCore& core) {
    for (const auto& item : core.Document().Items().Items())
        if (auto* found = dynamic_cast<TDocumentTable*>(item.get())) return found;
    return nullptr;
}

// The clipboard's data put and the deferred step of a paste run.
inline void PasteNow(TDocumentCore& core, std::unique_ptr<QMimeData> data = {}) {
    if (data) QApplication::clipboard()->setMimeData(data.release());
    core.Paste();
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
}

// The library of node 42: one paragraph style "Абзац" holding, with link, a bold text style
// "Текст" and a hyperlink style "Переход", and with withQuote a second paragraph style "Цитата";
// the libraries of other nodes are empty.
struct TSmallLibrary {
    int32_t para = 0, link = 0, quote = 0;
    bool withQuote = false;

    TDocumentStyle::TLibraryLoader Loader(bool withLink) {
        return [this, withLink](double id) {
            auto root = std::make_unique<style::TRootNode>(id);
            if (id != 42) return root;
            root->CanModify = true;
            auto* p = static_cast<style::TParaStyleNode*>(root->AddNode(style::kParaStyleType));
            p->SetDescription("Абзац");
            auto* text = static_cast<style::TFontStyleNode*>(p->AddNode(style::kFontStyleType));
            text->SetDescription("Текст");
            text->Font().SetBold(style::TBoolean::bTrue);
            para = p->ID();
            link = 0;
            if (withLink) {
                auto* l = static_cast<style::TFontStyleNode*>(p->AddNode(style::kFontStyleType));
                l->SetDescription("Переход");
                l->SetJump(style::TBoolean::bTrue);
                link = l->ID();
            }
            if (withQuote) {
                auto* q = static_cast<style::TParaStyleNode*>(root->AddNode(style::kParaStyleType));
                q->SetDescription("Цитата");
                quote = q->ID();
            }
            root->CanModify = false;
            return root;
        };
    }
};

inline int32_t TextStyleOfNode(const rt::TRVStyle& sheet, int32_t node) {
    for (size_t i = 0; i < sheet.TextStyles.size(); ++i)
        if (sheet.TextStyles[i].BaseStyleNo == node) return static_cast<int32_t>(i);
    return -1;
}

// Suggests its words for any word and keeps what is added to its user dictionary.
class TSuggestingChecker : public kiv::TImplements<kiv::TInterfacedObject, kiv::ISpellChecker> {
public:
    class TUserWords : public kiv::TImplements<kiv::TInterfacedObject, kiv::ISpellUserDictionary> {
    public:
        std::vector<std::string> words;
        void AddWord(const std::string& word) override { words.push_back(word); }
        void GetWords(std::vector<std::string>& list) override { list = words; }
        void SetWords(const std::vector<std::string>& list) override { words = list; }
    };
    std::vector<std::string> suggestions{"мама", "рама"};
    kiv::ComPtr<TUserWords> user{new TUserWords};
    bool withUser = true;
    bool ready = true;
    std::vector<std::string> wrong;  // the misspelled words; empty: every word
    std::vector<std::string> checked;
    bool raising = false;
    bool CheckWord(const std::string& word) override {
        checked.push_back(word);
        if (raising) throw kiv::Exception("словарь сломан");
        if (std::find(user->words.begin(), user->words.end(), word) != user->words.end()) return true;
        return !wrong.empty() && std::find(wrong.begin(), wrong.end(), word) == wrong.end();
    }
    std::vector<std::string> GetSuggestions(const std::string&) override { return suggestions; }
    kiv::ComPtr<kiv::ISpellUserDictionary> GetUserDictionary() override {
        return withUser ? kiv::ComPtr<kiv::ISpellUserDictionary>(user.Get()) : nullptr;
    }
    bool IsReady(bool) override { return ready; }
};

}  // namespace pagora::test
