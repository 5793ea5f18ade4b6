#!/bin/sh
# Writes a program's manual page (troff) from its own usage text, so that the
# page and `-help` say the same: the "usage:" line becomes the synopsis and
# each "  -option  text" line (with the lines that go on under it) an entry.
#   kelvsrv -help | scripts/manpage.sh kelvsrv "one-line summary" "description"
set -eu
name=$1
summary=$2
description=$3
upper=$(printf '%s' "$name" | tr 'a-z' 'A-Z')
# troff: a backslash and a leading dot or quote must not be read as requests.
esc() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }

printf '.TH %s 8 "" "KELV Server" "System Administration"\n' "$upper"
printf '.SH NAME\n%s \\- %s\n' "$name" "$(printf '%s' "$summary" | esc)"
awk '
  /^usage: / { sub(/^usage: /, ""); synopsis = $0; next }
  /^  [-(]/ {
    line = substr($0, 3)
    # The option ends where two blanks begin its text (or at the line end).
    at = index(line, "  ")
    if (at == 0) { opt[++n] = line; text[n] = "" }
    else { opt[++n] = substr(line, 1, at - 1); t = substr(line, at); sub(/^ +/, "", t); text[n] = t }
    next
  }
  /^      / && n > 0 { t = $0; sub(/^ +/, "", t); text[n] = text[n] (text[n] == "" ? "" : " ") t; next }
  n == 0 && !/^usage: / && NF > 0 { header = header $0 "\n" }
  END {
    print "@SYNOPSIS@"; print synopsis
    print "@OPTIONS@"
    for (i = 1; i <= n; i++) { print "@TP@"; print opt[i]; print text[i] }
  }
' | esc | sed -e 's/^@SYNOPSIS@$/.SH SYNOPSIS/' -e 's/^@OPTIONS@$/.SH OPTIONS/' \
  -e 's/^@TP@$/.TP/' |
  awk 'prev == ".SH SYNOPSIS" { print ".B " $0; prev = $0; next }
       prev == ".TP" { print ".B " $0; prev = $0; next }
       { print; prev = $0 }'
printf '.SH DESCRIPTION\n%s\n' "$(printf '%s' "$description" | esc)"
printf '.SH SEE ALSO\n'
if [ "$name" = kelvsrv ]; then
  printf '.BR kelvcfg (8)\n'
else
  printf '.BR kelvsrv (8)\n'
fi
printf '.PP\n/usr/share/doc/kelvsrv/QUICKSTART.TXT and README.md\n'
