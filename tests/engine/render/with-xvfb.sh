#!/bin/sh
# Runs a test program under its own virtual X server. Parallel ctest runs start many at once:
# each starts its search for a free display number at a different place, so they rarely race.
# -noreset: a test that closes its window and opens another must not find the server resetting.
# Sanitizer builds: Mesa's software GL and SDL's D-Bus keep allocations past exit, from
# libraries already unloaded (no names to suppress by), so leak checks are off here; the
# address checks stay on.
LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}detect_leaks=0"
export LSAN_OPTIONS
exec xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 1280x720x24 -nolisten tcp -noreset" "$@"
