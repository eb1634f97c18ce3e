#!/bin/sh
# PROGRAM's --help as help2man reads it, for the manuals: the usage's lines as
# one (help2man takes only the first into SYNOPSIS) and each option's text
# indented 20 columns (less and help2man parts an option alone on its line
# from its text). --version and anything else pass through.
#   manual_help.sh PROGRAM --help|--version
set -e
program=$1
shift
if [ "${1:-}" != --help ]; then
  exec "$program" "$@"
fi
"$program" --help | awk '
  NR == 1 && /^Usage:/ { usage = $0; next }
  usage != "" && /^ +[^ ]/ { sub(/^ +/, " "); usage = usage $0; next }
  usage != "" { print usage; usage = "" }
  match($0, /^ +[^ ]/) && RLENGTH > 11 && RLENGTH < 21 { sub(/^ +/, "                    ") }
  { print }
  END { if (usage != "") print usage }'
