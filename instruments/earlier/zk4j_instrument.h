// CInstrument_ZK4J: the instrument class of model code 6 and the root of the ZK4J line (the
// model classes of zk4j_models.h derive from it). The line talks over the serial port only:
// each command is one frame 'r', code, parameters (6 bytes unless a 0x60 command announced
// another length), answered with the control-byte framing of control_byte_engine.h.
//
// Here: the class, its lists and held block, the exchanges (zk4j_exchange.cpp), the command
// builders (zk4j_commands.cpp), the reading of the instrument's files into document trees
// (zk4j_reading.cpp) with the file decoders (zk4j_files.cpp), and the user data and print
// header (zk4j_user_data.cpp), the downloads of plans with their read-back and the erasures
// (zk4j_writes.cpp), and the kernel's write and verify modes of the boot-mode upgrade
// (zk4j_boot.cpp), the external flash and the restarts (zk4j_flash.cpp) and the NID board
// (zk4j_nid.cpp).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "link/instrument.h"

struct Zk4jModel;
struct Zk4jCommand;
class CProgressDlg;

class CInstrument_ZK4J : public CInstrument {
public:
    static constexpr int kFrameLength = 6;
    static constexpr DWORD kScreenSize = 41078;
    static constexpr DWORD kFastBaudRate = 38400;

    CInstrument_ZK4J();
    explicit CInstrument_ZK4J(CSerialPortEx* port);
    ~CInstrument_ZK4J() override;

    // ---- Root operations the line overrides, in the interface's order -----------------------
    // Forgets the directory, so that the next IsMemoryUnchanged reports a change.
    void ResetRxBuffer() override;
    int ReadLongParameter() override;
    int SetFastBaud() override;
    int RestoreBaud() override;
    // The NID board's upgrade (zk4j_nid.cpp): 1 when the board holds the package's version or a
    // newer one; 0 after the first failure, which it reports.
    BOOL UpgradeNidBoard() override;
    int GetMaxMemories() override;
    [[nodiscard]] int ReadInstrumentFiles(int refreshOnly, CMemoryDoc* doc) override;
    [[nodiscard]] int CaptureScreen() override;
    WORD ReadParameter(WORD code) override;
    int SendHomeKey() override;
    int SendKey(BYTE key) override;
    BOOL QueryReady() override;
    int ExecFlashOp(BYTE operation) override;
    int WriteMemoryBlock(DWORD address, const BYTE* data, DWORD length) override;
    // The boot-mode steps of the flash kernel (zk4j_boot.cpp): 'P' and 'V' enter the write and
    // verify modes of the processor flash (5 tries each; nothing for the external flash), 'X'
    // ends the verification.
    BOOL UpgradeMpegDecoder() override;
    // The external flash (zk4j_flash.cpp): the page packets' 128 bytes written as two 'j' blocks
    // and read back with 'i' (byte by byte when the block read fails); the erase by 0x83 7 and 8;
    // the restarts into the new firmware. Each reports its failure.
    int RestartAfterMicroFlash() override;
    int RestartAfterExternalFlash() override;
    int CheckExternalFlash(CByteArray& packet) override;
    int VerifyExternalFlash(CByteArray& packet, int repeat) override;
    int EraseExternalFlash() override;
    int BootBeginWrite(int processor) override;
    // Sends nothing; fails when the pass failed.
    int BootEndWrite(int failed) override;
    int BootBeginVerify(int processor) override;
    int BootEndVerify(int skip) override;
    int PromptEnterBootMode() override;
    int PromptExitBootMode() override;
    // The decoders take the held block when it holds their file, else read it; each checks
    // that the block holds what it takes, and a failure leaves the caller's buffer untouched.
    int ReadTerStdPlan(BYTE file, BYTE* entries) override;
    int ReadChPlanHeader(BYTE file, BYTE* header) override;
    int ReadMemPlan(BYTE file, BYTE* entries, WORD count) override;
    int ReadMemPlanHeader(BYTE file, BYTE* header) override;
    int ReadLogger(BYTE file, BYTE* rows, WORD count) override;
    int ReadBinProperty(BYTE file, BYTE* header) override;
    // The header writers keep the 38 bytes they sent; the body writers' read-back compares the
    // file's header with them (not with what the instrument answers).
    int WriteChPlanHeaderA(BYTE file, BYTE* header) override;
    int WriteMemPlanHeader(BYTE file, BYTE* header) override;
    int WriteTerStdPlanA(BYTE file, BYTE* entries, const CString& name) override;
    int WriteTerStdPlanD(BYTE file, BYTE* entries, const CString& name) override;
    // More than 200 programmes: refused, nothing sent.
    int WriteMemPlanA(BYTE file, BYTE* entries, WORD count, const CString& name) override;
    int WriteMemPlanD(BYTE file, BYTE* entries, WORD count, const CString& name) override;
    int EraseChPlanItem(BYTE file, const CString& name) override;
    [[nodiscard]] int EraseMemPlanItem(BYTE file) override;
    int EraseUserData(BYTE file) override;
    int EraseLoggerItem(BYTE file) override;
    int EraseSpectrumItem(BYTE file) override;
    int EraseRplItem(BYTE file, const CString& name) override;
    // Nothing is erased when the directory cannot be read.
    [[nodiscard]] int EraseUnlistedChPlans(std::span<const BYTE> keep) override;
    [[nodiscard]] int EraseUnlistedMemPlans(std::span<const BYTE> keep) override;
    int ReadBlock(BYTE category, BYTE index) override;
    int ReadSpectrum(CString& name, BYTE file, BYTE* destination, WORD length) override;
    // Whole pairs while a pair and the end byte 0xFF fit in size bytes.
    int ListDirectoryEntries(BYTE* destination, int size) override;
    [[nodiscard]] int ReadPlansAndLoggers(CPlan_Memory* root) override;
    BOOL IsMemoryUnchanged() override;
    void EndSession() override;
    BOOL Identify() override;
    int ReadVersion(int show) override;
    int ReadFirmwareRevision() override;
    BOOL Connect() override;
    double GetTerrMaxFreqMHz() override;
    double GetTerrMinFreqMHz() override;
    double GetSatMaxFreqMHz() override;
    double GetSatMinFreqMHz() override;
    BYTE HasScreenCapture() override;
    int ReadDirectory() override;
    [[nodiscard]] int ReadMasterList(CDirectoryNodeInfo* info) override;
    [[nodiscard]] int ReadCustomList(CDirectoryNodeInfo* info) override;
    [[nodiscard]] int ReadBinList(CDirectoryNodeInfo* info) override;
    [[nodiscard]] int ReadUserDataList(CDirectoryNodeInfo* info) override;
    int WriteUserData(const CString& name, const CString* lines) override;
    // FALSE when the file cannot be read or ends before its 13th line: the name is then
    // "UserData" and the lines stay as they were. A meter that holds no such file gives the same
    // name and lines, and TRUE.
    int ReadUserData(CString& name, CString* lines) override;
    // FALSE, and the fixed lines, when the file cannot be read or its lines do not lie in it.
    BOOL GetPrintHeader(CString& titleLine, CString& modelLine) override;
    [[nodiscard]] BOOL CanWriteMemory() override;
    // A command that got no answer in its time may still be answered: until as long again has
    // passed, the next command of another kind first waits for that answer and drops it
    // (DropOwedAnswer), so that it is never taken for its own. The same command again takes it
    // as its answer.
    CByteArray* Transact(CByteArray* frame, WORD answerMode, int showProgress, int reportSilence,
                         BYTE kind) override;

    // ---- The line's own operations, in this order --------------------------------------------
    virtual int ReadRplItems(CDirectoryNodeInfo* info);
    // The frequency in kHz, sent in 1/16 MHz.
    virtual int SetFrequency(DWORD kHz);
    virtual int SendCommand8E();
    // The text goes to the NID board (at most 255 bytes); its reply is appended to reply.
    virtual int SendDataBlock(std::span<const BYTE> text, CByteArray& reply);
    virtual int SendDCommand(BYTE parameter);
    // keep: one byte per file number, non-zero keeps the logger.
    [[nodiscard]] virtual int EraseUnlistedLoggers(std::span<const BYTE> keep);
    virtual int ReadSpectrumItems(CDirectoryNodeInfo* info);
    // lines: CInstrument::kUserDataLines texts.
    virtual int GetDefaultUserData(CString& name, CString* lines);
    // Expects the echo 08, one 06 per frame byte after the second, 13, `expected`, 11, then
    // takes the reply that follows (null when the echo did not come right).
    virtual CByteArray* TransactEcho(CByteArray* frame, WORD answerMode, int showProgress, int reportSilence,
                                     int expected);
    virtual int CommitTransfer();
    // Tells the instrument that the next frames are newLength bytes long; this frame has the
    // sentLength bytes the instrument expects now.
    virtual int BeginWrite(BYTE newLength, BYTE sentLength);
    virtual int WriteByte(WORD address, BYTE value);
    // At most 250 bytes: the frame's length must fit the 0x60 command's byte.
    virtual int WriteBlock(WORD address, std::span<const BYTE> data);
    virtual int ReadByte(DWORD address, BYTE& value);
    // buffer.size() bytes (1 to 255) from the 24-bit address.
    virtual int ReadBlockAt(DWORD address, std::span<BYTE> buffer);
    virtual int SendCommand8B();
    // The file becomes the held block.
    virtual int ReadBlock2(BYTE category, BYTE index);
    virtual int EraseItem(BYTE category, BYTE index);
    virtual int ReadMeasureBlock(BYTE logger, BYTE row, BYTE column, std::span<BYTE, 12> cell);
    virtual void ForEachItem(CDirectoryNodeInfo* info);
    virtual DWORD GetMeasureKindMask(const CString& kindName);

    // ---- The NID board (zk4j_nid.cpp) -----------------------------------------------------------
    // Its commands go as text through 0x8E and 0x8F; each command or Intel HEX line that needs a
    // longer frame announces it first, and m_frameLength follows the announced length.
    // Tunes 500 MHz, then 1500 MHz, a second each: the board restarts.
    void CycleNidTuner();
    // The text of a board command (0 version, 1 start, 2 upload, 3 chip erase, 4 blank check,
    // 5 boot status reset); its length.
    int PrepareNidCommand(int entry, std::vector<BYTE>& text);
    // The version query keeps the board's version in m_strNidVersionB.
    int SendNidCommand(int entry);
    // The board has taken the line when its reply holds a point.
    int SendNidHexLine(const char* line);
    // The first `count` lines of the NID image, up to the first the board refuses.
    int WriteNidImage(int count);

    // ---- The held block ------------------------------------------------------------------------
    // The last file read whole, with the (category, number) it holds; a new read frees the old
    // one, and so do the destructor and FreeHeldBlock.
    void FreeHeldBlock();
    // Rebuilds the list in ascending order; always 1.
    static int SortNumberList(CByteArray& numbers);
    const CByteArray* HeldBlock() const { return m_heldBlock.get(); }
    BYTE HeldCategory() const { return m_byHeldCategory; }
    BYTE HeldNumber() const { return m_byHeldNumber; }

    // ---- State, in the order of the line's class -----------------------------------------------
    CByteArray m_planNumbers;      // kind 1
    CByteArray m_memPlanNumbers;   // kind 2
    CByteArray m_loggerNumbers;    // kind 3
    CByteArray m_userDataPairs;    // kind 9: (kind, number) pairs
    CByteArray m_spectrumNumbers;  // kind 8
    CByteArray m_kind0Pairs;       // kind 0: (kind, number) pairs
    CByteArray m_directoryPairs;   // every pair of the last directory answer, in its order
    int32_t m_frameLength = kFrameLength;
    uint32_t m_longParameter = 0;
    int32_t m_blockHeld = 0;

    // The forms of the readers (zk4j_reading.cpp): a category of numbered files, a file of its
    // own, and what differs between the two whole-memory reads.
    struct ListCategory;
    struct SingleFile;
    struct ReadAllForm;
    // Where the directory answer's (category, number) pairs go.
    struct DirectoryKind {
        BYTE kind;
        CByteArray CInstrument_ZK4J::*list;
        bool pairs;  // the (category, number) pair, else the number alone
    };

protected:
    // The constructors of the line's model classes: the model's row gives code, name, reply,
    // limits and boot data.
    explicit CInstrument_ZK4J(const Zk4jModel& model, CSerialPortEx* port = nullptr);
    const Zk4jModel& Model() const { return *m_pModel; }
    // The category under which the model's directory gives the stored spectra.
    virtual BYTE SpectrumCategory() const;
    virtual BYTE UserDataCategory() const;
    virtual std::span<const DirectoryKind> DirectoryKinds() const;
    // The forms of the two whole-memory reads (zk4j_reading.cpp).
    virtual const ReadAllForm& MemoryDocumentForm() const;
    virtual const ReadAllForm& FileManagerForm() const;
    // The user-data read-back: the '|' read with its own window (the family's) or without.
    virtual bool UserDataReadBackShowsWindow() const { return true; }
    // The memory-plan download's writing steps per programme, and what follows its commit
    // (before the read-back); a failure there fails the download.
    virtual int MemPlanStepsPerProgramme() const { return 1; }
    virtual int AfterMemPlanCommit(BYTE, WORD, const CString&, CProgressDlg&) { return 1; }
    // 'P' or 'V' until the kernel acknowledges, for the processor flash.
    int EnterKernelMode(int processor, BYTE mode);
    // Up to 5 resets through the modem lines until the new firmware answers 'd' F0.
    int RestartIntoFirmware();
    // At 38400 baud, the modem-line pulse that takes the meter out of its kernel.
    void ResetAtFastBaud(bool flowControlFirst);
    // The bytes from the address, one WriteByte exchange each, up to the first failure.
    int WriteBytes(WORD address, std::span<const BYTE> bytes);
    // Erases one file between 'd' F0 and the directory read and key 14.
    int EraseOneFile(BYTE category, BYTE index);
    // The last '|' read: TRUE when the instrument answered it with an empty file (no such file)
    // and with no file on any try.
    bool LastReadAnsweredEmpty() const { return m_lastReadEmpty; }
    // The last user-data read: TRUE when the meter answered with a file too short for its lines.
    bool UserDataFileDamaged() const { return m_userDataDamaged; }

private:
    // Judges an answer: TRUE when the try succeeded (it may take from the answer).
    using AnswerJudge = std::function<bool(CByteArray& answer)>;
    // Parameters of one command: the bytes after the code, the length the frame is filled to
    // with zeros, the count of an exact answer the call gives, and whether the caller asked for
    // the progress window and the silence message (rows that leave these to the caller).
    struct Call {
        std::vector<BYTE> parameters = {};
        size_t frameLength = kFrameLength;
        WORD exactCount = 0;
        bool asked = false;
    };

    void ApplyModel();
    // One command: up to its tries, each resuming reception, exchanging a fresh frame, judging
    // the answer and suspending reception again, with the row's pause between failed tries.
    int RunCommand(const Zk4jCommand& command, const Call& call, const AnswerJudge& judge);
    bool TryCommand(const Zk4jCommand& command, const Call& call, const AnswerJudge& judge);
    // A 0x60 command in a frame of sentLength bytes, then the command, then 0x60 back to 6.
    int RunAtFrameLength(BYTE length, const Zk4jCommand& command, const Call& call, const AnswerJudge& judge,
                         WORD pauseBeforeMs);
    int ReadFile(const Zk4jCommand& command, BYTE category, BYTE index);
    // Before `next` goes out: waits for the answer owed to the last command Transact gave up on,
    // while it may still come, and takes it off the line.
    void DropOwedAnswer(const std::vector<BYTE>& next);

    // Reading the instrument's files (zk4j_reading.cpp).
    // The folders go under `root`; `doc`, when the form fills one, takes the identity.
    int ReadAll(const ReadAllForm& form, CPlan_Memory& root, CMemoryDoc* doc);
    // Reads the directory, erases the files numbered above 99 and reads it again if any was.
    int ReadDirectoryWithinRange();
    [[nodiscard]] int ReadList(CDirectoryNodeInfo* info, const ListCategory& category);
    int ReadSingleFile(CDirectoryNodeInfo* info, const SingleFile& file);
    // The list readers' failure: the message with its reason, and the modem-line reset of the
    // current instrument.
    void ReportUploadFailure();
    // The held block when it holds the file, else the file read now (the old block freed);
    // null when it cannot be read.
    const CByteArray* FileBlock(BYTE category, BYTE number);

    const Zk4jModel* m_pModel;
    std::unique_ptr<CByteArray> m_heldBlock;
    BYTE m_byHeldCategory = 0;
    BYTE m_byHeldNumber = 0;
    std::vector<BYTE> m_screen;  // the last screen captured; m_pScreenData points into it
    bool m_lastReadEmpty = false;
    bool m_userDataDamaged = false;
    // The last command Transact gave up on, and until when (the link's clock) its answer may come.
    struct UnansweredCommand {
        std::vector<BYTE> frame;
        WORD answerMode;
        uint64_t lateUntilMs;
    };
    std::optional<UnansweredCommand> m_unanswered;
    // The file header (38 bytes) the last header writer sent, for the body writer's read-back.
    std::vector<BYTE> m_sentHeader;

    // The downloads (zk4j_writes.cpp), on the caller's window (D) or their own (A).
    int WriteChannelPlan(BYTE file, BYTE* entries, const CString& name, CProgressDlg* shared);
    int WriteMemoryPlan(BYTE file, BYTE* entries, WORD count, const CString& name, CProgressDlg* shared);
    int WriteHeader(BYTE category, BYTE file, std::span<const BYTE> data, WORD length, bool resultDecides);
    // Erases the listed items of the category that `keep` does not keep; a failure says why. 0 then.
    [[nodiscard]] int EraseUnlisted(BYTE category, CByteArray CInstrument_ZK4J::*numbers, std::span<const BYTE> keep);
};
