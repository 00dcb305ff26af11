#!/usr/bin/env bash
# The man page and the shell completions name every command and option that --help lists, and
# the man page gives each command exactly the options its --help lists (--help itself, which
# every command takes, is documented once).
#   tests/install/man_page_matches_help.sh PROGRAM DIST_FOLDER
# Commands are those of the program's --help: a command documented ahead of the program is
# checked from the day --help lists it.
set -euo pipefail
program=${1:?usage: man_page_matches_help.sh PROGRAM DIST_FOLDER}
dist=${2:?usage: man_page_matches_help.sh PROGRAM DIST_FOLDER}
man=$dist/tirelo-widgets.1
completions=("$dist/completions/tirelo-widgets.bash" "$dist/completions/_tirelo-widgets"
  "$dist/completions/tirelo-widgets.fish")

# Long options of the "Options:" block of a --help text, sorted, one a line.
help_options() {
  awk '/^[A-Z][a-z]*:$/ { inside = ($0 == "Options:"); next }
       inside && /^  -/ { split($0, columns, /  +/); print columns[2] }' |
    grep -oE -- '--[a-z][a-z-]*' | sort -u || true
}

# Long options of the .TP headings of one man page section: the whole OPTIONS section (.SH)
# for "", else the COMMANDS subsection (.SS) of that command.
man_options() {
  local command=$1
  sed 's/\\-/-/g' "$man" | awk -v command="$command" '
    /^\.SH / { section = $2; subsection = ""; next }
    /^\.SS / { subsection = $2; next }
    /^\.TP/ { heading = 1; next }
    heading { heading = 0
              if ((command == "" && section == "OPTIONS") ||
                  (section == "COMMANDS" && subsection == command)) print }' |
    grep -oE -- '--[a-z][a-z-]*' | sort -u || true
}

status=0
compare() { # WHAT HELP_OPTIONS MAN_OPTIONS
  if [ "$2" != "$3" ]; then
    echo "$1: --help and the man page disagree (< --help, > man page):" >&2
    diff <(echo "$2") <(echo "$3") | grep '^[<>]' >&2 || true
    status=1
  fi
}
completes() { # COMPLETION_FILE WORD_PATTERN: the file names the word
  grep -qE -- "(^|[^a-z-])$2([^a-z-]|$)" "$1"
}
check_completions() { # OPTIONS...
  local option file
  for option in "$@"; do
    for file in "${completions[@]}"; do
      if [[ $file == *.fish ]]; then
        completes "$file" "-l ${option#--}" || { echo "$file lacks $option" >&2; status=1; }
      else
        completes "$file" "$option" || { echo "$file lacks $option" >&2; status=1; }
      fi
    done
  done
}

top=$("$program" --help)
commands=$(echo "$top" | awk '/^[A-Z][a-z]*:$/ { inside = ($0 == "Subcommands:"); next }
                               inside && /^  [a-z]/ { print $1 }')
if [ -z "$commands" ]; then
  echo "no commands found in the program's --help" >&2
  exit 1
fi

options=$(echo "$top" | help_options)
compare "tirelo-widgets" "$options" "$(man_options "")"
check_completions $options

for command in $commands; do
  grep -q "^\.SS $command\( \|$\)" "$man" || { echo "the man page lacks the command $command" >&2; status=1; }
  for file in "${completions[@]}"; do
    completes "$file" "$command" || { echo "$file lacks the command $command" >&2; status=1; }
  done
  options=$("$program" "$command" --help | help_options | grep -vx -- --help || true)
  compare "tirelo-widgets $command" "$options" "$(man_options "$command")"
  check_completions $options
done

[ $status -eq 0 ] && echo "man page and completions agree with --help on: $(echo $commands)"
exit $status
