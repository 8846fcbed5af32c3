// What the page kit's stand-in for window.external tells web developers about the launcher,
// checked against the launcher's own page-callable object driven by a real script engine:
// reads and assignments that run nothing, refusals and the texts that arguments become.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ScriptHost.h"
#include "browser/DispatchImplHooker.h"

namespace {

struct Received {
    std::string name;
    std::vector<std::string> args;
};

std::vector<Received>* g_received = nullptr;

const char* const kNames[] = {"home",       "set_name",    "show_game",   "close_login",
                              "show_login", "clear_cache", "full_screen", "set_window"};
const int kArgCounts[] = {0, 1, 1, 0, 0, 0, 0, 0};

template <int Index>
const char* Receive(void*, const char* const* args, int count) {
    Received call{kNames[Index], {}};
    for (int i = 0; i < count; ++i) call.args.push_back(args[i] ? args[i] : "(null)");
    g_received->push_back(call);
    return nullptr;
}

const ExternalMethod kCallbacks[] = {Receive<0>, Receive<1>, Receive<2>, Receive<3>,
                                     Receive<4>, Receive<5>, Receive<6>, Receive<7>};

class PageKitParity : public ::testing::Test {
  protected:
    void SetUp() override {
        g_received = &received;
        for (int i = 0; i < 8; ++i)
            ASSERT_TRUE(hooker.RegisterMethod({kNames[i], kArgCounts[i], kCallbacks[i]}));
        script.reset(new TestScriptHost(static_cast<IDispatch*>(&hooker)));
        ASSERT_TRUE(script->Ready()) << "JScript is not available";
    }
    void TearDown() override {
        script.reset();
        g_received = nullptr;
    }

    TestComApartment com;
    CDispatchImpl_Hooker hooker;
    std::unique_ptr<TestScriptHost> script;
    std::vector<Received> received;
};

struct Case {
    const wchar_t* expression;
    const char* name;  // the command that runs; nullptr: the script gets an error, nothing runs
    const char* text;  // its first argument, if any
};

TEST_F(PageKitParity, WhatThePagesSeeOfTheCommands) {
    const Case cases[] = {
        // A read or an assignment runs nothing and raises an error.
        {L"external.home", nullptr, nullptr},
        {L"external.set_name", nullptr, nullptr},
        {L"external.set_name = 'by assignment'", nullptr, nullptr},
        {L"external.home = 1", nullptr, nullptr},
        // Names are exact.
        {L"external.Home()", nullptr, nullptr},
        {L"external.showGame('x')", nullptr, nullptr},
        // Argument texts.
        {L"external.set_name(true)", "set_name", "-1"},
        {L"external.set_name(false)", "set_name", "0"},
        {L"external.set_name(0.1 + 0.2)", "set_name", "0.3"},
        {L"external.set_name(1e21)", "set_name", "1E+21"},
        {L"external.set_name(1e15)", "set_name", "1E+15"},
        {L"external.set_name(1e-7)", "set_name", "1E-07"},
        {L"external.set_name(0.000123)", "set_name", "0.000123"},
        {L"external.set_name(1 / 3)", "set_name", "0.333333333333333"},
        {L"external.set_name(-7)", "set_name", "-7"},
        {L"external.set_name(undefined)", "set_name", ""},
        {L"external.set_name(null)", nullptr, nullptr},
        {L"external.show_game()", nullptr, nullptr},
        {L"external.full_screen(1)", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::string(c.expression, c.expression + wcslen(c.expression)));
        received.clear();
        const std::wstring value = script->EvalText(c.expression);
        if (!c.name) {
            EXPECT_TRUE(received.empty());
            EXPECT_EQ(0u, value.rfind(L"error ", 0)) << std::string(value.begin(), value.end());
            continue;
        }
        ASSERT_EQ(1u, received.size());
        EXPECT_EQ(c.name, received[0].name);
        if (c.text) {
            ASSERT_EQ(1u, received[0].args.size());
            EXPECT_EQ(c.text, received[0].args[0]);
        }
    }
}

}  // namespace
