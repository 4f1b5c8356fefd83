#!/usr/bin/env bash
# The include graphs of the program: first the folders, then platform/.
#
# Folders stack one way, each including only folders below it:
#   platform -> res -> sensor -> helper, monitor -> chart, watch -> app
# (helper and monitor stand side by side, as do chart and watch). The script
# prints each folder with the folders it includes, then every back edge (an
# include of a folder at the same level or above) with the files that make
# it.
#
# Then it prints each platform file with the platform headers it includes,
# then every cycle among the platform's modules. It exits 1 when there is a
# back edge between folders or a cycle in platform/.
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
levels="platform:0 res:1 sensor:2 helper:3 monitor:3 chart:4 watch:4 app:5"

# One line per include of another folder: folder, included folder, file, header.
folder_edges=$(
  cd "$root"
  for entry in $levels; do
    folder=${entry%%:*}
    for f in $(ls -- "$folder"/*.h "$folder"/*.cpp 2>/dev/null | LC_ALL=C sort); do
      sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z]*\)/\([^"]*\)".*|\1/\2|p' -- "$f" |
        LC_ALL=C sort -u | while read -r h; do
          [ "${h%%/*}" = "$folder" ] || printf '%s %s %s %s\n' "$folder" "${h%%/*}" "$f" "$h"
        done
    done
  done
)

folder_status=0
awk -v levels="$levels" '
BEGIN {
  n = split(levels, a, " ")
  for (i = 1; i <= n; ++i) { split(a[i], lv, ":"); order[i] = lv[1]; level[lv[1]] = lv[2] }
}
{
  count[$1, $2]++
  if (!(($1, $2) in seen)) { seen[$1, $2] = 1; targets[$1] = targets[$1] " " $2 }
  if (($2 in level) && level[$2] >= level[$1]) back[++nback] = "    " $3 " -> " $4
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
  exit nback ? 1 : 0
}' <<<"$folder_edges" || folder_status=1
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
exit "$folder_status"
