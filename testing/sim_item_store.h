// A simulated instrument's stored items: images under a (category, number) key, listed in the
// order they were first stored, with the two ways of building a new image: staged writes of
// bytes at offsets (committed under a key, or dropped) and a paged assembly (pages at offsets,
// cut to the length the protocol finds). The store is plain memory: bytes land exactly where the
// writes put them, holes read 0. An item may also carry bytes that the protocol lists beside its
// key (a directory entry longer than the key). Thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/sim_faces.h"

struct CSimItemKey {
    BYTE category = 0;
    BYTE number = 0;
    bool operator==(const CSimItemKey&) const = default;
};

// Bytes placed at offsets; the image is as long as the furthest byte placed.
class CSimImageBuilder {
public:
    void Place(size_t offset, const SimBytes& bytes);
    const SimBytes& Image() const { return m_image; }
    bool Started() const { return m_started; }
    void Start();  // an empty image, started
    void Reset();  // nothing started

private:
    SimBytes m_image;
    bool m_started = false;
};

class CSimItemStore {
public:
    // A new key goes last in the list; an existing one keeps its place and gets the new image
    // (and keeps its directory bytes).
    void Put(CSimItemKey key, SimBytes image);
    // The same, with the bytes listed beside the key.
    void Put(CSimItemKey key, SimBytes image, SimBytes directoryBytes);
    std::optional<SimBytes> Get(CSimItemKey key) const;
    // The bytes listed beside the key; none for an item stored without them.
    SimBytes DirectoryBytes(CSimItemKey key) const;
    // FALSE when there was no such item.
    bool Erase(CSimItemKey key);
    std::vector<CSimItemKey> List() const;
    size_t Size() const;
    void Clear();

    // Stores an image under its own first two bytes (category, number); FALSE when it is
    // too short to name them.
    bool PutUnderFirstBytes(const SimBytes& image);

    // ---- staged writes ----
    void Stage(size_t offset, const SimBytes& bytes);
    bool HasStaged() const;
    SimBytes Staged() const;
    // The staged image, forgotten; none when nothing was staged.
    std::optional<SimBytes> TakeStaged();
    // Stores the staged image under the key and forgets it; FALSE when nothing was staged.
    bool CommitStaged(CSimItemKey key);
    void DropStaged();

    // ---- paged assembly ----
    void BeginPaged();
    // FALSE when no assembly was begun.
    bool PlacePage(size_t offset, const SimBytes& page);
    bool HasPaged() const;
    SimBytes Paged() const;
    // Ends the assembly: the image cut (or filled with 0) to length; none when none was begun.
    std::optional<SimBytes> EndPaged(size_t length);

private:
    struct Item {
        CSimItemKey key;
        SimBytes image;
        SimBytes directoryBytes;
    };

    Item& PutLocked(CSimItemKey key, SimBytes image);

    mutable std::mutex m_mutex;
    std::vector<Item> m_items;
    CSimImageBuilder m_staged;
    CSimImageBuilder m_paged;
};

// Bytes at addresses; unwritten bytes read 0. Thread-safe.
class CSimByteMemory {
public:
    void Write(DWORD address, const SimBytes& bytes);
    SimBytes Read(DWORD address, size_t count) const;

private:
    mutable std::mutex m_mutex;
    std::map<DWORD, BYTE> m_bytes;
};
