// A tiny HTTP server on 127.0.0.1 for browser tests: answers every request
// with a small page and remembers the request lines.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LocalHttpServer {
  public:
    LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;
    ~LocalHttpServer();

    bool Running() const { return m_listener != kNoSocket; }
    // "http://127.0.0.1:<port>"
    std::string BaseUrl() const;
    // "GET /path HTTP/1.1" for every request so far.
    std::vector<std::string> RequestLines() const;

  private:
    void Serve();

    static constexpr UINT_PTR kNoSocket = ~static_cast<UINT_PTR>(0);
    UINT_PTR m_listener = kNoSocket;  // a SOCKET
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// Dispatches this thread's messages until `done` is true or `timeoutMs` has
// passed; returns `done()`.
bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs);
