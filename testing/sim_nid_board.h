// The NID board inside a ZK4J-line meter, as the meter's 0x8F command reaches it: a boot loader
// that takes text commands and Intel HEX records and answers each with the text it received
// followed by its own answer:
//   "VER\r"                     the version, major and minor as "%02d.%02d"
//   other text commands         CR LF
//   a record whose checksum or count is wrong, or that the board refuses: "X" CR LF
//   type 00, data               written into its 64 KB memory at the record's address; "." CR LF
//   type 01, the end record     "." CR LF
//   type 03, 07                 chip erase: all memory 0xFF; "." CR LF
//   type 03, 06 00 00           boot status byte reset: the new image runs; "." CR LF
//   type 04, start, end, 01     blank check of [start, end]; "." CR LF when all 0xFF, else "X"
// Not thread-safe: its meter's simulator keeps it under its lock.
#pragma once

#include <string>
#include <vector>

#include "testing/sim_faces.h"

class CSimNidBoard {
public:
    static constexpr size_t kMemorySize = 0x10000;

    CSimNidBoard(int major, int minor);

    // The reply to one text the meter hands over.
    SimBytes Take(const SimBytes& text);

    // After the boot status byte was reset, the version queries answer this one.
    void SetVersionAfterUpgrade(int major, int minor);
    // Texts (commands or records, without their carriage return) the board refuses with "X".
    void Refuse(std::string text);
    // The version query answers nothing after the boot status reset.
    void SilentAfterUpgrade();

    SimBytes Memory(size_t address, size_t count) const;
    // Every text received, in order, without its carriage return.
    const std::vector<std::string>& Texts() const { return m_texts; }
    bool Erased() const { return m_bErased; }
    bool BootStatusReset() const { return m_bBootStatusReset; }

private:
    SimBytes Record(const std::string& line);

    int m_major, m_minor;
    int m_newMajor = -1, m_newMinor = -1;
    bool m_bSilentAfterUpgrade = false;
    std::vector<std::string> m_refused;
    std::vector<std::string> m_texts;
    SimBytes m_memory = SimBytes(kMemorySize, 0x00);
    bool m_bErased = false;
    bool m_bBootStatusReset = false;
};
