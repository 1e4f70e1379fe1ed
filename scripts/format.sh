#!/usr/bin/env bash
# Formats the C++ sources of the repository with its .clang-format. With
# --check it changes nothing and fails, naming each file, where a source is
# not formatted (`make check` and CI run that).
set -euo pipefail
cd "$(dirname "$0")/.."

# One version: another clang-format lays some lines out differently.
format=clang-format-14
command -v "$format" >/dev/null || scripts/install-deps.sh clang-format-14

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h' '*.hpp')
else
  mapfile -t sources < <(find bench fuzz src tests -name '*.c' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp')
fi

if [ "${1:-}" != --check ]; then
  "$format" -i "${sources[@]}"
  exit 0
fi
# Each file that differs is named in the dry run's diagnostics.
mapfile -t unformatted < <(printf '%s\0' "${sources[@]}" |
  xargs -0 -n 40 -P "$(nproc)" "$format" --dry-run 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: .*-Wclang-format-violations.*/\1/p' | sort -u)
[ ${#unformatted[@]} -eq 0 ] && exit 0
echo "Not formatted (scripts/format.sh formats them):" >&2
printf '  %s\n' "${unformatted[@]}" >&2
exit 1
