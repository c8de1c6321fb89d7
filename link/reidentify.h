// Before the program reads the meter's files or writes a plan into it, it checks that the meter
// connected before still answers, as the same model with the same serial number. The checks of
// the file manager's reads, of its lost-link reset and of the channel-plan write differ only in
// what the options below say.
#pragma once

#include "platform/base/types.h"

class CAppState;

// The models of the length-framed family (48 codes).
BOOL IsLengthFramedFamilyModel(int modelCode);
// The models whose files the file manager lists (command 2820 opens it): every code but 1, 2,
// 3, 4, 5, 7 and 13; 1000 is listed although it never becomes current.
BOOL IsFileManagerModel(int modelCode);

struct ReidentifyOptions {
    BOOL reportSilence = FALSE;            // a meter that does not answer: message 21705
    BOOL readFirmwareRevision = FALSE;     // models 6, 8 and 9 also give their firmware revision
    BOOL askLengthFramedMemory = TRUE;     // ask the length-framed models whether their memory changed
};

// The file manager's full read: the message, the revision; length-framed trees are reused.
inline constexpr ReidentifyOptions kTreeReadCheck{TRUE, TRUE, FALSE};
// Its logger read: the same, but every model is asked about its memory.
inline constexpr ReidentifyOptions kLoggerReadCheck{TRUE, TRUE, TRUE};
// The lost-link reset: silent.
inline constexpr ReidentifyOptions kLinkLostCheck{FALSE, FALSE, TRUE};
// The channel-plan write: the message, no revision, every model asked.
inline constexpr ReidentifyOptions kPlanWriteCheck{TRUE, FALSE, TRUE};

// Makes the profile's model current, then, with an instrument and a link: identifies it, takes
// its model name, connects, reads its serial number and version (and revision). 1 when the same
// meter answers; its file tree is dropped when its memory changed. 0 without an instrument or a
// link, when it does not answer (the link closed) or when another meter answers (its tree
// dropped and the link closed, without a message).
int ReidentifyConnectedInstrument(CAppState& app, const ReidentifyOptions& options);

// Clears the connected flag, lets the serial port's receiver run and closes the port.
void CloseInstrumentLink(CAppState& app);
