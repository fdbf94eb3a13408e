#pragma once
// `tightspot prefs ...`: inspect and edit the preference store from the shell.
#include <iosfwd>
#include <string>
#include <vector>

namespace ts {

// args are the words after "prefs": list | get KEY | set KEY VALUE [--string] | reset | --help.
// Works on prefsFile(), creating the data folder when needed; list and get also read a file that
// cannot be written. Returns the exit status: 0 on success, 1 when the store cannot be opened, a
// write did not reach the file or a key is absent, 2 for a bad command line.
int runPrefsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ts
