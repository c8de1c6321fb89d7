// Tests that run the program's windows: a modal dialog, file dialog, message box or popup menu
// that the test did not answer fails the test, names itself and is closed as by Escape, instead
// of waiting for a person until the test program's time-out.
// Header only: the functions it uses live in platform/ui, which GUI tests link.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "platform/ui/ui_test_support.h"

class CFailUnansweredModals {
public:
    CFailUnansweredModals() {
        m_previous = AfxSetUnansweredModalHook([](const UnansweredModal& shown) {
            ADD_FAILURE() << "A " << shown.kind << " came up that the test did not answer (closed as by Escape): id "
                          << shown.id << ", title \"" << shown.title.ToUtf8() << "\", text \"" << shown.text.ToUtf8()
                          << "\"";
        });
    }
    ~CFailUnansweredModals() { AfxSetUnansweredModalHook(std::move(m_previous)); }
    CFailUnansweredModals(const CFailUnansweredModals&) = delete;
    CFailUnansweredModals& operator=(const CFailUnansweredModals&) = delete;

private:
    UnansweredModalHook m_previous;
};
