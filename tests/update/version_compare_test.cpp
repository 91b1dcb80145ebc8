/*
 * These tests check how an offered version string is turned into a list of plain numbers and
 * compared with the built-in version. Parts that are not plain numbers are dropped before the
 * comparison.
 */
#include "update/version_compare.hpp"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(VersionCompare, OffersOnlyVersionsAboveTheBuiltInOne) {
  struct Case {
    const char* offered;
    bool newer;
  };
  // Worked cases: "v1.5.0" keeps only {5, 0}, and 5 > 1 makes it newer. "1.4.46-beta" keeps {1,
  // 4}, which is below {1, 4, 45}. The part 18446744073709551616 is one past the largest
  // std::uint64_t, so it is dropped and leaves {1, 4, 45}, an equal and so not newer version.
  const Case cases[] = {
      {"1.4.45", false},     {"1.4.45.0", false},    {"1.4.46", true},        {"1.5", true},
      {"2", true},           {"1.4.45.1", true},     {"1.4.44", false},       {"1.4", false},
      {"0.9.99", false},     {"v1.5.0", true},       {"1.4.46-beta", false},  {"1.4.45.beta", false},
      {"", false},           {"beta", false},        {"1..4.46", true},       {"+1.+4.+46", true},
      {"01.004.046", true},  {"1.4. 46", false},     {"1.4.-46", false},      {"1.4.++46", false},
      {"1.4.45.18446744073709551616", false},        {"1.4.45.18446744073709551615", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_newer_version(c.offered, "1.4.45"), c.newer) << c.offered;
}

TEST(VersionCompare, DropsPartsThatAreNotPlainNumbers) {
  using Numbers = std::vector<std::uint64_t>;
  EXPECT_EQ(version_numbers("1.4.45"), (Numbers{1, 4, 45}));
  EXPECT_EQ(version_numbers("v1.5.0"), (Numbers{5, 0}));
  // A lone sign, "x1" and a part too big for 64 bits are each dropped; empty parts left by the
  // dots add nothing.
  EXPECT_EQ(version_numbers(".+.-.x1.99999999999999999999.7."), (Numbers{7}));
  EXPECT_EQ(version_numbers(""), Numbers{});
}

}  // namespace
}  // namespace kv
