#pragma once
#include <string>

namespace orvane {

// Opens `path` for reading and writing, truncating it, and makes it the destination of the
// report (failure and stack trace) written when the process dies of an unhandled fault,
// an uncaught C++ exception, abort() or another fatal run-time error. The report also goes
// to standard error. The file stays open for the life of the process.
bool installCrashReport(const std::string& path);

}  // namespace orvane
