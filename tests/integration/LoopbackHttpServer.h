// A small HTTP server on a loopback port for tests of the client's own
// downloads. Each request takes the next planned answer (the last one
// repeats): a status, a body, whether the length is announced, where the
// connection drops (with a reset, or an orderly close that only the length
// shows), and where the body pauses.
#pragma once
#include <winsock2.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct HttpAnswer {
    int status = 200;
    std::string body;
    bool announceLength = true;
    std::size_t dropAfter = std::string::npos;  // body bytes sent before the connection closes
    bool resetOnDrop = true;                    // false: an orderly close
    std::size_t pauseAfter = std::string::npos; // body bytes sent before a pause
    unsigned pauseMs = 0;
    std::string lengthText; // the Content-Length sent, when not the body's
};

class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(std::vector<HttpAnswer> answers)
        : LoopbackHttpServer([&](const LoopbackHttpServer&) { return std::move(answers); })
    {
    }
    // Answers that name the server's own address (a manifest signed for
    // it), planned once the port is known and before any request is taken.
    explicit LoopbackHttpServer(const std::function<std::vector<HttpAnswer>(const LoopbackHttpServer&)>& plan)
    {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        m_listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        int length = sizeof(address);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        ::listen(m_listener, 8);
        m_answers = plan(*this);
        m_thread = std::thread([this] { Serve(); });
    }
    ~LoopbackHttpServer()
    {
        ::closesocket(m_listener); // ends accept
        m_thread.join();
        ::WSACleanup();
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::wstring Url(const wchar_t* path) const
    {
        return L"http://127.0.0.1:" + std::to_wstring(m_port) + path;
    }
    int Requests() const { return m_requests; }

private:
    void Serve()
    {
        for (;;) {
            SOCKET client = ::accept(m_listener, nullptr, nullptr);
            if (client == INVALID_SOCKET)
                return;
            // A client that refuses an answer may leave without reading it:
            // the server is not held up by it.
            const DWORD sendMs = 5000;
            ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendMs),
                         sizeof(sendMs));
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int got = ::recv(client, buffer, sizeof(buffer), 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            const HttpAnswer& answer = m_answers[std::min<std::size_t>(m_requests, m_answers.size() - 1)];
            ++m_requests;
            std::string head = "HTTP/1.0 " + std::to_string(answer.status) +
                               " Answer\r\n"
                               "Content-Type: application/octet-stream\r\nConnection: close\r\n";
            if (answer.announceLength)
                head += "Content-Length: " +
                        (answer.lengthText.empty() ? std::to_string(answer.body.size()) : answer.lengthText) +
                        "\r\n";
            head += "\r\n";
            SendAll(client, head);
            const std::string body = answer.body.substr(0, answer.dropAfter);
            const std::size_t pause = std::min(answer.pauseAfter, body.size());
            SendAll(client, body.substr(0, pause));
            if (answer.pauseMs)
                ::Sleep(answer.pauseMs);
            SendAll(client, body.substr(pause));
            if (answer.dropAfter != std::string::npos && answer.resetOnDrop) {
                // An abortive close: the peer sees a reset, not an orderly end.
                linger hard = {1, 0};
                ::setsockopt(client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard),
                             sizeof(hard));
            } else {
                ::shutdown(client, SD_SEND);
            }
            ::closesocket(client);
        }
    }

    static void SendAll(SOCKET socket, const std::string& data)
    {
        std::size_t sent = 0;
        while (sent < data.size()) {
            const int n = ::send(socket, data.data() + sent, static_cast<int>(data.size() - sent), 0);
            if (n <= 0)
                return;
            sent += static_cast<std::size_t>(n);
        }
    }

    std::vector<HttpAnswer> m_answers;
    SOCKET m_listener = INVALID_SOCKET;
    int m_port = 0;
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};

} // namespace testing_support
