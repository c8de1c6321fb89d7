// Whether a family's ProgramFlashImages has shown its own failure message: the upgrade sequence
// shows its general one only when none was shown, so a failure is told once. The sequence clears
// the note before it calls the family.
#pragma once

void ClearFlashFailureNote();
void NoteFlashFailureShown();
bool FlashFailureShown();
