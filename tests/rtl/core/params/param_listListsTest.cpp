/*
 * Checks parameter lists by the values they hold after each operation: handing out ids, inserting
 * and finding, copying between lists, and filling values from date functions, constants and stored
 * configurations. The fixture gives its tests a fresh list tied to a counting owner and to a
 * kernel whose constants a test fills by hand. Ids come from one counter for the whole process, so
 * expectations are relative to ids just drawn, never to fixed numbers, except in the one test that
 * starts a new process. The last test follows controlled parameters, which remember start values
 * and write them back into a list.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <QThread>
#include <cstdlib>

#include "ParamsDoubles.h"
#include "rtl/core/params/metatree_filtr.h"
#include "rtl/core/params/param_list.h"

namespace kiv {
namespace {

using test::ConstsDouble;
using test::HostOwner;
using test::KernelWithConsts;

class ParametersListTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner = new HostOwner;
        kernel = ComPtr<KernelWithConsts>(new KernelWithConsts);
        consts = kernel->consts;
        list = new TParametersList(owner, ComPtr<IKivoraKernel>(static_cast<IKivoraKernel*>(kernel.Get())));
    }
    // Only the owner is deleted. The list was created with it as first argument and gets no delete
    // of its own here, so a test must not delete it either.
    void TearDown() override { delete owner; }

    HostOwner* owner = nullptr;
    ComPtr<KernelWithConsts> kernel;
    // The same constants object the kernel holds, so entries added here are what the list finds
    // when it evaluates constants.
    ComPtr<ConstsDouble> consts;
    TParametersList* list = nullptr;
};

TEST_F(ParametersListTest, IdsComeFromOneCounterForEveryList) {
    // This list has neither owner nor kernel, yet it draws from the same counter: if a is 2, b is
    // 3 and c is 4.
    TParametersList other(nullptr, nullptr);
    const int32_t a = list->Add(true)->ID;
    const int32_t b = other.Add(true)->ID;
    const int32_t c = list->Add(true)->ID;
    // Only a lower bound, because tests run earlier in the process may already have drawn ids.
    EXPECT_GE(a, 2);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, b + 1);
    EXPECT_EQ(list->GetItem(0)->Caption, "Параметр " + std::to_string(a));
    // The number passed becomes the last id used. With c = 4, raising to 104 makes the next id
    // 105, and the following RaiseNewID(5) changes nothing, so the id after that is 106, which is
    // c + 102.
    TParametersList::RaiseNewID(c + 100);
    EXPECT_EQ(TParametersList::GetNewID(), c + 101);
    TParametersList::RaiseNewID(5);  // never lowers it
    EXPECT_EQ(TParametersList::GetNewID(), c + 102);
}

TEST(ParameterIds, TheFirstIdOfAProcessIs2) {
    // The statement runs in a process started afresh, whatever ids this one handed out.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process can report only through its exit code, so the comparison becomes 0 for a
    // first id of 2 and 1 for any other.
    EXPECT_EXIT(std::exit(TParametersList::GetNewID() == 2 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

#ifndef NDEBUG
TEST_F(ParametersListTest, ASecondThreadHandingOutIdsIsCaught) {
    // Drawing an id here first makes the worker the second thread to use the counter, even when
    // this test runs alone.
    TParametersList::GetNewID();
    bool caught = false;
    QThread* thread = QThread::create([&] {
        // The exception has to be caught inside the thread function, since one leaving it would
        // end the process. The flag needs no lock because it is read only after wait() has
        // returned.
        try {
            TParametersList::GetNewID();
        } catch (const EAssertionFailed&) {
            caught = true;
        }
    });
    thread->start();
    thread->wait();
    delete thread;
    EXPECT_TRUE(caught);
}
#endif

TEST_F(ParametersListTest, InsertionsAndDeletionsAreReportedUnlessExternallyManaged) {
    // With false the descriptor gets neither an id nor a generated caption, but it still gets a
    // filter object of its own.
    const PParamDescriptor p = list->Add(false);
    EXPECT_EQ(p->ID, 0);
    EXPECT_TRUE(p->Caption.empty());
    ASSERT_TRUE(p->MetedataFilter);
    list->InsertAt(0, true);
    EXPECT_EQ(list->GetItem(1), p);
    EXPECT_NE(list->GetItem(0)->MetedataFilter, p->MetedataFilter);
    // One report for Add and one for InsertAt; the Delete that follows makes it 3.
    EXPECT_EQ(owner->modified, 2);
    list->Delete(0);
    EXPECT_EQ(owner->modified, 3);
    // From here on the list still changes but no longer tells its owner, so the count stays at 3.
    list->SetExternalManaged(true);
    list->Add(true);
    list->Delete(0);
    EXPECT_EQ(owner->modified, 3);
    // Reading from an empty stream still yields a descriptor with a fresh positive id. The caption
    // stays empty, unlike after Add(true).
    TMemoryTaggedReader reader(TBytes{});
    const PParamDescriptor read = list->InsertAt(1, reader);
    EXPECT_GT(read->ID, 0);
    EXPECT_TRUE(read->Caption.empty());
    EXPECT_EQ(list->GetItem(1), read);
    list->Delete(1);
    // One item is left at this point, so 0 is the only index that can be read, and 3 lies beyond
    // the end position 1 where an item could be appended.
    EXPECT_THROW(list->InsertAt(3, false), EAssertionFailed);
    EXPECT_THROW(list->GetItem(1), EAssertionFailed);
    EXPECT_THROW(list->GetItem(-1), EAssertionFailed);
}

TEST_F(ParametersListTest, FindPrefersTheNameOverAnEarlierCaption) {
    PParamDescriptor byCaption = list->Add(true);
    byCaption->Caption = "date";
    PParamDescriptor byName = list->Add(true);
    byName->Name = "date";
    PParamDescriptor other = list->Add(true);
    other->ParamID = byName->ID;
    // The caption match stands at index 0 and the name match at index 1, so the search has to go
    // through all names before it may settle for a caption.
    EXPECT_EQ(list->Find(std::string("date")), byName);
    EXPECT_EQ(list->Find(std::string("Параметр ") + std::to_string(other->ID)), other);
    EXPECT_EQ(list->Find(std::string("none")), nullptr);
    EXPECT_EQ(list->Find(other->ID), other);
    EXPECT_EQ(list->IndexOf(other->ID), 2);
    EXPECT_EQ(list->IndexOf(-5), -1);
    // A parameter counts as bound when another one holds its id in ParamID. Here other points at
    // byName, and nothing points at other.
    EXPECT_TRUE(list->HasBindWithParam(byName->ID));
    EXPECT_FALSE(list->HasBindWithParam(other->ID));
}

TEST_F(ParametersListTest, AssignCopiesNoNamesAndSharesTheFilter) {
    // Every field set below differs from its default, so the checks can tell a copied field from
    // one that was left out.
    TParametersList source(nullptr, nullptr);
    PParamDescriptor s = source.Add(true);
    s->Name = "p";
    s->DataType = 3;
    s->ParamVal = StringToParamVal("x");
    s->src_list = &source;
    s->src_param_id = 77;
    s->copy_of_src_list = true;
    s->associationActualPoint = 9;  // without an association: not copied
    s->note = "n";
    list->Assign(&source);
    ASSERT_EQ(list->Count(), 1);
    const PParamDescriptor d = list->GetItem(0);
    EXPECT_TRUE(d->Name.empty());
    // The id is copied as it is, so both lists now hold a parameter with the same id. Only the
    // name and the link to a source list are dropped.
    EXPECT_EQ(d->ID, s->ID);
    EXPECT_EQ(d->ParamVal, s->ParamVal);
    EXPECT_EQ(d->src_list, nullptr);
    EXPECT_EQ(d->src_param_id, 0);
    EXPECT_FALSE(d->copy_of_src_list);
    EXPECT_EQ(d->associationActualPoint, 0);
    EXPECT_EQ(d->note, "n");
    // Both descriptors refer to the same filter object after the copy, so a change made through
    // one is seen through the other.
    EXPECT_EQ(d->MetedataFilter, s->MetedataFilter);

    // The copy takes src_param_id as its id. The source still holds 77 there, since the earlier
    // Assign reset the link only in the copy.
    list->AssignWithSrcIds(source);
    EXPECT_EQ(list->GetItem(0)->ID, 77);
    list->Assign(nullptr);
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(ParametersListTest, AssignValuesTakesValuesOfKnownIdsOnly) {
    PParamDescriptor p = list->Add(true);
    p->Constant = 4;
    p->Func = sfYear;
    p->Caption = "kept";
    TParametersList values(nullptr, nullptr);
    PParamDescriptor v = values.Add(false);
    // Values are matched by id, so the descriptor is added without one and then given the id of p.
    v->ID = p->ID;
    v->ParamVal = IntToParamVal(5);
    v->GroupIndex = 3;
    v->Caption = "other";
    // This one draws a fresh id that the target list cannot know. AssignValues passes over it,
    // while AssignValuesFull appends it.
    values.Add(true)->ParamVal = IntToParamVal(6);
    list->AssignValues(values);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(p->ParamVal, IntToParamVal(5));
    EXPECT_EQ(p->GroupIndex, 3);
    // The constant and the function are taken along with the value. Had p kept its 4 and sfYear, a
    // later calculation could replace the 5 just assigned.
    EXPECT_EQ(p->Constant, 0);
    EXPECT_EQ(p->Func, sfNone);
    EXPECT_EQ(p->Caption, "kept");

    list->AssignValuesFull(values);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->GetItem(1)->ParamVal, IntToParamVal(6));
}

TEST_F(ParametersListTest, DateTimeFunctionsGiveWholeNumbersOrDatesOnce) {
    // The data type decides the form of the result: with type 1 sfYear gives the year as a whole
    // number, with type 4 the same function gives a date.
    PParamDescriptor year = list->Add(true);
    year->DataType = 1;
    year->Func = sfYear;
    PParamDescriptor date = list->Add(true);
    date->DataType = 4;
    date->Func = sfYear;
    PParamDescriptor kept = list->Add(true);
    kept->DataType = 4;
    kept->Func = sfFirstDayInYear;
    kept->ParamVal = DateToParamVal(1);
    list->CalcDateTimeFunctions(false);
    const int thisYear = static_cast<int>(DecodeDate(GetFuncValue(sfYear)).year());
    EXPECT_EQ(year->ParamVal, IntToParamVal(thisYear));
    EXPECT_EQ(year->Func, sfNone);
    EXPECT_TRUE(year->applyToDatamodel);
    EXPECT_EQ(date->ParamVal, DateToParamVal(GetFuncValue(sfYear)));
    EXPECT_EQ(kept->ParamVal, DateToParamVal(1));  // had a value
    EXPECT_EQ(kept->Func, sfFirstDayInYear);
    // The value is emptied to show that a second run does not fill it again: the first run reset
    // the function to sfNone.
    year->ParamVal.clear();
    list->CalcDateTimeFunctions(false);  // the functions are gone: nothing to do
    EXPECT_TRUE(year->ParamVal.empty());
    // With true a value already present no longer protects the parameter, so the date 1 gives way
    // to the calculated one.
    list->CalcDateTimeFunctions(true);
    EXPECT_EQ(kept->ParamVal, DateToParamVal(GetFuncValue(sfFirstDayInYear)));
}

TEST_F(ParametersListTest, EvaluatingOneParameterKeepsItsFunction) {
    // Year and month functions give a plain number for types 1 and 2. sfLastDayInMonth names a
    // day, so it stays a date even when type 1 is asked for.
    const QVariant next = TParametersList::EvaluateDateTimeFunction(sfNextYear, 2);
    EXPECT_EQ(next.typeId(), QMetaType::UShort);
    EXPECT_EQ(next.toInt(), static_cast<int>(DecodeDate(GetFuncValue(sfYear)).year()) + 1);
    EXPECT_EQ(VarKind(TParametersList::EvaluateDateTimeFunction(sfLastDayInMonth, 1)), TVarKind::Date);
    EXPECT_EQ(VarKind(TParametersList::EvaluateDateTimeFunction(sfMonth, 4)), TVarKind::Date);
    TParamDescriptor p;
    p.DataType = 1;
    p.Func = sfMonth;
    ASSERT_TRUE(TParametersList::CalcParameterDateTimeFunction(p));
    EXPECT_EQ(p.ParamVal, IntToParamVal(static_cast<unsigned>(DecodeDate(GetFuncValue(sfMonth)).month())));
    // Unlike the calculation over a whole list, this one leaves the function in place, so it can
    // be evaluated again.
    EXPECT_EQ(p.Func, sfMonth);
    p.ParamIgnore = true;
    EXPECT_FALSE(TParametersList::CalcParameterDateTimeFunction(p));
}

TEST_F(ParametersListTest, ConstantsByOption) {
    // An entry holds the type, the value and the state of a constant. The state of 11 carries an
    // ignore flag, which is passed on to the parameter.
    consts->constants[10] = {1, QVariant(42), {}};
    consts->constants[11] = {6, QVariant(900.0), {.isIgnore = true}};
    const auto make = [&](int32_t constant, int32_t type, TSingleValues value) {
        PParamDescriptor p = list->Add(true);
        p->Constant = constant;
        p->DataType = type;
        p->ParamVal = std::move(value);
        return p;
    };
    PParamDescriptor filled = make(10, 1, IntToParamVal(1));
    PParamDescriptor empty = make(10, 1, {});
    PParamDescriptor directory = make(11, 6, {});
    // With these options a parameter that has a value keeps it and its constant. An empty one
    // takes 42 and loses its constant, while the directory parameter takes only the ignore flag
    // and keeps constant 11 for later.
    list->CalcConstants(1 | 2);
    EXPECT_EQ(filled->ParamVal, IntToParamVal(1));
    EXPECT_EQ(filled->Constant, 10);
    EXPECT_EQ(empty->ParamVal, IntToParamVal(42));
    EXPECT_EQ(empty->Constant, 0);
    EXPECT_TRUE(empty->applyToDatamodel);
    EXPECT_EQ(directory->Constant, 11);
    EXPECT_TRUE(directory->ParamIgnore);
    EXPECT_TRUE(directory->ParamVal.empty());
    // Without options both constants still pending are resolved, over the existing value 1 as
    // well, and are then reset to 0.
    list->CalcConstants(0);
    EXPECT_EQ(filled->ParamVal, IntToParamVal(42));
    EXPECT_EQ(directory->ParamVal, DoubleToParamVal(900));
    EXPECT_EQ(directory->Constant, 0);
}

TEST_F(ParametersListTest, OneParameterConstantKeepsItsConstant) {
    consts->constants[10] = {3, QVariant(QString("v")), {}};
    TParamDescriptor p;
    p.Constant = 10;
    ASSERT_TRUE(TParametersList::CalcParameterConstant(p, consts.Get()));
    EXPECT_EQ(p.ParamVal, StringToParamVal("v"));
    EXPECT_EQ(p.Constant, 10);
    p.ParamIgnore = true;
    EXPECT_FALSE(TParametersList::CalcParameterConstant(p, consts.Get()));
    // The ignore flag is cleared together with the constant, so the second refusal can come only
    // from there being no constant.
    p.Constant = 0;
    p.ParamIgnore = false;
    EXPECT_FALSE(TParametersList::CalcParameterConstant(p, consts.Get()));
}

TEST(ParamValueSource, PrecedenceOfTheSources) {
    // Sources are added from weakest to strongest and none is removed, so each answer shows that
    // the newest source outranks all those set before it.
    TParamDescriptor p;
    EXPECT_EQ(ParamValueSource(p), TParamValueSource::Literal);
    p.Constant = 1;
    EXPECT_EQ(ParamValueSource(p), TParamValueSource::Constant);
    p.Func = sfDate;
    EXPECT_EQ(ParamValueSource(p), TParamValueSource::Function);
    p.ParamID = 3;
    EXPECT_EQ(ParamValueSource(p), TParamValueSource::Parameter);
    p.associate_datasource = 4;
    EXPECT_EQ(ParamValueSource(p), TParamValueSource::Datasource);
    p.ParamIgnore = true;
    EXPECT_EQ(ParamValueSource(p), TParamValueSource::Ignored);
}

TEST_F(ParametersListTest, ConfigurationValuesTakePartByStoreType) {
    TParamDescriptor p;
    p.ParamVal = IntToParamVal(1);
    EXPECT_TRUE(TParametersList::StoresConfValue(p, pcvstDefault));
    EXPECT_FALSE(TParametersList::LoadsConfValue(p, pcvstDefault));  // has a value
    EXPECT_FALSE(TParametersList::StoresConfValue(p, pcvstModified));
    EXPECT_FALSE(TParametersList::StoresConfValue(p, pcvstStrong));
    // Both marks are set at once: the modified store type needs a changed parameter, the strong
    // one a storable parameter.
    p.isModified = true;
    p.storeKind = pskStorable;
    EXPECT_TRUE(TParametersList::StoresConfValue(p, pcvstModified));
    EXPECT_TRUE(TParametersList::StoresConfValue(p, pcvstStrong));
    p.Hidden = true;
    EXPECT_FALSE(TParametersList::StoresConfValue(p, pcvstDefault));
    EXPECT_FALSE(TParametersList::LoadsConfValue(p, pcvstModified));
    EXPECT_TRUE(TParametersList::LoadsConfValue(p, pcvstStrong));
    p.Hidden = false;
    p.ParamIgnore = true;
    EXPECT_FALSE(TParametersList::StoresConfValue(p, pcvstDefault));
    // The value 1 is still there, yet default loading now accepts the parameter, which has become
    // ignored and storable.
    EXPECT_TRUE(TParametersList::LoadsConfValue(p, pcvstDefault));
    p.storeKind = pskUnstorable;
    EXPECT_FALSE(TParametersList::LoadsConfValue(p, pcvstDefault));
}

TEST_F(ParametersListTest, LoadedConfigurationValuesNeverOverwriteAValueByDefault) {
    PParamDescriptor withValue = list->Add(true);
    withValue->DataType = 1;
    withValue->ParamVal = IntToParamVal(1);
    PParamDescriptor one = list->Add(true);
    one->DataType = 1;
    one->OneValue = true;
    one->Func = sfDate;
    one->Constant = 3;
    PParamDescriptor otherType = list->Add(true);
    otherType->DataType = 2;
    TParametersList loaded(nullptr, nullptr);
    // Every loaded entry carries the id of its target, type 1 and the values 7 and 8, so
    // differences in the result come from the targets alone.
    for (const PParamDescriptor p : {withValue, one, otherType}) {
        PParamDescriptor l = loaded.Add(false);
        l->ID = p->ID;
        l->DataType = 1;
        l->ParamVal = {IntToParamVal(7)[0], IntToParamVal(8)[0]};
    }
    list->AssignConfValues(loaded, pcvstDefault);
    EXPECT_EQ(withValue->ParamVal, IntToParamVal(1));
    EXPECT_FALSE(withValue->isModified);
    EXPECT_EQ(one->ParamVal, IntToParamVal(7));  // the first value only
    EXPECT_EQ(one->Func, sfNone);
    EXPECT_EQ(one->Constant, 0);
    EXPECT_TRUE(one->isModified);
    // The ids match, but the loaded type is 1 and the target type is 2, so nothing is taken.
    EXPECT_TRUE(otherType->ParamVal.empty());

    // Strong loading takes values over existing ones; an ignored one keeps its value.
    withValue->storeKind = pskStorable;
    loaded.GetItem(0)->ParamIgnore = true;
    list->AssignConfValues(loaded, pcvstStrong);
    EXPECT_TRUE(withValue->ParamIgnore);
    EXPECT_EQ(withValue->ParamVal, IntToParamVal(1));
    EXPECT_TRUE(withValue->isModified);
}

TEST_F(ParametersListTest, StartValuesOfControlledParametersAreRestored) {
    PParamDescriptor a = list->Add(true);
    a->ParamVal = IntToParamVal(1);
    PParamDescriptor b = list->Add(true);
    b->ParamVal = IntToParamVal(2);
    TControlledParameters controlledObject;
    TControlledParameters* controlled = &controlledObject;
    ComPtr<IControlledParameters> intf(static_cast<IControlledParameters*>(controlled));
    intf->SetControlledParameters({a->ID, 999});
    EXPECT_EQ(intf->GetObject(), controlled);
    // Of the three ids only a is recorded: b is not among the controlled ones and 999 is not in
    // the list.
    controlled->SetStartParams(*list, {a->ID, b->ID, 999});
    EXPECT_EQ(controlled->Count(), 1);
    a->ParamVal = IntToParamVal(5);
    a->ParamIgnore = true;
    // The start value recorded first stays, otherwise Revert would bring back 5 instead of 1.
    controlled->SetStartParams(*list, {a->ID});  // once per id
    EXPECT_EQ(controlled->Find(a->ID)->value, IntToParamVal(1));
    b->ParamVal = IntToParamVal(6);
    // Both the value and the ignore flag go back to their recorded state. The records are then
    // dropped, so a new round starts empty.
    controlled->Revert(*list);
    EXPECT_EQ(a->ParamVal, IntToParamVal(1));
    EXPECT_FALSE(a->ParamIgnore);
    EXPECT_EQ(b->ParamVal, IntToParamVal(6));
    EXPECT_EQ(controlled->Count(), 0);
    EXPECT_EQ(controlled->Find(a->ID), nullptr);
    // The object lives on the stack, so giving up the last reference must only bring the count to
    // 0 and not delete it.
    intf.Reset();
    EXPECT_EQ(controlled->RefCount(), 0);
}

}  // namespace
}  // namespace kiv
