#pragma once

// Adds the assistant's symbols to the symbol table (widgets/SymbolIcon.h): the tools' steps,
// the quick prompts, the to-do marks, the send and stop buttons and the sparkles. Safe to call
// often; the table is added once. The transfer and activity symbols the assistant also shows
// are added with it.
void registerAssistantGlyphs();
