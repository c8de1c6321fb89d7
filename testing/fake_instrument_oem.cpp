// CFakeInstrument: OEM settings, OEM reference and threshold files.
#include <vector>

#include "testing/fake_instrument.h"

// Answers the OEM settings, reference and threshold operations from scripted data and records each
// one. Block reads go through Read and writes and erases through Record, with -1 as the file
// number where the operation has none. The reference reads and writes differ because they carry a
// single byte instead of a block.
int CFakeInstrument::ReadOemRecord(BYTE* block) { return Read("ReadOemRecord", -1, block); }
int CFakeInstrument::ReadOemRecordAlt(BYTE* block) { return Read("ReadOemRecordAlt", -1, block); }
int CFakeInstrument::WriteOemRecord(BYTE* block) { return Record("WriteOemRecord", -1, block); }
int CFakeInstrument::SaveOemDat(BYTE* block) { return Record("SaveOemDat", -1, block); }
// The header argument is dropped, so a test can see only the block here.
int CFakeInstrument::ExportOemData(BYTE file, BYTE* block, BYTE*) { return Record("ExportOemData", file, block); }
int CFakeInstrument::SaveOemDatEx(BYTE file, BYTE* block, BYTE*) { return Record("SaveOemDatEx", file, block); }
int CFakeInstrument::EraseOemItem(BYTE file, const CString& name) { return Record("EraseOemItem", file, nullptr, name); }

int CFakeInstrument::ReadOemRefFile(BYTE file, BYTE* reference) {
    // The lookup needs the same operation name and file number that the data was scripted under.
    auto data = m_readData.find({"ReadOemRefFile", file});
    // Only one byte is copied because the caller supplies room for one; the empty check is needed
    // before front(). Without scripted data the caller's byte keeps its value.
    if (reference && data != m_readData.end() && !data->second.empty()) *reference = data->second.front();
    return Record("ReadOemRefFile", file);
}
int CFakeInstrument::WriteOemRefFile(BYTE file, BYTE reference) {
    // The reference travels as the value, which is 0 to 255 and so stays distinct from the default
    // of -1.
    return Record("WriteOemRefFile", file, nullptr, CString(), reference);
}
int CFakeInstrument::ExportOemRefData(BYTE file, BYTE reference) {
    return Record("ExportOemRefData", file, nullptr, CString(), reference);
}
int CFakeInstrument::SaveOemRefDat(BYTE file, BYTE reference) {
    return Record("SaveOemRefDat", file, nullptr, CString(), reference);
}
int CFakeInstrument::EraseOemRefItem(BYTE file, const CString& name) {
    return Record("EraseOemRefItem", file, nullptr, name);
}
int CFakeInstrument::EraseThresholdItem(BYTE file, const CString& name) {
    return Record("EraseThresholdItem", file, nullptr, name);
}
int CFakeInstrument::ReadOemName(BYTE file, BYTE* header) { return Read("ReadOemName", file, header); }
int CFakeInstrument::ReadThresholdName(BYTE file, BYTE* header) { return Read("ReadThresholdName", file, header); }
