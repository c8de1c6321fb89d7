// Memory-image plans: instruments that keep their programme memories as four raw images of 160
// records, one image per plan kind (0 terrestrial analog, 1 terrestrial digital, 2 satellite
// analog, 3 satellite digital). A record of the plan tree holds one image byte for byte, as the
// instrument stores it (big-endian numbers, free records and free space 0xFF), and beside it a
// table of 160 decoded entries that the channel interface hands out. The image is the master
// copy: cells, storage and the download read it; every edit writes it and decodes it again.
//
// CMemoryImagePlan is the one engine of the four kinds, driven by a row of ImageLayout per kind:
// decoding, the place of a key, placing / inserting / moving / removing records, sorting, the
// duplicate check, the download and upload paths, and the texts and properties form the kinds
// share. The record classes add their own writers, cells, dialogs and stored forms.
//
// Invariants: the records in use (plan byte below 100) stand together from record 0, sorted by
// (plan, program); the record count equals the number of records in use and is at most 160;
// the entries mirror the image after every decode.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "plan/program.h"

inline constexpr int kImageRecords = 160;
inline constexpr BYTE kFirstFreePlan = 100;  // this or more in the plan byte: a free record
inline constexpr BYTE kFreeByte = 0xFF;

// How a field of an image record becomes bytes of its decoded entry (entries in host order,
// which the instruments' readers and writers take as little-endian).
enum class ImageField : BYTE {
    kByte,
    kBigEndian16,  // two image bytes -> a 16-bit entry value
    kBigEndian32,  // four image bytes -> a 32-bit entry value
    kLowNibble,    // bits 0-3 of the image byte
    kHighNibble,   // bits 4-7 of the image byte
};
struct ImageFieldCopy {
    BYTE image;  // offset in the image record
    BYTE entry;  // offset in the entry
    ImageField form;
};
struct ImageEntryRange {
    BYTE offset;
    BYTE length;
};

// What differs between the four kinds.
struct ImageLayout {
    BYTE kind;
    WORD recordSize;
    WORD entrySize;
    BYTE planByte;     // the key in the image record
    BYTE programByte;
    BYTE planShown;    // added to the plan byte where texts number plans (satellite plans count from 0)
    BYTE firstSortedPlan;
    BYTE lastSortedPlan;
    std::span<const ImageFieldCopy> decode;  // the entry bytes the decoder writes; others stay
    BYTE entryPlan;    // the key in the entry
    BYTE entryProgram;
    // Two programs of one plan are the same when their programs are equal or all these entry
    // bytes are.
    std::span<const ImageEntryRange> sameProgram;
};

// The rows of the kinds 0 to 3.
const ImageLayout& GetImageLayout(BYTE kind);

// Where a key belongs in an image (FindImageSlot).
struct ImageSlot {
    enum : int { kExists = 1, kAppend = 2, kInsert = 3 };
    int record;  // 0 .. 160; 160 when the image has no place left
    int kind;    // kExists, kAppend or kInsert
};

// The text centred in the width: (width - length) / 2 blanks on each side, none when it is
// as wide or wider.
CString CentredText(const CString& text, int width);

// User input in image units, to the nearest unit: MHz -> kHz (0 for none, a negative or a
// non-number; at most 0xFFFFFFFF), MS/s -> kS/s (the low 16 bits).
DWORD ImageKilohertz(double mhz);
WORD ImageSymbolRate(double msps);

// Answers of the edit dialogs' rows: the added record is placed at target - kAddTarget.
inline constexpr int kAddTarget = 500;

class CMemoryImagePlan : public CProgram {
public:
    ~CMemoryImagePlan() override;

    // ---- Channel interface ----
    // Sets the count; records from the count on become free (a count above 160 first sets the
    // capacity to 160 and is taken as 160). Decodes.
    void SetCount(WORD count) override;
    WORD GetCount() override { return m_wCount; }
    // Entry "from" over entry "to"; the image is not changed.
    void CopyRecord(WORD from, WORD to) override;
    WORD GetRecordSize() override { return m_layout.entrySize; }
    int GetRecord(WORD index, BYTE* destination) override;
    // Stores the entry, writes image record index from it (WriteEntryToImage), sorts and decodes.
    // 0 without an entry, for an index not below the count, and when the class's writer refuses
    // (the entry then reads as the image says again).
    int SetRecord(WORD index, const BYTE* source) override;
    int DeleteRecord(WORD index) override;
    BYTE GetColumnCount() override { return static_cast<BYTE>(m_headers.size()); }
    int GetColumnHeader(int column, CString& text) override;
    int GetSeparatorLine(CString& text) override;
    int GetHeaderLine(CString& text) override;
    // The shown columns' cells, each padded to the list's column width and closed by "!".
    int GetRowText(WORD row, CString& text) override;
    int GetInfoLine(CString& text) override;
    WORD GetCapacity() override { return kImageRecords; }
    [[nodiscard]] int DownloadToInstrument() override;
    [[nodiscard]] int DownloadToInstrumentAlt() override;
    int GetPropertiesDialogId() override { return 217; }
    int FillPropertiesForm(CWnd* form) override;
    CString GetExportText() override;
    // The node's name and the plan's own name together.
    void SetName(CString name) override;

    // ---- Image operations ----
    // Copies one image's worth of bytes; does not decode. Nothing without a source.
    void SetImage(const BYTE* source);
    std::span<const BYTE> GetImage() const { return m_image; }
    void DecodeImage();
    ImageSlot FindImageSlot(BYTE plan, BYTE program) const;
    // Records in use ordered by (plan, program); those outside the sorted range follow them in
    // their order. Free space 0xFF. Decodes.
    void SortImage();
    // Entries i and j hold the same program.
    BOOL IsSameProgram(WORD i, WORD j);
    // The first such pair below the count, numbered from 1.
    BOOL FindDuplicatePrograms(WORD& i, WORD& j);
    CString GetFileName() const { return m_strFileName; }
    BYTE GetKind() const { return m_layout.kind; }

protected:
    // The image starts free (0xFF).
    CMemoryImagePlan(BYTE kind, std::span<const char* const> headers, int columnWidth);

    // Writes image record index from an entry through the class's record writer; 0 when the
    // writer refuses.
    virtual int WriteEntryToImage(WORD index, const BYTE* entry) = 0;
    // Checks before the image is sent (the satellite plans' holes); 0 stops the download.
    virtual int CheckBeforeSending() { return 1; }
    // The autoscan results are only erased on the instrument.
    virtual bool HidesDownloadButton() const { return false; }

    // Places a record built on the selected row's record (its carried bytes) with the new key:
    // adding (the row is the selected one, -1 for none) or editing row. 1 when the image
    // changed; 0 when refused or cancelled (nothing changed). Does not decode.
    int PlaceRecord(bool adding, int row, const BYTE* candidate);
    // PlaceImageRecord of the record classes: target the edited row, or kAddTarget + the
    // selected row when adding; write puts the new values into a copy of that row's record (zeros
    // past the count). 1 when the plan changed. Decodes.
    int PlaceImageTarget(int target, const std::function<void(BYTE* record)>& write);
    // Copies record p + 1 over p from r while in use; the last used place becomes free.
    void RemoveImageRecord(int r);

    BYTE* ImageRecord(int n) { return &m_image[static_cast<size_t>(n) * m_layout.recordSize]; }
    const BYTE* ImageRecord(int n) const { return &m_image[static_cast<size_t>(n) * m_layout.recordSize]; }
    BYTE* Entry(int n) { return &m_entries[static_cast<size_t>(n) * m_layout.entrySize]; }
    bool InUse(int n) const { return n < kImageRecords && ImageRecord(n)[m_layout.planByte] < kFirstFreePlan; }
    size_t ImageSize() const { return m_image.size(); }
    // The row's record, or zeros for a row not below the count.
    std::vector<BYTE> RecordCopy(int row) const;
    // Reads the stored count; a count above the image's records is a damaged file.
    static WORD CheckedCount(CArchive& ar, WORD count);
    // After the part of CPlan_Memory: the property record (loading: a new one from make when the
    // flag says so), then the image; loading decodes.
    void SerializePropertyAndImage(CArchive& ar, int hasPropriety, CPropriety* (*make)());
    // Upload through the parent's UploadAll. 0 without a parent and when the walk reaches
    // this record again; after the walk nothing of this record is touched (it may be gone).
    int UploadThroughParent(CPlan_Memory* parent);

    const ImageLayout& m_layout;
    std::vector<BYTE> m_image;
    std::vector<BYTE> m_entries;
    WORD m_wCount = 0;
    BYTE m_byInfoLine = 0;
    CString m_strFileName;

private:
    void InsertImageRecord(int s, const BYTE* record);
    int Download(bool alternative);
    BOOL CheckNoDuplicates();

    std::span<const char* const> m_headers;
    int m_nColumnWidth;
};
