// SPDX-License-Identifier: MIT
// The extended rows for passwords, password hashes and private keys as
// people paste them: command lines that pass a password, settings whose
// name ends in pass, pwd, psk, salt and the like, formats that name a
// credential without ':' or '=' (.netrc, .pgpass, XML elements, PHP
// constants, table outputs, cookie jars), escaped JSON, crypt and htpasswd
// hashes, private keys outside PEM blocks, and a password stated in a
// sentence. Where a row knows where the value stands, only the value is
// replaced (Step::kReplaceValue), so the reader still sees which setting it
// was.
#ifndef TARN_CLEAN_CREDENTIAL_ROWS_H_
#define TARN_CLEAN_CREDENTIAL_ROWS_H_

#include <vector>

#include "clean/pipeline.h"

namespace tarn::clean {

// The stages, in the order they run; each sees what the ones before it
// left.
std::vector<StageRow> CredentialStages();

}  // namespace tarn::clean

#endif  // TARN_CLEAN_CREDENTIAL_ROWS_H_
