#!/usr/bin/env bash
# CODE-MAP.md gives every source file one line; this fails when a tracked source file has
# none. Lines sit under their folder's heading ("## app/") and name files by their bare
# names: "- `name.h`, `name.cpp` — ..." or "- `name.h`, `.cpp` — ..."; a full path
# ("`app/name.cpp`") counts anywhere.
set -u
root=${1:-.}
cd "$root" || exit 2
[ -d .git ] || [ -f .git ] || { echo "code map: not a git checkout, skipped"; exit 0; }
missing=0
while IFS= read -r file; do
  grep -qF "\`$file\`" CODE-MAP.md && continue
  dir=$(dirname "$file") name=$(basename "$file")
  section=$(awk -v heading="## $dir/" '/^## /{inside = ($0 == heading)} inside && /^- /' CODE-MAP.md)
  grep -qF "\`$name\`" <<<"$section" && continue
  if [[ $name == *.cpp ]] && grep -F "\`${name%.cpp}.h\`" <<<"$section" | grep -qF '`.cpp`'; then
    continue
  fi
  echo "CODE-MAP.md has no line for $file"
  missing=1
done < <(git ls-files -- '*.cpp' '*.h' '*.sh' | grep -v '^\.ci/')
[ $missing -eq 0 ] && echo "code map: ok"
exit $missing
