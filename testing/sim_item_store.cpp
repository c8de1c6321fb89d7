#include "testing/sim_item_store.h"

#include <algorithm>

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

void CSimItemStore::Put(CSimItemKey key, SimBytes image) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const Item& item) { return item.key == key; });
    if (it != m_items.end())
        it->image = std::move(image);
    else
        m_items.push_back({key, std::move(image)});
}

std::optional<SimBytes> CSimItemStore::Get(CSimItemKey key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Item& item : m_items)
        if (item.key == key) return item.image;
    return std::nullopt;
}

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

bool CSimItemStore::CommitStaged(CSimItemKey key) {
    SimBytes image;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_staged.Started()) return false;
        image = m_staged.Image();
        m_staged.Reset();
    }
    Put(key, std::move(image));
    return true;
}

void CSimItemStore::DropStaged() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_staged.Reset();
}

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
    image.resize(length, 0);
    m_paged.Reset();
    return image;
}
