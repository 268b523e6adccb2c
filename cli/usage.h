// The options a user types first: --help (-h, and /? where the system's
// users type that) and --version, and the texts they print instead of a
// conversion.
#ifndef READZEMLO_CLI_USAGE_H_
#define READZEMLO_CLI_USAGE_H_

#include <string>
#include <vector>

namespace cli {

// The two lines a run without arguments prints before its key wait.
constexpr char kUsage[] =
    "Usage: ReadZemlo day_file(*.day) or \nUsing default name:example.day\n";

enum class Asked {
  kConversion,  // the files named, or the default file
  kHelp,        // HelpText(), nothing converted
  kVersion,     // VersionText(), nothing converted
};

// What the arguments after args[0] ask for. An argument is an option only
// if spelled exactly as one and naming nothing on disk: a day file called
// "--help" is converted as any other. Help outranks the version, and either
// outranks every file named.
Asked WhatIsAsked(const std::vector<std::string>& args);

// The usage lines, then what the tool does and where more is written.
std::string HelpText();

// "ReadZemlo" and the version of this build, on one line.
std::string VersionText();

}  // namespace cli

#endif  // READZEMLO_CLI_USAGE_H_
