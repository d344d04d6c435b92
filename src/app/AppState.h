// Vistorin's own state beside the kit's: one record whose member
// initialisers are the start values, and the names the application uses as
// references to its fields. ResetAppState puts it all back in one assignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/Text.h"

namespace torvex {

struct KnownBoard;

struct AppStateRecord {
  // The door configuration file and the drop-file conversion (DoorConfig).
  /// The process's command-line arguments after the program name; the
  /// program's entry fills it before ReadDoorConfig runs.
  std::vector<std::string> CommandLineArgs;
  Text<255> CfgFileName;           // the first argument, as typed
  std::int16_t OpenTries = 0;      // failed attempts to open it
  bool OpenDone = false;           // the configuration file is open
  Text<255> DropPath;              // configuration line 2; the conversion's directory too
  bool DropConverted = false;      // a foreign drop file was read; DOOR.SYS is to be written
  // Values of a foreign drop file, in the form DOOR.SYS wants them.
  Text<255> ConvName, ConvBaud, ConvPort, ConvMinutes, ConvLocation, ConvGraphics, ConvSecurity;
  // What the configuration file held, for `vistorin --check`: the lines
  // read that the file really has (at most 3), whether line 3 named a drop
  // file the door knows, and the foreign file a conversion read.
  std::vector<std::string> ConfigLines;
  bool ConfigDropKnown = false;
  std::string ConvertedFrom;
  // What a DOOR32.SYS said beyond the caller, for `vistorin --check`: line 4
  // as written, the known board it names (null: none), line 11 (the
  // board's node) and how many of its 11 lines the file has.
  std::string Door32Line4;
  const KnownBoard* Door32Board = nullptr;
  std::string Door32Node;
  std::size_t Door32Lines = 0;

  // The viewer's answers (Viewer).
  Text<255> AnsiAnswer;
  Text<255> PictureChoice;

  // The application's current colours (AppExit).
  std::int16_t AppFore = 0;
  std::int16_t AppBack = 0;

  // The caller's line could not be opened ("Fossil not detected"): the
  // ending is 0, and its reason goes into PROG_ERR.LOG (AppExit).
  bool LineNotOpened = false;
  std::string LineProblem;
};

inline AppStateRecord AppState;

inline std::vector<std::string>& CommandLineArgs = AppState.CommandLineArgs;
inline Text<255>& CfgFileName = AppState.CfgFileName;
inline std::int16_t& OpenTries = AppState.OpenTries;
inline bool& OpenDone = AppState.OpenDone;
inline Text<255>& DropPath = AppState.DropPath;
inline bool& DropConverted = AppState.DropConverted;
inline Text<255>& ConvName = AppState.ConvName;
inline Text<255>& ConvBaud = AppState.ConvBaud;
inline Text<255>& ConvPort = AppState.ConvPort;
inline Text<255>& ConvMinutes = AppState.ConvMinutes;
inline Text<255>& ConvLocation = AppState.ConvLocation;
inline Text<255>& ConvGraphics = AppState.ConvGraphics;
inline Text<255>& ConvSecurity = AppState.ConvSecurity;
inline Text<255>& AnsiAnswer = AppState.AnsiAnswer;
inline Text<255>& PictureChoice = AppState.PictureChoice;
inline std::int16_t& AppFore = AppState.AppFore;
inline std::int16_t& AppBack = AppState.AppBack;
inline bool& LineNotOpened = AppState.LineNotOpened;
inline std::string& LineProblem = AppState.LineProblem;

}  // namespace torvex
