// What a manifest fetch has seen, shared by the thread that downloads and
// the one that waits for it (and whoever may stop waiting for either). Once
// given up, a fetch stops at its next notification and never replaces the
// local manifest: a late answer must not change what a start has already
// decided on.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class CFetchWatch {
public:
    // `nowMs`: a millisecond tick (it may wrap), the start of the quiet time.
    explicit CFetchWatch(std::uint32_t nowMs) : m_lastDataMs(nowMs) {}

    CFetchWatch(const CFetchWatch&) = delete;
    CFetchWatch& operator=(const CFetchWatch&) = delete;

    // A notification of the download at `nowMs`; `withData`: bytes arrived,
    // with `announced` the length the server announced (0: none). False
    // when the fetch is to stop.
    bool Notify(std::uint32_t nowMs, bool withData, std::uint64_t announced);
    // Nothing arrived for at least `quietMs` up to `nowMs`.
    bool IsQuiet(std::uint32_t nowMs, std::uint32_t quietMs) const;
    std::uint64_t AnnouncedLength() const;
    // The body comes encoded (compressed): its announced length is that of
    // the encoded bytes, not of the file they decode to, so none counts.
    void BodyIsEncoded();

    // From the downloading thread when the download has returned: false
    // when the fetch was given up before, and its file is the thread's to
    // delete.
    bool Complete();
    // Waits up to `ms` for Complete; true when it came.
    bool WaitForCompletion(std::uint32_t ms);
    bool IsComplete() const;

    // Nobody waits for the fetch any more. Idempotent.
    void GiveUp();
    bool IsGivenUp() const;
    // Runs `replace` unless the fetch was given up, so that no give-up can
    // come between the check and the replacement; false when given up or
    // when `replace` failed.
    bool ReplaceUnlessGivenUp(const std::function<bool()>& replace);

private:
    mutable std::mutex m_lock;
    std::condition_variable m_completed;
    std::uint32_t m_lastDataMs;
    std::uint64_t m_announced = 0;
    bool m_bEncoded = false;
    bool m_bComplete = false;
    bool m_bGivenUp = false;
};

// Whether a download of `size` bytes is whole: the length the server
// announced, when it announced one. A connection closed early can end a
// download with success and a cut-off file.
bool IsWholeDownload(std::uint64_t size, std::uint64_t announced);

// Whether response headers (CRLF-separated) say the body is encoded: a
// Content-Encoding other than "identity".
bool HeadersSayEncoded(const wchar_t* headers);
