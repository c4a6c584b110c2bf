// SPDX-License-Identifier: MIT
#include "tarn/version.h"

namespace tarn {

std::string_view Version() { return TARN_VERSION_STRING; }

}  // namespace tarn
