#pragma once
// The command line of `tightspot`, kept out of main() so tests can drive it in-process.
#include <iosfwd>
#include <string>
#include <vector>

namespace ts {

int runTightSpot(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ts
