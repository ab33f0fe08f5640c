#pragma once

class QThreadPool;

// Threads for single file-system questions asked on behalf of the window (does this path
// exist, where does a link lead, do two paths share a volume). On a dead network mount one
// such question may block for minutes: it must neither starve the shared pool that listings
// and batches use nor hold up quitting, so this pool is never destroyed. Any thread.
QThreadPool *diskQuestionPool();
