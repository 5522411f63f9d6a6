#!/bin/sh
# Fails when an engine folder includes a folder above its floor (ARCHITECTURE.md), or when a
# folder below the spine includes the spine. Reads only the #include "folder/..." lines.
# Usage: check_floors.sh SOURCE_ROOT
root=${1:?source root}
cd "$root" || exit 2

out=$(find platform core audio_input graphics world models installer objects entities player_weapons \
        weapons effects gameplay interface multiplayer \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null |
  sort | xargs grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' 2>/dev/null |
  awk '
  function folder(path) {
      if (path ~ /^multiplayer\/net\//) return "multiplayer/net"
      sub(/\/.*/, "", path)
      return path
  }
  # What each floor may include besides itself; "*" is every folder but the spine.
  BEGIN {
      may["platform"] = ""
      may["core"] = "platform"
      may["audio_input"] = "platform core"
      may["graphics"] = "platform core"
      may["world"] = "platform core audio_input graphics"
      may["models"] = "platform core audio_input graphics world"
      may["multiplayer/net"] = "platform core"
      may["installer"] = "platform core"
      n = split("platform core audio_input graphics world models multiplayer/net installer objects entities " \
                "player_weapons weapons effects gameplay interface multiplayer spine", all, " ")
      for (i = 1; i <= n; i++) is_folder[all[i]] = 1
  }
  {
      file = $0; sub(/:.*/, "", file)
      inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*/, "", inc)
      if (inc !~ /\//) next
      from = folder(file); to = folder(inc)
      if (!(to in is_folder) || to == from) next
      if (from in may) {
          ok = 0
          m = split(may[from], allowed, " ")
          for (i = 1; i <= m; i++) if (allowed[i] == to) ok = 1
      } else {
          ok = to != "spine"
      }
      if (ok) next
      print file ": includes " inc " (" from " may not include " to ")"
      bad++
  }
  END { if (bad) exit 1 }')
status=$?
[ -n "$out" ] && printf '%s\n' "$out"
exit $status
