#!/usr/bin/env bash
# Holds the manual page to the program's own --help: the options that --help lists are exactly
# the tagged options of the page's OPTIONS, and its exit statuses exactly the tagged statuses of
# EXIT STATUS; the SYNOPSIS names no option that --help does not know. Names and numbers are
# compared as sets, so wording and layout may differ between the two.
# Usage: check_manpage.sh PROGRAM MANPAGE
set -euo pipefail
export LC_ALL=C
program=$1
page=$2
fail=0
Fail() { echo "FAIL: $*" >&2; fail=1; }

help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help)

# One option name a line, from text where names follow a blank, a comma or an opening bracket.
OptionNames() { grep -oE '(^|[][ ,|{}()])--?[A-Za-z0-9][A-Za-z0-9-]*' | sed -E 's/^[^-]*//' | sort -u; }

# --help: the option column is what comes before the first run of two blanks on a line that
# starts with "  -" (the descriptions may name options too, "with --report").
help_options=$(printf '%s\n' "$help" | sed -nE 's/^  (-[^ ].*)$/\1/p' | sed -E 's/  .*//' |
  OptionNames)
# --help: each paragraph that starts "Exit status", after its colon, is "N meaning; N
# meaning;...". Each is joined into one line of its own before its colon is looked for.
help_statuses=$(printf '%s\n' "$help" |
  awk '/^Exit status/ {on = 1; text = ""}
       on && /^$/ {print text; on = 0; next}
       on {text = text " " $0}
       END {if (on) print text}' |
  sed -E 's/^[^:]*://' | tr ';' '\n' | sed -nE 's/^ *([0-9]+)( .*)?$/\1/p' | sort -u)
[[ -n $help_options ]] || Fail "found no options in --help"
[[ -n $help_statuses ]] || Fail "found no exit statuses in --help"

# The page, as plain text per source line: roff's escapes for a minus, font changes, zero-width
# marks and quotes dropped, and a macro's name left off.
Plain() { sed -E 's/\\-/-/g; s/\\f(\[[A-Z]*\]|\(..|.)//g; s/\\[%&:]//g; s/"//g; s/^\.[A-Z]+ ?//'; }
# The source lines of one section, whose heading may be quoted.
Section() {
  awk -v name="$1" '
    /^\.SH/ { heading = $0; sub(/^\.SH[ \t]+/, "", heading); gsub(/"/, "", heading)
              on = (heading == name); next }
    on' "$page"
}
# The tag of every tagged paragraph of a section: the line after each .TP.
Tags() { Section "$1" | awk 'tag {print; tag = 0} /^\.TP/ {tag = 1}' | Plain; }

page_options=$(Tags OPTIONS | OptionNames)
page_statuses=$(Tags "EXIT STATUS" | sed -nE 's/^ *([0-9]+) *$/\1/p' | sort -u)
synopsis_options=$(Section SYNOPSIS | Plain | OptionNames)
[[ -n $page_options ]] || Fail "found no tagged options under OPTIONS in $page"
[[ -n $page_statuses ]] || Fail "found no tagged exit statuses under EXIT STATUS in $page"

# Lines of the first set that the second lacks.
Missing() { comm -23 <(printf '%s\n' "$1" | sed '/^$/d') <(printf '%s\n' "$2" | sed '/^$/d'); }
for option in $(Missing "$help_options" "$page_options"); do
  Fail "--help lists $option, the manual page's OPTIONS do not"
done
for option in $(Missing "$page_options" "$help_options"); do
  Fail "the manual page's OPTIONS list $option, --help does not"
done
for option in $(Missing "$synopsis_options" "$help_options"); do
  Fail "the manual page's SYNOPSIS names $option, --help does not"
done
for status in $(Missing "$help_statuses" "$page_statuses"); do
  Fail "--help lists exit status $status, the manual page's EXIT STATUS does not"
done
for status in $(Missing "$page_statuses" "$help_statuses"); do
  Fail "the manual page's EXIT STATUS lists $status, --help does not"
done

if ((fail == 0)); then
  echo "options:" $help_options
  echo "exit statuses:" $help_statuses
fi
exit $fail
