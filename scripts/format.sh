#!/usr/bin/env bash
# Lays out every C++ source and header the tree keeps by its .clang-format
# (whitespace and line breaks only: no include order, comment or string is
# changed). With --check it changes nothing and lists the files it would.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --check ]; then
    status=0
    while IFS= read -r -d '' f; do
        if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
            echo "$f"
            status=1
        fi
    done < <(git ls-files -z '*.cpp' '*.h')
    exit $status
fi
git ls-files -z '*.cpp' '*.h' | xargs -0 -n 40 -P 3 clang-format -i
