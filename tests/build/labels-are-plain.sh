#!/bin/bash
# Text from outside Velto is never taken for markup: Qt guesses rich text for labels, message
# boxes, input dialogs and tooltips that look like HTML, and rich text loads what it names
# (<img src="/dev/zero"> reads until memory runs out). This check reads the sources under
# SRC (the first argument) and fails on a place that would guess:
#   - a QLabel or QMessageBox made directly, or one of QMessageBox's static helpers (every label
#     is a PlainLabel, every box a PlainMessageBox, both in widgets/);
#   - a text format that guesses or renders markup, HTML or Markdown set into a document, a
#     Qt dialog that shows a caller's text in a guessing label, a form row named by a variable;
#   - a tooltip that is neither a fixed string nor made by plainToolTip(), and a model
#     answering Qt::ToolTipRole in a file that never calls plainToolTip();
# unless the line, or the line above it, says why with a comment "// markup: <why>" (markup of
# Velto's own with every outside part escaped, or a label left empty).
set -u
src=${1:?usage: labels-are-plain.sh SRC}
failed=0

report() {
    echo "$1: $2"
    failed=1
}

# check WHAT REGEX [EXCLUDED-PATH-REGEX [WHERE]]: every match in WHERE (all of SRC unless
# given) not excused by a marker is a failure.
check() {
    local what=$1 regex=$2 excluded=${3:-^$} where=${4:-$src}
    local file line text previous
    while IFS=: read -r file line text; do
        [[ $file =~ $excluded ]] && continue
        [[ $text =~ ^[[:space:]]*// ]] && continue
        [[ $text == *"// markup:"* ]] && continue
        previous=$(sed -n "$((line - 1))p" "$file")
        [[ $previous == *"// markup:"* ]] && continue
        report "$file:$line" "$what: ${text#"${text%%[![:space:]]*}"}"
    done < <(grep -rnHP --include='*.cpp' --include='*.h' "$regex" "$where")
}

check "a QLabel guesses rich text; make a PlainLabel" \
    'new QLabel\b|\bQLabel\s+\w+\s*[({;]|<QLabel>\(|public QLabel\b|:\s*QLabel\(|QLabel::QLabel' '/widgets/PlainLabel\.'
check "a QMessageBox guesses rich text; make a PlainMessageBox" \
    'new QMessageBox\b|\bQMessageBox\s+\w+\s*[({;]|<QMessageBox>\(|public QMessageBox\b|QMessageBox::(warning|information|critical|question|about|aboutQt)\(' \
    '/widgets/PlainMessageBox\.'
check "a text format that renders markup" 'Qt::(RichText|AutoText|MarkdownText)\b'
check "markup set into a document" '(setHtml|insertHtml|setMarkdown|fromHtml|fromMarkdown)\('
check "a Qt dialog whose label guesses rich text" 'QInputDialog::get\w+\(|\bQProgressDialog\b|\bQErrorMessage\b|\bQStaticText\b'
check "a form row whose label guesses rich text" '(->|\.)addRow\(\w+,\s*\w+\)'
check "a tooltip Qt may take for rich text; use plainToolTip()" \
    '(setToolTip|setWhatsThis)\((\d+,\s*)?+(?!plainToolTip\(|QString\(\)\)|QStringLiteral\("[^"]*"(\)\);|\)?\s*$))|QToolTip::showText\([^,]+,\s*+(?!plainToolTip\()|QWhatsThis::showText\('

while read -r file; do
    grep -q 'plainToolTip(' "$file" && continue
    check "a tooltip answered without plainToolTip()" 'Qt::ToolTipRole\s*(:|&&|\))' '^$' "$file"
done < <(grep -rlP --include='*.cpp' --include='*.h' '(case |== )Qt::ToolTipRole' "$src")

if ((failed)); then
    echo "Outside text may be shown as markup at the places above."
    exit 1
fi
echo "Every label, box and tooltip shows outside text as written."
