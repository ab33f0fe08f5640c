#pragma once

#include "organize/RenameRules.h"

struct SelfTestContext;

// The batch rename's date: put before the name, and kept when the numbering takes the
// name's place. Both are applied to the fixed date 2023-11-14 22:13:20 UTC and compared
// with that date as the machine's own clock writes it.
void runRenameDateChecks(const SelfTestContext &context);

// The two rule sets the group uses.
RenameRules dateBeforeNameRules();
RenameRules dateWithReplaceNumberingRules();

// "rename: date insertion before name" with `beforeName` on "receipt.pdf", then
// "rename: date insertion preserved with replace numbering" with `replaceNumbering` on
// "scan.pdf"; other rules show that the checks can fail.
void checkRenameDateInsertion(const RenameRules &beforeName, const RenameRules &replaceNumbering);
