#!/usr/bin/env bash
# The layout check of `make lint`: every C/C++ file in git keeps .clang-format, except those listed in
# tools/format_allow.txt (older than the rule). A listed file that keeps it now is named, so the list
# can shrink. `tools/format_check.sh --update` rewrites the list as the files that do not keep it.
set -euo pipefail
cd "$(dirname "$0")/.."
cf=${CLANG_FORMAT:-clang-format-16}
allow=tools/format_allow.txt

all=$(git ls-files '*.cpp' '*.h' '*.c')
# The files clang-format would change, one name a line.
misformatted() { xargs -n 60 "$cf" --dry-run 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: \(warning\|error\): .*/\1/p' | sort -u; }

if [ "${1:-}" = --update ]; then
  { sed -n '/^#/p' "$allow"; misformatted <<<"$all"; } >"$allow.new" && mv "$allow.new" "$allow"
  echo "format: $(grep -vc '^#' "$allow") files listed in $allow"
  exit 0
fi

listed=$(grep -v '^#' "$allow" | sort -u)
checked=$(comm -23 <(sort -u <<<"$all") <(cat <<<"$listed"))
bad=$(misformatted <<<"$checked")
if [ -n "$bad" ]; then
  echo "format: these files do not keep .clang-format (clang-format-16 -i FILE):" >&2
  sed 's/^/  /' <<<"$bad" >&2
  exit 1
fi
# Listed files that keep the layout now, or are gone: a note, not a failure.
done_now=$(comm -12 <(sort -u <<<"$all") <(cat <<<"$listed") | { grep -vxF -f <(misformatted <<<"$listed") || true; })
[ -z "$done_now" ] || echo "format: these listed files keep the layout now; take them off $allow: $done_now" | tr '\n' ' '
[ -z "$done_now" ] || echo
exit 0
