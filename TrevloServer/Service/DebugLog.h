#pragma once
// Pieces of the debug log that do not need the program's owner object: the time stamp, the log
// file, and the private folder that holds it.
#include "Common/UserDataFolder.h"

#include <wx/string.h>

#include <cstdint>

// 0 no log, 1 the log list (and standard error), 2 the log file. Set once at start-up, before
// any thread runs.
extern uint32_t DebugMode;

constexpr size_t kLogListRows = 256;
constexpr size_t kLogFileLines = 1024;
constexpr size_t kLogLineUnits = 1024; // including the terminating zero of the original buffer

// Reads "/DEBUG" and "/DEBUGLOG" (in any case) from a command line; a later switch wins.
uint32_t ParseDebugSwitches(const wxString& commandLine);

// "MM/DD hh:mm:ss mmm" of the local time now.
wxString LogTimeStamp();

// Cuts a line to what the log keeps (1023 UTF-16 units), never between a surrogate pair.
wxString CutLogLine(const wxString& line);

// Puts one line on top of the log file, keeping at most kLogFileLines lines (the oldest go).
// Never follows a symbolic link; false when the file cannot be read or written (`error` gets the
// system's error number).
bool WriteLogFileLine(const wxString& path, const wxString& line, int* error = nullptr);
