// The ZK9 line (ZK9, ZK3, ZK9K) in boot mode for a firmware upgrade, on the flash kernel of
// sim_boot.h: the kernel is synchronised, echoed and loaded there (erase answer 0xAA); then this
// kernel speaks the line's own protocol, byte by byte:
//   0x44 0x01 -> 0x40; the next byte is the baud code (10: 57600 baud); 0xAA -> 0xAA at the new
//   speed; two bytes give the micro loader's length (big-endian) and its bytes follow, unanswered.
// The micro loader then takes frames, known by their first bytes, none answered unless said:
//   18 08 08 00 08 00 08 00 08 00 10 00 00 20            sequence A, exactly
//   1C 18 0A 08 00 08 00 08 00 08 00 08 00 10 00 00 20   sequence B, exactly
//   08 LH LL 08 00 + L bytes                             a routine into RAM (known by its length:
//                                                        518 micro erase, 718 micro programming,
//                                                        142 flash read)
//   1C 08 LH LL 08 00 + L bytes                          an external routine (940 external erase,
//                                                        622 external programming)
//   03 start(3) end(3) mask(2)                           erase routine: the micro flash from start
//                                                        to end reads 0xFF; '$' after the erase time
//   62 size(3) address(3)                                programming routine: pages of 32 bytes
//                                                        follow, each answered 0x00 once programmed
//                                                        and released with 0x00 by the program
//   64 size(3) address(3)                                read routine: a dump of one page answers
//                                                        the page; a longer one answers 0x00, then
//                                                        its first page a moment later, and each
//                                                        0x00 release brings the next page
//   1C 16 20 00 00 E0                                    external erase routine: the external flash
//                                                        reads 0xFF; '$' after the erase time
//   1C 62 00 00 20 address(3) + 32 bytes                 external programming routine: the page is
//                                                        programmed, answered 0x00; the program's
//                                                        0x00 release is answered '$'
//   0B 00                                                the end of the external verification
// A stream (write or dump) runs for the size its frame gives, or to the end of the micro flash
// when that comes first; a frame in place of a release ends it. Flash outside both areas reads
// 0xFF and cannot be programmed. A frame whose routine is not loaded is logged as an error and
// not answered; so is any byte the loader does not know.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/sim_boot.h"

struct CSimZk9Routine {
    bool external;
    SimBytes bytes;
};

struct CSimZk9Erase {
    uint32_t start;
    uint32_t end;
    WORD mask;
};

struct CSimZk9Dump {
    uint32_t size;
    uint32_t address;
};

class CSimZk9Boot : public CSimBoot {
public:
    static constexpr size_t kPage = 32;
    static constexpr uint32_t kExternalStart = 0x250000;
    static constexpr uint32_t kExternalEnd = 0x280000;
    static constexpr DWORD kReadGapMs = 10;  // a dump's first page comes this long after its acknowledgement

    // Waiting for the kernel (Sync), with a micro flash of this size (the line's is 0x20000; a
    // smaller one ends the program's streams where a small map ends) and the external flash.
    explicit CSimZk9Boot(size_t microFlashSize);
    ~CSimZk9Boot() override;

    // The kernel and the micro loader already running, at the loader's speed.
    void StartInLoader();

    // ---- what it took ----
    SimBytes MicroLoader() const;
    std::vector<CSimZk9Routine> Routines() const;
    // "AB" once both sequences came, in order and exact.
    std::string Sequences() const;
    std::vector<CSimZk9Erase> MicroErases() const;
    int ExternalErases() const;
    std::vector<CSimZk9Dump> Dumps() const;
    // Addresses of the pages programmed, micro and external, in order.
    std::vector<uint32_t> Programmed() const;
    // Every frame and byte group the kernel and loader recognised, in order: "44 01", the baud
    // code, each 0xAA, the loader's length, the loader, the frames, each page and each release.
    std::vector<SimBytes> Units() const;

    // ---- faults ----
    void SilenceLoaderSync();
    // The block erase starting here goes unanswered.
    void SilenceBlockErase(uint32_t start);
    // The external erase's answer (none: silence) and when it comes.
    void SetExternalEraseAnswer(std::optional<BYTE> answer, DWORD delayMs);
    // A long dump's acknowledgement and first page go in one chunk.
    void SendDumpAtOnce();
    // The next dump of this address answers only the first bytes of its page.
    void CutNextDumpOf(uint32_t address, size_t keepBytes);

private:
    enum class Step { Wake, WakeParameter, BaudCode, Sync, LengthLow, Loader, Frame, WritePage, WriteRelease,
                      DumpRelease, ExternalRelease };

    bool TakeFamilyKernelByte(BYTE b) override;
    void TakeFrameByte(BYTE b);
    void Execute(const SimBytes& frame);
    bool Requires(size_t microRoutine, size_t externalRoutine, const SimBytes& frame);
    void ProgramPage(const SimBytes& page);
    SimBytes ReadPage(uint32_t address) const;
    void Unit(SimBytes bytes);

    Step m_step = Step::Wake;
    SimBytes m_unit;
    size_t m_loaderLength = 0;
    SimBytes m_loader;
    std::vector<CSimZk9Routine> m_routines;
    size_t m_microRoutine = 0, m_externalRoutine = 0;  // the lengths of the routines loaded
    std::string m_sequences;
    std::vector<CSimZk9Erase> m_erases;
    int m_externalErases = 0;
    std::vector<CSimZk9Dump> m_dumps;
    std::vector<uint32_t> m_programmed;
    std::vector<SimBytes> m_units;
    uint32_t m_streamAddress = 0;
    size_t m_streamLeft = 0;

    bool m_bSyncSilent = false;
    std::optional<uint32_t> m_silentErase;
    std::optional<BYTE> m_externalEraseAnswer = BYTE{'$'};
    DWORD m_externalEraseMs = 5000;
    std::optional<std::pair<uint32_t, size_t>> m_cutDump;
    bool m_bDumpAtOnce = false;
};
