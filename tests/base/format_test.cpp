#include "base/format.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(Format, VerbsWriteTheirArguments) {
  Error err = Error::make("falhou");
  Error none;
  EXPECT_EQ(format("$ %s %s → err=%v", "sc.exe", "query x", none), "$ sc.exe query x → err=<nil>");
  EXPECT_EQ(format("$ %s → err=%v", "netsh.exe", err), "$ netsh.exe → err=falhou");
  EXPECT_EQ(format("IP industrial da sessão: %s/%d", "10.0.0.5", 24),
            "IP industrial da sessão: 10.0.0.5/24");
  EXPECT_EQ(format("%d%%", -7), "-7%");
  EXPECT_EQ(format("%v e %v", 12, "texto"), "12 e texto");
}

TEST(Format, MismatchesAreVisibleNotFatal) {
  EXPECT_EQ(format("%d", "x"), "%!d(string=x)");
  EXPECT_EQ(format("%s e %s", "a"), "a e %!s(MISSING)");
  EXPECT_EQ(format("só", 1, "b"), "só%!(EXTRA int=1, string=b)");
  EXPECT_EQ(format("fim %"), "fim %!(NOVERB)");
}

TEST(Errorf, WrapsKeepTextAndIdentity) {
  const Error sentinel = Error::make("webview2 indisponível");
  Error wrapped = errorf("erro ao abrir: %w", sentinel);
  EXPECT_EQ(wrapped.text(), "erro ao abrir: webview2 indisponível");
  EXPECT_TRUE(wrapped.is(sentinel));
  EXPECT_TRUE(errorf("fora: %w", wrapped).is(sentinel));
  // Same text, different error: identity, not text, decides.
  EXPECT_FALSE(Error::make("webview2 indisponível").is(sentinel));
  // %v formats without wrapping.
  EXPECT_FALSE(errorf("erro: %v", sentinel).is(sentinel));
}

TEST(Error, EmptyMeansSuccess) {
  Error none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.text(), "");
  EXPECT_TRUE(Error::make("x"));
  EXPECT_FALSE(Error::make("x").is(none));
}

}  // namespace
}  // namespace orvane
