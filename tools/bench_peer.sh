#!/usr/bin/env bash
# spinlab beside the peer, the GL software rasterizer that Debian ships, in
# one command: installs what the build and the peer benchmark need, builds
# the release preset's benchmark and model generator, and prints the tables
# of tools/bench_table.py --peer (its options pass through: --repetitions N,
# --step K, --cpu K, --cores LIST). A few minutes with the defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${PEER_PACKAGES[@]}"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target spinlab-peer-bench spinlab-gen-model
exec python3 tools/bench_table.py --peer "$@"
