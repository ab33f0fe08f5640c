// The archive and conversion groups of the self test.
#include "diagnostics/ConversionChecks.h"
#include "diagnostics/SelfTest.h"

void runConversionGroup(const SelfTestContext &context)
{
    ConversionFixtures fixtures;
    runConversionChecks(context, fixtures);
}
