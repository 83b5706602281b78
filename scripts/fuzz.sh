#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz (clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each of them for SECONDS seconds (default 60), one after
# another; with 0 or --corpus-only each runs once over every input of its seed corpus
# (tests/fuzz/corpus/<target>/) and nothing else. TARGETs (e.g. ctrl_exchange) pick some of
# them; the default is all.
#
#   scripts/fuzz.sh [SECONDS | --corpus-only] [TARGET...]
#
# The inputs a timed run finds are kept in build-fuzz/corpus/<target>/, so a later run goes on
# from there; an input that fails a target is written to build-fuzz/findings/. The target that
# talks TCP moves into a private network namespace of its own: it needs root (or user
# namespaces), and nothing of it reaches this machine's own network.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
if [ $# -gt 0 ]; then
    case "$1" in
        --corpus-only) seconds=0 ;;
        *[!0-9]* | '')
            echo "usage: $0 [SECONDS | --corpus-only] [TARGET...]" >&2
            exit 2
            ;;
        *) seconds=$1 ;;
    esac
    shift
fi

scripts/deps.sh clang libclang-rt-dev

build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DUPD_TESTS=OFF -DUPD_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzz --parallel "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for src in tests/fuzz/fuzz_*.cpp; do
        name=${src##*/fuzz_}
        targets+=("${name%.cpp}")
    done
fi

export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/findings"

failed=()
for name in "${targets[@]}"; do
    program="$build/tests/fuzz/fuzz_$name"
    seeds="tests/fuzz/corpus/$name"
    if [ ! -x "$program" ] || [ ! -d "$seeds" ]; then
        echo "$name: no such fuzz target (or no seed corpus in $seeds)" >&2
        failed+=("$name")
        continue
    fi
    log="$build/findings/$name.log"
    if [ "$seconds" -eq 0 ]; then
        args=("$seeds"/*)
    else
        mkdir -p "$build/corpus/$name"
        args=(-max_total_time="$seconds" -print_final_stats=1 "$build/corpus/$name" "$seeds")
    fi
    if "$program" -artifact_prefix="$build/findings/$name-" "${args[@]}" >"$log" 2>&1; then
        if [ "$seconds" -eq 0 ]; then
            echo "$name: $(find "$seeds" -type f | wc -l) seed inputs, no finding"
        else
            runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
            speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
            done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1)
            cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
            ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")
            corpus=$(sed -n 's/.* corp: \([0-9]*\/[0-9a-zA-Z]*\).*/\1/p' <<<"$done_line")
            echo "$name: ${seconds} s, $runs runs ($speed/s), coverage $cov, features $ft," \
                "corpus $corpus, no finding"
        fi
    else
        echo "$name: FINDING, see $log" >&2
        grep -E 'fuzz check failed|ERROR: |SUMMARY: ' "$log" | head -n 5 >&2 || true
        failed+=("$name")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "failed: ${failed[*]}" >&2
    exit 1
fi
