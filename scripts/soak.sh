#!/usr/bin/env bash
# Builds the soak (bench/queue_soak.cpp) in a Release build and runs it: 5 000
# rows from 127.0.0.1, 2 % hostile, 同时下载 8, then 重试失败. Prints its
# figures; exit status 1 when a check failed. Takes several minutes: the
# stalled rows wait out the receive time-out on every try.
# SFX_BENCH_BUILD names another build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"

build="${SFX_BENCH_BUILD:-$root/build/bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSFX_BUILD_BENCH=ON -DSFX_BUILD_TESTS=ON "${SFX_LAUNCHER[@]}"
cmake --build "$build" --target queue_soak
"$build/bench/queue_soak"
