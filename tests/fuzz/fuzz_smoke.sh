#!/usr/bin/env bash
# The fuzz build's test: the fuzz target reads sound databases made by quorvel-pricedb (the seeds
# a fuzzing run starts from) without a fault. It runs no mutations: libmdb trusts the file and
# faults on damaged ones within seconds, which is why the program reads price.mdb in a process
# of its own; hunting those is a fuzzing run by hand (README), not a test.
#   fuzz_smoke.sh FUZZER PRICEDB
set -euo pipefail
fuzzer=$1
pricedb=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/seeds"
"$pricedb" demo "$work/seeds/empty.mdb" --products 0 --seed 2
"$pricedb" demo "$work/seeds/one.mdb" --products 1 --seed 3
"$pricedb" demo "$work/seeds/demo.mdb" --products 300 --seed 7
cd "$work"
# -runs=0: every seed is read once, then the run ends.
"$fuzzer" -runs=0 -timeout=60 -max_len=0 -close_fd_mask=2 seeds
