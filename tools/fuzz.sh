#!/usr/bin/env bash
# Builds the fuzz preset and runs every model reader's fuzzer
# (spinlab-fuzz-model-FORMAT, seeded from tools/fuzz/corpus-FORMAT) for the
# time given, as many at once as there are cores (--jobs, default every
# core). No target may crash, take 10 seconds over one input, leak, or hold
# more than 2048 MB. Each target's new inputs go to a scratch corpus; a
# failing input is kept in build/fuzz and the end of its log is shown.
#   tools/fuzz.sh --minutes N | --seconds N [--in-all] [--jobs J]
# --in-all: the time is for the whole run, shared out over the rounds
# that the cores need (the test command's short run), not for each target.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: tools/fuzz.sh --minutes N | --seconds N [--in-all] [--jobs J]" >&2
    exit 2
}
seconds="" in_all=0 jobs="$(nproc)"
while [ $# -gt 0 ]; do
    case "$1" in
        --minutes) [ $# -ge 2 ] || usage; seconds=$(($2 * 60)); shift 2 ;;
        --seconds) [ $# -ge 2 ] || usage; seconds=$(($2)); shift 2 ;;
        --in-all) in_all=1; shift ;;
        --jobs) [ $# -ge 2 ] || usage; jobs=$(($2)); shift 2 ;;
        *) usage ;;
    esac
done
[ -n "$seconds" ] && [ "$seconds" -gt 0 ] && [ "$jobs" -gt 0 ] || usage

cmake --preset fuzz >/dev/null
# Every target of the build's help whose name says it fuzzes a model reader:
# assimp's formats only where the fuzz build links assimp.
mapfile -t targets < <(cmake --build --preset fuzz --target help |
                       grep -oE 'spinlab-fuzz-model-[a-z0-9]+' | sort -u)
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no spinlab-fuzz-model-* target" >&2; exit 1; }
for target in "${targets[@]}"; do
    seeds="tools/fuzz/corpus-${target#spinlab-fuzz-model-}"
    [ -n "$(ls -A "$seeds" 2>/dev/null)" ] || { echo "fuzz: $target has no seeds in $seeds" >&2; exit 1; }
done
cmake --build --preset fuzz -j "$jobs" --target "${targets[@]}"

at_once=$((jobs < ${#targets[@]} ? jobs : ${#targets[@]}))
rounds=$(((${#targets[@]} + at_once - 1) / at_once))
[ "$in_all" -eq 1 ] && seconds=$((seconds / rounds > 10 ? seconds / rounds : 10))
echo "fuzz: ${targets[*]}: ${seconds} s each, $at_once at once"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
run_target() {  # TARGET: its exit code, its log in build/fuzz/TARGET.log
    local target="$1" format="${1#spinlab-fuzz-model-}"
    mkdir -p "$scratch/$format"
    cp "tools/fuzz/corpus-$format"/* "$scratch/$format"/
    "build/fuzz/tools/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -timeout=10 -rss_limit_mb=2048 -artifact_prefix="build/fuzz/$target-" \
        "$scratch/$format" >"build/fuzz/$target.log" 2>&1
}

failed=()
for ((first = 0; first < ${#targets[@]}; first += at_once)); do
    pids=()
    for target in "${targets[@]:first:at_once}"; do
        run_target "$target" &
        pids+=("$!")
    done
    for i in "${!pids[@]}"; do
        target="${targets[first + i]}"
        if ! wait "${pids[$i]}"; then
            failed+=("$target")
            continue
        fi
        # runs, the peak of memory and the corpus the run ended with
        log="build/fuzz/$target.log"
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        peak=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
        corpus=$(ls "$scratch/${target#spinlab-fuzz-model-}" | wc -l)
        echo "$target: $runs runs in $seconds s, at most $peak MB, $corpus inputs"
    done
done
for target in "${failed[@]}"; do
    tail -n 60 "build/fuzz/$target.log"
    echo "fuzz: $target failed; the input is in build/fuzz ($target-*)" >&2
done
[ ${#failed[@]} -eq 0 ]
