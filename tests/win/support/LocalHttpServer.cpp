/*
 * Listens on a loopback port and answers each accepted connection with one fixed page from a
 * background thread. The constructor has the socket listening before the thread starts, so early
 * clients wait in the queue. The request lines are shared with the test's thread under a mutex,
 * and an atomic flag ends the loop. A separate message pump lets a test wait for a condition while
 * its windows keep working.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "LocalHttpServer.h"

namespace {

const char kPage[] =
    "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
    "<html><head><title>test page</title></head><body>test page</body></html>";

}  // namespace

LocalHttpServer::LocalHttpServer() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname below reads back which.
    address.sin_port = 0;
    int length = sizeof(address);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closesocket(listener);
        return;
    }
    m_port = ntohs(address.sin_port);
    m_listener = listener;
    m_thread = std::thread([this] { Serve(); });
}

LocalHttpServer::~LocalHttpServer() {
    m_stop = true;
    // Serve still uses the listener, so the thread must end before the socket is closed.
    if (m_thread.joinable()) m_thread.join();
    if (m_listener != kNoSocket) closesocket(m_listener);
    WSACleanup();
}

std::string LocalHttpServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<std::string> LocalHttpServer::RequestLines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void LocalHttpServer::Serve() {
    while (!m_stop) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_listener, &readable);
        // Waits 50 ms at most, so that m_stop is noticed even when no client comes.
        timeval wait = {0, 50 * 1000};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
        SOCKET client = accept(m_listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        std::string request;
        char buffer[1024];
        // In milliseconds: a silent client holds up the single thread for about two seconds per
        // recv.
        DWORD timeout = 2000;
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof(timeout));
        // The headers may arrive in several pieces; the blank line marks their end.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int got = recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<size_t>(got));
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Without a line break find gives npos and the whole text is kept, so a client that
            // sends nothing adds an empty entry.
            m_requests.push_back(request.substr(0, request.find("\r\n")));
        }
        // The size less one leaves out the string's closing zero.
        send(client, kPage, static_cast<int>(sizeof(kPage) - 1), 0);
        shutdown(client, SD_SEND);
        closesocket(client);
    }
}

bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!done()) {
        if (GetTickCount64() >= end) return false;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // The 10 ms limit has `done` checked again even when the change comes from another thread
        // and no message arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}
