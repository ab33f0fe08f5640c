#pragma once

// Adds the transfers button's, panel's and rows' symbols to the symbol table
// (widgets/SymbolIcon.h), with the Activity window's that they share. Safe to call often;
// the table is added once.
void registerTransferGlyphs();
