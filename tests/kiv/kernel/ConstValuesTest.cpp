#include "kiv/kernel/ConstValues.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>

#include "ConstArguments.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

ComPtr<TConst> Make(int32_t type, bool readonly = false) {
    ComPtr<TConst> c(new TConst(false, readonly));
    c->desc.id = 1;
    c->desc.data_type = type;
    c->desc.title = "Заголовок";
    c->desc.name = "name";
    c->value.data_type = type;
    return c;
}

TJavaScriptVar IntVarOf(int32_t i) {
    TJavaScriptVar v;
    v.var_type = jvkInteger;
    v.int_value = i;
    return v;
}

ComPtr<TConst> WithInt(int32_t type, int32_t v) {
    ComPtr<TConst> c = Make(type);
    c->value.set_int(v);
    return c;
}
ComPtr<TConst> WithFloat(int32_t type, double v) {
    ComPtr<TConst> c = Make(type);
    c->value.set_float(v);
    return c;
}
ComPtr<TConst> WithText(int32_t type, std::string v) {
    ComPtr<TConst> c = Make(type);
    c->value.v_str = std::move(v);
    return c;
}

TEST(ConstValue, TheSlotIsOneEightByteFieldReadTwoWays) {
    TConstValue v;
    v.set_float(2.0);
    EXPECT_EQ(v.v_float(), 2.0);
    EXPECT_EQ(v.v_int(), 0);  // the low four bytes of 2.0
    v.set_int(7);
    EXPECT_EQ(v.v_int(), 7);
    EXPECT_EQ(sizeof v.slot, 8u);
}

// Every script read of every type column: a value, null, ignored.
struct ReadCase {
    const char* what;
    ComPtr<TConst> c;
    double number;
    bool boolean;
    std::string text;
    double date;
};

TEST(ConstReads, TheScriptReadsFollowTheDefinedType) {
    const double d = 46023.5;
    const std::vector<ReadCase> cases = {
        {"integer", WithInt(1, 42), 42, true, "42", 0},
        {"boolean true", WithInt(7, 1), 1, true, "Да", 0},
        {"boolean false", WithInt(7, 0), 0, false, "Нет", 0},
        {"fraction", WithFloat(2, 0.25), 0.25, true, "0.25", 0},
        {"date", WithFloat(4, d), d, true, DateTimeToStrChk(d), d},
        {"interval", WithFloat(5, 1.5), 1.5, true, "1.5", 0},
        {"reference book", WithFloat(6, 301), 301, true, "301", 0},
        {"node", WithFloat(10, 301), 301, true, "301", 0},
        {"primary key: no number, but its text", WithFloat(-1, 12), 0, false, "12", 0},
        {"numeric text", WithText(3, "2.5"), 2.5, false, "2.5", 0},
        {"text that is no number", WithText(3, "abc"), 0, false, "abc", 0},
        {"blob", WithFloat(8, 3), 0, false, "", 0},
    };
    for (const ReadCase& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(k.c->AsNumber(), k.number);
        EXPECT_EQ(k.c->AsBoolean(), k.boolean);
        EXPECT_EQ(k.c->AsString(), k.text);
        EXPECT_EQ(k.c->AsDateValue(), k.date);
        EXPECT_EQ(k.c->AsDate(), k.date);
        for (bool ignored : {false, true}) {
            ComPtr<TConst> c = k.c;
            TConstValue saved = c->value;
            (ignored ? c->value.is_ignore : c->value.is_null) = true;
            EXPECT_EQ(c->AsNumber(), 0);
            EXPECT_FALSE(c->AsBoolean());
            EXPECT_EQ(c->AsString(), "");
            EXPECT_EQ(c->AsDateValue(), 0);
            c->value = saved;
        }
    }
}

TEST(ConstReads, AFunctionValueIsEvaluatedWhenRead) {
    ComPtr<TConst> c = WithInt(4, sfDate);
    c->value.is_function = true;
    const double today = GetFuncValue(sfDate);
    EXPECT_EQ(c->AsDateValue(), today);
    EXPECT_EQ(c->AsNumber(), today);
    EXPECT_TRUE(c->AsBoolean());
    EXPECT_EQ(c->AsString(), FloatToStr(today));
    EXPECT_EQ(c->LibDouble(), today);
    EXPECT_EQ(c->LibInt(), sfDate);  // the function's code
    const TJavaScriptVar v = c->Value();
    EXPECT_EQ(v.var_type, jvkDateTime);
    EXPECT_EQ(v.double_value, today);
    TConstState s;
    c->GetState(s);
    EXPECT_TRUE(s.isFunction);
}

TEST(ConstReads, ValueGivesTheVariantOfTheType) {
    struct Case {
        ComPtr<TConst> c;
        int32_t kind;
    };
    const std::vector<Case> cases = {
        {WithInt(1, 5), jvkInteger},  {WithText(3, "x"), jvkString}, {WithFloat(4, 1), jvkDateTime},
        {WithFloat(2, 1), jvkDouble}, {WithFloat(-1, 1), jvkDouble}, {WithFloat(10, 1), jvkDouble},
        {WithInt(7, 3), jvkBoolean},  {WithFloat(8, 1), jvkEmpty},
    };
    for (const Case& k : cases) EXPECT_EQ(k.c->Value().var_type, k.kind) << k.c->desc.data_type;
    ComPtr<TConst> c = WithInt(1, 5);
    c->value.is_ignore = true;
    EXPECT_EQ(c->Value().var_type, jvkEmpty);
    c->value.is_null = true;
    const TJavaScriptVar null = c->Value();
    EXPECT_EQ(null.var_type, jvkObject);
    EXPECT_FALSE(null.object_value);
}

TEST(ConstReads, TheLibraryReadsConvertLeniently) {
    EXPECT_EQ(WithFloat(2, -2.9)->LibInt(), -2);
    EXPECT_EQ(WithFloat(4, 46023.75)->LibInt(), 46023);
    EXPECT_EQ(WithText(3, " 17")->LibInt(), 17);
    EXPECT_EQ(WithText(3, "x")->LibInt(), 0);
    EXPECT_EQ(WithText(3, "x")->LibDouble(), 0);
    EXPECT_EQ(WithInt(7, 1)->LibDouble(), 1);
    EXPECT_EQ(WithInt(1, 3)->LibString(), "3");
    EXPECT_EQ(WithFloat(4, 0.5)->LibString(), "0.5");
    EXPECT_EQ(WithFloat(8, 1)->LibString(), "");
    ComPtr<TConst> c = WithInt(1, 3);
    c->value.is_null = true;
    EXPECT_EQ(c->LibInt(), 0);
    EXPECT_EQ(c->LibString(), "");
    EXPECT_TRUE(c->LibValue().isNull());
    // Ignored alone still reads the value.
    c->value.is_null = false;
    c->value.is_ignore = true;
    EXPECT_EQ(c->LibInt(), 3);
}

TEST(ConstReads, LibValueOfSeveralValuesIsAList) {
    ComPtr<TConst> c = Make(1);
    c->AddValue({IntArg(1), IntArg(2), IntArg(3)});
    const QVariantList list = c->LibValue().toList();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].toInt(), 1);
    EXPECT_EQ(list[2].toInt(), 3);
    EXPECT_EQ(WithText(3, "x")->LibValue().toString(), "x");
    EXPECT_EQ(WithFloat(4, 2)->LibValue().toDateTime().date(), QDate(1900, 1, 1));
}

// Every setter cell: the stored result, or nothing (and then not changed).
struct SetCase {
    int32_t type;
    std::function<void(TConst&)> set;
    bool applies;
    std::function<bool(const TConst&)> stored;
};

TEST(ConstWrites, EverySetterCellOfTheTable) {
    const auto floatIs = [](double v) { return [v](const TConst& c) { return c.value.v_float() == v; }; };
    const auto intIs = [](int32_t v) { return [v](const TConst& c) { return c.value.v_int() == v; }; };
    const auto textIs = [](std::string v) { return [v](const TConst& c) { return c.value.v_str == v; }; };
    const auto boolean = [](bool b) { return [b](TConst& c) { c.SetAsBoolean(b); }; };
    const auto number = [](double d) { return [d](TConst& c) { c.SetAsNumber(d); }; };
    const auto text = [](std::string s) { return [s](TConst& c) { c.SetAsString(s); }; };
    const auto date = [](double d) { return [d](TConst& c) { c.SetAsDate(d); }; };
    const auto dateValue = [](double d) { return [d](TConst& c) { c.SetAsDateValue(d); }; };
    const std::vector<SetCase> cases = {
        // AsBoolean
        {-1, boolean(true), false, {}},
        {1, boolean(true), true, intIs(1)},
        {2, boolean(true), true, floatIs(1)},
        {3, boolean(true), false, {}},
        {4, boolean(true), true, floatIs(1)},
        {5, boolean(true), true, floatIs(1)},
        {6, boolean(true), false, {}},
        {7, boolean(true), true, intIs(1)},
        {10, boolean(true), false, {}},
        // AsNumber
        {-1, number(2.5), true, floatIs(2.5)},
        {1, number(2.9), true, intIs(2)},
        {2, number(2.5), true, floatIs(2.5)},
        {3, number(2.5), true, textIs("2.5")},
        {4, number(2.5), true, floatIs(2.5)},
        {5, number(2.5), true, floatIs(2.5)},
        {6, number(301), true, floatIs(301)},
        {7, number(1), false, {}},
        {10, number(301), true, floatIs(301)},
        // AsString
        {-1, text("5"), false, {}},
        {1, text("12"), true, intIs(12)},
        {2, text("0.5"), true, floatIs(0.5)},
        {3, text("abc"), true, textIs("abc")},
        {4, text("46023"), true, floatIs(46023)},
        {5, text("1.25"), true, floatIs(1.25)},
        {6, text("5"), false, {}},
        {7, text("1"), false, {}},
        {10, text("301"), true, floatIs(301)},
        // AsDate and AsDateValue
        {-1, date(3), false, {}},
        {1, date(3), false, {}},
        {2, date(3), true, floatIs(3)},
        {3, dateValue(3), false, {}},
        {4, date(3), true, floatIs(3)},
        {5, dateValue(3), true, floatIs(3)},
        {6, date(3), false, {}},
        {7, dateValue(3), false, {}},
        {10, date(3), false, {}},
        // Types that take no setter.
        {0, number(1), false, {}},
        {8, number(1), false, {}},
        {9, text("1"), false, {}},
        {13, text("x"), false, {}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const SetCase& k = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + ", type " + std::to_string(k.type));
        ComPtr<TConst> c = Make(k.type);
        c->value.is_null = true;
        const TConstValue before = c->value;
        k.set(*c);
        EXPECT_EQ(c->scriptModified, k.applies);
        if (k.applies) {
            EXPECT_TRUE(k.stored(*c));
            EXPECT_FALSE(c->value.is_null);
            EXPECT_EQ(c->value.data_type, k.type);
        } else {
            EXPECT_EQ(c->value, before);
        }
    }
}

TEST(ConstWrites, TheSameValueAgainIsNoChange) {
    ComPtr<TConst> c = WithInt(1, 2);
    c->SetAsNumber(2.9);
    EXPECT_EQ(c->value.v_int(), 2);
    EXPECT_FALSE(c->scriptModified);
    ComPtr<TConst> s = WithText(3, "a");
    s->SetAsBoolean(true);
    s->SetAsBoolean(true);
    EXPECT_FALSE(s->scriptModified);
    s->SetAsString("a");
    EXPECT_FALSE(s->scriptModified);
    s->SetAsString("b");
    EXPECT_TRUE(s->scriptModified);
}

TEST(ConstWrites, TextThatIsNoNumberRaisesTheConversionError) {
    for (int32_t type : {1, 2, 4, 5, 10}) {
        ComPtr<TConst> c = Make(type);
        EXPECT_THROW(c->SetAsString("abc"), EConvertError) << type;
        EXPECT_FALSE(c->scriptModified);
    }
    EXPECT_THROW(Make(1)->SetAsString("2.5"), EConvertError);
}

TEST(ConstWrites, AReadOnlyConstantRefusesEveryChangeWithItsMessage) {
    ComPtr<TConst> c = Make(1, true);
    c->desc.title = "Текущий пользователь";
    c->desc.name = "currentUser";
    const std::string message = "Запрещено менять значение константы \"Текущий пользователь\" [currentUser]";
    const std::vector<std::function<void()>> writes = {
        [&] { c->SetAsNumber(1); }, [&] { c->SetAsBoolean(true); },    [&] { c->SetAsString("1"); },
        [&] { c->SetAsDate(1); },   [&] { c->SetValue(IntVarOf(1)); }, [&] { c->Clear(); },
        [&] { c->SetIgnore(); },    [&] { c->AddValue({IntArg(1)}); },
    };
    for (const auto& write : writes) {
        try {
            write();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    c->Restore();  // no check
    EXPECT_FALSE(c->scriptModified);
}

TEST(ConstWrites, ValueSetterByVariantType) {
    ComPtr<TConst> c = Make(1);
    TJavaScriptVar v;
    v.var_type = jvkDouble;
    v.double_value = 4.7;
    c->SetValue(v);
    EXPECT_EQ(c->value.v_int(), 4);
    v = {};
    v.var_type = jvkString;
    v.string_value = "9";
    c->SetValue(v);
    EXPECT_EQ(c->value.v_int(), 9);
    ComPtr<TConst> b = Make(7);
    v = {};
    v.var_type = jvkBoolean;
    v.int_value = 1;
    b->SetValue(v);
    EXPECT_EQ(b->value.v_int(), 1);
    v = {};
    v.var_type = jvkArray;
    ComPtr<TConst> untouched = WithInt(1, 3);
    untouched->SetValue(v);
    EXPECT_FALSE(untouched->scriptModified);
}

TEST(ConstWrites, NullOnAnIgnoredConstantKeepsItIgnoredAndNull) {
    ComPtr<TConst> c = WithInt(1, 3);
    c->value.is_ignore = true;
    c->SetValue(TJavaScriptVar{});  // undefined
    EXPECT_TRUE(c->value.is_ignore);
    EXPECT_TRUE(c->value.is_null);
    EXPECT_TRUE(c->scriptModified);
    ComPtr<TConst> again = WithInt(1, 3);
    again->value.is_null = true;
    TJavaScriptVar null;
    null.var_type = jvkObject;
    again->SetValue(null);
    EXPECT_FALSE(again->scriptModified);  // it was null already
}

TEST(ConstWrites, ClearAndSetIgnoreResetTheState) {
    ComPtr<TConst> c = Make(1);
    c->AddValue({IntArg(1), IntArg(2)});
    c->value.is_function = true;
    c->SetIgnore();
    EXPECT_TRUE(c->value.is_ignore);
    EXPECT_FALSE(c->value.is_function);
    EXPECT_TRUE(c->multiValues.empty());
    c->Clear();
    EXPECT_TRUE(c->value.is_null);
    EXPECT_FALSE(c->value.is_ignore);
    ComPtr<TConst> n = Make(1);
    n->value.is_null = true;
    n->Clear();
    EXPECT_FALSE(n->scriptModified);
}

TEST(ConstWrites, RestoreAfterTwoChangesGivesTheValueBeforeTheFirst) {
    ComPtr<TConst> c = WithInt(1, 500);
    c->SetAsNumber(1);
    c->SetAsNumber(2);
    EXPECT_TRUE(c->scriptModified);
    c->Restore();
    EXPECT_EQ(c->value.v_int(), 500);
    EXPECT_FALSE(c->scriptModified);
    EXPECT_TRUE(c->multiValues.empty());
    ComPtr<TConst> list = Make(1);
    list->AddValue({IntArg(1), IntArg(2)});
    list->SetAsNumber(7);
    list->Restore();
    EXPECT_TRUE(list->multiValues.empty());
    // Nothing changed, nothing to restore.
    ComPtr<TConst> same = WithInt(1, 5);
    same->Restore();
    EXPECT_EQ(same->value.v_int(), 5);
}

TEST(ConstWrites, AddValueKeepsEveryValueAndReadsTheFirst) {
    ComPtr<TConst> c = Make(1);
    c->AddValue({IntArg(1), IntArg(2), IntArg(3)});
    ASSERT_EQ(c->multiValues.size(), 3u);
    EXPECT_EQ(c->multiValues[2].v_int(), 3);
    EXPECT_EQ(c->AsNumber(), 1);
    TConstState s;
    c->GetState(s);
    EXPECT_TRUE(s.isMultiValue);
}

TEST(ConstWrites, AddValueArgumentKinds) {
    ComPtr<TConst> c = WithInt(1, 9);
    c->AddValue({Arg(jvkEmpty), IntArg(5)});
    EXPECT_TRUE(c->value.is_ignore);
    EXPECT_TRUE(c->multiValues.empty());
    EXPECT_EQ(c->value.v_int(), 9);  // 5 was not looked at

    ComPtr<TConst> d = Make(4);
    TConstArgument object = Arg(jvkObject);
    object.object_is_null = false;
    TConstArgument text = Arg(jvkString);
    text.string_value = "3";
    TConstArgument when = Arg(jvkDateTime);
    when.double_value = 46023;
    d->AddValue({object, Arg(jvkArray), text, when, DblArg(1.5), BoolArg(1)});
    ASSERT_EQ(d->multiValues.size(), 4u);
    EXPECT_EQ(d->multiValues[0].v_float(), 3);
    EXPECT_EQ(d->multiValues[1].v_float(), 46023);
    EXPECT_EQ(d->multiValues[2].v_float(), 1.5);
    EXPECT_EQ(d->multiValues[3].v_float(), 1);

    ComPtr<TConst> n = WithInt(1, 2);
    n->AddValue({Arg(jvkObject)});  // a null object
    EXPECT_TRUE(n->value.is_null);
    EXPECT_TRUE(n->multiValues.empty());
    // A value the type takes no setter for is not appended.
    ComPtr<TConst> b = Make(7);
    b->AddValue({DblArg(1)});
    EXPECT_TRUE(b->multiValues.empty());
}

TEST(ConstScript, PropertiesAndMethodsResolveByTheirScriptNames) {
    ComPtr<TConst> c = WithInt(1, 4);
    const auto resolve = [&](const char16_t* name) {
        TResovleInfo info;
        c->ResolveProp(name, info);
        return info;
    };
    EXPECT_EQ(resolve(u"AsNumber").kind, rkProperty);
    EXPECT_EQ(resolve(u"AsNumber").access, raReadWrite);
    EXPECT_EQ(resolve(u"Caption").access, raRead);
    EXPECT_EQ(resolve(u"value").kind, rkProperty);
    EXPECT_EQ(resolve(u"isModified").kind, rkProperty);
    EXPECT_EQ(resolve(u"addValue").kind, rkMethod);
    EXPECT_EQ(resolve(u"restore").kind, rkMethod);
    EXPECT_EQ(resolve(u"nothing").kind, rkNone);
    TJavaScriptVar v;
    c->GetPropValue(resolve(u"AsString").prop_index, v);
    EXPECT_EQ(v.string_value, "4");
    TJavaScriptVar seven;
    seven.var_type = jvkInteger;
    seven.int_value = 7;
    c->SetPropValue(resolve(u"AsNumber").prop_index, seven);
    EXPECT_EQ(c->value.v_int(), 7);
    c->GetPropValue(resolve(u"isModified").prop_index, v);
    EXPECT_EQ(v.int_value, 1);
    c->GetPropValue(resolve(u"Name").prop_index, v);
    EXPECT_EQ(v.string_value, "name");
}

}  // namespace
}  // namespace kiv
