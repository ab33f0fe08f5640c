#pragma once

#include "fileops/ActivityUndo.h"

#include <QPointer>

class FileOps;

// The Activity window's Undo backed by a FileOps engine (the shared one in the application).
// Main thread only, like the engine.
class FileOpsUndo : public ActivityUndo
{
    Q_OBJECT

public:
    explicit FileOpsUndo(FileOps &ops, QObject *parent = nullptr);

    QString undoTitle() const override;
    bool canUndo() const override;
    void undo() override;

private:
    QPointer<FileOps> m_ops;
};
