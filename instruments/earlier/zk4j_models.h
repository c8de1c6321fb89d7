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

// The rows, in model-code order of the line's Parts: 6, 9, 8, 16, 17, 29, 14, 15.
std::span<const Zk4jModel> Zk4jModels();
// The row of a class name; null for a class the line does not have.
const Zk4jModel* FindZk4jModel(const char* className);

class CInstrument_ZK8J : public CInstrument_ZK4J {
public:
    CInstrument_ZK8J();
    explicit CInstrument_ZK8J(CSerialPortEx* port);

protected:
    CInstrument_ZK8J(const Zk4jModel& model, CSerialPortEx* port) : CInstrument_ZK4J(model, port) {}
};

class CInstrument_ZK7J : public CInstrument_ZK8J {
public:
    CInstrument_ZK7J();
    explicit CInstrument_ZK7J(CSerialPortEx* port);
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
