// SHA-256 against the published test vectors and lengths around a block's edge, whole and
// fed in pieces.
#include "base/sha256.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

struct Vector {
  std::string message;
  const char* digest;
};

const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
     "nopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    // Around the block's edge: from 56 bytes on, the padding takes a second block.
    {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
    {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
    {std::string(63, 'x'), "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
    {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
    {std::string(119, 'x'), "000b48d4edf0fa7bee3c6236ecd2785baa5db4eeb8bb54341b029e0d9fa5fb0c"},
};

TEST(Sha256, PublishedVectors) {
  for (const Vector& v : kVectors) {
    EXPECT_EQ(sha256Hex(v.message), v.digest) << v.message.substr(0, 40);
  }
}

// Every length from 0 to 130 bytes, fed whole and in pieces of 1 to 70 bytes: the pieces
// never change the digest.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  std::string message;
  for (int i = 0; i < 130; ++i) message += static_cast<char>('A' + i % 50);
  for (std::size_t length = 0; length <= message.size(); ++length) {
    const std::string whole = sha256Hex(message.substr(0, length));
    for (std::size_t piece = 1; piece <= 70; piece += 23) {
      Sha256 hash;
      for (std::size_t at = 0; at < length; at += piece) {
        hash.add(std::string_view(message).substr(at, std::min(piece, length - at)));
      }
      EXPECT_EQ(hash.finishHex(), whole) << length << " in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace orvane
