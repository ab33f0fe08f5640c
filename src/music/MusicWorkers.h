#pragma once

class QThreadPool;

// The music player's workers: folder expansions and tag reads. A pool of its own, so a long
// hash or walk on the global pool never holds up the track that should start now.
QThreadPool &musicWorkers();
