#!/usr/bin/env sh
# The Wine prefix of the Windows tests, and one Wine server kept for all of
# them: `wine_prefix.sh start` before the first, `wine_prefix.sh stop` after
# the last. WINEPREFIX and WINEDEBUG come from the environment.
# A Wine server starts Wine's own services (the device service and others)
# when it starts. Where each test's first program found no server left and
# started one, those services started in the middle of the test, with its
# standard error: on a loaded machine the device service crashed now and
# then, and its crash report failed the test. Started once here, they start
# before any test, and what they say goes to services.log in the prefix.
set -eu
case $1 in
  start)
    mkdir -p "$WINEPREFIX"
    # A server left by a run that ended early would keep its own services.
    wineserver -k 2>/dev/null || true
    wineserver -w
    # The server and the services outlive this script: they write to a log
    # of their own, or the test's output would never end.
    log=$WINEPREFIX/services.log
    wineserver -p >"$log" 2>&1 </dev/null
    wineboot --init >>"$log" 2>&1 </dev/null || { cat "$log"; exit 1; }
    ;;
  stop)
    wineserver -k
    ;;
esac
