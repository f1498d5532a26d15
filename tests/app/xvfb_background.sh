#!/usr/bin/env bash
# The built program under Xvfb with a fresh HOME: after the login, Вид → Фон главного окна →
# Рисунок... is chosen with Alt and the arrow keys and the path of a 2x2 BMP of four colours is
# typed; the screen then shows the four colours as the quarters of the MDI area, the main menu's
# window over a part of one. Файл → Выход ends the process with status 0 and the profile keeps the
# picture's path.
# Usage: xvfb_background.sh LARIMOS GRAB-CHECK; LARIMOS_SHOTS=DIR keeps a screenshot of each step.
set -u
larimos=$1
check=$2
. "$(dirname "$0")/xvfb_lib.sh"

picture="$HOME/four.bmp"
"$check" write "$picture" || fail "the picture was not written"
start_logged_in "$larimos"
xdotool windowfocus --sync "$main"
shot main
# Alt highlights the bar's first title; Right twice is Вид, Down opens it, Up wraps to its last
# item (the background submenu), Right opens that, Down moves to Рисунок....
keys Alt_L Right Right Down Up Right Down
shot menu
keys Return
sleep 1
# The file dialog: the one visible window besides the main window.
dialog=$(await_dialog)
[ -n "$dialog" ] || fail "no file dialog"
xdotool windowfocus --sync "$dialog"
shot dialog
xdotool type --delay 20 "$picture"
xdotool key Return
eventually "$check" check >/dev/null || { "$check" check; fail "the picture is not shown"; }
shot picture
# Файл → Выход: Alt highlights Файл, Down opens it, Up wraps to its last item (О программе...),
# Up again is Выход.
xdotool windowfocus --sync "$main"
keys Alt_L Down Up Up
shot exit
keys Return
timeout 20 tail --pid="$pid" -f /dev/null
wait "$pid"
status=$?
[ "$status" = 0 ] || { cat "$HOME/run.log"; fail "exit status $status"; }
grep -r -q "Picture=$picture" "$HOME/.config" || fail "the profile does not keep the picture"
echo "passed"
