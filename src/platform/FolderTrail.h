#pragma once

#include <QByteArray>

#include <sys/types.h>
#include <vector>

// The open folders from a top folder down to the one a walk is working in, for walks that
// must never follow a link and never run out of descriptors however deep the tree goes
// (the copier, removal, manifests).
//
// What it promises:
// - Every level is opened relative to the one above, by its bare name, with O_NOFOLLOW and
//   O_DIRECTORY: a folder swapped for a link never leads the walk elsewhere.
// - At most `budget` levels hold a descriptor. Past it the levels nearest the top (never
//   the top itself, never the current one) are closed; when the walk needs one again it is
//   reopened name by name from the nearest open level above, and each level reopened must
//   still be the folder that was entered (device and inode), else ESTALE.
// - No path string is ever built, so depth is bounded by memory, not by PATH_MAX.
// One thread at a time; blocking.
class FolderTrail
{
public:
    explicit FolderTrail(int budget = 32);
    ~FolderTrail();
    FolderTrail(const FolderTrail &) = delete;
    FolderTrail &operator=(const FolderTrail &) = delete;

    // Starts over at the open folder `fd`, which the trail owns from now on (closed with it).
    void start(int fd);

    // Opens the folder `name` inside the current one and makes it current. With `device`
    // and `inode` given it must be that folder (one just examined with fstatat), else ESTALE.
    // Returns 0 or the errno value (ELOOP or ENOTDIR for a link or a file).
    int enter(const QByteArray &name, dev_t device = 0, ino_t inode = 0);
    // Goes back up one level (closing the current folder). Never above the top.
    void leave();

    // The current folder's descriptor, reopened when it was closed for the budget; -1 when
    // that failed, with the errno value in `error`.
    int current(int *error = nullptr);
    // 0 at the top folder.
    int depth() const { return int(m_levels.size()) - 1; }

private:
    struct Level
    {
        QByteArray name; // in the folder above; empty for the top
        int fd = -1;
        dev_t device = 0;
        ino_t inode = 0;
    };

    void closeAll();
    // Closes levels nearest the top until the budget holds; `keep` is never closed.
    void trim(size_t keep);

    const size_t m_budget;
    std::vector<Level> m_levels;
    size_t m_open = 0;
    size_t m_lowestOpen = 1; // levels 1 … m_lowestOpen-1 are closed
};
