// What a simulated instrument saw and did, each with the clock's time: the bytes as the link
// handed them over, the frames it cut from them, the chunks it sent, and the errors it found in
// what the program sent. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "testing/sim_faces.h"

class CSimFrameLog {
public:
    enum class Kind { Received, Frame, Sent, Error };
    struct Entry {
        Kind kind;
        uint64_t atMs;
        SimBytes bytes;    // the bytes received, the frame, the chunk, or the bytes the error is about
        std::string text;  // errors only
    };

    // Byte strings that never enter the log (an instrument's built-in keys): received ones are
    // masked with '*' once they are whole, even across several reads; frames and chunks sent are
    // masked where they hold one.
    void Withhold(std::vector<SimBytes> secrets);

    void AddReceived(const SimBytes& bytes);
    void AddFrame(const SimBytes& frame);
    void AddSent(uint64_t atMs, const SimBytes& chunk);
    void AddError(std::string text, const SimBytes& bytes = {});

    std::vector<Entry> Entries() const;
    size_t EntryCount() const;
    std::vector<Entry> Entries(Kind kind) const;
    std::vector<SimBytes> Frames() const;
    std::vector<uint64_t> FrameTimes() const;
    std::vector<SimBytes> Sent() const;
    // The errors not taken yet; TakeErrors also forgets them, so that the owner's final check
    // does not report them again.
    std::vector<std::string> Errors() const;
    std::vector<std::string> TakeErrors();
    // Wait (hang guard) until at least this many frames, or bytes, have come.
    bool WaitForFrames(size_t count) const;
    bool WaitForReceivedBytes(size_t count) const;
    // The same for the chunks sent: once an answer's first chunk went out, the rest of it waits
    // on the timeline.
    bool WaitForSent(size_t count) const;
    // The last entries, one a line (long ones cut), for failure messages.
    std::string Dump() const;

private:
    void Add(Entry entry);

    void Mask(Entry& entry);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Entry> m_entries;
    std::vector<SimBytes> m_withheld;
    // The last bytes received, each with where it lies in the log.
    struct Place {
        size_t entry;
        size_t offset;
        BYTE b;
    };
    std::vector<Place> m_recent;
    size_t m_frames = 0;
    size_t m_receivedBytes = 0;
    size_t m_sent = 0;
    std::vector<std::string> m_errors;  // not taken yet
};
