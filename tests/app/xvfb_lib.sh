# The common part of the tests of the built program under Xvfb, sourced by each: the test runs
# itself again under xvfb-run with a fresh HOME (skipped when xvfb-run or xdotool is missing), then
# finds, answers and photographs the program's windows. LARIMOS_SHOTS=DIR keeps a screenshot of
# each step.
if [ -z "${LARIMOS_UNDER_XVFB:-}" ]; then
    for tool in xvfb-run xdotool; do
        command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
    done
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    LARIMOS_UNDER_XVFB=1 HOME=$home xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
    exit $?
fi
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_RUNTIME_DIR WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
# Under the sanitizer build the toolkit's own allocations kept until exit are no finding of ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fail() { echo "FAILED: $*"; exit 1; }
shot() { [ -n "${LARIMOS_SHOTS:-}" ] && command -v import >/dev/null && import -window root "$LARIMOS_SHOTS/$1.png"; }
# The window of a title that appears within 20 seconds, else none.
await() { timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
# A key pressed in the window shown inside the main window: a fresh folder's first start shows the
# firm's parameters (window 9) before the login, closed with Escape; the login shows the users
# (window 14), whose first row, the administrator, Return chooses.
in_main() { # step of the shot, key
    local w
    w=$(await "Ларимос")
    [ -n "$w" ] || fail "no main window for the $1"
    sleep 1
    shot "${step:-run}-$1"
    xdotool windowfocus --sync "$w"
    xdotool key "$2"
}
first_start() { in_main first-start Escape; }
login() { in_main login Return; }
answer() { # window title, text to type (may be empty)
    local w
    w=$(await "$1")
    [ -n "$w" ] || fail "no window '$1'"
    shot "${step:-run}-$1"
    xdotool windowfocus --sync "$w"
    [ -z "$2" ] || xdotool type --delay 20 "$2"
    xdotool key Return
}
# A check that passes within 20 seconds: a loaded machine (or the sanitizer build) may show a
# step's result well after its keys.
eventually() { for _ in $(seq 20); do "$@" && return 0; sleep 1; done; return 1; }
keys() { for k in "$@"; do xdotool key --delay 100 "$k"; sleep 0.3; done; }
# The one visible window besides the main window (a dialog), waited for up to 20 seconds.
await_dialog() {
    for _ in $(seq 40); do
        for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
            case "$(xdotool getwindowname "$w")" in
            "Ларимос" | "larimos" | "Qt Selection Owner for larimos") ;;
            *) echo "$w"; return ;;
            esac
        done
        sleep 0.5
    done
}
# The program (its process $pid, its output in run.log) started on a fresh folder up to its main
# window ($main): the first start, the login and the administrator's first password, typed twice.
start_logged_in() { # program
    "$1" >"$HOME/run.log" 2>&1 &
    pid=$!
    first_start
    login
    answer "Ввод Значения" "secret1"
    sleep 1
    answer "Ввод Значения" "secret1"
    sleep 1
    main=$(await "Ларимос")
    [ -n "$main" ] || fail "no main window"
}
# Файл's item n (from 1) chosen with the keyboard: Insert opens the menu bar on Файл.
file_item() {
    keys Insert Return
    for _ in $(seq 2 "$1"); do keys Down; done
    keys Return
}
# Файл → Печать when the printer is the PDF file: the path typed into the file dialog it asks with.
print_to_pdf() { # path
    local dialog
    file_item 4
    dialog=$(await_dialog)
    [ -n "$dialog" ] || fail "no file dialog for the PDF"
    xdotool windowfocus --sync "$dialog"
    shot pdf-dialog
    xdotool type --delay 20 "$1"
    keys Return
}
