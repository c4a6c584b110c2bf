// SPDX-License-Identifier: MIT
// TARN_EXPORT marks what a shared libtarn exports: every function and class
// that include/tarn declares, and nothing else. The library is built with
// hidden visibility by default, so its internals can change without
// changing its ABI; a host needs no macro of its own.
#ifndef TARN_EXPORT_H_
#define TARN_EXPORT_H_

#if defined(__GNUC__) || defined(__clang__)
#define TARN_EXPORT __attribute__((visibility("default")))
#else
#define TARN_EXPORT
#endif

#endif  // TARN_EXPORT_H_
