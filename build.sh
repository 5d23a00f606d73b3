#!/usr/bin/env bash
# One entry point for building and testing.
#   ./build.sh           install what is missing, configure and build (every build also runs
#                        scripts/check-layers, which refuses includes that run upward)
#   ./build.sh test      start the local Firebird server the database tests use
#                        (scripts/start-firebird; needs root or sudo, else those tests skip), the
#                        same build (which makes the demo template databases on it), then run
#                        every test; the test run first checks that the C++ sources keep the
#                        committed .clang-format (scripts/check-format)
#   ./build.sh run       build what is missing, set up the demo (scripts/demo-setup: the demo
#                        database in the user's data folder when absent, its alias, the login
#                        defaults, qvdesk /regserver) and start qvdesk on it
#   ./build.sh sanitize  every test under AddressSanitizer (with LeakSanitizer) and
#                        UndefinedBehaviorSanitizer, in a build folder of its own
#                        (build-sanitize, no benchmarks); any finding fails its test. Leaks of
#                        outside libraries at exit are suppressed in scripts/lsan-suppressions.txt.
#                        Built with GCC, the compiler of the plain build.
#   ./build.sh sanitize-smoke
#                        the sanitizer build's smoke, as CI runs it after the tests: in the same
#                        build folder as sanitize, only the executables whose tests carry the
#                        CTest label sanitize-smoke are built (the script engine's, in both of
#                        its forms, and the database engine's over SQLite, Firebird and ODBC:
#                        about 180 of the 1,280 compile units), and only those tests run, so
#                        that a leak, a use after destruction or undefined behaviour there fails
#                        CI at a few minutes' cost; ./build.sh sanitize is the whole suite
#   ./build.sh fuzz      the fuzz targets, built with clang in a build folder of their own
#                        (build-fuzz), each run for 10 seconds over its seeds (scripts/fuzz-smoke)
# QV_BUILD_DIR and QV_JOBS choose another build folder and the number of parallel jobs;
# QV_DEBUG_INFO=lines builds with line tables only (-g1), as CI does, instead of full debug information.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
mode=${1:-build}
jobs=${QV_JOBS:-$(nproc)}
configure=(-G Ninja -DQV_WERROR=ON)
[ -n "${QV_DEBUG_INFO:-}" ] && configure+=(-DQV_DEBUG_INFO="$QV_DEBUG_INFO")

case "$mode" in
  build | test | run) build_dir=${QV_BUILD_DIR:-"$root/build"} ;;
  sanitize | sanitize-smoke)
    build_dir=${QV_BUILD_DIR:-"$root/build-sanitize"}
    configure+=(-DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF) ;;
  fuzz) QV_FUZZ_BUILD_DIR=${QV_BUILD_DIR:-"$root/build-fuzz"} QV_JOBS=$jobs exec "$root/scripts/fuzz-smoke" ;;
  *) echo "usage: $0 [build|test|run|sanitize|sanitize-smoke|fuzz]" >&2; exit 2 ;;
esac

"$root/scripts/install-deps"
# The test server runs before the build: the build makes the Firebird demo template on it.
case "$mode" in
  test | sanitize | sanitize-smoke) QV_BUILD_DIR="$build_dir" "$root/scripts/start-firebird" ;;
esac
# The smoke's test executables: those whose tests carry the CTest label sanitize-smoke.
sanitize_smoke_targets=(test_script_engine test_platform_dbengine)
cmake -S "$root" -B "$build_dir" "${configure[@]}"
if [ "$mode" = sanitize-smoke ]; then
  cmake --build "$build_dir" --parallel "$jobs" --target "${sanitize_smoke_targets[@]}"
else
  cmake --build "$build_dir" --parallel "$jobs"
fi

case "$mode" in
  build) ;;
  run)
    QV_BUILD_DIR="$build_dir" "$root/scripts/demo-setup"
    exec "$build_dir/shell/app/qvdesk" ;;
  test)
    "$root/scripts/check-format"
    ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" --timeout 600 ;;
  sanitize | sanitize-smoke)
    # intercept_tls_get_addr=0: the leak check's own reading of the thread-local blocks of loaded
    # libraries (the Firebird client's plugins) misjudges their bounds now and then and ends the
    # process with "Tracer caught signal 11" after its tests passed; those blocks are heap blocks
    # reached from the thread's own data and are scanned as such without it.
    export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:intercept_tls_get_addr=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export LSAN_OPTIONS=suppressions="$root/scripts/lsan-suppressions.txt":print_suppressions=0
    if [ "$mode" = sanitize-smoke ]; then
      ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" --timeout 1800 --no-tests=error \
        -L sanitize-smoke
    else
      ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" --timeout 1800
    fi ;;
esac
