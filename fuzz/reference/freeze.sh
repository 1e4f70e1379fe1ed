#!/usr/bin/env bash
# Freezes today's pattern matchers and URL parser as a reference for
# pattern_differential_fuzz: copies them from src/context into
# fuzz/reference/context under the namespace kavrin::reference, so that the
# live code can be changed and compared against what it was. Result<T> stays
# shared. The one addition to the copies is a count of components that were
# given the regular-expression matcher, which tells the differential target
# where the old code leaned on its regular-expression engine.
set -euo pipefail
cd "$(dirname "$0")/../.."

files="utf8 percent_encoding url_idna url_host url url_pattern_regex url_pattern_syntax
       url_pattern_component url_pattern_constructor origin_pattern window_pattern"
out=fuzz/reference/context
revision=$(git rev-parse --short HEAD)
rm -rf "$out"
mkdir -p "$out"

includes=""
for name in $files; do includes="$includes|$name"; done
includes="${includes#|}"

for name in $files; do
  for ext in hpp cpp; do
    {
      echo "// Frozen copy of src/context/$name.$ext at $revision, made by fuzz/reference/freeze.sh."
      sed -E \
        -e "s@#include \"context/($includes)\\.hpp\"@#include \"reference/context/\\1.hpp\"@" \
        -e 's@^namespace kavrin::url_pattern \{@namespace kavrin::reference::url_pattern {@' \
        -e 's@^\}  // namespace kavrin::url_pattern$@}  // namespace kavrin::reference::url_pattern@' \
        -e 's@^namespace kavrin \{@namespace kavrin::reference {@' \
        -e 's@^\}  // namespace kavrin$@}  // namespace kavrin::reference@' \
        -e 's@kavrin::canonicalize_pathname@kavrin::reference::canonicalize_pathname@' \
        "src/context/$name.$ext"
    } >"$out/$name.$ext"
  done
done

# The count of regular-expression components compiled since it was last reset.
sed -i -E 's@^(namespace kavrin::reference::url_pattern \{)$@\1\n\ninline int regex_components = 0;@' \
  "$out/url_pattern_component.hpp"
sed -i -E 's@^(  c\.kind = MatcherKind::regex;)$@\1\n  ++regex_components;@' \
  "$out/url_pattern_component.cpp"

# Every copy must have moved namespace, and the count must be in place.
for file in "$out"/*; do
  if grep -qE '^namespace kavrin(::url_pattern)? \{' "$file" ||
     grep -qE '#include "context/(utf8|percent_encoding|url|window_pattern|origin_pattern)' "$file"; then
    echo "freeze: $file still refers to the live code" >&2; exit 1
  fi
done
grep -q '++regex_components;' "$out/url_pattern_component.cpp"
grep -q 'inline int regex_components' "$out/url_pattern_component.hpp"
wc -l "$out"/* | tail -1
