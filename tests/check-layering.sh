#!/usr/bin/env bash
# The build's layering rule: platform/ includes no other layer; bbsdata/ and door/ include
# platform/ only (never each other, never app/); only platform/ includes POSIX headers.
set -u
root=${1:-.}
cd "$root" || exit 2
fail=0
check() {  # folder, pattern of forbidden includes, reason
  local hits
  hits=$(grep -n -E "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($2)" -r --include='*.h' --include='*.cpp' "$1" 2>/dev/null)
  if [ -n "$hits" ]; then
    printf '%s\n%s\n' "$3" "$hits"
    fail=1
  fi
}
posix='unistd\.h|fcntl\.h|termios\.h|poll\.h|signal\.h|pty\.h|dirent\.h|pwd\.h|spawn\.h|sys/|arpa/|netinet/'
check platform 'app/|door/|bbsdata/' 'platform/ must not include an upper layer:'
check bbsdata 'app/|door/' 'bbsdata/ may include platform/ only:'
check door 'app/|bbsdata/' 'door/ may include platform/ only:'
for layer in app door bbsdata tools; do
  check "$layer" "$posix" "$layer/ must reach the system through platform/:"
done
[ $fail -eq 0 ] && echo "layering: ok"
exit $fail
