#!/usr/bin/env bash
# Checks that the Windows build of mixlore-analyze, run under wine, prints
# exactly what the Linux build prints:
#
# - `analyze` of a generated history held in one export (6,000 plays with
#   spelling variants), folder and export named outside ASCII: the whole
#   analysis, byte for byte;
# - `parse` of every export of the sample history and of the real exports;
# - `analyze` of a generated folder mixing an export, a Serato session file,
#   a VirtualDJ file, a Traktor file and Engine DJ's and Mixxx's databases
#   that all play the same set (so that the order in which they are listed
#   cannot change the analysis);
# - `sets` of generated and real Serato session files and of a Serato 4
#   database built from the real schema (when the sqlite3 program is there);
# - `sets` of every file of a generated folder in which exports are
#   rewritten as VirtualDJ, Traktor, Engine DJ and Mixxx history files, and
#   `analyze` of each database alone (many sets in one file); `sets` of the
#   real VirtualDJ file.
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
export HOME="$windows/wine-home" WINEPREFIX="$windows/wine-prefix" WINEDEBUG=-all LC_ALL=C.UTF-8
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
# A folder mixing an export and a session file of the same plays: the
# generator writes the same sets for the same seed, the second time with the
# second export as a session file. (The first export is left out: it is a
# Serato export whose session row reads as a title of its own.)
generate="$linux/testing/mixlore-generate-history"
"$generate" "$work/exports" --exports 2 --plays 3000 --tracks 1500 --seed 20261216 >/dev/null
"$generate" "$work/sessions" --exports 2 --plays 3000 --tracks 1500 --seed 20261216 \
  --sessions 1 >/dev/null
"$generate" "$work/programs" --exports 2 --plays 3000 --tracks 1500 --seed 20261216 \
  --every-program 2 >/dev/null
mixed="$work/Mixed Ünïcødé"
mkdir "$mixed"
cp "$work/exports/"*"Set 0002.txt" "$work/sessions/2.session" "$work/programs/"*.m3u \
  "$work/programs/"*.nml "$work/programs/hm.db" "$work/programs/mixxxdb.sqlite" "$mixed/"
same "analyze, an export and every DJ program's history file of the same set" analyze "$mixed"

"$generate" "$work/many" --exports 24 --plays 80 --seed 7 --sessions 12 >/dev/null
for session in "$work"/many/*.session "$PWD"/tests/data/real/serato-sessions/*.session; do
  same "sets $(basename "$session")" sets "$session"
done

if command -v sqlite3 >/dev/null; then
  database="$work/Serato 4/master.sqlite"
  mkdir -p "$(dirname "$database")"
  {
    cat tests/data/real/serato4_schema.sql
    cat <<'SQL'
INSERT INTO history_session (id, start_time) VALUES (1, 1700000000), (2, 1700100000);
INSERT INTO history_entry (session_id, name, artist, file_name, start_time, played) VALUES
  (1, 'Blue Monday', 'New Order', '/Music/New Order - Blue Monday.flac', 1700000300, 1),
  (1, 'Ærø 夜 🎧', 'Sigur Rós', '', 1700000100, 1),
  (1, 'Skipped', 'Nobody', '', 1700000200, 0),
  (2, '', '', 'C:\Music\Björk - Army of Me.mp3', 1700100100, 1),
  (2, 'Voodoo Ray', '', '', 1700100200, 1);
SQL
  } | sqlite3 "$database"
  same "sets of a Serato 4 database" sets "$database"
  same "analyze, a Serato 4 library folder" analyze "$(dirname "$database")"
else
  echo "no sqlite3 program: the Serato 4 database is not compared" >&2
fi

others="$work/Other programs"
"$generate" "$others" --exports 24 --plays 60 --tracks 400 --seed 20261217 \
  --other-programs >/dev/null
for file in "$others"/*; do
  case "$file" in *.md | *.bak) continue ;; esac
  same "sets $(basename "$file")" sets "$file"
done
for database in hm.db mixxxdb.sqlite; do
  mkdir "$work/$database" && cp "$others/$database" "$work/$database/"
  same "analyze, the sets of $database alone" analyze "$work/$database"
done
for real in "$PWD"/tests/data/real/*.m3u; do
  same "sets $(basename "$real")" sets "$real"
done
exit "$status"
