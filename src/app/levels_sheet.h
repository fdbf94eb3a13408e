#pragma once
// `tightspot levels sheet`: every level of the play scenes played by the autopilot and drawn, from
// above with the path it drove and through the chase camera, on one page for a level designer.
#include <iosfwd>
#include <string>
#include <vector>

namespace ts {

// The arguments after "levels sheet".
int runLevelsSheet(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ts
