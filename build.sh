#!/usr/bin/env bash
# One entry point for building and testing.
#   ./build.sh         install what is missing, configure and build (every build also runs
#                      scripts/check-layers, which refuses includes that run upward)
#   ./build.sh test    the same, then start the local Firebird server the database tests use
#                      (scripts/start-firebird; needs root or sudo, else those tests skip)
#                      and run every test; the test run first checks that the C++ sources keep
#                      the committed .clang-format (scripts/check-format)
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
build_dir=${QV_BUILD_DIR:-"$root/build"}
jobs=${QV_JOBS:-$(nproc)}

"$root/scripts/install-deps"
cmake -S "$root" -B "$build_dir" -G Ninja -DQV_WERROR=ON
cmake --build "$build_dir" --parallel "$jobs"

case "${1:-build}" in
  build) ;;
  test)
    "$root/scripts/check-format"
    QV_BUILD_DIR="$build_dir" "$root/scripts/start-firebird"
    ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" --timeout 600 ;;
  *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac
