// SPDX-License-Identifier: MIT
// Packet building; its whole contract is public (tarn/build.h).
#ifndef TARN_CLEAN_BUILD_H_
#define TARN_CLEAN_BUILD_H_

#include "clean/candidate.h"
#include "tarn/build.h"

#endif  // TARN_CLEAN_BUILD_H_
