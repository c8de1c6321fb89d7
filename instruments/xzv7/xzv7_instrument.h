// CInstrument_XZV7: the satellite meter of model code 4. It talks over the serial port only, at
// 9600 baud, in packets: 02, the payload with 02, 03 and C0 escaped by C0, the XOR of the
// payload (escaped the same way), 03 (packet_link.cpp). It keeps one list of up to 100 satellite
// channels and two presentation texts (channel_list.cpp); the list lands in the root's
// satellite-channel table, which the CChannel_sat_xzv7 record copies in and out.
//
// The boot kernel is not part of the program: the upgrade reads it from its installed file; the
// class gives the flash kernel's pass commands (kernel_passes.h) and has no external flash.
#pragma once

#include <initializer_list>
#include <memory>

#include "link/instrument.h"

class CInstrument_XZV7 : public CInstrument {
public:
    static constexpr int kModelCode = 4;
    static constexpr int kListBaudRate = 9600;
    static constexpr WORD kPacketTimeoutMs = 1000;
    static constexpr WORD kOpenLength = 0xFFFF;  // every exchange of the family: a packet of any length
    static constexpr int kMask1Chars = 12;
    static constexpr int kMask2Chars = 16;

    CInstrument_XZV7();
    explicit CInstrument_XZV7(CSerialPortEx* port);
    ~CInstrument_XZV7() override;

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
    int ImportChannelSatellite(CPlan_Memory* root, const BYTE* entries, int entriesLength, const BYTE* mask1,
                               int mask1Length, const BYTE* mask2, int mask2Length, const CString& name) override;
    int RestartAfterMicroFlash() override;
    int CheckExternalFlash(CByteArray& record) override;
    int VerifyExternalFlash(CByteArray& record, int repeat) override;
    int EraseExternalFlash() override;
    int BootBeginWrite(int processor) override;
    int BootEndWrite(int skip) override;
    int BootBeginVerify(int processor) override;
    int BootEndVerify(int skip) override;
    [[nodiscard]] int ReadPlansAndLoggers(CPlan_Memory* root) override;
    int ReadMemory(DWORD address, DWORD length) override;
    BOOL Identify() override;
    // The family has no decoder board: the upgrade's decoder step has nothing to do.
    BOOL UpgradeMpegDecoder() override;
    int ReadVersion(int option) override;
    int ReadFirmwareRevision() override;
    BOOL Connect() override;
    int OpenSatChannelList() override;
    int ReadSatChannel() override;
    int WriteSatChannel(const CString& mask1, const CString& mask2) override;
    // The packet exchange: sends the payload as a packet; answers the next packet's payload
    // followed by its checksum byte, or null. An 'A' payload gets no answer (null at once);
    // after a failed answer the one-byte payload 05 goes out. The length, progress and kind
    // arguments are not used.
    CByteArray* Transact(CByteArray* payload, WORD expected, int showProgress, int reportErrors, BYTE kind) override;

    // ---- The class's own operations -------------------------------------------------------------
    // Sends the payload (taken over) as one packet; no answer is awaited.
    void SendPacket(std::unique_ptr<CByteArray> payload);
    // One packet within 1000 ms: its payload and checksum byte, or null (with 21717 when nothing
    // arrived, else 21716, when errors are reported).
    std::unique_ptr<CByteArray> ReceivePacket(WORD expected, int reportErrors);
    // The one-byte payload 04, nothing awaited: the end of a list read.
    void SendContinue();
    int ReadPresentationMask1();
    int ReadPresentationMask2();
    // The three writers of WriteSatChannel: 1 when the instrument answered.
    int BeginSatChannelWrite(BYTE count);
    int WriteSatChannelEntry(WORD index);
    int WritePresentationMasks(const CString& mask1, const CString& mask2);

    CString m_strPresentationMask1;
    CString m_strPresentationMask2;
    // Set only while WriteSatChannel runs: then an answer that starts with 04 is an answer.
    int32_t m_bWriting = 0;

private:
    // One command alone: reception resumed for it and suspended after, whatever happened.
    std::unique_ptr<CByteArray> Command(std::initializer_list<BYTE> payload, int reportErrors);
    // One exchange of the running transfer (reception already resumed).
    std::unique_ptr<CByteArray> Exchange(std::unique_ptr<CByteArray> payload, int reportErrors);
    int ReadPresentationMask(BYTE command, CString& mask);
    // The satellite list read into the record under the root ("Instrument Files" already made):
    // shared by the memory document and the file manager.
    void ReadListInto(CPlan_Memory& root);
};
