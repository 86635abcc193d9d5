#pragma once
// The authorities of the test installers (make_signed_installers.sh), trusted in the test
// prefix's root store so that the chain checks answer as for the maker's real one; the
// "untrusted" publisher's authority stays out.
#include <string>

namespace orvane {

// The folder of the signed test installers (ORVANE_TEST_INSTALLERS) joined with `name`.
std::string testInstaller(const std::string& name);
// Adds every authority of the test installers' "trusted" folder to the user's root store
// (again each time: the prefix keeps it, and adding replaces).
void trustTestAuthorities();
// Empties the user's cache of fetched revocation lists. Wine 8 reads a certificate as not
// revoked when its list comes from that cache instead of its address, so a test that looks
// for a revocation starts without it (Windows reads the cached list as it reads a fetched one).
void forgetFetchedRevocationLists();

}  // namespace orvane
