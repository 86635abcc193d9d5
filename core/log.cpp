#include "core/log.h"

#include <cstdio>

#include "core/paths.h"
#include "platform/files.h"

namespace orvane {

std::string logTimestamp(const LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

void logMessage(std::string_view message) {
  const std::string& path = appPaths().logPath;
  // Strictly greater: a file of exactly the limit is still appended to.
  if (auto size = fileSize(path); size && *size > kLogSizeLimit) removeFile(path);
  std::string line = logTimestamp(clock().toLocal(clock().now()));
  line += ' ';
  line += message;
  line += '\n';
  appendToFile(path, line);  // a lost line is not reported anywhere
}

}  // namespace orvane
