#!/usr/bin/env sh
# Sets up, builds with warnings as errors, and runs every test: on the
# release build (and its end-to-end tests again on the Windows build, under
# Wine, and on XFS, btrfs, NTFS and exFAT images), on the arm64 and s390x
# cross builds under qemu-user, then the packages, once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, again under
# ThreadSanitizer, then the fuzzers for a bounded time.
set -eu
cd "$(dirname "$0")/.."
sh tools/setup.sh test
jobs=$(nproc 2>/dev/null || echo 2)

# The Windows build first: the end-to-end tests also run it under Wine.
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DREADZEMLO_WERROR=ON -DREADZEMLO_TESTS=OFF \
  -DREADZEMLO_BENCH=OFF
cmake --build build-windows -j"$jobs" --target ReadZemlo windows_rules_test \
  hold_open end_task

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DREADZEMLO_WERROR=ON \
  -DREADZEMLO_WINDOWS_EXE="$PWD/build-windows/ReadZemlo.exe"
cmake --build build -j"$jobs"
# Both kinds of batch kernels must run here: a processor without AVX2 fails
# the tests rather than leaving that kind unproved.
READZEMLO_KERNELS=portable,avx2 \
  ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs" \
  --timeout 300
# The end-to-end tests again on other file systems users keep day files on,
# each in a small image mounted under build/fs.
sh tools/fs_tests.sh build

# The unit tests, the end-to-end tests and the Python model again on 64-bit
# Arm and on IBM Z, which stores its numbers big-endian: built with Debian's
# cross compilers, run under qemu-user. The vector kernels are x86-64's, so
# there the portable ones do every row.
for arch in aarch64 s390x; do
  cmake -S . -B build-$arch -DCMAKE_TOOLCHAIN_FILE=cmake/$arch-linux-gnu.cmake \
    -DCMAKE_BUILD_TYPE=Release -DREADZEMLO_WERROR=ON -DREADZEMLO_BENCH=OFF
  cmake --build build-$arch -j"$jobs"
  READZEMLO_KERNELS=portable \
    ctest --test-dir build-$arch --output-on-failure --no-tests=error \
    -j"$jobs" --timeout 300
done

# The .deb installed and used, the arm64 .deb inspected and its program run
# under qemu-user, the manual page rendered, the Windows zip.
sh tools/package_test.sh build build-windows build-aarch64

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DREADZEMLO_WERROR=ON \
  -DREADZEMLO_SANITIZE=ON
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure --no-tests=error -j"$jobs" --timeout 300

# The pipeline's worker thread under ThreadSanitizer. It holds back a
# signal until the next call it intercepts, so a SIGTERM that lands just
# before the key wait's blocking read is never handled there: that
# one-thread test stays with the other builds.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DREADZEMLO_WERROR=ON -DREADZEMLO_TSAN=ON -DREADZEMLO_BENCH=OFF
cmake --build build-tsan -j"$jobs"
TSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir build-tsan --output-on-failure --no-tests=error -j"$jobs" \
  --timeout 300 -E 'InterruptDuringKeyWait'

# Replays the fuzzers' seed corpus, then fuzzes each target for 40 seconds.
sh tools/fuzz.sh 40
