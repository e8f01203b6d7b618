/*
 * Tests undo actions that remember a property's value when they are made and swap it with the
 * changed value on Undo and Redo. The targets are plain QObjects whose properties are bound
 * straight to fields, so a test changes the field and the action sees it through the property
 * name. The order matters: set the old value, make the action, change the value, then undo. Object
 * properties go through a TUndoBuffer, while font actions are called directly.
 */
#include "rtl/gui/designer/UndoActions.h"

#include <gtest/gtest.h>

#include <QFont>
#include <memory>

#include "../../../QtTestApp.h"

namespace kiv {

// A control with the published properties the actions work on.
class TUndoTarget : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Color MEMBER color)
    Q_PROPERTY(QString Caption MEMBER caption)
    Q_PROPERTY(QObject* Link MEMBER link)
    Q_PROPERTY(kiv::IUnknown* Service MEMBER service)
    Q_PROPERTY(QFont Font MEMBER font)
    Q_PROPERTY(bool ParentFont MEMBER parentFont)
public:
    int color = 0xFF0000;
    QString caption = "Первый";
    QObject* link = nullptr;
    IUnknown* service = nullptr;
    QFont font{"Sans", 9};
    bool parentFont = false;
};

// A control that publishes a font but no ParentFont.
class TFontOnly : public QObject {
    Q_OBJECT
    Q_PROPERTY(QFont Font MEMBER font)
public:
    QFont font{"Sans", 9};
};

namespace {

class TCounted : public TInterfacedObject {};

TEST(UndoActions, ObjectPropertiesComeBackByTheirKind) {
    kiv::testing::App();
    TUndoTarget target;
    QObject first, second;
    // target.service is a bare pointer and holds no reference, so a and b keep the objects alive.
    // They are destroyed before target, hence the reset to null at the end.
    ComPtr<TCounted> a{new TCounted}, b{new TCounted};
    const struct {
        const char* name;
        std::function<void()> setFirst, setSecond;
        std::function<bool(bool first)> is;
    } cases[] = {
        {"Color", [&] { target.color = 0xFF0000; }, [&] { target.color = 0x00FF00; },
         [&](bool f) { return target.color == (f ? 0xFF0000 : 0x00FF00); }},
        {"Caption", [&] { target.caption = "Первый"; }, [&] { target.caption = "Второй"; },
         [&](bool f) { return target.caption == (f ? "Первый" : "Второй"); }},
        {"Link", [&] { target.link = &first; }, [&] { target.link = &second; },
         [&](bool f) { return target.link == (f ? &first : &second); }},
        {"Service", [&] { target.service = a.Get(); }, [&] { target.service = b.Get(); },
         [&](bool f) { return target.service == (f ? a.Get() : b.Get()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setFirst();
        TUndoBuffer buffer;
        // The action reads the property in its constructor, so it has to be made between setFirst
        // and setSecond; made later it would remember the second value.
        buffer.InsertAction(std::make_unique<TObjectPropUndoAction>(c.name, &target));
        c.setSecond();
        // Undo, redo, undo: the first value each time the change is undone.
        buffer.Undo();
        EXPECT_TRUE(c.is(true));
        buffer.Redo();
        EXPECT_TRUE(c.is(false));
        buffer.Undo();
        EXPECT_TRUE(c.is(true));
        buffer.Redo();
        EXPECT_TRUE(c.is(false)) << "the redo value is the one of the first undo";
    }
    target.service = nullptr;
}

TEST(UndoActions, AnUnpublishedNameRaisesAtCreation) {
    kiv::testing::App();
    TUndoTarget target;
    // The property is Color; a name the object does not publish is caught when the action is made,
    // not at the first Undo.
    EXPECT_THROW(TObjectPropUndoAction("Colour", &target), EPropertyError);
}

TEST(UndoActions, TheFontComesBackUnlessTheParentsFontDid) {
    kiv::testing::App();
    const QFont small("Sans", 9), big("Serif", 14);
    // In the second case the flag was true before, so Undo sets it back to true and leaves Serif
    // 14 in place: here the flag is a bare field and fetches no font from a parent.
    const struct {
        const char* name;
        bool parentBefore;
        QFont expectedAfterUndo;
    } cases[] = {
        {"own font before: the font is restored", false, small},
        {"the parent's font before: only the flag is set back", true, big},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TUndoTarget target;
        target.font = small;
        target.parentFont = c.parentBefore;
        TWinFontPropUndoAction action(&target);
        target.font = big;
        target.parentFont = false;
        action.Undo();
        EXPECT_EQ(target.parentFont, c.parentBefore);
        EXPECT_EQ(target.font, c.expectedAfterUndo);
        action.Redo();
        EXPECT_FALSE(target.parentFont);
        EXPECT_EQ(target.font, big);
    }

    // Without ParentFont only the font is kept; without either nothing happens.
    TFontOnly fontOnly;
    // Made while the font is still the default Sans 9, which is what Undo brings back after the
    // change to Serif 14.
    TWinFontPropUndoAction onFont(&fontOnly);
    fontOnly.font = big;
    onFont.Undo();
    EXPECT_EQ(fontOnly.font, small);
    QObject plain;
    TWinFontPropUndoAction onPlain(&plain);
    EXPECT_NO_THROW(onPlain.Undo());
    EXPECT_NO_THROW(onPlain.Redo());
}

}  // namespace
}  // namespace kiv

#include "UndoActionsTest.moc"
