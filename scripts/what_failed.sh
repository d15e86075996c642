#!/bin/sh
# What failed in a make test run, from its whole output in LOG: each failing
# phase and test, and under each failing test what its assertions said
# (ctest prints a failing test's output right under its result line), and
# what a failed build's compiler said. Kept
# short, for the last lines of a long run, which is where a reader looks.
log=${1:?usage: what_failed.sh LOG}

# Every failing test's assertions: from its result line to the next result
# or start line, the lines of each gtest failure, at most 12 a test.
awk '
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .*\*\*\*/ {
        inside = 1; shown = 0; failure = 0; sub(/^ */, ""); print "-- " $0; next
    }
    /^ *[0-9]+\/[0-9]+ Test +#/ || /^ *Start +[0-9]+: / || /^[0-9]+% tests passed/ { inside = 0; failure = 0; next }
    !inside { next }
    /^\[  FAILED  \]/ {
        # The first says which test ended so: the rest of the block is
        # gtest repeating it.
        sub(/, where GetParam\(\) = .*/, ""); print "   " $0; inside = 0; next
    }
    /: Failure$/ || /^==[0-9]+==/ || /^[A-Za-z]+Sanitizer/ || /^(Value of|Expected|  Actual|Which is)/ { failure = 1 }
    /^\[       OK \]/ || /^\[ RUN      \]/ { failure = 0 }
    failure && shown < 12 { print "   " substr($0, 1, 300); shown++ }
' "$log" | tail -60

grep -E -e '^make\[[0-9]+\]: \*\*\* \[' -e ': (fatal )?error: ' -e '^[[:space:]]*[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception|Not Run)\)' \
    -e '^== ' -e '^fuzz_.*crash' "$log" | grep -v 'Waiting for unfinished' | tail -40
