# SPDX-License-Identifier: MIT
# Fails when the README's library example has drifted from the file the
# tests build.
file(READ ${SOURCE_DIR}/README.md readme)
file(READ ${SOURCE_DIR}/examples/library_example.cc example)
string(FIND "${readme}" "${example}" found)
if(found EQUAL -1)
  message(FATAL_ERROR "README.md does not contain examples/library_example.cc verbatim")
endif()
