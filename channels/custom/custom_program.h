// The programme records of the custom plans. CustomProgram is the 28-byte record of the generic
// layout, the one held in memory, copied by GetRecord/SetRecord and handed to the instruments.
// A family whose record has another size or other offsets describes it with a ProgramLayout;
// the engine reads any programme through ProgramFields over its family's layout. Both share one
// set of accessors; every number is little-endian.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/base/byte_order.h"
#include "platform/base/cstring.h"

// Where the fields of a programme record sit. The standard code is always byte 0.
struct ProgramLayout {
    BYTE size;
    BYTE channel;          // label: 3 characters and a NUL
    BYTE frequency;        // DWORD, 1/10000 MHz
    BYTE localOscillator;  // WORD, whole MHz
    BYTE parameter;        // BYTE, or a WORD over this byte and the next
    BYTE option;           // bits 0-4 DiSEqC index, bits 5-7 supply or LNB index
    BYTE flags;
    BYTE name;             // 8 characters and a NUL
};

inline constexpr ProgramLayout kCustomProgramLayout = {.size = 28,
                                                       .channel = 1,
                                                       .frequency = 8,
                                                       .localOscillator = 12,
                                                       .parameter = 14,
                                                       .option = 16,
                                                       .flags = 17,
                                                       .name = 18};

// CustomProgramEx, the 40-byte record of the ZV38 family: the label and flags have their own
// bytes, and bytes 36-39 carry a DWORD that the instrument keeps with the programme.
inline constexpr ProgramLayout kCustomProgramExLayout = {.size = 40,
                                                         .channel = 4,
                                                         .frequency = 12,
                                                         .localOscillator = 22,
                                                         .parameter = 16,
                                                         .option = 20,
                                                         .flags = 21,
                                                         .name = 24};
inline constexpr BYTE kCustomProgramExExtra = 36;

inline constexpr int kChannelLabelChars = 3;
inline constexpr int kProgramNameChars = 8;

// The accessors of a programme; Derived gives Bytes() and Layout().
template <class Derived>
class ProgramAccessors {
public:
    BYTE Standard() const { return Data()[0]; }
    void SetStandard(BYTE code) { Data()[0] = code; }
    // Up to the NUL within the field's 4 bytes.
    CString Channel() const { return Text(L().channel, kChannelLabelChars + 1); }
    // The first 3 characters, NUL-padded, then a NUL.
    void SetChannel(const CString& label) { PutText(L().channel, kChannelLabelChars, label); }
    DWORD Frequency() const { return LoadLE32(Data() + L().frequency); }
    void SetFrequency(DWORD value) { StoreLE32(Data() + L().frequency, value); }
    WORD LocalOscillator() const { return LoadLE16(Data() + L().localOscillator); }
    void SetLocalOscillator(WORD mhz) { StoreLE16(Data() + L().localOscillator, mhz); }
    BYTE Parameter() const { return Data()[L().parameter]; }
    void SetParameter(BYTE value) { Data()[L().parameter] = value; }
    BYTE Parameter2() const { return Data()[L().parameter + 1]; }
    void SetParameter2(BYTE value) { Data()[L().parameter + 1] = value; }
    WORD ParameterWord() const { return LoadLE16(Data() + L().parameter); }
    void SetParameterWord(WORD value) { StoreLE16(Data() + L().parameter, value); }
    BYTE Option() const { return Data()[L().option]; }
    void SetOption(BYTE value) { Data()[L().option] = value; }
    BYTE Diseqc() const { return Option() & 0x1F; }
    BYTE Supply() const { return Option() >> 5; }
    BYTE Flags() const { return Data()[L().flags]; }
    void SetFlags(BYTE value) { Data()[L().flags] = value; }
    CString Name() const { return Text(L().name, kProgramNameChars + 1); }
    // The first 8 characters, NUL-padded, then a NUL.
    void SetName(const CString& name) { PutText(L().name, kProgramNameChars, name); }

private:
    const BYTE* Data() const { return static_cast<const Derived*>(this)->Bytes(); }
    BYTE* Data() { return static_cast<Derived*>(this)->Bytes(); }
    const ProgramLayout& L() const { return static_cast<const Derived*>(this)->Layout(); }
    CString Text(BYTE offset, int field) const {
        const auto* text = reinterpret_cast<const char*>(Data() + offset);
        return CString(text, static_cast<int>(strnlen(text, static_cast<size_t>(field))));
    }
    void PutText(BYTE offset, int chars, const CString& text) {
        BYTE* field = Data() + offset;
        const int n = std::min(text.GetLength(), chars);
        std::memcpy(field, text.GetString(), static_cast<size_t>(n));
        std::fill(field + n, field + chars + 1, 0);
    }
};

struct CustomProgram : ProgramAccessors<CustomProgram> {
    std::array<BYTE, 28> bytes{};

    BYTE* Bytes() { return bytes.data(); }
    const BYTE* Bytes() const { return bytes.data(); }
    static const ProgramLayout& Layout() { return kCustomProgramLayout; }
};
static_assert(sizeof(CustomProgram) == 28);

struct CustomProgramEx : ProgramAccessors<CustomProgramEx> {
    std::array<BYTE, 40> bytes{};

    BYTE* Bytes() { return bytes.data(); }
    const BYTE* Bytes() const { return bytes.data(); }
    static const ProgramLayout& Layout() { return kCustomProgramExLayout; }
    DWORD Extra() const { return LoadLE32(bytes.data() + kCustomProgramExExtra); }
    void SetExtra(DWORD value) { StoreLE32(bytes.data() + kCustomProgramExExtra, value); }
};
static_assert(sizeof(CustomProgramEx) == 40);

// A programme of any layout, in a buffer that the caller keeps.
class ProgramFields : public ProgramAccessors<ProgramFields> {
public:
    ProgramFields(BYTE* bytes, const ProgramLayout& layout) : m_bytes(bytes), m_layout(&layout) {}

    BYTE* Bytes() { return m_bytes; }
    const BYTE* Bytes() const { return m_bytes; }
    const ProgramLayout& Layout() const { return *m_layout; }

private:
    BYTE* m_bytes;
    const ProgramLayout* m_layout;
};
