/*
 * Carries text lines between a control and its driver over one TCP connection. Connect opens the
 * socket, and ReadLine can then wait for single lines on the calling thread. StartReader hands
 * reading over to a thread that posts each line to a window. Both ways of reading share m_buffer
 * without a lock, so ReadLine must not be used once the reader runs; sending has its own mutex.
 * Close stops the thread before it closes the socket.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "DriverLink.h"

#include <string>

namespace {

bool StartWinsock()
{
    // The initializer of a local static runs once, even with several threads, so WSAStartup is
    // called at most one time and a failure is remembered too.
    static bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

std::string DriverAddress()
{
    char buffer[256];
    DWORD n = GetEnvironmentVariableA("TARNWICK_STANDIN_DRIVER", buffer, sizeof buffer);
    // Zero means that the variable is unset or empty. When the value does not fit, the call
    // returns the size it needs instead, so a value that is too long counts as no address.
    if (n == 0 || n >= sizeof buffer)
        return {};
    return std::string(buffer, n);
}

} // namespace

bool DriverLink::Connect()
{
    std::string address = DriverAddress();
    // Split at the last colon: "name:5000" gives host "name" and port "5000". An unset variable
    // has no colon, so Connect returns false before Winsock is started.
    size_t colon = address.rfind(':');
    if (colon == std::string::npos || !StartWinsock())
        return false;
    std::string host = address.substr(0, colon);
    std::string port = address.substr(colon + 1);

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return false;
    SOCKET s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    // Only the first address found is tried, and m_socket is set only after success; until then
    // the other methods see no connection.
    bool ok = s != INVALID_SOCKET && connect(s, found->ai_addr, int(found->ai_addrlen)) == 0;
    freeaddrinfo(found);
    if (!ok) {
        if (s != INVALID_SOCKET)
            closesocket(s);
        return false;
    }
    // Lines are short and often wait for an answer, so they should go out at once instead of being
    // held back to be joined with later data.
    BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    m_socket = s;
    return true;
}

void DriverLink::Send(const std::string& line)
{
    // Held for the whole line so that lines sent from different threads cannot mix, and so that
    // Close cannot close the socket in the middle of one.
    std::lock_guard<std::mutex> lock(m_sendMutex);
    if (m_socket == kNoSocket)
        return;
    std::string data = line + "\n";
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        int sent = send(m_socket, p, int(left), 0);
        if (sent == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
            // The reader made the socket non-blocking: wait until it can take more.
            fd_set writable;
            FD_ZERO(&writable);
            FD_SET(SOCKET(m_socket), &writable);
            timeval tv{5, 0};
            if (select(0, nullptr, &writable, nullptr, &tv) <= 0)
                return;
            continue;
        }
        if (sent <= 0)
            return; // the driver went away; the control carries on undriven
        // send may take only part of the data; the loop goes on with the remainder.
        p += sent;
        left -= size_t(sent);
    }
}

// Takes the first complete line out of m_buffer, without its line end. From "a\r\nb" it returns
// "a" and leaves "b" for the next data to complete. If there is no line end yet, neither the
// buffer nor line is changed.
bool DriverLink::TakeLine(std::string& line)
{
    size_t end = m_buffer.find('\n');
    if (end == std::string::npos)
        return false;
    line = m_buffer.substr(0, end);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    m_buffer.erase(0, end + 1);
    return true;
}

bool DriverLink::ReadLine(std::string& line, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    // The buffer is tried first, so a line that has already arrived is returned even with a
    // timeout of 0.
    while (!TakeLine(line)) {
        if (m_socket == kNoSocket)
            return false;
        // The timeout covers the whole call, not each piece received. The unsigned subtraction
        // stays right when the tick count wraps around to 0.
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs)
            return false;
        DWORD left = timeoutMs - elapsed;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(SOCKET(m_socket), &readable);
        // Split into seconds and microseconds: 1500 ms becomes 1 and 500000.
        timeval tv{long(left / 1000), long((left % 1000) * 1000)};
        int ready = select(0, &readable, nullptr, nullptr, &tv);
        if (ready <= 0)
            return false;
        char chunk[4096];
        int n = recv(m_socket, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, size_t(n));
    }
    return true;
}

void DriverLink::StartReader(HWND window, UINT message)
{
    // Does nothing without a connection or when a reader already exists; assigning to a running
    // std::thread would end the process.
    if (m_socket == kNoSocket || m_reader.joinable())
        return;
    // Created before the thread, which waits on it from the start. It is a manual-reset event, so
    // it stays set once Close has signalled it.
    m_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_reader = std::thread([this, window, message] { ReaderLoop(window, message); });
}

void DriverLink::ReaderLoop(HWND window, UINT message)
{
    WSAEVENT readable = WSACreateEvent();
    // This also makes the socket non-blocking, for sending as well, which is why Send has to
    // handle WSAEWOULDBLOCK.
    WSAEventSelect(m_socket, readable, FD_READ | FD_CLOSE);
    HANDLE waits[2] = {m_stop, readable};
    for (;;) {
        std::string line;
        // Complete lines are posted before waiting, because ReadLine may have left some in the
        // buffer and no network event would announce those.
        while (TakeLine(line)) {
            auto* posted = new std::string(std::move(line));
            // The string belongs to the receiver of the message once it is posted; only a failed
            // post leaves it to be deleted here.
            if (!PostMessageW(window, message, 0, reinterpret_cast<LPARAM>(posted)))
                delete posted;
        }
        DWORD which = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        // Index 0 is the stop event, which also wins when both are set. A failed wait ends the
        // loop too.
        if (which != WAIT_OBJECT_0 + 1)
            break;
        WSANETWORKEVENTS events;
        // Resets the event before the data is read, so that bytes arriving during the loop below
        // set it again.
        WSAEnumNetworkEvents(m_socket, readable, &events);
        bool closed = false;
        for (;;) {
            char chunk[4096];
            int n = recv(m_socket, chunk, sizeof chunk, 0);
            if (n > 0) {
                m_buffer.append(chunk, size_t(n));
                continue;
            }
            // WSAEWOULDBLOCK only means that all the data present has been read. A result of 0 is
            // the driver closing its side, and other errors end the connection as well.
            closed = n == 0 || WSAGetLastError() != WSAEWOULDBLOCK;
            break;
        }
        if (closed) {
            // Lines that came in together with the close are still delivered; a last piece without
            // a line end is not.
            std::string rest;
            while (TakeLine(rest)) {
                auto* posted = new std::string(std::move(rest));
                if (!PostMessageW(window, message, 0, reinterpret_cast<LPARAM>(posted)))
                    delete posted;
            }
            break;
        }
    }
    WSACloseEvent(readable);
}

void DriverLink::Close()
{
    if (m_stop)
        SetEvent(m_stop);
    // The reader uses m_socket and m_stop, so it must have ended before either is closed. For the
    // same reason Close must not be called on the reader thread, which cannot join itself.
    if (m_reader.joinable())
        m_reader.join();
    if (m_stop) {
        CloseHandle(m_stop);
        m_stop = nullptr;
    }
    // Waits for a Send in progress. Later calls to Send find kNoSocket and return, and a second
    // Close finds nothing left to do.
    std::lock_guard<std::mutex> lock(m_sendMutex);
    if (m_socket != kNoSocket) {
        shutdown(m_socket, SD_BOTH);
        closesocket(m_socket);
        m_socket = kNoSocket;
    }
}
