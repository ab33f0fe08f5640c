#pragma once

class QThreadPool;

// The thread pools whose work the window waits for (listings, icons, walks, conversions),
// so a caller can ask whether any of them is busy. A pool adds itself when it is made; one
// that is destroyed drops out by itself. Any thread.
void addWorkPool(QThreadPool *pool);

// Whether a listed pool, or Qt's global pool, is running or holding a task now. O(pools).
bool workPoolsBusy();
