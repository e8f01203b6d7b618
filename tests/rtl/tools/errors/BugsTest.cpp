/*
 * Checks the error-handling base: exception classes and their messages, decoding of script errors,
 * call stacks with user-pushed frames, and the checks on memory, objects and reference counts.
 * Exceptions capture their stack when they are made, but places are turned into names when the
 * stack is printed, so a test can install a location provider afterwards. The provider and the log
 * environment are shared by the process; a test that changes the provider sets it back. User
 * frames are pushed and popped by scoped references, and an exception keeps its own copy of the
 * ones open at the throw.
 */
#include "rtl/tools/errors/Bugs.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QObject>
#include <cerrno>
#include <cstring>
#include <functional>

#include "../TempLog.h"
#include "rtl/tools/debug/DebugSys.h"

namespace kiv {
namespace {

using test::Count;
using test::TempLog;

// ---------------------------------------------------------------------------------------------

TEST(Exceptions, ClassNamesAsLogsShowThem) {
    // Each entry throws its class and is caught as the base Exception, so the name has to come
    // from the object's real class. The printed form must start with that same name, a colon and a
    // space.
    struct Case {
        std::function<void()> raise;
        const char* name;
    } cases[] = {
        {[] { throw Exception("m"); }, "Exception"},
        {[] { throw EAssertionFailed("m"); }, "EAssertionFailed"},
        {[] { throw DetailedException("m"); }, "DetailedException"},
        {[] { throw SilentException("m"); }, "SilentException"},
        {[] { throw SilentUserCancelException(); }, "SilentUserCancelException"},
        {[] { throw WarningException("m"); }, "WarningException"},
        {[] { throw ScriptException("m"); }, "ScriptException"},
        {[] { throw ScriptNotFoundException("m"); }, "ScriptNotFoundException"},
        {[] { throw LastError("m", 2); }, "LastError"},
        {[] { throw InterruptedException("m"); }, "InterruptedException"},
        {[] { throw EInternalBug("m"); }, "EInternalBug"},
        {[] { throw AssertNoRefsException("m"); }, "AssertNoRefsException"},
    };
    for (const auto& c : cases) {
        try {
            c.raise();
            ADD_FAILURE() << c.name << " not thrown";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.ClassName(), c.name);
            EXPECT_EQ(exception2string(e).rfind(std::string(c.name) + ": ", 0), 0u) << c.name;
        }
    }
}

TEST(Exceptions, DetailedMessageJoinsTheNonEmptyParts) {
    struct Case {
        // Empty parts bring no line break of their own: text and details without the extra part
        // give "t\nd", not a blank line between them.
        const char *text, *extra, *details, *message;
    } cases[] = {
        {"t", "", "", "t"},
        {"t", "e", "", "t\ne"},
        {"t", "", "d", "t\nd"},
        {"t", "e", "d", "t\ne\nd"},
    };
    for (const auto& c : cases) {
        DetailedException e(c.text, c.extra, c.details);
        EXPECT_EQ(e.Message(), c.message);
        EXPECT_STREQ(e.what(), c.message);
        EXPECT_EQ(e.Text(), c.text);
        EXPECT_EQ(e.ExtraText(), c.extra);
        EXPECT_EQ(e.Detailing(), c.details);
    }
}

TEST(Exceptions, SilentMarker) {
    SilentException s("text", "details");
    // The marker takes the place of the extra text, between message and details. Without details
    // nothing follows it.
    EXPECT_EQ(s.Message(), "text\n[$!|@#2]\ndetails");
    SilentUserCancelException cancel;
    EXPECT_EQ(cancel.Message(), "Запрос отменен пользователем\n[$!|@#2]");

    EXPECT_TRUE(IsSilentException(s));
    EXPECT_TRUE(IsSilentException(cancel));
    // Silence is decided by the marker in the message, not by the class: a DetailedException
    // carrying it counts, and so does a foreign standard exception.
    EXPECT_TRUE(IsSilentException(DetailedException("t", "[$!|@#2]")));
    EXPECT_TRUE(IsSilentException(std::runtime_error("from elsewhere [$!|@#2]")));
    EXPECT_FALSE(IsSilentException(DetailedException("t", "e", "d")));
    EXPECT_FALSE(IsSilentException(std::runtime_error("plain")));
}

TEST(Exceptions, CausesAreChained) {
    std::string text;
    try {
        try {
            try {
                throw std::runtime_error("disk");
            } catch (...) {
                // The cause is the exception being handled at this moment, so the call belongs
                // inside a catch block. The next level hands its cause over explicitly; both ways
                // must give the same chain.
                ThrowWithCause(EInternalBug("reading"));
            }
        } catch (...) {
            throw Exception("loading", std::current_exception());
        }
    } catch (const Exception& e) {
        ASSERT_TRUE(e.InnerException());
        text = exception2string(e);
    }
    // The outermost exception is printed first and each cause follows on a line of its own, down
    // to the one that started it.
    auto outer = text.find("Exception: loading\r\n");
    auto middle = text.find("\r\ncaused by EInternalBug: reading\r\n");
    auto inner = text.find("\r\ncaused by std::runtime_error: disk\r\n");
    EXPECT_EQ(outer, 0u) << text;
    ASSERT_NE(middle, std::string::npos) << text;
    ASSERT_NE(inner, std::string::npos) << text;
    EXPECT_LT(middle, inner);

    // Causes of the standard library's nested exceptions show too.
    try {
        try {
            throw EInternalBug("inner");
        } catch (...) {
            std::throw_with_nested(std::runtime_error("outer"));
        }
    } catch (const std::exception& e) {
        EXPECT_NE(exception2string(e).find("\r\ncaused by EInternalBug: inner\r\n"), std::string::npos);
    }
}

TEST(Exceptions, AnExceptionMadeItsOwnCauseStillPrints) {
    auto e = std::make_exception_ptr(Exception("loop"));
    try {
        std::rethrow_exception(e);
    } catch (Exception& x) {
        // The object now holds a reference to itself, so following its causes has no natural end.
        // Printing stops after 32 of them.
        x.SetInnerException(e);
        EXPECT_EQ(Count(exception2string(x), "caused by "), 32u);
        // Without this the object's reference to itself would keep its count above zero and it
        // would never be freed.
        x.SetInnerException(nullptr);  // lets the object go
    }
}

TEST(Exceptions, AssertionsCarryFileAndLine) {
    int line = 0;
    try {
        // The number is that of the following line, so the assertion must stay directly below this
        // one. The variable also serves as the asserted expression, whose source text becomes the
        // message.
        line = __LINE__ + 1;
        KIV_ASSERT(line < 0);
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "line < 0 (tests/rtl/tools/errors/BugsTest.cpp, line " + std::to_string(line) + ")");
    }
    try {
        line = __LINE__ + 1;
        // Here the given text replaces the expression, while file and line are still added.
        KIV_ASSERT_MSG(false, std::string("index 5 out of range"));
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(),
                  "index 5 out of range (tests/rtl/tools/errors/BugsTest.cpp, line " + std::to_string(line) + ")");
    }
    EXPECT_NO_THROW(KIV_ASSERT(line > 0));
}

TEST(Exceptions, LastErrorTakesErrno) {
    // The constructor reads errno itself, so nothing that could change it may come between. ENOENT
    // is 2 on Linux, and the system's text follows the bracket without a space.
    errno = ENOENT;
    LastError e("open");
    EXPECT_EQ(e.Code(), 2u);
    EXPECT_EQ(e.Message(), std::string("open [2]") + std::strerror(ENOENT));
}

// ---------------------------------------------------------------------------------------------

std::string Hex1251(std::initializer_list<unsigned char> bytes) {
    std::string s;
    // Two digits and the terminating zero. The digits come out in lower case, the form the decoder
    // accepts.
    char buf[3];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        s += buf;
    }
    return s;
}

TEST(ScriptExceptions, ApplicationErrorsAreDecoded) {
    const std::string oshibka = Hex1251({0xCE, 0xF8, 0xE8, 0xE1, 0xEA, 0xE0});  // "Ошибка" in 1251
    const std::string details = Hex1251({'x', '=', '1'});
    // The encoded form is a prefix, the text in hexadecimal, then optionally a type and
    // hexadecimal details, separated by bars. A missing or non-numeric type becomes 16, and spaces
    // around the text are dropped. Without the prefix the message is taken as it is, with type 0.
    struct Case {
        std::string text;
        std::string expectedText, expectedDetails;
        int type;
    } cases[] = {
        {"$@app&" + oshibka + "|48", "Ошибка", "", 48},
        {"$@app&" + oshibka + "|48|" + details, "Ошибка", "x=1", 48},
        {"$@app&  " + oshibka + "  ", "Ошибка", "", 16},
        {"$@app&" + oshibka + "|warn", "Ошибка", "", 16},
        {"$@app&" + oshibka + "|x|" + details, "Ошибка", "x=1", 16},
        {"$@app&" + Hex1251({'o', 'k'}) + "7", "ok", "", 16},  // an odd last digit is ignored
        {"plain message", "plain message", "", 0},
    };
    for (const auto& c : cases) {
        ScriptException e(c.text);
        EXPECT_EQ(e.Text(), c.expectedText) << c.text;
        EXPECT_EQ(e.Detailing(), c.expectedDetails) << c.text;
        EXPECT_EQ(e.EType(), c.type) << c.text;
    }
    // A character that is no hexadecimal digit raises an assertion, whereas a lone last digit is
    // dropped quietly.
    EXPECT_THROW(ScriptException("$@app&4G"), EAssertionFailed);
    EXPECT_THROW(ScriptException("$@app&4A"), EAssertionFailed);  // upper case is not a digit here
}

TEST(ScriptExceptions, FromAnEngineError) {
    TScriptErrorInfo info;
    info.message = "$@app&" + Hex1251({'b', 'a', 'd'}) + "|64";
    info.extraText = "extra";
    info.detailing = "d";
    // With no position known yet, the details are returned unchanged and no empty file or line
    // entries appear.
    EXPECT_EQ(ScriptException::FormatDetailing(info), "d");
    info.fileName = "main.js";
    info.line = 12;
    info.sourceLine = "x();";
    info.token = "x";
    EXPECT_EQ(ScriptException::FormatDetailing(info), "d\nfile:main.js \nline:12 x(); \ntoken:x");
    // With the details gone, the position has to come first, without a leading line break.
    info.detailing.clear();
    EXPECT_EQ(ScriptException::FormatDetailing(info), "file:main.js \nline:12 x(); \ntoken:x");

    // The text and type come out of the encoded message; the details come from the error's
    // position, as this message carries none.
    ScriptException e = ScriptException::CreateFromError(info);
    EXPECT_EQ(e.Text(), "bad");
    EXPECT_EQ(e.EType(), 64);
    EXPECT_EQ(e.ExtraText(), "extra");
    EXPECT_EQ(e.Detailing(), "file:main.js \nline:12 x(); \ntoken:x");
}

// ---------------------------------------------------------------------------------------------

TEST(CallStacks, NoFramesPrintsQuestionMarks) {
    TCallStack stack;
    // The stack has an address but no frames, and the address alone is not printed.
    stack.addr = reinterpret_cast<const void*>(0x12345678);
    EXPECT_EQ(stack.ToString(), "\r\n[????????]");
}

bool FakeLocation(const void*, TLocationInformation& info) {
    // The copies write no terminating zeros, so the names end correctly only in a record that
    // arrives zeroed.
    std::u16string module = u"/opt/kiv/libkivrtl.so", proc = u"Load", unit = u"Loader.cpp";
    std::copy(module.begin(), module.end(), info.module_name);
    std::copy(proc.begin(), proc.end(), info.proc_name);
    std::copy(unit.begin(), unit.end(), info.unit_name);
    info.line_no = 42;
    return true;
}

TEST(CallStacks, ExceptionsCaptureTheirStack) {
    Exception e("m");
    ASSERT_NE(e.CallStack(), nullptr);
    const std::string text = e.StackTrace();
    EXPECT_EQ(text.rfind(" exception in: [", 0), 0u) << text;
    EXPECT_NE(text.find("\r\n\tat ["), std::string::npos);
    // Without a location provider the frames name their module and offset.
    EXPECT_NE(text.find("rtl_tools_errors_BugsTest+0x"), std::string::npos) << text;
    // The innermost frame is the code that made the exception, not the exception's own code.
    EXPECT_EQ(e.CallStack()->items[0], e.CallStack()->addr);
    // Asks the dynamic linker which file holds the first frame and compares it with the file of a
    // function of this test. A first frame inside the runtime library would give another file.
    Dl_info here{}, first{};
    ASSERT_TRUE(dladdr(reinterpret_cast<const void*>(&FakeLocation), &here));
    ASSERT_TRUE(dladdr(e.CallStack()->items[0], &first));
    EXPECT_STREQ(here.dli_fname, first.dli_fname);

    // The stack was captured before the provider was installed, yet it prints with names. The
    // module is shown without folder and extension: "libkivrtl".
    SetLocationInformationProc(&FakeLocation);
    const std::string located = e.StackTrace();
    SetLocationInformationProc(nullptr);
    EXPECT_NE(located.find("] libkivrtl.Load(Loader.cpp:42)"), std::string::npos) << located;
    EXPECT_EQ(located.find(" ?"), std::string::npos);
}

TEST(CallStacks, FramesOfALibraryNameTheirFunction) {
    // The assertion's exception is made inside the runtime library, whose functions the dynamic
    // linker can name.
    try {
        // The failing assertion builds its exception in the library, so unlike in the test above
        // the frames include one of the library's.
        KIV_ASSERT(false);
        ADD_FAILURE();
    } catch (const Exception& e) {
        const std::string text = e.StackTrace();
        EXPECT_NE(text.find("libkivrtl.so+0x"), std::string::npos) << text;
        EXPECT_NE(text.find("(kiv::detail::AssertionFailed("), std::string::npos) << text;
    }
}

// Not exported by the test program, so only the program file's own symbol table names it.
__attribute__((noinline)) void RaisedInTheProgramItself() { throw EInternalBug("raised"); }

TEST(CallStacks, FramesOfTheProgramNameTheirFunctionToo) {
    try {
        // This function and the test body are both in the program file, so two neighbouring frames
        // are checked.
        RaisedInTheProgramItself();
        ADD_FAILURE();
    } catch (const Exception& e) {
        const std::string text = e.StackTrace();
        EXPECT_NE(text.find("RaisedInTheProgramItself()"), std::string::npos) << text;
        EXPECT_NE(text.find("CallStacks_FramesOfTheProgramNameTheirFunctionToo_Test::TestBody()"), std::string::npos)
            << text;
    }
}

TEST(CallStacks, GetFrame) {
    EXPECT_NE(TCallStack::GetFrame(0), nullptr);
    // A depth beyond the end of the stack gives null and no error.
    EXPECT_EQ(TCallStack::GetFrame(100000), nullptr);
}

// Must stay a real call: inlined, it would have no frame of its own for the user frame to be
// attached to.
__attribute__((noinline)) void LoadDocument() {
    auto frame = UserStackFrame("Загрузка документа");
    EXPECT_EQ(UserCallStack(), "Загрузка документа\r\n");
    throw EInternalBug("broken");
}

TEST(UserFrames, NameTheRoutineThatPushedThem) {
    std::string stack;
    try {
        LoadDocument();
    } catch (const EInternalBug& e) {
        stack = e.StackTrace();
        // The throw has already unwound LoadDocument, but the exception copied the frame when it
        // was made and still shows it.
        ASSERT_EQ(e.CallStack()->user.size(), 1u);
        EXPECT_EQ(e.CallStack()->user[0].text, "Загрузка документа");
    }
    EXPECT_EQ(UserCallStack(), "");  // popped when LoadDocument returned
    // The frame stands after the line of the routine that pushed it, the first line here.
    auto first = stack.find("\r\n\tat [");
    auto frame = stack.find(" {Загрузка документа}");
    ASSERT_NE(frame, std::string::npos) << stack;
    EXPECT_EQ(Count(stack, "{Загрузка документа}"), 1u);
    // The frame's text must come before the end of the first "at" line, which means it stands on
    // that line and not below it.
    EXPECT_LT(frame, stack.find("\r\n", first + 2)) << stack;
}

TEST(UserFrames, ObjectsAndNesting) {
    QObject owner;
    owner.setObjectName("grid");
    {
        auto outer = UserStackFrame(&owner, "Refresh");
        {
            auto inner = UserStackFrame(nullptr, "Fetch");
            // Here the frames run from the outermost to the innermost, the reverse of the order in
            // a captured stack. A frame without an object shows just its text.
            EXPECT_EQ(UserCallStack(), "QObject[name:grid].Refresh\r\nFetch\r\n");
            TCallStack stack;
            stack.Fill(0, nullptr);
            ASSERT_EQ(stack.user.size(), 2u);
            EXPECT_EQ(stack.user[0].text, "Fetch");  // newest first
        }
        QObject unnamed;
        // An object without a name is shown by its class alone. Fetch is gone from the list
        // because its scope has closed.
        auto third = UserStackFrame(&unnamed, "Paint");
        EXPECT_EQ(UserCallStack(), "QObject[name:grid].Refresh\r\nQObject.Paint\r\n");
    }
    EXPECT_EQ(UserCallStack(), "");
}

TEST(UserFrames, AnExtraReleaseIsLoggedNotObeyed) {
    TempLog log;
    auto frame = UserStackFrame("keep");
    // This raw pointer takes no reference of its own, so the Reset below gives back the last one
    // and the Release after it is one too many.
    IUnknown* stacker = frame.Get();
    frame.Reset();
    EXPECT_EQ(UserCallStack(), "");
    EXPECT_EQ(stacker->Release(), 0u);  // one more than was taken
    EXPECT_NE(TempLog::Read(log.LogFolder() + "Kiv.err").find("EAssertionFailed: user frame released too often"),
              std::string::npos);
    // The count was not driven below zero: frames still come and go.
    {
        // A count of -1 would rise to just 0 here and the new frame would not show. Its text
        // proves that the count stopped at zero.
        auto again = UserStackFrame("again");
        EXPECT_EQ(UserCallStack(), "again\r\n");
    }
    EXPECT_EQ(UserCallStack(), "");
}

TEST(CallStacks, WriteCallStackToLog) {
    TempLog log;
    // The level selects the file, here the one for warnings, and the stack follows the message in
    // the same entry.
    WriteCallStackToLog("Зависание", TLogLevel::WARN);
    const std::string warn = TempLog::Read(log.LogFolder() + "Kiv.warn");
    EXPECT_NE(warn.find("WARN  Зависание\r\n\tat ["), std::string::npos) << warn;
}

TEST(CallStacks, TheDebugInformationLibraryIsAbsent) {
    TempLog log;  // its program folder has no libtessik.so
    TLocationInformation info;
    const void* addr = reinterpret_cast<const void*>(&FakeLocation);
    EXPECT_FALSE(GetLocationInfo(addr, info));
    // The second call fails as well but does not try to load the library again, so the log has one
    // entry for both.
    EXPECT_FALSE(GetLocationInfo(addr, info));
    const std::string err = TempLog::Read(log.LogFolder() + "Kiv.err");
    EXPECT_EQ(Count(err, "GetLocationInfo::LoadLibrary="), 1u) << err;
}

// ---------------------------------------------------------------------------------------------

struct Probe {
    // The virtual destructor gives the object a class pointer at its start, which the object
    // checks read.
    virtual ~Probe() = default;
    int value = 1;
};
struct OtherProbe {
    virtual ~OtherProbe() = default;
};
struct DerivedProbe : Probe {};

// Owns whole pages whose protection is set later by Protect, so a test can fill them first. The
// destructor unmaps them again.
class Pages {
public:
    explicit Pages(int prot, std::size_t count = 1) : prot_(prot), count_(count) {
        p_ = mmap(nullptr, Size() * count_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    ~Pages() { munmap(p_, Size() * count_); }
    void Protect() { mprotect(p_, Size() * count_, prot_); }
    char* Get() const { return static_cast<char*>(p_); }
    static std::size_t Size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

private:
    void* p_;
    int prot_;
    std::size_t count_;
};

TEST(Checks, ProcessPrivateMemory) {
    int local = 0;
    struct Case {
        // This check looks at the address alone, without reading the memory. The lower bound of
        // 1048576 is included, the upper bound of 2 to the power of 47 is not, and a local
        // variable lies in between.
        uintptr_t address;
        bool expected;
    } cases[] = {
        {0, false},
        {1048575, false},
        {1048576, true},
        {reinterpret_cast<uintptr_t>(&local), true},
        {uintptr_t(1) << 47, false},
        {~uintptr_t(0), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsProcessPrivateMemory(reinterpret_cast<const void*>(c.address)), c.expected) << c.address;
}

TEST(Checks, ReadableAndWritableMemory) {
    Pages none(PROT_NONE), readOnly(PROT_READ);
    none.Protect();
    readOnly.Protect();
    Pages guarded(PROT_READ, 2);
    guarded.Protect();
    // Splits the two pages: the first stays readable, the second cannot be read. A range of 64
    // bytes starting 4 before the border has 60 bytes in the second page, so checking its first
    // byte alone would not do.
    mprotect(guarded.Get() + Pages::Size(), Pages::Size(), PROT_NONE);
    std::vector<char> heap(100);
    EXPECT_NO_THROW(CheckReadMem(heap.data(), heap.size(), "heap"));
    EXPECT_NO_THROW(CheckMem(heap.data(), heap.size(), "heap"));
    EXPECT_NO_THROW(CheckReadMem(readOnly.Get(), Pages::Size(), "ro"));
    // The condition names the bug, the other way round from an assertion: true throws and false
    // passes.
    EXPECT_NO_THROW(CheckBug(false, "no bug"));

    struct Case {
        std::function<void()> check;
        const char* what;
    } failing[] = {
        {[] { CheckReadMem(nullptr, 1, "nil"); }, "nil"},
        {[] { CheckReadMem(reinterpret_cast<void*>(4096), 1, "low"); }, "low"},
        {[] { CheckReadMem(reinterpret_cast<void*>(uintptr_t(1) << 47), 1, "high"); }, "high"},
        {[&] { CheckReadMem(none.Get(), 1, "unmapped"); }, "unmapped"},
        // The page after the read-only one is the unreadable one, so the range runs into it.
        {[&] { CheckReadMem(guarded.Get() + Pages::Size() - 4, 64, "past the end"); }, "past the end"},
        {[&] { CheckMem(readOnly.Get(), 8, "read-only"); }, "read-only"},
        {[] { CheckBug(true, "bug"); }, "bug"},
    };
    for (const auto& c : failing) {
        try {
            c.check();
            ADD_FAILURE() << c.what;
        } catch (const EInternalBug& e) {
            EXPECT_EQ(e.Message(), c.what);
        }
    }
}

TEST(Checks, ClassesAndObjects) {
    Probe probe;
    DerivedProbe derived;
    // On this platform's C++ ABI an object with virtual functions starts with the pointer to its
    // class table.
    const void* vtable = *reinterpret_cast<const void* const*>(&probe);
    EXPECT_NO_THROW(CheckClass(vtable, "class"));
    EXPECT_NO_THROW(CheckObj(&probe, "obj"));
    EXPECT_NO_THROW(CheckObjType<Probe>(&derived, "type"));
    // A derived object passes as its base, but a base object does not pass as the derived class.
    EXPECT_THROW(CheckObjType<DerivedProbe>(&probe, "type"), EInternalBug);
    EXPECT_THROW(CheckObj(static_cast<const Probe*>(nullptr), "nil"), EInternalBug);
    EXPECT_THROW(CheckClass(nullptr, "nil class"), EInternalBug);

    // A fake class whose type information has a name that no type can have.
    struct FakeTypeInfo {
        const void* vptr;
        const char* name;
    } badName{nullptr, "not a type!"};
    // Imitates the layout of a real table: the class pointer leads to the third entry, and the
    // type information stands one entry before it. Hence the address of entry 2 is passed and
    // entry 1 is exchanged.
    const void* fakeVtable[3] = {nullptr, &badName, nullptr};
    EXPECT_THROW(CheckClass(&fakeVtable[2], "bad name"), EInternalBug);
    // Type names are stored encoded, with their length in front: 5 for the five letters of
    // "Probe". That form is enough for the check to accept the fake class.
    FakeTypeInfo goodName{nullptr, "5Probe"};
    fakeVtable[1] = &goodName;
    EXPECT_NO_THROW(CheckClass(&fakeVtable[2], "good name"));

    // An object whose class pointer leads nowhere.
    Pages none(PROT_NONE);
    none.Protect();
    // The pointer is not null and looks plausible, but it leads into a page that cannot be read.
    // The check has to find that out without crashing.
    const void* garbage[2] = {none.Get() + 64, nullptr};
    EXPECT_THROW(CheckObj(reinterpret_cast<const Probe*>(garbage), "garbage"), EInternalBug);

    // A sound object in memory that cannot be written.
    Pages readOnly(PROT_READ);
    // The copy takes the class pointer along, so the object is complete and just its memory is
    // locked. The copy has to come before Protect, since writing afterwards would fault.
    std::memcpy(readOnly.Get(), static_cast<const void*>(&probe), sizeof probe);
    readOnly.Protect();
    try {
        CheckObj(reinterpret_cast<const Probe*>(readOnly.Get()), "frozen");
        FAIL();
    } catch (const EInternalBug& e) {
        // The class could be read, so the message also names it, which the caller's text alone
        // would not do.
        EXPECT_EQ(e.Message(), "frozen: kiv::(anonymous namespace)::Probe invalid");
    }
}

TEST(Checks, NoRefsLeft) {
    QObject owner;
    owner.setObjectName("editor");
    // A count of zero is the good case: nothing is thrown, and the message function returns an
    // empty string.
    EXPECT_NO_THROW(AssertNoRefs(0, &owner));
    EXPECT_EQ(AssertNoRefsMessage(0, "x"), "");
    try {
        AssertNoRefs(3, &owner);
        FAIL();
    } catch (const AssertNoRefsException& e) {
        // A QObject is described by class and object name, another object just by its type. The
        // word after the number stays the same for one and for three.
        EXPECT_EQ(e.Message(), "QObject[editor] has 3 referer");
    }
    Probe probe;
    try {
        AssertNoRefs(1, &probe);
        FAIL();
    } catch (const AssertNoRefsException& e) {
        EXPECT_EQ(e.Message(), "kiv::(anonymous namespace)::Probe has 1 referer");
    }
}

}  // namespace
}  // namespace kiv
