#pragma once

#include <QPointer>
#include <QString>

class BrowserState;

// A plain-text record of one pane for the snapshot harness, which writes it beside its
// pictures: the chat and quick transcripts ("[kind] text detail", one line each), the local
// answer ("[answer] …", "-" for none), the chat agent's pending plan ("[PLAN] summary", then
// "  <verb> <issue or ok>" per item), and "[running=…] items=N location=…" (a result list's
// title, else the folder's display name). Empty once the pane is gone. Main thread.
QString windowStateText(const QPointer<BrowserState> &state);
