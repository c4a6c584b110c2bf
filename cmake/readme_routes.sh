# SPDX-License-Identifier: MIT
# Sourced by the checks that build the README's library example by its own
# words; $src is the source tree.

# The fenced block that follows the line "<!-- route: NAME -->".
readme_block() {
  awk -v marker="<!-- route: $1 -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }
  ' "$src/README.md"
}
