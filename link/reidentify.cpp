/*
 * Checks that the instrument on the open link is still the meter the application knew, and
 * refreshes the application state from it. The model code and serial number are remembered first,
 * then compared with what the meter answers. Any mismatch or silence closes the link, and a
 * different meter also loses its cached file tree. Two range tables classify model codes for this
 * check and for callers elsewhere.
 */
#include "link/reidentify.h"

#include <algorithm>
#include <iterator>

#include "link/factory.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/instrument_file_tree.h"
#include "platform/base/messagebox.h"
#include "platform/base/profile.h"
#include "platform/io/serial_port.h"

namespace {

constexpr UINT IDS_NO_ANSWER = 21705;
constexpr char kInstrumentSection[] = "Instrument Settings";
constexpr char kInstrumentEntry[] = "Instrument";

struct CodeRange {
    int first;
    int last;
};

// Both ends are included: {62, 65} covers 62 to 65, and 66 is left out.
constexpr CodeRange kLengthFramedModels[] = {
    {37, 37}, {42, 44}, {49, 49}, {55, 55}, {58, 59}, {62, 65}, {67, 73}, {75, 75},
    {78, 81}, {83, 105}, {1001, 1001},
};

constexpr CodeRange kFileManagerModels[] = {
    {6, 6}, {8, 12}, {14, 105}, {1000, 1001},
};

// The models that also give their firmware revision when their files are read.
constexpr int kRevisionModels[] = {6, 8, 9};

template <size_t N>
BOOL InRanges(const CodeRange (&ranges)[N], int code) {
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [code](const CodeRange& r) { return code >= r.first && code <= r.last; });
}

}  // namespace

BOOL IsLengthFramedFamilyModel(int modelCode) { return InRanges(kLengthFramedModels, modelCode); }

BOOL IsFileManagerModel(int modelCode) { return InRanges(kFileManagerModels, modelCode); }

void CloseInstrumentLink(CAppState& app) {
    app.m_bConnected = 0;
    // Without a port, clearing the flag is all there is to do.
    if (CSerialPortEx* port = app.m_pSerialPort) {
        port->ResumeRx();
        port->Close();
    }
}

int ReidentifyConnectedInstrument(CAppState& app, const ReidentifyOptions& options) {
    CreateInstrument(app, static_cast<int>(CProfile::Instance().GetProfileInt(kInstrumentSection, kInstrumentEntry, 0)));
    if (app.m_pInstrument == nullptr || !app.m_bConnected) return 0;

    // Taken before Identify, because the calls below overwrite both fields in the state.
    const int modelCode = app.m_nModelCode;
    const DWORD serialNumber = app.m_nSerialNumber;
    if (!app.m_pInstrument->Identify()) {
        // A link that the port lost meanwhile has been reported by the port: one message is enough.
        const bool lostAndReported = !app.m_bConnected;
        // Comes after lostAndReported is read, since closing the link clears the same flag and
        // would suppress the message each time it is due.
        CloseInstrumentLink(app);
        if (options.reportSilence && !lostAndReported) AfxMessageBox(IDS_NO_ANSWER, MB_OK);
        return 0;
    }

    // The answer may have told another model of the family.
    CreateInstrument(app, app.m_pInstrument->m_nModelCode);
    // Fetched again because CreateInstrument may have put another object in its place.
    CInstrument* instrument = app.m_pInstrument;
    if (instrument == nullptr) {
        CloseInstrumentLink(app);
        return 0;
    }
    instrument->GetModelName(app.m_strModelName);
    const auto anotherMeter = [&app] {
        DropInstrumentFileTree(app);
        CloseInstrumentLink(app);
        return 0;
    };
    // Compared before Connect, so a meter of another model is dropped without reading its serial
    // number.
    if (app.m_nModelCode != modelCode) return anotherMeter();
    instrument->Connect();
    app.m_nSerialNumber = instrument->GetSerialNumber();
    if (app.m_nSerialNumber != serialNumber) return anotherMeter();

    instrument->ReadVersion(0);
    app.m_byFirmwareMajor = instrument->GetVersionMajor();
    app.m_byFirmwareMinor = instrument->GetVersionMinor();
    if (options.readFirmwareRevision &&
        std::find(std::begin(kRevisionModels), std::end(kRevisionModels), modelCode) != std::end(kRevisionModels))
        instrument->ReadFirmwareRevision();

    // Under kTreeReadCheck model 42 is not asked and keeps its tree, while model 6 is asked in any
    // case.
    if (options.askLengthFramedMemory || !IsLengthFramedFamilyModel(modelCode)) {
        if (!instrument->IsMemoryUnchanged()) DropInstrumentFileTree(app);
    }
    return 1;
}
