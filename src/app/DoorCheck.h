// `vistorin --check CONFIG`: the door's own start-up (configuration file,
// conversion, drop-file reader, environment) run without a caller and
// without changing any file, then the caller's line, the screen files and
// the logs looked at; one line per item, "ok" or the problem and its fix.
#pragma once

#include <functional>
#include <string>

#include "kit/KitState.h"

namespace torvex {

/// How the caller's line of a port would open, looked at without opening it.
struct LineProbe {
  bool Opens = false;
  bool Stdio = false;   ///< standard input and output: the board's to give
  std::string From;     ///< the setting that chose it ("FOSSIL_COM1=fd:3")
  std::string Found;    ///< what the line is, when it opens
  std::string Error;    ///< why not, when it does not
};

/// A link standing where the door would write.
struct LinkProbe {
  bool IsLink = false;
  std::string Target;     ///< the link's text
  bool Trusted = true;    ///< it and each link it leads to are the door's user's or root's
  unsigned Owner = 0;     ///< when not: the owner of the first that is not
};

/// What only the machine can tell, looked at without changing anything.
struct SetupProbes {
  /// Port Number (0 is COM1) under its FOSSIL_COMn value, or the line the
  /// drop file hands over (Shared) when the value is empty.
  std::function<LineProbe(int Number, const SharedLineRecord& Shared)> Line;
  /// Why this process could not append to the file (or create it where it
  /// is missing); empty when it could.
  std::function<std::string(const std::string& Name)> AppendProblem;
  /// Why it could not put a new file in Name's place (written beside it
  /// and renamed over it); empty when it could.
  std::function<std::string(const std::string& Name)> ReplaceProblem;
  /// The link at Name, if one stands there. Unset: none is looked for.
  std::function<LinkProbe(const std::string& Name)> Link;
};

/// Runs the checks with the services in Os and writes the report into
/// Report. Files are only read: what the door would write (a converted
/// DOOR.SYS, the debug log) is kept in memory and described. Returns 0 when
/// the door would start and show its title, 1 otherwise.
int CheckSetup(const std::string& ConfigName, const SetupProbes& Probes, std::string& Report);

}  // namespace torvex
