#pragma once

// Adds the rename, compare and duplicates sheets' symbols to the symbol table
// (widgets/SymbolIcon.h), drawn in one colour so rows can tint them. Filled symbols cut
// their glyph out of the shape. Safe to call often; the table is added once.
void registerOrganizeGlyphs();
