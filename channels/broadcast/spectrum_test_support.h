// Shared by the tests of the stored spectra: an application state connected to a fake
// instrument (model name "ZV38", serial number 305) that names every spectrum it reads "SPEC 3",
// and the property records of the spectrum uploads.
#pragma once

#include <gtest/gtest.h>

#include "plan/app_state.h"
#include "plan/propriety.h"
#include "testing/fake_instrument.h"

// A spectrum file's property record as the uploads make it.
inline CPropriety* SpectrumPropriety(BYTE file, const char* name = "Spectrum") {
    auto* propriety = new CPropriety;
    propriety->SetFileNumber(file);
    propriety->SetName(name);
    propriety->SetText(name);
    propriety->SetDefaultValue(-1);
    propriety->SetCapacity(200);
    propriety->SetPositions(99);
    return propriety;
}

class SpectrumTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.m_pInstrument = &instrument;
        app.m_strModelName = "ZV38";
        app.m_nSerialNumber = 305;
        instrument.m_strSpectrumName = "SPEC 3";
    }

    CAppState app;
    CFakeInstrument instrument;
};
