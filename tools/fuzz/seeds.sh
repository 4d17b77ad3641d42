#!/usr/bin/env bash
# Writes the fuzzers' seeds from the field's own tools: a corner of the
# bunny (its first faces and the vertices they name), written as OBJ by
# spinlab-bunny-files, then by Debian's `assimp export` (assimp-utils) as
# ASCII and binary PLY and STL, OBJ and 3DS, into the corpora beside this
# script. The seeds are kept small so that the fuzzers mutate their
# structure rather than their numbers.
#   tools/fuzz/seeds.sh [SPINLAB_BUNNY_FILES]
set -euo pipefail
cd "$(dirname "$0")/../.."
bunny_files="${1:-build/release/tests/spinlab-bunny-files}"
faces=12
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
"$bunny_files" "$scratch"
# The first faces, their vertices renumbered in first-use order.
awk -v faces="$faces" '
    $1 == "v" { vertex[++vertices] = $0 }
    $1 == "f" && kept < faces {
        ++kept
        line = "f"
        for (i = 2; i <= NF; ++i) {
            if (!($i in number)) { number[$i] = ++used; order[used] = $i }
            line = line " " number[$i]
        }
        face[kept] = line
    }
    END {
        for (i = 1; i <= used; ++i) print vertex[order[i]]
        for (i = 1; i <= kept; ++i) print face[i]
    }' "$scratch/bunny.obj" >"$scratch/corner.obj"
export_as() {  # FORMAT OUT
    assimp export "$scratch/corner.obj" "$scratch/out" "-f$1" >/dev/null
    mv "$scratch/out" "$2"
    echo "wrote $2"
}
export_as ply tools/fuzz/corpus-ply/bunny-corner-ascii.ply
export_as plyb tools/fuzz/corpus-ply/bunny-corner-binary.ply
export_as stl tools/fuzz/corpus-stl/bunny-corner-ascii.stl
export_as stlb tools/fuzz/corpus-stl/bunny-corner-binary.stl
export_as objnomtl tools/fuzz/corpus-obj/bunny-corner-assimp.obj
export_as 3ds tools/fuzz/corpus-3ds/bunny-corner-assimp.3ds
cp "$scratch/corner.obj" tools/fuzz/corpus-obj/bunny-corner.obj
echo "wrote tools/fuzz/corpus-obj/bunny-corner.obj"
