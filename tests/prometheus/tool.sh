#!/bin/sh
# tool.sh TOOL PACKAGE ARGUMENTS...: runs Debian's TOOL, or says which package brings it and
# ends with 77, which ctest counts as skipped.
tool=$1
package=$2
shift 2
if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed (Debian package $package, in scripts/packages-test.txt)"
    exit 77
fi
exec "$tool" "$@"
