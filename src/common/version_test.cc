// SPDX-License-Identifier: MIT
#include "tarn/version.h"

#include <gtest/gtest.h>

#include <string>

namespace tarn {
namespace {

// The run-time version is the one the headers name, in the form
// MAJOR.MINOR.PATCH of the version macros.
TEST(VersionTest, RunTimeVersionMatchesTheHeaders) {
  EXPECT_EQ(Version(), TARN_VERSION_STRING);
  EXPECT_EQ(Version(), std::to_string(TARN_VERSION_MAJOR) + "." +
                           std::to_string(TARN_VERSION_MINOR) + "." +
                           std::to_string(TARN_VERSION_PATCH));
}

}  // namespace
}  // namespace tarn
