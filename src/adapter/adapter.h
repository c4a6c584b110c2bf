// SPDX-License-Identifier: MIT
// Adapter errors, exit codes and bounded reading; the whole contract is
// public (tarn/adapter.h).
#ifndef TARN_ADAPTER_ADAPTER_H_
#define TARN_ADAPTER_ADAPTER_H_

#include "tarn/adapter.h"

#endif  // TARN_ADAPTER_ADAPTER_H_
