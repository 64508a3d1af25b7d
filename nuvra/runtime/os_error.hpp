#pragma once
// An error reported by the operating system: its code and its own message.
#include <string>

namespace nuvra::runtime {

struct OsError {
  int code = 0;
  std::string message;

  // "<message> (os error <code>)"
  std::string debug() const;
};

// The calling thread's last error (errno on POSIX, GetLastError on Windows) as an OsError.
OsError last_os_error();
OsError os_error_from_code(int code);

}  // namespace nuvra::runtime
