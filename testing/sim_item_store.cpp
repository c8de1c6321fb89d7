/*
 * Keeps a simulated instrument's items in a list ordered by first storing, and builds new images
 * in two separate builders, one for staged writes and one for pages. A staged image reaches the
 * list through CommitStaged, while a taken or ended one is handed to the caller, who decides where
 * it goes. One non-recursive mutex guards the list and both builders, so a public method that uses
 * another one must not hold it. A sparse byte memory with its own mutex stands beside the store.
 */
#include "testing/sim_item_store.h"

#include <algorithm>

// Only grows the image and fills gaps with 0; overlapping bytes are overwritten. Two bytes at
// offset 4 of an empty image make it 6 long, the first four 0. Even an empty write counts as
// started.
void CSimImageBuilder::Place(size_t offset, const SimBytes& bytes) {
    m_started = true;
    if (m_image.size() < offset + bytes.size()) m_image.resize(offset + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), m_image.begin() + static_cast<std::ptrdiff_t>(offset));
}

void CSimImageBuilder::Start() {
    m_image.clear();
    m_started = true;
}

void CSimImageBuilder::Reset() {
    m_image.clear();
    m_started = false;
}

// The caller holds m_mutex, and must be done with the returned reference before releasing it,
// since a later insertion or erasure can move the items.
CSimItemStore::Item& CSimItemStore::PutLocked(CSimItemKey key, SimBytes image) {
    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const Item& item) { return item.key == key; });
    if (it == m_items.end()) return m_items.emplace_back(Item{key, std::move(image), {}});
    it->image = std::move(image);
    return *it;
}

void CSimItemStore::Put(CSimItemKey key, SimBytes image) {
    std::lock_guard<std::mutex> lock(m_mutex);
    PutLocked(key, std::move(image));
}

// Unlike the other Put, this replaces the directory bytes of an existing item as well.
void CSimItemStore::Put(CSimItemKey key, SimBytes image, SimBytes directoryBytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    PutLocked(key, std::move(image)).directoryBytes = std::move(directoryBytes);
}

std::optional<SimBytes> CSimItemStore::Get(CSimItemKey key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Item& item : m_items)
        if (item.key == key) return item.image;
    return std::nullopt;
}

SimBytes CSimItemStore::DirectoryBytes(CSimItemKey key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Item& item : m_items)
        if (item.key == key) return item.directoryBytes;
    return {};
}

// The remaining items keep their order; a key stored again after this goes last.
bool CSimItemStore::Erase(CSimItemKey key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const Item& item) { return item.key == key; });
    if (it == m_items.end()) return false;
    m_items.erase(it);
    return true;
}

std::vector<CSimItemKey> CSimItemStore::List() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<CSimItemKey> keys;
    for (const Item& item : m_items) keys.push_back(item.key);
    return keys;
}

size_t CSimItemStore::Size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items.size();
}

void CSimItemStore::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items.clear();
}

void CSimItemStore::Stage(size_t offset, const SimBytes& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_staged.Place(offset, bytes);
}

bool CSimItemStore::HasStaged() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_staged.Started();
}

SimBytes CSimItemStore::Staged() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_staged.Image();
}

// An image starting 01 02 is stored under category 1, number 2, and keeps those two bytes. Put
// does the locking.
bool CSimItemStore::PutUnderFirstBytes(const SimBytes& image) {
    if (image.size() < 2) return false;
    Put({image[0], image[1]}, image);
    return true;
}

std::optional<SimBytes> CSimItemStore::TakeStaged() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_staged.Started()) return std::nullopt;
    // Copied out before Reset, which clears the builder.
    SimBytes image = m_staged.Image();
    m_staged.Reset();
    return image;
}

// TakeStaged and Put each lock for themselves, so no lock is held here. Without a staged image the
// stored item stays as it was.
bool CSimItemStore::CommitStaged(CSimItemKey key) {
    std::optional<SimBytes> image = TakeStaged();
    if (!image) return false;
    Put(key, std::move(*image));
    return true;
}

void CSimItemStore::DropStaged() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_staged.Reset();
}

// Throws away the pages of an assembly still open.
void CSimItemStore::BeginPaged() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paged.Start();
}

bool CSimItemStore::PlacePage(size_t offset, const SimBytes& page) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_paged.Started()) return false;
    m_paged.Place(offset, page);
    return true;
}

bool CSimItemStore::HasPaged() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_paged.Started();
}

SimBytes CSimItemStore::Paged() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_paged.Image();
}

std::optional<SimBytes> CSimItemStore::EndPaged(size_t length) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_paged.Started()) return std::nullopt;
    SimBytes image = m_paged.Image();
    // A 300-byte assembly ended with length 256 loses its last 44 bytes; one of 200 gains 56
    // zeros. Begun without any page, it gives length zeros.
    image.resize(length, 0);
    m_paged.Reset();
    return image;
}

// The whole block is written under one lock, so a concurrent Read sees all of it or nothing.
void CSimByteMemory::Write(DWORD address, const SimBytes& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < bytes.size(); ++i) m_bytes[address + static_cast<DWORD>(i)] = bytes[i];
}

SimBytes CSimByteMemory::Read(DWORD address, size_t count) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    SimBytes bytes(count, 0);
    for (size_t i = 0; i < count; ++i) {
        // Looks up without inserting, so reading unwritten addresses does not make the map grow.
        auto it = m_bytes.find(address + static_cast<DWORD>(i));
        if (it != m_bytes.end()) bytes[i] = it->second;
    }
    return bytes;
}
