#!/bin/sh
# The floor check on small trees made here: it passes a clean tree and fails each kind of fault.
check=${1:?check_floors.sh}
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
fail=0

tree() {   # tree NAME FILE=INCLUDE... : a tree whose FILE holds #include "INCLUDE"
    dir=$tmp/$1; shift
    mkdir -p "$dir"
    for pair in "$@"; do
        file=${pair%%=*}; inc=${pair#*=}
        mkdir -p "$dir/$(dirname "$file")"
        printf '#include "%s"\n' "$inc" >> "$dir/$file"
    done
}
expect() {   # expect STATUS NAME
    "$check" "$tmp/$2" > "$tmp/out" 2>&1
    got=$?
    if [ "$got" != "$1" ]; then
        echo "tree $2: status $got, wanted $1"; cat "$tmp/out"; fail=1
    fi
}

tree clean world/portal.cpp=graphics/gr_d3d.h world/portal.cpp=world/face.h models/mesh.cpp=world/bsp.h \
     objects/object.cpp=models/mesh.h spine/main.cpp=objects/object.h core/timer.cpp=platform/os/clock.h \
     multiplayer/net/hxnet.cpp=core/timer.h multiplayer/multi.cpp=multiplayer/net/hxnet.h \
     core/console.cpp=vector
expect 0 clean
tree up world/portal.cpp=objects/object.h
expect 1 up
tree side graphics/gr_draw.cpp=audio_input/sound.h
expect 1 side
tree net multiplayer/net/hxnet.cpp=multiplayer/multi.h
expect 1 net
tree spine gameplay/level.cpp=spine/game_main.h
expect 1 spine
tree platform platform/d3dx/d3dx_math.h=core/vector.h
expect 1 platform

[ "$fail" = 0 ] && echo "floor check: all cases as expected"
exit $fail
