// The models of the ZK4J line: one row per model (code, class, base, identify reply, display
// name, frequency limits, boot data) and the thin model classes, which differ from the line's
// class only by their row. Each code is registered with the factory under the class name the
// model table gives it.
#pragma once

#include <span>

#include "instruments/earlier/model_rows.h"
#include "instruments/earlier/zk4j_instrument.h"

struct Zk4jModel {
    int code;
    const char* className;
    const char* baseClassName;
    UINT replyId;  // the identify answer, exact and case-sensitive
    UINT nameId;   // the display name
    const EarlierLimits* limits;
    const EarlierBootData* boot;
};

// The rows, in the line's model-code order: 6, 9, 8, 16, 17, 29, 14, 15.
std::span<const Zk4jModel> Zk4jModels();
// The row of a class name; null for a class the line does not have.
const Zk4jModel* FindZk4jModel(const char* className);

// The ZK8J line numbers its files its own way (companion tables 8, spectra 9, user data 10,
// the Rpl list 11), writes a companion table after each memory plan and keeps one Rpl list
// (zk8j_transfers.cpp).
class CInstrument_ZK8J : public CInstrument_ZK4J {
public:
    // The list values travel in the record's six-byte list header: count byte at 0, the 16-bit
    // value at 2 (little-endian), the further byte at 4.
    static constexpr size_t kRplListHeader = 6;
    static constexpr size_t kRplEntry = 56;

    CInstrument_ZK8J();
    explicit CInstrument_ZK8J(CSerialPortEx* port);

    int WriteRplList(BYTE file, WORD count, const BYTE* listHeader6, BYTE* entries, const CString& name) override;
    // The default list only when the instrument answers that it has no Rpl file; 0, and the
    // caller's values untouched, when it is silent or its file is malformed. *count: in, the
    // room for entries; out, the entries decoded (whole entries inside the file only).
    [[nodiscard]] int ReadRplList(CString& name, BYTE* listHeader, BYTE* entries, WORD* count) override;
    int16_t Reserved110() override { return 0; }
    // The ZK8J has no NID board: nothing to do.
    BOOL UpgradeNidBoard() override { return TRUE; }
    // Sends nothing; fails when the pass failed.
    int BootEndVerify(int failed) override;
    int EraseUserData(BYTE file) override;
    int EraseSpectrumItem(BYTE file) override;

    // ---- The line's 22nd operation -----------------------------------------------------------
    // The memory plan's companion table: the header, then 8 constant bytes per programme (one
    // step of the window each), then the commit.
    virtual int WriteItemName(BYTE file, WORD count, const CString& name, CProgressDlg& window);

protected:
    CInstrument_ZK8J(const Zk4jModel& model, CSerialPortEx* port) : CInstrument_ZK4J(model, port) {}

    BYTE SpectrumCategory() const override;
    BYTE UserDataCategory() const override;
    std::span<const DirectoryKind> DirectoryKinds() const override;
    const ReadAllForm& MemoryDocumentForm() const override;
    const ReadAllForm& FileManagerForm() const override;
    bool UserDataReadBackShowsWindow() const override { return false; }
    int MemPlanStepsPerProgramme() const override { return 2; }
    int AfterMemPlanCommit(BYTE file, WORD count, const CString& name, CProgressDlg& window) override;
};

class CInstrument_ZK7J : public CInstrument_ZK8J {
public:
    CInstrument_ZK7J();
    explicit CInstrument_ZK7J(CSerialPortEx* port);

    // The ZK7J has the line's NID board.
    BOOL UpgradeNidBoard() override { return CInstrument_ZK4J::UpgradeNidBoard(); }

protected:
    // The family's read with the link steps.
    const ReadAllForm& FileManagerForm() const override;
};

class CInstrument_ZK8R : public CInstrument_ZK8J {
public:
    CInstrument_ZK8R();
    explicit CInstrument_ZK8R(CSerialPortEx* port);
};

class CInstrument_ZV31 : public CInstrument_ZK8J {
public:
    CInstrument_ZV31();
    explicit CInstrument_ZV31(CSerialPortEx* port);

protected:
    CInstrument_ZV31(const Zk4jModel& model, CSerialPortEx* port) : CInstrument_ZK8J(model, port) {}
};

class CInstrument_ZV31J : public CInstrument_ZV31 {
public:
    CInstrument_ZV31J();
    explicit CInstrument_ZV31J(CSerialPortEx* port);
};

class CInstrument_ZV35J : public CInstrument_ZK8J {
public:
    CInstrument_ZV35J();
    explicit CInstrument_ZV35J(CSerialPortEx* port);

protected:
    CInstrument_ZV35J(const Zk4jModel& model, CSerialPortEx* port) : CInstrument_ZK8J(model, port) {}
};

class CInstrument_ZV35K : public CInstrument_ZV35J {
public:
    CInstrument_ZV35K();
    explicit CInstrument_ZV35K(CSerialPortEx* port);
};
