#pragma once

#include <QObject>
#include <QString>

// What the Activity window needs of the undo stack: the button's label, whether it is
// enabled, and the undo itself. The application gives the window one backed by FileOps;
// tests give it a fake. Called on the main thread.
class ActivityUndo : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // "Undo" when nothing can be undone, else "Undo " and the newest group's label.
    virtual QString undoTitle() const = 0;
    virtual bool canUndo() const = 0;
    // Undoes the newest group, whatever the window has selected.
    virtual void undo() = 0;

Q_SIGNALS:
    // The label or canUndo() may have changed.
    void changed();
};
