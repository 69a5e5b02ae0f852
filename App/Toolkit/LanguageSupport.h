#pragma once
// The program's user-interface language: the language manager over the catalogues (installed:
// "../share/locale" from the program's folder; in the build folder: "Lang" beside it) and the
// "LanguageId" the client programs share, and the restart that makes a new choice take effect.
#include "App/Core/Desktop/UiLanguageManager.h"

// The manager of this process (built on first use; GUI thread only).
CUiLanguageManager& ProgramLanguages();
// Picks and loads this run's language and has the program's texts looked up in it.
void SelectProgramLanguage();
// Gives the catalogue back while the toolkit still runs (at the program's end).
void ReleaseProgramLanguage();
// Starts a new copy of the program with "--Restart" (it waits until this one has ended); true
// when it was started.
bool RestartApplication();
