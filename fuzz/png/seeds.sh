#!/usr/bin/env bash
# Seed folders of the PNG fuzz target: the PngSuite pictures and the inputs
# kept from earlier findings.
top=$(cd "$(dirname "$0")/../.." && pwd)
echo "$top/tests/corpus/pngsuite"
[ -d "$top/tests/png/crashers" ] && echo "$top/tests/png/crashers"
exit 0
