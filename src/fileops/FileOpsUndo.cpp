/*
 * Forwards undo calls and change signals between window and engine; the engine may be destroyed
 * first, which also signals a change, and then nothing can be undone.
 */
#include "fileops/FileOpsUndo.h"

#include "fileops/FileOps.h"

FileOpsUndo::FileOpsUndo(FileOps &ops, QObject *parent)
    : ActivityUndo(parent)
    , m_ops(&ops)
{
    connect(&ops, &FileOps::undoStackChanged, this, &ActivityUndo::changed);
    connect(&ops, &QObject::destroyed, this, &ActivityUndo::changed);
}

QString FileOpsUndo::undoTitle() const
{
    return m_ops ? m_ops->undoTitle() : QStringLiteral("Undo");
}

bool FileOpsUndo::canUndo() const
{
    return m_ops && !m_ops->undoStack().isEmpty();
}

void FileOpsUndo::undo()
{
    if (m_ops)
        m_ops->undo();
}
