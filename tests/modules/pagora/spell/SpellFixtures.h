// What the spell checker's suites share: a temporary dictionaries folder whose files a test
// writes (tiny Hunspell pairs in the encoding it names, word lists), a dictionary double that
// counts what it is asked, and a kernel whose configuration keeps topics in memory.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../../rtl/KernelDouble.h"
#include "../../../support/ScratchFolders.h"
#include "../../../support/TopicsConfiguration.h"
#include "modules/pagora/spell/spell_checker.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/text/StringConversions.h"

namespace pagora::test {

class TDictionaryFolder : public kiv::test::ScratchFolder {
public:
    using ScratchFolder::Write;
    void Write(const std::string& file, const std::string& bytes) const {
        std::ofstream(Path(file), std::ios::binary) << bytes;
    }
    // A Hunspell pair name.aff and name.dic in that encoding: "SET <encoding>" and the words (UTF-8
    // here) in the code page, one a line.
    void WriteHunspell(const std::string& name, const std::string& encoding, int codePage,
                       const std::vector<std::string>& words) const {
        Write(name + ".aff", "SET " + encoding + "\nTRY оеаинтсрвлкмдпуяыьгзбчйхжшюцщэфъёabcdefghijklmnopqrstuvwxyz\n");
        std::string dic = std::to_string(words.size()) + "\n";
        for (const std::string& w : words) dic += (codePage == 65001 ? w : kiv::StringTo8bitCP(w, codePage)) + "\n";
        Write(name + ".dic", dic);
    }
};

// Accepts its words, suggests what it is given, and counts the questions.
class TCountingDict final : public TAbstractDict {
public:
    TCountingDict(std::string name, std::vector<std::string> words, std::vector<std::string> suggestions = {},
                  bool active = true)
        : name_(std::move(name)), words_(std::move(words)), suggestions_(std::move(suggestions)), active_(active) {}

    std::string GetName() override { return name_; }
    bool GetActive() override { return active_; }
    void SetActive(bool value) override {
        if (value && !active_) ++activations;
        if (value && failing) throw kiv::Exception("Невозможно загрузить словарь " + name_);
        active_ = value;
    }
    bool CheckWord(const std::string& word) override {
        ++checks;
        return std::find(words_.begin(), words_.end(), word) != words_.end();
    }
    std::vector<std::string> GetSuggestions(const std::string&, uint8_t max) override {
        ++suggestionCalls;
        lastMax = max;
        return suggestions_;
    }

    int checks = 0, suggestionCalls = 0, activations = 0, lastMax = 0;
    bool failing = false;

private:
    std::string name_;
    std::vector<std::string> words_, suggestions_;
    bool active_;
};

// Hands out one configuration, in memory.
class TConfigKernel final : public kiv::test::TKernelDouble {
public:
    TConfigKernel() : config(new kiv::test::TTopicsConfiguration) {}
    kiv::ComPtr<kiv::IConfiguration> CreateConfiguration() override {
        ++configurations;
        return kiv::ComPtr<kiv::IConfiguration>(config.Get());
    }
    // The topic "word_list" holding the words under tag 1.
    void SetStoredWords(const std::vector<std::string>& words) {
        kiv::TMemoryTaggedWriter writer;
        for (const std::string& w : words) writer.PutRaw(1, w.data(), w.size());
        config->topics["word_list"] = writer.ToByteArray();
    }
    std::vector<std::string> StoredWords() {
        std::vector<std::string> words;
        kiv::TMemoryTaggedReader reader(config->topics["word_list"]);
        while (const kiv::TBinTag tag = reader.NextTag()) {
            std::string w(reader.CurrentTagSize(), '\0');
            reader.GetRaw(w.data(), w.size());
            if (tag == 1) words.push_back(w);
        }
        return words;
    }

    kiv::ComPtr<kiv::test::TTopicsConfiguration> config;
    int configurations = 0;
};

}  // namespace pagora::test
