#!/usr/bin/env bash
# The built program under Xvfb with a fresh HOME: in the windows list (window 8) F12 lists its
# forms (window 17), F2 adds one and Enter opens it in the form window; the form's context menu
# inserts a cell whose text the text window writes; its entry and exit formulas are typed in the
# value window; closing asks whether to save it, and Да writes it under a code of its own ("*" and
# the BLK number) with both formulas. Файл → Просмотр then previews that form,
# Esc closes the preview and the form, and Файл → Печать prints it into a PDF file whose page and
# text pdfinfo and pdftotext read (those checks are skipped without poppler-utils).
# Usage: xvfb_form.sh LARIMOS; LARIMOS_SHOTS=DIR keeps a screenshot of each step.
set -u
larimos=$1
. "$(dirname "$0")/xvfb_lib.sh"
# The windows inside the main window are no windows of the display: each step waits for its own.
settle() { sleep 3; }

start_logged_in "$larimos"
sleep 1
xdotool windowfocus --sync "$main"
shot main
# The main menu's second item: the windows list.
keys Down Return
settle
keys F12
settle
keys F2 KP_Add
settle
shot form
# The context menu's seventh item inserts a cell; Enter on it opens the text window.
keys Menu Down Down Down Down Down Down Down Return Left Return
settle
# xdotool may lose the first character of a text outside the keyboard's map: a blank goes first.
xdotool type --delay 150 " Накладная"
keys ctrl+Return
sleep 1
shot edited
# The context menu's first two items edit the entry and the exit formula in the value window; each
# shows its own formula, so what is typed after End adds to that one (the check reads the header).
keys Menu Down Return
settle
shot entry-formula
xdotool type --delay 150 "1<2"
keys Return
settle
keys Menu Down Down Return
settle
shot exit-formula
keys End
xdotool type --delay 150 "3>2"
keys Return
settle
keys Menu Down Return
settle
keys End
xdotool type --delay 150 "+0"
keys Return
settle
# Esc asks 762; Да (the default) saves.
keys Escape
sleep 1
shot question
keys Return
sleep 1
blanks=$(find "$HOME/.local/share/larimos" -name BLANKS.DBF -path "*WORK*" | head -n 1)
grep -aq '\*00001' "$blanks" || fail "the form was not saved under its own code"
# FML2 follows FML in the header: the entry formula and then the exit formula, each as typed.
grep -aqE '1<2\+0 +3>2' "$blanks" || fail "the entry and exit formulas were not saved as typed"
# Back in window 8: the form list closes with Esc.
keys Escape
sleep 1
file_item 3
sleep 2
shot preview
keys Escape
sleep 1
pdf="$HOME/form.pdf"
print_to_pdf "$pdf"
sleep 3
[ -s "$pdf" ] || fail "no PDF file"
if command -v pdfinfo >/dev/null && command -v pdftotext >/dev/null; then
    pdfinfo "$pdf" | grep -q "^Pages: *1$" || fail "the PDF has not one page"
    pdfinfo "$pdf" | grep -q "(A4)" || fail "the PDF is not A4"
    pdftotext "$pdf" - | grep -q "Накладная" || fail "the cell's text is not in the PDF"
fi
kill "$pid"
wait "$pid" 2>/dev/null
echo "passed"
