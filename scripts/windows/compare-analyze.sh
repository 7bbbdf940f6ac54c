#!/usr/bin/env bash
# Checks that the Windows build of mixlore-analyze, run under wine, prints
# exactly what the Linux build prints:
#
# - `analyze` of a generated history held in one export (6,000 plays with
#   spelling variants), folder and export named outside ASCII: the whole
#   analysis, byte for byte;
# - `parse` of every export of the sample history and of the real exports;
# - a generated history folder that mixes exports with the other DJ
#   programs' own history files (VirtualDJ, Traktor, Engine DJ, Mixxx):
#   `sets` of every file, and `analyze` of each database alone, which holds
#   many sets in one file.
#
# A folder of many exports is read in the order the file system lists it,
# and that order decides the order of the analysis and which spelling leads
# a group: wine lists a folder sorted by name, as NTFS does, while ext4
# lists it in hash order. So a history of many exports is compared export
# by export instead.
#
#   scripts/windows/compare-analyze.sh LINUX_TREE WINDOWS_TREE
set -euo pipefail
cd "$(dirname "$0")/../.."
linux="$1"
windows="$(cd "$2" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$windows/wine-home" WINEPREFIX="$windows/wine-prefix" WINEDEBUG=-all
status=0

# same WHAT COMMAND ARGS...: runs both builds, paths given as Linux paths.
same() {
  local what="$1" command="$2"
  shift 2
  local windows_args=()
  for arg in "$@"; do windows_args+=("Z:$arg"); done
  "$linux/tools/mixlore-analyze" "$command" "$@" >"$work/linux.out"
  wine "$windows/tools/mixlore-analyze.exe" "$command" "${windows_args[@]}" >"$work/windows.out"
  if cmp -s "$work/linux.out" "$work/windows.out"; then
    echo "same output ($(wc -c <"$work/linux.out") bytes): $what"
  else
    echo "the output differs: $what" >&2
    diff <(tr ',' '\n' <"$work/linux.out") <(tr ',' '\n' <"$work/windows.out") | head -20 >&2
    status=1
  fi
}

# Folder and export names outside ASCII, as a DJ's may be.
history="$work/Sets Ünïcødé 日本"
"$linux/testing/mixlore-generate-history" "$history" --exports 1 --plays 6000 \
  --tracks 3000 --seed 20261216 >/dev/null
mv "$history"/*Set*.txt "$history/Été 2019 — 夜.txt"
same "analyze, a generated history in one export" analyze "$history"
for export in "$PWD"/samples/history/*.[tT][xX][tT] "$PWD"/tests/data/real/*.txt; do
  same "parse $(basename "$export")" parse "$export"
done

mixed="$work/Mixed kinds"
"$linux/testing/mixlore-generate-history" "$mixed" --exports 24 --plays 60 --tracks 400 \
  --seed 20261217 --other-programs >/dev/null
for file in "$mixed"/*; do
  case "$file" in *.md | *.bak) continue ;; esac
  same "sets $(basename "$file")" sets "$file"
done
for database in hm.db mixxxdb.sqlite; do
  mkdir "$work/$database" && cp "$mixed/$database" "$work/$database/"
  same "analyze, the sets of $database alone" analyze "$work/$database"
done
for real in "$PWD"/tests/data/real/*.m3u; do
  same "sets $(basename "$real")" sets "$real"
done
exit "$status"
