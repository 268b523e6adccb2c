// The help and version options, told apart from day files of those names.
#include "cli/usage.h"

#include "cli/platform.h"

namespace cli {
namespace {

Asked OptionOf(const std::string& arg) {
  if (arg == "--help" || arg == "-h") return Asked::kHelp;
  if (arg == "/?" && platform::TakesSlashHelp()) return Asked::kHelp;
  if (arg == "--version") return Asked::kVersion;
  return Asked::kConversion;
}

}  // namespace

Asked WhatIsAsked(const std::vector<std::string>& args) {
  Asked asked = Asked::kConversion;
  for (size_t n = 1; n < args.size(); ++n) {
    const Asked option = OptionOf(args[n]);
    // Only an option's spelling is looked up on disk: a run over day files
    // costs no call more.
    if (option == Asked::kConversion || platform::NameExists(args[n])) {
      continue;
    }
    if (option == Asked::kHelp) return Asked::kHelp;
    asked = option;
  }
  return asked;
}

std::string HelpText() {
  return std::string(kUsage) +
         "\n"
         "Converts each day file named into a CSV table beside it, under its\n"
         "name with the extension csv (quotes.day gives quotes.csv), from the\n"
         "last argument to the first. Without arguments it waits for a key,\n"
         "then converts example.day in the current folder into exmaple.csv.\n"
         "\n"
         "  -h, --help   print this text (on Windows /? too)\n"
         "  --version    print the version\n"
         "\n"
         "The manual page (man ReadZemlo) and README.md (beside ReadZemlo.exe\n"
         "on Windows) say more.\n";
}

std::string VersionText() {
  return std::string("ReadZemlo ") + READZEMLO_VERSION + "\n";
}

}  // namespace cli
