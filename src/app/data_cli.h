#pragma once
// `tightspot data ...`: the designer's tools for scene files.
#include <iosfwd>
#include <string>
#include <vector>

namespace ts {

int runDataCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ts
