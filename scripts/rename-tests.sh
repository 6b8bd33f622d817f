#!/usr/bin/env bash
# Gives every test source the tree's one naming, <name>_test.cpp in lower case
# with underscores (the other half is <Name>Test.cpp: ControlTest.cpp becomes
# control_test.cpp, ZoomEventViewTest.cpp zoom_event_view_test.cpp), through
# git mv, and rewrites any build or script file that names an old file. The
# test executables glob their folders, so targets and test names stay.
# With --list it only prints "old new" for each file. Commits nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

snake() { sed -E 's/([a-z0-9])([A-Z])/\1_\2/g; s/([A-Z])([A-Z][a-z])/\1_\2/g' <<< "$1" | tr 'A-Z' 'a-z'; }

renames=()
while IFS= read -r old; do
    dir=$(dirname "$old")
    stem=$(basename "$old" Test.cpp)
    new="$dir/$(snake "$stem")_test.cpp"
    if [ -e "$new" ]; then
        echo "rename-tests: $new exists, $old left alone" >&2
        continue
    fi
    renames+=("$old $new")
done < <(git ls-files | grep -E '(^|/)tests/(.*/)?[A-Za-z0-9]+Test\.cpp$')

if [ "${1:-}" = --list ]; then
    printf '%s\n' "${renames[@]}"
    exit 0
fi

lists=$(git ls-files '*CMakeLists.txt' '*.cmake' 'scripts/*' '.ci/*' | grep -v '^scripts/rename-tests.sh$' || true)
for r in "${renames[@]}"; do
    old=${r% *}
    new=${r#* }
    git mv "$old" "$new"
    oldname=$(basename "$old")
    newname=$(basename "$new")
    for l in $lists; do
        if grep -qF "$oldname" "$l"; then sed -i "s/\\b${oldname//./\\.}\\b/$newname/g" "$l"; fi
    done
done
echo "rename-tests: ${#renames[@]} files renamed"
