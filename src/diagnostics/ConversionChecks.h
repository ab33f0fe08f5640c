#pragma once

#include "diagnostics/SelfTest.h"

// What the conversion checks made, for the archive checks that follow them.
struct ConversionFixtures
{
    QString folder; // <root>/Convert
    QString tone;
    QString dot;
    QString notePdf;
};

// The conversion checks: audio, undo, images, documents, PDFs, offers, video, errors and
// leftovers. False when a fixture could not be made (the failure is already printed):
// the rest of the group does not run.
bool runConversionChecks(const SelfTestContext &context, ConversionFixtures &fixtures);
