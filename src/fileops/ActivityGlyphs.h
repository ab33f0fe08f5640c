#pragma once

// Adds the Activity window's symbols to the symbol table (widgets/SymbolIcon.h): one for each
// kind of entry (ActivityEntry::icon()), the empty window's clock and the Undo arrow. Drawn
// in one colour so a row can tint them, and the same under every icon theme. Safe to call
// often; the table is added once.
void registerActivityGlyphs();
