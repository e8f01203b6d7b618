#include "rtl/gui/text/SpellMarks.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../KernelDouble.h"
#include "rtl/gui/designer/DesignerSpellChecker.h"

namespace kiv {
namespace {

bool IsRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }

// The columns of a row that hold red pixels: first and last, -1 when none.
std::pair<int, int> RedSpan(const QImage& image, int row) {
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        if (IsRed(image.pixel(x, row))) {
            if (first < 0) first = x;
            last = x;
        }
    return {first, last};
}

class SpellMarksTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::App(); }
    QImage image{300, 60, QImage::Format_RGB32};
    void SetUp() override { image.fill(Qt::white); }
};

TEST_F(SpellMarksTest, RejectedWordsAreMarkedUnderTheirOwnExtent) {
    std::vector<std::string> asked;
    const TCheckWordProc check = [&](const std::string& w) {
        asked.push_back(w);
        return w != "плохоо";
    };
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 0, Qt::DashLine));
    painter.setBrush(Qt::white);
    const QFontMetrics m(painter.font(), painter.device());
    const int x0 = 10, y = 5;
    DrawSpellCheckedText(painter, QRect(0, 0, 300, 60), x0, check, "да плохоо нет", y);
    EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
    EXPECT_EQ(painter.pen().style(), Qt::DashLine);
    painter.end();

    EXPECT_EQ(asked, (std::vector<std::string>{"", "", "плохоо", "", "нет"}));
    const int from = x0 + m.horizontalAdvance("да "), width = m.horizontalAdvance("плохоо");
    const auto [first, last] = RedSpan(image, y + m.height());
    EXPECT_GE(first, from);
    EXPECT_LE(last, from + width);
    EXPECT_GT(last - first, width / 2);
    const auto [first2, last2] = RedSpan(image, y + m.height() - 1);
    EXPECT_GE(first2, from + 3);
    EXPECT_LE(last2, from + width);
    // Nothing marked elsewhere.
    EXPECT_EQ(RedSpan(image, y + m.height() + 1).first, -1);
    EXPECT_EQ(RedSpan(image, y + m.height() - 2).first, -1);
}

TEST_F(SpellMarksTest, AHyphenatedWordIsOneEntryAndEmptyTextDrawsNothing) {
    std::vector<std::string> asked;
    QPainter painter(&image);
    DrawSpellCheckedText(
        painter, QRect(0, 0, 300, 60), 0,
        [&](const std::string& w) {
            asked.push_back(w);
            return true;
        },
        "пере- нос", 0);
    DrawSpellCheckedText(
        painter, QRect(0, 0, 300, 60), 0,
        [&](const std::string&) {
            ADD_FAILURE() << "asked for an empty text";
            return true;
        },
        "", 0);
    painter.end();
    EXPECT_EQ(asked, std::vector<std::string>{"перенос"});
}

// A checker that counts its calls and rejects one word.
class CountingChecker : public TImplements<TInterfacedObject, ISpellChecker> {
public:
    bool CheckWord(const std::string& word) override {
        words.push_back(word);
        return word != "ошибкаа";
    }
    std::vector<std::string> GetSuggestions(const std::string&) override { return {}; }
    ComPtr<ISpellUserDictionary> GetUserDictionary() override { return nullptr; }
    bool IsReady(bool) override { return true; }
    std::vector<std::string> words;
};

class CachedSpellCheckerTest : public SpellMarksTest {
protected:
    void SetUp() override {
        SpellMarksTest::SetUp();
        QuorvelKernel = kernel;
    }
    void TearDown() override { QuorvelKernel = nullptr; }
    void InstallChecker() {
        kernel->components["spell_checker"] = ComPtr<IUnknown>(static_cast<ISpellChecker*>(checker.Get()));
    }

    ComPtr<test::TKernelDouble> kernel{new test::TKernelDouble};
    ComPtr<CountingChecker> checker{new CountingChecker};
};

TEST_F(CachedSpellCheckerTest, AnUnchangedTextIsCheckedOnceAndStopsAtTheFirstRejection) {
    InstallChecker();
    TCachedSpellChecker cached;
    cached.SetText("ошибкаа и слово");
    EXPECT_TRUE(cached.HasMisspellings());
    EXPECT_TRUE(cached.HasMisspellings());
    EXPECT_EQ(checker->words, std::vector<std::string>{"ошибкаа"});
    cached.SetText("верное слово");
    EXPECT_FALSE(cached.HasMisspellings());
    EXPECT_EQ(checker->words, (std::vector<std::string>{"ошибкаа", "верное", "", "слово"}));
}

TEST_F(CachedSpellCheckerTest, WithoutACheckerNothingIsMarked) {
    TCachedSpellChecker cached;
    cached.SetText("ошибкаа");
    EXPECT_FALSE(cached.HasMisspellings());
    // The absence is remembered for the text: a checker that comes later is not asked for it.
    InstallChecker();
    EXPECT_FALSE(cached.HasMisspellings());
    EXPECT_TRUE(checker->words.empty());
    cached.SetText("ошибкаа");
    EXPECT_TRUE(cached.HasMisspellings());
}

TEST_F(CachedSpellCheckerTest, DecorationsUnderlineTheWholeTextAboveTheCellBottom) {
    InstallChecker();
    TCachedSpellChecker cached;
    cached.SetText("ошибкаа");
    QPainter painter(&image);
    painter.setPen(QPen(Qt::blue, 0, Qt::SolidLine));
    const int em = QFontInfo(painter.font()).pixelSize();
    cached.DrawTextDecorations(painter, QRect(20, 10, 100, 20), QRect(0, 0, 200, 60));
    EXPECT_EQ(painter.pen().color(), QColor(Qt::blue));
    EXPECT_EQ(painter.pen().style(), Qt::SolidLine);
    // A cell too low for the text: the marks stay two pixels above its bottom.
    cached.DrawTextDecorations(painter, QRect(150, 10, 100, 20), QRect(150, 0, 150, 15));
    painter.end();
    const int y = 10 + em + 1;
    const auto [first, last] = RedSpan(image, y + 1);
    EXPECT_GE(first, 21);
    EXPECT_LE(last, 119);
    EXPECT_LE(RedSpan(image, y).second, 119);
    EXPECT_GE(RedSpan(image, y).first, 24);
    EXPECT_GE(RedSpan(image, 14).first, 150);  // y = 15 - 2 = 13: lines at 14 and 13
    EXPECT_GE(RedSpan(image, 13).first, 150);
}

TEST_F(CachedSpellCheckerTest, Decorations2DGoThroughTheCanvasMatrix) {
    InstallChecker();
    TCachedSpellChecker cached;
    cached.SetText("ошибкаа");
    QPainter painter(&image);
    painter.translate(40, 7);
    const QFont font = painter.font();
    const double h = QFontMetricsF(font, painter.device()).height();
    cached.DrawTextDecorations2D(painter, font, QRectF(0, 0, 100, 40));
    EXPECT_EQ(painter.worldTransform(), QTransform::fromTranslate(40, 7));
    painter.end();
    const int y = static_cast<int>(7 + h);
    bool found = false;
    for (int row = y - 2; row <= y + 1; ++row) {
        const auto [first, last] = RedSpan(image, row);
        if (first < 0) continue;
        found = true;
        EXPECT_GE(first, 40);
        EXPECT_LE(last, 141);
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(RedSpan(image, 3).first, -1);
}

class TestSpellMenu : public TDesignerSpellChecker {
public:
    using TDesignerSpellChecker::TDesignerSpellChecker;
    void UpdateHandles() override { ++updates; }
    void SetDesigner(ISpellCheckableDesigner* d) override { designer = d; }
    int updates = 0;
    ISpellCheckableDesigner* designer = nullptr;
};

TEST_F(SpellMarksTest, TheDesignerSubmenuIsAMenuItemOfItsDescendants) {
    QMenu parent;
    auto* menu = new TestSpellMenu("Орфография", &parent);
    parent.addMenu(menu);
    TDesignerSpellChecker* base = menu;
    base->UpdateHandles();
    base->SetDesigner(nullptr);
    EXPECT_EQ(menu->updates, 1);
    EXPECT_EQ(parent.actions().size(), 1);
    EXPECT_EQ(parent.actions()[0]->text(), "Орфография");
}

}  // namespace
}  // namespace kiv
