// What the page kit's stand-in for window.external and the operator guide tell web developers
// about the launcher, checked against the launcher's own list of page commands and its
// page-callable object driven by a real script engine: the commands with their arguments and
// windows, reads and assignments that run nothing, refusals and the texts that arguments
// become.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ScriptHost.h"
#include "browser/DispatchImplHooker.h"
#include "browser/PageCommands.h"

namespace {

struct Received {
    std::string name;
    std::vector<std::string> args;
};

std::vector<Received>* g_received = nullptr;

template <int Index>
const char* Receive(void*, const char* const* args, int count) {
    Received call{PageCommandList()[Index].name, {}};
    for (int i = 0; i < count; ++i) call.args.push_back(args[i] ? args[i] : "(null)");
    g_received->push_back(call);
    return nullptr;
}

// One recorder per command, as many as the launcher may ever have.
const ExternalMethod kCallbacks[] = {Receive<0>,  Receive<1>,  Receive<2>,  Receive<3>,
                                     Receive<4>,  Receive<5>,  Receive<6>,  Receive<7>,
                                     Receive<8>,  Receive<9>,  Receive<10>, Receive<11>,
                                     Receive<12>, Receive<13>, Receive<14>, Receive<15>};

class PageKitParity : public ::testing::Test {
  protected:
    void SetUp() override {
        g_received = &received;
        const std::vector<PageCommand> commands = PageCommandList();
        ASSERT_LE(commands.size(), std::size(kCallbacks));
        for (size_t i = 0; i < commands.size(); ++i)
            ASSERT_TRUE(
                hooker.RegisterMethod({commands[i].name, commands[i].arguments, kCallbacks[i]}));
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

// (name, arguments, window) of each command, as the launcher's list has it.
using CommandShape = std::tuple<std::string, int, std::string>;

std::set<CommandShape> LaunchersCommands() {
    std::set<CommandShape> out;
    for (const PageCommand& c : PageCommandList()) {
        const char* window = c.window == PageWindow::Login  ? "login"
                             : c.window == PageWindow::Game ? "game"
                                                            : "either";
        out.insert({c.name, c.arguments, window});
    }
    return out;
}

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<CommandShape> Matches(const std::string& text, const std::regex& pattern) {
    std::set<CommandShape> out;
    for (std::sregex_iterator m(text.begin(), text.end(), pattern), end; m != end; ++m)
        out.insert({(*m)[1].str(), std::stoi((*m)[2].str()), (*m)[3].str()});
    return out;
}

// A command added, renamed or moved in the launcher's list and not in the kit's stand-in or
// the guide's table (or the other way round) fails here.
TEST(PageCommandContract, TheKitAndTheGuideListTheLaunchersCommands) {
    const std::set<CommandShape> launcher = LaunchersCommands();
    ASSERT_FALSE(launcher.empty());

    const std::string kit = ReadFile("../../kit/external-standin.js");
    ASSERT_FALSE(kit.empty()) << "kit/external-standin.js";
    EXPECT_EQ(launcher, Matches(kit, std::regex(R"(\n    (\w+): \{ args: (\d+), window: '(\w+)')")))
        << "kit/external-standin.js";

    const std::string guide = ReadFile("../../docs/operator-guide.md");
    const size_t from = guide.find("\n## The page commands\n");
    ASSERT_NE(std::string::npos, from) << "docs/operator-guide.md";
    const std::string section = guide.substr(from, guide.find("\n## ", from + 1) - from);
    EXPECT_EQ(launcher,
              Matches(section, std::regex(R"(\n\| `(\w+)\([^)]*\)` \| (\d+) \| (\w+) page \|)")))
        << "the guide's table of page commands";
}

}  // namespace
