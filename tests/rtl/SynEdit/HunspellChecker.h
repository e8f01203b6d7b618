// A spell checker over Hunspell for the tests, standing where the document module's checker will
// stand: it checks and suggests with the dictionary files it is given, and its user dictionary
// adds words to the running dictionary.
#pragma once

#include <QString>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <hunspell.hxx>

#include "rtl/intf/documents/document_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv::test {

// Owns one Hunspell instance and shares it by reference with the user dictionary, so a word added
// there is accepted by the next CheckWord. The user dictionary must not be used after this object
// is gone, since its reference would dangle.
class THunspellChecker : public TImplements<TInterfacedObject, ISpellChecker> {
    class TUserDictionary : public TImplements<TInterfacedObject, ISpellUserDictionary> {
    public:
        explicit TUserDictionary(Hunspell& speller) : speller_(speller) {}
        void AddWord(const std::string& word) override {
            const std::string lower = QString::fromStdString(word).toLower().toStdString();
            // A word the speller already accepts is not recorded. words_ therefore holds just what
            // was added here, and SetWords cannot remove a word that came from the dictionary
            // files.
            if (speller_.spell(lower)) return;
            speller_.add(lower);
            words_.push_back(lower);
        }
        void GetWords(std::vector<std::string>& list) override { list = words_; }
        void SetWords(const std::vector<std::string>& list) override {
            // The old words leave the speller before the list is cleared, because words_ is the
            // one record of what to remove.
            for (const std::string& w : words_) speller_.remove(w);
            words_.clear();
            for (const std::string& w : list) AddWord(w);
        }

    private:
        Hunspell& speller_;
        std::vector<std::string> words_;
    };

public:
    THunspellChecker(const std::string& aff, const std::string& dic)
        : speller_(std::make_unique<Hunspell>(aff.c_str(), dic.c_str())), user_(new TUserDictionary(*speller_)) {}

    // An empty word counts as correct and does not reach Hunspell.
    bool CheckWord(const std::string& word) override { return word.empty() || speller_->spell(word); }
    std::vector<std::string> GetSuggestions(const std::string& word) override { return speller_->suggest(word); }
    ComPtr<ISpellUserDictionary> GetUserDictionary() override {
        return ComPtr<ISpellUserDictionary>(static_cast<ISpellUserDictionary*>(user_.Get()));
    }
    bool IsReady(bool) override { return true; }

private:
    // Must stay declared before user_, whose initializer dereferences it.
    std::unique_ptr<Hunspell> speller_;
    ComPtr<TUserDictionary> user_;
};

// A tiny Russian dictionary in a temporary folder, removed with the object.
class TinyRussianDictionary {
public:
    explicit TinyRussianDictionary(const std::vector<std::string>& words) {
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/kiv-hunspell-XXXXXX";
        dir_ = mkdtemp(pattern);
        std::ofstream(Aff()) << "SET UTF-8\nTRY оеаинтсрвлкмдпуяыьгзбчйхжшюцщэфъё\n";
        // A .dic file starts with its word count, then lists one word per line.
        std::ofstream dic(Dic());
        dic << words.size() << "\n";
        for (const std::string& w : words) dic << w << "\n";
    }
    ~TinyRussianDictionary() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // A copy would delete the same folder a second time, and under the other object's feet.
    TinyRussianDictionary(const TinyRussianDictionary&) = delete;
    TinyRussianDictionary& operator=(const TinyRussianDictionary&) = delete;

    std::string Aff() const { return dir_ + "/ru_TEST.aff"; }
    std::string Dic() const { return dir_ + "/ru_TEST.dic"; }

private:
    std::string dir_;
};

}  // namespace kiv::test
