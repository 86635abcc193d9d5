#pragma once
// Trust in the machine-wide files for tests that write them as whoever runs the tests: every
// file passes unless the test sets a refusal.
#include "platform/admin_only_files.h"

namespace orvane {

class FakeAdminOnlyFiles final : public AdminOnlyFiles {
 public:
  Error checkPlacedByAdmins(const std::string&) override { return refusal; }
  Error refusal;  // set before the code under test runs; read only afterwards
};

}  // namespace orvane
