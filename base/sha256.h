#pragma once
// SHA-256 (FIPS 180-4), for the update's installer: the program hashes the file it checked,
// and the elevated side runs its own copy only when the system's hash of it is the same.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// Fed piece by piece, so a large file never has to be held in memory.
class Sha256 {
 public:
  Sha256();
  void add(std::string_view bytes);
  // The digest as 64 lower-case hexadecimal digits; the object is spent afterwards.
  std::string finishHex();

 private:
  void compress(const unsigned char* block);

  std::array<std::uint32_t, 8> state_;
  std::array<unsigned char, 64> block_{};
  std::size_t blockUsed_ = 0;
  std::uint64_t totalBytes_ = 0;
};

std::string sha256Hex(std::string_view bytes);

}  // namespace orvane
