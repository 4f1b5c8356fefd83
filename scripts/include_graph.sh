#!/usr/bin/env bash
# The include graphs of the program: first the folders, then the port
# helper's files, then platform/.
#
# Folders stack one way, each including only folders below it:
#   platform -> res -> chip -> privsep -> sensor -> helper, monitor
#     -> chart, watch -> app
# (helper and monitor stand side by side, as do chart and watch). A
# sub-folder is a folder of its own, one step above its parent: sensor's
# sources (driver/, ports/, remote/) stand on the seam in sensor/, which
# knows none of them; remote/ stands on driver/, whose count recovery it
# reuses. The script prints each folder with the folders it includes, then
# every back edge (an include of a folder at the same level or above) with
# the files that make it. A folder with sources but no level is a fault too.
#
# The port helper is the privileged program: its files may include only
# helper/, chip/ and privsep/. The script follows its includes through every
# header and prints the files that make up hevik-ports (the sources that
# helper/CMakeLists.txt compiles and every header they reach); any file
# outside those folders is a fault, and so is a list in docs/ARCHITECTURE.md
# (under "The privileged program") that is not this one.
#
# Then it prints each platform file with the platform headers it includes,
# then every cycle among the platform's modules. It exits 1 when there is a
# fault in any of the three.
#
# A module is a header with its source (Wnd.h and Wnd.cpp are the module Wnd):
# a cycle is a set of modules that reach one another through their includes.
# The framework's own routing edges are left out before cycles are sought: a
# window reaches the application object (Wnd -> WinApp, for help and the main
# window) and a window and its data exchange know each other (Wnd <->
# DataExchange). For each cycle the script lists the includes that make it,
# the ones to cut.
#
#   scripts/include_graph.sh [SOURCE_ROOT]   (default: this repository)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
dir="$root/platform"
[ -d "$dir" ] || { echo "include_graph: no folder $dir" >&2; exit 2; }

# Each folder's level: a folder may include only folders of a lower level.
levels="platform:0 res:1 chip:2 privsep:3 sensor:4 sensor/driver:4.1 sensor/ports:4.1 sensor/remote:4.2
  helper:5 monitor:5 chart:6 watch:6 app:7"
# The folders the privileged program may draw on.
helper_folders="helper chip privsep"

# The quoted includes of a file, as paths from the root ("chip/Burst.h").
includes_of() {
  sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z][a-z/]*/[^"/]*\)".*|\1|p' -- "$1" | LC_ALL=C sort -u
}

# One line per include of another folder: folder, included folder, file, header.
folder_edges=$(
  cd "$root"
  for entry in $levels; do
    folder=${entry%%:*}
    for f in $(ls -- "$folder"/*.h "$folder"/*.cpp 2>/dev/null | LC_ALL=C sort); do
      includes_of "$f" | while read -r h; do
        [ "${h%/*}" = "$folder" ] || printf '%s %s %s %s\n' "$folder" "${h%/*}" "$f" "$h"
      done
    done
  done
)

# Folders under the program's folders that hold sources but have no level.
unplaced=$(
  cd "$root"
  for entry in $levels; do
    folder=${entry%%:*}
    [ "${folder#*/}" = "$folder" ] || continue
    find "$folder" -mindepth 1 -type d | LC_ALL=C sort | while read -r d; do
      [ -n "$(find "$d" -maxdepth 1 -name '*.h' -o -maxdepth 1 -name '*.cpp')" ] || continue
      case " $(echo $levels) " in *" $d:"*) ;; *) echo "$d" ;; esac
    done
  done
)

folder_status=0
awk -v levels="$(echo $levels)" -v unplaced="$(echo $unplaced)" '
BEGIN {
  n = split(levels, a, " ")
  for (i = 1; i <= n; ++i) { split(a[i], lv, ":"); order[i] = lv[1]; level[lv[1]] = lv[2] + 0 }
}
{
  count[$1, $2]++
  if (!(($1, $2) in seen)) { seen[$1, $2] = 1; targets[$1] = targets[$1] " " $2 }
  if (!($2 in level)) stray[++nstray] = "    " $3 " -> " $4
  else if (level[$2] >= level[$1]) back[++nback] = "    " $3 " -> " $4
}
END {
  print "folder include graph (folder -> the folders it includes, and how often), bottom up:"
  for (i = 1; i <= n; ++i) {
    f = order[i]
    line = "  " f " (level " level[f] ") ->"
    m = split(targets[f], t, " ")
    for (j = 1; j <= m; ++j) line = line " " t[j] "(" count[f, t[j]] ")"
    print line
  }
  print "back edges between folders (an include of a folder at the same level or above):"
  if (!nback) print "  none"
  for (i = 1; i <= nback; ++i) print back[i]
  print "folders without a level (sources there, or included from there):"
  m = split(unplaced, u, " ")
  if (!m && !nstray) print "  none"
  for (i = 1; i <= m; ++i) print "  " u[i]
  for (i = 1; i <= nstray; ++i) print stray[i]
  exit (nback || m || nstray) ? 1 : 0
}' <<<"$folder_edges" || folder_status=1
echo

# The privileged program: the sources helper/CMakeLists.txt compiles, and
# every header they reach through their includes.
helper_status=0
(
  cd "$root"
  sources=$(grep -o '[A-Za-z]*\.cpp' helper/CMakeLists.txt | LC_ALL=C sort -u | sed 's|^|helper/|')
  declare -A reached=()
  pending=($sources)
  while [ ${#pending[@]} -gt 0 ]; do
    f=${pending[0]}
    pending=("${pending[@]:1}")
    [ -n "${reached[$f]:-}" ] && continue
    reached[$f]=1
    [ -f "$f" ] || continue
    for h in $(includes_of "$f"); do pending+=("$h"); done
  done
  echo "the port helper, hevik-ports: the files it is made of (sources, then headers):"
  faults=0
  listed=$(printf '%s\n' "${!reached[@]}" | LC_ALL=C sort)
  for f in $(grep '\.cpp$' <<<"$listed") $(grep -v '\.cpp$' <<<"$listed"); do
    top=${f%%/*}
    case " $helper_folders " in
      *" $top "*) echo "  $f" ;;
      *) echo "  $f   <- outside ${helper_folders// //, }/"; faults=1 ;;
    esac
  done
  # docs/ARCHITECTURE.md writes the same list down under its own heading.
  doc=docs/ARCHITECTURE.md
  written=$(sed -n '/^## The privileged program/,/^## /p' "$doc" |
    grep -o '`[a-z]*/[A-Za-z]*\.\(h\|cpp\)`' | tr -d '`' | LC_ALL=C sort -u)
  if [ "$written" != "$listed" ]; then
    echo "  $doc's list of the privileged program differs (< built, > written):"
    diff <(echo "$listed") <(echo "$written") | grep '^[<>]' | sed 's/^/    /'
    faults=1
  fi
  exit $faults
) || helper_status=1
echo

# One line per file: the file, then the platform headers it includes.
edges=$(
  cd "$dir"
  for f in $(ls -- *.h *.cpp 2>/dev/null | LC_ALL=C sort); do
    printf '%s' "$f"
    sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"platform/\([^"]*\)".*|\1|p' -- "$f" |
      LC_ALL=C sort -u | while read -r h; do printf ' %s' "$h"; done
    printf '\n'
  done
)

echo "platform include graph (file -> the platform headers it includes):"
awk '{ printf "  %s ->", $1; for (i = 2; i <= NF; ++i) printf " %s", $i; printf "\n" }' <<<"$edges"

awk -v allowed="Wnd>WinApp Wnd>DataExchange DataExchange>Wnd" '
function module(file) { sub(/\.(h|cpp)$/, "", file); return file }

# Tarjan: the strongly connected components of the module graph.
function connect(v,    i, w) {
  index_[v] = lowlink[v] = ++counter
  stack[++top] = v
  onstack[v] = 1
  for (i = 1; i <= nout[v]; ++i) {
    w = out[v, i]
    if (!(w in index_)) {
      connect(w)
      if (lowlink[w] < lowlink[v]) lowlink[v] = lowlink[w]
    } else if (onstack[w] && index_[w] < lowlink[v]) {
      lowlink[v] = index_[w]
    }
  }
  if (lowlink[v] == index_[v]) {
    ++ncomp
    do {
      w = stack[top--]
      onstack[w] = 0
      comp[w] = ncomp
      size[ncomp]++
    } while (w != v)
  }
}

BEGIN {
  n = split(allowed, a, " ")
  for (i = 1; i <= n; ++i) skip[a[i]] = 1
}
{
  from = module($1)
  nodes[from] = 1
  for (i = 2; i <= NF; ++i) {
    to = module($i)
    nodes[to] = 1
    if (to == from || ((from ">" to) in skip)) continue
    fileedge[++nfe] = $1 " -> " $i
    fefrom[nfe] = from
    feto[nfe] = to
    if (!((from, to) in seen)) {
      seen[from, to] = 1
      out[from, ++nout[from]] = to
    }
  }
}
END {
  # Visit modules in a fixed order, so that the report does not change
  # from run to run.
  m = 0
  for (v in nodes) order[++m] = v
  for (i = 2; i <= m; ++i)
    for (j = i; j > 1 && order[j - 1] > order[j]; --j) { t = order[j]; order[j] = order[j - 1]; order[j - 1] = t }
  for (i = 1; i <= m; ++i) if (!(order[i] in index_)) connect(order[i])

  print "cycles among platform modules, apart from Wnd -> WinApp and Wnd <-> DataExchange:"
  found = 0
  for (c = 1; c <= ncomp; ++c) {
    if (size[c] < 2) continue
    ++found
    members = ""
    for (i = 1; i <= m; ++i) if (comp[order[i]] == c) members = members " " order[i]
    print "  cycle:" members
    for (e = 1; e <= nfe; ++e)
      if (comp[fefrom[e]] == c && comp[feto[e]] == c) print "    " fileedge[e]
  }
  if (!found) print "  none"
  exit found ? 1 : 0
}' <<<"$edges" || exit 1
[ "$folder_status" = 0 ] && [ "$helper_status" = 0 ]
