// The page-callable object and the document host handler, driven through
// IDispatch as a table and through a real script engine as a page would.
#include <windows.h>
#include <dispex.h>

#include <gtest/gtest.h>

#include <cstring>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "ScriptHost.h"
#include "Variants.h"
#include "browser/DispatchImplHooker.h"
#include "browser/DocHostUIHandler.h"
#include "browser/PageCommands.h"
#include "winlib/EventSink.h"

// Every allocation of this test program, the launcher's code included, comes here, so that a
// test can make the larger ones fail as a full memory would.
namespace {
// SIZE_MAX means no failure is armed, since no request that could be served is that large. The
// threshold is one global for the whole program, so arming it affects allocations on other threads
// too.
std::size_t g_failFrom = SIZE_MAX;
}  // namespace

// Replaces the global operator new, and the default array and nothrow forms end up here as well. A
// request of zero bytes is raised to one. The threshold is tested before the heap is touched, so
// an armed failure leaves nothing to free.
void* operator new(std::size_t size) {
    if (size >= g_failFrom) throw std::bad_alloc();
    if (void* block = ::HeapAlloc(::GetProcessHeap(), 0, size ? size : 1)) return block;
    throw std::bad_alloc();
}

// Blocks come from HeapAlloc on the process heap, so they must go back to that same heap. Deleting
// null has to be harmless.
void operator delete(void* block) noexcept {
    if (block) ::HeapFree(::GetProcessHeap(), 0, block);
}

// The compiler may pick this sized form instead of the plain one, so it has to free in the same
// way; the size isn't needed.
void operator delete(void* block, std::size_t) noexcept {
    if (block) ::HeapFree(::GetProcessHeap(), 0, block);
}

namespace {

// While alive, every allocation of `bytes` or more fails. Nothing of the test framework may
// run meanwhile: arm it around the one call under test.
class FailingAllocations {
  public:
    // Arming overwrites the threshold and the destructor resets it to SIZE_MAX rather than to the
    // earlier value, so two of these must not be nested: the inner one would disarm the outer.
    explicit FailingAllocations(std::size_t bytes) { g_failFrom = bytes; }
    ~FailingAllocations() { g_failFrom = SIZE_MAX; }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

// One callback run, with its texts copied so that a test can look at them after Invoke has
// returned. The two vectors run in parallel: a null text is stored as "" in args and told apart
// from a real empty text by isNull.
struct Call {
    std::vector<std::string> args;
    std::vector<bool> isNull;
};

// The owner handed to the callbacks in the fixture tests. Record returns the reply pointer as it
// is, so the text must outlive the call; null stands for a method without a result.
struct Recorder {
    std::vector<Call> calls;
    const char* reply = nullptr;
};

// The owner pointer is cast without a check, so this callback may only be registered on an object
// whose SetOwner was given a Recorder.
const char* Record(void* owner, const char* const* args, int count) {
    Recorder* recorder = static_cast<Recorder*>(owner);
    Call call;
    for (int i = 0; i < count; ++i) {
        call.isNull.push_back(args[i] == nullptr);
        call.args.push_back(args[i] ? args[i] : "");
    }
    recorder->calls.push_back(call);
    return recorder->reply;
}

// The position in this table decides the id: home is 1000, set_name 1001, show_game 1002 and so on
// up to pair at 1008. Tests use these numbers directly, and expect 1009 for the next method
// registered, so inserting or reordering entries breaks them. The second field is the exact
// argument count.
const MethodEntry kPageMethods[] = {
    {"home", 0, Record},        {"set_name", 1, Record},   {"show_game", 1, Record},
    {"close_login", 0, Record}, {"show_login", 0, Record}, {"clear_cache", 0, Record},
    {"full_screen", 0, Record}, {"set_window", 0, Record}, {"pair", 2, Record},
};

class PageObject : public ::testing::Test {
  protected:
    // A failed ASSERT here keeps the test body from running, so no test works with a half-filled
    // table.
    void SetUp() override {
        hooker.SetOwner(&recorder);
        for (const MethodEntry& entry : kPageMethods) ASSERT_TRUE(hooker.RegisterMethod(entry));
    }

    // The HRESULT is dropped on purpose: a lookup that writes nothing leaves the DISPID_UNKNOWN
    // set beforehand, which matches none of the expected ids.
    DISPID IdOf(const wchar_t* name) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = DISPID_UNKNOWN;
        hooker.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        return id;
    }

    // Arguments in the page's order; they are passed reversed, as a caller does.
    HRESULT Call(DISPID id, std::vector<VARIANT> args, VARIANT* result = nullptr) {
        // IDispatch takes the last argument first, so pair("first", 2) travels as {2, "first"}.
        // The VARIANTs are copied bit by bit, so a BSTR is shared with the caller's vector, which
        // still owns it; nothing is cleared here.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr,
                             static_cast<UINT>(reversed.size()), 0};
        return hooker.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result,
                             nullptr, nullptr);
    }

    // Declared first so that COM is set up before the hooker is built and is torn down after it is
    // destroyed.
    TestComApartment com;
    Recorder recorder;
    CDispatchImpl_Hooker hooker;
};

using testvar::Number;
using testvar::Text;

VARIANT R8(double value) {
    VARIANT v;
    V_VT(&v) = VT_R8;
    V_R8(&v) = value;
    return v;
}
// Only fit for types without a payload, such as VT_EMPTY and VT_NULL, because the value part isn't
// filled in.
VARIANT OfType(VARTYPE type) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = type;
    return v;
}

TEST_F(PageObject, NamesGetIdsFromThousandInRegistrationOrder) {
    const wchar_t* names[] = {L"home",       L"set_name",    L"show_game",   L"close_login",
                              L"show_login", L"clear_cache", L"full_screen", L"set_window"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(1000 + i, IdOf(names[i])) << i;
}

TEST_F(PageObject, RegisteringAgainKeepsTheFirstEntry) {
    // Same name but another argument count. The call without arguments below succeeds only if the
    // first entry, with count 0, is still in force.
    EXPECT_FALSE(hooker.RegisterMethod({"home", 1, Record}));
    EXPECT_EQ(1000, IdOf(L"home"));
    EXPECT_EQ(S_OK, Call(1000, {}));  // still takes no argument
    EXPECT_TRUE(hooker.RegisterMethod({"later", 0, Record}));
    // The refused registration used up no id: the fixture's last method has 1008, and this one
    // follows directly.
    EXPECT_EQ(1009, IdOf(L"later"));
}

TEST_F(PageObject, RefusesEntriesThatCouldNeverBeCalled) {
    EXPECT_FALSE(hooker.RegisterMethod({nullptr, 0, Record}));
    EXPECT_FALSE(hooker.RegisterMethod({"nocallback", 0, nullptr}));
    EXPECT_FALSE(hooker.RegisterMethod({"negative", -1, Record}));
    EXPECT_FALSE(hooker.RegisterMethod({"toomany", 257, Record}));
    // 256 is the largest argument count accepted and 257 the first refused. The id 1009 shows that
    // none of the four refused entries took a slot.
    EXPECT_TRUE(hooker.RegisterMethod({"most", 256, Record}));
    EXPECT_EQ(1009, IdOf(L"most"));
}

TEST_F(PageObject, GetIDsOfNamesAnswers) {
    LPOLESTR two[] = {const_cast<LPOLESTR>(L"show_game"), const_cast<LPOLESTR>(L"home")};
    // -7 is neither a valid id nor DISPID_UNKNOWN, which is -1, so it shows whether the lookup
    // wrote to the output at all.
    DISPID ids[2] = {-7, -7};
    EXPECT_EQ(S_OK, hooker.GetIDsOfNames(IID_NULL, two, 2, 0, ids));
    EXPECT_EQ(1002, ids[0]);
    EXPECT_EQ(-7, ids[1]);  // the second name is not looked at

    // Two kinds of failure are told apart. A readable name that isn't registered gives E_FAIL and
    // leaves the output alone, while a null name or one that can't be converted gives
    // DISP_E_UNKNOWNNAME and writes DISPID_UNKNOWN.
    struct Case {
        const wchar_t* name;
        HRESULT hr;
        DISPID id;
    } cases[] = {
        {L"Home", E_FAIL, -7},  // case-sensitive; unknown names write nothing
        {L"", E_FAIL, -7},
        {L"home ", E_FAIL, -7},
        {nullptr, DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
        {L"\xD800", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},  // lone surrogate
    };
    for (const Case& c : cases) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
        DISPID id = -7;
        EXPECT_EQ(c.hr, hooker.GetIDsOfNames(IID_NULL, names, 1, 0, &id));
        EXPECT_EQ(c.id, id);
    }

    DISPID id = -7;
    EXPECT_EQ(DISP_E_UNKNOWNNAME, hooker.GetIDsOfNames(IID_NULL, nullptr, 1, 0, &id));
    EXPECT_EQ(DISPID_UNKNOWN, id);
    EXPECT_EQ(DISP_E_UNKNOWNNAME, hooker.GetIDsOfNames(IID_NULL, two, 0, 0, &id));
    EXPECT_EQ(E_INVALIDARG, hooker.GetIDsOfNames(IID_NULL, two, 1, 0, nullptr));
}

TEST_F(PageObject, NameOutsideTheCodePageDoesNotTurnIntoAnother) {
    // The test command runs this program under a Western code page, which lacks U+4E2D.
    ASSERT_EQ(1252u, GetACP()) << "a code page without CJK (LC_ALL=C.UTF-8)";
    // '?' is the usual substitute for a character the code page lacks. A lossy conversion would
    // turn the name looked up below into "h?me" and find this entry, so the lookup has to refuse
    // the name instead.
    ASSERT_TRUE(hooker.RegisterMethod({"h?me", 0, Record}));
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"h\x4E2Dme")};
    DISPID id = -7;
    EXPECT_EQ(DISP_E_UNKNOWNNAME, hooker.GetIDsOfNames(IID_NULL, names, 1, 0, &id));
    EXPECT_EQ(DISPID_UNKNOWN, id);
}

struct InvokeCase {
    const char* what;
    DISPID id;
    std::vector<VARIANT> args;
    HRESULT hr;
    std::vector<const char*> texts;  // nullptr: a null text; empty: no call
};

TEST_F(PageObject, InvokeConvertsArgumentsOrRefuses) {
    BSTR byRefText = SysAllocString(L"by ref");
    // This VARIANT holds only the address of byRefText, so the string must stay alive through the
    // loop and is freed separately after it.
    VARIANT byRef;
    V_VT(&byRef) = VT_BYREF | VT_BSTR;
    V_BSTRREF(&byRef) = &byRefText;

    // Ids 1000, 1001 and 1008 take zero, one and two arguments. VT_EMPTY becomes an empty text, a
    // null BSTR stays a null text, and VT_NULL fails the whole call, even when another argument
    // converted well. 999 and 1009 lie just outside the registered ids.
    std::vector<InvokeCase> cases = {
        {"text", 1001, {Text(L"abc")}, S_OK, {"abc"}},
        {"number", 1001, {Number(123)}, S_OK, {"123"}},
        {"negative", 1001, {Number(-5)}, S_OK, {"-5"}},
        {"fraction", 1001, {R8(1.5)}, S_OK, {"1.5"}},
        {"empty value", 1001, {OfType(VT_EMPTY)}, S_OK, {""}},
        {"empty text", 1001, {Text(L"")}, S_OK, {""}},
        {"null string", 1001, {Text(nullptr)}, S_OK, {nullptr}},
        {"by reference", 1001, {byRef}, S_OK, {"by ref"}},
        {"page order", 1008, {Text(L"first"), Number(2)}, S_OK, {"first", "2"}},
        {"null value", 1001, {OfType(VT_NULL)}, E_FAIL, {}},
        {"null value second", 1008, {Text(L"a"), OfType(VT_NULL)}, E_FAIL, {}},
        {"too few", 1001, {}, E_FAIL, {}},
        {"too many", 1001, {Text(L"a"), Text(L"b")}, E_FAIL, {}},
        {"none for none", 1000, {}, S_OK, {}},
        {"argument for none", 1000, {Number(1)}, E_FAIL, {}},
        {"below the table", 999, {}, E_FAIL, {}},
        {"past the table", 1009, {}, E_FAIL, {}},
    };
    for (InvokeCase& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.calls.clear();
        EXPECT_EQ(c.hr, Call(c.id, c.args));
        const bool expectCall = c.hr == S_OK;
        // Success means exactly one callback run and a refusal means none, so a failing conversion
        // must be noticed before the callback is entered.
        ASSERT_EQ(expectCall ? 1u : 0u, recorder.calls.size());
        if (!expectCall) continue;
        // The qualifier is needed because inside the fixture the plain name Call means the member
        // function, not the struct.
        const ::Call& call = recorder.calls[0];
        ASSERT_EQ(c.texts.size(), call.args.size());
        for (size_t i = 0; i < c.texts.size(); ++i) {
            // The null flag is compared first, because Record stores both a null and an empty text
            // as "".
            EXPECT_EQ(c.texts[i] == nullptr, call.isNull[i]) << i;
            if (c.texts[i]) {
                EXPECT_EQ(c.texts[i], call.args[i]) << i;
            }
        }
        // The exact type test skips the by-reference value, whose type also carries VT_BYREF and
        // whose string belongs to byRefText.
        for (VARIANT& v : c.args) {
            if (V_VT(&v) == VT_BSTR) VariantClear(&v);
        }
    }
    SysFreeString(byRefText);
}

TEST_F(PageObject, LongAndManyArgumentsArriveWhole) {
    const std::wstring longText(20000, L'x');
    EXPECT_EQ(S_OK, Call(1001, {Text(longText.c_str())}));
    ASSERT_EQ(1u, recorder.calls.size());
    EXPECT_EQ(std::string(20000, 'x'), recorder.calls[0].args[0]);

    ASSERT_TRUE(hooker.RegisterMethod({"most", 256, Record}));
    std::vector<VARIANT> args;
    // Each value differs from its neighbours, so lost or swapped arguments would show. The last is
    // 255 * 1000 = 255000, and finding "0" at index 0 confirms that the reversal was undone.
    for (int i = 0; i < 256; ++i) args.push_back(Number(i * 1000));
    EXPECT_EQ(S_OK, Call(1009, args));
    ASSERT_EQ(2u, recorder.calls.size());
    ASSERT_EQ(256u, recorder.calls[1].args.size());
    EXPECT_EQ("0", recorder.calls[1].args[0]);
    EXPECT_EQ("255000", recorder.calls[1].args[255]);
}

TEST_F(PageObject, ResultTextReachesTheCallerOnlyWhenGiven) {
    VARIANT result;
    // A recognisable value is placed in the result first, so that a method without a reply can be
    // seen to leave it alone rather than to clear it.
    V_VT(&result) = VT_I4;
    V_I4(&result) = 77;
    EXPECT_EQ(S_OK, Call(1000, {}, &result));
    EXPECT_EQ(VT_I4, V_VT(&result));  // no text: untouched
    EXPECT_EQ(77, V_I4(&result));

    recorder.reply = "done";
    VariantInit(&result);
    EXPECT_EQ(S_OK, Call(1000, {}, &result));
    ASSERT_EQ(VT_BSTR, V_VT(&result));
    EXPECT_STREQ(L"done", V_BSTR(&result));
    VariantClear(&result);

    // An empty reply still counts as a result: the caller gets a BSTR of length zero, unlike the
    // null reply above, which writes nothing.
    recorder.reply = "";
    EXPECT_EQ(S_OK, Call(1000, {}, &result));
    ASSERT_EQ(VT_BSTR, V_VT(&result));
    EXPECT_EQ(0u, SysStringLen(V_BSTR(&result)));
    VariantClear(&result);

    EXPECT_EQ(S_OK, Call(1000, {}, nullptr));  // a text but nowhere to put it
}

TEST_F(PageObject, NullPointersAreRefusedWithoutACall) {
    EXPECT_EQ(E_INVALIDARG, hooker.Invoke(1000, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr,
                                          nullptr, nullptr));
    // The count of 1 matches what set_name takes, so the missing array is the only thing wrong
    // with this call.
    DISPPARAMS noArray = {nullptr, nullptr, 1, 0};
    EXPECT_EQ(E_INVALIDARG, hooker.Invoke(1001, IID_NULL, 0, DISPATCH_METHOD, &noArray, nullptr,
                                          nullptr, nullptr));
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(E_POINTER, hooker.QueryInterface(IID_IDispatch, nullptr));
}

// A callback may call back into the object (a page command that runs a
// window whose page calls again); its own texts must survive that.
struct Nesting {
    // An object has one owner pointer for all its methods, so both callbacks below receive the
    // same Nesting and find the hooker through it.
    CDispatchImpl_Hooker* hooker;
    std::string outerAfterInner;
    std::string inner;
};

// Copies its text at once, so inner proves that the nested call really ran.
const char* InnerCall(void* owner, const char* const* args, int) {
    static_cast<Nesting*>(owner)->inner = args[0];
    return nullptr;
}

const char* OuterCall(void* owner, const char* const* args, int) {
    Nesting* nesting = static_cast<Nesting*>(owner);
    VARIANT arg;
    V_VT(&arg) = VT_BSTR;
    V_BSTR(&arg) = SysAllocString(L"inner text");
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    // 1001 is "inner" only because the test registers it second. With a single argument there is
    // no order to reverse.
    nesting->hooker->Invoke(1001, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    VariantClear(&arg);
    // args is read only after the nested call has come back. If the object kept converted texts in
    // storage shared between calls, this would see "inner text" or freed memory instead of "outer
    // text".
    nesting->outerAfterInner = args[0];
    return nullptr;
}

TEST(PageObjectNesting, OuterArgumentsOutliveAnInnerCall) {
    TestComApartment com;
    CDispatchImpl_Hooker hooker;
    Nesting nesting = {&hooker, "", ""};
    hooker.SetOwner(&nesting);
    // The order of these two registrations matters: "outer" must get 1000 and "inner" 1001, the
    // ids used by the calls.
    ASSERT_TRUE(hooker.RegisterMethod({"outer", 1, OuterCall}));
    ASSERT_TRUE(hooker.RegisterMethod({"inner", 1, InnerCall}));
    VARIANT arg;
    V_VT(&arg) = VT_BSTR;
    V_BSTR(&arg) = SysAllocString(L"outer text");
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    EXPECT_EQ(S_OK, hooker.Invoke(1000, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                                  nullptr));
    VariantClear(&arg);
    EXPECT_EQ("inner text", nesting.inner);
    EXPECT_EQ("outer text", nesting.outerAfterInner);
}

TEST_F(PageObject, IsAPlainIDispatchWithoutCountingOrTypes) {
    // The non-null start value lets the test see that a refused interface sets the output to null,
    // rather than leaving it as it was.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(S_OK, hooker.QueryInterface(IID_IDispatch, &out));
    EXPECT_EQ(static_cast<IDispatch*>(&hooker), out);
    EXPECT_EQ(S_OK, hooker.QueryInterface(IID_IUnknown, &out));
    EXPECT_EQ(static_cast<IUnknown*>(&hooker), out);
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, hooker.QueryInterface(__uuidof(IDispatchEx), &out));
    EXPECT_EQ(nullptr, out);
    // Both report 0 and do nothing to the lifetime: the hooker is a member of the fixture, so a
    // caller's Release must not destroy it.
    EXPECT_EQ(0u, hooker.AddRef());
    EXPECT_EQ(0u, hooker.Release());
    UINT count = 5;
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(E_NOTIMPL, hooker.GetTypeInfoCount(&count));
    EXPECT_EQ(E_NOTIMPL, hooker.GetTypeInfo(0, 0, &info));
    // The unimplemented type methods leave their outputs as they were, unlike a refused
    // QueryInterface.
    EXPECT_EQ(5u, count);
    EXPECT_EQ(reinterpret_cast<ITypeInfo*>(1), info);
}

// Script calls reach the object exactly as a page's calls would.
class PageScript : public PageObject {
  protected:
    // The base goes first, so the methods are registered before the script engine gets hold of the
    // object.
    void SetUp() override {
        PageObject::SetUp();
        script.reset(new TestScriptHost(static_cast<IDispatch*>(&hooker)));
        ASSERT_TRUE(script->Ready()) << "JScript is not available";
    }
    // Ends the engine while the hooker and COM are still there. The hooker doesn't count
    // references, so a pointer held by the engine would not keep it alive.
    void TearDown() override { script.reset(); }

    std::unique_ptr<TestScriptHost> script;
};

TEST_F(PageScript, ArgumentsArriveAsTexts) {
    // The script engine passes undefined as VT_EMPTY and null as VT_NULL, which is why the first
    // arrives as an empty text and the second is refused. 4294967296 is 2^32, one more than 32
    // bits can hold, and must still arrive with all its digits.
    struct Case {
        const wchar_t* expression;
        const char* text;  // nullptr: no call
    } cases[] = {
        {L"external.set_name('abc')", "abc"},
        {L"external.set_name('')", ""},
        {L"external.set_name(5)", "5"},
        {L"external.set_name(-7)", "-7"},
        {L"external.set_name(1.5)", "1.5"},
        {L"external.set_name(4294967296)", "4294967296"},
        {L"external.set_name(undefined)", ""},
        {L"external.set_name()", nullptr},
        {L"external.set_name(null)", nullptr},
        {L"external.set_name('a', 'b')", nullptr},
        {L"external.home(1)", nullptr},
        {L"external.show_game('http://h/g/start.html#x|y')", "http://h/g/start.html#x|y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::string(c.expression, c.expression + wcslen(c.expression)));
        recorder.calls.clear();
        const std::wstring value = script->EvalText(c.expression);
        if (c.text) {
            ASSERT_EQ(1u, recorder.calls.size());
            EXPECT_EQ(c.text, recorder.calls[0].args[0]);
            // The recorder has no reply here, so the result stays empty and the script sees
            // undefined.
            EXPECT_EQ(L"undefined", value);
        } else {
            EXPECT_TRUE(recorder.calls.empty());
            // Searching backwards from position 0 can match only at the very start, so this tests
            // for the prefix "error ".
            EXPECT_EQ(0u, value.rfind(L"error ", 0));
        }
    }
}

TEST_F(PageScript, TwoArgumentsKeepThePageOrder) {
    EXPECT_EQ(L"undefined", script->EvalText(L"external.pair('one', 2)"));
    ASSERT_EQ(1u, recorder.calls.size());
    EXPECT_EQ((std::vector<std::string>{"one", "2"}), recorder.calls[0].args);
}

TEST_F(PageScript, WrongCountRaisesTheFailureInScript) {
    // 80004005 is E_FAIL, the code Invoke returns for a wrong argument count and for a null value.
    EXPECT_EQ(L"error 80004005", script->EvalText(L"external.set_name()"));
    EXPECT_EQ(L"error 80004005", script->EvalText(L"external.set_name(null)"));
}

// Unknown names fail lookup with E_FAIL, which the page sees as that error.
TEST_F(PageScript, UnknownAndMiscasedNamesAreNotCallable) {
    EXPECT_EQ(L"error 80004005", script->EvalText(L"external.Home()"));
    EXPECT_EQ(L"error 80004005", script->EvalText(L"external.nothing()"));
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(PageScript, ResultIsAStringInScript) {
    recorder.reply = "pong";
    EXPECT_EQ(L"pong", script->EvalText(L"external.home()"));
    EXPECT_EQ(L"string", script->EvalText(L"typeof external.home()"));
    recorder.reply = nullptr;
    EXPECT_EQ(L"undefined", script->EvalText(L"typeof external.home()"));
}

TEST_F(PageScript, ObjectArgumentDoesNotBreakTheCall) {
    const std::wstring value = script->EvalText(L"external.set_name({})");
    EXPECT_FALSE(value.empty());
    // Both outcomes are accepted, a refusal or a call with some text, since the text depends on
    // how the object converts. Only a null text is ruled out.
    if (!recorder.calls.empty()) {
        EXPECT_FALSE(recorder.calls[0].isNull[0]);
    }
}

TEST(DocHostHandler, CountsWithoutFreeing) {
    CDocHostUIHandler handler;
    // The count starts at 0, not 1. The handler lives on the stack, so reaching 0 must not delete
    // it; one more Release wraps the unsigned count to its maximum, and the next AddRef brings it
    // back to 0.
    EXPECT_EQ(1u, handler.AddRef());
    EXPECT_EQ(2u, handler.AddRef());
    EXPECT_EQ(1u, handler.Release());
    EXPECT_EQ(0u, handler.Release());
    EXPECT_EQ(static_cast<ULONG>(-1), handler.Release());  // still alive and counting
    EXPECT_EQ(0u, handler.AddRef());
}

TEST(DocHostHandler, AnswersOnlyItsOwnInterfaces) {
    CDocHostUIHandler handler;
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, handler.QueryInterface(IID_IDispatch, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(S_OK, handler.QueryInterface(IID_IDocHostUIHandler, &out));
    EXPECT_EQ(static_cast<IDocHostUIHandler*>(&handler), out);
    EXPECT_EQ(S_OK, handler.QueryInterface(IID_IUnknown, &out));
    // Release returns 1 here, so the count was 2: each successful query added one reference and
    // the refused one added none.
    EXPECT_EQ(2u, handler.Release() + 1);  // two references were taken

    EXPECT_EQ(E_INVALIDARG, handler.QueryInterface(IID_IUnknown, nullptr));
    // The program's own image header is mapped read-only.
    void** readOnly = reinterpret_cast<void**>(GetModuleHandleA(nullptr));
    // The pointer isn't null, so a null check alone would not give this answer: the handler has to
    // notice that it can't write there and return a code instead of faulting.
    EXPECT_EQ(E_INVALIDARG, handler.QueryInterface(IID_IUnknown, readOnly));
}

TEST(DocHostHandler, HostInfoAddsNoBorderAndKeepsOtherFlags) {
    CDocHostUIHandler handler;
    DOCHOSTUIINFO info = {};
    info.dwFlags = DOCHOSTUIFLAG_SCROLL_NO;
    info.dwDoubleClick = 99;
    info.pchHostCss = const_cast<OLECHAR*>(L"css");
    EXPECT_EQ(S_OK, handler.GetHostInfo(&info));
    // 12 is the incoming DOCHOSTUIFLAG_SCROLL_NO (8) combined with DOCHOSTUIFLAG_NO3DBORDER (4),
    // so the handler adds its flag to those already set.
    EXPECT_EQ(12u, info.dwFlags);
    EXPECT_EQ(sizeof(DOCHOSTUIINFO), info.cbSize);
    EXPECT_EQ(static_cast<DWORD>(DOCHOSTUIDBLCLK_DEFAULT), info.dwDoubleClick);
    EXPECT_EQ(nullptr, info.pchHostCss);
    EXPECT_EQ(nullptr, info.pchHostNS);
    EXPECT_EQ(E_INVALIDARG, handler.GetHostInfo(nullptr));
}

TEST(DocHostHandler, ExternalIsTheSameObjectWithoutAReference) {
    CDocHostUIHandler handler;
    IDispatch* first = nullptr;
    IDispatch* second = nullptr;
    EXPECT_EQ(S_OK, handler.GetExternal(&first));
    EXPECT_EQ(S_OK, handler.GetExternal(&second));
    EXPECT_EQ(first, second);
    // The object belongs to the handler, so the pointer is good only while the handler lives.
    EXPECT_EQ(static_cast<IDispatch*>(handler.External()), first);
    EXPECT_EQ(1u, handler.AddRef());  // GetExternal took none on the handler
    EXPECT_EQ(E_INVALIDARG, handler.GetExternal(nullptr));
}

// The engine keeps every key but its new-window and open-address shortcuts.
TEST(DocHostHandler, KeysStayWithTheEngineButNewWindowAndOpenAddress) {
    // S_OK means the host has taken the key and the engine drops it; S_FALSE lets the engine go
    // on. Ctrl+N is taken on release as well as on press. With Alt also down it is left alone, as
    // is the character message.
    struct Case {
        UINT message;
        WPARAM key;
        bool control;
        bool alt;
        HRESULT expected;
    };
    const Case cases[] = {
        {WM_KEYDOWN, 'N', true, false, S_OK},           {WM_KEYUP, 'N', true, false, S_OK},
        {WM_KEYDOWN, 'O', true, false, S_OK},           {WM_KEYDOWN, 'N', false, false, S_FALSE},
        {WM_KEYDOWN, 'N', true, true, S_FALSE},         {WM_KEYDOWN, 'C', true, false, S_FALSE},
        {WM_KEYDOWN, 'V', true, false, S_FALSE},        {WM_KEYDOWN, VK_TAB, false, false, S_FALSE},
        {WM_KEYDOWN, VK_RETURN, false, false, S_FALSE}, {WM_CHAR, 'N', true, false, S_FALSE},
    };
    CDocHostUIHandler handler;
    BYTE saved[256];
    ASSERT_TRUE(::GetKeyboardState(saved));
    for (const Case& c : cases) {
        BYTE state[256];
        std::memcpy(state, saved, sizeof(state));
        // The message itself carries no modifiers, so they are set in the thread's keyboard state,
        // where the high bit 0x80 means the key is down. The other keys keep their saved state.
        state[VK_CONTROL] = c.control ? 0x80 : 0;
        state[VK_MENU] = c.alt ? 0x80 : 0;
        ASSERT_TRUE(::SetKeyboardState(state));
        MSG msg{};
        msg.message = c.message;
        msg.wParam = c.key;
        EXPECT_EQ(c.expected, handler.TranslateAccelerator(&msg, nullptr, 0))
            << "message " << c.message << " key " << c.key << " ctrl " << c.control << " alt "
            << c.alt;
    }
    ::SetKeyboardState(saved);
}

TEST(DocHostHandler, EverythingElseAcceptsAndSuppliesNothing) {
    CDocHostUIHandler handler;
    POINT pt = {1, 2};
    // With S_OK the engine takes the menu as dealt with and doesn't show its own.
    EXPECT_EQ(S_OK, handler.ShowContextMenu(0, &pt, nullptr, nullptr));
    EXPECT_EQ(S_OK, handler.ShowUI(0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(S_OK, handler.HideUI());
    EXPECT_EQ(S_OK, handler.UpdateUI());
    EXPECT_EQ(S_OK, handler.EnableModeless(TRUE));
    EXPECT_EQ(S_OK, handler.OnDocWindowActivate(TRUE));
    EXPECT_EQ(S_OK, handler.OnFrameWindowActivate(TRUE));
    EXPECT_EQ(S_OK, handler.ResizeBorder(nullptr, nullptr, TRUE));
    EXPECT_EQ(S_FALSE, handler.TranslateAccelerator(nullptr, nullptr, 0))
        << "the page's engine keeps its keys";
    // The outputs from here on start as a non-null junk pointer, so the null checks prove that the
    // handler wrote them.
    LPOLESTR key = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(S_OK, handler.GetOptionKeyPath(&key, 0));
    EXPECT_EQ(nullptr, key);
    IDropTarget* target = reinterpret_cast<IDropTarget*>(1);
    EXPECT_EQ(S_OK, handler.GetDropTarget(nullptr, &target));
    EXPECT_EQ(nullptr, target);
    LPWSTR url = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(S_OK, handler.TranslateUrl(0, const_cast<LPWSTR>(L"http://h/"), &url));
    EXPECT_EQ(nullptr, url);
    IDataObject* data = reinterpret_cast<IDataObject*>(1);
    EXPECT_EQ(S_OK, handler.FilterDataObject(nullptr, &data));
    EXPECT_EQ(nullptr, data);
}

// ---- memory running out: nothing unwinds through the script engine or the control ----------

// A page's long text needs heap storage for its 8-bit copy; when it cannot be had the call
// answers E_OUTOFMEMORY and runs nothing, and the next call works again.
TEST_F(PageObject, ArgumentStorageThatCannotBeHadAnswersOutOfMemory) {
    const std::wstring longText(1 << 20, L'x');
    VARIANT arg = Text(longText.c_str());
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    HRESULT hr = S_OK;
    bool threw = false;
    {
        // The text has 2^20 characters and the limit is 2^19 bytes, so even a copy with one byte
        // per character fails, while small allocations still succeed. The argument itself was
        // built before arming.
        FailingAllocations fail(1 << 19);
        try {
            hr = hooker.Invoke(1001, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                               nullptr, nullptr, nullptr);
        } catch (...) {
            // Only a flag is set here, because a test assertion could allocate while the failure
            // is still armed. The checks follow once the guard is gone.
            threw = true;
        }
    }
    EXPECT_FALSE(threw);
    EXPECT_EQ(E_OUTOFMEMORY, hr);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(S_OK, Call(1001, {Text(L"after")}));
    ASSERT_EQ(1u, recorder.calls.size());
    EXPECT_EQ("after", recorder.calls[0].args[0]);
    VariantClear(&arg);
}

// A name's 8-bit copy that cannot be had: a code, not an exception.
TEST_F(PageObject, NameStorageThatCannotBeHadAnswersOutOfMemory) {
    const std::wstring longName(1 << 20, L'n');
    LPOLESTR names[] = {const_cast<LPOLESTR>(longName.c_str())};
    DISPID id = 0;
    HRESULT hr = S_OK;
    bool threw = false;
    {
        FailingAllocations fail(1 << 19);
        try {
            hr = hooker.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        } catch (...) {
            threw = true;
        }
    }
    EXPECT_FALSE(threw);
    EXPECT_EQ(E_OUTOFMEMORY, hr);
    // A lookup after the failure must still find its entry, so the table has to come through the
    // failed call unharmed.
    EXPECT_EQ(1001, IdOf(L"set_name"));
}

// Through the script engine, as a page calls: the page sees an error and goes on.
TEST_F(PageScript, OutOfMemoryReachesThePageAsAnError) {
    std::wstring value;
    {
        FailingAllocations fail(1 << 19);
        // Joining 2^20 empty elements gives 2^20 - 1 letters. The engine builds that string with
        // its own allocator, outside this program's operator new, so the failure hits the object's
        // 8-bit copy. The short error text assigned to value stays below the limit.
        value = script->EvalText(L"external.set_name(new Array(1 << 20).join('x'))");
    }
    // 8007000e is E_OUTOFMEMORY, handed on by the engine as a script error.
    EXPECT_EQ(L"error 8007000e", value);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(L"undefined", script->EvalText(L"external.set_name('ok')"));
    ASSERT_EQ(1u, recorder.calls.size());
}

// The cache purge runs from a page's call and from a button's window message: its entry
// buffer that cannot be had ends the purge quietly.
TEST(PurgeOutOfMemory, EndsWithoutAnException) {
    bool threw = false;
    {
        // The limit is far lower than in the tests above, since only buffers of 1024 bytes or more
        // fail here; a smaller entry buffer would slip under it and leave the failing path
        // untested.
        FailingAllocations fail(1024);
        try {
            PurgeUrlCache();
        } catch (...) {
            threw = true;
        }
    }
    EXPECT_FALSE(threw);
}

// An event handler that runs out of memory: the control that fired the event gets a code.
TEST(EventSinkOutOfMemory, HandlerFailureBecomesACode) {
    int calls = 0;
    winlib::ComPtr<winlib::EventSink> sink =
        winlib::EventSink::Create(IID_IDispatch, [&](DISPID event, const winlib::EventArgs&) {
            // Counted before the throw, so the final count of 2 shows that the handler ran for
            // both events.
            ++calls;
            if (event == 1) throw std::bad_alloc();
        });
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    HRESULT hr = S_OK;
    bool threw = false;
    try {
        hr = sink->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
    } catch (...) {
        threw = true;
    }
    EXPECT_FALSE(threw);
    EXPECT_EQ(E_OUTOFMEMORY, hr);
    // The same sink is used again with an event that doesn't throw, to show that a failed handler
    // leaves it working.
    EXPECT_EQ(S_OK,
              sink->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr));
    EXPECT_EQ(2, calls);
}

}  // namespace
