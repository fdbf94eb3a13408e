#pragma once
// `tightspot vehicles ...`: inspect and write the vehicle data file as JSON.
#include <ostream>
#include <string>
#include <vector>

namespace ts {

// args follow "vehicles": `dump [FILE]`, `write JSON FILE`, `--help`. Returns the exit status
// (0 success, 1 failure, 2 bad usage); failures are one line on err.
int runVehiclesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ts
