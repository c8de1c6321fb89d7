/*
 * Keeps a simulator's traffic as one list of entries that several threads may write and read. The
 * public Add methods build an entry and pass it to Add, which masks withheld strings, updates the
 * running totals and appends the entry under one mutex, then wakes the waiters. Readers get copies
 * made under that mutex, so later traffic does not change a result. Withhold has to come before
 * the traffic it is to mask.
 */
#include "testing/sim_frame_log.h"

#include <algorithm>

#include "platform/io/clock.h"

// Replaces the whole list rather than adding to it, and does not rescan the stored entries.
void CSimFrameLog::Withhold(std::vector<SimBytes> secrets) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_withheld = std::move(secrets);
}

// Add calls this with m_mutex held. Masking keeps the length, so byte counts and offsets still
// hold.
void CSimFrameLog::Mask(Entry& entry) {
    size_t longest = 0;
    for (const SimBytes& secret : m_withheld) longest = std::max(longest, secret.size());
    if (longest == 0) return;
    if (entry.kind != Kind::Received) {
        for (const SimBytes& secret : m_withheld) {
            // An empty pattern is found at once and filling zero bytes does not advance, so the
            // loop would never end.
            if (secret.empty()) continue;
            for (auto at = std::search(entry.bytes.begin(), entry.bytes.end(), secret.begin(), secret.end());
                 at != entry.bytes.end(); at = std::search(at, entry.bytes.end(), secret.begin(), secret.end()))
                at = std::fill_n(at, secret.size(), BYTE{'*'});
        }
        return;
    }
    // The index this entry gets when Add appends it, under the same lock.
    const size_t index = m_entries.size();
    for (size_t i = 0; i < entry.bytes.size(); ++i) {
        m_recent.push_back({index, i, entry.bytes[i]});
        // The window holds no more bytes than the longest withheld string. With "KEY" withheld and
        // reads "xKE" and "Y", it ends as K, E, Y, and the match turns the first entry into "x**"
        // and the second into "*".
        if (m_recent.size() > longest) m_recent.erase(m_recent.begin());
        for (const SimBytes& secret : m_withheld) {
            if (secret.empty() || secret.size() > m_recent.size()) continue;
            const size_t from = m_recent.size() - secret.size();
            bool whole = true;
            for (size_t k = 0; k < secret.size() && whole; ++k) whole = m_recent[from + k].b == secret[k];
            if (!whole) continue;
            for (size_t k = from; k < m_recent.size(); ++k) {
                Place& place = m_recent[k];
                place.b = '*';
                // The current entry is not in m_entries yet, so its index is still out of range
                // there.
                if (place.entry == index) entry.bytes[place.offset] = '*';
                else m_entries[place.entry].bytes[place.offset] = '*';
            }
        }
    }
}

void CSimFrameLog::Add(Entry entry) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Mask(entry);
        if (entry.kind == Kind::Frame) ++m_frames;
        if (entry.kind == Kind::Sent) ++m_sent;
        if (entry.kind == Kind::Received) m_receivedBytes += entry.bytes.size();
        if (entry.kind == Kind::Error) m_errors.push_back(entry.text);
        m_entries.push_back(std::move(entry));
    }
    // Notified after the lock is released, so a woken waiter need not block on it here.
    m_changed.notify_all();
}

void CSimFrameLog::AddReceived(const SimBytes& bytes) { Add({Kind::Received, GetClock().NowMs(), bytes, {}}); }

void CSimFrameLog::AddFrame(const SimBytes& frame) { Add({Kind::Frame, GetClock().NowMs(), frame, {}}); }

void CSimFrameLog::AddSent(uint64_t atMs, const SimBytes& chunk) { Add({Kind::Sent, atMs, chunk, {}}); }

void CSimFrameLog::AddError(std::string text, const SimBytes& bytes) {
    Add({Kind::Error, GetClock().NowMs(), bytes, std::move(text)});
}

std::vector<CSimFrameLog::Entry> CSimFrameLog::Entries() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}

size_t CSimFrameLog::EntryCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

std::vector<CSimFrameLog::Entry> CSimFrameLog::Entries(Kind kind) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Entry> entries;
    for (const Entry& e : m_entries)
        if (e.kind == kind) entries.push_back(e);
    return entries;
}

std::vector<SimBytes> CSimFrameLog::Frames() const {
    std::vector<SimBytes> frames;
    // Entries takes the lock itself and std::mutex is not recursive, so this method must not hold
    // it.
    for (Entry& e : Entries(Kind::Frame)) frames.push_back(std::move(e.bytes));
    return frames;
}

std::vector<uint64_t> CSimFrameLog::FrameTimes() const {
    std::vector<uint64_t> times;
    for (const Entry& e : Entries(Kind::Frame)) times.push_back(e.atMs);
    return times;
}

std::vector<SimBytes> CSimFrameLog::Sent() const {
    std::vector<SimBytes> sent;
    for (Entry& e : Entries(Kind::Sent)) sent.push_back(std::move(e.bytes));
    return sent;
}

std::vector<std::string> CSimFrameLog::Errors() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errors;
}

std::vector<std::string> CSimFrameLog::TakeErrors() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> errors;
    errors.swap(m_errors);
    return errors;
}

// Counts frames since the log was made, so it returns at once if enough have already come; false
// means kHangGuard ran out.
bool CSimFrameLog::WaitForFrames(size_t count) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, kHangGuard, [&] { return m_frames >= count; });
}

bool CSimFrameLog::WaitForReceivedBytes(size_t count) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, kHangGuard, [&] { return m_receivedBytes >= count; });
}

bool CSimFrameLog::WaitForSent(size_t count) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, kHangGuard, [&] { return m_sent >= count; });
}

std::string CSimFrameLog::Dump() const {
    // Indexed by the value of Kind, so the order must match the enum.
    static const char* const kKinds[] = {"bytes", "frame", "sent ", "error"};
    constexpr size_t kLastEntries = 40;
    constexpr size_t kBytesShown = 48;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string text;
    // With 100 entries the dump starts at index 60.
    const size_t first = m_entries.size() > kLastEntries ? m_entries.size() - kLastEntries : 0;
    for (size_t i = first; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        const bool cut = e.bytes.size() > kBytesShown;
        const SimBytes shown(e.bytes.begin(), e.bytes.begin() + static_cast<std::ptrdiff_t>(cut ? kBytesShown : e.bytes.size()));
        text += std::to_string(e.atMs) + " ms " + kKinds[static_cast<int>(e.kind)] + " " + SimHex(shown);
        if (cut) text += " ... (" + std::to_string(e.bytes.size()) + " bytes)";
        if (!e.text.empty()) text += " (" + e.text + ")";
        text += "\n";
    }
    return text;
}
