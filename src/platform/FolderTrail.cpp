/*
 * Keeps a stack of folder levels, index 0 being the top, in which a level whose descriptor was
 * closed stays with its name, device and inode so that it can be opened again. enter pushes and
 * leave pops; enter gets the parent's descriptor through current, which reopens what trim closed.
 * m_open counts the open descriptors and m_lowestOpen tells trim where to begin, so code that
 * opens or closes a level must keep both right. start has to come first: on an empty stack current
 * gives EBADF.
 */
#include "platform/FolderTrail.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

} // namespace

// At least 2, since neither the top nor the current folder may be closed to meet the budget.
FolderTrail::FolderTrail(int budget) : m_budget(size_t(std::max(budget, 2)))
{
}

FolderTrail::~FolderTrail()
{
    closeAll();
}

void FolderTrail::closeAll()
{
    for (Level &level : m_levels) {
        if (level.fd >= 0)
            ::close(level.fd);
    }
    m_levels.clear();
    m_open = 0;
    m_lowestOpen = 1;
}

void FolderTrail::start(int fd)
{
    closeAll();
    Level top;
    top.fd = fd;
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        top.device = st.st_dev;
        top.inode = st.st_ino;
    }
    m_levels.push_back(std::move(top));
    m_open = fd >= 0 ? 1 : 0;
}

int FolderTrail::enter(const QByteArray &name, dev_t device, ino_t inode)
{
    int error = 0;
    const int parent = current(&error);
    if (parent < 0)
        return error;
    const int fd = ::openat(parent, name.constData(), folderFlags);
    if (fd < 0)
        return errno;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        return code;
    }
    if ((device || inode) && (st.st_dev != device || st.st_ino != inode)) {
        ::close(fd);
        return ESTALE;
    }
    m_levels.push_back({name, fd, st.st_dev, st.st_ino});
    ++m_open;
    trim(m_levels.size() - 1);
    return 0;
}

void FolderTrail::leave()
{
    if (m_levels.size() <= 1)
        return;
    if (m_levels.back().fd >= 0) {
        ::close(m_levels.back().fd);
        --m_open;
    }
    m_levels.pop_back();
    // The next enter fills index m_levels.size(); a mark beyond it would make trim skip that
    // level.
    m_lowestOpen = std::min(m_lowestOpen, m_levels.size());
}

int FolderTrail::current(int *error)
{
    if (m_levels.empty()) {
        if (error)
            *error = EBADF;
        return -1;
    }
    if (m_levels.back().fd >= 0)
        return m_levels.back().fd;
    size_t open = m_levels.size() - 1;
    while (open > 0 && m_levels[open].fd < 0)
        --open;
    if (m_levels[open].fd < 0) {
        if (error)
            *error = EBADF;
        return -1;
    }
    // Name by name from the nearest open level, each checked against what was entered.
    for (size_t i = open + 1; i < m_levels.size(); ++i) {
        Level &level = m_levels[i];
        const int fd = ::openat(m_levels[i - 1].fd, level.name.constData(), folderFlags);
        int code = fd < 0 ? errno : 0;
        struct stat st;
        if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_dev != level.device || st.st_ino != level.inode)) {
            code = ESTALE;
            ::close(fd);
        }
        if (code != 0) {
            if (error)
                *error = code;
            return -1;
        }
        level.fd = fd;
        ++m_open;
        m_lowestOpen = std::min(m_lowestOpen, i);
        // This may close level i - 1 again, which is fine: the next round opens from level i.
        trim(i);
    }
    return m_levels.back().fd;
}

// With a budget of 2, entering two folders below the top opens three levels; trim(2) closes level
// 1 and moves m_lowestOpen to 2. After leave, current reopens level 1 from level 0 and moves the
// mark back to 1.
void FolderTrail::trim(size_t keep)
{
    bool closedBelow = true; // every level from 1 to i-1 is closed
    for (size_t i = m_lowestOpen; m_open > m_budget && i < m_levels.size(); ++i) {
        Level &level = m_levels[i];
        if (i == keep && level.fd >= 0) {
            closedBelow = false;
            continue;
        }
        if (level.fd >= 0) {
            ::close(level.fd);
            level.fd = -1;
            --m_open;
        }
        if (closedBelow)
            m_lowestOpen = i + 1;
    }
}
