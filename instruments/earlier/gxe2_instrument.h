// CInstrument_GXE2: the satellite meter of model code 3. It talks over the serial port only, in
// six-byte frames 'r', letter, four parameters that go out one byte at a time: the instrument
// answers each frame byte with a control byte (08, four 06, 13 on the last) and then sends the
// data and the end byte 11 (gxe2_exchange.cpp).
//
// Its memory holds a digital and an analog table of 160 satellite channels; behind the digital
// table lie a small header and two tables of 20 satellites, which the class keeps between
// operations. The instrument tells where the tables lie through 'k' (0xFFFF: it did not); 'j'
// writes one byte, '|' reads a block.
//
// Files: the exchange (gxe2_exchange.cpp), the class and its commands (gxe2_commands.cpp), the
// satellite memory plan and reading it into a memory document (gxe2_tables.cpp). The boot kernel
// is not part of the program: the upgrade reads it from its installed file; the class gives the
// flash kernel's pass commands (kernel_passes.h).
#pragma once

#include <atomic>
#include <functional>
#include <span>
#include <vector>

#include "link/instrument.h"

struct Gxe2Command;

class CInstrument_GXE2 : public CInstrument {
public:
    static constexpr WORD kScreenSize = 2048;
    static constexpr DWORD kFastBaudRate = 38400;
    static constexpr WORD kExchangeTimeoutMs = 10000;  // the whole exchange
    static constexpr BYTE kTransferMode = 244;         // the 'd' code sent before memory transfers
    static constexpr BYTE kRefreshKey = 14;
    static constexpr WORD kNoArea = 0xFFFF;            // ReadParameter: the instrument did not tell
    static constexpr int kSatellites = 20;
    static constexpr int kSatelliteEntrySize = 10;
    static constexpr int kHeaderSize = 10;

    CInstrument_GXE2();
    explicit CInstrument_GXE2(CSerialPortEx* port);
    ~CInstrument_GXE2() override;

    // ---- Interface operations the class overrides, in the interface's order -------------------
    int SetFastBaud() override;
    int RestoreBaud() override;
    [[nodiscard]] int ReadInstrumentFiles(int refresh, CMemoryDoc* doc) override;
    [[nodiscard]] int CaptureScreen() override;
    int ReadConfigByte(WORD* result) override;
    int ReadParameterByIndex(BYTE index, WORD* result) override;
    WORD ReadParameter(WORD code) override;
    int SendHomeKey() override;
    int SendKey(BYTE key) override;
    int ReadDirSATDigital(WORD* address, BYTE* entries) override;
    int WriteDirSATDigital(WORD* address, BYTE* entries) override;
    int ReadDirSATAnalog(WORD* address, BYTE* entries) override;
    int WriteDirSATAnalog(WORD* address, BYTE* entries) override;
    int WriteSatAnalogTable(WORD count, std::span<const BYTE> positions) override;
    int WriteSatDigitalTable(WORD count, std::span<const BYTE> positions) override;
    int ReadSatTables() override;
    int RestartAfterMicroFlash() override;
    int CheckExternalFlash(CByteArray& record) override;
    int VerifyExternalFlash(CByteArray& record, int repeat) override;
    int EraseExternalFlash() override;
    int BootBeginWrite(int processor) override;
    int BootEndWrite(int skip) override;
    int BootBeginVerify(int processor) override;
    int BootEndVerify(int skip) override;
    int ReadMemory(DWORD address, DWORD length) override;
    BOOL Identify() override;
    // The family has no decoder board: the upgrade's decoder step has nothing to do.
    BOOL UpgradeMpegDecoder() override;
    int ReadVersion(int reportErrors) override;
    int ReadFirmwareRevision() override;
    BOOL Connect() override;
    // The frame goes out byte by byte, each answered before the next; expected is a count of data
    // bytes or 0xFFFF for an answer open up to its 11. The progress arguments are not used.
    CByteArray* Transact(CByteArray* frame, WORD expected, int showProgress, int reportErrors, BYTE kind) override;

    // ---- The class's own operations, in this order --------------------------------------------
    // One byte of instrument memory; 1 when the instrument answered.
    virtual int WriteByte(WORD address, BYTE value);
    // Answers 1 whatever the instrument did.
    virtual int SendDCommand(BYTE code);

    // ---- The read buffer ----------------------------------------------------------------------
    // The data of the last block read, length + 1 bytes; a new read replaces it.
    const std::vector<BYTE>& ReadBuffer() const { return m_readBuffer; }
    void FreeReadBuffer();

    // ---- The satellite block, as the instrument last gave it ----------------------------------
    // Header bytes 0 to 4 and 6 to 9 (byte 5 is not kept); each satellite's 10 bytes, byte 0 its
    // free flag (0 in use, 1 free).
    BYTE m_satHeader[kHeaderSize] = {};
    BYTE m_analogSatellites[kSatellites][kSatelliteEntrySize] = {};
    BYTE m_digitalSatellites[kSatellites][kSatelliteEntrySize] = {};

    // The exchange's own flags (the interface's are not used).
    std::atomic<int> m_bTimedOut{0};
    std::atomic<int> m_bComplete{0};

private:
    int Run(const Gxe2Command& command, std::vector<BYTE> parameters,
            const std::function<bool(CByteArray& answer)>& judge);

    std::vector<BYTE> m_readBuffer;
    std::vector<BYTE> m_screen;  // the last screen captured; m_pScreenData points into it
};
