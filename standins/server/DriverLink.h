// The control's connection to its test driver: loopback TCP, one JSON
// object per line each way. The address comes from the environment
// (TARNWICK_STANDIN_DRIVER=127.0.0.1:PORT); without it the control runs
// undriven.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <thread>

class DriverLink {
public:
    DriverLink() = default;
    DriverLink(const DriverLink&) = delete;
    DriverLink& operator=(const DriverLink&) = delete;
    ~DriverLink() { Close(); }

    // Connects to the driver named by the environment; false when none is
    // named or it cannot be reached.
    bool Connect();
    bool Connected() const { return m_socket != kNoSocket; }

    // Sends one line (a newline is appended). Safe from any thread.
    void Send(const std::string& line);

    // Reads one line on the calling thread, for the hello handshake that
    // runs before the reader thread starts; false on timeout or close.
    bool ReadLine(std::string& line, DWORD timeoutMs);

    // From now on a thread reads the lines and posts each to the window as
    // message `message` with a heap std::string* in lParam (the receiver
    // deletes it).
    void StartReader(HWND window, UINT message);

    // Ends the connection and joins the reader thread.
    void Close();

private:
    bool TakeLine(std::string& line);
    void ReaderLoop(HWND window, UINT message);

    // A winsock SOCKET, kept as its integer type so that users of this
    // header need not include winsock2.h before windows.h.
    static constexpr UINT_PTR kNoSocket = ~UINT_PTR(0);
    UINT_PTR m_socket = kNoSocket;
    std::string m_buffer; // received bytes not yet handed out as lines
    std::thread m_reader;
    std::mutex m_sendMutex;
    // The reader waits on the socket and on this event: Close sets it, as a
    // blocked recv does not reliably wake up on shutdown under Wine.
    HANDLE m_stop = nullptr;
};
