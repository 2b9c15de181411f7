#!/usr/bin/env bash
# CODE-MAP.md gives every source file one line; this fails when a tracked source file has
# none. Files of one folder may share a line: "`dir/name.h`, `name.cpp` — ..." or
# "`dir/name.h`, `.cpp` — ...".
set -u
root=${1:-.}
cd "$root" || exit 2
[ -d .git ] || [ -f .git ] || { echo "code map: not a git checkout, skipped"; exit 0; }
missing=0
while IFS= read -r file; do
  grep -qF "\`$file\`" CODE-MAP.md && continue
  # A line about files of the same folder may name this one by its bare name, or as `.cpp`
  # beside its header.
  same_folder=$(grep -F -- "- \`$(dirname "$file")/" CODE-MAP.md)
  grep -qF "\`$(basename "$file")\`" <<<"$same_folder" && continue
  if [[ $file == *.cpp ]] && grep -F "\`${file%.cpp}.h\`" <<<"$same_folder" | grep -qF '`.cpp`'; then
    continue
  fi
  echo "CODE-MAP.md has no line for $file"
  missing=1
done < <(git ls-files -- '*.cpp' '*.h' '*.sh' | grep -v '^\.ci/')
[ $missing -eq 0 ] && echo "code map: ok"
exit $missing
