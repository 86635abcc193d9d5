#pragma once
// The libcurl transport, for tests that must trust a certificate authority of their own.
#include <memory>
#include <string>

#include "platform/http.h"

namespace orvane {

// `caFile`: a PEM file of roots to trust instead of the system's; empty for the system's.
std::unique_ptr<HttpTransport> makeCurlTransport(std::string caFile);

}  // namespace orvane
