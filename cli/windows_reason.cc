// Why a call failed, on Windows: plain words for the causes users meet most,
// else the system's own message, in English whatever the desktop's language,
// so that it can be searched for.
#include <windows.h>

#include "cli/platform.h"

namespace platform {

std::string ReasonText(int error) {
  switch (error) {
    case kNotAFile:
      return "Not a file on disk";
    case kOtherRun:
      return "Another run of ReadZemlo is writing it";
    case kReadOnly:
      return "it is read-only; clear its read-only attribute and run again";
    case kNothingWritten:
      return "No bytes were written";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      // A spreadsheet holds the table it shows this way.
      return "it is open in another program; close it there and run again";
    case ERROR_FILE_NOT_FOUND:
      return "the file does not exist";
    case ERROR_PATH_NOT_FOUND:
      return "the folder does not exist";
    case ERROR_ACCESS_DENIED:  // a folder, or a file the user may not write
      return "access is denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "the disk is full";
    default:
      break;
  }
  char text[512];
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM |
                      FORMAT_MESSAGE_IGNORE_INSERTS |
                      FORMAT_MESSAGE_MAX_WIDTH_MASK;  // one line
  DWORD n = 0;
  for (const WORD language : {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                              MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)}) {
    n = FormatMessageA(flags, nullptr, static_cast<DWORD>(error), language,
                       text, sizeof text, nullptr);
    if (n != 0) break;
  }
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '.')) --n;
  if (n == 0) return "Windows error " + std::to_string(error);
  return std::string(text, n);
}

}  // namespace platform
