#include "assistant/BoundedMarkdown.h"

#include "ai/CharacterLimit.h"

#include <algorithm>

namespace MarkdownText {

namespace {

// `text` in parts of at most splitCharacters code units, each ending after a space in its
// last eighth when there is one, never between the halves of a surrogate pair.
QStringList textChunks(const QString &text)
{
    QStringList chunks;
    qsizetype from = 0;
    while (text.size() - from > splitCharacters) {
        qsizetype end = from + splitCharacters;
        for (qsizetype i = end; i > end - splitCharacters / 8; --i) {
            if (text.at(i - 1).isSpace()) {
                end = i;
                break;
            }
        }
        if (text.at(end - 1).isHighSurrogate())
            --end;
        chunks.append(text.mid(from, end - from));
        from = end;
    }
    chunks.append(text.mid(from));
    return chunks;
}

// A list, table or code block cut between items, rows or lines into parts of at most
// splitCharacters of weight; a row of too many cells becomes several rows.
QList<Block> splitContainer(const Block &block)
{
    QList<Block> out;
    Block chunk = block;
    chunk.items.clear();
    chunk.rows.clear();
    chunk.text.clear();
    qsizetype weight = blockWeight, entries = 0;
    // Makes room for one more entry of `more` weight: a full part is closed first.
    const auto room = [&](qsizetype more) {
        if (entries > 0 && weight + more > splitCharacters) {
            out.append(chunk);
            chunk.items.clear();
            chunk.rows.clear();
            chunk.text.clear();
            weight = blockWeight;
            entries = 0;
        }
        weight += more;
        ++entries;
    };
    switch (block.kind) {
    case Block::Kind::list:
        for (const ListItem &item : block.items) {
            for (const QString &text : textChunks(item.text)) {
                room(blockWeight + text.size());
                ListItem piece = item;
                piece.text = text;
                chunk.items.append(piece);
            }
        }
        break;
    case Block::Kind::table:
        for (const QStringList &row : block.rows) {
            QStringList cells;
            qsizetype cellsWeight = blockWeight;
            for (const QString &cell : row) {
                const qsizetype cellWeight = blockWeight + std::min(cell.size(), splitCharacters);
                if (!cells.isEmpty() && cellsWeight + cellWeight > splitCharacters) {
                    room(cellsWeight);
                    chunk.rows.append(cells);
                    cells.clear();
                    cellsWeight = blockWeight;
                }
                cells.append(cell.left(splitCharacters));
                cellsWeight += cellWeight;
            }
            room(cellsWeight);
            chunk.rows.append(cells);
        }
        break;
    default: // code: between lines, a longer line between characters
        for (const QString &line : block.text.split(u'\n')) {
            for (const QString &text : textChunks(line)) {
                room(text.size() + 1);
                if (entries > 1)
                    chunk.text += u'\n';
                chunk.text += text;
            }
        }
        break;
    }
    out.append(chunk);
    return out;
}

// One block whole up to splitCharacters of weight, else in parts of about that much: a
// table of a screenful or two stays one table.
QList<Block> pieces(const Block &block)
{
    if (weightOf(block) <= splitCharacters)
        return {block};
    switch (block.kind) {
    case Block::Kind::list:
    case Block::Kind::table:
    case Block::Kind::code:
        return splitContainer(block);
    default:
        break;
    }
    QList<Block> out;
    for (const QString &text : textChunks(block.text)) {
        Block chunk = block;
        chunk.text = text;
        out.append(chunk);
    }
    return out;
}

QList<Block> inlineLines(const QString &text)
{
    QList<Block> blocks;
    for (const QString &line : text.split(u'\n')) {
        Block block;
        block.kind = Block::Kind::paragraph;
        block.text = line;
        blocks.append(block);
    }
    return blocks;
}

} // namespace

qsizetype weightOf(const Block &block)
{
    qsizetype weight = blockWeight + block.text.size();
    for (const ListItem &item : block.items)
        weight += blockWeight + item.text.size();
    for (const QStringList &row : block.rows) {
        weight += blockWeight;
        for (const QString &cell : row)
            weight += blockWeight + cell.size();
    }
    return weight;
}

BoundedText readBounded(const QString &text, Reading reading)
{
    BoundedText bounded;
    const QString cut = cappedMessageText(text);
    bounded.characters = cut.size();
    const QList<Block> blocks = reading == Reading::inlineLines ? inlineLines(cut) : parseBlocks(cut);
    QList<Block> run;
    qsizetype weight = 0;
    for (const Block &block : blocks) {
        for (Block &piece : pieces(block)) {
            const qsizetype pieceWeight = weightOf(piece);
            if (!run.isEmpty() && weight + pieceWeight > runWeight) {
                bounded.runs.append(run);
                run.clear();
                weight = 0;
            }
            run.append(std::move(piece));
            weight += pieceWeight;
        }
    }
    if (!run.isEmpty())
        bounded.runs.append(run);
    return bounded;
}

} // namespace MarkdownText
