/*
 * The global spell-check switch is driven here against a kernel double, with views that record
 * what they are told. Offer puts a counting checker into the kernel's components;
 * SetSpellCheckActive or LoadConfiguration fetches it, asks whether it is ready and passes the
 * checker or nil to the registered procedures. Errors end up in one of three places the tests keep
 * apart: the caller, the application's exception handler collected in handled, or the log. The
 * fixture calls Startup before a test body and Finalize after it, while the kernel is still set.
 */
#include "rtl/gui/text/GlobalSpellCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../../support/TopicsConfiguration.h"
#include "../../KernelDouble.h"
#include "../../tools/TempLog.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/settings/ConfNode.h"
#include "rtl/gui/forms/SafeNotifications.h"

namespace kiv {
namespace {

using namespace GlobalSpellCheck;
using test::TTopicsConfiguration;

// A checker that says whether it has dictionaries and counts how it was asked.
class CountingChecker : public TImplements<TInterfacedObject, ISpellChecker> {
public:
    explicit CountingChecker(bool ready) : ready_(ready) {}
    bool CheckWord(const std::string&) override { return true; }
    std::vector<std::string> GetSuggestions(const std::string&) override { return {}; }
    ComPtr<ISpellUserDictionary> GetUserDictionary() override { return nullptr; }
    bool IsReady(bool alert) override {
        // The flag tells a switch by the caller (true) from a configuration load (false), so the
        // tests compare the whole vector and not just its length.
        asked.push_back(alert);
        return ready_;
    }
    std::vector<bool> asked;  // the alert argument of each IsReady

private:
    bool ready_;
};

// The kernel's lookup: a name no module offers raises the kernel's error.
class Kernel : public test::TKernelDouble {
public:
    // The map is consulted at each call, so a checker offered after Startup is still found.
    // Without Offer the lookup of spell_checker throws here, before the base class is asked.
    void GetComponent(const std::string& name, const GUID& iid, void** component) override {
        if (!components.count(name)) throw EKernelError("Модуль для компонента " + name + " не описан");
        TKernelDouble::GetComponent(name, iid, component);
    }
};

// A spell-checkable view: it keeps what it was told and may act when told.
class View : public QObject {
public:
    // The call is recorded before onTold runs, so a callback sees itself counted in told.size(),
    // and a callback that throws has still left its entry.
    void SetChecker(ISpellChecker* checker) {
        told.push_back(checker);
        if (onTold) onTold(checker);
    }
    // Same signature as SetChecker, so a procedure can be built that differs from Proc() in the
    // method alone.
    void Other(ISpellChecker*) {}
    // Builds a new value at each call. Unregistering with a second Proc() still finds the first,
    // because procedures are matched by object and method.
    TSetSpellCheckerProc Proc() { return TSetSpellCheckerProc::Of<&View::SetChecker>(this); }
    std::vector<ISpellChecker*> told;
    std::function<void(ISpellChecker*)> onTold;
};

// Holds the kernel, the checker and the configuration of one test. Tests read the counters of the
// checker through the fixture's own reference, whatever the kernel does with its one.
class GlobalSpellCheckTest : public ::testing::Test {
protected:
    // Startup comes last, when the kernel and the exception handler are in place; TearDown undoes
    // the three steps in the reverse order.
    void SetUp() override {
        QuorvelKernel = kernel;
        // The handler captures the fixture, so it must be replaced before the fixture is
        // destroyed, which TearDown does.
        AppUi::SetApplicationExceptionHandler([this](const std::exception_ptr& e) {
            try {
                // An exception_ptr gives no access to its object, so it is thrown again to read
                // the message.
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                handled.push_back(x.what());
            }
        });
        Startup("1", nullptr, 3);
    }
    void TearDown() override {
        Finalize();
        AppUi::SetApplicationExceptionHandler({});
        QuorvelKernel = nullptr;
    }
    // Makes a new checker and replaces the component of the same name, so the asked list starts
    // empty even when a loop offers one per case.
    void Offer(bool ready) {
        checker = ComPtr<CountingChecker>(new CountingChecker(ready));
        kernel->components["spell_checker"] = ComPtr<IUnknown>(static_cast<ISpellChecker*>(checker.Get()));
    }
    static std::string Log() { return test::TempLog::Read(GetRealLogFileName()); }

    // Declared first, so it is constructed before the other members and destroyed after them.
    test::TempLog log;
    ComPtr<Kernel> kernel{new Kernel};
    ComPtr<CountingChecker> checker;
    ComPtr<TTopicsConfiguration> config{new TTopicsConfiguration};
    std::vector<std::string> handled;  // what reached the application's exception handling
};

// Registration itself calls the procedure with the current state, which is nil while the switch is
// off. The counts in the later tests therefore start at one.
TEST_F(GlobalSpellCheckTest, AViewRegisteredWhileOffIsToldNilOnce) {
    View view;
    RegisterSpellCheckable(view.Proc());
    EXPECT_EQ(view.told, std::vector<ISpellChecker*>{nullptr});
    EXPECT_FALSE(IsSpellCheckActive());
}

TEST_F(GlobalSpellCheckTest, SwitchingOnAndOffTellsEveryViewAndOnWhileOnFetchesAgain) {
    Offer(true);
    View a, b;
    RegisterSpellCheckable(a.Proc());
    RegisterSpellCheckable(b.Proc());
    SetSpellCheckActive(true);
    EXPECT_TRUE(IsSpellCheckActive());
    // Switching on while already on is not skipped: the checker is asked a second time and the
    // views are told a second time.
    SetSpellCheckActive(true);
    EXPECT_EQ(checker->asked, (std::vector<bool>{true, true}));
    SetSpellCheckActive(false);
    EXPECT_FALSE(IsSpellCheckActive());
    ISpellChecker* const c = checker.Get();
    // The four entries are the registration, the first on, the second on and the off.
    for (View* v : {&a, &b}) EXPECT_EQ(v->told, (std::vector<ISpellChecker*>{nullptr, c, c, nullptr}));
}

// The lookup fails before a pass begins, so the view keeps the single entry from its registration
// and the switch stays off.
TEST_F(GlobalSpellCheckTest, WithoutTheComponentTheKernelsErrorReachesTheCallerAndNobodyIsTold) {
    View view;
    RegisterSpellCheckable(view.Proc());
    try {
        SetSpellCheckActive(true);
        FAIL() << "no error";
    } catch (const EKernelError& e) {
        EXPECT_STREQ(e.what(), "Модуль для компонента spell_checker не описан");
    }
    EXPECT_FALSE(IsSpellCheckActive());
    EXPECT_EQ(view.told.size(), 1u);
    // Filled beforehand, so that finding it empty proves the save wrote over the old value.
    config->topics["SpellChecker"] = {1, 0};
    SaveConfiguration(*config);
    EXPECT_TRUE(config->topics.at("SpellChecker").empty());
}

TEST_F(GlobalSpellCheckTest, ACheckerWithoutDictionariesLeavesTheSwitchOffAndTellsNil) {
    Offer(false);
    View view;
    RegisterSpellCheckable(view.Proc());
    SetSpellCheckActive(true);
    EXPECT_FALSE(IsSpellCheckActive());
    EXPECT_EQ(checker->asked, std::vector<bool>{true});
    // The first nil is from registering, the second from the pass that follows the checker's
    // refusal.
    EXPECT_EQ(view.told, (std::vector<ISpellChecker*>{nullptr, nullptr}));
    // Loading asks without an alert and tells nobody.
    config->topics["SpellChecker"] = {1, 0};
    LoadConfiguration(*config);
    EXPECT_EQ(checker->asked, (std::vector<bool>{true, false}));
    EXPECT_EQ(view.told.size(), 2u);
    EXPECT_FALSE(IsSpellCheckActive());
}

// A load that finds tag 1 asks the checker without an alert and, if it is ready, tells the views.
// Without tag 1 the kernel's checker is not asked at all.
TEST_F(GlobalSpellCheckTest, TopicsThatTurnTheSwitchOnSilently) {
    struct Case {
        const char* name;
        std::vector<uint8_t> topic;
        bool on;
        size_t asked;
    };
    // The last column counts the IsReady calls. In the row with data, the byte after the tag is 2
    // and two bytes follow; the content does not matter, the presence of the tag does.
    const Case cases[] = {
        {"empty item of tag 1", {0x01, 0x00}, true, 1},
        {"followed by other tags", {0x01, 0x00, 0x02, 0x00, 0x05, 0x01, 0x07}, true, 1},
        {"tag 1 with data", {0x01, 0x02, 0xAB, 0xCD}, true, 1},
        {"other tags only", {0x02, 0x00, 0x03, 0x01, 0x09}, false, 0},
        {"empty topic", {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Offer(true);
        View view;
        RegisterSpellCheckable(view.Proc());
        config->topics["SpellChecker"] = c.topic;
        LoadConfiguration(*config);
        EXPECT_EQ(IsSpellCheckActive(), c.on);
        // Builds c.asked copies of false: one entry where the load switched on, an empty vector
        // where it did not.
        EXPECT_EQ(checker->asked, std::vector<bool>(c.asked, false));
        // One call from registering, plus one if the load switched on.
        EXPECT_EQ(view.told.size(), 1 + c.asked);
        EXPECT_TRUE(handled.empty());
        // The view goes out of scope with the iteration and the next case expects the switch off,
        // so both are undone here.
        UnregisterSpellCheckable(view.Proc());
        SetSpellCheckActive(false);
    }
}

// No checker is offered, so the lookup throws. Unlike an error in a listener, it passes through
// the load to the caller.
TEST_F(GlobalSpellCheckTest, AKernelErrorEndsTheLoadWithTheSwitchOff) {
    config->topics["SpellChecker"] = {1, 0};
    EXPECT_THROW(LoadConfiguration(*config), EKernelError);
    EXPECT_FALSE(IsSpellCheckActive());
}

TEST_F(GlobalSpellCheckTest, TheStoredFormIsOneEmptyTagOneItemOrNothing) {
    Offer(true);
    SetSpellCheckActive(true);
    SaveConfiguration(*config);
    EXPECT_EQ(config->topics.at("SpellChecker"), (std::vector<uint8_t>{0x01, 0x00}));
    SetSpellCheckActive(false);
    SaveConfiguration(*config);
    // Off is stored as a topic that is present but empty; at() would throw if the topic had not
    // been written.
    EXPECT_TRUE(config->topics.at("SpellChecker").empty());
}

// In the first pass a, raising and c are told in that order, and the error of the second does not
// stop the third. In the second pass raising is gone from the list, so its count stays at 2 while
// the others reach 3.
TEST_F(GlobalSpellCheckTest, ARaisingListenerIsDroppedAndTheNextIsCalledInTheSamePass) {
    Offer(true);
    View a, raising, c;
    raising.onTold = [](ISpellChecker* checker) {
        // Registration passes nil, so the throw waits for the pass that brings a real checker.
        if (checker) throw EKernelError("отказ слушателя");
    };
    for (View* v : {&a, &raising, &c}) RegisterSpellCheckable(v->Proc());
    SetSpellCheckActive(true);
    EXPECT_EQ(handled, std::vector<std::string>{"отказ слушателя"});
    EXPECT_NE(Log().find("отказ слушателя"), std::string::npos);
    EXPECT_EQ(c.told.size(), 2u);
    SetSpellCheckActive(false);
    EXPECT_EQ(raising.told.size(), 2u);
    EXPECT_EQ(a.told.size(), 3u);
    EXPECT_EQ(c.told.size(), 3u);
}

// Switching off while already off still runs a pass, which lets the test count registrations
// without offering a checker.
TEST_F(GlobalSpellCheckTest, AProcedureRegisteredTwiceIsCalledTwiceAndOneUnregisterRemovesOne) {
    View view, other;
    RegisterSpellCheckable(view.Proc());
    RegisterSpellCheckable(view.Proc());
    RegisterSpellCheckable(other.Proc());
    view.told.clear();
    SetSpellCheckActive(false);
    EXPECT_EQ(view.told.size(), 2u);
    UnregisterSpellCheckable(view.Proc());
    view.told.clear();
    SetSpellCheckActive(false);
    EXPECT_EQ(view.told.size(), 1u);
    // The same method of another object, and another method of the same object, are other
    // procedures.
    UnregisterSpellCheckable(TSetSpellCheckerProc::Of<&View::Other>(&view));
    // One registration of the view is left at this point: the first call removes it and the second
    // finds nothing, which must not cost the other view its place.
    UnregisterSpellCheckable(view.Proc());
    UnregisterSpellCheckable(view.Proc());
    other.told.clear();
    SetSpellCheckActive(false);
    EXPECT_EQ(other.told.size(), 1u);
}

TEST_F(GlobalSpellCheckTest, AnUnknownUnregisterIsLoggedAtErrorWithTheStack) {
    View view;
    UnregisterSpellCheckable(view.Proc());
    const std::string log = Log();
    const auto at = log.find("Listener not registered");
    ASSERT_NE(at, std::string::npos) << log;
    // Searches backwards from the message, since the level stands before the text in the log.
    EXPECT_NE(log.rfind("ERROR", at), std::string::npos);
    // An unknown procedure is a matter for the log alone: it neither throws to the caller nor
    // reaches the application's handler.
    EXPECT_TRUE(handled.empty());
}

TEST_F(GlobalSpellCheckTest, AViewGoneWithoutUnregisteringIsDroppedAndLogged) {
    View kept;
    auto gone = std::make_unique<View>();
    RegisterSpellCheckable(gone->Proc());
    RegisterSpellCheckable(kept.Proc());
    // Destroys the view while its procedure is still in the list; the next pass must get past the
    // dead entry and reach kept.
    gone.reset();
    SetSpellCheckActive(false);
    EXPECT_EQ(kept.told.size(), 2u);
    EXPECT_NE(Log().find("Listener not registered"), std::string::npos);
}

// A listener that tries to change the list or start another pass gets an assertion. Here it
// catches the exception itself, so the outer pass ends normally and the listener stays registered.
TEST_F(GlobalSpellCheckTest, ChangesAndPassesFromInsideAPassAreRefusedWithTheListUnchanged) {
    struct Case {
        const char* name;
        std::function<void(View& self, View& stranger)> inside;
        int line;
    };
    const Case cases[] = {
        {"register", [](View&, View& stranger) { RegisterSpellCheckable(stranger.Proc()); }, 24},
        {"unregister", [](View& self, View&) { UnregisterSpellCheckable(self.Proc()); }, 29},
        {"pass", [](View&, View&) { SetSpellCheckActive(false); }, 37},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View self, stranger, next;
        std::string refused;
        bool tried = false;  // once, in the first pass
        self.onTold = [&](ISpellChecker*) {
            // The registration is call 1 and returns here; the first pass is call 2 and makes the
            // attempt. The flag keeps call 3 from trying again.
            if (tried || self.told.size() < 2) return;
            tried = true;
            try {
                c.inside(self, stranger);
            } catch (const std::exception& e) {
                refused = e.what();
            }
        };
        RegisterSpellCheckable(self.Proc());
        RegisterSpellCheckable(next.Proc());
        SetSpellCheckActive(false);
        EXPECT_EQ(refused,
                  "Assertion failure (client/rtl/gui/forms/SafeNotifications, line " + std::to_string(c.line) + ")");
        // The list is as it was: both still told once per pass, the stranger never again.
        const size_t strangerTold = stranger.told.size();
        SetSpellCheckActive(false);
        // Registration, the pass with the attempt and the pass after it make three calls.
        EXPECT_EQ(self.told.size(), 3u);
        EXPECT_EQ(next.told.size(), 3u);
        // Compared with the earlier count and not with zero, so whatever the refused registration
        // told the stranger has no influence.
        EXPECT_EQ(stranger.told.size(), strangerTold);
        UnregisterSpellCheckable(self.Proc());
        UnregisterSpellCheckable(next.Proc());
    }
    EXPECT_TRUE(handled.empty());
}

// The counterpart of the test above: the assertion is not caught inside the listener, so it
// reaches the handler and the listener is dropped. Its count stays at 2, the registration and the
// first pass.
TEST_F(GlobalSpellCheckTest, AnAssertionLeavingAListenerIsHandledLikeAnyRaise) {
    View self, stranger;
    self.onTold = [&](ISpellChecker*) {
        if (self.told.size() > 1) RegisterSpellCheckable(stranger.Proc());
    };
    RegisterSpellCheckable(self.Proc());
    SetSpellCheckActive(false);
    EXPECT_EQ(handled, std::vector<std::string>{"Assertion failure (client/rtl/gui/forms/SafeNotifications, line 24)"});
    stranger.told.clear();
    SetSpellCheckActive(false);
    EXPECT_EQ(self.told.size(), 2u);
    EXPECT_TRUE(stranger.told.empty());
}

}  // namespace
}  // namespace kiv
