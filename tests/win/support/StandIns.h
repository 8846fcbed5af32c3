// Stand-ins for the programs the launcher hands over to: the test client program (built
// beside the tests) copied into a folder of its own, where it records its command line in
// calls.txt; and the player's default web browser replaced by such a copy while a test runs.
#pragma once

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

namespace standin {

// The test client program copied to <temp>\<folder>\<name>. The folder's name is fixed, so
// that the child process of a death test finds the same one.
class Program {
  public:
    Program(const std::string& folder, const std::string& name) {
        char self[MAX_PATH] = "";
        ::GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string build(self);
        build.resize(build.find_last_of('\\'));
        char temp[MAX_PATH] = "";
        ::GetTempPathA(MAX_PATH, temp);
        m_folder = std::string(temp) + folder;
        m_path = m_folder + "\\" + name;
        ::CreateDirectoryA(m_folder.c_str(), nullptr);
        // A start of the copy a test before made may still be ending, and a running program
        // cannot be overwritten: it is given a few seconds.
        for (int attempt = 0; attempt < 50 && !m_ready; ++attempt) {
            m_ready = ::CopyFileA((build + "\\stand_in_client.exe").c_str(), m_path.c_str(),
                                  FALSE) != FALSE;
            if (!m_ready) ::Sleep(100);
        }
    }
    ~Program() {
        ::DeleteFileA(m_path.c_str());
        ::DeleteFileA(Record().c_str());
        ::RemoveDirectoryA(m_folder.c_str());
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Ready() const { return m_ready; }
    const std::string& Path() const { return m_path; }
    std::string Record() const { return m_folder + "\\calls.txt"; }
    void Forget() const { ::DeleteFileA(Record().c_str()); }
    // One command line per start, as the system gave it.
    std::vector<std::string> Calls() const {
        std::vector<std::string> lines;
        std::ifstream in(Record());
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    // What followed the quoted program name on each command line.
    std::vector<std::string> Arguments() const {
        std::vector<std::string> out;
        for (const std::string& line : Calls()) {
            const size_t end = line.find('"', 1);
            out.push_back(end == std::string::npos || end + 2 > line.size() ? std::string()
                                                                            : line.substr(end + 2));
        }
        return out;
    }

  private:
    std::string m_folder;
    std::string m_path;
    bool m_ready = false;
};

// While it lives, the shell opens http and https addresses with a stand-in program instead of
// the prefix's web browser (the test run's own prefix); the earlier handlers come back after.
class WebBrowser {
  public:
    WebBrowser()
        : m_program("web-browser-standin-" + std::to_string(::GetCurrentProcessId()),
                    "browser.exe") {
        m_program.Forget();
        const std::string command = "\"" + m_program.Path() + "\" \"%1\"";
        m_ready = m_program.Ready();
        for (int i = 0; i < 2; ++i) {
            m_saved[i] = Read(kKeys[i], m_had[i]);
            m_ready = Write(kKeys[i], command) && m_ready;
        }
    }
    ~WebBrowser() {
        for (int i = 0; i < 2; ++i)
            if (m_had[i]) Write(kKeys[i], m_saved[i]);
    }
    WebBrowser(const WebBrowser&) = delete;
    WebBrowser& operator=(const WebBrowser&) = delete;

    bool Ready() const { return m_ready; }
    // The address of each start, as the stand-in received it.
    std::vector<std::string> Addresses() const {
        std::vector<std::string> out;
        for (std::string argument : m_program.Arguments()) {
            if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"')
                argument = argument.substr(1, argument.size() - 2);
            out.push_back(argument);
        }
        return out;
    }

  private:
    static constexpr const char* kKeys[2] = {"http\\shell\\open\\command",
                                             "https\\shell\\open\\command"};

    static std::string Read(const char* key, bool& had) {
        char value[1024] = "";
        LONG size = sizeof(value);
        had = ::RegQueryValueA(HKEY_CLASSES_ROOT, key, value, &size) == ERROR_SUCCESS;
        return had ? std::string(value) : std::string();
    }
    static bool Write(const char* key, const std::string& value) {
        return ::RegSetValueA(HKEY_CLASSES_ROOT, key, REG_SZ, value.c_str(),
                              static_cast<DWORD>(value.size())) == ERROR_SUCCESS;
    }

    Program m_program;
    bool m_ready = false;
    std::string m_saved[2];
    bool m_had[2] = {false, false};
};

}  // namespace standin
