#!/usr/bin/env bash
# The tool's manual page and its bash completion, with the tools that read them: groff
# renders the page without a warning on every terminal kind, man -l shows it, lexgrog finds
# its NAME line; every option and value the tool's own --help names is in the page; bash
# with bash-completion loads the completion, which completes the commands, each option's
# values (ktv58 record --clock <TAB>) and file names by their formats' extensions.
# Usage: tool_manual_test.sh PROGRAM SOURCE_DIR
source "$(dirname "$0")/common.sh"
program="$1"
source_dir="$2"
page="$source_dir/dist/man/ktv58.1"
completion="$source_dir/dist/completion/ktv58"

for device in utf8 ascii latin1; do
  warnings=$(LC_ALL=C.UTF-8 groff -ww -man -T"$device" "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "groff -T$device: $warnings"
done
shown=$(LC_ALL=C.UTF-8 MANWIDTH=100 man -l "$page" 2>"$work/man.err") || fail "man -l"
[ ! -s "$work/man.err" ] || fail "man -l: $(cat "$work/man.err")"
lexgrog "$page" | grep -q 'ktv58 - record, inspect, export and draw KTV-58 waveforms' ||
  fail "lexgrog finds no NAME line"
# The rendered page's words, without the overstrike or hyphenation of a terminal.
words=$(LC_ALL=C.UTF-8 MANWIDTH=1000 man -l "$page" 2>/dev/null | col -bx)

commands="info export list calibration record measure spectrum render doctor"
for command in $commands; do
  help=$("$program" "$command" --help)
  for option in $(grep -oE '(^|[ ,[])--?[a-z][a-z-]*' <<<"$help" | grep -oE -- '--?[a-z][a-z-]*' | sort -u); do
    grep -qF -- "$option" <<<"$words" || fail "$command's $option is not in the manual page"
  done
  grep -qF -- "ktv58 $command" <<<"$words" || fail "no synopsis of $command"
done
for value in 50kHz 25kHz 10kHz 5kHz 2.5kHz 1kHz 500Hz 250Hz 100Hz 50Hz 25Hz 10Hz 5Hz 2.5Hz 1Hz \
  Edge-On Edge-Off Level-H Level-L Slope-Rising Slope-Falling 90s 2m 1h30m 1.5h 250ms \
  not_found not_openable link_lost write_error bad_file trigger_timeout usage \
  KTV58_PLAIN_ERRORS 129 130 143 EXAMPLES ENVIRONMENT FILES "EXIT STATUS"; do
  grep -qF -- "$value" <<<"$words" || fail "$value is not in the manual page"
done

# Completion as bash does it: COMP_WORDS and COMP_CWORD set, the function called.
mkdir -p "$work/files/sub"
touch "$work/files/a.zdw" "$work/files/B.WAV" "$work/files/c.sr" "$work/files/d.csv" \
  "$work/files/e.txt"
completed() {
  (cd "$work/files" && bash --norc -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    COMP_LINE="$2"
    COMP_POINT=${#COMP_LINE}
    read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _ktv58 ktv58 "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$completion" "$1")
}
expect() {
  local got
  got=$(completed "$1")
  [ "$got" = "$2" ] || fail "'$1<TAB>' gives '$got', not '$2'"
}
clocks=$(printf "%s\n" 50kHz 25kHz 10kHz 5kHz 2.5kHz 1kHz 500Hz 250Hz 100Hz 50Hz 25Hz 10Hz 5Hz \
  2.5Hz 1Hz Edge-On Edge-Off | sort | tr "\n" " ")
expect "ktv58 record --clock " "$clocks"
expect "ktv58 record --clock 2" "2.5Hz 2.5kHz 250Hz 25Hz 25kHz "
# The names in any letter case, as the tool takes them.
expect "ktv58 record --clock 10k" "10kHz "
expect "ktv58 record --clock edge-o" "Edge-Off Edge-On "
expect "ktv58 record --trigger=slope" "--trigger=Slope-Falling --trigger=Slope-Rising "
expect "ktv58 --json record --trigger " "Edge-Off Edge-On Level-H Level-L Slope-Falling Slope-Rising "
expect "ktv58 record --trigger=Le" "--trigger=Level-H --trigger=Level-L "
expect "ktv58 export a.zdw -o x --bits " "16 24 32 64 "
expect "ktv58 record --format " "csv wav zdw "
expect "ktv58 export a.zdw --line-ending " "crlf lf "
expect "ktv58 info " "B.WAV a.zdw c.sr sub "
expect "ktv58 render " "B.WAV a.zdw c.sr sub "
expect "ktv58 record --clock 1kHz -o " "B.WAV a.zdw d.csv sub "
expect "ktv58 rec" "record "
for command in $commands; do
  offered=$(completed "ktv58 $command -")
  for option in $("$program" "$command" --help | head -1 | grep -oE -- '--?[a-z][a-z-]*' | sort -u); do
    [[ " $offered " == *" $option "* ]] || fail "ktv58 $command -<TAB> does not offer $option"
  done
done
echo "manual page and completion: ok"
