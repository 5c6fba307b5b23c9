#!/usr/bin/env bash
# tools/fuzz.sh TARGET SECONDS: builds the fuzz targets with clang's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer in build-fuzz/, runs TARGET for SECONDS on a copy of its corpus,
# and merges what found new coverage back into fuzz/corpus/TARGET (kept minimal). A crash leaves
# its input in build-fuzz/findings/TARGET: add it to the corpus once it is fixed.
set -euo pipefail
source "$(dirname "$0")/bootstrap.sh"

if [ $# -ne 2 ]; then
    echo "usage: tools/fuzz.sh TARGET SECONDS (targets: $(ls "$kiv_root/fuzz/corpus" | tr '\n' ' '))" >&2
    exit 2
fi
target=$1
seconds=$2
corpus="$kiv_root/fuzz/corpus/$target"
[ -d "$corpus" ] || { echo "no fuzz target '$target'" >&2; exit 2; }

kiv_install_packages clang
dir="$kiv_root/build-fuzz"
if [ ! -f "$dir/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$kiv_root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKIV_FUZZ=ON -DKIV_SANITIZE=ON -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_BENCH=OFF >&2
fi
cmake --build "$dir" -j "$(nproc)" --target "fuzz_$target" >&2

work="$dir/corpus/$target"
findings="$dir/findings/$target"
mkdir -p "$work" "$findings"
cp -n "$corpus"/* "$work"/ 2>/dev/null || true
status=0
"$dir/fuzz/fuzz_$target" "$work" -dict="$kiv_root/fuzz/kiv.dict" -max_total_time="$seconds" \
    -max_len=4096 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1 ||
    status=$?
"$dir/fuzz/fuzz_$target" -merge=1 "$corpus" "$work" >/dev/null 2>&1 || true
exit $status
