#pragma once

#include "fileops/FileOp.h"

#include <QString>

#include <optional>

class CancellationFlag;

// One run of LibreOffice headless on an outside document: a private profile in a fresh
// temporary folder (runs never share state and may overlap), and no network. A document
// may name remote images or links; LibreOffice would fetch them while it reads. The run
// happens in a network namespace of its own where the system allows one, and the
// profile's proxy points at a closed local port besides, so no request leaves either way.
namespace OfficeRun {

// Converts `source` with the filter `convertTo` ("pdf:writer_pdf_Export") and returns the
// path of the one file made in `outFolder`, or why not. `inputFilter`, when given, names
// the import filter ("Text (encoded):UTF8"). Blocks the calling worker.
struct Made
{
    std::optional<FileOpError> error;
    QString file;
};
Made convert(const QString &source, const QString &convertTo, const QString &outFolder,
             const std::optional<QString> &inputFilter, int timeoutMs, const CancellationFlag *cancel);

// The profile settings written before each run (public for the tests that look at them).
QByteArray profileSettings();

} // namespace OfficeRun
