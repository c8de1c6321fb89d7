// The edit dialogs that the broadcast records open (plan/record_dialog.h): per dialog its
// values and the pair that the dialogs layer fills and the records run. Unregistered, a run
// answers IDCANCEL.
#pragma once

#include <vector>

#include "plan/record_dialog.h"
#include "platform/base/cstring.h"

// "Modify Channel" (IDD 158): one entry of a standard channel plan.
inline constexpr UINT IDD_MODIFY_CHANNEL = 158;
struct CModifyChannelValues {
    int highest = 0;           // the highest number the dialog offers
    BYTE number = 0;           // the 1-based position
    double frequency = 0.0;    // MHz
    double upperLimit = 0.0;   // MHz
    double lowerLimit = 0.0;   // MHz
    CString name;              // 3 characters are used
    CString title;
};
void RegisterModifyChannelDialog(RecordDialog<CModifyChannelValues> dialog);
int RunModifyChannelDialog(CModifyChannelValues& values);

// "Modify Channel" of the new-format plan (IDD 237): the values of IDD 158 and the entry's
// digital centre, bandwidth, audio-1 and channel type.
inline constexpr UINT IDD_MODIFY_CHANNEL_NEW = 237;
struct CModifyChannelNewValues : CModifyChannelValues {
    double centre = 0.0;   // MHz
    int bandwidth = 0;     // 0 to 2: 6 to 8 MHz
    int audio1 = 0;        // selection in the audio-1 list
    int channelType = 0;   // 0 analogue TV, 1 digital TV, 2 DAB, 3 FM radio
};
void RegisterModifyChannelNewDialog(RecordDialog<CModifyChannelNewValues> dialog);
int RunModifyChannelNewDialog(CModifyChannelNewValues& values);

// The KELVO programme dialog (IDD 220): one programme of a KELVO plan.
class CProgram;
inline constexpr UINT IDD_MODIFY_PLAN_PROGRAM = 220;
struct CModifyPlanProgramValues {
    CString name;              // at most 3 characters
    double frequency = 0.0;    // MHz
    int typeIndex = 0;         // the row of the programme-type list (KelvoProgrammeTypes); -1: not listed
    // Symbol rate in MS/s, offset level in dB, or -500 for the types without a value.
    double value = 0.0;
    // The quick selection: the linked directory's records, and the row last chosen.
    std::vector<CProgram*> quickSelection;
    int quickIndex = 0;
    double lowerLimit = 0.0;   // MHz
    double upperLimit = 0.0;   // MHz
};
void RegisterModifyPlanProgramDialog(RecordDialog<CModifyPlanProgramValues> dialog);
int RunModifyPlanProgramDialog(CModifyPlanProgramValues& values);

// "Modify Data User String" (IDD 208): one line of the user data.
inline constexpr UINT IDD_MODIFY_USER_STRING = 208;
struct CModifyUserStringValues {
    CString line;
};
void RegisterModifyUserStringDialog(RecordDialog<CModifyUserStringValues> dialog);
int RunModifyUserStringDialog(CModifyUserStringValues& values);
