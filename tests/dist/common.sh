# Sourced by the checks here: stop at the first failure with its reason, and a
# scratch folder ($work) removed on exit.
set -euo pipefail
export LC_ALL=C  # sort order and tool messages the same everywhere
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
