#pragma once

#include "core/CancellationFlag.h"

#include <QString>

#include <optional>

// The plain text of a rich document (Word, OpenDocument, RTF, HTML, Word XML …), read by
// LibreOffice, which chooses its reader by the file's contents. Each run starts
// `soffice --headless` with a private profile and no network (OfficeRun), a few seconds. Blocks the calling thread: never call it on the
// main thread. Binary data that is neither a zip nor an OLE container (the forms of Word
// and OpenDocument files) is no document and is not handed over. At most `maxBytes` bytes
// of the text are read back (a UTF-8 sequence cut there becomes one replacement
// character). Nothing when LibreOffice is not installed, fails, takes longer than two
// minutes or `cancel` is set (the child is then stopped).
std::optional<QString> loadDocumentText(const QString &path, qint64 maxBytes, const CancellationFlag *cancel = nullptr);
