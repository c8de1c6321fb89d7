// Stored spectra: spectrum-analyser screens that an instrument saved in its numbered spectrum
// files, read once, kept in memory plans and ".spt" files, drawn by the spectrum view and erased
// on the instrument. Four generations, one engine (CSpectrumRecord) driven by a SpectrumFormat:
//
//   CChannel_Spettro        type 16  678-byte block   2 x 320 byte samples (by the points code)
//   CChannel_Spettro_ZV38   type 38  2604-byte block  2 x 640 16-bit samples, big-endian from 44
//   CChannel_Spettro_ZV32Y  type 39  444-byte block   2 x 100 16-bit samples, big-endian from 44
//   CChannel_Spettro_Kelvo  type 20  272-byte block   2 x 120 byte samples; zoom (4) or ingress (3)
//
// The screen block (the first three; numbers big-endian):
//   16 centre, 1/10000 MHz (32 bits)   20 second frequency, same unit   24 reference, 1/10 dB (16 bits)
//   26 recording variant   27 span-per-division code   28 dB-per-division code
//   29 high nibble digital flag, low nibble mode code   30 points code   31 hold-trace flag
//   32 spare code   33 frequency offset, whole MHz (16 bits)   35-37 three further bytes (16-bit
//   spectra do not keep them)   then the live trace, directly followed by the hold trace.
// The Kelvo block by kind (zoom / ingress): 16 centre / start, 1/10000 / 1/1000 MHz; 20 second /
//   stop, same units; 24 reference into both reference levels; 26 zoom / ingress variant;
//   27 span code / sweep-time code; 28 dB-per-division code; 29-31 further bytes; 32 trace A,
//   152 trace B. An ingress centre is start + (stop - start) / 2.
//
// A spectrum has no entries (column count 0) and is never written to an instrument: a download
// erases the instrument's file when the record is marked for erase, and does nothing otherwise.
// A read goes into a scratch block: a failed read changes nothing.
#pragma once

#include <span>
#include <vector>

#include "plan/program.h"
#include "platform/base/collections.h"

class CInstrument;

// ---- The per-class description ---------------------------------------------------------------

enum class SpectrumInfo : BYTE {
    kInstaller,  // title, installer lines, customer, notes: up to 19 steps
    kNamed,      // name, model and serial; customer; notes
};

// The controls of a properties form (0: the form has none).
struct SpectrumForm {
    int id;
    int name;
    int model;
    int serial;
    int customer;
    int notes;
    int zoom;
    int installer;   // "NO INFO" or "Get Info..."
    int levelUnits;  // "dBuV", "dBmV", "dBm"
};

struct SpectrumFormat {
    BYTE typeCode;
    WORD blockSize;
    WORD traceOffset;       // the live trace; the hold trace follows it directly
    WORD samples;           // per trace, as kept
    BYTE sampleBytes;       // 1, or 2 (big-endian in the block)
    bool expandsByPoints;   // the points code takes 320, 160 or 80 samples of the block
    BYTE furtherOffset;     // the three further bytes kept from the block; 0: not kept
    SpectrumInfo info;
    bool storesCaption;     // SetCaption stores its items (else ignores them and answers 0)
    bool takesConnectedIdentity;  // a read takes the connected model name and serial number
    bool keepsInstallerLines;
    bool formShowsSecondText;     // the form's model text is the second caption text
    SpectrumForm form;
};

// ---- The engine ----------------------------------------------------------------------------

class CSpectrumRecord : public CProgram {
public:
    // The spectrum-analyser screen; the Kelvo fields read the Kelvo way (start, stop and both
    // reference levels) through CChannel_Spettro_Kelvo.
    struct Screen {
        double centre = 0.0;  // MHz
        double second = 0.0;  // MHz
        double reference = 0.0;  // dB (the Kelvo shown reference level)
        BYTE variant = 0;     // recording variant
        BYTE spanCode = 0;
        BYTE dbCode = 0;
        BYTE digital = 0;
        BYTE mode = 0;
        BYTE points = 0;
        BYTE holdFlag = 0;
        BYTE spare = 0;
        double offset = 0.0;  // whole MHz, added to every displayed frequency
        BYTE further[3] = {};
    };

    ~CSpectrumRecord() override = default;

    int RefreshFileNumber() override { return 1; }

    // ---- Channel interface ----
    BYTE GetColumnCount() override { return 0; }
    int GetInfoLine(CString& text) override;
    int GetInstallerInfoKind() override { return 3; }
    // Erases the instrument's file when the record is marked for erase; otherwise sends nothing
    // and answers 0 (so does a record without a property record or instrument).
    [[nodiscard]] int DownloadToInstrument() override;
    [[nodiscard]] int UploadFromInstrument() override { return 0; }
    int GetPropertiesDialogId() override { return m_format.form.id; }
    int FillPropertiesForm(CWnd* form) override;
    int SetCaption(DWORD serialNumber, CString modelText, const CStringArray& installerLines, CString customer,
                   CString notes, CString secondText) override;
    int SetCustomer(CString customer) override;
    int SetNotes(CString notes) override;
    CString GetCustomer() override { return m_strCustomer; }
    CString GetNotes() override { return m_strNotes; }
    // Appends the installer lines (the classes that keep them).
    int GetInstallerLines(CStringArray& lines) override;

    // ---- Own operations ----
    CString GetSpectrumName() const { return m_strSpectrumName; }
    void SetSpectrumName(CString name) { m_strSpectrumName = name; }

    // What the spectrum view draws.
    const Screen& GetScreen() const { return m_screen; }
    std::span<const WORD> GetLiveTrace() const { return m_live; }
    std::span<const WORD> GetHoldTrace() const { return m_hold; }
    std::span<const BYTE> GetBlock() const { return m_block; }
    DWORD GetSerialNumber() const { return m_dwSerialNumber; }
    CString GetModelText() const { return m_strModelText; }
    CString GetSecondText() const { return m_strSecondText; }

protected:
    explicit CSpectrumRecord(const SpectrumFormat& format);
    CSpectrumRecord(const SpectrumFormat& format, CPropriety* propriety);

    // The installer lines are the 13-line template.
    bool IsTemplateInstaller() const;

    // Reads the block into a scratch copy through the instrument call (name out, block, length);
    // on success takes the block, the name (property record and spectrum name), the connected
    // identity when the class does, and decodes. 0 without a property record or instrument.
    template <class Read>
    int ReadBlock(Read read);
    // Decodes the block into the screen and the traces.
    virtual void Decode(const BYTE* block);
    void DecodeTraces(const BYTE* block);
    void DecodeFurther(const BYTE* block);
    virtual int Erase(CInstrument& instrument, BYTE file);

    // Archive pieces shared by the layouts.
    void SerializeBlock(CArchive& ar);
    void SerializeTraces(CArchive& ar);
    // The screen's centre, second frequency and reference level, the eight code bytes and the
    // frequency offset, in that order.
    void SerializeScreen(CArchive& ar);
    // Has-property-record flag and serial number (32 bits each). Loading drops the property
    // record held and makes an empty one when the flag says so; SerializePropriety fills it.
    void SerializeFlagAndSerial(CArchive& ar);
    void SerializePropriety(CArchive& ar);

    const SpectrumFormat& m_format;
    std::vector<BYTE> m_block;
    CString m_strSpectrumName;
    Screen m_screen;
    std::vector<WORD> m_live;
    std::vector<WORD> m_hold;
    // Caption data: SetCaption's second and sixth items (Spettro: model and second
    // identification; ZV38/ZV32Y: the model texts of the form and of the info line; Kelvo: the
    // identification text and the model text of form and info line).
    DWORD m_dwSerialNumber = 0;
    CString m_strModelText;
    CStringArray m_installerLines;
    CString m_strCustomer;
    CString m_strNotes;
    CString m_strSecondText;
    BYTE m_byInfoLine = 0;

private:
    int InstallerInfoLine(CString& text);
};

// ---- The classes -----------------------------------------------------------------------------

class CChannel_Spettro : public CSpectrumRecord {
    DECLARE_SERIAL(CChannel_Spettro)
public:
    CChannel_Spettro();
    explicit CChannel_Spettro(CPropriety* propriety);

    void Serialize(CArchive& ar) override;

    WORD GetCount() override { return 0; }
    // Lists nothing: these answer 1 and leave the text as it was.
    int GetColumnHeader(int column, CString& text) override { return 1; }
    int GetCellText(WORD row, int column, CString& text) override { return 1; }
    int GetSeparatorLine(CString& text) override { return 1; }
    int GetHeaderLine(CString& text) override { return 1; }
    int GetRowText(WORD row, CString& text) override { return 1; }

    // Reads and decodes spectrum file n (ReadSpectrum, 678 bytes); the instrument's answer.
    int ReadFromInstrument(BYTE file);
    bool IsInstallerInfoDefault() const { return IsTemplateInstaller(); }
    virtual void SetReferenceName(CString name) {}
    virtual void SetReferencePath(CString path) {}
};

// The 16-bit spectra of the ZV38 line: a stored list header, a second name, no further bytes.
class CSpectrumZvRecord : public CSpectrumRecord {
public:
    void Serialize(CArchive& ar) override;
    WORD GetCount() override { return m_byCount; }
    // Reads and decodes spectrum file n (ReadSpectrum); the instrument's answer.
    int ReadFromInstrument(BYTE file);

protected:
    using CSpectrumRecord::CSpectrumRecord;

    BYTE m_byCount = 0;
    WORD m_wCapacity = 0;
    DWORD m_dwColumnMask = 0xFFFFF;
    CString m_strSecondName;
};

class CChannel_Spettro_ZV38 : public CSpectrumZvRecord {
    DECLARE_SERIAL(CChannel_Spettro_ZV38)
public:
    CChannel_Spettro_ZV38();
    explicit CChannel_Spettro_ZV38(CPropriety* propriety);
};

class CChannel_Spettro_ZV32Y : public CSpectrumZvRecord {
    DECLARE_SERIAL(CChannel_Spettro_ZV32Y)
public:
    CChannel_Spettro_ZV32Y();
    explicit CChannel_Spettro_ZV32Y(CPropriety* propriety);
};

class CChannel_Spettro_Kelvo : public CSpectrumRecord {
    DECLARE_SERIAL(CChannel_Spettro_Kelvo)
public:
    static constexpr BYTE kIngress = 3;
    static constexpr BYTE kZoom = 4;

    CChannel_Spettro_Kelvo();
    explicit CChannel_Spettro_Kelvo(CPropriety* propriety);

    void Serialize(CArchive& ar) override;
    WORD GetCount() override { return m_byCount; }

    // Reads and decodes zoom (4) or ingress (3) file n (ReadSpectrumAlt, 272 bytes); the
    // instrument's answer. Any other kind reads nothing and answers 0.
    int ReadFromInstrument(BYTE kind, BYTE file);
    bool IsInstallerInfoDefault() const { return IsTemplateInstaller(); }
    virtual void SetReferenceName(CString name) {}
    virtual void SetReferencePath(CString path) {}

    BYTE GetKind() const { return m_byKind; }
    double GetStartFrequency() const { return m_dStart; }
    double GetStopFrequency() const { return m_dStop; }
    double GetReadReferenceLevel() const { return m_dReadReference; }
    // The view shows the read level in the unit chosen on the form.
    void SetShownReferenceLevel(double level) { m_screen.reference = level; }
    BYTE GetIngressVariant() const { return m_byIngressVariant; }
    BYTE GetZoomVariant() const { return m_byZoomVariant; }
    BYTE GetSweepTimeCode() const { return m_bySweepTime; }

protected:
    void Decode(const BYTE* block) override;
    int Erase(CInstrument& instrument, BYTE file) override;

private:
    BYTE m_byKind = 0;
    double m_dStart = 0.0;
    double m_dStop = 0.0;
    BYTE m_byIngressVariant = 0;
    double m_dReadReference = 0.0;
    BYTE m_byCount = 0;
    BYTE m_byZoomVariant = 0;
    BYTE m_bySweepTime = 0;
};
